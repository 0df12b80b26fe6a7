// The data grid object and its columns: the rules that tie the option sets together, sort markers
// on one or several columns, width bounds and auto-fit, the current cell following the table.
#include "dbgridfixture.h"
#include "grid/base/gridaxisvz.h"
#include "platform/gui/imaging.h"
#include "grid/dbgrid/detailpanelvz.h"
#include "grid/dbgrid/groupsgridvz.h"
#include "grid/dbgrid/overlayvz.h"
#include "grid/memtable/datadrivervz.h"
#include "tests/grid/dbgrid/dbgridtestaccess.h"

namespace {

TEST_F(DBGridFixture, DefaultsAndColumnsFromFields) {
    EXPECT_TRUE(G->Options().Contains(dgIndicator));
    EXPECT_TRUE(G->OptionsVz().Contains(dghColumnResize));
    EXPECT_TRUE(G->IndicatorOptions().Contains(gioShowRowIndicatorVz));
    ASSERT_EQ(G->Columns()->Count(), 10);
    EXPECT_EQ(G->Columns()->Items(3)->FieldName(), u"C3"_S);
    EXPECT_EQ(G->ColCount(), 11);  // the indicator column and one grid column per column
    EXPECT_EQ(G->IndicatorOffset(), 1);
    // One grid row per record under the title row.
    EXPECT_EQ(G->RowCount(), 1 + Records);
    EXPECT_NE(G->MemTableInt(), nullptr);
}

// The data grid's scroll bars: the horizontal one scrolls by pixels, each reads its size as its
// thickness, and beside the extra panel the horizontal one keeps the system's height unless the
// vertical one is given a size of its own, which a thinner vertical bar then lends it.
// Two grids over one in-memory table hear its inserts and deletes; the grid freed first leaves the
// other hearing them, and the table freed first leaves its grid reading through the data link.
TEST_F(DBGridFixture, GridsAndTheirTableGoInEitherOrderWhileTheTableTellsItsRows) {
    TDBGridVz* second = MakeGrid(u"Grid2"_S);
    ASSERT_NE(G->MemTableInt(), nullptr);
    ASSERT_NE(second->MemTableInt(), nullptr);
    FreeAndNil(G);
    T->Append();
    T->Fields()->Fields(0)->SetAsInteger(999);
    T->Post();
    EXPECT_EQ(second->RowCount(), 1 + Records + 1);
    T->Delete();
    EXPECT_EQ(second->RowCount(), 1 + Records);
    FreeAndNil(T);
    EXPECT_EQ(second->MemTableInt(), nullptr);
    second->Free();
}

TEST_F(DBGridFixture, ScrollBarSettings) {
    THorzDBGridVzScrollBar* H = G->HorzScrollBar();
    TVertDBGridVzScrollBar* V = G->VertScrollBar();
    ASSERT_NE(V, nullptr);
    EXPECT_TRUE(H->SmoothStep());
    EXPECT_FALSE(V->SmoothStep());
    H->SetHeight(21);
    EXPECT_EQ(H->Size(), 21);
    V->SetWidth(15);
    EXPECT_EQ(V->Size(), 15);
    EXPECT_EQ(V->Width(), 15);
    EXPECT_FALSE(H->IsKeepMaxSizeInDefault());
    EXPECT_EQ(H->ActualScrollBarBoxSize(), 15);  // the thinner vertical bar's size
    V->SetWidth(30);
    EXPECT_EQ(H->ActualScrollBarBoxSize(), 21);
    V->SetWidth(0);
    EXPECT_EQ(H->ActualScrollBarBoxSize(), 21);
    H->ExtraPanel()->SetVisible(true);
    EXPECT_TRUE(H->IsKeepMaxSizeInDefault());
    V->SetWidth(15);
    EXPECT_FALSE(H->IsKeepMaxSizeInDefault());
    EXPECT_EQ(H->ActualScrollBarBoxSize(), 15);
    H->ExtraPanel()->SetVisible(false);
}

TEST_F(DBGridFixture, OptionSetsMoveTogether) {
    // Options without dgColumnResize clears both flags of OptionsVz.
    G->SetOptions(G->Options() - dgColumnResize);
    EXPECT_FALSE(G->OptionsVz().Contains(dghColumnResize));
    EXPECT_FALSE(G->OptionsVz().Contains(dghColumnMove));
    EXPECT_FALSE(G->TCustomGridVz::Options().Contains(goColSizingVz));
    // OptionsVz with both flags brings dgColumnResize back; with only one it goes again.
    G->SetOptionsVz(G->OptionsVz() + dghColumnResize + dghColumnMove);
    EXPECT_TRUE(G->Options().Contains(dgColumnResize));
    G->SetOptionsVz(G->OptionsVz() - dghColumnMove);
    EXPECT_FALSE(G->Options().Contains(dgColumnResize));
    EXPECT_TRUE(G->TCustomGridVz::Options().Contains(goColSizingVz));
    EXPECT_FALSE(G->TCustomGridVz::Options().Contains(goColMovingVz));
    // Row select drops editing from the stored value.
    G->SetOptions(G->Options() + dgRowSelect + dgAlwaysShowEditor);
    EXPECT_FALSE(G->Options().Contains(dgEditing));
    EXPECT_FALSE(G->Options().Contains(dgAlwaysShowEditor));
    EXPECT_TRUE(G->TCustomGridVz::Options().Contains(goRowSelectVz));
    // Row numbers follow dghShowRecNo both ways.
    G->SetOptionsVz(G->OptionsVz() + dghShowRecNo);
    EXPECT_TRUE(G->IndicatorOptions().Contains(gioShowRecNoVz));
    G->SetIndicatorOptions(G->IndicatorOptions() - gioShowRecNoVz);
    EXPECT_FALSE(G->OptionsVz().Contains(dghShowRecNo));
}

TEST_F(DBGridFixture, HidingTheIndicatorKeepsTheCurrentDataColumn) {
    Show();
    G->SetSelectedIndex(4);
    ASSERT_EQ(G->Col(), 5);
    G->SetIndicatorOptions(G->IndicatorOptions() - gioShowRowIndicatorVz);
    EXPECT_FALSE(G->Options().Contains(dgIndicator));
    EXPECT_EQ(G->IndicatorOffset(), 0);
    EXPECT_EQ(G->ColCount(), 10);
    EXPECT_EQ(G->SelectedIndex(), 4);
    G->SetOptions(G->Options() + dgIndicator);
    EXPECT_EQ(G->SelectedIndex(), 4);
}

// Record numbers and row check boxes keep the indicator column without dgIndicator: the current
// data column moves only when the column itself comes or goes, at the last column too.
TEST_F(DBGridFixture, TheCurrentDataColumnStaysWhateverShowsTheIndicatorColumn) {
    Show();
    const struct {
        TDBGridVzIndicatorOptions Options;
        int Offset;
    } steps[] = {
        {{gioShowRowIndicatorVz, gioShowRecNoVz}, 1}, {{gioShowRecNoVz}, 1}, {{gioShowRowselCheckboxesVz}, 1},
        {{}, 0}, {{gioShowRowselCheckboxesVz}, 1}, {{gioShowRowIndicatorVz}, 1}, {{}, 0}, {{gioShowRowIndicatorVz}, 1},
    };
    for (int current : {4, 9}) {
        G->SetSelectedIndex(current);
        for (const auto& st : steps) {
            G->SetIndicatorOptions(st.Options);
            EXPECT_EQ(G->IndicatorOffset(), st.Offset);
            EXPECT_EQ(G->SelectedIndex(), current) << "offset " << st.Offset << " at " << &st - steps;
        }
    }
}

TEST_F(DBGridFixture, SortMarkersOnSeveralColumns) {
    G->SetOptionsVz(G->OptionsVz() + dghMultiSortMarking);
    TDBGridColumnsVz* c = G->Columns();
    c->Items(2)->Title()->SetSortMarker(smDownVz);
    c->Items(5)->Title()->SetSortMarker(smUpVz);
    c->Items(7)->Title()->SetSortMarker(smDownVz);
    EXPECT_EQ(c->Items(2)->Title()->SortIndex(), 1);
    EXPECT_EQ(c->Items(5)->Title()->SortIndex(), 2);
    EXPECT_EQ(c->Items(7)->Title()->SortIndex(), 3);
    ASSERT_EQ(G->SortMarkedColumns().Count(), 3);
    // A change between down and up keeps the place.
    c->Items(5)->Title()->SetSortMarker(smDownVz);
    EXPECT_EQ(c->Items(5)->Title()->SortIndex(), 2);
    // Removing the first renumbers the others to 1..n-1.
    c->Items(2)->Title()->SetSortMarker(smNoneVz);
    EXPECT_EQ(c->Items(2)->Title()->SortIndex(), 0);
    EXPECT_EQ(c->Items(5)->Title()->SortIndex(), 1);
    EXPECT_EQ(c->Items(7)->Title()->SortIndex(), 2);
    EXPECT_EQ(G->SortMarkedColumns().Items(0), c->Items(5));
    // Writing an index another marked column holds swaps the two.
    c->Items(7)->Title()->SetSortIndex(1);
    EXPECT_EQ(c->Items(7)->Title()->SortIndex(), 1);
    EXPECT_EQ(c->Items(5)->Title()->SortIndex(), 2);
    EXPECT_EQ(G->SortMarkedColumns().Items(0), c->Items(7));
    // An index of 0 (a negative one is 0) is no place in the sort: the unmarked columns that hold
    // it give nothing, and the column keeps its place.
    c->Items(7)->Title()->SetSortIndex(-3);
    EXPECT_EQ(c->Items(7)->Title()->SortIndex(), 1);
    EXPECT_EQ(c->Items(0)->Title()->SortIndex(), 0);
    // Turning multi-sort off keeps only the first sort-marked column's marker.
    G->SetOptionsVz(G->OptionsVz() - dghMultiSortMarking);
    EXPECT_EQ(c->Items(7)->Title()->SortMarker(), smDownVz);
    EXPECT_EQ(c->Items(5)->Title()->SortMarker(), smNoneVz);
    // Without multi-sort a marker clears every other one.
    c->Items(1)->Title()->SetSortMarker(smUpVz);
    EXPECT_EQ(c->Items(7)->Title()->SortMarker(), smNoneVz);
    EXPECT_EQ(c->Items(1)->Title()->SortIndex(), 1);
    ASSERT_EQ(G->SortMarkedColumns().Count(), 1);
}

// A sorted column that goes gives up its place: the columns sorted after it move up, so the next
// column marked takes a place of its own, whether the column goes alone or inside an update.
TEST_F(DBGridFixture, ASortedColumnThatGoesGivesUpItsPlace) {
    Customise(G);
    G->SetOptionsVz(G->OptionsVz() + dghMultiSortMarking);
    TDBGridColumnsVz* c = G->Columns();
    TColumnVz* a = c->Items(2);
    TColumnVz* b = c->Items(5);
    TColumnVz* d = c->Items(7);
    a->Title()->SetSortMarker(smDownVz);
    b->Title()->SetSortMarker(smUpVz);
    d->Title()->SetSortMarker(smDownVz);
    b->Free();
    EXPECT_EQ(a->Title()->SortIndex(), 1);
    EXPECT_EQ(d->Title()->SortIndex(), 2);
    ASSERT_EQ(G->SortMarkedColumns().Count(), 2);
    TColumnVz* e = c->Items(0);
    e->Title()->SetSortMarker(smUpVz);
    EXPECT_EQ(e->Title()->SortIndex(), 3);
    c->BeginUpdate();
    a->Free();
    c->EndUpdate();
    EXPECT_EQ(d->Title()->SortIndex(), 1);
    EXPECT_EQ(e->Title()->SortIndex(), 2);
    ASSERT_EQ(G->SortMarkedColumns().Count(), 2);
    EXPECT_EQ(G->SortMarkedColumns().Items(0), d);
    EXPECT_EQ(G->SortMarkedColumns().Items(1), e);
}

TEST_F(DBGridFixture, TitleClickCyclesTheMarker) {
    TColumnTitleVz* t = G->Columns()->Items(0)->Title();
    G->SetOptionsVz(G->OptionsVz() + dghMultiSortMarking);
    std::vector<TSortMarkerVz> seen;
    for (int i = 0; i < 4; ++i) {
        t->SetNextSortMarkerValue(true);
        seen.push_back(t->SortMarker());
    }
    EXPECT_EQ(seen, (std::vector<TSortMarkerVz>{smDownVz, smUpVz, smNoneVz, smDownVz}));
    // A plain click toggles after the first state and clears the other columns.
    G->Columns()->Items(3)->Title()->SetSortMarker(smUpVz);
    t->SetNextSortMarkerValue(false);
    EXPECT_EQ(t->SortMarker(), smUpVz);
    EXPECT_EQ(G->Columns()->Items(3)->Title()->SortMarker(), smNoneVz);
    t->SetNextSortMarkerValue(false);
    EXPECT_EQ(t->SortMarker(), smDownVz);
}

TEST_F(DBGridFixture, WidthBounds) {
    TColumnVz* c = G->Columns()->Items(0);
    c->SetWidth(80);
    EXPECT_EQ(c->Width(), 80);
    c->SetWidth(-1);
    EXPECT_EQ(c->Width(), 80);
    // Any other negative width is none: the next column keeps its place.
    const int next = G->Columns()->Items(1)->Width();
    c->SetWidth(-50);
    EXPECT_EQ(c->Width(), 0);
    EXPECT_GE(G->ColWidths(1), 0);
    EXPECT_EQ(G->Columns()->Items(1)->Width(), next);
    c->SetWidth(80);
    c->SetMaxWidth(50);
    EXPECT_EQ(c->Width(), 50);
    c->SetMinWidth(60);  // the minimum wins over a smaller maximum
    EXPECT_EQ(c->Width(), 60);
    c->SetWidth(10);
    EXPECT_EQ(c->Width(), 60);
    // The grid column is the width plus the line.
    EXPECT_EQ(G->ColWidths(1), 61);
}

// A column copied over another takes the source's width and bounds, whatever bounds it had itself.
TEST_F(DBGridFixture, ACopiedColumnHasTheSourcesWidthAndBounds) {
    Customise(G);
    TColumnVz* from = G->Columns()->Items(0);
    TColumnVz* to = G->Columns()->Items(1);
    from->SetWidth(100);
    from->SetMinWidth(90);
    to->SetMaxWidth(50);
    to->Assign(from);
    EXPECT_EQ(to->Width(), 100);
    EXPECT_EQ(to->MinWidth(), 90);
    EXPECT_EQ(to->MaxWidth(), 0);
    to->SetWidth(70);
    EXPECT_EQ(to->Width(), 90) << "the bound copied holds";
}

// A cell's text leaves out the edit buttons shown always, the image beside the text and, in the
// first shown column, the detail panel's sign.
TEST_F(DBGridFixture, TheTextAreaLeavesOutButtonsImagesAndTheDetailSign) {
    Customise(G);
    Show();
    auto* images = New<TImageList>(Form);
    images->SetWidth(12);
    images->SetHeight(12);
    TColumnVz* first = G->Columns()->Items(0);
    TColumnVz* other = G->Columns()->Items(3);
    const TRect cell{100, 20, 200, 40};
    auto area = [&](TColumnVz* C) {
        TRect r = cell;
        C->SetTextArea(r);
        return r;
    };
    EXPECT_EQ(area(other), cell);
    other->SetAlwaysShowEditButton(true);
    EXPECT_EQ(area(other), (TRect{100, 20, 200 - other->EditButtonsWidth(), 40}));
    other->SetAlwaysShowEditButton(false);
    other->SetImageList(images);
    other->SetShowImageAndText(true);
    EXPECT_EQ(area(other), (TRect{117, 20, 200, 40}));
    EXPECT_EQ(area(first), cell);
    G->RowDetailPanel()->SetActive(true);
    EXPECT_EQ(area(first), (TRect{118, 20, 200, 40}));
    EXPECT_EQ(area(other), (TRect{117, 20, 200, 40})) << "the sign stands in the first column only";
}

TEST_F(DBGridFixture, AutoFitSharesTheWidthAndGivesItBack) {
    Show();
    for (int i = 0; i < 10; ++i) G->Columns()->Items(i)->SetWidth(40 + 4 * i);
    std::vector<int> before;
    for (int i = 0; i < 10; ++i) before.push_back(G->Columns()->Items(i)->Width());
    G->SetAutoFitColWidths(true);
    int sum = G->ColWidths(0);
    for (int i = 1; i < G->ColCount(); ++i) sum += G->ColWidths(i);
    EXPECT_EQ(sum, G->GridClientWidth());
    EXPECT_LT(G->Columns()->Items(0)->Width(), G->Columns()->Items(9)->Width());
    G->SetAutoFitColWidths(false);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(G->Columns()->Items(i)->Width(), before[static_cast<std::size_t>(i)]) << i;
}

// A width the program gives a fitted column is its share from then on, taken from the next column;
// in a grouped grid too, where only the first visible column is wider by the groups' indent.
TEST_F(DBGridFixture, AFittedColumnGivenAWidthKeepsItInAGroupedGridToo) {
    Customise(G);
    Show();
    G->SetAutoFitColWidths(true);
    Application->ProcessMessages();
    for (const bool grouped : {false, true}) {
        SCOPED_TRACE(grouped ? "grouped" : "plain");
        if (grouped) {
            G->DataGrouping()->GroupLevels()->Add()->SetColumn(G->Columns()->Items(9));
            G->DataGrouping()->SetActive(true);
            Application->ProcessMessages();
            ASSERT_GT(G->ExtraFirstColumnWidth(), 0);
        }
        const int want = G->Columns()->Items(3)->Width() + 20;
        const int pair = G->Columns()->Items(3)->Width() + G->Columns()->Items(4)->Width();
        const int after = G->Columns()->Items(5)->Width();
        G->Columns()->Items(3)->SetWidth(want);
        Application->ProcessMessages();
        EXPECT_NEAR(G->Columns()->Items(3)->Width(), want, 1);
        EXPECT_NEAR(G->Columns()->Items(3)->Width() + G->Columns()->Items(4)->Width(), pair, 1) << "the next column gives the room";
        EXPECT_NEAR(G->Columns()->Items(5)->Width(), after, 1);
    }
}

// A fitted column that its bound stops keeps the bound; the others share what is left in proportion
// to their initial widths, so the columns still end at the window's edge.
TEST_F(DBGridFixture, AutoFitColumnsHeldByTheirBoundsLeaveTheRestToTheOthers) {
    Show();
    const struct {
        int Index, MinWidth, MaxWidth, Expected;
    } cases[] = {{2, 0, 30, 30}, {5, 200, 0, 200}, {7, 150, 20, 150}};  // the minimum wins over a smaller maximum
    for (const auto& c : cases) {
        G->SetAutoFitColWidths(false);
        for (int i = 0; i < 10; ++i) {
            G->Columns()->Items(i)->SetMinWidth(0);
            G->Columns()->Items(i)->SetMaxWidth(0);
            G->Columns()->Items(i)->SetWidth(40 + 4 * i);
        }
        TColumnVz* held = G->Columns()->Items(c.Index);
        held->SetMinWidth(c.MinWidth);
        held->SetMaxWidth(c.MaxWidth);
        G->SetAutoFitColWidths(true);
        EXPECT_EQ(held->Width(), c.Expected) << c.Index;
        int right = 0;
        for (int i = 0; i < G->ColCount(); ++i) right += G->ColWidths(i);
        EXPECT_EQ(right, G->GridClientWidth()) << c.Index;
        // Two free columns keep the proportion of their initial widths (40 to 76), within rounding.
        const int first = G->Columns()->Items(0)->Width(), last = G->Columns()->Items(9)->Width();
        EXPECT_NEAR(last * 40.0 / 76.0, first, 1.5) << c.Index;
    }
}

// Columns made for the fields of a grid that fits its columns share the width by the fields'
// display widths, as the same columns do when fitting is switched on over them.
TEST_F(DBGridFixture, FittedColumnsMadeForFieldsShareTheWidthByTheFieldsWidths) {
    G->SetDataSource(nullptr);
    T->Fields()->Fields(0)->SetDisplayWidth(30);
    T->Fields()->Fields(1)->SetDisplayWidth(5);
    G->SetAutoFitColWidths(true);
    Show();
    G->SetDataSource(Src);
    Application->ProcessMessages();
    ASSERT_EQ(G->Columns()->Count(), 10);
    ASSERT_FALSE(G->Columns()->Items(0)->Stored()) << "columns of the fields";
    const int wide = G->Columns()->Items(0)->Width(), narrow = G->Columns()->Items(1)->Width();
    EXPECT_GT(wide, 3 * narrow);
    G->SetAutoFitColWidths(false);
    G->SetAutoFitColWidths(true);
    EXPECT_NEAR(G->Columns()->Items(0)->Width(), wide, 2);
    EXPECT_NEAR(G->Columns()->Items(1)->Width(), narrow, 2);
}

// Three fitted columns reach the right edge whatever the width left for them divides into: the
// rounding gives its pixels to the last columns or takes them from there, and a column its maximum
// width holds back leaves the rest to the others.
TEST_F(DBGridFixture, FittedColumnsFillTheWidthExactlyAndAHeldBackColumnLeavesTheRestToTheOthers) {
    Customise(G);
    Show();
    const int base = G->Width();
    for (const int maxWidth : {0, 50}) {
        G->SetAutoFitColWidths(false);
        for (int i = 0; i < 10; ++i) {
            G->Columns()->Items(i)->SetVisible(i < 3);
            G->Columns()->Items(i)->SetWidth(100);
        }
        G->Columns()->Items(1)->SetMaxWidth(maxWidth);
        G->SetAutoFitColWidths(true);
        for (int extra = 0; extra < 3; ++extra) {
            SCOPED_TRACE(::testing::Message() << "max " << maxWidth << " width " << base + extra);
            G->SetBounds(0, 0, base + extra, G->Height());
            Application->ProcessMessages();
            int right = 0;
            for (int i = 0; i < G->ColCount(); ++i) right += G->ColWidths(i);
            EXPECT_EQ(right, G->GridClientWidth());
            const int w0 = G->Columns()->Items(0)->Width(), w2 = G->Columns()->Items(2)->Width();
            EXPECT_LE(std::abs(w2 - w0), 1) << w0 << " " << w2;
            if (maxWidth > 0) {
                EXPECT_EQ(G->Columns()->Items(1)->Width(), maxWidth);
            }
        }
    }
}

// Fitted columns follow the vertical scroll bar: records added past one screen bring it and the
// columns give it their strip, records deleted again take it away and the columns reach the
// window's edge once more; no horizontal bar shows at any time. Read through the data link the bar
// stands for the records' positions: it comes with the second record.
TEST_F(DBGridFixture, AutoFitColumnsMakeRoomForTheVerticalScrollBarAndTakeItBack) {
    const struct {
        bool Titles, Indicator, MemTableRows, StartFull;
    } cases[] = {{true, true, true, false},  {false, true, true, true},   {true, false, true, true},
                 {false, false, true, false}, {true, true, false, false}, {false, false, false, true}};
    auto fill = [this](int Count) {
        T->Last();
        while (T->RecordCount() < Count) T->AppendRecord({Variant(T->RecordCount())});
        while (T->RecordCount() > Count) {
            T->Last();
            T->Delete();
        }
        T->First();
    };
    Show();
    for (const auto& c : cases) {
        const auto where = ::testing::Message() << "titles " << c.Titles << " indicator " << c.Indicator
                                                << " table rows " << c.MemTableRows << " full " << c.StartFull;
        G->SetAutoFitColWidths(false);
        G->SetTryUseMemTableInt(c.MemTableRows);
        TDBGridOptions o = G->Options();
        c.Titles ? o.Include(dgTitles) : o.Exclude(dgTitles);
        c.Indicator ? o.Include(dgIndicator) : o.Exclude(dgIndicator);
        G->SetOptions(o);
        for (int i = 0; i < 10; ++i) G->Columns()->Items(i)->SetWidth(40 + 4 * i);
        fill(c.StartFull ? 40 : 1);
        G->SetAutoFitColWidths(true);
        ASSERT_EQ(G->MemTableInt() != nullptr, c.MemTableRows) << where;
        // The right edge of the last column against the client width less the vertical bar.
        auto check = [&](bool VertBar, const char* Step) {
            Application->ProcessMessages();
            EXPECT_EQ(G->VertScrollBar()->IsScrollBarShowing(), VertBar) << where << Step;
            EXPECT_FALSE(G->HorzScrollBar()->IsScrollBarShowing()) << where << Step;
            const int edge = G->ClientWidth() - (VertBar ? G->VertScrollBar()->ActualSize() : 0);
            int right = 0;
            for (int i = 0; i < G->ColCount(); ++i) right += G->ColWidths(i);
            EXPECT_EQ(right, edge) << where << Step;
        };
        check(c.StartFull, " at the start");
        fill(c.StartFull ? 1 : 40);
        check(!c.StartFull, " after the first change");
        fill(c.StartFull ? 40 : 1);
        check(c.StartFull, " after the change back");
    }
}

TEST_F(DBGridFixture, FrozenColumnsAndBadValues) {
    ASSERT_TRUE(G->DataLink()->Active());
    ASSERT_EQ(G->ColCount(), 11);
    G->SetFrozenCols(2);
    EXPECT_EQ(G->FrozenCols(), 2);
    EXPECT_EQ(G->FixedColCount(), 3);
    EXPECT_EQ(G->FrozenColCount(), 2);
    EXPECT_THROW(G->SetFrozenCols(10), EInvalidGridOperationVz);
    EXPECT_EQ(G->FrozenCols(), 2);
    G->SetFrozenCols(-1);
    EXPECT_EQ(G->FrozenCols(), 2);
    G->SetRowHeight(-5);
    EXPECT_EQ(G->RowHeight(), 0);
    G->SetFooterRowCount(-1);
    EXPECT_EQ(G->FooterRowCount(), 0);
    // A record-number step of 0 would divide by zero when numbers are picked.
    G->IndicatorParams()->SetRecNoShowStep(0);
    EXPECT_EQ(G->IndicatorParams()->RecNoShowStep(), 1);
    EXPECT_THROW(G->FinishLoadingStatus(), Exception);
    G->StartLoadingStatus();
    G->StartLoadingStatus();
    G->FinishLoadingStatus();
    EXPECT_TRUE(TDBGridVzTestAccess::LoadingOverlay(G)->Shown());
    G->FinishLoadingStatus();
    EXPECT_FALSE(TDBGridVzTestAccess::LoadingOverlay(G)->Shown());
    EXPECT_THROW(G->FinishLoadingStatus(), Exception);
}

TEST_F(DBGridFixture, CurrentCellFollowsTheTableAndBack) {
    Show();
    T->SetRecNo(4);
    Application->ProcessMessages();
    EXPECT_EQ(G->Row(), 4);  // title row + data row 3
    G->SetRow(2);
    EXPECT_EQ(T->RecNo(), 2);
    EXPECT_TRUE(G->IsCurrentDataRow(1));
    // Reading another row leaves the table where it is.
    G->InstantReadEnterRow(4);
    EXPECT_EQ(T->FieldByName(u"C0"_S)->AsInteger(), 40);
    G->InstantReadLeaveRow();
    EXPECT_EQ(T->FieldByName(u"C0"_S)->AsInteger(), 10);
    EXPECT_EQ(T->RecNo(), 2);
}

// A driver that reads from a provider table and keeps the size of every request.
class TCountingDriverVz : public TDataDriverVz {
    SDELKA_CLASS(TCountingDriverVz, TDataDriverVz)
protected:
    explicit TCountingDriverVz(TComponent* AOwner) : TDataDriverVz(AOwner) {}
    ~TCountingDriverVz() override = default;

public:
    int ReadData(TMemTableDataVz* MemTableData, int Count) override {
        Requests.push_back(Count);
        return TDataDriverVz::ReadData(MemTableData, Count);
    }
    std::vector<int> Requests;
};

// A table that reads its records only as the view needs them: the grid asks in one request for
// as many records as fill the empty space below the last one, not one by one.
TEST_F(DBGridFixture, TheViewFetchesTheRecordsToFillItsEmptySpaceAtOnce) {
    auto* provider = New<TMemTableVz>(Form);
    provider->FieldDefs()->Add(u"C0"_S, ftInteger);
    provider->CreateDataSet();
    for (int r = 0; r < 200; ++r) provider->AppendRecord({Variant(r)});
    auto* driver = New<TCountingDriverVz>(Form);
    driver->SetProviderDataSet(provider);
    auto* lazy = New<TMemTableVz>(Form);
    lazy->SetDataDriver(driver);
    lazy->Open();
    ASSERT_EQ(lazy->RecordCount(), 1);
    driver->Requests.clear();
    Src->SetDataSet(lazy);
    Show();
    const int visible = G->VisibleDataRowCount();
    ASSERT_GT(visible, 3);
    EXPECT_GE(lazy->RecordCount(), visible);
    ASSERT_FALSE(driver->Requests.empty());
    EXPECT_GE(driver->Requests.front(), visible - 1);
    EXPECT_LT(lazy->RecordCount(), 200);

    // Scrolled to the end of what was read: the next record is read too.
    const int had = lazy->RecordCount();
    G->ScrollDataByPixels(0, 100000);
    Application->ProcessMessages();
    EXPECT_GT(lazy->RecordCount(), had);
    EXPECT_LT(lazy->RecordCount(), 200);
}

// Switching the memory-table rows off and on again while the grid shows a record further down:
// the current cell stays on that record both ways, and the rows read are the table's records.
TEST_F(DBGridFixture, SwitchingTableRowsOffAndOnKeepsTheCurrentRecord) {
    Records = 40;
    T->EmptyTable();
    for (int r = 0; r < Records; ++r) T->AppendRecord({Variant(r * 10)});
    Show();
    T->SetRecNo(25);
    Application->ProcessMessages();
    ASSERT_EQ(G->Row(), 25);
    for (const bool on : {false, true}) {
        SCOPED_TRACE(on ? "on again" : "off");
        G->SetTryUseMemTableInt(on);
        Application->ProcessMessages();
        EXPECT_EQ(T->RecNo(), 25);
        const int dataRow = G->Row() - 1;
        EXPECT_TRUE(G->IsCurrentDataRow(dataRow));
        G->InstantReadEnterRow(dataRow);
        EXPECT_EQ(T->FieldByName(u"C0"_S)->AsInteger(), 240);
        G->InstantReadLeaveRow();
        EXPECT_EQ(T->RecNo(), 25);
        EXPECT_EQ(G->RowCount() > 40, on);
    }
    EXPECT_EQ(G->Row(), 25);
}

TEST_F(DBGridFixture, EmptyTableKeepsOneDataRow) {
    T->EmptyTable();
    Application->ProcessMessages();
    EXPECT_EQ(G->RowCount(), 2);
    G->EmptyDataInfo()->SetActive(true);
    EXPECT_TRUE(G->EmptyDataInfo()->Showing());
    EXPECT_EQ(G->EmptyDataInfo()->TextToShow(), GetViZevLanguageConsts()->NoDataVz());
    // A colour of its own turns ParentFont off: the grid's font no longer reaches it.
    G->EmptyDataInfo()->Font()->SetColor(clRed);
    EXPECT_FALSE(G->EmptyDataInfo()->ParentFont());
    G->Font()->SetSize(20);
    EXPECT_NE(G->EmptyDataInfo()->Font()->Size(), 20);
}

// The empty-data text stands in the middle of the data area: above the footer rows, not of the
// whole window.
TEST_F(DBGridFixture, TheEmptyDataTextIsCentredAboveTheFooters) {
    G->SetFooterRowCount(6);
    Show();
    T->EmptyTable();
    G->EmptyDataInfo()->SetActive(true);
    Application->ProcessMessages();
    ASSERT_TRUE(G->EmptyDataInfo()->Showing());
    TGridAxisDataVz* v = G->VertAxis();
    ASSERT_GT(v->ContraLen(), 40) << "the footer rows";
    const int top = v->FixedBoundary() - v->FrozenLen() + 10, bottom = v->ContraStart() - 10;
    TBitmap measure;
    measure.SetSize(1, 1);
    const TRect r = G->EmptyDataInfo()->GetDrawRect(measure.Canvas());
    EXPECT_LE(r.Bottom + 5, v->ContraStart());
    EXPECT_NEAR((r.Top + r.Bottom) / 2.0, (top + bottom) / 2.0, 1.0);
    // Painted there: the footer rows keep their look.
    const QImage without = Grab(G);
    G->EmptyDataInfo()->SetText(u"Нет данных о нарядах за этот месяц"_S);
    const QImage with = Grab(G);
    for (int y = v->ContraStart(); y < v->ContraStart() + v->ContraLen(); y += 3)
        for (int x = 0; x < G->ClientWidth(); x += 7)
            ASSERT_EQ(with.pixel(x, y), without.pixel(x, y)) << x << "," << y;
}

TEST_F(DBGridFixture, AppearanceFollowsTheGridUntilSet) {
    TDBGridTitleParamsVz* t = G->TitleParams();
    G->SetFixedColor(clSilver);
    EXPECT_EQ(t->Color(), clSilver);
    t->SetColor(clAqua);
    G->SetFixedColor(clGray);
    EXPECT_EQ(t->Color(), clAqua);
    t->SetColorStored(false);
    EXPECT_EQ(t->Color(), clGray);
    // Lines follow the grid's options until set.
    EXPECT_TRUE(G->IndicatorParams()->HorzLines());
    G->SetOptions(G->Options() - dgRowLines);
    EXPECT_FALSE(G->IndicatorParams()->HorzLines());
    G->IndicatorParams()->SetHorzLines(true);
    EXPECT_TRUE(G->IndicatorParams()->HorzLines());
    // The title font follows the grid's font until it is changed on its own.
    G->Font()->SetSize(11);
    EXPECT_EQ(t->Font()->Size(), 11);
    EXPECT_TRUE(t->ParentFont());
    const int before = TDBGridVzTestAccess::TitleRowHeight(G);
    t->Font()->SetSize(16);
    EXPECT_FALSE(t->ParentFont());
    EXPECT_GT(TDBGridVzTestAccess::TitleRowHeight(G), before);
    G->Font()->SetSize(9);
    EXPECT_EQ(t->Font()->Size(), 16);
}

TEST_F(DBGridFixture, StyleRegistrationLeavesNothingBehind) {
    TDBGridVzStyle* st = DBGridVzDefaultStyle();
    EXPECT_TRUE(st->GridInChangeNotification(G));
    TDBGridVz* g = G;
    G->Free();
    G = nullptr;
    EXPECT_FALSE(st->GridInChangeNotification(g));
}

}  // namespace

// Copying a value from the previous record, flat, under grouping and through the data link alone,
// fitting column widths to titles, data and footers, and the walks over the records that fitting and
// copying the selection make, over a data set failing on the way.
#include "grid/base/buttonpaintvz.h"
#include "grid/dbgrid/dbgridfiltervz.h"
#include "grid/dbgrid/filterrowfeaturevz.h"
#include "grid/dbgrid/dbgridvz.h"
#include "tests/grid/dbgrid/dbgridtestaccess.h"
#include "grid/dbgrid/groupsgridvz.h"
#include "grid/memtable/memtablevz.h"
#include "platform/db/datasource.h"
#include "platform/db/fields.h"
#include "platform/gui/forms.h"
#include "platform/gui/imaging.h"
#include "platform/testing/memdata.h"
#include "tests/support/input.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

class ValueCopyTest : public ::testing::Test {
protected:
    void SetUp() override {
        Form = New<TForm>(nullptr);
        Form->SetBorderStyle(bsNone);
        Form->SetBounds(0, 0, 480, 240);
        T = New<TMemTableVz>(Form);
        T->FieldDefs()->Add(u"NG"_S, ftString, 20);
        T->FieldDefs()->Add(u"NAME"_S, ftString, 60);
        T->FieldDefs()->Add(u"QTY"_S, ftInteger);
        T->CreateDataSet();
        const struct {
            const char16_t* Group;
            const char16_t* Name;
            int Qty;
        } rows[] = {{u"A", u"a1", 1}, {u"B", u"b1", 2}, {u"A", u"a2", 3}, {u"B", u"b2", 4}};
        for (const auto& r : rows)
            T->AppendRecord({Variant(String::fromUtf16(r.Group)), Variant(String::fromUtf16(r.Name)), Variant(r.Qty)});
        T->First();
        Src = New<TDataSource>(Form);
        Src->SetDataSet(T);
        MakeGrid();
        Form->Show();
        Application->ProcessMessages();
    }
    // The grid of the three fields, in the form.
    void MakeGrid() {
        G = New<TDBGridVz>(Form);
        G->SetBounds(0, 0, 480, 240);
        G->SetParent(Form);
        G->Columns()->BeginUpdate();
        for (const char16_t* f : {u"NG", u"NAME", u"QTY"}) G->Columns()->Add()->SetFieldName(String::fromUtf16(f));
        G->Columns()->EndUpdate();
        G->Columns()->SetState(csCustomized);
        G->SetDataSource(Src);
    }
    void TearDown() override {
        FreeAndNil(Form);
        Application->ProcessMessages();
    }
    int QtyOf(int RecNo) {
        T->SetRecNo(RecNo);
        return T->FieldByName(u"QTY"_S)->AsInteger();
    }
    TForm* Form = nullptr;
    TMemTableVz* T = nullptr;
    TDataSource* Src = nullptr;
    TDBGridVz* G = nullptr;
};

TEST_F(ValueCopyTest, CopiesThePreviousRecordsValueOrNothing) {
    G->SetSelectedIndex(2);
    T->SetRecNo(3);
    G->SetValueFromPrevRecord();
    EXPECT_EQ(T->State(), dsEdit);
    EXPECT_EQ(T->FieldByName(u"QTY"_S)->AsInteger(), 2);
    T->Post();

    T->First();  // the first record has nothing before it
    G->SetValueFromPrevRecord();
    EXPECT_EQ(T->State(), dsBrowse);
    EXPECT_EQ(QtyOf(1), 1);

    G->Columns()->Items(2)->SetReadOnly(true);  // a read-only column takes nothing
    T->SetRecNo(4);
    G->SetValueFromPrevRecord();
    EXPECT_EQ(T->State(), dsBrowse);
    EXPECT_EQ(QtyOf(4), 4);
}

// Ctrl+' on the grid copies the value (the cell editor's case is with the editor's tests); the
// value goes into the current cell alone, so what was selected is dropped first.
TEST_F(ValueCopyTest, CtrlQuoteOnTheGridCopiesThePreviousRecordsValue) {
    using sdelka::test::SendKey;
    G->SetOptions(G->Options() + dgMultiSelect);
    G->SetSelectedIndex(2);
    T->SetRecNo(3);
    G->SetFocus();
    G->Selection()->SelectAll();
    ASSERT_EQ(G->Selection()->SelectionType(), gstAll);
    Application->ProcessMessages();
    SendKey(G->Handle(), Qt::Key_Apostrophe, Qt::ControlModifier);
    EXPECT_EQ(G->Selection()->SelectionType(), gstNon);
    EXPECT_EQ(T->State(), dsEdit);
    EXPECT_EQ(T->FieldByName(u"QTY"_S)->AsInteger(), 2);
    T->Post();
    EXPECT_EQ(QtyOf(3), 2);
}

// A handler of the data set or of the field that frees the grid (a window closed by it) while the
// previous record's value is copied: the copy ends there, the value written stays written.
TEST_F(ValueCopyTest, AHandlerThatFreesTheGridAsTheValueIsCopiedEndsTheCopyThere) {
    const struct {
        const char* Name;
        bool OnEdit;
    } cases[] = {{"the table going into edit", true}, {"the field taking the value", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        if (!G) {
            G = New<TDBGridVz>(Form);
            G->SetBounds(0, 0, 480, 240);
            G->SetParent(Form);
            G->SetDataSource(Src);
            Application->ProcessMessages();
        }
        G->SetSelectedIndex(2);
        T->SetRecNo(3);
        const TWeakRef<TDBGridVz> alive(G);
        auto freeGrid = [this] {
            if (G) std::exchange(G, nullptr)->Free();
        };
        if (c.OnEdit) T->BeforeEdit = [&](TDataSet*) { freeGrid(); };
        else T->FieldByName(u"QTY"_S)->OnChange = [&](TField*) { freeGrid(); };
        TDBGridVz* g = G;
        g->SetValueFromPrevRecord();
        T->BeforeEdit = nullptr;
        T->FieldByName(u"QTY"_S)->OnChange = nullptr;
        EXPECT_FALSE(alive);
        if (T->State() != dsBrowse) T->Post();
        EXPECT_EQ(QtyOf(3), c.OnEdit ? 3 : 2);
        T->Edit();
        T->FieldByName(u"QTY"_S)->SetAsInteger(3);
        T->Post();
    }
}

// Grouped by NG the rows read A, a1, a2, B, b1, b2: the record before a2 in the table is b1, not
// a1 on the row above.
TEST_F(ValueCopyTest, UnderGroupingThePreviousRecordIsTheTablesNotTheRowAbove) {
    TDBGridVzDataGroupsVz* dg = G->DataGrouping();
    dg->SetDefaultStateExpanded(true);
    dg->GroupLevels()->Add()->SetColumn(G->Columns()->Items(0));
    dg->SetActive(true);
    ASSERT_TRUE(G->GroupingWorks());
    G->SetSelectedIndex(2);
    T->SetRecNo(3);  // a2
    Application->ProcessMessages();
    G->SetValueFromPrevRecord();
    EXPECT_EQ(T->FieldByName(u"NAME"_S)->AsString().toStdString(), "a2");
    EXPECT_EQ(T->FieldByName(u"QTY"_S)->AsInteger(), 2);
    T->Post();
}

// A grid over a data set read through its data link alone: forty records (Id, Q = 10 Id), the Q
// column selected, and record 11 current on the window's top row.
class ValueCopyOverALink : public ::testing::Test {
protected:
    void SetUp() override {
        form = New<TForm>(nullptr);
        form->SetBorderStyle(bsNone);
        form->SetBounds(0, 0, 400, 200);
        ds = New<TTestTableDataSet>(form);
        ds->FieldDefs()->Add(u"Id"_S, ftInteger);
        ds->FieldDefs()->Add(u"Q"_S, ftInteger);
        ds->CreateDataSet();
        for (int i = 1; i <= 40; ++i) ds->AppendRecord({Variant(i), Variant(i * 10)});
        ds->First();
        auto* src = New<TDataSource>(form);
        src->SetDataSet(ds);
        g = New<TDBGridVz>(form);
        g->SetParent(form);
        g->SetAlign(alClient);
        g->SetDataSource(src);
        form->Show();
        Application->ProcessMessages();
        g->SetSelectedIndex(1);
        ds->MoveBy(25);
        ds->MoveBy(-15);
        Application->ProcessMessages();
    }
    void TearDown() override {
        FreeAndNil(form);
        Application->ProcessMessages();
    }
    TForm* form = nullptr;            // owned: freed in TearDown
    TTestTableDataSet* ds = nullptr;  // owned by the form
    TDBGridVz* g = nullptr;           // owned by the form
};

// Over a data set read through the data link alone the grid puts the data set in edit to write the
// value, and the record on the window's top row, whose previous record lies outside the window,
// reads it all the same; the current record stays.
TEST_F(ValueCopyOverALink, TheTopRowOfTheWindowCopiesFromTheRecordAboveIt) {
    ASSERT_EQ(ds->FieldByName(u"Id"_S)->AsInteger(), 11);
    ASSERT_EQ(g->DataLink()->ActiveRecord(), 0);
    g->SetValueFromPrevRecord();
    EXPECT_EQ(ds->FieldByName(u"Id"_S)->AsInteger(), 11);
    EXPECT_EQ(ds->State(), dsEdit);
    EXPECT_EQ(ds->FieldByName(u"Q"_S)->AsInteger(), 100);
    ds->Post();
    // Inside the window the record above is read in place; the grid puts the data set in edit.
    ds->MoveBy(2);
    Application->ProcessMessages();
    ASSERT_GT(g->DataLink()->ActiveRecord(), 0);
    g->SetValueFromPrevRecord();
    EXPECT_EQ(ds->FieldByName(u"Id"_S)->AsInteger(), 13);
    EXPECT_EQ(ds->State(), dsEdit);
    EXPECT_EQ(ds->FieldByName(u"Q"_S)->AsInteger(), 120);
    ds->Post();
    // Editing, the record is not left to read another: nothing is copied.
    while (g->DataLink()->ActiveRecord() > 0) ds->Prior();
    Application->ProcessMessages();
    const int top = ds->FieldByName(u"Id"_S)->AsInteger();
    ASSERT_GT(top, 1);
    ds->Edit();
    ds->FieldByName(u"Q"_S)->SetAsInteger(7);
    g->SetValueFromPrevRecord();
    EXPECT_EQ(ds->FieldByName(u"Id"_S)->AsInteger(), top);
    EXPECT_EQ(ds->FieldByName(u"Q"_S)->AsInteger(), 7);
    ds->Cancel();
    // The first record has nothing before it.
    ds->First();
    g->SetValueFromPrevRecord();
    EXPECT_EQ(ds->State(), dsBrowse);
    EXPECT_EQ(ds->FieldByName(u"Q"_S)->AsInteger(), 10);
}

// The record on the window's top row, read through the data link alone, is left for the record
// above it while still browsing: the copy posts nothing before it writes (no text the grid held
// goes into the record on the way), and a copy the field refuses leaves the record unedited.
TEST_F(ValueCopyOverALink, TheTopRowsCopyPostsNothingOnTheWayAndARefusalLeavesTheRecord) {
    ASSERT_EQ(g->DataLink()->ActiveRecord(), 0);
    int posts = 0;
    ds->BeforePost = [&posts](TDataSet*) { ++posts; };
    ds->FieldByName(u"Q"_S)->OnValidate = [](TField*) { throw EDatabaseError(u"Количество не принято"_S); };
    EXPECT_ANY_THROW(g->SetValueFromPrevRecord());
    ds->FieldByName(u"Q"_S)->OnValidate = nullptr;
    EXPECT_EQ(posts, 0);
    EXPECT_EQ(ds->FieldByName(u"Id"_S)->AsInteger(), 11);
    EXPECT_EQ(ds->State(), dsBrowse);
    EXPECT_FALSE(g->DataLink()->Modified());
    EXPECT_EQ(ds->FieldByName(u"Q"_S)->AsInteger(), 110);
    g->SetValueFromPrevRecord();
    EXPECT_EQ(posts, 0);
    EXPECT_EQ(ds->FieldByName(u"Q"_S)->AsInteger(), 100);
    ds->BeforePost = nullptr;
    ds->Cancel();
}

TEST_F(ValueCopyTest, WidthsFollowTitlesDataAndFootersWithinTheirLimits) {
    T->SetRecNo(4);
    T->Edit();
    T->FieldByName(u"NAME"_S)->SetAsString(u"a rather long product name for a narrow column"_S);
    T->Post();
    T->SetRecNo(2);
    TColumnVz* name = G->Columns()->Items(1);
    G->OptimizeAllColsWidth(3, 0);  // the long name lies past the first three records
    const int shortWidth = name->Width();
    EXPECT_LT(shortWidth, 60);
    EXPECT_EQ(T->RecNo(), 2);  // the position is kept
    G->OptimizeAllColsWidth(-1, 0);
    const int longWidth = name->Width();
    EXPECT_GT(longWidth, 200);
    name->SetMaxWidth(80);
    G->OptimizeAllColsWidth(-1, 0);
    EXPECT_EQ(name->Width(), 80);

    // A footer wider than every value widens its column.
    TColumnVz* qty = G->Columns()->Items(2);
    G->OptimizeAllColsWidth(-1, 0);
    const int plain = qty->Width();
    G->SetFooterRowCount(1);
    qty->Footer()->SetValueType(fvtStaticText);
    qty->Footer()->SetValue(u"Итого по всем изделиям"_S);
    G->OptimizeAllColsWidth(-1, 0);
    EXPECT_GT(qty->Width(), plain + 50);
}

// Fitting the widths while a record is being edited leaves the edit as it is, unposted: the other
// records are read where they stand (the table's rows, or the records the data link holds) and the
// edited one counts with its typed value.
TEST_F(ValueCopyTest, FittingWidthsDuringAnEditKeepsTheEditUnposted) {
    T->SetRecNo(4);
    T->Edit();
    T->FieldByName(u"NAME"_S)->SetAsString(u"a rather long product name for a narrow column"_S);
    T->Post();
    TColumnVz* name = G->Columns()->Items(1);
    for (const bool tableRows : {true, false}) {
        SCOPED_TRACE(tableRows ? "the table's rows" : "the data link's records");
        G->SetTryUseMemTableInt(tableRows);
        Application->ProcessMessages();
        T->SetRecNo(1);
        G->OptimizeAllColsWidth(-1, 0);
        const int posted = name->Width();
        ASSERT_GT(posted, 200);

        T->SetRecNo(2);
        T->Edit();
        T->FieldByName(u"NAME"_S)->SetAsString(u"b1, typed and not yet written"_S);
        G->OptimizeAllColsWidth(-1, 0);
        EXPECT_EQ(T->State(), dsEdit) << "the edit is not posted";
        EXPECT_EQ(T->RecNo(), 2);
        EXPECT_EQ(name->Width(), posted) << "the long name of another record still counts";

        T->FieldByName(u"NAME"_S)->SetAsString(u"b1, typed and not yet written, and far longer than every other name"_S);
        G->OptimizeAllColsWidth(-1, 0);
        EXPECT_GT(name->Width(), posted) << "the typed value counts";
        EXPECT_EQ(T->State(), dsEdit);
        T->Cancel();
        EXPECT_EQ(T->FieldByName(u"NAME"_S)->AsString().toStdString(), "b1") << "nothing was written";
    }
}

// A check-box column fits its box and a key image column its picture, whatever their text says; a
// column showing the picture and the text fits both, with the picture's gap.
TEST_F(ValueCopyTest, CheckBoxAndImageColumnsFitWhatTheyShow) {
    T->SetRecNo(2);
    T->Edit();
    T->FieldByName(u"NAME"_S)->SetAsString(u"a rather long product name for a narrow column"_S);
    T->Post();
    G->SetOptions(G->Options() - dgTitles);  // the data alone
    TColumnVz* name = G->Columns()->Items(1);
    TColumnsVzList one;
    one.Add(name);
    G->OptimizeColsWidth(one, -1, 0);
    const int text = name->Width();
    ASSERT_GT(text, 200);
    name->SetCheckboxes(true);
    G->OptimizeColsWidth(one, -1, 0);
    EXPECT_EQ(name->Width(), 5 + CheckBoxSizeVz().cx);
    name->SetCheckboxes(false);
    TImageList* images = New<TImageList>(Form);
    images->SetWidth(40);
    images->SetHeight(16);
    name->SetImageList(images);
    G->OptimizeColsWidth(one, -1, 0);
    EXPECT_EQ(name->Width(), 5 + 40);
    name->SetShowImageAndText(true);
    G->OptimizeColsWidth(one, -1, 0);
    EXPECT_EQ(name->Width(), text + 40 + 4);
    // A title wider than the values, and the filter button it shows when the filter stands in the
    // titles.
    G->SetOptions(G->Options() + dgTitles);
    TColumnVz* qty = G->Columns()->Items(2);
    qty->Title()->SetCaption(u"Количество изделий за смену"_S);
    TColumnsVzList q;
    q.Add(qty);
    G->OptimizeColsWidth(q, -1, 0);
    const int title = qty->Width();
    G->STFilter()->SetLocation(stflInTitleFilterVz);
    G->STFilter()->SetVisible(true);
    ASSERT_TRUE(qty->STFilter()->Visible());
    G->OptimizeColsWidth(q, -1, 0);
    EXPECT_EQ(qty->Width(), title + TitleFilterButtonWidthVz(*G));
}

// The first shown column fits its text past what stands before it inside its cell: the detail sign
// and each record's tree area (the deepest record needs the most); the group indent lies outside
// the column's width and is not counted.
TEST_F(ValueCopyTest, TheFirstColumnFitsItsTextPastTheDetailSignAndTheTreeArea) {
    G->Columns()->Items(0)->SetVisible(false);
    T->SetRecNo(4);
    T->Edit();
    T->FieldByName(u"NAME"_S)->SetAsString(u"a rather long product name for a narrow column"_S);
    T->Post();
    TColumnVz* name = G->Columns()->Items(1);
    G->OptimizeAllColsWidth(-1, 0);
    const int plain = name->Width();
    G->RowDetailPanel()->SetActive(true);
    G->OptimizeAllColsWidth(-1, 0);
    EXPECT_EQ(name->Width(), plain + 18) << "the detail sign";
    G->RowDetailPanel()->SetActive(false);
    TDBGridVzDataGroupsVz* dg = G->DataGrouping();
    dg->GroupLevels()->Add()->SetColumn(G->Columns()->Items(0));
    dg->SetActive(true);
    ASSERT_TRUE(G->GroupingWorks());
    G->OptimizeAllColsWidth(-1, 0);
    EXPECT_EQ(name->Width(), plain) << "the group indent";
    dg->SetActive(false);

    auto* t = New<TMemTableVz>(Form);
    t->FieldDefs()->Add(u"Name"_S, ftString, 60);
    t->FieldDefs()->Add(u"Id"_S, ftInteger);
    t->FieldDefs()->Add(u"Parent"_S, ftInteger);
    t->CreateDataSet();
    t->AppendRecord({Variant(u"корень"_S), Variant(1), Null()});
    t->AppendRecord({Variant(u"ветка"_S), Variant(2), Variant(1)});
    t->AppendRecord({Variant(u"a rather long name deep in the tree"_S), Variant(3), Variant(2)});
    t->TreeList()->SetKeyFieldName(u"Id"_S);
    t->TreeList()->SetRefParentFieldName(u"Parent"_S);
    t->TreeList()->SetDefaultNodeExpanded(true);
    auto* src = New<TDataSource>(Form);
    src->SetDataSet(t);
    G->SetVisible(false);
    auto* g = New<TDBGridVz>(Form);
    g->SetBounds(0, 0, 480, 240);
    g->SetParent(Form);
    g->SetDataSource(src);
    Application->ProcessMessages();
    TColumnVz* first = g->Columns()->Items(0);
    ASSERT_EQ(first->FieldName(), u"Name"_S);
    g->OptimizeAllColsWidth(-1, 0);
    const int flat = first->Width();
    t->TreeList()->SetActive(true);
    t->First();
    Application->ProcessMessages();
    g->OptimizeAllColsWidth(-1, 0);
    EXPECT_EQ(first->Width(), flat + 3 * 18) << "the deep record's three steps";
}

TEST_F(ValueCopyTest, AColumnFitsWithTheSelectedColumns) {
    TColumnVz* ng = G->Columns()->Items(0);
    TColumnVz* name = G->Columns()->Items(1);
    TColumnVz* qty = G->Columns()->Items(2);
    for (TColumnVz* c : {ng, name, qty}) c->SetWidth(3);
    // Alone it fits only itself.
    qty->OptimizeWidth();
    EXPECT_GT(qty->Width(), 3);
    EXPECT_EQ(ng->Width(), 3);
    qty->SetWidth(3);
    // With a column selection, the selected columns fit beside it (a double click on its border).
    G->Selection()->Columns()->Select(ng, false);
    ASSERT_EQ(G->Selection()->SelectionType(), gstColumns);
    G->OptimizeSelectedColsWidth(qty, 0);
    EXPECT_GT(ng->Width(), 3);
    EXPECT_GT(qty->Width(), 3);
    EXPECT_EQ(name->Width(), 3) << "a column neither selected nor pressed keeps its width";
}

// Fitting reads every record and comes back: the current record stays on the row of the screen
// where the user had it, whether the grid reads the table's rows itself or the data link's window.
TEST_F(ValueCopyTest, FittingTheColumnsLeavesTheRowsWhereTheUserSawThem) {
    for (int i = 5; i <= 40; ++i)
        T->AppendRecord({Variant(u"C"_S), Variant(u"c"_S + String::number(i)), Variant(i)});
    for (const bool viaLink : {false, true}) {
        SCOPED_TRACE(viaLink ? "through the data link" : "over the table's rows");
        G->SetTryUseMemTableInt(!viaLink);
        T->SetRecNo(20);
        Application->ProcessMessages();
        G->MoveBy(-2);
        if (!viaLink) G->SetTopRow(G->Row() - 3);
        Application->ProcessMessages();
        const int row = G->Row(), top = G->TopRow(), recNo = T->RecNo();
        G->OptimizeAllColsWidth(-1, 0);
        Application->ProcessMessages();
        EXPECT_EQ(T->RecNo(), recNo);
        EXPECT_EQ(G->Row(), row);
        EXPECT_EQ(G->TopRow(), top);
    }
}

// A data set that fails on a record (a server gone in the middle of a walk) and then fails to go
// back as well: fitting the columns and copying the selection pass the first failure on and leave
// the data set's controls enabled, so that the grids over it paint its records again.
TEST(WalksOverAFailingDataSet, GiveTheDataSetItsControlsBack) {
    TForm* form = New<TForm>(nullptr);
    form->SetBorderStyle(bsNone);
    form->SetBounds(0, 0, 400, 200);
    auto* ds = New<TTestTableDataSet>(form);
    ds->FieldDefs()->Add(u"Id"_S, ftInteger);
    ds->FieldDefs()->Add(u"Q"_S, ftInteger);
    ds->CreateDataSet();
    for (int i = 1; i <= 20; ++i) ds->AppendRecord({Variant(i), Variant(i * 10)});
    bool broken = false;
    ds->FieldByName(u"Q"_S)->OnGetText = [&](TField* F, String& Text, bool) {
        if (!broken && F->DataSet()->FieldByName(u"Id"_S)->AsInteger() == 15) {
            broken = true;
            throw EDatabaseError(u"connection lost"_S);
        }
        Text = F->AsString();
    };
    ds->BeforeScroll = [&](TDataSet*) {
        if (broken) throw EDatabaseError(u"no connection"_S);
    };
    ds->First();
    auto* src = New<TDataSource>(form);
    src->SetDataSet(ds);
    auto* g = New<TDBGridVz>(form);
    g->SetParent(form);
    g->SetAlign(alClient);
    g->SetOptions(g->Options() + dgMultiSelect);
    g->SetDataSource(src);
    form->Show();
    Application->ProcessMessages();
    ds->MoveBy(3);
    const struct {
        const char* Name;
        std::function<void()> Walk;
    } walks[] = {
        {"fitting the columns", [&] { g->OptimizeAllColsWidth(-1, 0); }},
        {"copying the selection",
         [&] {
             g->Selection()->SelectAll();
             TDBGridVzTestAccess::CopySelectionToClipboard(g);
         }},
    };
    for (const auto& w : walks) {
        SCOPED_TRACE(w.Name);
        broken = false;
        try {
            w.Walk();
            ADD_FAILURE() << "the failure did not pass";
        } catch (const EDatabaseError& E) {
            EXPECT_EQ(E.Message(), u"connection lost"_S);
        }
        EXPECT_FALSE(ds->ControlsDisabled());
    }
    broken = false;
    FreeAndNil(form);
    Application->ProcessMessages();
}

// A handler of the data set, of a cell's or of a footer's look that frees the grid (a window closed
// by it) while the widths are fitted: the fitting ends there, the table keeps its controls and the
// record it stood on.
TEST_F(ValueCopyTest, AHandlerThatFreesTheGridAsTheWidthsAreFittedEndsTheFittingThere) {
    enum TWhereVz { wScroll, wScrollBack, wCell, wFooter };
    const struct {
        const char* Name;
        TWhereVz Where;
    } cases[] = {{"a scroll of the walk", wScroll},
                 {"the scroll back to the record the user saw", wScrollBack},
                 {"a cell's look", wCell},
                 {"a footer's look", wFooter}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        if (!G) {
            MakeGrid();
            Application->ProcessMessages();
        }
        G->SetFooterRowCount(1);
        G->Columns()->Items(2)->Footer()->SetValueType(fvtStaticText);
        G->Columns()->Items(2)->Footer()->SetValue(u"Итого"_S);
        T->SetRecNo(2);
        const TWeakRef<TDBGridVz> alive(G);
        auto freeGrid = [this] {
            if (G) std::exchange(G, nullptr)->Free();
        };
        int scrolls = 0;
        bool walked = false;  // the walk reached the last record
        if (c.Where == wScroll) T->AfterScroll = [&](TDataSet*) {
            if (++scrolls == 3) freeGrid();
        };
        else if (c.Where == wScrollBack) T->AfterScroll = [&](TDataSet* D) {
            if (walked) freeGrid();
            walked = walked || D->RecNo() == 4;
        };
        else if (c.Where == wCell) G->OnGetCellParams = [&](TObject*, TColumnVz*, TFont*, TColor&, TGridDrawState) { freeGrid(); };
        else G->OnGetFooterParams = [&](TObject*, int, int, TColumnVz*, TFont*, TColor&, TAlignment&, TGridDrawState, String&) {
            freeGrid();
        };
        TDBGridVz* g = G;
        g->OptimizeAllColsWidth(-1, 0);
        T->AfterScroll = nullptr;
        EXPECT_FALSE(alive);
        EXPECT_FALSE(T->ControlsDisabled());
        if (c.Where != wScroll) EXPECT_EQ(T->RecNo(), 2);
        if (c.Where == wScrollBack) EXPECT_TRUE(walked);
    }
}

// Under multi-level titles a column's own title cell shows only the last part of its caption: the
// super-title above spans its columns and does not widen any one of them.
TEST_F(ValueCopyTest, AColumnUnderASuperTitleFitsItsOwnCaption) {
    TColumnVz* qty = G->Columns()->Items(2);
    qty->Title()->SetCaption(u"Кол."_S);
    G->OptimizeAllColsWidth(-1, 0);
    const int own = qty->Width();
    G->SetUseMultiTitle(true);
    qty->Title()->SetCaption(u"Выработка участка за весь расчётный месяц|Кол."_S);
    G->Columns()->Items(1)->Title()->SetCaption(u"Выработка участка за весь расчётный месяц|Изделие"_S);
    Application->ProcessMessages();
    G->OptimizeAllColsWidth(-1, 0);
    EXPECT_EQ(qty->Width(), own);
    // A caption of one level is the leaf itself.
    qty->Title()->SetCaption(u"Кол."_S);
    G->OptimizeAllColsWidth(-1, 0);
    EXPECT_EQ(qty->Width(), own);
}

TEST_F(ValueCopyTest, ATitleImageWidensTheFittedColumnUntilItsListGoes) {
    TColumnVz* qty = G->Columns()->Items(2);
    qty->Title()->SetCaption(u"Количество изделий"_S);
    G->OptimizeAllColsWidth(-1, 0);
    const int textOnly = qty->Width();
    auto* images = New<TImageList>(Form);
    images->SetWidth(200);
    images->SetHeight(16);
    G->SetTitleImages(images);
    qty->Title()->SetImageIndex(0);
    G->OptimizeAllColsWidth(-1, 0);
    const int imageOnly = qty->Width();
    EXPECT_GE(imageOnly, 200);
    EXPECT_LT(imageOnly, 200 + textOnly) << "a title showing its image alone does not count its caption";
    qty->Title()->SetShowImageAndText(true);
    G->OptimizeAllColsWidth(-1, 0);
    EXPECT_GE(qty->Width(), 200 + textOnly) << "image and caption side by side";
    // The list freed first: the grid forgets it and fits the caption again.
    images->Free();
    EXPECT_EQ(G->TitleImages(), nullptr);
    G->OptimizeAllColsWidth(-1, 0);
    EXPECT_EQ(qty->Width(), textOnly);
}

// A title that wraps (a set line count or height, multi-level titles) is painted on more lines
// inside its cell: fitting the column measures it so, and the column fits its data, not the whole
// caption on one line. A title that does not wrap still widens its column to the caption.
TEST_F(ValueCopyTest, AWrappedTitleFitsItsColumnToTheDataNotTheCaptionOnOneLine) {
    TColumnVz* qty = G->Columns()->Items(2);
    qty->Title()->SetCaption(u"Количество изготовленных деталей за смену"_S);
    G->OptimizeAllColsWidth(-1, 0);
    const int oneLine = qty->Width();
    EXPECT_GT(oneLine, 150);
    const struct {
        const char* Name;
        std::function<void(TDBGridVz*)> Wrap;
    } cases[] = {
        {"title lines", [](TDBGridVz* g) { g->SetTitleLines(3); }},
        {"title height", [](TDBGridVz* g) { g->SetTitleHeight(60); }},
        {"multi-level titles", [](TDBGridVz* g) { g->SetUseMultiTitle(true); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        G->SetTitleLines(0);
        G->SetTitleHeight(0);
        G->SetUseMultiTitle(false);
        c.Wrap(G);
        qty->SetWidth(120);
        G->OptimizeAllColsWidth(-1, 0);
        EXPECT_LE(qty->Width(), 120);
        EXPECT_LT(qty->Width(), oneLine - 50);
    }
}

}  // namespace

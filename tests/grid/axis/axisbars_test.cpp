// The column model without a window: a bar's assigned values and their fallbacks, field binding,
// the bar type, copying, the collection's operations, and the bar's values written through a data
// link into an in-memory dataset.
#include "grid/axis/axisbardefvaluesvz.h"
#include "grid/axis/axisbarsvz.h"
#include "grid/axis/axisbartitlevz.h"
#include "grid/axis/axiseditstylevz.h"
#include "grid/axis/axisgridlinkvz.h"
#include "grid/axis/columndropdownboxvz.h"
#include "grid/base/specrowvz.h"
#include "grid/memtable/memtablevz.h"
#include "platform/db/datasource.h"
#include "platform/db/fields.h"
#include "platform/gui/forms.h"
#include "platform/gui/imaging.h"
#include "platform/gui/menus.h"
#include "platform/rtl/filer.h"
#include "platform/rtl/streams.h"
#include "support/componentstream.h"
#include "support/safefile_check.h"

#include <gtest/gtest.h>

#include <functional>
#include <tuple>

namespace {

// The smallest grid the model can live in: colours, fonts and the data link, no window; its cell
// editing is a stand-in too.
class FakeBarsGrid : public IAxisBarsGridVz, public IAxisBarsEditingGridVz, public IAxisGridLinkOwnerVz {
public:
    // The link is made before the bars, because the collection can ask its grid for the link
    // through AxisGridDataLink as soon as it exists. The destructor frees them in reverse order
    // and by name: members declared below Bars, such as KeyValue and Dummy, would otherwise be
    // destroyed before the bars that may still ask for them.
    FakeBarsGrid() {
        Link.reset(New<TAxisGridDataLinkVz>(this));
        Bars.reset(CreateAxisBars());
    }
    ~FakeBarsGrid() override {
        Bars.reset();
        Link.reset();
    }
    TColor Color = clWindow;
    TFont GridFont;
    bool ReadOnly = false;
    TAxisBarDefValuesVz DefValues;
    TOwned<TAxisGridDataLinkVz> Link;
    TOwned<TGridAxisBarsVz> Bars;
    // Layouts counts finished outermost layouts and LayoutLevel the ones still open. Two nested
    // BeginLayout and EndLayout pairs take LayoutLevel through 1, 2, 1, 0 and raise Layouts by
    // one, which is what the tests compare before and after an operation.
    int Layouts = 0;
    int LayoutLevel = 0;
    Variant KeyValue;
    String Text;
    TFont Dummy;

    TColor AxisGridColor() override { return Color; }
    TFont* AxisGridFont() override { return &GridFont; }
    TBiDiMode AxisGridBiDiMode() override { return bdLeftToRight; }
    bool AxisGridReadOnly() override { return ReadOnly; }
    bool AxisGridFlat() override { return false; }
    bool AxisGridLoading() override { return false; }
    bool DrawGraphicData() override { return false; }
    bool DrawMemoText() override { return false; }
    TAxisBarDefValuesVz* AxisBarDefValues() override { return &DefValues; }
    TAxisGridDataLinkVz* AxisGridDataLink() override { return Link.get(); }
    TComponent* AxisGridComponent() override { return nullptr; }
    void InvalidateAxisGrid() override {}
    // Bars is still empty while the constructor runs CreateAxisBars, so a layout begun from inside
    // the collection's own creation is counted without touching the collection. Otherwise each
    // level also holds one BeginUpdate on the bars, which EndLayout gives back.
    void BeginLayout() override {
        ++LayoutLevel;
        Bars ? Bars->BeginUpdate() : void();
    }
    // The bars' update ends while the level still counts this layout. Whatever EndUpdate begins in
    // turn is therefore nested and adds nothing to Layouts; lowering the level first would count
    // it as a layout of its own.
    void EndLayout() override {
        if (Bars) Bars->EndUpdate();
        if (--LayoutLevel == 0) ++Layouts;
    }
    void AxisBarDeleting(TAxisBarVz*) override {}
    void AxisBarLookupChanged(TAxisBarVz*) override {}
    void AxisBarChanged(TAxisBarVz*) override {}
    // The fields are appended in dataset order and the list is not cleared first. Without a
    // dataset on the link the list stays as the caller passed it.
    void GetDataSetFields(std::vector<TField*>& List) override {
        if (TDataSet* ds = Link->DataSet())
            for (int i = 0; i < ds->FieldCount(); ++i) List.push_back(ds->Fields()->Fields(i));
    }
    // The collection is told its grid and the class of bar to make. The caller takes over the new
    // object; here the constructor puts it straight into Bars.
    TGridAxisBarsVz* CreateAxisBars() override { return New<TGridAxisBarsVz>(this, TAxisBarVz::StaticClass()); }
    TAxisColCellParamsVz* CreateColCellParams() override { return new TAxisColCellParamsVz(); }
    // This returns a reference, as EditText does, so what a bar writes through it stays in the
    // member for the next call to read.
    Variant& EditKeyValue() override { return KeyValue; }
    String& EditText() override { return Text; }
    bool InplaceEditorShowing() override { return false; }
    String InplaceEditorText() override { return String(); }
    bool OperationsAllowEdit() override { return true; }
    void GetAxisBarCell(TAxisBarVz*, int& Col, int& Row) override { Col = Row = 0; }
    TFont* DummyFont() override { return &Dummy; }
    TCanvas* AxisGridCanvas() override { return nullptr; }
    TGridCoord AxisGridHotTrackCell() override { return TGridCoord{-1, -1}; }
    bool IsHotTrackTextLink() override { return false; }
    int InplaceEditorButtonWidth() override { return 17; }
    int InplaceEditorButtonHeight() override { return 17; }
    int AxisGridDefaultRowHeight() override { return 18; }
    int AxisGridRowHeight(int) override { return 18; }
    int AxisGridInterlinear() override { return 4; }
    void FormSystemPopupMenuForBar(TAxisBarVz*, TPopupMenu*) override {}
    void DoEditButtonClick() override {}
    void EditButtonDefaultAction(TAxisBarVz*, TEditButtonVz*, TEditButtonControlVz*, bool, bool&) override {}
    void AxisGridTakeFocus() override {}
    // The fake answers as its own editing grid, so whatever the model asks about an editor lands
    // in the fixed answers above: no editor showing, no editor text, editing allowed.
    IAxisBarsEditingGridVz* AxisGridEditing() override { return this; }

    void DataLinkActiveChanged(bool) override {}
    void DataLinkDataChanged() override {}
    void DataLinkScrolled(int) override {}
    void DataLinkLayoutChanged() override {}
    void DataLinkEditingChanged() override {}
    void DataLinkRecordChanged(TField*) override {}
    void DataLinkUpdateData() override {}
};

struct BarsFixture : ::testing::Test {
    // G is declared first and therefore destroyed last, after the source and the table. That is
    // why the destructor body has to take the bars down and unhook the link while T and Src still
    // exist.
    FakeBarsGrid G;
    TOwned<TMemTableVz> T = NewOwned<TMemTableVz>(nullptr);
    TOwned<TDataSource> Src = NewOwned<TDataSource>(nullptr);

    // The tests count on these two records: ID 1, name Болт, price 1.5, kind "2", and then ID 2,
    // no name, no price, kind "7". Kind is a text field, so keys compared with it are strings.
    // First goes back to record 1, because appending leaves the table on the record added last.
    BarsFixture() {
        T->FieldDefs()->Add(u"ID"_S, ftInteger);
        T->FieldDefs()->Add(u"Name"_S, ftWideString, 20);
        T->FieldDefs()->Add(u"Price"_S, ftFloat);
        T->FieldDefs()->Add(u"Kind"_S, ftString, 5);
        T->CreateDataSet();
        T->AppendRecord({Variant(1), Variant(u"Болт"_S), Variant(1.5), Variant(u"2"_S)});
        T->AppendRecord({Variant(2), Null(), Null(), Variant(u"7"_S)});
        T->First();
        Src->SetDataSet(T.get());
        G.Link->SetDataSource(Src.get());
    }
    // The bars go first, while the link still has its dataset, and only then does the link let go
    // of the source. A test that has already reset G.Bars itself does no harm, since resetting an
    // empty holder does nothing.
    ~BarsFixture() override {
        G.Bars.reset();
        G.Link->SetDataSource(nullptr);
    }
    // The bar goes to the end of the collection, so its index is the number of bars already there.
    // The collection owns it: the returned pointer is dead after Clear or after G.Bars is reset.
    TAxisBarVz* Bar(const String& FieldName) {
        TAxisBarVz* b = G.Bars->Add();
        b->SetFieldName(FieldName);
        return b;
    }
};

// With a null grid there is neither a grid colour nor a default values object to ask, so the
// getters must end in constants of the bar itself and not go through the null pointer.
TEST(AxisBarModel, WithoutAGridEveryFallbackIsTheBarsOwn) {
    TOwned<TGridAxisBarsVz> bars = NewOwned<TGridAxisBarsVz>(nullptr, TAxisBarVz::StaticClass());
    TAxisBarVz* b = bars->Add();
    EXPECT_EQ(b->Color(), clWindow);
    EXPECT_EQ(b->Layout(), tlTop);
    for (bool v : {b->AlwaysShowEditButton(), b->EndEllipsis(), b->AutoDropDown(), b->DblClickNextVal(), b->ToolTips(),
                   b->DropDownSizing(), b->DropDownShowTitles(), b->HighlightRequired(), b->WordWrap()})
        EXPECT_FALSE(v);
    // Unlike the getters, working out a text area cannot do without a grid. The call must raise an
    // Exception instead of returning a made-up rectangle.
    EXPECT_THROW(
        {
            TRect r;
            b->SetTextArea(r);
        },
        Exception);
}

// The getter decides at each read: an assigned colour wins, otherwise the grid's current one is
// taken. After RestoreDefaults the bar shows clGreen, the grid's colour of that moment, and not
// the clRed it showed before it had its own.
TEST_F(BarsFixture, AnAssignedColourOutlivesTheGridsAndRestoreDefaultsFollowsItAgain) {
    G.Color = clRed;
    TAxisBarVz* b = Bar(u"ID"_S);
    EXPECT_EQ(b->Color(), clRed);
    b->SetColor(clBlue);
    G.Color = clGreen;
    EXPECT_EQ(b->Color(), clBlue);
    EXPECT_TRUE(b->AssignedValues().Contains(cvColor));
    b->RestoreDefaults();
    EXPECT_EQ(b->Color(), clGreen);
    EXPECT_FALSE(b->AssignedValues().Contains(cvColor));
}

TEST_F(BarsFixture, DefaultValuesComeFromTheGridUntilAssigned) {
    TAxisBarVz* b = Bar(u"ID"_S);
    G.DefValues.SetEndEllipsis(true);
    G.DefValues.SetLayout(tlCenter);
    EXPECT_TRUE(b->EndEllipsis());
    EXPECT_EQ(b->Layout(), tlCenter);
    // The grid's default is true at this point, so false can only come from the bar. It is the
    // mark in AssignedValues, not the value, that says the bar has decided for itself; a test for
    // a non-false value would let the grid's true through.
    b->SetEndEllipsis(false);
    EXPECT_FALSE(b->EndEllipsis());
    EXPECT_TRUE(b->AssignedValues().Contains(cvEndEllipsis));
}

// Reading Font must not mark it, or any painting code that looks at the font would cut the bar off
// from the grid. Only a change does that, and it is noticed on the font object itself: no setter
// of the bar is called here.
TEST_F(BarsFixture, AnUnassignedFontFollowsTheGridsAndAChangeToItMakesItTheBarsOwn) {
    TAxisBarVz* b = Bar(u"ID"_S);
    G.GridFont.SetSize(14);
    EXPECT_EQ(b->Font()->Size(), 14);
    EXPECT_FALSE(b->AssignedValues().Contains(cvFont));
    b->Font()->SetSize(9);
    EXPECT_TRUE(b->AssignedValues().Contains(cvFont));
    G.GridFont.SetSize(20);
    EXPECT_EQ(b->Font()->Size(), 9);
}

// The fallback looks at the bound field: the wide string field wraps, the integer one does not.
// Setting true on a bar that already wraps changes nothing visible but must still mark the value,
// so the setter may not return early just because old and new are equal.
TEST_F(BarsFixture, WordWrapFallsBackByFieldTypeAndSettingItsEffectiveValueStillAssigns) {
    TAxisBarVz* name = Bar(u"Name"_S);
    TAxisBarVz* id = Bar(u"ID"_S);
    EXPECT_TRUE(name->WordWrap());
    EXPECT_FALSE(id->WordWrap());
    name->SetWordWrap(true);
    EXPECT_TRUE(name->AssignedValues().Contains(cvWordWrap));
}

TEST_F(BarsFixture, ADefaultBarWritesAlignmentAndReadOnlyThroughToItsField) {
    TAxisBarVz* b = Bar(u"Price"_S);
    // A bar that is not stored stands for its field, so alignment set on it goes to the field and
    // comes back from there, with no mark on the bar. The stored bar below keeps the alignment to
    // itself, and the integer field stays right-justified.
    b->SetStored(false);
    b->SetAlignment(taCenter);
    EXPECT_EQ(T->FieldByName(u"Price"_S)->Alignment(), taCenter);
    EXPECT_FALSE(b->AssignedValues().Contains(cvAlignment));
    EXPECT_EQ(b->Alignment(), taCenter);
    TAxisBarVz* s = Bar(u"ID"_S);
    s->SetAlignment(taCenter);
    EXPECT_TRUE(s->AssignedValues().Contains(cvAlignment));
    EXPECT_EQ(T->FieldByName(u"ID"_S)->Alignment(), taRightJustify);
}

// Each step adds a setting and keeps the earlier ones, so the sequence shows which wins:
// checkboxes over a key list, a key list with a pick list over a pick list alone, and that over
// the common type.
TEST_F(BarsFixture, BarTypeFollowsListsAndCheckboxes) {
    TAxisBarVz* b = Bar(u"Kind"_S);
    EXPECT_EQ(b->GetBarType(), ctCommon);
    EXPECT_FALSE(b->HasPickListItems());  // reading the type makes no list
    b->PickList()->Add(u"Да"_S);
    EXPECT_EQ(b->GetBarType(), ctPickList);
    b->KeyList()->Add(u"1"_S);
    EXPECT_EQ(b->GetBarType(), ctKeyPickList);
    b->SetCheckboxes(true);
    EXPECT_EQ(b->GetBarType(), ctCheckboxes);
}

// A bar that was given no name answers with one built from its index, counted from 0, and its
// field name, as in "Column_1_Name" for the second bar here. The index is part of the name, so a
// name kept from before a reordering may no longer find the same bar.
TEST_F(BarsFixture, NamesAreFoundCaseSensitively) {
    Bar(u"ID"_S);
    Bar(u"Name"_S);
    EXPECT_EQ(G.Bars->FindBarByName(u"Column_0_ID"_S), G.Bars->AxisBar(0));
    EXPECT_EQ(G.Bars->FindBarByName(u"column_0_id"_S), nullptr);
    EXPECT_EQ(G.Bars->AxisBar(1)->Name(), u"Column_1_Name"_S);
}

TEST_F(BarsFixture, AddingABarInsideAnUpdateDoesNotRelayOutUntilItEnds) {
    const int before = G.Layouts;
    Bar(u"ID"_S);
    // Bar both adds a bar and names its field, yet the whole call costs a single layout.
    EXPECT_EQ(G.Layouts, before + 1);
    G.Bars->BeginUpdate();
    Bar(u"Name"_S);
    Bar(u"Price"_S);
    EXPECT_EQ(G.Layouts, before + 1);
    G.Bars->EndUpdate();
}

// Three kinds of setting are told apart here: those copied because the source has assigned them,
// such as the colour; those copied in every case, such as the increment and the tag; and the link
// look, which is left behind.
TEST_F(BarsFixture, AssignCopiesAssignedValuesAndTheAlwaysCopiedSettings) {
    TAxisBarVz* a = Bar(u"Name"_S);
    a->SetColor(clYellow);
    a->PickList()->Add(u"x"_S);
    a->SetIncrement(2.5);
    a->SetTag(7);
    a->SetCellDataIsLink(true);
    TAxisBarVz* b = Bar(u"ID"_S);
    b->Assign(a);
    EXPECT_EQ(b->FieldName(), u"Name"_S);
    EXPECT_EQ(b->Color(), clYellow);
    EXPECT_EQ(b->PickList()->Count(), 1);
    EXPECT_EQ(static_cast<double>(b->Increment()), 2.5);
    EXPECT_EQ(b->Tag(), 7);
    EXPECT_FALSE(b->CellDataIsLink());  // not copied
    // The source never set its ellipsis or layout, yet the copy has both marked as its own. A
    // copied bar thus stops following later changes of the grid's defaults for them, while its
    // alignment stays unassigned.
    EXPECT_TRUE(b->AssignedValues().Contains(cvEndEllipsis));
    EXPECT_TRUE(b->AssignedValues().Contains(cvLayout));
    EXPECT_FALSE(b->AssignedValues().Contains(cvAlignment));
}

// The table has four fields, so four bars come out in field order, and Kind, the last field, has
// index 3. Making stored bars turns the collection's state to csCustomized.
TEST_F(BarsFixture, AddAllBarsMakesOneStoredBarPerField) {
    G.Bars->AddAllBars(true);
    ASSERT_EQ(G.Bars->Count(), 4);
    EXPECT_EQ(G.Bars->State(), csCustomized);
    EXPECT_EQ(G.Bars->AxisBar(3)->FieldName(), u"Kind"_S);
    // Going back to csDefault drops the stored bars, so a pointer to one of them must not be used
    // after this.
    G.Bars->SetState(csDefault);
    EXPECT_EQ(G.Bars->Count(), 0);
}

TEST_F(BarsFixture, ABarBindsLazilyOnlyToAnOpenDataSetOrPersistentFields) {
    TAxisBarVz* b = Bar(u"Price"_S);
    EXPECT_EQ(b->Field(), T->FieldByName(u"Price"_S));
    // A field name the dataset does not know yields a null Field and no exception, so code that
    // takes a bar's field has to allow for null.
    TAxisBarVz* none = Bar(u"Missing"_S);
    EXPECT_EQ(none->Field(), nullptr);
}

TEST_F(BarsFixture, SavedBarsLoadIntoAnotherCollectionWithTheirOrderAndAssignedValues) {
    TAxisBarVz* a = Bar(u"Price"_S);
    a->SetColor(clYellow);
    a->SetDisplayFormat(u"0.00"_S);
    a->PickList()->Add(u"x"_S);
    TAxisBarVz* b = Bar(u"ID"_S);
    b->SetEndEllipsis(true);
    b->SetIncrement(0.5);
    TMemoryStream s;
    G.Bars->SaveToStream(&s);

    // The target starts with three bars, in another order and partly on other fields. Two bars
    // after the load show that loading replaces the collection and neither merges into it nor adds
    // to it.
    FakeBarsGrid other;
    other.Link->SetDataSource(Src.get());
    for (auto n : {u"Name"_S, u"Kind"_S, u"ID"_S}) other.Bars->Add()->SetFieldName(n);
    // Saving left the stream at its end; the load reads from the current position, so it has to be
    // wound back first.
    s.SetPosition(0);
    other.Bars->LoadFromStream(&s);
    ASSERT_EQ(other.Bars->Count(), 2);
    TAxisBarVz* la = other.Bars->AxisBar(0);
    TAxisBarVz* lb = other.Bars->AxisBar(1);
    EXPECT_EQ(la->FieldName(), u"Price"_S);
    EXPECT_EQ(la->Color(), clYellow);
    EXPECT_EQ(la->DisplayFormat(), u"0.00"_S);
    EXPECT_EQ(la->PickList()->Count(), 1);
    EXPECT_EQ(lb->FieldName(), u"ID"_S);
    EXPECT_TRUE(lb->EndEllipsis());
    EXPECT_TRUE(lb->AssignedValues().Contains(cvEndEllipsis));
    EXPECT_FALSE(lb->AssignedValues().Contains(cvColor));
    EXPECT_EQ(static_cast<double>(lb->Increment()), 0.5);

    // Twelve bytes of plain text are no bar stream. The load must raise, and it may not have given
    // up the old bars by then, so the two loaded above are still there.
    TMemoryStream junk;
    junk.Write("not a stream", 12);
    junk.SetPosition(0);
    EXPECT_ANY_THROW(other.Bars->LoadFromStream(&junk));
    EXPECT_EQ(other.Bars->Count(), 2);  // the bars it had stay
    // This is the closing order of the fixture's destructor: the bars first, then the link lets go
    // of Src, which belongs to the fixture and is still linked to its own grid.
    other.Bars.reset();
    other.Link->SetDataSource(nullptr);
}

// A layout read back from a stream holds also what a copy of a bar leaves out: the required
// highlight, text editing, reading direction, link look, cell buttons, the list's special row,
// list field, filtering and local sort, and the MRU list's adding and source.
TEST_F(BarsFixture, ALayoutReadFromAStreamKeepsWhatACopyOfABarLeavesOut) {
    // The values are chosen to differ from what an untouched bar has. The second bar's checks
    // below show those: no link look, no cell buttons, a hidden special row, no local sort and an
    // MRU list that does add by itself. A setting lost on the way would therefore be seen.
    TAxisBarVz* a = Bar(u"Kind"_S);
    a->SetHighlightRequired(true);
    a->SetTextEditing(false);
    a->SetBiDiMode(bdRightToLeft);
    a->SetCellDataIsLink(true);
    a->CellButtons()->Add()->SetStyle(ebsPlusVz);
    a->DropDownSpecRow()->SetVisible(true);
    a->DropDownSpecRow()->SetCellsText(u"(нет)"_S);
    a->DropDownBox()->SetListFieldNames(u"Name"_S);
    a->DropDownBox()->SetListSourceAutoFilter(true);
    a->DropDownBox()->SetListSourceAutoFilterType(lsftContainsVz);
    a->DropDownBox()->SetSortLocal(true);
    a->MRUList()->SetAutoAdd(false);
    a->MRUList()->SetListSourceKind(lskDataSetFieldValuesVz);
    Bar(u"ID"_S);
    TMemoryStream s;
    G.Bars->SaveToStream(&s);

    FakeBarsGrid other;
    other.Link->SetDataSource(Src.get());
    s.SetPosition(0);
    other.Bars->LoadFromStream(&s);
    ASSERT_EQ(other.Bars->Count(), 2);
    TAxisBarVz* la = other.Bars->AxisBar(0);
    EXPECT_TRUE(la->HighlightRequired());
    EXPECT_FALSE(la->TextEditing());
    EXPECT_EQ(la->BiDiMode(), bdRightToLeft);
    EXPECT_TRUE(la->CellDataIsLink());
    ASSERT_EQ(la->CellButtons()->Count(), 1);
    EXPECT_EQ(la->CellButtons()->Items(0)->Style(), ebsPlusVz);
    EXPECT_TRUE(la->DropDownSpecRow()->Visible());
    EXPECT_EQ(la->DropDownSpecRow()->CellsText(), u"(нет)"_S);
    EXPECT_EQ(la->DropDownBox()->ListFieldNames(), u"Name"_S);
    EXPECT_TRUE(la->DropDownBox()->ListSourceAutoFilter());
    EXPECT_EQ(la->DropDownBox()->ListSourceAutoFilterType(), lsftContainsVz);
    EXPECT_TRUE(la->DropDownBox()->SortLocal());
    EXPECT_FALSE(la->MRUList()->AutoAdd());
    EXPECT_EQ(la->MRUList()->ListSourceKind(), lskDataSetFieldValuesVz);
    // The second bar was saved with nothing but its field name. It must come back with no marks,
    // since a default written as if it were assigned would cut the loaded bar off from its grid.
    TAxisBarVz* lb = other.Bars->AxisBar(1);
    for (TAxisBarVzValue v : {cvHighlightRequired, cvTextEditing, cvBiDiMode})
        EXPECT_FALSE(lb->AssignedValues().Contains(v)) << v;
    EXPECT_FALSE(lb->CellDataIsLink());
    EXPECT_EQ(lb->CellButtons()->Count(), 0);
    EXPECT_FALSE(lb->DropDownSpecRow()->Visible());
    EXPECT_TRUE(lb->DropDownBox()->ListFieldNames().isEmpty());
    EXPECT_FALSE(lb->DropDownBox()->SortLocal());
    EXPECT_TRUE(lb->MRUList()->AutoAdd());
    other.Bars.reset();
    other.Link->SetDataSource(nullptr);
}

// The main button of a bar keeps its picture, hint, short-cut and width in a saved layout, and every
// edit button its drop-down form settings and button back; a main button whose visibility was never
// set still follows the bar after the layout is read back.
TEST_F(BarsFixture, ALayoutReadFromAStreamKeepsItsEditButtonsGlyphsHintsShortCutsAndDropDownForms) {
    TAxisBarVz* a = Bar(u"Price"_S);
    a->SetButtonStyle(cbsEllipsis);
    TAxisBarMainEditButtonVz* btn = a->EditButton();
    // Width and height differ so that a picture read back with its sides swapped would not pass.
    btn->Glyph()->SetSize(12, 10);
    btn->SetHint(u"Подобрать расценку"_S);
    btn->SetShortCut(ShortCut(VK_F4, TShiftState{}));
    btn->SetWidth(21);
    btn->SetDrawBackTime(edbtNeverVz);
    // The stored mark of the default action is checked apart from its value after the load: false
    // has to come back as a value that was set.
    btn->SetDefaultAction(false);
    btn->DropDownFormParams()->SetPassFieldNames(u"Price;Kind"_S);
    btn->DropDownFormParams()->SetFormWidth(300);
    TEditButtonVz* more = a->EditButtons()->Add();
    more->SetStyle(ebsGlyphVz);
    more->SetDrawBackTime(edbtWhenHotVz);
    more->DropDownFormParams()->SetAssignBackFieldNames(u"Kind"_S);
    TEditButtonVz* cell = a->CellButtons()->Add();
    cell->SetDrawBackTime(edbtNeverVz);
    cell->DropDownFormParams()->SetFormHeight(120);
    // Only the hint of this main button is set. Saving it must not also write a visibility,
    // because a stored one would stop the button from following the bar.
    TAxisBarVz* b = Bar(u"Name"_S);
    b->EditButton()->SetHint(u"Список"_S);
    TMemoryStream s;
    G.Bars->SaveToStream(&s);

    FakeBarsGrid other;
    other.Link->SetDataSource(Src.get());
    s.SetPosition(0);
    other.Bars->LoadFromStream(&s);
    ASSERT_EQ(other.Bars->Count(), 2);
    TAxisBarVz* la = other.Bars->AxisBar(0);
    TAxisBarMainEditButtonVz* lbtn = la->EditButton();
    EXPECT_EQ(la->ButtonStyle(), cbsEllipsis);
    EXPECT_TRUE(lbtn->Visible());
    EXPECT_EQ(lbtn->Glyph()->Width(), 12);
    EXPECT_EQ(lbtn->Glyph()->Height(), 10);
    EXPECT_EQ(lbtn->Hint(), u"Подобрать расценку"_S);
    EXPECT_EQ(lbtn->ShortCut(), ShortCut(VK_F4, TShiftState{}));
    EXPECT_EQ(lbtn->Width(), 21);
    EXPECT_EQ(lbtn->DrawBackTime(), edbtNeverVz);
    EXPECT_TRUE(lbtn->DefaultActionStored());
    EXPECT_FALSE(lbtn->DefaultAction());
    EXPECT_EQ(lbtn->DropDownFormParams()->PassFieldNames(), u"Price;Kind"_S);
    EXPECT_EQ(lbtn->DropDownFormParams()->FormWidth(), 300);
    ASSERT_EQ(la->EditButtons()->Count(), 1);
    TEditButtonVz* lmore = la->EditButtons()->Items(0);
    EXPECT_EQ(lmore->Style(), ebsGlyphVz);
    EXPECT_EQ(lmore->DrawBackTime(), edbtWhenHotVz);
    EXPECT_EQ(lmore->DropDownFormParams()->AssignBackFieldNames(), u"Kind"_S);
    ASSERT_EQ(la->CellButtons()->Count(), 1);
    EXPECT_EQ(la->CellButtons()->Items(0)->DrawBackTime(), edbtNeverVz);
    EXPECT_EQ(la->CellButtons()->Items(0)->DropDownFormParams()->FormHeight(), 120);
    TAxisBarVz* lb = other.Bars->AxisBar(1);
    EXPECT_EQ(lb->EditButton()->Hint(), u"Список"_S);
    EXPECT_EQ(lb->ButtonStyle(), cbsAuto);
    EXPECT_FALSE(lb->EditButton()->VisibleStored());
    // The loaded button has no stored visibility and the bar's style is cbsAuto, so the first pick
    // list item is enough to make the button show.
    lb->PickList()->Add(u"Болт"_S);
    EXPECT_TRUE(lb->EditButton()->Visible());
    other.Bars.reset();
    other.Link->SetDataSource(nullptr);
}

// A layout file saved over an old one is written whole or not at all: a full disk or a folder the
// user may not write to leaves the old file as it was, and what a good save wrote loads back.
TEST_F(BarsFixture, BarsSavedToAFileKeepTheOldFileWhenTheSaveFails) {
    Bar(u"Price"_S)->SetColor(clYellow);
    Bar(u"ID"_S)->SetDisplayFormat(u"0000"_S);
    // The saver is handed over as a callback that takes the file name, so the helper can run the
    // same save against names of its own choosing, with 40 as its further argument. The bars
    // themselves stay unchanged between calls.
    sdelka::test::ExpectSaverKeepsOldFile([&](const String& Name) { G.Bars->SaveToFile(Name); }, u"bars.dat"_S, 40);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The good save goes to a folder that QTemporaryDir removes when dir goes out of scope, so the
    // file has to be loaded back within this test.
    const String name = dir.path() + u"/bars.dat"_S;
    G.Bars->SaveToFile(name);
    FakeBarsGrid other;
    other.Link->SetDataSource(Src.get());
    other.Bars->LoadFromFile(name);
    ASSERT_EQ(other.Bars->Count(), 2);
    EXPECT_EQ(other.Bars->AxisBar(0)->Color(), clYellow);
    EXPECT_EQ(other.Bars->AxisBar(1)->DisplayFormat(), u"0000"_S);
    other.Bars.reset();
    other.Link->SetDataSource(nullptr);
}

// A bar's own font and its title travel with it: caption, orientation, alignment, the title's font;
// what the title does not set stays unassigned and keeps following the grid.
TEST_F(BarsFixture, SavedBarsCarryTheirFontAndTitle) {
    TAxisBarVz* a = Bar(u"Price"_S);
    // Changing the name on the font object marks the bar's font as its own, and that mark is what
    // gets the font into the stream. The second bar's font is never touched, and its mark is
    // expected to be missing after the load.
    a->Font()->SetName(u"DejaVu Serif"_S);
    a->Font()->SetStyle(TFontStyles{fsBold});
    a->Title()->SetCaption(u"Цена, руб."_S);
    a->Title()->SetOrientation(tohVertical);
    a->Title()->SetAlignment(taCenter);
    a->Title()->Font()->SetColor(clRed);
    Bar(u"ID"_S);
    TMemoryStream s;
    G.Bars->SaveToStream(&s);

    FakeBarsGrid other;
    other.Link->SetDataSource(Src.get());
    s.SetPosition(0);
    other.Bars->LoadFromStream(&s);
    TAxisBarVz* la = other.Bars->AxisBar(0);
    EXPECT_EQ(la->Font()->Name(), u"DejaVu Serif"_S);
    EXPECT_TRUE(la->Font()->Style().Contains(fsBold));
    EXPECT_EQ(la->Title()->Caption(), u"Цена, руб."_S);
    EXPECT_EQ(la->Title()->Orientation(), tohVertical);
    EXPECT_EQ(la->Title()->Alignment(), taCenter);
    EXPECT_EQ(la->Title()->Font()->Color(), clRed);
    TAxisBarVz* lb = other.Bars->AxisBar(1);  // nothing of its own
    EXPECT_FALSE(lb->AssignedValues().Contains(cvFont));
    for (TAxisBarVzValue v : {cvTitleCaption, cvTitleAlignment, cvTitleFont})
        EXPECT_FALSE(lb->AssignedValues().Contains(v)) << v;
    other.Bars.reset();
    other.Link->SetDataSource(nullptr);
}

// A component that owns a data source and publishes a bar collection, as a form does for its grid.
class TBarsOwnerForTest : public TComponent {
    SDELKA_CLASS(TBarsOwnerForTest, TComponent)
protected:
    explicit TBarsOwnerForTest(TComponent* AOwner) : TComponent(AOwner) {}
    ~TBarsOwnerForTest() override = default;

public:
    // The published name is the key under which the bars stand in the stream. The writing and the
    // reading owner are of the same class, so what one writes the other finds again.
    static void Published(TPublished<TBarsOwnerForTest>& P) {
        P.Object("AxisBars", &TBarsOwnerForTest::AxisBars, &TBarsOwnerForTest::SetAxisBars);
    }
    TGridAxisBarsVz* AxisBars() const { return Bars; }
    // The setter copies the bars' contents and does not take over the pointer, so the collection
    // stays with its grid. Being handed its own collection is skipped. Bars has to be set before
    // another collection is assigned, as it is used unchecked.
    void SetAxisBars(TGridAxisBarsVz* Value) {
        if (Value != Bars) Bars->Assign(Value);
    }
    // Borrowed from a FakeBarsGrid, which owns the collection. Each test sets this before it
    // writes or reads the owner; the holder frees nothing.
    TGridAxisBarsVz* Bars = nullptr;
};

// The drop-down box travels with its bar: the list source by name, found again among the owner's
// components, the list grid's options and the local sort; a box that sets none writes none.
TEST_F(BarsFixture, ADropDownBoxStreamsItsListSourceOptionsAndLocalSort) {
    TAxisBarVz* a = Bar(u"Kind"_S);
    Bar(u"ID"_S);
    TOwned<TBarsOwnerForTest> owner = NewOwned<TBarsOwnerForTest>(nullptr);
    owner->Bars = G.Bars.get();
    TDataSource* list = New<TDataSource>(owner.get());
    list->SetName(u"KindsSrc"_S);
    list->SetDataSet(T.get());
    a->DropDownBox()->SetListSource(list);
    a->DropDownBox()->SetListFieldNames(u"Name"_S);
    a->DropDownBox()->SetOptions({dlgColLinesVz, dlgAutoSortMarkingVz, dlgMultiSortMarkingVz});
    a->DropDownBox()->SetSortLocal(true);
    TMemoryStream s;
    WriteComponentToStream(&s, owner.get());

    FakeBarsGrid other;
    other.Link->SetDataSource(Src.get());
    TOwned<TBarsOwnerForTest> otherOwner = NewOwned<TBarsOwnerForTest>(nullptr);
    otherOwner->Bars = other.Bars.get();
    // The second owner has a source of the same name but another object. The stream holds only the
    // name, so getting otherList back and not list shows that the name was looked up under the
    // owner being read.
    TDataSource* otherList = New<TDataSource>(otherOwner.get());
    otherList->SetName(u"KindsSrc"_S);
    s.SetPosition(0);
    ReadComponentFromStream(&s, otherOwner.get());
    ASSERT_EQ(other.Bars->Count(), 2);
    TColumnDropDownBoxVz* box = other.Bars->AxisBar(0)->DropDownBox();
    EXPECT_EQ(box->ListSource(), otherList);
    EXPECT_EQ(box->ListFieldNames(), u"Name"_S);
    EXPECT_EQ(box->Options(), (TDBLookupGridVzOptions{dlgColLinesVz, dlgAutoSortMarkingVz, dlgMultiSortMarkingVz}));
    EXPECT_TRUE(box->SortLocal());
    TColumnDropDownBoxVz* none = other.Bars->AxisBar(1)->DropDownBox();
    EXPECT_EQ(none->ListSource(), nullptr);
    // dlgColLinesVz alone is what a box has when no options were set. The first box's set holds
    // two more, so a box that took over its neighbour's options would be noticed.
    EXPECT_EQ(none->Options(), TDBLookupGridVzOptions{dlgColLinesVz});
    EXPECT_FALSE(none->SortLocal());
    // Copied, a box takes the options and the list source but keeps its own local sort.
    none->Assign(box);
    // The copy covers less than the stream does: the local sort came back true for the first box,
    // but Assign leaves the target's own value, false, in place.
    EXPECT_EQ(none->ListSource(), otherList);
    EXPECT_EQ(none->Options(), box->Options());
    EXPECT_FALSE(none->SortLocal());
    other.Bars.reset();
    other.Link->SetDataSource(nullptr);
    // The first bar still names list, which goes with owner at the end of the test body, before
    // the fixture frees its bars. Clearing the collection now leaves no bar that refers to a freed
    // source.
    G.Bars->Clear();
}

// A lookup column, its special row, its buttons and its lists travel with the bar: read back under a form that has
// the same list table, image list and menu, the bar shows names for keys again and offers the same
// buttons; a bar that sets none of them writes none.
TEST_F(BarsFixture, ALookupBarsDefinitionButtonsAndListsReadBackFromItsStream) {
    TOwned<TBarsOwnerForTest> owner = NewOwned<TBarsOwnerForTest>(nullptr);
    owner->Bars = G.Bars.get();
    // Builds the same three named components under whichever owner it is given. Calling it for
    // both owners lets every name in the stream be found on the reading side as well. The returned
    // pointers belong to Owner and must not be freed by the caller.
    auto kinds = [](TComponent* Owner) {
        auto* k = New<TMemTableVz>(Owner);
        k->SetName(u"Kinds"_S);
        k->FieldDefs()->Add(u"Code"_S, ftString, 5);
        k->FieldDefs()->Add(u"Title"_S, ftWideString, 20);
        k->CreateDataSet();
        k->AppendRecord({Variant(u"2"_S), Variant(u"Сдельная"_S)});
        k->AppendRecord({Variant(u"7"_S), Variant(u"Повременная"_S)});
        auto* images = New<TImageList>(Owner);
        images->SetName(u"Images"_S);
        auto* menu = New<TPopupMenu>(Owner);
        menu->SetName(u"KindMenu"_S);
        return std::tuple{k, images, menu};
    };
    auto [list, images, menu] = kinds(owner.get());
    TAxisBarVz* a = Bar(u"Kind"_S);
    a->LookupParams()->SetKeyFieldNames(u"Kind"_S);
    a->LookupParams()->SetLookupDataSet(list);
    a->LookupParams()->SetLookupKeyFieldNames(u"Code"_S);
    a->LookupParams()->SetLookupDisplayFieldName(u"Title"_S);
    a->LookupParams()->SetLookupCache(false);
    a->SetButtonStyle(cbsEllipsis);
    TEditButtonVz* extra = a->EditButtons()->Add();
    extra->SetStyle(ebsPlusVz);
    extra->SetHint(u"Добавить"_S);
    a->CellButtons()->Add()->SetStyle(ebsUpDownVz);
    a->MRUList()->SetActive(true);
    a->MRUList()->Items()->Add(u"Сдельная"_S);
    a->SetLimitTextToListValues(false);
    a->SetBiDiMode(bdRightToLeft);
    a->SetImageList(images);
    a->SetPopupMenu(menu);
    a->DropDownSpecRow()->SetVisible(true);
    a->DropDownSpecRow()->SetCellsText(u"(нет)"_S);
    a->DropDownSpecRow()->SetValue(Variant(u"0"_S));
    a->DropDownSpecRow()->SetColor(clYellow);
    a->DropDownSpecRow()->SetShortCut(ShortCut(VK_F8, TShiftState{}));
    a->DropDownSpecRow()->SetShowIfNotInKeyList(false);
    // The fixture stands on record 1 with Kind "2", and the list's record with Code "2" has the
    // title Сдельная. This makes sure the lookup works before it is written, so a failure further
    // down points at the streaming.
    ASSERT_EQ(a->DisplayText(), u"Сдельная"_S);
    TAxisBarVz* plain = Bar(u"ID"_S);
    // This bar sets a button style and nothing else, and is the counterpart for the checks on lb:
    // each setting the first bar wrote must be absent here.
    plain->SetButtonStyle(cbsNone);
    TMemoryStream s;
    WriteComponentToStream(&s, owner.get());

    FakeBarsGrid other;
    other.Link->SetDataSource(Src.get());
    TOwned<TBarsOwnerForTest> otherOwner = NewOwned<TBarsOwnerForTest>(nullptr);
    otherOwner->Bars = other.Bars.get();
    auto [otherList, otherImages, otherMenu] = kinds(otherOwner.get());
    s.SetPosition(0);
    ReadComponentFromStream(&s, otherOwner.get());
    ASSERT_EQ(other.Bars->Count(), 2);
    TAxisBarVz* la = other.Bars->AxisBar(0);
    TDBLookupDataVz* lp = la->LookupParams();
    EXPECT_EQ(lp->KeyFieldNames(), u"Kind"_S);
    // The same name stands for another table under the second owner. Had the reader kept the first
    // table, the display text would still be right, as both tables hold the same records; only
    // this comparison of pointers shows it.
    EXPECT_EQ(lp->LookupDataSet(), otherList);
    EXPECT_EQ(lp->LookupKeyFieldNames(), u"Code"_S);
    EXPECT_EQ(lp->LookupDisplayFieldName(), u"Title"_S);
    EXPECT_FALSE(lp->LookupCache());
    EXPECT_EQ(la->GetBarType(), ctLookupField);
    EXPECT_EQ(la->DisplayText(), u"Сдельная"_S);
    EXPECT_EQ(la->ButtonStyle(), cbsEllipsis);
    ASSERT_EQ(la->EditButtons()->Count(), 1);
    EXPECT_EQ(la->EditButtons()->Items(0)->Style(), ebsPlusVz);
    EXPECT_EQ(la->EditButtons()->Items(0)->Hint(), u"Добавить"_S);
    ASSERT_EQ(la->CellButtons()->Count(), 1);
    EXPECT_EQ(la->CellButtons()->Items(0)->Style(), ebsUpDownVz);
    EXPECT_TRUE(la->MRUList()->Active());
    EXPECT_EQ(la->MRUList()->Items()->Count(), 1);
    // The stored mark is checked as well as the value, because false must come back as the bar's
    // own decision; the plain bar's mark stays off.
    EXPECT_TRUE(la->LimitTextToListValuesStored());
    EXPECT_FALSE(la->LimitTextToListValues());
    EXPECT_EQ(la->BiDiMode(), bdRightToLeft);
    EXPECT_EQ(la->ImageList(), otherImages);
    EXPECT_EQ(la->PopupMenu(), otherMenu);
    TSpecRowVz* row = la->DropDownSpecRow();
    EXPECT_TRUE(row->Visible());
    EXPECT_EQ(row->CellsText(), u"(нет)"_S);
    EXPECT_EQ(row->Value().AsString(), u"0"_S);
    // Colour and font of the special row have separate marks: only the colour was set, so the font
    // must come back unassigned.
    EXPECT_TRUE(row->ColorAssigned());
    EXPECT_EQ(row->Color(), clYellow);
    EXPECT_FALSE(row->FontAssigned());
    EXPECT_EQ(row->ShortCut(), ShortCut(VK_F8, TShiftState{}));
    EXPECT_FALSE(row->ShowIfNotInKeyList());
    TAxisBarVz* lb = other.Bars->AxisBar(1);
    EXPECT_EQ(lb->ButtonStyle(), cbsNone);
    EXPECT_EQ(lb->LookupParams()->LookupDataSet(), nullptr);
    EXPECT_TRUE(lb->LookupParams()->KeyFieldNames().isEmpty());
    EXPECT_EQ(lb->EditButtons()->Count(), 0);
    EXPECT_FALSE(lb->LimitTextToListValuesStored());
    EXPECT_FALSE(lb->AssignedValues().Contains(cvBiDiMode));
    EXPECT_EQ(lb->ImageList(), nullptr);
    EXPECT_FALSE(lb->DropDownSpecRow()->Visible());
    EXPECT_TRUE(VarIsNull(lb->DropDownSpecRow()->Value()));
    // Alt+Delete is the short-cut of a special row that was given none, in contrast to the F8 read
    // into the first bar.
    EXPECT_EQ(lb->DropDownSpecRow()->ShortCut(), ShortCut(VK_DELETE, TShiftState{ssAlt}));
    other.Bars.reset();
    other.Link->SetDataSource(nullptr);
    G.Bars->Clear();
}

// A bar written with a lookup of its own reads back bound to a lookup field: it keeps the field's
// lookup, and the rest of the stream reads as written.
TEST_F(BarsFixture, ABarReadBackOnALookupFieldKeepsTheFieldsLookupAndReadsTheRest) {
    TOwned<TMemTableVz> kinds = NewOwned<TMemTableVz>(nullptr);
    kinds->FieldDefs()->Add(u"Code"_S, ftString, 5);
    kinds->FieldDefs()->Add(u"Title"_S, ftWideString, 20);
    kinds->CreateDataSet();
    kinds->AppendRecord({Variant(u"2"_S), Variant(u"Сдельная"_S)});
    TAxisBarVz* a = Bar(u"KindTitle"_S);  // no such field here: the bar's lookup is its own
    a->LookupParams()->SetKeyFieldNames(u"Kind"_S);
    a->LookupParams()->SetLookupKeyFieldNames(u"Code"_S);
    a->LookupParams()->SetLookupDisplayFieldName(u"Title"_S);
    // The format of this bar and the colour of the next are probes. They only arrive if the reader
    // stays in step after it has met lookup settings that it cannot apply to the bound field.
    a->SetDisplayFormat(u"!"_S);
    Bar(u"ID"_S)->SetColor(clYellow);
    TMemoryStream s;
    G.Bars->SaveToStream(&s);

    TOwned<TMemTableVz> orders = NewOwned<TMemTableVz>(nullptr);
    // These fields are made by hand and attached before CreateDataSet, so the table is built from
    // them and not from field definitions. ID is a text field here, unlike in the fixture's table.
    for (const char16_t* n : {u"ID", u"Kind"}) {
        TField* f = New<TStringField>(orders.get());
        f->SetFieldName(String::fromUtf16(n));
        f->SetSize(5);
        f->SetDataSet(orders.get());
    }
    // The lookup field bears the very name the saved bar was given, KindTitle, so the loaded bar
    // binds to it. Kind "2" in orders leads to Code "2" in kinds and the title Сдельная.
    TField* look = New<TWideStringField>(orders.get());
    look->SetFieldName(u"KindTitle"_S);
    look->SetFieldKind(fkLookup);
    look->SetSize(20);
    look->SetKeyFields(u"Kind"_S);
    look->SetLookupDataSet(kinds.get());
    look->SetLookupKeyFields(u"Code"_S);
    look->SetLookupResultField(u"Title"_S);
    look->SetDataSet(orders.get());
    orders->CreateDataSet();
    orders->AppendRecord({Variant(u"1"_S), Variant(u"2"_S)});
    TOwned<TDataSource> src = NewOwned<TDataSource>(nullptr);
    src->SetDataSet(orders.get());
    FakeBarsGrid other;
    other.Link->SetDataSource(src.get());
    s.SetPosition(0);
    EXPECT_NO_THROW(other.Bars->LoadFromStream(&s));
    ASSERT_EQ(other.Bars->Count(), 2);
    TAxisBarVz* la = other.Bars->AxisBar(0);
    EXPECT_EQ(la->Field(), look);
    // The field defines the lookup itself, so the bar's LookupParams answer from the field, and
    // the list is the field's table kinds.
    EXPECT_TRUE(la->LookupParams()->LookupInDataField());
    EXPECT_EQ(la->LookupParams()->LookupDataSet(), kinds.get());
    EXPECT_EQ(la->DisplayFormat(), u"!"_S);
    EXPECT_EQ(other.Bars->AxisBar(1)->Color(), clYellow);
    other.Bars.reset();
    other.Link->SetDataSource(nullptr);
}

// The menus of a bar and of its title are let go when they are freed, whatever grid holds the bar
// (here one that is no component): a copy of the bar, and the bar written to a stream and read
// back, name no menu then.
TEST_F(BarsFixture, FreedMenusOfABarAndOfItsTitleAreLetGo) {
    TOwned<TBarsOwnerForTest> owner = NewOwned<TBarsOwnerForTest>(nullptr);
    owner->Bars = G.Bars.get();
    TAxisBarVz* a = Bar(u"Price"_S);
    auto* barMenu = New<TPopupMenu>(owner.get());
    barMenu->SetName(u"BarMenu"_S);
    auto* titleMenu = New<TPopupMenu>(owner.get());
    titleMenu->SetName(u"TitleMenu"_S);
    a->SetPopupMenu(barMenu);
    a->Title()->SetPopupMenu(titleMenu);
    ASSERT_EQ(a->Title()->PopupMenu(), titleMenu);
    // The menus are freed by hand while their owner lives on. Both references have to become null
    // at once, as the copying and the streaming that follow would otherwise work with freed
    // objects.
    barMenu->Free();
    titleMenu->Free();
    EXPECT_EQ(a->PopupMenu(), nullptr);
    EXPECT_EQ(a->Title()->PopupMenu(), nullptr);
    TAxisBarVz* b = Bar(u"ID"_S);
    b->Assign(a);
    EXPECT_EQ(b->PopupMenu(), nullptr);
    EXPECT_EQ(b->Title()->PopupMenu(), nullptr);
    // The whole owner is turned into text, and the word may occur nowhere in it. That covers the
    // property of the bar and that of its title with one search.
    const sdelka::test::TStreamedComponent streamed = sdelka::test::StreamComponent(owner.get());
    EXPECT_FALSE(streamed.Text.contains("PopupMenu")) << streamed.Text.toStdString();

    FakeBarsGrid other;
    other.Link->SetDataSource(Src.get());
    TOwned<TBarsOwnerForTest> otherOwner = NewOwned<TBarsOwnerForTest>(nullptr);
    otherOwner->Bars = other.Bars.get();
    streamed.ReadInto(otherOwner.get());
    ASSERT_EQ(other.Bars->Count(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(other.Bars->AxisBar(i)->PopupMenu(), nullptr);
        EXPECT_EQ(other.Bars->AxisBar(i)->Title()->PopupMenu(), nullptr);
    }
    other.Bars.reset();
    other.Link->SetDataSource(nullptr);
    G.Bars->Clear();
}

// A bar collection saved on its own (its root owns no list source) names the list source by its
// form, "Form.Source", and reads it back from that open form; a form that is gone leaves it nil.
TEST_F(BarsFixture, ABarCollectionSavedOnItsOwnReadsItsListSourceBackFromItsForm) {
    TAxisBarVz* a = Bar(u"Kind"_S);
    TOwned<TForm> form = NewOwned<TForm>(nullptr);
    form->SetName(u"KindsForm"_S);
    // The source belongs to the form and not to the component being written, so its bare name
    // would not be enough to find it; the form's name has to go into the stream with it.
    TDataSource* list = New<TDataSource>(form.get());
    list->SetName(u"KindsSrc"_S);
    list->SetDataSet(T.get());
    a->DropDownBox()->SetListSource(list);
    TOwned<TBarsOwnerForTest> owner = NewOwned<TBarsOwnerForTest>(nullptr);
    owner->Bars = G.Bars.get();
    TMemoryStream s;
    WriteComponentToStream(&s, owner.get());
    // Rewinds and reads the same stream under a fresh owner each time, so both cases differ only
    // in whether the form is still there. The returned pointer outlives otherOwner, because the
    // source it points to belongs to the form.
    auto readBack = [&](FakeBarsGrid& Other) {
        TOwned<TBarsOwnerForTest> otherOwner = NewOwned<TBarsOwnerForTest>(nullptr);
        otherOwner->Bars = Other.Bars.get();
        s.SetPosition(0);
        ReadComponentFromStream(&s, otherOwner.get());
        return Other.Bars->AxisBar(0)->DropDownBox()->ListSource();
    };
    FakeBarsGrid other;
    EXPECT_EQ(readBack(other), list);
    other.Bars.reset();
    // The writing bar lets go of the source before the form and the source with it are freed. The
    // stream has been written already and still names them.
    a->DropDownBox()->SetListSource(nullptr);
    form.reset();
    FakeBarsGrid third;
    // A name that leads nowhere is left as null; the load itself must not fail over it.
    EXPECT_EQ(readBack(third), nullptr);
    third.Bars.reset();
    G.Bars->Clear();
}

// The orientation follows the grid's title defaults until the title sets its own; a copied title
// takes the effective one as its own.
TEST_F(BarsFixture, ATitlesOrientationFollowsTheGridUntilSet) {
    // An unset title reads the grid's default each time, so the change to vertical shows at once
    // and nothing is marked as stored. Once set, horizontal holds against the grid's vertical
    // until RestoreDefaults takes the mark away.
    TAxisBarVz* a = Bar(u"Price"_S);
    EXPECT_EQ(a->Title()->Orientation(), tohHorizontal);
    G.DefValues.Title()->SetOrientation(tohVertical);
    EXPECT_EQ(a->Title()->Orientation(), tohVertical);
    EXPECT_FALSE(a->Title()->IsOrientationStored());
    a->Title()->SetOrientation(tohHorizontal);
    G.DefValues.Title()->SetOrientation(tohVertical);
    EXPECT_EQ(a->Title()->Orientation(), tohHorizontal);
    EXPECT_TRUE(a->Title()->IsOrientationStored());
    a->Title()->RestoreDefaults();
    EXPECT_EQ(a->Title()->Orientation(), tohVertical);
    TAxisBarVz* b = Bar(u"ID"_S);
    // The source title has no orientation of its own at this point and only shows the grid's
    // vertical. The copy takes that as its own value, so turning the grid back to horizontal no
    // longer reaches it.
    b->Title()->Assign(a->Title());
    G.DefValues.Title()->SetOrientation(tohHorizontal);
    EXPECT_EQ(b->Title()->Orientation(), tohVertical);
}

// ---- values ------------------------------------------------------------------------------------

TEST_F(BarsFixture, KeyListTextsShowPickListItemsAndTheNotInListIndex) {
    // The lists are paired by position: key "2" has index 1, and item 1 of the pick list is Нет.
    // Key "7" is in no item, so nothing is shown until an index for such keys is set; 0 then gives
    // Да.
    TAxisBarVz* b = Bar(u"Kind"_S);
    b->KeyList()->Add(u"1"_S);
    b->KeyList()->Add(u"2"_S);
    b->PickList()->Add(u"Да"_S);
    b->PickList()->Add(u"Нет"_S);
    EXPECT_EQ(b->DisplayText(), u"Нет"_S);  // Kind = 2
    T->Next();                              // Kind = 7
    EXPECT_EQ(b->DisplayText(), String());
    b->SetNotInKeyListIndex(0);
    EXPECT_EQ(b->DisplayText(), u"Да"_S);
}

TEST_F(BarsFixture, ADisplayFormatFormatsNumbersAndNothingShowsForNull) {
    TAxisBarVz* b = Bar(u"Price"_S);
    b->SetDisplayFormat(u"0.00"_S);
    EXPECT_EQ(b->DisplayText(), u"1,50"_S);
    T->Next();
    EXPECT_EQ(b->DisplayText(), String());
    TAxisBarVz* s = Bar(u"Name"_S);
    // A number format on a text field gives an empty text, even though the record holds the name
    // Болт. The format is not passed over in favour of the plain value.
    s->SetDisplayFormat(u"0.00"_S);
    T->First();
    EXPECT_EQ(s->DisplayText(), String());
}

// A display format shows a decimal field's exact digits (no float in between), and formats an
// auto-increment field, a large integer and an aggregate field rather than showing nothing.
TEST(FormatFieldText, ExactDecimalsAutoIncrementsLargeIntegersAndAggregates) {
    auto t = NewOwned<TMemTableVz>(nullptr);
    t->FieldDefs()->Add(u"Id"_S, ftAutoInc);
    t->FieldDefs()->Add(u"Amount"_S, ftFMTBcd, 2);
    // With 20 digits in all and 2 after the point, the field holds 12345678901234567.89 in full.
    // The number lies beyond 2^53, where a double no longer holds every whole number, so a detour
    // through a float would show up in its last digits.
    t->FieldDefs()->Items(1)->SetPrecision(20);
    t->FieldDefs()->Add(u"Big"_S, ftLargeint);
    t->FieldDefs()->Add(u"Qty"_S, ftFloat);
    t->CreateDataSet();
    // CreateDataSet leaves the table open, and fields can only be added to a closed one. The
    // definitions are therefore turned into lasting field objects here, so that the aggregate
    // field can stand beside them before the table opens again.
    t->Close();
    for (int i = 0; i < t->FieldDefs()->Count(); ++i) t->FieldDefs()->Items(i)->CreateField(t.get());
    auto* sum = New<TAggregateField>(t.get());
    sum->SetFieldName(u"SumQty"_S);
    sum->SetExpression(u"SUM(Qty)"_S);
    sum->SetActive(true);
    sum->SetDataSet(t.get());
    t->SetAggregatesActive(true);
    t->Open();
    t->Append();
    t->FieldByName(u"Amount"_S)->SetAsBCD(StrToBcd(u"12345678901234567,89"_S));
    t->FieldByName(u"Big"_S)->SetAsLargeInt(9007199254740993LL);  // 2^53 + 1: no double holds it
    t->FieldByName(u"Qty"_S)->SetAsFloat(1.25);
    t->Post();
    // The second record gives the aggregate something to add, 1.25 + 2.5 = 3.75, and its empty
    // Amount serves the check for Null at the end.
    t->AppendRecord({Variant(), Null(), Null(), Variant(2.5)});
    t->First();
    struct Case {
        const char* Field;
        const char16_t* Format;
        const char16_t* Text;
    };
    // The formats round to the digits they ask for: .89 becomes ,9 with one decimal and carries
    // into the whole part with none, from ...567 to ...568. The auto-increment field holds -1 in
    // this first record, and the three zeros pad it to -001.
    for (const Case& c : {Case{"Amount", u"0.00", u"12345678901234567,89"}, Case{"Amount", u"0.0", u"12345678901234567,9"},
                          Case{"Amount", u"0", u"12345678901234568"}, Case{"Id", u"000", u"-001"},
                          Case{"Big", u"0", u"9007199254740993"}, Case{"Qty", u"0.00", u"1,25"},
                          Case{"SumQty", u"0.00", u"3,75"}}) {
        TField* f = t->FieldByName(String::fromLatin1(c.Field));
        EXPECT_EQ(FormatFieldText(f, String::fromUtf16(c.Format)), String::fromUtf16(c.Text)) << c.Field << " " << String::fromUtf16(c.Format).toStdString();
    }
    // the field's own display format too
    auto* amount = static_cast<TFMTBCDField*>(t->FieldByName(u"Amount"_S));
    amount->SetDisplayFormat(u"0.00"_S);
    EXPECT_EQ(amount->DisplayText(), u"12345678901234567,89"_S);
    t->Next();
    EXPECT_EQ(FormatFieldText(amount, u"0.00"_S), String());
}

TEST_F(BarsFixture, CheckboxStatesMapToValuesAndKeyListItems) {
    TAxisBarVz* id = Bar(u"ID"_S);
    EXPECT_EQ(id->CheckboxState(), cbChecked);  // ID = 1
    T->Next();
    EXPECT_EQ(id->CheckboxState(), cbUnchecked);  // ID = 2
    TAxisBarVz* k = Bar(u"Kind"_S);
    // One key list item may hold several values divided by semicolons. Item 0 stands for the
    // checked state, so "Y", "y" and "2" all read as checked, while "7" is in neither item and
    // reads as grayed.
    k->KeyList()->Add(u"Y;y;2"_S);
    k->KeyList()->Add(u"N;n"_S);
    T->First();
    EXPECT_EQ(k->CheckboxState(), cbChecked);  // "2" belongs to item 0
    T->Next();
    EXPECT_EQ(k->CheckboxState(), cbGrayed);
    T->Edit();
    // Checking writes the first value of item 0, so the field gets "Y" and not the whole item or
    // one of the other spellings.
    k->SetCheckboxState(cbChecked);
    EXPECT_EQ(T->FieldByName(u"Kind"_S)->AsString(), u"Y"_S);
    T->Cancel();
    // The item "Y;" ends in a semicolon, which leaves an empty value after it. An empty text
    // counts as belonging to such an item.
    EXPECT_TRUE(TAxisBarVz::TextInKeyListItem(String(), u"Y;"_S));
}

TEST_F(BarsFixture, StepsThroughNumbersAndPickListsAlwaysThroughOnUpdateData) {
    TAxisBarVz* price = Bar(u"Price"_S);
    T->Next();  // Price Null
    // Stepping from Null lands on 0 and does not add the increment; only the next step counts from
    // there, 0 + 2.5 = 2.5. The test calls no Edit: the step puts the table into editing by
    // itself.
    price->SetNextFieldValue(1);
    EXPECT_EQ(T->FieldByName(u"Price"_S)->AsFloat(), 0.0);
    price->SetNextFieldValue(2.5);
    EXPECT_EQ(T->FieldByName(u"Price"_S)->AsFloat(), 2.5);
    T->Post();

    TAxisBarVz* kind = Bar(u"Kind"_S);
    for (auto s : {u"a"_S, u"b"_S, u"c"_S}) kind->PickList()->Add(s);
    int updates = 0;
    kind->OnUpdateData = [&](TObject*, String&, Variant&, bool&, bool&) { ++updates; };
    T->Edit();
    T->FieldByName(u"Kind"_S)->SetAsString(u"c"_S);
    kind->SetNextFieldValue(1);  // wraps to the first
    EXPECT_EQ(T->FieldByName(u"Kind"_S)->AsString(), u"a"_S);
    kind->SetNextFieldValue(-1);  // wraps to the last
    EXPECT_EQ(T->FieldByName(u"Kind"_S)->AsString(), u"c"_S);
    kind->SetNextFieldValue(2);  // any increment but 1 steps back
    EXPECT_EQ(T->FieldByName(u"Kind"_S)->AsString(), u"b"_S);
    // Each of the three steps through the pick list went to the handler once. A step that wrote
    // straight to the field would leave the count short.
    EXPECT_EQ(updates, 3);
    T->Cancel();
}

TEST_F(BarsFixture, AFailedNumericStepRaisesAndCancelsTheEditItStarted) {
    TAxisBarVz* price = Bar(u"Price"_S);
    // The validation refuses any value, so the step fails after it has begun an edit of its own.
    // That edit must be cancelled before the exception goes on, or the table would be left in edit
    // state with the user having started nothing.
    T->FieldByName(u"Price"_S)->OnValidate = [](TField*) { throw EDatabaseError(u"слишком дорого"_S); };
    EXPECT_THROW(price->SetNextFieldValue(1), EDatabaseError);
    EXPECT_EQ(T->State(), dsBrowse);
    EXPECT_EQ(T->FieldByName(u"Price"_S)->AsFloat(), 1.5);
}

TEST_F(BarsFixture, AHandledUpdateLeavesTheFieldAndTheMRUListAlone) {
    TAxisBarVz* b = Bar(u"Name"_S);
    // Setting Handled tells the bar that the handler has dealt with the value itself, so Гайка is
    // not written and the field keeps Болт.
    b->OnUpdateData = [](TObject*, String&, Variant&, bool&, bool& Handled) { Handled = true; };
    T->Edit();
    b->SetValueAsText(u"Гайка"_S);
    EXPECT_EQ(T->FieldByName(u"Name"_S)->AsString(), u"Болт"_S);
    T->Cancel();
}

// An update handler that takes its own bar away (the columns rebuilt from it): the value it was
// given is written nowhere, and the link takes the next update as usual.
TEST_F(BarsFixture, AnUpdateHandlerThatFreesItsBarEndsTheWriteThere) {
    struct Case {
        const char* name;
        std::function<void(TAxisBarVz*)> write;
    };
    const Case cases[] = {
        {"text", [](TAxisBarVz* B) { B->SetValueAsText(u"Гайка"_S); }},
        {"step", [](TAxisBarVz* B) { B->SetNextFieldValue(1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The first letter of the case's name picks the column: "text" writes to Name, "step" to
        // the numeric Price, as each way of writing needs a field it can act on.
        TAxisBarVz* b = Bar(c.name[0] == 't' ? u"Name"_S : u"Price"_S);
        // Clear frees the bar in the middle of its own write. From then on the writing code may
        // touch neither the bar nor the value it was passed, and b must not be used after c.write
        // returns.
        b->OnUpdateData = [this](TObject*, String&, Variant&, bool&, bool&) { G.Bars->Clear(); };
        T->Edit();
        c.write(b);
        EXPECT_EQ(G.Bars->Count(), 0);
        EXPECT_EQ(T->FieldByName(u"Name"_S)->AsString(), u"Болт"_S);
        EXPECT_EQ(T->FieldByName(u"Price"_S)->AsFloat(), 1.5);
        // The link is marked as busy during an update. The mark has to be taken off even when the
        // bar that set it no longer exists, or the link would stay busy for later updates.
        EXPECT_FALSE(G.Link->InUpdateData());
        T->Cancel();
    }
}

TEST_F(BarsFixture, AReadOnlyGridOrAReadOnlyCellHookForbidsModifying) {
    TAxisBarVz* b = Bar(u"Name"_S);
    EXPECT_TRUE(b->CanModify(false));
    G.ReadOnly = true;
    EXPECT_FALSE(b->CanModify(false));
    // The grid's flag is switched off again first, so the refusal that follows can only come from
    // the read-only field.
    G.ReadOnly = false;
    T->FieldByName(u"Name"_S)->SetReadOnly(true);
    EXPECT_FALSE(b->CanModify(false));
}

TEST_F(BarsFixture, WritersAskCanModifyBeforeEditing) {
    TAxisBarVz* b = Bar(u"Name"_S);
    G.ReadOnly = true;
    // On a read-only grid the call does nothing and raises nothing. The state is checked along
    // with the value: asking only after Edit would leave the table in edit state. The later call,
    // once allowed, starts the edit itself.
    b->ClearValue();
    EXPECT_EQ(T->State(), dsBrowse);
    EXPECT_EQ(T->FieldByName(u"Name"_S)->AsString(), u"Болт"_S);
    G.ReadOnly = false;
    b->ClearValue();
    EXPECT_TRUE(T->FieldByName(u"Name"_S)->IsNull());
    T->Cancel();
}

TEST_F(BarsFixture, ATextFilterDoublesApostrophesAndWrapsContainsInWildcards) {
    TAxisBarVz* b = Bar(u"Name"_S);
    // The apostrophe in O'B is doubled so that it does not end the quoted text of the filter.
    // Contains puts a wildcard on both sides, begins-with only after the text, and each call
    // replaces the earlier filter and does not extend it.
    b->DefaultDropDownBoxApplyTextFilter(T.get(), u"Name"_S, lsftContainsVz, u"O'B"_S);
    // no list data set of a kind that answers its own: the wildcard is "*"
    EXPECT_EQ(T->Filter(), u"[Name] like '*O''B*'"_S);
    EXPECT_TRUE(T->Filtered());
    b->DefaultDropDownBoxApplyTextFilter(T.get(), u"Name"_S, lsftBeginsWithVz, u"Б"_S);
    EXPECT_EQ(T->Filter(), u"[Name] like 'Б*'"_S);
    T->SetFiltered(false);
}

TEST_F(BarsFixture, ATitleFollowsTheGridsTitleDefaultsUntilItsOwnValueIsSet) {
    TAxisBarVz* b = Bar(u"Name"_S);
    TAxisBarTitleVz* t = b->Title();
    EXPECT_EQ(t->Color(), clBtnFace);
    EXPECT_EQ(t->Alignment(), taLeftJustify);
    EXPECT_EQ(t->Caption(), u"Name"_S);
    G.DefValues.Title()->SetColor(clYellow);
    G.DefValues.Title()->SetTitleButton(true);
    EXPECT_EQ(t->Color(), clYellow);
    EXPECT_TRUE(t->TitleButton());
    // Setting the value it already shows still marks it: a later grid default no longer reaches it.
    t->SetColor(clYellow);
    EXPECT_TRUE(b->AssignedValues().Contains(cvTitleColor));
    // A mark alone does not make the colour worth storing: it also has to differ from the grid's
    // default. Both are yellow here; as soon as the grid turns to aqua the same title counts as
    // stored.
    EXPECT_FALSE(t->IsColorStored());
    G.DefValues.Title()->SetColor(clAqua);
    EXPECT_EQ(t->Color(), clYellow);
    EXPECT_TRUE(t->IsColorStored());
    t->SetCaption(u"Наименование"_S);
    EXPECT_EQ(t->Caption(), u"Наименование"_S);
    EXPECT_TRUE(t->IsCaptionStored());

    // Copying takes the assigned values and the effective ones of the rest.
    TAxisBarVz* c = Bar(u"Price"_S);
    // The source never set its title button and only shows the grid's true. In the copy that
    // becomes a value of its own, as the mark below shows.
    c->Title()->Assign(t);
    EXPECT_EQ(c->Title()->Caption(), u"Наименование"_S);
    EXPECT_EQ(c->Title()->Color(), clYellow);
    EXPECT_TRUE(c->AssignedValues().Contains(cvTitleButton));

    const int layouts = G.Layouts;
    t->Font()->SetSize(14);
    EXPECT_TRUE(b->AssignedValues().Contains(cvTitleFont));
    t->RestoreDefaults();
    for (TAxisBarVzValue v : {cvTitleColor, cvTitleCaption, cvTitleFont}) EXPECT_FALSE(b->AssignedValues().Contains(v));
    // The colour falls back to aqua, the default in force now, and not to the yellow the title
    // followed at first. The caption goes back to the field's.
    EXPECT_EQ(t->Color(), clAqua);
    EXPECT_EQ(t->Caption(), u"Name"_S);
    EXPECT_EQ(t->Font()->Size(), b->Font()->Size());
    EXPECT_GE(G.Layouts, layouts);
}

TEST_F(BarsFixture, TheCaptionOfABarMadeFromTheFieldsGoesToTheFieldsLabel) {
    TAxisBarVz* b = Bar(u"Name"_S);
    // For a bar that is not stored the caption is the field's display label, so the new text is
    // written there and read back from there. A mark on the bar would hide later changes of the
    // label.
    b->SetStored(false);
    b->Title()->SetCaption(u"Изделие"_S);
    EXPECT_FALSE(b->AssignedValues().Contains(cvTitleCaption));
    EXPECT_EQ(T->FieldByName(u"Name"_S)->DisplayLabel(), u"Изделие"_S);
    EXPECT_EQ(b->Title()->Caption(), u"Изделие"_S);
}

// In cbsAuto the button works out whether it shows: the pick list turns it on, and a read-only bar
// turns it off again without anything being stored.
TEST_F(BarsFixture, TheMainButtonShowsForWhatCanDropDownUntilTheBarsButtonStyleSaysOtherwise) {
    TAxisBarVz* name = Bar(u"Name"_S);
    TAxisBarMainEditButtonVz* btn = name->EditButton();
    EXPECT_EQ(name->ButtonStyle(), cbsAuto);
    EXPECT_FALSE(btn->Visible());
    name->PickList()->Add(u"Болт"_S);
    EXPECT_TRUE(btn->Visible());
    name->SetReadOnly(true);
    EXPECT_FALSE(btn->Visible());
    name->SetReadOnly(false);
    name->SetButtonStyle(cbsNone);
    EXPECT_FALSE(btn->Visible());
    EXPECT_EQ(name->ButtonStyle(), cbsNone);
    // cbsNone had stored a hidden button. Returning to cbsAuto has to remove that stored value and
    // not store a visible one, or the button would no longer follow the lists and the read-only
    // flag.
    name->SetButtonStyle(cbsAuto);
    EXPECT_FALSE(btn->VisibleStored());
    EXPECT_TRUE(btn->Visible());
    TAxisBarVz* price = Bar(u"Price"_S);
    // Price has no list to drop down, so it is the style alone that shows this button. The bar's
    // style and the button's own style are two views of one setting, and both must agree after
    // setting and after copying.
    price->SetButtonStyle(cbsUpDown);
    EXPECT_TRUE(price->EditButton()->Visible());
    EXPECT_EQ(price->EditButton()->Style(), ebsUpDownVz);
    EXPECT_EQ(price->ButtonStyle(), cbsUpDown);
    TAxisBarVz* copy = Bar(u"Price"_S);
    copy->Assign(price);
    EXPECT_EQ(copy->ButtonStyle(), cbsUpDown);
}

TEST(AxisBarEditStyle, FollowsTheButtonStyleTheListsAndTheFieldType) {
    FakeBarsGrid g;
    TOwned<TMemTableVz> t = NewOwned<TMemTableVz>(nullptr);
    TOwned<TDataSource> src = NewOwned<TDataSource>(nullptr);
    t->FieldDefs()->Add(u"Name"_S, ftWideString, 20);
    t->FieldDefs()->Add(u"Day"_S, ftDate);
    t->FieldDefs()->Add(u"At"_S, ftTime);
    t->CreateDataSet();
    src->SetDataSet(t.get());
    g.Link->SetDataSource(src.get());
    auto bar = [&](const String& Name, TCellButtonStyleVz Style) {
        TAxisBarVz* b = g.Bars->Add();
        b->SetFieldName(Name);
        b->SetButtonStyle(Style);
        return b;
    };
    TAxisBarVz* pick = bar(u"Name"_S, cbsAuto);
    pick->PickList()->Add(u"Болт"_S);
    // Only a date field gets the calendar in cbsAuto. A time field has to ask for it by
    // cbsAltDropDown, a style that gives a text field a plain drop-down. cbsNone switches the
    // calendar off even for a date.
    const std::vector<std::tuple<TAxisBarVz*, TEditStyle>> cases = {
        {bar(u"Name"_S, cbsAuto), esSimple},
        {bar(u"Name"_S, cbsEllipsis), esEllipsis},
        {bar(u"Name"_S, cbsUpDown), esUpDown},
        {bar(u"Name"_S, cbsDropDown), esDropDown},
        {bar(u"Name"_S, cbsAltDropDown), esAltDropDown},
        {pick, esPickList},
        {bar(u"Day"_S, cbsAuto), esDateCalendar},
        {bar(u"At"_S, cbsAuto), esSimple},  // only dates get the calendar by themselves
        {bar(u"At"_S, cbsAltDropDown), esAltCalendar},
        {bar(u"Day"_S, cbsNone), esSimple},
    };
    for (const auto& [b, style] : cases) EXPECT_EQ(GetAxisBarEditStyleVz(b), style) << b->FieldName().toStdString();
    // A list is of no use to a bar that cannot be changed, so the same bar falls back to the
    // simple editor although its items are still there.
    pick->SetReadOnly(true);
    EXPECT_EQ(GetAxisBarEditStyleVz(pick), esSimple);
    // The grid was declared before the table and the source and so outlives them. Its bars and its
    // link are detached here, while both still exist.
    g.Bars.reset();
    g.Link->SetDataSource(nullptr);
}

}  // namespace

namespace {

// A copy of the bars' default values takes the look (title, buttons always shown, ellipsis,
// drop-down, tool-tips) and keeps its own required highlight, layout and buttons' back drawing.
TEST(AxisBarDefValues, ACopyTakesTheLookAndKeepsItsOwnHighlightLayoutAndButtonBacks) {
    TAxisBarDefValuesVz from, to;
    from.SetAlwaysShowEditButton(true);
    from.SetEndEllipsis(true);
    from.SetAutoDropDown(true);
    from.SetDblClickNextVal(true);
    from.SetToolTips(true);
    from.SetDropDownSizing(true);
    from.SetDropDownShowTitles(true);
    from.SetHighlightRequired(true);
    from.SetLayout(tlCenter);
    from.SetEditButtonDrawBackTime(edbtWhenHotVz);
    from.Title()->SetToolTips(true);
    int changes = 0;
    // The handler sits on the target, since that is where the grid would listen. At least one
    // notice is expected; how many an Assign sends is left open.
    to.OnChanged = [&](TObject*) { ++changes; };
    to.Assign(&from);
    EXPECT_TRUE(to.AlwaysShowEditButton());
    EXPECT_TRUE(to.EndEllipsis());
    EXPECT_TRUE(to.AutoDropDown());
    EXPECT_TRUE(to.DblClickNextVal());
    EXPECT_TRUE(to.ToolTips());
    EXPECT_TRUE(to.DropDownSizing());
    EXPECT_TRUE(to.DropDownShowTitles());
    EXPECT_TRUE(to.Title()->ToolTips());
    EXPECT_FALSE(to.HighlightRequired());
    // The target never had a layout set, so it must still equal a freshly made object. The
    // source's tlCenter would show that the copy took too much.
    EXPECT_EQ(to.Layout(), TAxisBarDefValuesVz().Layout());
    EXPECT_EQ(to.EditButtonDrawBackTime(), edbtAlwaysVz);
    EXPECT_GT(changes, 0);
}

}  // namespace

// A lookup bar steps through its list's records, wrapping at either end; a list without records
// has none to step to, and the key stays.
TEST_F(BarsFixture, ALookupBarStepsThroughItsListAndAnEmptyListLeavesTheKey) {
    TOwned<TMemTableVz> kinds = NewOwned<TMemTableVz>(nullptr);
    kinds->FieldDefs()->Add(u"Code"_S, ftString, 5);
    kinds->FieldDefs()->Add(u"Title"_S, ftWideString, 20);
    kinds->CreateDataSet();
    TAxisBarVz* b = Bar(u"Kind"_S);
    b->LookupParams()->SetKeyFieldNames(u"Kind"_S);
    b->LookupParams()->SetLookupKeyFieldNames(u"Code"_S);
    b->LookupParams()->SetLookupDisplayFieldName(u"Title"_S);
    b->LookupParams()->SetLookupDataSet(kinds.get());
    ASSERT_EQ(b->GetBarType(), ctLookupField);
    TField* kind = T->FieldByName(u"Kind"_S);
    // The list has its fields but no records yet. Both directions are tried, because each wraps at
    // a different end and neither has a record to land on; the key must stay "2".
    for (Extended step : {1.0L, -1.0L}) {
        b->SetNextFieldValue(step);
        EXPECT_EQ(kind->AsString(), u"2"_S) << double(step);
    }
    if (T->State() != dsBrowse) T->Cancel();

    kinds->AppendRecord({Variant(u"2"_S), Variant(u"Два"_S)});
    kinds->AppendRecord({Variant(u"3"_S), Variant(u"Три"_S)});
    // The list now holds the codes 2 and 3. From 2 the step goes to 3, the next one wraps to 2,
    // and a step back from there wraps to 3. The display text follows the key that was written.
    b->SetNextFieldValue(1);
    EXPECT_EQ(kind->AsString(), u"3"_S);
    EXPECT_EQ(b->DisplayText(), u"Три"_S);
    b->SetNextFieldValue(1);
    EXPECT_EQ(kind->AsString(), u"2"_S);
    b->SetNextFieldValue(-1);
    EXPECT_EQ(kind->AsString(), u"3"_S);
    T->Cancel();
    // The bar refers to the local table kinds, which is gone before the fixture's destructor runs,
    // so the bars are taken down here.
    G.Bars.reset();
}

// A lookup on two key fields shows and writes both keys; Null (a cleared cell) clears both.
TEST_F(BarsFixture, ALookupOnTwoKeyFieldsWritesBothAndNullClearsBoth) {
    TOwned<TMemTableVz> kinds = NewOwned<TMemTableVz>(nullptr);
    kinds->FieldDefs()->Add(u"A"_S, ftInteger);
    kinds->FieldDefs()->Add(u"B"_S, ftString, 5);
    kinds->FieldDefs()->Add(u"Title"_S, ftWideString, 20);
    kinds->CreateDataSet();
    kinds->AppendRecord({Variant(1), Variant(u"2"_S), Variant(u"Один-два"_S)});
    kinds->AppendRecord({Variant(2), Variant(u"7"_S), Variant(u"Два-семь"_S)});
    TAxisBarVz* b = Bar(u"Kind"_S);
    // The key names are paired by position, ID with A and Kind with B. The bar's own field is Kind
    // only, yet a step also writes ID: from (1, "2") to the list's next record (2, "7").
    b->LookupParams()->SetKeyFieldNames(u"ID;Kind"_S);
    b->LookupParams()->SetLookupKeyFieldNames(u"A;B"_S);
    b->LookupParams()->SetLookupDisplayFieldName(u"Title"_S);
    b->LookupParams()->SetLookupDataSet(kinds.get());
    EXPECT_EQ(b->DisplayText(), u"Один-два"_S);
    b->SetNextFieldValue(1);
    EXPECT_EQ(T->FieldByName(u"ID"_S)->AsInteger(), 2);
    EXPECT_EQ(T->FieldByName(u"Kind"_S)->AsString(), u"7"_S);
    EXPECT_EQ(b->DisplayText(), u"Два-семь"_S);
    // A single Null stands for the whole key. Clearing only the bar's own field would leave ID at
    // 2, half a key that fits no record of the list.
    b->SetValueAsVariant(Null());
    EXPECT_TRUE(T->FieldByName(u"ID"_S)->IsNull());
    EXPECT_TRUE(T->FieldByName(u"Kind"_S)->IsNull());
    EXPECT_EQ(b->DisplayText(), String());
    T->Cancel();
    G.Bars.reset();
}

// The editor of a lookup column is typed a name of the list: the key field's edit mask is no
// mask of it, while the bar's own mask and a plain column's field mask still are.
TEST_F(BarsFixture, ALookupColumnsEditorTakesNoMaskOfItsKeyField) {
    TOwned<TMemTableVz> kinds = NewOwned<TMemTableVz>(nullptr);
    kinds->FieldDefs()->Add(u"Code"_S, ftString, 5);
    kinds->FieldDefs()->Add(u"Title"_S, ftWideString, 20);
    kinds->CreateDataSet();
    kinds->AppendRecord({Variant(u"2"_S), Variant(u"Сварка"_S)});
    // The mask is set on the field itself, so both bars below meet it. The plain one takes it
    // over; the lookup bar must not, as "Сварка" could not be typed into a mask for two digits.
    T->FieldByName(u"Kind"_S)->SetEditMask(u"00;0;_"_S);
    TAxisBarVz* plain = Bar(u"Kind"_S);
    EXPECT_EQ(plain->GetActualEditMask(), u"00;0;_"_S);
    TAxisBarVz* b = Bar(u"Kind"_S);
    b->LookupParams()->SetKeyFieldNames(u"Kind"_S);
    b->LookupParams()->SetLookupKeyFieldNames(u"Code"_S);
    b->LookupParams()->SetLookupDisplayFieldName(u"Title"_S);
    b->LookupParams()->SetLookupDataSet(kinds.get());
    ASSERT_EQ(b->GetBarType(), ctLookupField);
    EXPECT_EQ(b->DisplayText(), u"Сварка"_S);
    EXPECT_EQ(b->GetActualEditMask(), String());
    // A mask set on the bar is meant for the text the bar shows, so it is used even though the bar
    // is a lookup.
    b->SetEditMask(u">L<LLLLL;0;_"_S);
    EXPECT_EQ(b->GetActualEditMask(), u">L<LLLLL;0;_"_S);
}

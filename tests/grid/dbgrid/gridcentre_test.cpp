// What the behaviour centre decides for a grid: the options a settings keeper keeps (and the
// search panel's sub-keeper written and read back), and the filter list values of a lookup column.
#include "dbgridfixture.h"
#include "lookupcolumnfixture.h"

#include "grid/axis/lookupdatavz.h"
#include "grid/core/settingskeepervz.h"
#include "grid/dbgrid/dbgridfiltervz.h"
#include "grid/dbgrid/filterrowvz.h"
#include "grid/dbgrid/gridcentervz.h"
#include "grid/dbgrid/rowpanelvz.h"
#include "grid/dbgrid/textsearchgridvz.h"
#include "platform/gui/menus.h"
#include "platform/rtl/classes.h"
#include "platform/testing/memdata.h"
#include "support/input.h"

#include <QApplication>

namespace {

class GridCentre : public DBGridFixture {};

TEST_F(GridCentre, KeeperOptionsFollowTheGrid) {
    TDBGridVzCenter* c = DBGridVzCenter();
    G->SetOptions(G->Options() - dgEditing);
    G->SetOptionsVz(G->OptionsVz() - dghColumnMove - dghColumnResize);
    EXPECT_EQ(c->GetGridSettingsKeeperOptions(G), TDBGridVzSettingsKeeperOptions{});
    EXPECT_EQ(c->GetColumnSettingsKeeperOptions(G), TColumnVzSettingsKeeperOptions{cskoColVisibleVz});
    G->SetRowSizingAllowed(true);
    G->SearchPanel()->SetEnabled(true);
    G->SetOptions(G->Options() + dgEditing);
    G->SetOptionsVz(G->OptionsVz() + dghColumnMove + dghColumnResize + dghAutoSortMarking);
    G->RowPanel()->SetActive(true);
    G->STFilter()->SetVisible(true);
    EXPECT_EQ(c->GetGridSettingsKeeperOptions(G),
              (TDBGridVzSettingsKeeperOptions{gskoRowHeightVz, gskoSearchPanelScopesVz, gskoSearchPanelCaseSensitiveVz,
                                              gskoSearchPanelWholeWordsVz, gskoSearchPanelBeginsWithVz}));
    EXPECT_EQ(c->GetColumnSettingsKeeperOptions(G),
              (TColumnVzSettingsKeeperOptions{cskoColIndexVz, cskoColWidthsVz, cskoSortMarkerVz, cskoColVisibleVz,
                                              cskoDropDownRowsVz, cskoDropDownWidthVz, cskoRowPanelColPlacementVz,
                                              cskoColSTFilterVz}));
}

// The search panel's scope and options go into the "SearchPanel" sub-keeper (when the centre's
// options name them) and come back into another grid; texts that name nothing are left alone.
TEST_F(GridCentre, SearchPanelSubKeeperRoundTrip) {
    TDBGridSearchPanelVz* p = G->SearchPanel();
    p->SetEnabled(true);
    p->SetSearchScope(gssCurrentColumnVz);
    p->SetCaseSensitive(true);
    p->SetWholeWords(false);
    p->SetCellBeginsWithMode(true);
    auto keeper = NewOwned<TSettingsKeeperVz>();
    G->WriteSettings(keeper.get());
    TSettingsKeeperVz* sub = nullptr;
    ASSERT_TRUE(keeper->TryGetSubsettingsValue(u"SearchPanel"_S, sub));
    String s;
    struct Value {
        const char16_t* Key;
        const char16_t* Text;
    } Values[] = {{u"SearchScope", u"gssCurrentColumnVz"},
                  {u"CaseSensitive", u"True"},
                  {u"WholeWords", u"False"},
                  {u"CellBeginsWithMode", u"True"}};
    for (const Value& v : Values) {
        ASSERT_TRUE(sub->TryGetStringValue(String::fromUtf16(v.Key), s)) << String::fromUtf16(v.Key).toStdString();
        EXPECT_EQ(s, String::fromUtf16(v.Text));
    }

    TDBGridVz* g2 = MakeGrid(u"Grid2"_S);
    TDBGridSearchPanelVz* p2 = g2->SearchPanel();
    p2->SetWholeWords(true);
    g2->ReadSettings(keeper.get());
    EXPECT_EQ(p2->SearchScope(), gssCurrentColumnVz);
    EXPECT_TRUE(p2->CaseSensitive());
    EXPECT_FALSE(p2->WholeWords());
    EXPECT_TRUE(p2->CellBeginsWithMode());

    // A value that names nothing, and options not asked for, leave the panel as it is.
    auto bad = NewOwned<TSettingsKeeperVz>();
    auto* badPanel = New<TSettingsKeeperVz>();
    badPanel->Add(u"SearchScope"_S, u"gssNowhere");
    badPanel->Add(u"CaseSensitive"_S, u"Maybe");
    bad->Add(u"SearchPanel"_S, badPanel);
    p2->SetSearchScope(gssEntireGridVz);
    p2->SetCaseSensitive(false);
    g2->ReadSettings(bad.get());
    EXPECT_EQ(p2->SearchScope(), gssEntireGridVz);
    EXPECT_FALSE(p2->CaseSensitive());
    p2->SetCellBeginsWithMode(false);
    g2->ReadSettings(keeper.get(), TDBGridVzSettingsKeeperOptions{gskoSearchPanelWholeWordsVz}, {});
    EXPECT_FALSE(p2->CellBeginsWithMode());

    // A panel that is not enabled keeps nothing.
    p->SetEnabled(false);
    auto none = NewOwned<TSettingsKeeperVz>();
    G->WriteSettings(none.get());
    EXPECT_FALSE(none->TryGetSubsettingsValue(u"SearchPanel"_S, sub));
}

// A lookup column's filter list offers the texts it shows: over the in-memory table by its single
// key field, located in the lookup list; a key the list lacks adds nothing.
// The grid's OnColEnter or OnColExit handler frees it (its window closed by it) as a search hit
// makes another column current: the search panel, freed with it, is left alone.
TEST_F(GridCentre, ASearchHitsColumnWhoseEnterOrExitHandlerFreesTheGridEndsThere) {
    for (bool enter : {true, false}) {
        SCOPED_TRACE(enter ? "enter" : "exit");
        TDBGridVz* g = MakeGrid(u"Searched"_S);
        const TWeakRef<TDBGridVz> alive(g);
        (enter ? g->OnColEnter : g->OnColExit) = [&](TObject*) {
            if (alive) g->Free();
        };
        g->SearchPanel()->SetFoundColumnIndex(2);
        EXPECT_FALSE(alive);
        if (alive) g->Free();
    }
}

TEST_F(GridCentre, LookupColumnListsItsDisplayTexts) {
    TMemTableVz* kinds = New<TMemTableVz>(Form);
    kinds->FieldDefs()->Add(u"Code"_S, ftInteger);
    kinds->FieldDefs()->Add(u"Title"_S, ftWideString, 20);
    kinds->CreateDataSet();
    kinds->AppendRecord({Variant(1), Variant(u"Резка"_S)});
    kinds->AppendRecord({Variant(21), Variant(u"Сварка"_S)});
    kinds->AppendRecord({Variant(51), Variant(u"Покраска"_S)});  // no record has it
    Customise(G);
    TColumnVz* col = G->Columns()->Items(1);  // C1 holds 1, 11, 21, 31, 41
    TDBLookupDataVz* l = col->LookupParams();
    l->SetKeyFieldNames(u"C1"_S);
    l->SetLookupDataSet(kinds);
    l->SetLookupKeyFieldNames(u"Code"_S);
    l->SetLookupDisplayFieldName(u"Title"_S);
    ASSERT_TRUE(col->STFilterLookupActive());
    // Another column's filter hides the record with C1 = 21.
    G->Columns()->Items(2)->GetSTFilter()->SetExpressionStr(u"<> 22"_S);
    auto items = NewOwned<TStringList>();
    DBGridVzCenter()->StandardFillSTFilterListDataValues(G->FilterHost(), col, items.get());
    EXPECT_EQ(items->CommaText(), u"Резка"_S);
    G->Columns()->Items(2)->GetSTFilter()->SetExpressionStr(String());
    items->Clear();
    DBGridVzCenter()->StandardFillSTFilterListDataValues(G->FilterHost(), col, items.get());
    EXPECT_EQ(items->CommaText(), u"Резка,Сварка"_S);
}

// The lookup list's record being edited is written as the display texts are looked up in it; a
// handler of that write (its post, or the scroll after it) that frees the grid ends the list there:
// neither the grid, its column nor the lookup settings freed with them is touched after.
TEST_F(GridCentre, AGridFreedWhileLookupTextsAreLookedUpIsLeftAlone) {
    for (const bool onScroll : {false, true}) {
        SCOPED_TRACE(onScroll ? "after scroll" : "after post");
        auto* kinds = New<TTestTableDataSet>(Form);
        kinds->FieldDefs()->Add(u"Code"_S, ftInteger);
        kinds->FieldDefs()->Add(u"Title"_S, ftWideString, 20);
        kinds->CreateDataSet();
        kinds->AppendRecord({Variant(1), Variant(u"Резка"_S)});
        kinds->AppendRecord({Variant(11), Variant(u"Сварка"_S)});
        kinds->AppendRecord({Variant(21), Variant(u"Покраска"_S)});
        kinds->First();
        TDBGridVz* g = MakeGrid(u"Looked"_S);
        Customise(g);
        TColumnVz* col = g->Columns()->Items(1);  // C1 holds 1, 11, 21, 31, 41
        TDBLookupDataVz* l = col->LookupParams();
        l->SetKeyFieldNames(u"C1"_S);
        l->SetLookupDataSet(kinds);
        l->SetLookupKeyFieldNames(u"Code"_S);
        l->SetLookupDisplayFieldName(u"Title"_S);
        ASSERT_TRUE(col->STFilterLookupActive());
        const TWeakRef<TDBGridVz> alive(g);
        kinds->Edit();
        kinds->FieldByName(u"Title"_S)->SetAsString(u"Резка!"_S);
        (onScroll ? kinds->AfterScroll : kinds->AfterPost) = [&](TDataSet*) {
            if (alive) g->Free();
        };
        auto items = NewOwned<TStringList>();
        items->Add(u"(Все)"_S);
        g->FillSTFilterListValues(col->GetSTFilter(), items.get());
        kinds->AfterScroll = nullptr;
        kinds->AfterPost = nullptr;
        if (alive) {
            // no handler of the write ran: the texts are there
            EXPECT_TRUE(onScroll);
            EXPECT_GE(items->IndexOf(u"Резка!"_S), 0);
            g->Free();
        } else {
            // the list's commands stand, no text of the lookup list follows them
            EXPECT_GE(items->Count(), 1);
            EXPECT_LT(items->IndexOf(u"Резка!"_S), 0);
            EXPECT_LT(items->IndexOf(u"Сварка"_S), 0);
        }
        kinds->Free();
    }
}

// Over the lookup list itself (a key of two fields), the display texts are told apart by case only
// when the column's text search is case-sensitive.
TEST_F(GridCentre, LookupListOverTheLookupDataSetFollowsTheColumnsCase) {
    TMemTableVz* kinds = New<TMemTableVz>(Form);
    kinds->FieldDefs()->Add(u"Code"_S, ftInteger);
    kinds->FieldDefs()->Add(u"Code2"_S, ftInteger);
    kinds->FieldDefs()->Add(u"Title"_S, ftWideString, 20);
    kinds->CreateDataSet();
    kinds->AppendRecord({Variant(1), Variant(2), Variant(u"Резка"_S)});
    kinds->AppendRecord({Variant(11), Variant(12), Variant(u"резка"_S)});
    kinds->AppendRecord({Variant(21), Variant(22), Variant(u"Сварка"_S)});
    Customise(G);
    TColumnVz* col = G->Columns()->Items(1);
    TDBLookupDataVz* l = col->LookupParams();
    l->SetKeyFieldNames(u"C1;C2"_S);
    l->SetLookupDataSet(kinds);
    l->SetLookupKeyFieldNames(u"Code;Code2"_S);
    l->SetLookupDisplayFieldName(u"Title"_S);
    ASSERT_TRUE(col->STFilterLookupActive());
    for (const bool insensitive : {true, false}) {
        col->SetCaseInsensitiveTextSearch(insensitive);
        auto items = NewOwned<TStringList>();
        DBGridVzCenter()->StandardFillSTFilterListDataValues(G->FilterHost(), col, items.get());
        EXPECT_EQ(items->Count(), insensitive ? 2 : 3) << items->CommaText().toStdString();
    }
}

}  // namespace

namespace {

// A lookup column filtered by texts: a text the list does not show stands for no key, so it lets
// no record through (a record without a key included), alone or beside texts the list does show.
class LookupColumnFilter : public LookupColumnFixture {
protected:
    void SetUp() override {
        LookupColumnFixture::SetUp();
        T->Append();
        T->FieldByName(u"C0"_S)->SetAsInteger(99);  // C1 left empty
        T->Post();
    }
    int Shown() {
        int n = 0;
        for (T->First(); !T->Eof(); T->Next()) ++n;
        return n;
    }
};

TEST_F(LookupColumnFilter, ATextTheListLacksLetsNoRecordThrough) {
    ASSERT_TRUE(Bar->STFilterLookupActive());
    auto shownBy = [&](const String& Text) {
        Bar->GetSTFilter()->SetExpressionStr(Text);
        G->ApplyFilter();
        return Shown();
    };
    // Each text gives what it gives without the texts the list lacks.
    const struct {
        const char16_t* Text;
        const char16_t* Alike;
    } cases[] = {
        {u"Нет такого", u"in ('Резка') AND <>'Резка'"},
        {u"in ('Нет такого','И такого нет')", u"in ('Резка') AND <>'Резка'"},
        {u"in ('Резка','Нет такого')", u"Резка"},
        {u"not in ('Резка','Нет такого')", u"<>'Резка'"},
        {u"not in ('Нет такого')", u""},
    };
    for (const auto& c : cases) {
        const String text = String::fromUtf16(c.Text);
        EXPECT_EQ(shownBy(text), shownBy(String::fromUtf16(c.Alike))) << text.toStdString();
    }
    EXPECT_EQ(shownBy(u"Резка"_S), 1);
    EXPECT_EQ(shownBy(u"in ('Нет такого','И такого нет')"_S), 0);
    EXPECT_EQ(shownBy(u"=Null"_S), 1);
    EXPECT_EQ(shownBy(String()), 4);
    // Another column's list shows the values such a condition lets through: none.
    Bar->GetSTFilter()->SetExpressionStr(u"Нет такого"_S);
    auto items = NewOwned<TStringList>();
    DBGridVzCenter()->StandardFillSTFilterListDataValues(G->FilterHost(), G->Columns()->Items(2), items.get());
    EXPECT_EQ(items->Count(), 0) << items->CommaText().toStdString();
    Bar->GetSTFilter()->SetExpressionStr(u"not in ('Нет такого')"_S);
    items->Clear();
    DBGridVzCenter()->StandardFillSTFilterListDataValues(G->FilterHost(), G->Columns()->Items(2), items.get());
    EXPECT_EQ(items->Count(), 4) << items->CommaText().toStdString();
}

// The values of a column's filter list are sorted among themselves, below the commands, which keep
// their order: a lookup column's texts and a pick list's texts alike.
TEST_F(LookupColumnFilter, TheListsValuesAreSortedBelowTheCommandsInTheirOrder) {
    TColumnVz* picked = G->Columns()->Items(2);  // C2 holds 2, 12, 22 and one empty value
    picked->KeyList()->SetCommaText(u"2,12,22"_S);
    picked->PickList()->SetCommaText(u"Б,В,А"_S);
    const struct {
        TColumnVz* Column;
        const char16_t* Values;
    } cases[] = {{Bar, u",Покраска,Резка,Сварка"}, {picked, u",А,Б,В"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Column->FieldName().toStdString());
        auto commands = NewOwned<TStringList>();
        DBGridVzCenter()->DefaultFillSTFilterListCommandValues(G->FilterHost(), c.Column, commands.get());
        auto items = NewOwned<TStringList>();
        G->FillSTFilterListValues(c.Column->GetSTFilter(), items.get());
        ASSERT_GT(items->Count(), commands->Count());
        for (int i = 0; i < commands->Count(); ++i) EXPECT_EQ(items->Strings(i), commands->Strings(i)) << i;
        auto values = NewOwned<TStringList>();
        for (int i = commands->Count(); i < items->Count(); ++i) values->Add(items->Strings(i));
        EXPECT_EQ(values->CommaText(), String::fromUtf16(c.Values));
    }
}

// A text typed while the lookup list was closed is read for its keys once the list is open again.
TEST_F(LookupColumnFilter, ATextTypedWhileTheListWasClosedFiltersByItsKeysOnceItIsOpen) {
    TSTColumnFilterVz* f = Bar->GetSTFilter();
    Kinds->Close();
    f->SetExpressionStr(u"in ('Резка','Сварка')"_S);
    Kinds->Open();
    G->ApplyFilter();
    EXPECT_EQ(Shown(), 2);
    EXPECT_EQ(f->ExpressionStr(), u"in ('Резка','Сварка')"_S);
}

// A closed lookup list has no texts to give for the keys the filter holds: the filter's list still
// opens (with nothing checked, so the filter can be cleared from it) and a dialog shows the key.
TEST_F(LookupColumnFilter, AClosedLookupListLeavesTheKeysAsTheyAre) {
    TSTColumnFilterVz* f = Bar->GetSTFilter();
    f->SetExpressionStr(u"Резка"_S);
    ASSERT_EQ(f->Expression().Operand1.AsInteger(), 1);
    auto items = NewOwned<TStringList>();
    items->AddObject(u"Резка"_S, STFilterListItemDataVz());
    std::vector<bool> checked;
    f->SetCheckedItemsFromExpression(items.get(), checked);
    EXPECT_EQ(checked, std::vector<bool>{true});
    EXPECT_EQ(f->GetOperandAsString(foEqual, Variant(1)), u"Резка"_S);
    Kinds->Close();
    ASSERT_TRUE(Bar->STFilterLookupActive());
    EXPECT_NO_THROW(f->SetCheckedItemsFromExpression(items.get(), checked));
    EXPECT_EQ(checked, std::vector<bool>{false});
    EXPECT_EQ(f->GetOperandAsString(foEqual, Variant(1)), u"1"_S);
    Kinds->Open();
    f->SetCheckedItemsFromExpression(items.get(), checked);
    EXPECT_EQ(checked, std::vector<bool>{true});
}

}  // namespace

namespace {

// The indicator title's menu of visible columns: a click shows or hides its column, never the last
// one shown; an open cell editor is closed around the change and opened again.
class VisibleColumnsMenu : public DBGridFixture {
protected:
    void SetUp() override {
        DBGridFixture::SetUp();
        Customise(G);
        G->Columns()->Items(3)->Title()->SetCaption(String());  // no caption: not listed
    }
    // The menu's item of the column captioned Caption.
    TMenuItem* Item(const String& Caption) {
        TPopupMenu* menu = nullptr;
        DBGridVzCenter()->DefaultBuildIndicatorTitleMenu(G, menu);
        TMenuItem* columns = menu->Items()->Items(0);
        for (int i = 0; i < columns->Count(); ++i)
            if (columns->Items(i)->Caption() == Caption) return columns->Items(i);
        return nullptr;
    }
    void Type(const String& Text) {
        for (QChar c : Text)
            sdelka::test::SendKey(QApplication::focusWidget(), Qt::Key_unknown, Qt::NoModifier, QString(c));
        Application->ProcessMessages();
    }
};

TEST_F(VisibleColumnsMenu, AClickShowsOrHidesTheColumnButNeverTheLastShown) {
    TPopupMenu* menu = nullptr;
    DBGridVzCenter()->DefaultBuildIndicatorTitleMenu(G, menu);
    EXPECT_EQ(menu->Items()->Items(0)->Count(), 9);
    TMenuItem* c2 = Item(u"C2"_S);
    ASSERT_TRUE(c2 && c2->Checked());
    c2->Click();
    EXPECT_FALSE(G->Columns()->Items(2)->Visible());
    EXPECT_FALSE(c2->Checked());
    c2->Click();
    EXPECT_TRUE(G->Columns()->Items(2)->Visible());
    for (int i = 1; i < 10; ++i) G->Columns()->Items(i)->SetVisible(false);
    TMenuItem* c0 = Item(u"C0"_S);
    c0->Click();
    EXPECT_TRUE(G->Columns()->Items(0)->Visible());
    EXPECT_TRUE(c0->Checked());
}

// The text typed in the cell editor outlives the change: the editor opens again with it and Enter
// writes it.
TEST_F(VisibleColumnsMenu, TheTextTypedInTheCellEditorOutlivesTheChange) {
    Show();
    G->SetFocus();
    G->SetSelectedIndex(1);
    Application->ProcessMessages();
    Type(u"41"_S);
    ASSERT_TRUE(G->IsEditorVisible());
    Item(u"C2"_S)->Click();
    Application->ProcessMessages();
    EXPECT_FALSE(G->Columns()->Items(2)->Visible());
    EXPECT_TRUE(G->IsEditorVisible());
    EXPECT_EQ(G->SelectedIndex(), 1);
    EXPECT_EQ(G->InplaceEditor()->Text(), u"41"_S);
    G->SetFocus();
    sdelka::test::SendKey(QApplication::focusWidget(), Qt::Key_Return, Qt::NoModifier);
    Application->ProcessMessages();
    EXPECT_EQ(T->FieldByName(u"C1"_S)->AsInteger(), 41);
    if (T->State() != dsBrowse) T->Cancel();
}

}  // namespace

namespace {

// A data grid that counts how often it sets its scroll bars: each time it reads its rows anew
// after a change of the data.
class TReloadCountingGridVz : public TDBGridVz {
    SDELKA_CLASS(TReloadCountingGridVz, TDBGridVz)
protected:
    explicit TReloadCountingGridVz(TComponent* AOwner) : TDBGridVz(AOwner) {}
    ~TReloadCountingGridVz() override = default;

public:
    void UpdateScrollBars() override {
        ++Reloads;
        TDBGridVz::UpdateScrollBars();
    }
    int Reloads = 0;
};

// A column's filter list over a data set that is no in-memory table walks the data set itself and
// comes back to the current record: the changes the walk reports are no change of the data, and
// the grid does not read its rows anew for them. A real change after the list is made still is.
class FilterListOverAPlainDataSet : public DBGridFixture {
protected:
    void SetUp() override {
        DBGridFixture::SetUp();
        Plain = New<TTestTableDataSet>(Form);
        Plain->FieldDefs()->Add(u"Num"_S, ftInteger);
        Plain->FieldDefs()->Add(u"Kind"_S, ftInteger);
        Plain->CreateDataSet();
        for (int i = 0; i < 40; ++i) Plain->AppendRecord({Variant(i), Variant(i % 3)});
        Plain->First();
        PlainSrc = New<TDataSource>(Form);
        PlainSrc->SetDataSet(Plain);
        Grid = New<TReloadCountingGridVz>(Form);
        Grid->SetBounds(0, 0, 640, 260);
        Grid->SetParent(Form);
        Grid->SetDataSource(PlainSrc);
        Show();
    }
    TStrings* Fill() {
        Items->Clear();
        Grid->Reloads = 0;
        Grid->FillSTFilterListValues(Grid->Columns()->Items(1)->GetSTFilter(), Items.get());
        return Items.get();
    }
    // The current row shows the current record.
    void ExpectRowShowsRecord() {
        EXPECT_EQ(Grid->Row() - Grid->TopDataOffset(), Grid->GetDataLink()->ActiveRecord());
    }

    TTestTableDataSet* Plain = nullptr;
    TDataSource* PlainSrc = nullptr;
    TReloadCountingGridVz* Grid = nullptr;
    TOwned<TStringList> Items = NewOwned<TStringList>();
};

TEST_F(FilterListOverAPlainDataSet, TheWalkIsNoChangeButARealChangeAfterItIs) {
    TStrings* values = Fill();
    ASSERT_GE(values->Count(), 3);
    EXPECT_EQ(values->Strings(values->Count() - 1), u"2"_S);
    EXPECT_EQ(Grid->Reloads, 0);
    EXPECT_EQ(Plain->FieldByName(u"Num"_S)->AsInteger(), 0);
    ExpectRowShowsRecord();
    // A record changed after the list is made is read anew.
    Plain->Edit();
    Plain->FieldByName(u"Kind"_S)->SetAsInteger(7);
    Plain->Post();
    EXPECT_GT(Grid->Reloads, 0);
    EXPECT_TRUE(Fill()->IndexOf(u"7"_S) >= 0);
    EXPECT_EQ(Grid->Reloads, 0);
    Plain->Refresh();
    EXPECT_GT(Grid->Reloads, 0);
}

// A record being edited is written as the walk begins: that is a change of the data, and the grid
// reads its rows anew for it.
TEST_F(FilterListOverAPlainDataSet, ARecordWrittenByTheWalkIsTakenAsAChange) {
    Plain->Edit();
    Plain->FieldByName(u"Kind"_S)->SetAsInteger(8);
    TStrings* values = Fill();
    EXPECT_EQ(Plain->State(), dsBrowse);
    EXPECT_GE(values->IndexOf(u"8"_S), 0);
    EXPECT_GT(Grid->Reloads, 0);
    ExpectRowShowsRecord();
}

// The current record far down, at the last row the grid shows: the walk's way back may put it
// elsewhere among the records the data set holds for the grid; the current row still shows it.
TEST_F(FilterListOverAPlainDataSet, TheCurrentRowStillShowsTheCurrentRecord) {
    for (int i = 0; i < 25; ++i) Plain->Next();
    Application->ProcessMessages();
    ExpectRowShowsRecord();
    Fill();
    EXPECT_EQ(Plain->FieldByName(u"Num"_S)->AsInteger(), 25);
    ExpectRowShowsRecord();
}

// The detail panel open under the current record stays open under it, wherever its row now is.
TEST_F(FilterListOverAPlainDataSet, AnOpenDetailPanelStaysUnderTheCurrentRecord) {
    Grid->RowDetailPanel()->SetActive(true);
    Grid->RowDetailPanel()->SetHeight(40);
    for (int i = 0; i < 25; ++i) Plain->Next();
    Grid->RowDetailPanel()->SetVisible(true);
    Application->ProcessMessages();
    Fill();
    ASSERT_TRUE(Grid->RowDetailPanel()->Visible());
    ExpectRowShowsRecord();
    const TRect cell = Grid->CellRect(Grid->DataColToGridCol(0), Grid->Row());
    EXPECT_EQ(Grid->RowDetailPanelControl()->Top(), cell.Top + Grid->StdDataRowHeight());
}

// A scroll handler that raises stops the list; the grid takes the changes after it all the same.
TEST_F(FilterListOverAPlainDataSet, AListStoppedByAnErrorLeavesTheGridHearingTheData) {
    Plain->AfterScroll = [&](TDataSet* D) {
        if (D->FieldByName(u"Num"_S)->AsInteger() == 5) throw EDatabaseError(u"стоп"_S);
    };
    EXPECT_THROW(Fill(), EDatabaseError);
    Plain->AfterScroll = nullptr;
    Grid->Reloads = 0;
    Plain->Refresh();
    EXPECT_GT(Grid->Reloads, 0);
}

// A scroll handler that frees the grid (its window closed by it) while the list is made: nothing
// of the grid is touched after.
TEST_F(FilterListOverAPlainDataSet, AGridFreedWhileTheListIsMadeIsLeftAlone) {
    const TWeakRef<TReloadCountingGridVz> alive(Grid);
    Plain->AfterScroll = [&](TDataSet* D) {
        if (alive && D->FieldByName(u"Num"_S)->AsInteger() == 5) Grid->Free();
    };
    auto items = NewOwned<TStringList>();
    Grid->FillSTFilterListValues(Grid->Columns()->Items(1)->GetSTFilter(), items.get());
    EXPECT_FALSE(alive);
    Plain->AfterScroll = nullptr;
    EXPECT_NO_THROW(Plain->Refresh());
}


// A scroll handler that takes the column away while its list is made: the list ends there, and
// neither the column nor the list it kept is touched after.
TEST_F(FilterListOverAPlainDataSet, AColumnDeletedWhileItsListIsMadeIsLeftAlone) {
    for (const bool listSource : {false, true}) {
        SCOPED_TRACE(listSource ? "list source" : "the grid's data set");
        TearDown();
        SetUp();
        TDataSet* walked = Plain;
        if (listSource) {
            auto* kinds = New<TTestTableDataSet>(Form);
            kinds->FieldDefs()->Add(u"Kind"_S, ftInteger);
            kinds->CreateDataSet();
            for (int i = 0; i < 10; ++i) kinds->AppendRecord({Variant(i)});
            kinds->First();
            auto* kindsSrc = New<TDataSource>(Form);
            kindsSrc->SetDataSet(kinds);
            Grid->Columns()->Items(1)->GetSTFilter()->SetListSource(kindsSrc);
            walked = kinds;
        }
        TSTColumnFilterVz* filter = Grid->Columns()->Items(1)->GetSTFilter();
        bool deleted = false;
        walked->AfterScroll = [&](TDataSet* D) {
            if (!deleted && D->FieldByName(u"Kind"_S)->AsInteger() == 2) {
                deleted = true;
                Grid->Columns()->Delete(1);
            }
        };
        auto items = NewOwned<TStringList>();
        Grid->FillSTFilterListValues(filter, items.get());
        walked->AfterScroll = nullptr;
        EXPECT_TRUE(deleted);
        ExpectRowShowsRecord();
    }
}

// The same over the filter's own list source: the list the column keeps goes with the grid while it
// reads, and neither it nor the grid is touched after.
TEST_F(FilterListOverAPlainDataSet, AGridFreedWhileItsColumnsListReadsTheListSourceIsLeftAlone) {
    auto* kinds = New<TTestTableDataSet>(Form);
    kinds->FieldDefs()->Add(u"Kind"_S, ftInteger);
    kinds->CreateDataSet();
    for (int i = 0; i < 10; ++i) kinds->AppendRecord({Variant(i)});
    kinds->First();
    auto* kindsSrc = New<TDataSource>(Form);
    kindsSrc->SetDataSet(kinds);
    Grid->Columns()->Items(1)->GetSTFilter()->SetListSource(kindsSrc);
    const TWeakRef<TReloadCountingGridVz> alive(Grid);
    kinds->AfterScroll = [&](TDataSet* D) {
        if (alive && D->FieldByName(u"Kind"_S)->AsInteger() == 5) Grid->Free();
    };
    auto items = NewOwned<TStringList>();
    Grid->FillSTFilterListValues(Grid->Columns()->Items(1)->GetSTFilter(), items.get());
    EXPECT_FALSE(alive);
    kinds->AfterScroll = nullptr;
    EXPECT_EQ(kinds->FieldByName(u"Kind"_S)->AsInteger(), 0);
}

}  // namespace

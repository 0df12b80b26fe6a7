// The data grid's horizontal scroll-bar panel: the navigator beside the shortened scroll bar, its
// width capped so the bar stays usable, and the search panel moved into the navigator and back.
#include "grid/addons/scrollbarpanelvz.h"
#include "grid/addons/searchpanelvz.h"
#include "grid/dbgrid/dbgridvz.h"
#include "grid/dbmodel/gridselectvz.h"
#include "grid/memtable/memtablevz.h"
#include "platform/db/datasource.h"
#include "platform/gui/forms.h"
#include "platform/db/fields.h"
#include "tests/support/input.h"

#include <gtest/gtest.h>

#include <QDir>
#include <functional>

using sdelka::test::SendKey;

namespace {

struct ScrollBarPanel : ::testing::Test {
    TForm* Form = nullptr;
    TMemTableVz* T = nullptr;
    TDataSource* Src = nullptr;
    TDBGridVz* G = nullptr;

    void SetUp() override {
        RegisterDBGridSearchPanelControlVz();
        RegisterDBGridVzScrollBarPanelVz();
        Form = New<TForm>(nullptr);
        Form->SetBorderStyle(bsNone);
        Form->SetBounds(0, 0, 720, 200);
        T = New<TMemTableVz>(Form);
        T->FieldDefs()->Add(u"Id"_S, ftInteger);
        T->FieldDefs()->Add(u"Name"_S, ftString, 30);
        T->CreateDataSet();
        int id = 0;
        for (const char16_t* n : {u"Болт М8", u"Гайка М8", u"Шайба", u"болт М10"})
            T->AppendRecord({Variant(++id), String::fromUtf16(n)});
        T->First();
        Src = New<TDataSource>(Form);
        Src->SetDataSet(T);
        G = New<TDBGridVz>(Form);
        G->SetBounds(0, 0, 720, 200);
        G->SetParent(Form);
        G->SetDataSource(Src);
        G->SearchPanel()->SetEnabled(true);
        G->HorzScrollBar()->ExtraPanel()->SetVisible(true);
        Form->Show();
        Application->ProcessMessages();
    }
    void TearDown() override {
        FreeAndNil(Form);
        Application->ProcessMessages();
    }
    TDBGridVzScrollBarPanelControl* Panel() {
        return dynamic_cast<TDBGridVzScrollBarPanelControl*>(G->HorzScrollBarPanelControl());
    }
    TDBGridVzNavigatorPanel* Nav() { return Panel()->ExtraPanel(); }
    TDBGridSearchPanelControlVz* Search() {
        return dynamic_cast<TDBGridSearchPanelControlVz*>(G->SearchPanelControl());
    }
    int Current() { return T->FieldByName(u"Id"_S)->AsInteger(); }
    // The navigator at the left, the bar right of it up to the panel's right edge.
    void ExpectBarBesideNavigator() {
        TScrollBar* bar = Panel()->ScrollBar();
        EXPECT_EQ(Nav()->Left(), 0);
        EXPECT_EQ(Nav()->Height(), Panel()->Height());
        EXPECT_EQ(bar->Left(), Nav()->Width());
        EXPECT_EQ(bar->Left() + bar->Width(), Panel()->Width());
    }
};

TEST_F(ScrollBarPanel, NavigatorShortensTheScrollBarAndActsOnTheGridsData) {
    ASSERT_NE(Panel(), nullptr);
    // Nothing to scroll sideways, yet the bar's panel shows for the navigator.
    EXPECT_TRUE(Panel()->Visible());
    EXPECT_GT(Panel()->Height(), 0);
    EXPECT_EQ(Panel()->Top() + Panel()->Height(), G->ClientHeight());
    ASSERT_TRUE(Nav()->Visible());
    EXPECT_EQ(Nav()->DataSource(), Src);
    EXPECT_EQ(Nav()->Grid(), G);
    EXPECT_EQ(Nav()->Width(), Nav()->OptimalWidth());
    ExpectBarBesideNavigator();

    Nav()->NavBtnClick(nbNextVz);
    EXPECT_EQ(Current(), 2);
    Nav()->NavBtnClick(nbLastVz);
    EXPECT_EQ(Current(), 4);
    EXPECT_FALSE(Nav()->NavButtons(nbNextVz)->Enabled());

    // Marking rows in the grid fills the selection box and widens the navigator by it.
    const int before = Nav()->Width();
    G->SetOptions(G->Options() + dgMultiSelect);
    EXPECT_FALSE(Nav()->SelectionInfoPanel()->Visible());
    G->SelectedRows()->SetCurrentRowSelected(true);
    Application->ProcessMessages();
    EXPECT_TRUE(Nav()->SelectionInfoPanel()->Visible());
    EXPECT_GT(Nav()->Width(), before);
    ExpectBarBesideNavigator();

    // Off again: the bar has the whole panel, and the panel goes with nothing to scroll.
    G->HorzScrollBar()->ExtraPanel()->SetVisible(false);
    Application->ProcessMessages();
    EXPECT_FALSE(Nav()->Visible());
    EXPECT_EQ(Panel()->Height(), 0);
}

// The edit buttons follow the grid's and the table's edit rights as they are switched, with no
// move of the record to bring them up to date.
TEST_F(ScrollBarPanel, TheNavigatorsEditButtonsFollowEditRightsSwitchedWhileShown) {
    auto on = [this](TNavigateBtnVz B) { return Nav()->NavButtons(B)->Enabled(); };
    ASSERT_TRUE(Nav()->Visible());
    struct Case {
        const char* What;
        std::function<void(bool)> Lock;
        bool InsertWhenLocked, EditWhenLocked;
    } Cases[] = {
        {"grid read-only", [this](bool L) { G->SetReadOnly(L); }, false, false},
        {"table read-only", [this](bool L) { T->SetReadOnly(L); }, false, false},
        {"grid allows updates only",
         [this](bool L) {
             G->SetAllowedOperations(L ? TDBGridVzAllowedOperations{alopUpdateVz}
                                       : TDBGridVzAllowedOperations{alopInsertVz, alopUpdateVz, alopDeleteVz,
                                                                    alopAppendVz});
         },
         false, true},
    };
    for (const Case& C : Cases) {
        EXPECT_TRUE(on(nbInsertVz)) << C.What;
        EXPECT_TRUE(on(nbDeleteVz)) << C.What;
        EXPECT_TRUE(on(nbEditVz)) << C.What;
        C.Lock(true);
        EXPECT_EQ(on(nbInsertVz), C.InsertWhenLocked) << C.What;
        EXPECT_FALSE(on(nbDeleteVz)) << C.What;
        EXPECT_EQ(on(nbEditVz), C.EditWhenLocked) << C.What;
        EXPECT_TRUE(on(nbRefreshVz)) << C.What;
        C.Lock(false);
    }
    EXPECT_TRUE(on(nbInsertVz));
    EXPECT_TRUE(on(nbEditVz));
}

// The records box widens as the count gains digits, with or without the selection box, and the
// scroll bar gives way to it.
TEST_F(ScrollBarPanel, TheRecordsBoxWidensAsTheCountGrows) {
    for (const TGridSBItemsVz items :
         {TGridSBItemsVz{gsbiRecordsInfoVz, gsbiNavigator}, TGridSBItemsVz{gsbiRecordsInfoVz, gsbiNavigator,
                                                                             gsbiSelAggregationInfoVz}}) {
        G->HorzScrollBar()->ExtraPanel()->SetVisibleItems(items);
        while (T->RecordCount() > 1) {
            T->Last();
            T->Delete();
        }
        Application->ProcessMessages();
        const int narrow = Nav()->RecordsInfoPanel()->Width();
        EXPECT_EQ(narrow, Nav()->CalcRecordsInfoWidth());
        for (int i = 0; i < 1000; ++i) T->AppendRecord({Variant(100 + i), u"x"_S});
        EXPECT_EQ(Nav()->RecordsInfoPanel()->Width(), Nav()->CalcRecordsInfoWidth());
        EXPECT_GT(Nav()->RecordsInfoPanel()->Width(), narrow);
        ExpectBarBesideNavigator();
    }
}

// The grid turned to another data source counts that one's records: the box is as wide as the
// new count needs, not as the old one did, going to a larger table and coming back.
TEST_F(ScrollBarPanel, TheRecordsBoxFitsTheCountOfADataSourceSwitchedTo) {
    auto* big = New<TMemTableVz>(Form);
    big->FieldDefs()->Add(u"Id"_S, ftInteger);
    big->CreateDataSet();
    for (int i = 1; i <= 12345; ++i) big->AppendRecord({Variant(i)});
    auto* bigSrc = New<TDataSource>(Form);
    bigSrc->SetDataSet(big);
    const int small = Nav()->RecordsInfoPanel()->Width();
    for (TDataSource* src : {bigSrc, Src}) {
        G->SetDataSource(src);
        Application->ProcessMessages();
        EXPECT_EQ(Nav()->RecordsInfoText(), IntToStr(src->DataSet()->RecordCount()));
        EXPECT_EQ(Nav()->RecordsInfoPanel()->Width(), Nav()->CalcRecordsInfoWidth());
        ExpectBarBesideNavigator();
    }
    EXPECT_EQ(Nav()->RecordsInfoPanel()->Width(), small);
}

TEST_F(ScrollBarPanel, TheScrollBarsSettingsChooseTheNavigatorsButtonsAndBoxes) {
    TDBGridVzScrollBarPanel* settings = G->HorzScrollBar()->ExtraPanel();
    EXPECT_EQ(settings->NavigatorButtons(), Nav()->VisibleButtons());
    EXPECT_EQ(settings->VisibleItems(), Nav()->VisibleItems());
    const int full = Nav()->Width();

    // Only the four arrows: the editing buttons go, the navigator narrows by them and the bar
    // takes the room.
    settings->SetNavigatorButtons({nbFirstVz, nbPriorVz, nbNextVz, nbLastVz});
    Application->ProcessMessages();
    EXPECT_EQ(Nav()->VisibleButtons(), (TNavButtonSetVz{nbFirstVz, nbPriorVz, nbNextVz, nbLastVz}));
    EXPECT_TRUE(Nav()->NavButtons(nbLastVz)->Visible());
    EXPECT_FALSE(Nav()->NavButtons(nbInsertVz)->Visible());
    EXPECT_EQ(Nav()->Width(), full - 6 * (Nav()->ClientHeight()));
    ExpectBarBesideNavigator();

    // No buttons at all, only the records box.
    settings->SetVisibleItems({gsbiRecordsInfoVz});
    Application->ProcessMessages();
    for (int i = 0; i < NavButtonCountVz; ++i) EXPECT_FALSE(Nav()->NavButtons(i)->Visible()) << i;
    EXPECT_TRUE(Nav()->RecordsInfoPanel()->Visible());
    EXPECT_EQ(Nav()->Width(), Nav()->OptimalWidth());
    ExpectBarBesideNavigator();

    // A grid made later, or a panel control made again, takes the settings from the scroll bar;
    // assigning copies them.
    auto* other = New<TDBGridVz>(Form);
    other->HorzScrollBar()->Assign(G->HorzScrollBar());
    EXPECT_EQ(other->HorzScrollBar()->ExtraPanel()->VisibleItems(), (TGridSBItemsVz{gsbiRecordsInfoVz}));
    EXPECT_EQ(other->HorzScrollBar()->ExtraPanel()->NavigatorButtons(), settings->NavigatorButtons());
    other->SetBounds(0, 0, 400, 150);
    other->SetParent(Form);
    other->SetDataSource(Src);
    Application->ProcessMessages();
    auto* otherNav = dynamic_cast<TDBGridVzScrollBarPanelControl*>(other->HorzScrollBarPanelControl())->ExtraPanel();
    EXPECT_TRUE(otherNav->Visible());
    EXPECT_EQ(otherNav->VisibleItems(), (TGridSBItemsVz{gsbiRecordsInfoVz}));
    EXPECT_FALSE(otherNav->NavButtons(nbFirstVz)->Visible());
}

TEST_F(ScrollBarPanel, NarrowGridKeepsRoomForTheBarsArrows) {
    const int full = Nav()->OptimalWidth();
    G->SetWidth(full / 2);
    Application->ProcessMessages();
    EXPECT_EQ(Nav()->Width(), Panel()->MaxSizeForExtraPanel());
    EXPECT_EQ(Panel()->ScrollBar()->Width(), 2 * GetSystemMetrics(SM_CYHSCROLL));
    ExpectBarBesideNavigator();
    G->SetWidth(20);  // narrower than the arrows: the navigator goes to nothing, never below
    Application->ProcessMessages();
    EXPECT_EQ(Nav()->Width(), 0);
    G->SetWidth(720);
    Application->ProcessMessages();
    EXPECT_EQ(Nav()->Width(), full);
    ExpectBarBesideNavigator();
}

TEST_F(ScrollBarPanel, FindEditDividerShowsBesideAnEmbeddedSearchPanelAndTakesNoRoom) {
    EXPECT_FALSE(Nav()->FindEditDivider()->Visible());  // no search panel in the navigator
    G->SearchPanel()->SetVisible(true);
    G->SearchPanel()->SetLocation(splHorzScrollBarExtraPanelVz);
    Application->ProcessMessages();
    ASSERT_EQ(Nav()->SearchPanelControl(), Search());
    EXPECT_TRUE(Nav()->FindEditDivider()->Visible());
    EXPECT_EQ(Nav()->FindEditDivider()->Width(), 0);
    // the search panel alone: nothing to divide it from
    Nav()->SetVisibleItems({gsbiSelAggregationInfoVz});
    EXPECT_FALSE(Nav()->FindEditDivider()->Visible());
    Nav()->SetVisibleItems({gsbiRecordsInfoVz});
    EXPECT_TRUE(Nav()->FindEditDivider()->Visible());
    G->SearchPanel()->SetLocation(splGridTopVz);
    Application->ProcessMessages();
    EXPECT_FALSE(Nav()->FindEditDivider()->Visible());
}

TEST_F(ScrollBarPanel, SearchPanelMovesIntoTheNavigatorAndBack) {
    TDBGridSearchPanelVz* p = G->SearchPanel();
    p->SetVisible(true);
    Application->ProcessMessages();
    ASSERT_NE(Search(), nullptr);
    EXPECT_EQ(Search()->Parent(), G);
    const int atTopIndent = G->OutBoundaryData()->TopIndent();
    EXPECT_GT(atTopIndent, 0);
    const int navWidth = Nav()->Width();

    p->SetLocation(splHorzScrollBarExtraPanelVz);
    Application->ProcessMessages();
    EXPECT_EQ(Nav()->SearchPanelControl(), Search());
    EXPECT_EQ(Search()->Parent(), Nav());
    EXPECT_TRUE(Search()->Visible());
    EXPECT_EQ(G->OutBoundaryData()->TopIndent(), 0);  // no room kept above the titles
    // Room is kept for the client height, the panel laid out for the layout's height (as the buttons).
    EXPECT_EQ(Search()->Width(), Search()->CalcAutoWidthForHeight(Nav()->Height() - 1));
    EXPECT_EQ(Nav()->Width(), navWidth + Search()->CalcAutoWidthForHeight(Nav()->ClientHeight()));
    EXPECT_EQ(Search()->Left(), Nav()->NavButtons(nbRefreshVz)->Left() + Nav()->NavButtons(nbRefreshVz)->Width());
    ExpectBarBesideNavigator();

    // Typing in the embedded panel searches the grid.
    for (QChar c : u"болт"_S) SendKey(Search()->FindEditor()->Handle(), 0, Qt::NoModifier, QString(c));
    Application->ProcessMessages();
    EXPECT_EQ(p->SearchingText(), u"болт"_S);
    EXPECT_EQ(Current(), 1);

    const QImage shot = Form->Handle()->grab().toImage();
    const QString dir = QDir::temp().filePath(QStringLiteral("sdelka-addons"));
    QDir().mkpath(dir);
    shot.save(dir + QStringLiteral("/scrollbarpanel.png"));

    // Back to the top: the navigator lets it go and shrinks; outside the grid it hides.
    p->SetLocation(splGridTopVz);
    Application->ProcessMessages();
    EXPECT_EQ(Nav()->SearchPanelControl(), nullptr);
    EXPECT_EQ(Search()->Parent(), G);
    EXPECT_EQ(Search()->Top(), 0);
    EXPECT_EQ(Search()->Width(), G->ClientWidth());
    EXPECT_EQ(Nav()->Width(), navWidth);
    EXPECT_EQ(G->OutBoundaryData()->TopIndent(), atTopIndent);

    p->SetLocation(splHorzScrollBarExtraPanelVz);
    p->SetLocation(splExternal);
    Application->ProcessMessages();
    EXPECT_EQ(Nav()->SearchPanelControl(), nullptr);
    EXPECT_EQ(Search()->Parent(), G);
    EXPECT_FALSE(Search()->Visible());
    EXPECT_EQ(Nav()->Width(), navWidth);

    // The grid goes with its panel inside the navigator (the fixture frees the form).
    p->SetLocation(splHorzScrollBarExtraPanelVz);
    Application->ProcessMessages();
    EXPECT_EQ(Search()->Parent(), Nav());
}

// A new grid font reaches the navigator as its parent's: the search panel's find editor in it
// takes the font's name and character set, keeping its own size and grey.
TEST_F(ScrollBarPanel, TheEmbeddedFindEditorTakesTheGridFontsName) {
    G->SearchPanel()->SetVisible(true);
    G->SearchPanel()->SetLocation(splHorzScrollBarExtraPanelVz);
    Application->ProcessMessages();
    ASSERT_EQ(Search()->Parent(), Nav());
    TFont* font = Search()->FindEditor()->Font();
    const int size = font->Size();
    const TColor colour = font->Color();
    TOwned<TFont> f = NewOwned<TFont>();
    f->Assign(G->Font());
    f->SetName(u"DejaVu Serif"_S);
    f->SetCharset(RUSSIAN_CHARSET);
    f->SetSize(size + 4);
    G->SetFont(f.get());
    Application->ProcessMessages();
    EXPECT_EQ(font->Name(), u"DejaVu Serif"_S);
    EXPECT_EQ(font->Charset(), RUSSIAN_CHARSET);
    EXPECT_EQ(font->Size(), size);
    EXPECT_EQ(font->Color(), colour);
}

}  // namespace

// Column titles on several levels in a grid and the saved column layout: the layout written to an
// INI file (or a settings keeper) and restored into another grid.
#include "dbgridfixture.h"
#include "tests/grid/dbgrid/dbgridtestaccess.h"

#include "grid/base/toolsvz.h"
#include "grid/core/settingskeepervz.h"
#include "grid/dbgrid/dbgridfiltervz.h"
#include "grid/dbgrid/filterrowfeaturevz.h"
#include "grid/dbgrid/gridcentervz.h"
#include "platform/rtl/inifiles.h"
#include "platform/rtl/registry.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

namespace {

TEST_F(DBGridFixture, MultiTitlesMakeTheTitleRowTaller) {
    Customise(G);
    const int single = TDBGridVzTestAccess::TitleRowHeight(G);
    for (int i = 0; i < 10; ++i) G->Columns()->Items(i)->Title()->SetCaption((i < 5 ? u"Left|C"_S : u"Right|C"_S) + IntToStr(i));
    G->SetUseMultiTitle(true);
    ASSERT_EQ(G->LeafFieldArr().size(), 10u);
    EXPECT_EQ(G->LeafFieldArr()[7]->Text(), u"C7"_S);
    EXPECT_EQ(G->LeafFieldArr()[7]->ParentNode()->Text(), u"Right"_S);
    EXPECT_GT(TDBGridVzTestAccess::TitleRowHeight(G), single);
    EXPECT_EQ(G->RowHeights(0), TDBGridVzTestAccess::TitleRowHeight(G));
}

// The title row: one line of "Wg" in the tallest of the columns' title fonts and the interline
// spacing (4, 2 on a flat grid); with TitleLines or TitleHeight, that many full font heights and 2
// pixels, plus TitleHeight, plus the row line.
TEST_F(DBGridFixture, TheTitleRowFitsTheTallestTitleFontAndSumsLinesAndHeight) {
    struct Case {
        const char* Name;
        int BigFont;  // one column's title font size, 0 for none
        int Lines, Height;
        bool RowLines, Flat;
        int Expected;
    };
    TCanvas* c = GetScreenCanvasVz();
    TFont small, big;
    small.Assign(G->TitleFont());
    big.Assign(G->TitleFont());
    big.SetSize(24);
    c->Font()->Assign(&small);
    const int t = c->TextHeight(u"Wg"_S), h = GetFontTextHeightVz(c, &small, false);
    c->Font()->Assign(&big);
    const int tBig = c->TextHeight(u"Wg"_S), hBig = GetFontTextHeightVz(c, &big, false);
    const Case cases[] = {
        {"one line", 0, 0, 0, true, false, t + 4},
        {"flat", 0, 0, 0, true, true, t + 2},
        {"a 24 pt title", 24, 0, 0, true, false, tBig + 4},
        {"lines 1, height 20", 0, 1, 20, true, false, h + 2 + 20 + 1},
        {"lines 3, height 5", 0, 3, 5, true, false, 3 * h + 2 + 5 + 1},
        {"height alone", 0, 0, 30, true, false, 30 + 1},
        {"without row lines", 0, 1, 20, false, false, h + 2 + 20},
        {"lines 2 of a 24 pt title", 24, 2, 0, true, false, 2 * hBig + 2 + 1},
    };
    // The values the fonts give here (DejaVu or Liberation at 96 dpi).
    EXPECT_EQ(t + 4, 17);
    EXPECT_EQ(h + 2 + 20 + 1, 36);
    EXPECT_EQ(3 * h + 2 + 5 + 1, 47);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.Name);
        TDBGridVz* g = MakeGrid(u"Titles"_S);
        Customise(g);
        if (k.BigFont) g->Columns()->Items(3)->Title()->Font()->SetSize(k.BigFont);
        g->SetTitleLines(k.Lines);
        g->SetTitleHeight(k.Height);
        if (!k.RowLines) g->SetOptions(g->Options() - dgRowLines);
        g->SetFlat(k.Flat);
        EXPECT_EQ(TDBGridVzTestAccess::TitleRowHeight(g), k.Expected);
        EXPECT_EQ(g->RowHeights(0), k.Expected);
        g->Free();
    }
}

// With the filter buttons in the titles drawn always, a multi-level title's leaf keeps room for its
// button beside the sort marker; a button drawn only under the mouse keeps none.
TEST_F(DBGridFixture, MultiTitleLeavesKeepRoomForAFilterButtonDrawnAlways) {
    Customise(G);
    for (int i = 0; i < 10; ++i) G->Columns()->Items(i)->Title()->SetCaption(u"Pay|Sum "_S + IntToStr(i));
    G->Columns()->Items(1)->Title()->SetSortMarker(smDownVz);
    G->SetUseMultiTitle(true);
    G->STFilter()->SetLocation(stflInTitleFilterVz);
    G->STFilter()->SetVisible(true);
    for (int i = 0; i < 10; ++i) G->Columns()->Items(i)->STFilter()->SetVisible(i != 2);
    ASSERT_EQ(G->STFilter()->FilterButtonDrawTime(), fbdtAlwaysVz);
    G->LayoutChanged();
    const int button = TitleFilterButtonWidthVz(*G);
    ASSERT_GT(button, 0);
    EXPECT_EQ(G->Columns()->Items(0)->Title()->GetFilterButtonAreaWidth(), button);
    EXPECT_EQ(G->Columns()->Items(2)->Title()->GetFilterButtonAreaWidth(), 0) << "its filter is hidden";
    EXPECT_EQ(G->LeafFieldArr()[0]->Indent, button);
    EXPECT_EQ(G->LeafFieldArr()[1]->Indent, 16 + button);
    EXPECT_EQ(G->LeafFieldArr()[2]->Indent, 0);
    G->STFilter()->SetFilterButtonDrawTime(fbdtWhenCellHotVz);
    G->LayoutChanged();
    EXPECT_EQ(G->LeafFieldArr()[0]->Indent, 0);
    EXPECT_EQ(G->LeafFieldArr()[1]->Indent, 16);
}

// A sort marker set or taken off a multi-level title (by a click or by the program) takes its room
// from the leaf's caption at once: the title row grows to the caption wrapped narrower, and shrinks
// back when the marker goes.
TEST_F(DBGridFixture, ASortMarkerOnAMultiLevelTitleResizesTheTitleRowAtOnce) {
    Customise(G);
    for (int i = 0; i < 10; ++i) G->Columns()->Items(i)->Title()->SetCaption(u"Pay|Sum of the month "_S + IntToStr(i));
    G->Columns()->Items(0)->SetWidth(60);
    G->SetUseMultiTitle(true);
    const int plain = TDBGridVzTestAccess::TitleRowHeight(G);
    for (TSortMarkerVz marker : {smDownVz, smUpVz, smNoneVz}) {
        SCOPED_TRACE(static_cast<int>(marker));
        G->Columns()->Items(0)->Title()->SetSortMarker(marker);
        const int now = TDBGridVzTestAccess::TitleRowHeight(G);
        EXPECT_EQ(G->LeafFieldArr()[0]->Indent, marker == smNoneVz ? 0 : 16);
        if (marker == smNoneVz) EXPECT_EQ(now, plain);
        else EXPECT_GT(now, plain);
        G->LayoutChanged();
        EXPECT_EQ(TDBGridVzTestAccess::TitleRowHeight(G), now) << "a later layout changes nothing";
        EXPECT_EQ(G->RowHeights(0), now);
    }
}

// ---- layout persistence ------------------------------------------------------------------------

class GridLayout : public DBGridFixture {
protected:
    void SetUp() override {
        DBGridFixture::SetUp();
        Customise(G);
        Form2 = New<TForm>(nullptr);
        Form2->SetBounds(0, 0, 640, 260);
        G2 = New<TDBGridVz>(Form2);
        G2->SetName(u"Grid1"_S);
        G2->SetBounds(0, 0, 640, 260);
        G2->SetParent(Form2);
        G2->SetDataSource(Src);
        Customise(G2);
        Ini = Dir.filePath(u"layout.ini"_S);
    }
    void TearDown() override {
        FreeAndNil(Form2);
        DBGridFixture::TearDown();
    }
    struct ColState {
        String Field;
        int Width;
        bool Visible;
        TSortMarkerVz Marker;
        int SortIndex;
        bool operator==(const ColState&) const = default;
    };
    static std::vector<ColState> State(TDBGridVz* Grid) {
        std::vector<ColState> r;
        for (int i = 0; i < Grid->Columns()->Count(); ++i) {
            TColumnVz* c = Grid->Columns()->Items(i);
            r.push_back({c->FieldName(), c->Width(), c->Visible(), c->Title()->SortMarker(), c->Title()->SortIndex()});
        }
        return r;
    }
    // Two title levels, a frozen column, widths, a new order, a hidden column and two sort markers.
    void Arrange(TDBGridVz* Grid) {
        for (int i = 0; i < 10; ++i) {
            TColumnVz* c = Grid->Columns()->Items(i);
            c->Title()->SetCaption((i < 5 ? u"Норма|C"_S : u"Факт|C"_S) + IntToStr(i));
            c->SetWidth(30 + 7 * i);
        }
        Grid->SetUseMultiTitle(true);
        Grid->SetFrozenCols(1);
        Grid->SetOptionsVz(Grid->OptionsVz() + dghMultiSortMarking);
        Grid->Columns()->Items(3)->SetIndex(7);
        Grid->Columns()->Items(5)->SetVisible(false);
        Grid->Columns()->Items(8)->Title()->SetSortMarker(smUpVz);
        Grid->Columns()->Items(1)->Title()->SetSortMarker(smDownVz);
    }
    QTemporaryDir Dir;
    String Ini;
    TForm* Form2 = nullptr;
    TDBGridVz* G2 = nullptr;
};

const TDBGridVzRestoreParams AllGrid{grpColIndexVz,    grpColWidthsVz,     grpSortMarkerVz,   grpColVisibleVz,
                                     grpRowHeightVz,   grpDropDownRowsVz,  grpDropDownWidthVz, grpRowPanelColPlacementVz};

TEST_F(GridLayout, SavedLayoutComesBackIdenticallyInANewGrid) {
    Arrange(G);
    G->SetRowHeight(22);
    G->Columns()->Items(2)->SetDropDownRows(12);
    G->SaveGridLayoutIni(Ini, u"Layout"_S, true);
    // The record of a column: index, width, marker, visible, sort index, drop-down rows and width,
    // row-panel line position and height.
    TMemIniFile check(Ini);
    const TColumnVz* c8 = G->FindFieldColumn(u"C8"_S);
    EXPECT_EQ(check.ReadString(u"Layout"_S, u"Grid1.C8"_S, String()),
              Format(u"%d,86,2,1,1,7,0,0,1"_S, {c8->Index()}));
    EXPECT_EQ(check.ReadString(u"Layout"_S, u"(Default)"_S, String()), u"22,0"_S);

    G2->SetOptionsVz(G2->OptionsVz() + dghMultiSortMarking);
    G2->RestoreGridLayoutIni(Ini, u"Layout"_S, AllGrid);
    EXPECT_EQ(State(G2), State(G));
    EXPECT_EQ(G2->RowHeight(), 22);
    EXPECT_EQ(G2->FindFieldColumn(u"C2"_S)->DropDownRows(), 12u);
    ASSERT_EQ(G2->SortMarkedColumns().Count(), 2);
    EXPECT_EQ(G2->SortMarkedColumns().Items(0)->FieldName(), u"C8"_S);
    // The grid columns follow: same widths on screen, hidden column of width 0.
    for (int i = 1; i < G->ColCount(); ++i) EXPECT_EQ(G2->ColWidths(i), G->ColWidths(i)) << i;

    // Shown side by side, the two grids paint alike.
    G2->SetFrozenCols(1);
    G2->SetUseMultiTitle(true);
    for (int i = 0; i < 10; ++i) G2->Columns()->Items(i)->Title()->SetCaption(G->Columns()->Items(i)->Title()->Caption());
    Show();
    Form2->SetBorderStyle(bsNone);
    Form2->Show();
    Application->ProcessMessages();
    const QImage a = Grab(G), b = Grab(G2);
    Save(a, "layout-saved.png");
    Save(b, "layout-restored.png");
    // The titles and the rows below the current one match pixel for pixel (the current cell's
    // colour depends on which window has the focus).
    const int titleBottom = G->RowHeights(0);
    EXPECT_EQ(a.copy(0, 0, a.width(), titleBottom), b.copy(0, 0, b.width(), titleBottom));
    const TRect row2 = G->CellRect(0, 2);
    EXPECT_EQ(a.copy(0, row2.Top, a.width(), a.height() - row2.Top), b.copy(0, row2.Top, b.width(), b.height() - row2.Top));
}

// A layout saved from a grid that had a column more (one the program has since dropped) leaves a
// gap among the saved indexes: the columns still there come back in the order they were saved in,
// from an INI store as from a settings keeper.
TEST_F(GridLayout, KnownColumnsComeBackInTheirSavedOrder) {
    auto order = [](TDBGridVz* Grid) {
        String r;
        for (int i = 0; i < Grid->Columns()->Count(); ++i) r += Grid->Columns()->Items(i)->FieldName() + u" "_S;
        return r;
    };
    G->FindFieldColumn(u"C9"_S)->SetIndex(0);
    G->FindFieldColumn(u"C2"_S)->SetIndex(7);
    G->SaveColumnsLayoutIni(Ini, u"L"_S, true);
    auto keeper = NewOwned<TSettingsKeeperVz>();
    G->WriteSettings(keeper.get(), TDBGridVzSettingsKeeperOptions{}, TColumnVzSettingsKeeperOptions{cskoColIndexVz});
    const String saved = u"C0 C1 C3 C4 C5 C6 C2 C7 C8 "_S;  // C9 left out
    ASSERT_EQ(order(G), u"C9 "_S + saved);
    G2->FindFieldColumn(u"C9"_S)->Free();
    G2->FindFieldColumn(u"C5"_S)->SetIndex(0);
    G2->RestoreColumnsLayoutIni(Ini, u"L"_S, TColumnVzRestoreParams{crpColIndexVz});
    EXPECT_EQ(order(G2), saved);
    G2->FindFieldColumn(u"C5"_S)->SetIndex(0);
    G2->ReadSettings(keeper.get(), TDBGridVzSettingsKeeperOptions{}, TColumnVzSettingsKeeperOptions{cskoColIndexVz});
    EXPECT_EQ(order(G2), saved);
}

// A layout restored while a value is typed in a cell puts the columns in their saved order: the
// typed value still goes into the field it was typed for.
TEST_F(GridLayout, AValueTypedBeforeARestoreGoesIntoItsOwnField) {
    G->FindFieldColumn(u"C2"_S)->SetIndex(0);
    G->SaveColumnsLayoutIni(Ini, u"L"_S, true);
    auto keeper = NewOwned<TSettingsKeeperVz>();
    G->WriteSettings(keeper.get(), TDBGridVzSettingsKeeperOptions{}, TColumnVzSettingsKeeperOptions{cskoColIndexVz});
    Show();
    G->SetFocus();
    for (const bool fromKeeper : {false, true}) {
        SCOPED_TRACE(fromKeeper ? "settings keeper" : "INI file");
        G->FindFieldColumn(u"C2"_S)->SetIndex(2);
        T->First();
        G->SetSelectedIndex(2);
        Application->ProcessMessages();
        const QString typed = fromKeeper ? QStringLiteral("8") : QStringLiteral("7");
        sdelka::test::SendKey(QApplication::focusWidget(), Qt::Key_unknown, Qt::NoModifier, typed);
        Application->ProcessMessages();
        ASSERT_TRUE(G->EditorMode());
        if (fromKeeper)
            G->ReadSettings(keeper.get(), TDBGridVzSettingsKeeperOptions{}, TColumnVzSettingsKeeperOptions{cskoColIndexVz});
        else G->RestoreColumnsLayoutIni(Ini, u"L"_S, TColumnVzRestoreParams{crpColIndexVz});
        ASSERT_EQ(G->Columns()->Items(0)->FieldName(), u"C2"_S);
        sdelka::test::SendKey(QApplication::focusWidget(), Qt::Key_Down);
        Application->ProcessMessages();
        T->First();
        EXPECT_EQ(T->FieldByName(u"C2"_S)->AsString(), String(typed));
        EXPECT_EQ(T->FieldByName(u"C0"_S)->AsInteger(), 0);
        EXPECT_EQ(T->FieldByName(u"C1"_S)->AsInteger(), 1);
    }
}

// A field's handler run as the typed text is written before a restore may free the grid (a window
// closed by it): the restore ends there, and nothing of the grid is touched after it went.
TEST_F(GridLayout, AFieldHandlerThatFreesTheGridAsARestoreWritesTheTypedTextEndsTheRestore) {
    G->SaveGridLayoutIni(Ini, u"L"_S, true);
    auto keeper = NewOwned<TSettingsKeeperVz>();
    G->WriteSettings(keeper.get(), TDBGridVzSettingsKeeperOptions{}, TColumnVzSettingsKeeperOptions{cskoColIndexVz});
    struct Case {
        const char* Name;
        std::function<void(TDBGridVz*)> Restore;
    } cases[] = {
        {"columns from an INI file",
         [&](TDBGridVz* g) { g->RestoreColumnsLayoutIni(Ini, u"L"_S, TColumnVzRestoreParams{crpColIndexVz}); }},
        {"the grid from an INI file",
         [&](TDBGridVz* g) { g->RestoreGridLayoutIni(Ini, u"L"_S, TDBGridVzRestoreParams{grpColIndexVz, grpRowHeightVz}); }},
        {"a settings keeper",
         [&](TDBGridVz* g) {
             g->ReadSettings(keeper.get(), TDBGridVzSettingsKeeperOptions{},
                             TColumnVzSettingsKeeperOptions{cskoColIndexVz});
         }},
    };
    Show();
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        if (T->State() != dsBrowse) T->Cancel();
        if (!G) {
            G = MakeGrid(u"Again"_S + IntToStr(++n));
            Customise(G);
            Application->ProcessMessages();
        }
        G->SetFocus();
        T->First();
        G->SetSelectedIndex(2);
        Application->ProcessMessages();
        sdelka::test::SendKey(QApplication::focusWidget(), Qt::Key_unknown, Qt::NoModifier, QStringLiteral("7"));
        Application->ProcessMessages();
        ASSERT_TRUE(G->EditorMode());
        const TWeakRef<TDBGridVz> alive(G);
        int calls = 0;
        T->FieldByName(u"C2"_S)->OnValidate = [&](TField*) {
            ++calls;
            std::exchange(G, nullptr)->Free();
        };
        c.Restore(alive);
        T->FieldByName(u"C2"_S)->OnValidate = nullptr;
        Application->ProcessMessages();
        EXPECT_EQ(calls, 1);
        EXPECT_FALSE(alive);
    }
}

TEST_F(GridLayout, RestoreTakesOnlyWhatItIsAskedFor) {
    Arrange(G);
    G->SaveColumnsLayoutIni(Ini, u"L"_S, true);
    const auto before = State(G2);
    // Without the index the order stays, although each record carries one.
    G2->RestoreColumnsLayoutIni(Ini, u"L"_S, TColumnVzRestoreParams{crpColWidthsVz});
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(G2->Columns()->Items(i)->FieldName(), before[static_cast<std::size_t>(i)].Field);
        EXPECT_EQ(G2->Columns()->Items(i)->Width(), G->FindFieldColumn(before[static_cast<std::size_t>(i)].Field)->Width());
        EXPECT_TRUE(G2->Columns()->Items(i)->Visible());
        EXPECT_EQ(G2->Columns()->Items(i)->Title()->SortMarker(), smNoneVz);
    }
}

TEST_F(GridLayout, ShortRecordsUnknownKeysAndDuplicateFields) {
    {
        TMemIniFile ini(Ini);
        ini.WriteString(u"L"_S, u"Grid1.C4"_S, u"0, 99"_S);     // index and width only
        ini.WriteString(u"L"_S, u"Grid1.C0"_S, u"4"_S);
        ini.WriteString(u"L"_S, u"Grid1.C6"_S, u"x,55,0,0"_S);  // a word that is no number is skipped
        ini.WriteString(u"L"_S, u"Grid1.C5"_S, u"5,-50"_S);     // a negative width is skipped
        ini.WriteString(u"L"_S, u"Grid1.Gone"_S, u"1,10,1,0"_S);  // a field the grid has not
        // numbers beyond any screen (a damaged store) are skipped like words that are no number
        ini.WriteString(u"L"_S, u"Grid1.C7"_S, u"7,2147483647,0,1,0,4294967295,99999999"_S);
        ini.WriteString(u"L"_S, u"(Default)"_S, u"2147483647,2147483647"_S);
        ini.UpdateFile();
    }
    G2->Columns()->Items(6)->SetDropDownWidth(33);
    const int c5Width = G2->FindFieldColumn(u"C5"_S)->Width();
    G2->RestoreColumnsLayoutIni(Ini, u"L"_S,
                                TColumnVzRestoreParams{crpColIndexVz, crpColWidthsVz, crpColVisibleVz, crpDropDownWidthVz});
    EXPECT_EQ(G2->Columns()->Items(0)->FieldName(), u"C4"_S);
    EXPECT_EQ(G2->FindFieldColumn(u"C4"_S)->Width(), 99);
    EXPECT_TRUE(G2->FindFieldColumn(u"C4"_S)->Visible());
    EXPECT_EQ(G2->FindFieldColumn(u"C6"_S)->Width(), 55);
    EXPECT_FALSE(G2->FindFieldColumn(u"C6"_S)->Visible());
    EXPECT_EQ(G2->FindFieldColumn(u"C6"_S)->DropDownWidth(), 33);
    EXPECT_EQ(G2->FindFieldColumn(u"C5"_S)->Width(), c5Width);
    const int c7Width = G2->FindFieldColumn(u"C7"_S)->Width(), rowHeight = G2->DefaultRowHeight();
    G2->RestoreGridLayoutIni(Ini, u"L"_S, AllGrid);
    EXPECT_EQ(G2->FindFieldColumn(u"C7"_S)->Width(), c7Width);
    EXPECT_EQ(G2->FindFieldColumn(u"C7"_S)->DropDownWidth(), 0);
    EXPECT_EQ(G2->DefaultRowHeight(), rowHeight);
    auto keeper = NewOwned<TSettingsKeeperVz>();
    keeper->Add(u"RowLines"_S, 2000000000);
    G2->ReadGridSettings(keeper.get(), TDBGridVzSettingsKeeperOptions{gskoRowHeightVz});
    EXPECT_EQ(G2->DefaultRowHeight(), rowHeight);

    // A second column on a field and a column without a field write no record of their own.
    G->Columns()->Add()->SetFieldName(u"C2"_S);
    G->Columns()->Add();
    G->Columns()->Items(2)->SetWidth(71);
    G->Columns()->Items(10)->SetWidth(12);
    G->SaveColumnsLayoutIni(Ini, u"D"_S, true);
    TMemIniFile check(Ini);
    auto keys = NewOwned<TStringList>();
    check.ReadSection(u"D"_S, keys.get());
    EXPECT_EQ(keys->Count(), 10);
    EXPECT_EQ(check.ReadString(u"D"_S, u"Grid1.C2"_S, String()).split(u',')[1], u"71"_S);
}

TEST_F(GridLayout, FailedRestoreGivesBackAutoFitAndTheBracket) {
    class TFailingIni : public TMemIniFile {
    public:
        using TMemIniFile::TMemIniFile;
        String ReadString(const String&, const String&, const String&) override { throw Exception(u"unreadable"_S); }
    };
    G2->SetAutoFitColWidths(true);
    TFailingIni ini(Ini);
    EXPECT_THROW(G2->RestoreGridLayout(&ini, u"L"_S, AllGrid), Exception);
    EXPECT_TRUE(G2->AutoFitColWidths());
    EXPECT_EQ(G2->UpdateLock(), 0);
    EXPECT_EQ(G2->LayoutLock(), 0);
}

TEST_F(GridLayout, RestoredLayoutKeepsFrozenColumnsInsideTheGrid) {
    auto* g = New<TDBGridVz>(Form2);
    g->SetName(u"Grid3"_S);
    g->SetFrozenCols(8);  // no data yet: stored as given
    g->Columns()->Add()->SetFieldName(u"C0"_S);
    g->Columns()->Add()->SetFieldName(u"C1"_S);
    g->Columns()->Add()->SetFieldName(u"C2"_S);
    g->RestoreColumnsLayoutIni(Ini, u"Nothing"_S, TColumnVzRestoreParams{crpColWidthsVz});
    EXPECT_EQ(g->FrozenCols(), 2);
}

TEST_F(GridLayout, SettingsKeeperRoundTrip) {
    Arrange(G);
    auto keeper = NewOwned<TSettingsKeeperVz>();
    const TColumnVzSettingsKeeperOptions all{cskoColIndexVz,     cskoColWidthsVz,     cskoSortMarkerVz,
                                             cskoColVisibleVz,   cskoDropDownRowsVz,  cskoDropDownWidthVz,
                                             cskoRowPanelColPlacementVz};
    G->SetRowLines(2);
    G->WriteSettings(keeper.get(), TDBGridVzSettingsKeeperOptions{gskoRowHeightVz}, all);
    TSettingsKeeperVz* cols = nullptr;
    ASSERT_TRUE(keeper->TryGetSubsettingsValue(u"Columns"_S, cols));
    TSettingsKeeperVz* c8 = nullptr;
    ASSERT_TRUE(cols->TryGetSubsettingsValue(u"C8"_S, c8));
    String s;
    ASSERT_TRUE(c8->TryGetStringValue(u"TitleSortMarker"_S, s));
    EXPECT_EQ(s, u"smUpVz"_S);
    // A field the grid no longer has is skipped.
    auto gone = New<TSettingsKeeperVz>();
    gone->Add(u"ColIndex"_S, 0);
    cols->Add(u"Gone"_S, gone);
    G2->SetOptionsVz(G2->OptionsVz() + dghMultiSortMarking);
    G2->ReadSettings(keeper.get(), TDBGridVzSettingsKeeperOptions{gskoRowHeightVz}, all);
    EXPECT_EQ(State(G2), State(G));
    EXPECT_EQ(G2->RowLines(), 2);
}

TEST_F(GridLayout, RegistryFormUsesTheComponentPathAndErasesFirst) {
    TRegistry::SetStorageFileName(Dir.filePath(u"reg/registry.ini"_S));
    struct Reset {
        ~Reset() { TRegistry::SetStorageFileName(String()); }
    } reset;
    TRegIniFile reg(u"Software\\Sdelka\\Layouts"_S);
    // A grid on a frame on a form: the form's class, the frame's name, the grid's name.
    auto* frame = New<TComponent>(Form2);
    frame->SetName(u"Frame1"_S);
    auto* g = New<TDBGridVz>(frame);
    g->SetName(u"G"_S);
    g->SaveGridLayout(&reg);
    EXPECT_TRUE(reg.SectionExists(u"TFormFrame1.G"_S));
    ASSERT_FALSE(reg.SectionExists(u"TFormGrid1"_S));
    G2->SaveGridLayout(&reg);
    EXPECT_TRUE(reg.SectionExists(u"TFormGrid1"_S));

    Arrange(G);
    G->SetRowHeight(21);
    reg.WriteString(u"TFormGrid1"_S, u"Grid1.Stale"_S, u"1,2"_S);
    G->SaveGridLayout(&reg);
    EXPECT_FALSE(reg.ValueExists(u"TFormGrid1"_S, u"Grid1.Stale"_S));
    EXPECT_EQ(reg.ReadString(u"TFormGrid1"_S, String(), String()), u"21,0"_S);
    G2->SetOptionsVz(G2->OptionsVz() + dghMultiSortMarking);
    G2->RestoreGridLayout(&reg, AllGrid);
    EXPECT_EQ(State(G2), State(G));
    EXPECT_EQ(G2->RowHeight(), 21);
}

TEST_F(GridLayout, ColumnFiltersComeBackAndApplyOnce) {
    G->FindFieldColumn(u"C2"_S)->GetSTFilter()->SetExpressionStr(u"=5"_S);
    auto keeper = NewOwned<TSettingsKeeperVz>();
    const TColumnVzSettingsKeeperOptions filters{cskoColSTFilterVz};
    G->WriteSettings(keeper.get(), TDBGridVzSettingsKeeperOptions{}, filters);
    TSettingsKeeperVz* cols = nullptr;
    ASSERT_TRUE(keeper->TryGetSubsettingsValue(u"Columns"_S, cols));
    TSettingsKeeperVz* c2 = nullptr;
    ASSERT_TRUE(cols->TryGetSubsettingsValue(u"C2"_S, c2));
    String text;
    ASSERT_TRUE(c2->TryGetStringValue(u"STFilterExpressionStr"_S, text));
    EXPECT_EQ(text, u"=5"_S);
    // A text that no longer parses (the field's type changed since) is skipped, not raised.
    auto read = NewOwned<TSettingsKeeperVz>();
    auto* readCols = New<TSettingsKeeperVz>();
    read->Add(u"Columns"_S, readCols);
    auto* good = New<TSettingsKeeperVz>();
    good->Add(u"STFilterExpressionStr"_S, u"=5");
    readCols->Add(u"C2"_S, good);
    auto* bad = New<TSettingsKeeperVz>();
    bad->Add(u"STFilterExpressionStr"_S, u"=abc");
    readCols->Add(u"C3"_S, bad);
    int applied = 0;
    TDBGridVzCenter* center = DBGridVzCenter();
    center->OnApplyFilter = [&](IFilterHostGridVz* Grid) {
        EXPECT_EQ(Grid, G2->FilterHost());
        ++applied;
    };
    G2->ReadSettings(read.get(), TDBGridVzSettingsKeeperOptions{}, filters);
    EXPECT_EQ(G2->FindFieldColumn(u"C2"_S)->GetSTFilter()->ExpressionStr(), u"=5"_S);
    EXPECT_EQ(G2->FindFieldColumn(u"C3"_S)->GetSTFilter()->ExpressionStr(), String());
    EXPECT_EQ(applied, 1);
}

}  // namespace

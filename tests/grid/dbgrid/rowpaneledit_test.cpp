// Row panel mode on its edit and error paths: a cell edited inside a record's panel over a sorted or
// filtered table, cancelled, with the panel's layout changing under it, its column freed or hidden,
// the mode switched while a cell is edited or hot.
#include "grid/dbgrid/dbgridfiltervz.h"
#include "grid/dbgrid/gridparamsvz.h"
#include "tests/grid/dbgrid/dbgridtestaccess.h"

#include "rowpanelfixture.h"

#include <QApplication>

#include <functional>
#include <map>
#include <set>

namespace {

class RowPanelEdit : public RowPanelMoves {
protected:
    void SetUp() override {
        RowPanelMoves::SetUp();
        G->SetOptions(G->Options() + dgEditing);
        G->OnDrawColumnCell = [this](TObject*, const TRect& R, int, TColumnVz* Col, TGridDrawState) {
            if (Col->FieldName() == u"C4"_S)
                Painted[G->MouseCoord(R.Left + 1, R.Top + 1).Y - G->TopDataOffset()] = Col->Field()->AsString();
        };
    }
    void Type(const char* Text) {
        for (const char* p = Text; *p; ++p)
            sdelka::test::SendKey(QApplication::focusWidget(), Qt::Key_unknown, Qt::NoModifier, QString(QLatin1Char(*p)));
    }
    // Opens the editor on a cell and types over its text.
    void EditCell(int Rec, const char* Field, const char* Text) {
        Form->Handle()->activateWindow();
        G->SetFocus();
        Application->ProcessMessages();
        Go(Rec, Field);
        Key(Qt::Key_F2);
        ASSERT_TRUE(G->IsEditorVisible());
        G->InplaceEditor()->SelectAll();
        Type(Text);
        ASSERT_EQ(G->InplaceEditor()->Text(), String::fromLatin1(Text));
    }
    TRect EditorRect() { return G->InplaceEditor()->BoundsRect(); }
    // Where the editor belongs: the selected column's data cell in the current row's panel.
    TRect CurrentCell() {
        const int col = G->IndicatorOffset(), row = G->Row();
        const TRect r = G->RowPanels()->RowPanelCellRect(G->Columns()->Items(G->SelectedIndex()),
                                                         G->GridRectToScreenRect(TGridRect{col, row, col, row}, false, false), true);
        return G->RowPanels()->RowPanelClientRect(r);
    }
    bool EditorOverCurrentCell() {
        const TRect e = EditorRect(), c = CurrentCell();
        return G->IsEditorVisible() && e.Left >= c.Left && e.Right <= c.Right && e.Top >= c.Top && e.Bottom <= c.Bottom + 1;
    }
    // The grid's current row is the table's record.
    int RowRecNo() { return G->DataRowToRecNo(G->Row() - G->TopDataOffset()); }
    // The C4 values the panels show after a full repaint, row by row: "row:value ...".
    String Shown() {
        Painted.clear();
        Grab(G);
        String s;
        for (const auto& [row, text] : Painted) s += IntToStr(row) + u":"_S + text + u" "_S;
        return s;
    }
    // The C4 values of the records in the rows the panels showed.
    String View() {
        String s;
        const TBookmark back = T->Bookmark();
        T->DisableControls();
        for (const auto& [row, text] : Painted) {
            T->SetRecNo(G->DataRowToRecNo(row));
            s += IntToStr(row) + u":"_S + T->FieldByName(u"C4"_S)->AsString() + u" "_S;
        }
        T->GotoBookmark(back);
        T->EnableControls();
        return s;
    }
    std::map<int, String> Painted;
};

// A value posted from a record's panel that moves the record elsewhere in a sorted table, or out of
// a data set's or the grid's filter: the value reaches the table, the user stays on the record
// edited, the record clicked or, the edited one filtered out, the one that took its row; the grid
// shows the record the table is on, the editor sits over the selected cell of that record holding
// that record's text, and every panel shows its own record.
TEST_F(RowPanelEdit, APostedValueThatMovesTheRecordLeavesTheGridOnTheTablesRecord) {
    enum Kind { Sorted, DataSetFilter, GridFilter };
    enum Post { FromTheTable, ByAClick, ByTheKeys };
    const struct {
        const char* Name;
        Kind V;
        Post P;
        int WantRecord;  // the record current after the post
    } cases[] = {
        {"sorted, posted by the table", Sorted, FromTheTable, 1},
        {"sorted, posted by a click on another record", Sorted, ByAClick, 2},
        // The record that moved up into the row the edited one left.
        {"filtered, posted by the table", DataSetFilter, FromTheTable, 2},
        {"filtered, posted by a click on another record", DataSetFilter, ByAClick, 2},
        {"filtered, posted by Down", DataSetFilter, ByTheKeys, 2},
        {"grid filter, posted by the table", GridFilter, FromTheTable, 2},
        {"grid filter, posted by Down", GridFilter, ByTheKeys, 2},
    };
    G->RowPanel()->SetNavKeysNavigationType(rpntRowToRowVz);
    for (const bool always : {false, true})
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.Name) + (always ? ", editor always shown" : ""));
            G->SetOptions(always ? G->Options() + dgAlwaysShowEditor : G->Options() - dgAlwaysShowEditor);
            // Back to the fixture's records, unsorted and unfiltered.
            G->STFilter()->SetVisible(c.V == GridFilter);
            G->ClearFilter();
            G->ApplyFilter();
            T->SetFiltered(false);
            T->SetSortOrder(String());
            for (T->First(); !T->Eof(); T->Next()) {
                T->Edit();
                T->FieldByName(u"C4"_S)->SetAsInteger(T->FieldByName(u"C0"_S)->AsInteger() + 4);
                T->Post();
            }
            if (c.V == Sorted) T->SetSortOrder(u"C4"_S);
            if (c.V == DataSetFilter) {
                T->SetFilter(u"C4 < 40"_S);
                T->SetFiltered(true);
            }
            if (c.V == GridFilter) {
                C("C4")->STFilter()->SetExpressionStr(u"<40"_S);
                G->ApplyFilter();
            }
            Application->ProcessMessages();
            EditCell(1, "C4", "99");
            if (c.P == FromTheTable) T->Post();
            if (c.P == ByAClick) {
                const QPoint p = At("C1", 2);
                Press(p);
                Release(p);
            }
            if (c.P == ByTheKeys) Key(Qt::Key_Down);
            Application->ProcessMessages();
            EXPECT_EQ(T->State(), dsBrowse);
            EXPECT_EQ(Record(), c.WantRecord);
            EXPECT_EQ(Current(), c.P == ByAClick ? u"C1"_S : u"C4"_S);
            // The grid's row is the table's record.
            EXPECT_EQ(RowRecNo(), T->RecNo());
            if (always) {
                EXPECT_TRUE(EditorOverCurrentCell());
                EXPECT_EQ(G->InplaceEditor()->Text(), G->Columns()->Items(G->SelectedIndex())->Field()->AsString());
            } else {
                EXPECT_FALSE(G->IsEditorVisible());
            }
            const String shown = Shown();
            EXPECT_EQ(shown, View());
            T->SetFiltered(false);
            G->ClearFilter();
            G->ApplyFilter();
            ASSERT_TRUE(T->Locate(u"C0"_S, 10, {}));
            EXPECT_EQ(T->FieldByName(u"C4"_S)->AsInteger(), 99);
        }
}

// Cancelling inside a panel: Escape in the editor gives the cell its text back, Escape again
// cancels the record; the table cancelled from elsewhere does the same for a typed text, which is
// never written afterwards; the editor closes unless always shown, the panels show the values
// given back.
TEST_F(RowPanelEdit, CancelGivesTheCellItsValueBack) {
    enum Step { EscOnce, EscTwice, TableCancel };
    const struct {
        const char* Name;
        Step S;
        bool Browse;  // the record's edit ends
    } cases[] = {
        {"Escape", EscOnce, false},
        {"Escape twice", EscTwice, true},
        {"the table's Cancel", TableCancel, true},
    };
    for (const bool always : {false, true})
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.Name) + (always ? ", editor always shown" : ""));
            G->SetOptions(always ? G->Options() + dgAlwaysShowEditor : G->Options() - dgAlwaysShowEditor);
            EditCell(1, "C4", "777");
            ASSERT_EQ(G->InplaceEditor()->Text(), u"777"_S);
            if (c.S == TableCancel) {
                T->Cancel();
            } else {
                sdelka::test::SendKey(QApplication::focusWidget(), Qt::Key_Escape);
                if (c.S == EscTwice) sdelka::test::SendKey(QApplication::focusWidget(), Qt::Key_Escape);
            }
            Application->ProcessMessages();
            EXPECT_EQ(T->State() == dsBrowse, c.Browse);
            EXPECT_EQ(T->FieldByName(u"C4"_S)->AsString(), u"14"_S);
            if (G->IsEditorVisible()) {
                EXPECT_EQ(G->InplaceEditor()->Text(), u"14"_S);
                EXPECT_TRUE(EditorOverCurrentCell());
            }
            // The editor closes unless it is always shown.
            EXPECT_EQ(G->IsEditorVisible(), always);
            const String shown = Shown();
            EXPECT_EQ(shown, View());
            // Stepping on writes nothing the user gave up.
            Key(Qt::Key_Left);
            Application->ProcessMessages();
            if (T->State() != dsBrowse) T->Post();
            ASSERT_TRUE(T->Locate(u"C0"_S, 10, {}));
            EXPECT_EQ(T->FieldByName(u"C4"_S)->AsString(), u"14"_S);
            EXPECT_EQ(T->FieldByName(u"C3"_S)->AsString(), u"13"_S);
        }
}

// The panel's layout changing under an open editor: the editor follows its cell holding what was
// typed, or closes; either way what was typed goes into its own column and nowhere else.
TEST_F(RowPanelEdit, TheEditorFollowsItsCellWhenThePanelChanges) {
    const struct {
        const char* Name;
        std::function<void()> Change;
    } cases[] = {
        {"the cell before it wider", [this] { C("C3")->SetWidth(110); }},
        {"its own width", [this] { C("C4")->SetWidth(60); }},
        {"moved a line down", [this] { C("C4")->SetInRowLinePos(2); }},
        {"two lines high", [this] { C("C4")->SetInRowLineHeight(2); }},
        {"the grid narrower", [this] { G->SetWidth(200); }},
        {"the grid shorter", [this] { G->SetHeight(120); }},
        {"a larger title font", [this] { G->TitleFont()->SetSize(G->TitleFont()->Size() + 6); }},
        {"a larger font", [this] { G->Font()->SetSize(G->Font()->Size() + 4); }},
        {"row lines off", [this] { G->SetOptions(G->Options() - dgRowLines); }},
        {"the indicator off", [this] { G->SetOptions(G->Options() - dgIndicator); }},
        {"the mode off", [this] { G->RowPanel()->SetActive(false); }},
        {"the mode off and on", [this] {
             G->RowPanel()->SetActive(false);
             G->RowPanel()->SetActive(true);
         }},
    };
    for (const bool always : {false, true})
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.Name) + (always ? ", editor always shown" : ""));
            TearDown();
            SetUp();
            if (always) G->SetOptions(G->Options() + dgAlwaysShowEditor);
            EditCell(1, "C4", "55");
            c.Change();
            Application->ProcessMessages();
            EXPECT_EQ(Current(), u"C4"_S);
            if (always) {
                EXPECT_TRUE(G->IsEditorVisible());
            }
            if (G->IsEditorVisible()) {
                if (G->RowPanel()->Active()) {
                    EXPECT_TRUE(EditorOverCurrentCell())
                        << EditorRect().Left << "," << EditorRect().Top << " " << EditorRect().Right << ","
                        << EditorRect().Bottom << " cell " << CurrentCell().Left << "," << CurrentCell().Top << " "
                        << CurrentCell().Right << "," << CurrentCell().Bottom;
                } else {
                    const TRect cell = G->CellRect(G->Col(), G->Row()), e = EditorRect();
                    EXPECT_TRUE(e.Left >= cell.Left && e.Right <= cell.Right && e.Top >= cell.Top && e.Bottom <= cell.Bottom + 1);
                }
                EXPECT_EQ(G->InplaceEditor()->Text(), u"55"_S);
                Key(Qt::Key_Return);
            }
            T->Post();
            EXPECT_EQ(T->FieldByName(u"C4"_S)->AsInteger(), 55);
            for (int i = 0; i < 10; ++i)
                if (i != 4) {
                    EXPECT_EQ(T->Fields()->Fields(i)->AsInteger(), 10 + i) << "C" << i;
                }
        }
}

// The column being edited hidden or freed: its typed text goes nowhere else, the editor leaves for
// a shown column with that column's own text.
TEST_F(RowPanelEdit, AColumnHiddenOrFreedWhileEditedTakesItsTextWithIt) {
    for (const bool freed : {false, true}) {
        SCOPED_TRACE(freed ? "freed" : "hidden");
        TearDown();
        SetUp();
        G->SetOptions(G->Options() + dgAlwaysShowEditor);
        EditCell(1, "C4", "777");
        if (freed) C("C4")->Free();
        else C("C4")->SetVisible(false);
        Application->ProcessMessages();
        ASSERT_NE(Current(), u"C4"_S);
        TColumnVz* now = G->Columns()->Items(G->SelectedIndex());
        EXPECT_TRUE(now->Visible());
        ASSERT_TRUE(G->IsEditorVisible());
        EXPECT_TRUE(EditorOverCurrentCell());
        EXPECT_EQ(G->InplaceEditor()->Text(), now->Field()->AsString());
        Key(Qt::Key_Return);
        if (T->State() != dsBrowse) T->Post();
        for (int i = 0; i < 10; ++i)
            if (i != 4) {
                EXPECT_EQ(T->Fields()->Fields(i)->AsInteger(), 10 + i) << "C" << i;
            }
    }
}

// The column under the pointer hidden, freed or moved by a layout change: the hot column is the one
// under the pointer at once, and the cells that change are painted again.
TEST_F(RowPanelEdit, TheHotColumnFollowsTheLayoutAtOnce) {
    const struct {
        const char* Name;
        std::function<void()> Change;
        const char* WantHot;
    } cases[] = {
        {"hidden", [this] { C("C1")->SetVisible(false); }, "C2"},
        {"freed", [this] { C("C1")->Free(); }, "C2"},
        {"the cell before it wider", [this] { C("C0")->SetWidth(150); }, "C0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TearDown();
        SetUp();
        G->SetOptionsVz(G->OptionsVz() + dghHotTrack);
        sdelka::test::SendHeldMove(G, At("C1", 2) + QPoint(-30, 0), Qt::NoButton, Qt::NoModifier);
        Application->ProcessMessages();
        ASSERT_EQ(TDBGridVzTestAccess::HotTrackAxisBar(G), C("C1"));
        c.Change();
        EXPECT_EQ(TDBGridVzTestAccess::HotTrackAxisBar(G), C(c.WantHot));
        std::set<String> hot;
        G->OnDrawColumnCell = [&](TObject*, const TRect&, int, TColumnVz* Col, TGridDrawState S) {
            if (S.Contains(gdHotTrack)) hot.insert(Col->FieldName());
        };
        Grab(G);
        EXPECT_EQ(hot, std::set<String>{String::fromLatin1(c.WantHot)});
    }
}

// The grid freed while a cell of a panel is edited, hot or dragged.
TEST_F(RowPanelEdit, TheGridFreedInTheMiddleOfAnEdit) {
    G->SetOptionsVz(G->OptionsVz() + dghHotTrack + dghColumnMove);
    EditCell(1, "C4", "12");
    sdelka::test::SendHeldMove(G, At("C1", 2), Qt::NoButton, Qt::NoModifier);
    Press(At("C1", -1));
    MoveTo(At("C1", -1) + QPoint(30, 10));
    G->Free();
    G = nullptr;
    Application->ProcessMessages();
    EXPECT_EQ(T->FieldByName(u"C0"_S)->AsInteger(), 10);
}

// A handler of the write or the post that frees the grid (a window closed by it) as the user
// presses another cell of the panel, or another record's panel, ends the press there.
TEST_F(RowPanelEdit, AHandlerThatFreesTheGridAsAPressWritesTheCellEndsThePressThere) {
    struct Case {
        const char* Name;
        bool AtWrite;  // the field's handler as the typed text is written, else the post's
        int PressedRecord;
    } cases[] = {
        {"another cell, field handler", true, 1},
        {"another record, field handler", true, 3},
        {"another record, post handler", false, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TearDown();
        SetUp();
        EditCell(1, "C4", "12");
        const QPoint at = At("C1", c.PressedRecord);
        const TWeakRef<TDBGridVz> alive(G);
        int calls = 0;
        auto freeGrid = [&] {
            ++calls;
            std::exchange(G, nullptr)->Free();
        };
        if (c.AtWrite) T->FieldByName(u"C4"_S)->OnValidate = [&](TField*) { freeGrid(); };
        else T->BeforePost = [&](TDataSet*) { freeGrid(); };
        Press(at);
        Application->ProcessMessages();
        T->FieldByName(u"C4"_S)->OnValidate = nullptr;
        T->BeforePost = nullptr;
        EXPECT_EQ(calls, 1);
        EXPECT_FALSE(alive);
        if (T->State() != dsBrowse) T->Cancel();
    }
}

}  // namespace

namespace {

// A field's handler that frees the grid (a window closed by it) as the switch out of the panels
// writes the typed text ends the switch there.
TEST_F(RowPanelEdit, AFieldHandlerThatFreesTheGridAsTheModeSwitchesEndsTheSwitch) {
    EditCell(1, "C4", "12");
    const TWeakRef<TDBGridVz> alive(G);
    int calls = 0;
    T->FieldByName(u"C4"_S)->OnValidate = [&](TField*) {
        ++calls;
        std::exchange(G, nullptr)->Free();
    };
    alive->RowPanel()->SetActive(false);
    Application->ProcessMessages();
    T->FieldByName(u"C4"_S)->OnValidate = nullptr;
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(alive);
    if (T->State() != dsBrowse) T->Cancel();
}

}  // namespace

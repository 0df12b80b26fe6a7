// The data grid's keyboard as a user meets it (key presses sent to its window), the in-place search,
// the kept view position and the arithmetic of the layout recalculation.
#include "dbgridfixture.h"
#include "tests/grid/dbgrid/dbgridtestaccess.h"

#include "grid/dbgrid/gridnavvz.h"
#include "grid/dbgrid/gridrecalcvz.h"
#include "grid/dbgrid/rownumbersvz.h"
#include "grid/dbgrid/dbgridvz.h"
#include "grid/dbmodel/gridselectvz.h"
#include "grid/dbgrid/textsearchgridvz.h"
#include "platform/gui/actnlist.h"
#include "platform/gui/clipbrd.h"
#include "platform/gui/stdctrls.h"
#include "platform/testing/scriptedresponder.h"
#include "tests/support/input.h"

#include <QApplication>

#include <functional>
#include <utility>
#include <vector>

using sdelka::test::SendKey;

namespace {

class GridKeys : public DBGridFixture {
protected:
    void SetUp() override {
        Records = 30;
        SetResponder(&Resp);
        DBGridFixture::SetUp();
        Show();
        G->SetFocus();
        Application->ProcessMessages();
    }
    void TearDown() override {
        DBGridFixture::TearDown();
        SetResponder(nullptr);
    }
    void Key(int K, Qt::KeyboardModifiers M = Qt::NoModifier, const QString& Text = QString()) {
        SendKey(G->Handle(), K, M, Text);
    }
    int SelectedCount() { return G->SelectedRows()->Count(); }
    // An edit under the grid; its and the grid's enters and exits go to Log.
    TEdit* OtherEditLogging(QStringList& Log) {
        auto* other = New<TEdit>(Form);
        other->SetParent(Form);
        other->SetBounds(0, 240, 50, 20);
        other->OnEnter = [&Log](TObject*) { Log << QStringLiteral("enter other"); };
        other->OnExit = [&Log](TObject*) { Log << QStringLiteral("exit other"); };
        G->OnEnter = [&Log](TObject*) { Log << QStringLiteral("enter grid"); };
        G->OnExit = [&Log](TObject*) { Log << QStringLiteral("exit grid"); };
        return other;
    }
    // Record 4, column C1 of the grid, as a refused write meets it: browsed, or in an edit the user
    // began (C1 set to 1, nothing left pending in the grid's link). Answers C1's value.
    Variant OnRecordFoursC1(TField* F, bool UserEdit) {
        T->SetRecNo(4);
        G->SetSelectedIndex(1);
        if (UserEdit) {
            T->Edit();
            F->SetAsInteger(1);
            G->DataLink()->ResetModified();
        }
        return F->AsVariant();
    }
    TScriptedResponder Resp;
};

TEST_F(GridKeys, ArrowsPagesAndCtrlKeysMoveTheRecord) {
    const int page = G->VisibleDataRowCount();
    ASSERT_GT(page, 3);
    struct Case {
        int Key;
        Qt::KeyboardModifiers Mods;
        int RecNo;
    } Cases[] = {
        {Qt::Key_Down, Qt::NoModifier, 2},
        {Qt::Key_Down, Qt::NoModifier, 3},
        {Qt::Key_Up, Qt::NoModifier, 2},
        {Qt::Key_PageDown, Qt::NoModifier, 2 + page},
        {Qt::Key_PageUp, Qt::NoModifier, 2},
        {Qt::Key_End, Qt::ControlModifier, 30},
        {Qt::Key_Home, Qt::ControlModifier, 1},
        // Ctrl+Down goes to the last row in view, Ctrl+Up back to the first, not one row.
        {Qt::Key_Down, Qt::ControlModifier, page},
        {Qt::Key_Up, Qt::ControlModifier, 1},
    };
    for (const Case& c : Cases) {
        Key(c.Key, c.Mods);
        EXPECT_EQ(T->RecNo(), c.RecNo) << c.Key << " " << int(c.Mods);
        // One grid row per record: the current row follows.
        EXPECT_EQ(G->Row() - G->TopDataOffset(), T->RecNo() - 1);
    }
    EXPECT_EQ(T->State(), dsBrowse);
}

// Over a data set read through the data link's buffer the indicator numbers the records in view,
// not the grid's rows; between the marks of RecNoShowStep it shows a dot or, half way, a dash.
TEST_F(GridKeys, RowNumbersAreRecordNumbersWithTheStepMarks) {
    G->SetTryUseMemTableInt(false);
    G->SetOptionsVz(G->OptionsVz() + dghShowRecNo);
    Application->ProcessMessages();
    ASSERT_FALSE(TDBGridVzTestAccess::MemTableRowMode(G));
    Key(Qt::Key_End, Qt::ControlModifier);
    ASSERT_EQ(T->RecNo(), 30);
    const int rows = G->VisibleDataRowCount();
    ASSERT_GT(rows, 8);
    const int first = 31 - rows;  // the record number on the first data row
    auto text = [&](int RecNo) { return G->RowNumbers()->IndicatorRecNoText(RecNo - first).toStdString(); };
    EXPECT_EQ(text(first), std::to_string(first));
    EXPECT_EQ(text(30), "30");
    const std::string dot = "\u00b7";
    struct Case {
        int Step, RecNo;
        std::string Text;
    } Cases[] = {
        {10, 29, dot}, {10, 25, "-"}, {10, 24, dot}, {10, 30, "30"}, {10, 20, "20"},
        {3, 28, dot},  {3, 27, "27"}, {3, 26, dot},  // an odd step has no half way
        {4, 26, "-"},  {4, 28, "28"}, {4, 29, dot},
    };
    for (const Case& c : Cases) {
        if (c.RecNo < first) continue;
        G->IndicatorParams()->SetRecNoShowStep(c.Step);
        EXPECT_EQ(text(c.RecNo), c.Text) << c.Step << " " << c.RecNo;
    }
    // The current record always shows its number; the first record always does.
    G->IndicatorParams()->SetRecNoShowStep(10);
    Key(Qt::Key_Up);
    Key(Qt::Key_Up);
    EXPECT_EQ(T->RecNo(), 28);
    EXPECT_EQ(G->RowNumbers()->IndicatorRecNoText(G->Row() - G->TopDataOffset()).toStdString(), "28");
    Key(Qt::Key_Home, Qt::ControlModifier);
    Key(Qt::Key_Down);
    EXPECT_EQ(G->RowNumbers()->IndicatorRecNoText(0).toStdString(), "1");
    EXPECT_EQ(G->RowNumbers()->IndicatorRecNoText(2).toStdString(), dot);
    // A record being inserted has no number yet.
    G->SetOptions(G->Options() + dgEditing);
    Key(Qt::Key_Insert);
    ASSERT_EQ(T->State(), dsInsert);
    EXPECT_EQ(G->RowNumbers()->IndicatorRecNoText(G->Row() - G->TopDataOffset()), String());
    T->Cancel();
}

// With whole rows selected the arrows scroll sideways a column at a time, a hidden first column
// (of no width) standing in the way of none of the steps.
// With whole rows selected the sideways arrows scroll: by the grid's pixel step while the columns
// scroll smoothly (the data grid's default), by a whole column past a hidden first one otherwise.
TEST_F(GridKeys, SidewaysArrowsOfRowSelectionScrollPastAHiddenFirstColumn) {
    G->SetWidth(300);
    G->SetOptions(G->Options() + dgRowSelect);
    G->Columns()->Items(0)->SetVisible(false);
    Application->ProcessMessages();
    ASSERT_EQ(G->ColWidths(G->DataColToGridCol(0)), 0);
    ASSERT_TRUE(G->HorzScrollBar()->SmoothStep());
    for (const bool smooth : {true, false}) {
        SCOPED_TRACE(smooth ? "by pixels" : "by columns");
        G->HorzScrollBar()->SetSmoothStep(smooth);
        const Int64 step = smooth ? G->GetHorzScrollStep() : G->ColWidths(G->DataColToGridCol(1));
        ASSERT_GT(step, 1);
        EXPECT_EQ(G->HorzRolStartVisPos(), 0);
        Key(Qt::Key_Right);
        EXPECT_EQ(G->HorzRolStartVisPos(), step);
        Key(Qt::Key_Left);
        EXPECT_EQ(G->HorzRolStartVisPos(), 0);
    }
}

TEST_F(GridKeys, ShiftArrowsGrowAndShrinkARangeOfRecords) {
    G->SetOptions(G->Options() + TDBGridOptions{dgMultiSelect, dgRowSelect});
    Key(Qt::Key_Down);
    for (int i = 0; i < 3; ++i) Key(Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(SelectedCount(), 4);
    EXPECT_EQ(T->RecNo(), 5);
    // The step back toward the anchor unmarks the record it leaves.
    Key(Qt::Key_Up, Qt::ShiftModifier);
    EXPECT_EQ(SelectedCount(), 3);
    EXPECT_TRUE(G->SelectedRows()->CurrentRowSelected());
    T->SetRecNo(5);
    EXPECT_FALSE(G->SelectedRows()->CurrentRowSelected());
    // Past the anchor the range goes on the other side.
    T->SetRecNo(4);
    for (int i = 0; i < 4; ++i) Key(Qt::Key_Up, Qt::ShiftModifier);
    EXPECT_EQ(T->RecNo(), 1);
    EXPECT_EQ(SelectedCount(), 2);  // records 1 and 2: the anchor and the one above it
    // A plain arrow drops the range; Shift+Ctrl+End marks to the end.
    Key(Qt::Key_Down);
    EXPECT_EQ(SelectedCount(), 0);
    Key(Qt::Key_End, Qt::ShiftModifier | Qt::ControlModifier);
    EXPECT_EQ(T->RecNo(), 30);
    EXPECT_EQ(SelectedCount(), 29);
    // Ctrl+A with Ctrl alone selects everything (every record where "everything" is not allowed);
    // with Shift as well it does nothing.
    Key(Qt::Key_Escape);
    EXPECT_EQ(SelectedCount(), 0);
    Key(Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(G->Selection()->SelectionType(), gstNon);
    Key(Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(G->Selection()->SelectionType(), gstAll);
    Key(Qt::Key_Escape);
    G->SetAllowedSelections(G->AllowedSelections() - TDBGridVzAllowedSelections{gstAll});
    Key(Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(SelectedCount(), 30);
}

// A value typed in a cell is written before Shift+PgDn or Shift+PgUp marks the page of records
// it steps over, as before any other move.
TEST_F(GridKeys, AValueTypedInACellSurvivesAShiftPageThatMarksRecords) {
    Customise(G);
    G->SetOptions(G->Options() + TDBGridOptions{dgMultiSelect, dgEditing});
    // Without rectangles Shift+PgDn marks whole records.
    G->SetAllowedSelections(TDBGridVzAllowedSelections{gstRecordBookmarks, gstAll});
    Application->ProcessMessages();
    const struct {
        int Key, RecNo;
    } Cases[] = {{Qt::Key_PageDown, 1}, {Qt::Key_PageUp, 30}};
    for (const auto& c : Cases) {
        SCOPED_TRACE(c.Key);
        Key(Qt::Key_Escape);
        T->SetRecNo(c.RecNo);
        G->SetSelectedIndex(1);
        Key(Qt::Key_F2);
        ASSERT_TRUE(G->IsEditorVisible());
        QWidget* editor = QApplication::focusWidget();
        for (QChar ch : QStringLiteral("77")) SendKey(editor, 0, Qt::NoModifier, QString(ch));
        SendKey(QApplication::focusWidget(), c.Key, Qt::ShiftModifier);
        EXPECT_EQ(SelectedCount(), G->VisibleDataRowCount() + 1);  // the record it started from too
        EXPECT_EQ(T->State(), dsBrowse);
        T->SetRecNo(c.RecNo);
        EXPECT_EQ(T->FieldByName(u"C1"_S)->AsInteger(), 77);
    }
    EXPECT_EQ(Resp.MessageCount(), 0);
}

TEST_F(GridKeys, DownAtTheEndAppendsOnlyWhenTheGridMayAndKeepsAnUntouchedNewRecord) {
    T->Last();
    G->SetAllowedOperations(TDBGridVzAllowedOperations{alopInsertVz, alopUpdateVz, alopDeleteVz});
    Key(Qt::Key_Down);
    EXPECT_EQ(T->State(), dsBrowse);
    G->SetAllowedOperations(TDBGridVzAllowedOperations{alopInsertVz, alopUpdateVz, alopDeleteVz, alopAppendVz});
    G->SetReadOnly(true);
    Key(Qt::Key_Down);
    EXPECT_EQ(T->State(), dsBrowse);
    G->SetReadOnly(false);
    Key(Qt::Key_Down);
    ASSERT_EQ(T->State(), dsInsert);
    // Down on the new record nobody typed into keeps it; Up drops it.
    Key(Qt::Key_Down);
    EXPECT_EQ(T->State(), dsInsert);
    Key(Qt::Key_Up);
    EXPECT_EQ(T->State(), dsBrowse);
    EXPECT_EQ(T->RecordCount(), 30);
}

TEST_F(GridKeys, TabOnTheLastColumnGoesToTheFirstColumnOfTheNextRecord) {
    G->SetSelectedIndex(8);
    Key(Qt::Key_Tab);
    EXPECT_EQ(G->SelectedIndex(), 9);
    EXPECT_EQ(T->RecNo(), 1);
    Key(Qt::Key_Tab);
    EXPECT_EQ(G->SelectedIndex(), 0);
    EXPECT_EQ(T->RecNo(), 2);
    Key(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(G->SelectedIndex(), 9);
    EXPECT_EQ(T->RecNo(), 1);
    // Home and End go to the first and last column; Ctrl+Left and Ctrl+Right as well.
    Key(Qt::Key_Home);
    EXPECT_EQ(G->SelectedIndex(), 0);
    Key(Qt::Key_Right, Qt::ControlModifier);
    EXPECT_EQ(G->SelectedIndex(), 9);
}

// A column left by the keyboard hears of it while it is still the current column, the column
// entered once it is; a handler of the exit that goes elsewhere itself ends the step there.
TEST_F(GridKeys, TheColumnLeftHearsOfItBeforeTheColumnEnteredDoes) {
    QStringList log;
    int redirect = -1;
    G->OnColExit = [&](TObject*) {
        log << QStringLiteral("exit %1").arg(G->SelectedIndex());
        if (redirect >= 0) {
            const int to = redirect;
            redirect = -1;
            G->SetSelectedIndex(to);
        }
    };
    G->OnColEnter = [&](TObject*) { log << QStringLiteral("enter %1").arg(G->SelectedIndex()); };
    G->SetSelectedIndex(2);
    log.clear();
    Key(Qt::Key_Tab);
    Key(Qt::Key_Right);
    Key(Qt::Key_Left, Qt::ControlModifier);
    EXPECT_EQ(log, QStringList({"exit 2", "enter 3", "exit 3", "enter 4", "exit 4", "enter 0"}));
    log.clear();
    redirect = 5;
    Key(Qt::Key_Right);
    EXPECT_EQ(G->SelectedIndex(), 5);
    EXPECT_EQ(log.first(), QStringLiteral("exit 0"));
    EXPECT_FALSE(log.contains(QStringLiteral("enter 1")));
}

TEST_F(GridKeys, SpaceStepsACheckBoxCellForwardOrBackButNotInRowSelectMode) {
    Customise(G);
    G->Columns()->Items(1)->SetCheckboxes(true);
    G->SetSelectedIndex(1);
    TField* f = T->FieldByName(u"C1"_S);
    ASSERT_EQ(f->AsInteger(), 1);
    Key(Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    EXPECT_EQ(f->AsInteger(), 0);
    EXPECT_FALSE(G->IsEditorVisible()) << "a space on a check box is no typing";
    Key(Qt::Key_Space, Qt::ShiftModifier, QStringLiteral(" "));
    EXPECT_EQ(f->AsInteger(), 1);
    // A space on an ordinary cell goes on as typing.
    G->SetSelectedIndex(2);
    Key(Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    EXPECT_EQ(T->FieldByName(u"C2"_S)->AsInteger(), 2);
    G->SetEditorMode(false);
    T->Cancel();
    G->SetSelectedIndex(1);
    G->SetOptions(G->Options() + dgRowSelect);
    Key(Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    EXPECT_EQ(f->AsInteger(), 1) << "no value steps in row-select mode";
}

// A step, a clearing or a value copy the grid makes on the user's behalf that the field refuses
// leaves the record and the grid's link as they were: a browsed record stays unedited, and an edit
// the user began posts the value the user gave, not the text the grid held.
TEST_F(GridKeys, AStepClearingOrValueCopyTheFieldRefusesLeavesTheRecordAndTheLinkAsTheyWere) {
    Customise(G);
    G->Columns()->Items(1)->SetCheckboxes(true);
    std::vector<String> errors;
    Application->OnException = [&errors](TObject*, const Exception& E) { errors.push_back(E.Message()); };
    const struct {
        const char* Name;
        std::function<void()> Run;
    } cases[] = {
        {"space", [this] { Key(Qt::Key_Space, Qt::NoModifier, QStringLiteral(" ")); }},
        {"delete", [this] { Key(Qt::Key_Delete); }},
        {"click",
         [this] {
             const TRect r = G->CellRect(G->DataColToGridCol(1), G->Row());
             const QPoint p((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
             sdelka::test::SendMouse(G->Handle(), QEvent::MouseButtonPress, p);
             sdelka::test::SendMouse(G->Handle(), QEvent::MouseButtonRelease, p);
         }},
        {"value copy",
         [this, &errors] {
             try {
                 G->SetValueFromPrevRecord();
             } catch (const Exception& E) {
                 errors.push_back(E.Message());
             }
         }},
    };
    TField* f = T->FieldByName(u"C1"_S);
    for (const auto& c : cases)
        for (const bool userEdit : {false, true}) {
            SCOPED_TRACE(std::string(c.Name) + (userEdit ? " in the user's edit" : " while browsing"));
            const Variant before = OnRecordFoursC1(f, userEdit);
            const size_t shown = errors.size();
            f->OnValidate = [](TField*) { throw EDatabaseError(u"Значение не принято"_S); };
            c.Run();
            f->OnValidate = nullptr;
            EXPECT_EQ(errors.size(), shown + 1) << "the refusal is told";
            EXPECT_EQ(T->State(), userEdit ? dsEdit : dsBrowse);
            EXPECT_FALSE(G->DataLink()->Modified()) << "nothing is left for the record's post to write";
            if (T->State() != dsBrowse) T->Post();
            EXPECT_EQ(f->AsVariant(), before);
        }
    Application->OnException = nullptr;
}

// A pick-list choice the field refuses leaves the record and the grid's link as they were: a
// browsed record stays unedited, and an edit the user began posts the user's value.
TEST_F(GridKeys, APickListChoiceTheFieldRefusesLeavesTheRecordAndTheLinkAsTheyWere) {
    Customise(G);
    TColumnVz* c = G->Columns()->Items(1);
    for (const char16_t* v : {u"5", u"6", u"7"}) c->PickList()->Add(String::fromUtf16(v));
    std::vector<String> errors;
    Application->OnException = [&errors](TObject*, const Exception& E) { errors.push_back(E.Message()); };
    TField* f = T->FieldByName(u"C1"_S);
    for (const bool userEdit : {false, true}) {
        SCOPED_TRACE(userEdit ? "in the user's edit" : "while browsing");
        const Variant before = OnRecordFoursC1(f, userEdit);
        G->ShowEditor();
        Application->ProcessMessages();
        ASSERT_TRUE(G->IsEditorVisible());
        SendKey(QApplication::focusWidget(), Qt::Key_Down, Qt::AltModifier);
        SendKey(QApplication::focusWidget(), Qt::Key_Down);
        const size_t shown = errors.size();
        f->OnValidate = [](TField*) { throw EDatabaseError(u"Значение не принято"_S); };
        SendKey(QApplication::focusWidget(), Qt::Key_Return);
        Application->ProcessMessages();
        f->OnValidate = nullptr;
        EXPECT_EQ(errors.size(), shown + 1) << "the refusal is told";
        EXPECT_EQ(T->State(), userEdit ? dsEdit : dsBrowse);
        EXPECT_FALSE(G->DataLink()->Modified()) << "nothing is left for the record's post to write";
        G->SetEditorMode(false);
        if (T->State() != dsBrowse) T->Post();
        EXPECT_EQ(f->AsVariant(), before);
    }
    Application->OnException = nullptr;
}

TEST_F(GridKeys, DeletingAsksUnlessConfirmationIsOff) {
    Resp.Answer(mrCancel);
    Key(Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(T->RecordCount(), 30);
    ASSERT_EQ(Resp.Calls().size(), 1u);
    EXPECT_EQ(Resp.Calls()[0].Text, u"Delete record?"_S);
    Resp.Answer(mrOk);
    Key(Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(T->RecordCount(), 29);
    G->SetOptions(G->Options() - TDBGridOptions{dgConfirmDelete});
    EXPECT_TRUE(G->ConfirmDelete());
    EXPECT_EQ(Resp.Calls().size(), 2u);
}

// A selection that turning multi-selection off hides goes with it: Ctrl+Delete then takes the
// current record, not the records or cells chosen before.
TEST_F(GridKeys, TurningMultiSelectOffDropsTheSelection) {
    struct Case {
        const char* Name;
        std::function<void()> Select;
    } Cases[] = {
        {"marked records",
         [&] {
             for (int r : {3, 5, 7}) {
                 T->SetRecNo(r);
                 G->SelectedRows()->SetCurrentRowSelected(true);
             }
         }},
        {"a rectangle",
         [&] {
             T->SetRecNo(3);
             G->Selection()->Rect()->Select(0, T->Bookmark(), false);
             T->SetRecNo(7);
             G->Selection()->Rect()->Select(2, T->Bookmark(), true);
         }},
        {"everything", [&] { G->Selection()->SelectAll(); }},
    };
    for (const Case& c : Cases) {
        SCOPED_TRACE(c.Name);
        const int before = T->RecordCount();
        G->SetOptions(G->Options() + TDBGridOptions{dgMultiSelect} - TDBGridOptions{dgConfirmDelete});
        c.Select();
        ASSERT_NE(G->Selection()->SelectionType(), gstNon);
        G->SetOptions(G->Options() - TDBGridOptions{dgMultiSelect});
        EXPECT_EQ(G->Selection()->SelectionType(), gstNon);
        EXPECT_EQ(SelectedCount(), 0);
        T->SetRecNo(10);
        const Variant current = T->FieldByName(u"C0"_S)->Value();
        Key(Qt::Key_Delete, Qt::ControlModifier);
        EXPECT_EQ(T->RecordCount(), before - 1);
        EXPECT_FALSE(T->Locate(u"C0"_S, current, {}));
        for (int kept : {20, 40, 60}) EXPECT_TRUE(T->Locate(u"C0"_S, kept, {})) << kept;
    }
}

// Delete on a check-box cell clears its value rather than deleting the record, unless the field is
// required; Ctrl+Shift+A is no Ctrl+A.
TEST_F(GridKeys, DeleteClearsACheckBoxCellAndCtrlAWantsCtrlAlone) {
    Customise(G);
    G->Columns()->Items(1)->SetCheckboxes(true);
    G->SetSelectedIndex(1);
    TField* f = T->FieldByName(u"C1"_S);
    Key(Qt::Key_Delete);
    EXPECT_TRUE(f->IsNull());
    EXPECT_EQ(T->RecordCount(), 30);
    T->Cancel();
    f->SetRequired(true);
    Key(Qt::Key_Delete);
    EXPECT_FALSE(f->IsNull());
    T->Cancel();

    G->SetOptions(G->Options() + dgMultiSelect);
    Key(Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(SelectedCount(), 0);
    EXPECT_EQ(G->Selection()->SelectionType(), gstNon);
    Key(Qt::Key_A, Qt::ControlModifier);
    EXPECT_NE(G->Selection()->SelectionType(), gstNon);
}

// Without the add-ons' selection routines Ctrl+Delete takes the marked records itself, once asked;
// a marked record a filter hides since is no longer marked and stays.
TEST_F(GridKeys, CtrlDeleteTakesTheMarkedRecordsTheViewStillShows) {
    G->SetOptions(G->Options() + dgMultiSelect);
    G->SetEditActions({geaCopyVz});
    for (int r : {3, 5, 7, 9}) {
        T->SetRecNo(r);
        G->SelectedRows()->SetCurrentRowSelected(true);
    }
    T->SetFilter(u"C0 <> 40"_S);
    T->SetFiltered(true);
    Application->ProcessMessages();
    Resp.Answer(mrOk);
    Key(Qt::Key_Delete, Qt::ControlModifier);
    ASSERT_EQ(Resp.Calls().size(), 1u);
    EXPECT_EQ(Resp.Calls()[0].Text, u"Delete all selected records?"_S);
    T->SetFiltered(false);
    EXPECT_EQ(T->RecordCount(), 27);
    EXPECT_TRUE(T->Locate(u"C0"_S, 40, {})) << "a record the filter hides stays";
    for (int gone : {20, 60, 80}) EXPECT_FALSE(T->Locate(u"C0"_S, gone, {})) << gone;
    EXPECT_EQ(SelectedCount(), 0);
}

// Insert inserts at the current record, appends when only appending is allowed, and does nothing
// when neither is.
TEST_F(GridKeys, InsertInsertsOrAppendsAsTheGridAllows) {
    T->SetRecNo(5);
    Key(Qt::Key_Insert);
    EXPECT_EQ(T->State(), dsInsert);
    EXPECT_EQ(G->Row() - G->TopDataOffset(), 4) << "in place of the current record";
    Key(Qt::Key_Escape);
    EXPECT_EQ(T->State(), dsBrowse);
    G->SetAllowedOperations(TDBGridVzAllowedOperations{alopUpdateVz, alopDeleteVz, alopAppendVz});
    T->SetRecNo(5);
    Key(Qt::Key_Insert);
    EXPECT_EQ(T->State(), dsInsert);
    EXPECT_TRUE(T->Eof()) << "at the end";
    T->Cancel();
    G->SetAllowedOperations(TDBGridVzAllowedOperations{alopUpdateVz, alopDeleteVz});
    Key(Qt::Key_Insert);
    EXPECT_EQ(T->State(), dsBrowse);
    EXPECT_EQ(T->RecordCount(), 30);
}

TEST_F(GridKeys, RightToLeftTheArrowsFollowTheMirroredColumns) {
    G->SetSelectedIndex(3);
    G->SetBiDiMode(bdRightToLeft);
    Application->ProcessMessages();
    Key(Qt::Key_Left);
    EXPECT_EQ(G->SelectedIndex(), 4);
    Key(Qt::Key_Right);
    EXPECT_EQ(G->SelectedIndex(), 3);
}

// Enter ends a search and then acts as Enter: a tab step with dghEnterAsTab. Ctrl+V adds the
// clipboard's text to a running search.
TEST_F(GridKeys, EnterEndsASearchThenStepsAndCtrlVAddsToIt) {
    G->SetOptions(G->Options() - dgEditing);
    G->SetOptionsVz(G->OptionsVz() + TDBGridVzOptions{dghIncSearch, dghEnterAsTab});
    G->SetSelectedIndex(0);
    Key(0, Qt::NoModifier, QStringLiteral("1"));
    ASSERT_TRUE(G->InplaceSearching());
    Clipboard()->SetAsText(u"5"_S);
    Key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(G->Search()->InplaceSearchText(), u"15"_S);
    EXPECT_EQ(T->RecNo(), 16);
    Key(Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    EXPECT_FALSE(G->InplaceSearching());
    EXPECT_EQ(G->SelectedIndex(), 1);
    EXPECT_EQ(T->RecNo(), 16);
}

// With dghPreferIncSearch a typed character searches even in a cell that could be edited; F2 edits.
TEST_F(GridKeys, PreferredSearchTakesTypingAndF2StillEdits) {
    G->SetOptionsVz(G->OptionsVz() + TDBGridVzOptions{dghPreferIncSearch});
    G->SetSelectedIndex(0);
    Key(0, Qt::NoModifier, QStringLiteral("2"));
    EXPECT_TRUE(G->InplaceSearching());
    EXPECT_FALSE(G->IsEditorVisible());
    EXPECT_EQ(T->RecNo(), 3);
    EXPECT_EQ(T->State(), dsBrowse);
    Key(Qt::Key_Escape);
    Key(Qt::Key_F2);
    EXPECT_TRUE(G->IsEditorVisible());
}

// A handler of a key may free the grid (a window closed by it): the key's handling ends there, and
// nothing of the grid is touched after it went.
TEST_F(GridKeys, AHandlerThatFreesTheGridEndsTheKeyThere) {
    struct Case {
        const char* Name;
        std::function<void(TDBGridVz*, std::function<void()>)> Hook;
        int Key;
        QString Text;
    } Cases[] = {
        {"OnKeyDown", [](TDBGridVz* g, auto f) { g->OnKeyDown = [f](TObject*, Word&, TShiftState) { f(); }; }, Qt::Key_Down, {}},
        {"OnKeyPress", [](TDBGridVz* g, auto f) { g->OnKeyPress = [f](TObject*, Char&) { f(); }; }, 0, QStringLiteral("2")},
        {"OnKeyPress of a search", [](TDBGridVz* g, auto f) {
             g->SetOptionsVz(g->OptionsVz() + TDBGridVzOptions{dghPreferIncSearch});
             g->OnKeyPress = [f](TObject*, Char&) { f(); };
         }, 0, QStringLiteral("2")},
        {"OnKeyPress of a check box's space", [](TDBGridVz* g, auto f) {
             g->Columns()->Items(1)->SetCheckboxes(true);
             g->SetSelectedIndex(1);
             g->OnKeyPress = [f](TObject*, Char&) { f(); };
         }, Qt::Key_Space, QStringLiteral(" ")},
        {"OnKeyUp", [](TDBGridVz* g, auto f) { g->OnKeyUp = [f](TObject*, Word&, TShiftState) { f(); }; }, Qt::Key_Control, {}},
        {"OnColExit", [](TDBGridVz* g, auto f) { g->OnColExit = [f](TObject*) { f(); }; }, Qt::Key_Right, {}},
        {"OnColEnter", [](TDBGridVz* g, auto f) { g->OnColEnter = [f](TObject*) { f(); }; }, Qt::Key_Tab, {}},
        // Escape cancels the record's edit; the data set's handler of the cancel frees the grid.
        {"AfterCancel of Escape", [this](TDBGridVz*, auto f) {
             T->Edit();
             T->AfterCancel = [f](TDataSet*) { f(); };
         }, Qt::Key_Escape, {}},
    };
    int n = 0;
    for (const Case& c : Cases) {
        SCOPED_TRACE(c.Name);
        if (G) G->Free();
        G = MakeGrid(u"Freed"_S + IntToStr(++n));
        Customise(G);
        G->SetOptions(G->Options() + dgEditing);
        Application->ProcessMessages();
        G->SetFocus();
        T->First();
        const TWeakRef<TDBGridVz> alive(G);
        int calls = 0;
        c.Hook(G, [&] {
            ++calls;
            TDBGridVz* g = G;
            G = nullptr;
            g->Free();
        });
        // The window lives on until the events in hand are done with: the press and the release
        // both reach it.
        SendKey(alive->Handle(), c.Key, Qt::NoModifier, c.Text);
        Application->ProcessMessages();
        EXPECT_EQ(calls, 1);
        EXPECT_FALSE(alive);
    }
    T->AfterCancel = nullptr;
}

// The exit handler of the column left may take away the column the key was going to (the columns
// built again with fewer, a column hidden): the step ends on the column the grid stands on, with no
// error.
TEST_F(GridKeys, AColumnExitHandlerThatTakesTheNextColumnAwayEndsTheStep) {
    Customise(G);
    G->SetOptions(G->Options() + dgEditing + dgAlwaysShowEditor);
    const struct {
        const char* Name;
        std::function<void(TColumnVz*)> TakeAway;
    } cases[] = {
        {"freed", [](TColumnVz* C) { C->Free(); }},
        {"hidden", [](TColumnVz* C) { C->SetVisible(false); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Customise(G);
        G->SetSelectedIndex(8);
        Application->ProcessMessages();
        TColumnVz* last = G->Columns()->Items(9);
        G->OnColExit = [&](TObject*) {
            if (last) c.TakeAway(std::exchange(last, nullptr));
        };
        const int shown = Resp.MessageCount();
        Key(Qt::Key_Right);
        G->OnColExit = nullptr;
        EXPECT_EQ(last, nullptr) << "the handler ran";
        EXPECT_EQ(Resp.MessageCount(), shown);
        EXPECT_EQ(G->SelectedIndex(), 8);
    }
}

// A grid that cannot be edited asks its dialog for typed characters only while it prefers the
// in-place search (also in row-select mode, where the base grid keeps only the arrows).
TEST_F(GridKeys, APreferredSearchAsksTheDialogForTypedCharacters) {
    G->SetOptions(G->Options() - TDBGridOptions{dgEditing});
    for (const bool rowSelect : {false, true}) {
        G->SetOptions(rowSelect ? G->Options() + TDBGridOptions{dgRowSelect} : G->Options() - TDBGridOptions{dgRowSelect});
        G->SetOptionsVz(G->OptionsVz() - TDBGridVzOptions{dghPreferIncSearch});
        EXPECT_EQ(G->Perform(WM_GETDLGCODE) & DLGC_WANTCHARS, 0) << rowSelect;
        EXPECT_NE(G->Perform(WM_GETDLGCODE) & DLGC_WANTARROWS, 0) << rowSelect;
        G->SetOptionsVz(G->OptionsVz() + TDBGridVzOptions{dghPreferIncSearch});
        EXPECT_NE(G->Perform(WM_GETDLGCODE) & DLGC_WANTCHARS, 0) << rowSelect;
        EXPECT_NE(G->Perform(WM_GETDLGCODE) & DLGC_WANTARROWS, 0) << rowSelect;
    }
}

// A value typed over a sorted or filtered table: the record goes where its new value puts it, or
// out of the view, and the grid's current row stays on the table's current record.
TEST_F(GridKeys, AnEditThatMovesTheRecordLeavesTheGridOnTheTablesRecord) {
    struct Case {
        const char* Name;
        std::function<void()> Arrange;
        const char* Typed;
        int Leaving;  // records that leave the view
    } Cases[] = {
        {"sorted", [&] { T->SetSortOrder(u"C0 DESC"_S); }, "5", 0},
        // to the end of the table: Down from its old row is no step past the end, no new record
        {"sorted to the end", [&] { T->SetSortOrder(u"C0 DESC"_S); }, "-1", 0},
        {"filtered", [&] { T->SetFilter(u"C0 < 100"_S); T->SetFiltered(true); }, "500", 1},
    };
    for (const Case& c : Cases) {
        SCOPED_TRACE(c.Name);
        c.Arrange();
        T->First();
        T->MoveBy(2);
        Application->ProcessMessages();
        const int before = T->RecordCount();
        G->SetSelectedIndex(0);
        for (const char* p = c.Typed; *p; ++p) Key(0, Qt::NoModifier, QString(QChar(*p)));
        ASSERT_TRUE(G->IsEditorVisible());
        Key(Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
        Key(Qt::Key_Down);
        Application->ProcessMessages();
        EXPECT_EQ(T->State(), dsBrowse);
        EXPECT_EQ(T->RecordCount(), before - c.Leaving);
        EXPECT_EQ(G->RowCount() - G->TopDataOffset(), before - c.Leaving);
        EXPECT_EQ(G->Row() - G->TopDataOffset(), T->RecNo() - 1);
        T->SetFiltered(false);
        T->SetSortOrder(String());
    }
}

// Leaving the grid drops a new record nobody typed into; a typed one keeps its value.
TEST_F(GridKeys, LeavingTheGridDropsAnUntouchedNewRecord) {
    auto* other = New<TEdit>(Form);
    other->SetParent(Form);
    other->SetBounds(0, 240, 50, 20);
    auto leave = [&] {
        other->SetFocus();
        Application->ProcessMessages();
    };
    Application->ProcessMessages();
    T->SetRecNo(5);
    Key(Qt::Key_Insert);
    ASSERT_EQ(T->State(), dsInsert);
    leave();
    EXPECT_EQ(T->State(), dsBrowse);
    EXPECT_EQ(T->RecordCount(), 30);

    G->SetFocus();
    Application->ProcessMessages();
    Key(Qt::Key_Insert);
    ASSERT_EQ(T->State(), dsInsert);
    G->SetSelectedIndex(0);
    Key(0, Qt::NoModifier, QStringLiteral("7"));
    ASSERT_TRUE(G->IsEditorVisible());
    leave();
    EXPECT_NE(T->State(), dsBrowse);
    EXPECT_EQ(T->FieldByName(u"C0"_S)->AsInteger(), 7);
}

// A value the field refuses keeps the focus on the grid with the edit still pending; the control
// the user clicked into is neither entered nor left, and the grid is not entered a second time.
TEST_F(GridKeys, AValueRefusedOnLeavingKeepsTheFocusAndTheEdit) {
    QStringList log;
    TEdit* other = OtherEditLogging(log);
    T->FieldByName(u"C0"_S)->OnValidate = [](TField* F) {
        if (F->AsInteger() == 7) throw Exception(u"Недопустимое значение"_S);
    };
    Application->ProcessMessages();
    T->SetRecNo(3);
    G->SetSelectedIndex(0);
    Key(0, Qt::NoModifier, QStringLiteral("7"));
    ASSERT_TRUE(G->IsEditorVisible());
    const int shown = Resp.MessageCount();
    QFocusEvent in(QEvent::FocusIn, Qt::MouseFocusReason);
    QCoreApplication::sendEvent(other->Handle(), &in);
    Application->ProcessMessages();
    EXPECT_TRUE(G->ContainsControl(Form->ActiveControl()));
    EXPECT_TRUE(log.isEmpty()) << log.join(u", ").toStdString();
    EXPECT_EQ(Resp.MessageCount(), shown + 1);
    EXPECT_EQ(T->State(), dsEdit);
    EXPECT_EQ(T->FieldByName(u"C0"_S)->AsInteger(), 20);

    // A value the field takes lets the focus go.
    T->FieldByName(u"C0"_S)->OnValidate = nullptr;
    other->SetFocus();
    Application->ProcessMessages();
    EXPECT_EQ(Form->ActiveControl(), other);
    EXPECT_TRUE(log.contains(QStringLiteral("exit grid")));
    EXPECT_EQ(T->FieldByName(u"C0"_S)->AsInteger(), 7);
}

// The focus leaving the grid while its in-place editor has it: the grid is left once and the other
// control entered once, whether the focus goes by the program or by the window system.
TEST_F(GridKeys, LeavingFromTheEditorLeavesTheGridOnce) {
    QStringList log;
    TEdit* other = OtherEditLogging(log);
    for (const bool bySystem : {false, true}) {
        SCOPED_TRACE(bySystem ? "by the window system" : "by the program");
        G->SetFocus();
        Application->ProcessMessages();
        G->SetSelectedIndex(0);
        Key(0, Qt::NoModifier, QStringLiteral("7"));
        ASSERT_TRUE(G->IsEditorVisible());
        log.clear();
        if (bySystem) {
            QFocusEvent in(QEvent::FocusIn, Qt::MouseFocusReason);
            QCoreApplication::sendEvent(other->Handle(), &in);
        } else {
            other->SetFocus();
        }
        Application->ProcessMessages();
        EXPECT_EQ(Form->ActiveControl(), other);
        EXPECT_EQ(log, QStringList({"exit grid", "enter other"}));
        EXPECT_EQ(T->FieldByName(u"C0"_S)->AsInteger(), 7);
    }
}

// A grid over names, searched by typing on a column that cannot be edited.
class GridSearch : public ::testing::Test {
protected:
    void SetUp() override {
        Form = New<TForm>(nullptr);
        Form->SetBorderStyle(bsNone);
        Form->SetBounds(0, 0, 400, 240);
        T = New<TMemTableVz>(Form);
        T->FieldDefs()->Add(u"Name"_S, ftWideString, 30);
        T->CreateDataSet();
        for (const char16_t* s : {u"Петров", u"Иванов", u"Ивашкин", u"Сидоров", u"иволгин"})
            T->AppendRecord({Variant(String::fromUtf16(s))});
        T->First();
        Src = New<TDataSource>(Form);
        Src->SetDataSet(T);
        G = New<TDBGridVz>(Form);
        G->SetBounds(0, 0, 400, 240);
        G->SetParent(Form);
        G->SetDataSource(Src);
        G->SetOptionsVz(G->OptionsVz() + TDBGridVzOptions{dghIncSearch});
        G->SetOptions(G->Options() - TDBGridOptions{dgEditing});
        Form->Show();
        G->SetFocus();
        Application->ProcessMessages();
    }
    void TearDown() override {
        FreeAndNil(Form);
        Application->ProcessMessages();
    }
    void Type(const String& S) {
        for (QChar c : S) SendKey(G->Handle(), 0, Qt::NoModifier, QString(c));
    }
    // The name of the current record of the table the grid shows.
    String Name() { return Src->DataSet()->FieldByName(u"Name"_S)->AsString(); }
    TForm* Form = nullptr;
    TMemTableVz* T = nullptr;
    TDataSource* Src = nullptr;
    TDBGridVz* G = nullptr;
};

TEST_F(GridSearch, TypedLettersFindTheRecordAndTakeItsCase) {
    Type(u"ив"_S);
    EXPECT_TRUE(G->InplaceSearching());
    EXPECT_EQ(Name(), u"Иванов"_S);
    EXPECT_EQ(G->Search()->InplaceSearchText(), u"Ив"_S);
    EXPECT_FALSE(G->IsEditorVisible());
    Type(u"аш"_S);
    EXPECT_EQ(Name(), u"Ивашкин"_S);
    EXPECT_EQ(G->Search()->InplaceSearchText(), u"Иваш"_S);
    // A letter that matches nothing is dropped and the search goes on.
    Type(u"я"_S);
    EXPECT_EQ(G->Search()->InplaceSearchText(), u"Иваш"_S);
    EXPECT_TRUE(G->InplaceSearching());
    // Backspace shortens the text; Ctrl+Enter goes to the next match of what is left.
    SendKey(G->Handle(), Qt::Key_Backspace, Qt::NoModifier, QStringLiteral("\b"));
    SendKey(G->Handle(), Qt::Key_Backspace, Qt::NoModifier, QStringLiteral("\b"));
    EXPECT_EQ(G->Search()->InplaceSearchText(), u"Ив"_S);
    SendKey(G->Handle(), Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(Name(), u"иволгин"_S);
    // Enter ends the search.
    SendKey(G->Handle(), Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    EXPECT_FALSE(G->InplaceSearching());
    EXPECT_TRUE(G->Search()->InplaceSearchText().isEmpty());
    EXPECT_EQ(T->State(), dsBrowse);
}

TEST_F(GridSearch, CtrlFStartsASearchWithoutTimeOutAndASecondOneOpensTheFindDialog) {
    int dialogs = 0;
    ExecuteDBGridVzFindDialogProc = [&](TCustomDBGridVz*, const String&, const String&, bool) { ++dialogs; };
    SendKey(G->Handle(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(G->InplaceSearching());
    EXPECT_EQ(dialogs, 0);
    SendKey(G->Handle(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_FALSE(G->InplaceSearching());
    EXPECT_EQ(dialogs, 1);
    ExecuteDBGridVzFindDialogProc = nullptr;
}

// A search typed in place stands on the record it found. A key, a click or the program moving the
// record elsewhere ends it, even one without time-out, and the next letter starts a search of its
// own; a walk over the records that comes back before the grid hears of it (as a report over the
// marked records does) is no move, and the letters go on. Over the table's rows and over the data
// link's buffer alike.
TEST_F(GridSearch, TheRecordMovedElsewhereEndsTheSearchAWalkBackDoesNot) {
    auto clickRecord = [&](int RecNo) {
        const TRect r = G->CellRect(G->DataColToGridCol(0), G->TopDataOffset() + RecNo - 1);
        sdelka::test::Click(G, QPointF(r.Left + 5, r.Top + r.Height() / 2));
    };
    struct Case {
        const char* What;
        std::function<void()> Move;
        bool Ends;
    } cases[] = {
        {"Down", [&] { SendKey(G->Handle(), Qt::Key_Down); }, true},
        {"a click on another record", [&] { clickRecord(4); }, true},
        {"the program's First", [&] { T->First(); }, true},
        {"a Locate", [&] { T->Locate(u"Name"_S, Variant(u"Ивашкин"_S), {}); }, true},
        {"a filter that hides the record",
         [&] {
             T->SetFilter(u"Name <> 'Иванов'"_S);
             T->SetFiltered(true);
         },
         true},
        {"the grid shown another table of the same names",
         [&] {
             auto* other = New<TMemTableVz>(Form);
             other->FieldDefs()->Add(u"Name"_S, ftWideString, 30);
             other->CreateDataSet();
             for (const char16_t* s : {u"Иванов", u"Сидоров"}) other->AppendRecord({Variant(String::fromUtf16(s))});
             other->First();
             Src->SetDataSet(other);
         },
         true},
        {"a walk that comes back",
         [&] {
             const TBookmark back = T->Bookmark();
             T->DisableControls();
             T->First();
             T->Last();
             T->GotoBookmark(back);
             T->EnableControls();
         },
         false},
    };
    for (const bool rows : {true, false}) {
        G->SetTryUseMemTableInt(rows);
        ASSERT_EQ(TDBGridVzTestAccess::MemTableRowMode(G), rows);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.What) + (rows ? ", table rows" : ", link buffer"));
            Src->SetDataSet(T);
            T->SetFiltered(false);
            T->First();
            Application->ProcessMessages();
            SendKey(G->Handle(), Qt::Key_F, Qt::ControlModifier);
            Type(u"ив"_S);
            ASSERT_EQ(Name(), u"Иванов"_S);
            ASSERT_TRUE(G->InplaceSearching());
            c.Move();
            Application->ProcessMessages();
            EXPECT_EQ(G->InplaceSearching(), !c.Ends);
            if (c.Ends) {
                EXPECT_TRUE(G->Search()->InplaceSearchText().isEmpty());
                // "с" alone finds Сидоров; after the old letters "Ивс" would find nothing.
                Type(u"с"_S);
                EXPECT_EQ(Name(), u"Сидоров"_S);
            } else {
                EXPECT_EQ(Name(), u"Иванов"_S);
                // "аш" goes on from "Ив" to Ивашкин; on its own it would find nothing.
                Type(u"аш"_S);
                EXPECT_EQ(Name(), u"Ивашкин"_S);
                EXPECT_EQ(G->Search()->InplaceSearchText(), u"Иваш"_S);
            }
            SendKey(G->Handle(), Qt::Key_Escape);
            ASSERT_FALSE(G->InplaceSearching());
        }
    }
}

// A search without time-out ends when the table closes: letters typed after it opens again start
// a search of their own.
TEST_F(GridSearch, ATableClosedEndsTheSearchItsLettersWereFor) {
    SendKey(G->Handle(), Qt::Key_F, Qt::ControlModifier);
    Type(u"ив"_S);
    ASSERT_TRUE(G->InplaceSearching());
    ASSERT_EQ(G->Search()->InplaceSearchText(), u"Ив"_S);
    T->Close();
    EXPECT_FALSE(G->InplaceSearching());
    EXPECT_TRUE(G->Search()->InplaceSearchText().isEmpty());
    T->Open();
    Application->ProcessMessages();
    Type(u"с"_S);
    EXPECT_TRUE(G->InplaceSearching());
    EXPECT_EQ(G->Search()->InplaceSearchText(), u"С"_S);
    EXPECT_EQ(Name(), u"Сидоров"_S);
}

// The typed search asks the behaviour centre (an application's handler first) with the busy cursor
// showing, and gives the cursor back after.
TEST_F(GridSearch, TheSearchLooksUnderTheBusyCursor) {
    TDBGridVzCenter* centre = DBGridVzCenter();
    std::vector<TCursor> seen;
    String asked;
    centre->OnLocateText = [&](IFilterHostGridVz*, const String&, const String& Text, TLocateTextOptionsVz,
                               TLocateTextDirectionVz, TLocateTextMatchingVz, TLocateTextTreeFindRangeVz) {
        seen.push_back(Screen->Cursor());
        asked = Text;
        return false;
    };
    Screen->SetCursor(crDefault);
    Type(u"и"_S);
    centre->OnLocateText = nullptr;
    EXPECT_EQ(seen, std::vector<TCursor>{crHourGlass});
    EXPECT_EQ(asked, u"и"_S);
    EXPECT_EQ(Screen->Cursor(), crDefault);
    EXPECT_TRUE(G->InplaceSearching());
}

TEST_F(GridKeys, KeptBookmarkComesBackToItsRowAndAFailedKeepLeavesTheRecord) {
    G->SetFocus();
    T->SetRecNo(12);
    Application->ProcessMessages();
    const int offset = G->Row() - G->TopRow();
    G->SaveBookmark();
    T->First();
    G->RestoreBookmark();
    EXPECT_EQ(T->RecNo(), 12);
    EXPECT_EQ(G->Row() - G->TopRow(), offset);
    // Over the data link's window (no memory-table rows): a key field that does not exist raises,
    // and the data set stays on its record.
    G->SetTryUseMemTableInt(false);
    Application->ProcessMessages();
    T->SetRecNo(7);
    EXPECT_THROW(G->SaveVertPos(u"NOPE"_S), Exception);
    EXPECT_EQ(T->RecNo(), 7);
    G->SaveVertPos(u"C0"_S);
    EXPECT_EQ(T->RecNo(), 7);
    T->First();
    G->RestoreVertPos(u"C0"_S);
    EXPECT_EQ(T->RecNo(), 7);
}

// A kept record that a filter has since hidden is not gone back to: the grid stays where it is.
TEST_F(GridKeys, AKeptRecordHiddenByAFilterSinceLeavesThePositionAlone) {
    T->SetRecNo(12);
    Application->ProcessMessages();
    G->SaveBookmark();
    T->SetFilter(u"C0 <> 110"_S);
    T->SetFiltered(true);
    T->SetRecNo(4);
    Application->ProcessMessages();
    EXPECT_NO_THROW(G->RestoreBookmark());
    EXPECT_EQ(T->FieldByName(u"C0"_S)->AsInteger(), 30);
    EXPECT_EQ(T->RecordCount(), 29);
}

TEST(GridRecalc, RowHeightsFitWholeTextLinesAndScaledWidthsKeepTheirSum) {
    struct Case {
        int Height, Text, Border, Fitted;
    } Cases[] = {{27, 13, 3, 29}, {18, 13, 3, 16}, {16, 13, 3, 16}, {10, 13, 3, 16}, {22, 13, 3, 16}, {23, 13, 3, 29}};
    for (const Case& c : Cases) EXPECT_EQ(FitRowHeightToTextVz(c.Height, c.Text, c.Border), c.Fitted) << c.Height;
    std::vector<int> w{33, 33, 33};
    ScaleWidthsCumulativeVz(w, 3, 2);
    EXPECT_EQ(w, (std::vector<int>{50, 49, 50}));
}

// An application's Edit menu (the standard edit actions) works on the focused grid: each action is
// enabled and runs as the grid's edit-action set allows it and its check passes, and its shortcut
// runs it once. The clipboard routines are the add-ons'; here they only say that they ran.
TEST_F(GridKeys, TheStandardEditActionsFollowTheGridsEditActions) {
    std::vector<std::string> ran;
    auto note = [&ran](const char* Name) {
        return [&ran, Name](TCustomDBGridVz*) { ran.push_back(Name); };
    };
    DBGridVzCopySelectionRoutine = note("copy");
    DBGridVzCutSelectionRoutine = note("cut");
    DBGridVzPasteSelectionRoutine = note("paste");
    DBGridVzDeleteSelectionRoutine = note("delete");
    G->SetOptions(G->Options() + dgMultiSelect);
    Clipboard()->SetAsText(u"7"_S);
    auto* list = New<TActionList>(Form);
    auto make = [&]<class A>(A*) {
        A* a = New<A>(Form);
        a->SetActionList(list);
        return a;
    };
    struct Case {
        TCustomAction* Action;
        TDBGridVzEditAction Flag;
        const char* Ran;  // nullptr: select all, which selects
    } cases[] = {
        {make(static_cast<TEditCopy*>(nullptr)), geaCopyVz, "copy"},
        {make(static_cast<TEditCut*>(nullptr)), geaCutVz, "cut"},
        {make(static_cast<TEditPaste*>(nullptr)), geaPasteVz, "paste"},
        {make(static_cast<TEditDelete*>(nullptr)), geaDeleteVz, "delete"},
        {make(static_cast<TEditSelectAll*>(nullptr)), geaSelectAllVz, nullptr},
    };
    const TDBGridVzEditActions everything{geaCutVz, geaCopyVz, geaPasteVz, geaDeleteVz, geaSelectAllVz};
    ASSERT_EQ(Screen->ActiveControl(), G);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Ran ? c.Ran : "select all");
        // The flag off: the action finds no one to take it.
        G->SetEditActions(everything - c.Flag);
        G->Selection()->SelectAll();
        ran.clear();
        UpdateAllActions();
        EXPECT_FALSE(c.Action->Enabled());
        EXPECT_FALSE(c.Action->Execute());
        EXPECT_TRUE(ran.empty());
        // The flag on: enabled while its check passes, and it runs.
        G->SetEditActions(TDBGridVzEditActions{c.Flag});
        if (!c.Ran) G->Selection()->Clear();
        UpdateAllActions();
        EXPECT_TRUE(c.Action->Enabled());
        EXPECT_TRUE(c.Action->Execute());
        if (c.Ran) {
            EXPECT_EQ(ran, std::vector<std::string>{c.Ran});
        } else {
            EXPECT_EQ(G->Selection()->SelectionType(), gstAll);
        }
    }
    // Cut and delete need a selection to work on.
    G->SetEditActions(everything);
    G->Selection()->Clear();
    UpdateAllActions();
    EXPECT_TRUE(cases[0].Action->Enabled());
    EXPECT_FALSE(cases[1].Action->Enabled());
    EXPECT_FALSE(cases[3].Action->Enabled());
    // Paste needs something to paste and a data set that takes it.
    Clipboard()->Clear();
    UpdateAllActions();
    EXPECT_FALSE(cases[2].Action->Enabled());
    // The shortcut runs the action once: the grid does not copy a second time.
    cases[0].Action->SetShortCut(ShortCut('C', TShiftState{ssCtrl}));
    ran.clear();
    Key(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(ran, std::vector<std::string>{"copy"});
    // Focus elsewhere: the grid's actions are not the focused edit's.
    auto* edit = New<TEdit>(Form);
    edit->SetParent(Form);
    edit->SetFocus();
    Application->ProcessMessages();
    G->Selection()->SelectAll();
    ran.clear();
    UpdateAllActions();
    EXPECT_FALSE(cases[0].Action->Enabled()) << "nothing selected in the edit";
    EXPECT_FALSE(cases[1].Action->Execute());
    EXPECT_TRUE(ran.empty());
}

// While its cell editor types, the grid's own window does not hold the keyboard: the Edit menu's
// actions leave the grid's selection alone, and their shortcut's key goes on to the editor.
TEST_F(GridKeys, TheStandardEditActionsLeaveTheGridWhileItsEditorTypes) {
    std::vector<std::string> ran;
    DBGridVzCopySelectionRoutine = [&ran](TCustomDBGridVz*) { ran.push_back("copy"); };
    auto* list = New<TActionList>(Form);
    auto* copy = New<TEditCopy>(Form);
    copy->SetActionList(list);
    copy->SetShortCut(ShortCut('C', TShiftState{ssCtrl}));
    G->SetEditActions(TDBGridVzEditActions{geaCopyVz});
    G->SetOptions(G->Options() + dgEditing - dgRowSelect);
    G->SetEditorMode(true);
    Application->ProcessMessages();
    ASSERT_TRUE(G->InplaceEditor() && G->InplaceEditor()->Visible());
    ASSERT_TRUE(G->InplaceEditor()->Focused());
    EXPECT_EQ(Screen->ActiveControl(), G);
    UpdateAllActions();
    EXPECT_FALSE(copy->Execute());
    SendKey(QApplication::focusWidget(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_TRUE(ran.empty());
    // Closed, the grid's window has the keyboard again and the action is the grid's.
    G->SetEditorMode(false);
    Application->ProcessMessages();
    EXPECT_TRUE(copy->Execute());
    EXPECT_EQ(ran, std::vector<std::string>{"copy"});
    DBGridVzCopySelectionRoutine = nullptr;
}

TEST_F(GridKeys, TitleFilterButtonTakesAtMostHalfTheCell) {
    TRect button;
    const TRect cell{100, 0, 140, 20};
    EXPECT_TRUE(G->GetTitleFilterButtonRect(TPoint{138, 10}, cell, button));
    EXPECT_LE(button.Right - button.Left, 20);
    EXPECT_EQ(button.Right, G->OptionsVz().Contains(dghFixed3D) ? 139 : 140);
    EXPECT_FALSE(G->GetTitleFilterButtonRect(TPoint{102, 10}, cell, button));
}

}  // namespace

namespace {
// Selecting keys over a table without records select nothing and raise nothing, with the table's
// rows or the data link's: Shift+Right and Shift+End draw no rectangle over no records.
// A point typed in a number column becomes the locale's decimal separator before anything sees it.
TEST_F(GridKeys, APointTypedInANumberColumnBecomesTheDecimalSeparator) {
    const Char was = FormatSettings.DecimalSeparator;
    FormatSettings.DecimalSeparator = u',';
    QString seen;
    G->OnKeyPress = [&seen](TObject*, Char& K) { seen += K; };
    Key(Qt::Key_Period, Qt::NoModifier, QStringLiteral("."));
    FormatSettings.DecimalSeparator = was;
    // The grid and then the editor it opens report the key; neither sees the point.
    ASSERT_FALSE(seen.isEmpty());
    EXPECT_EQ(seen, QString(seen.size(), QChar(u','))) << seen.toStdString();
}

TEST_F(GridKeys, SelectingKeysOverAnEmptyTableSelectNothing) {
    G->SetOptions(G->Options() + dgMultiSelect - dgEditing);
    std::vector<String> errors;
    Application->OnException = [&errors](TObject*, const Exception& E) { errors.push_back(E.Message()); };
    T->EmptyTable();
    for (const bool tableRows : {true, false}) {
        for (const bool rowSelect : {false, true}) {
            SCOPED_TRACE(::testing::Message() << (tableRows ? "table rows" : "data link rows")
                                              << (rowSelect ? ", row select" : ""));
            G->SetTryUseMemTableInt(tableRows);
            G->SetOptions(rowSelect ? G->Options() + dgRowSelect : G->Options() - dgRowSelect);
            Application->ProcessMessages();
            const struct {
                int Key;
                Qt::KeyboardModifiers Mods;
            } keys[] = {{Qt::Key_Down, Qt::ShiftModifier},
                        {Qt::Key_Up, Qt::ShiftModifier},
                        {Qt::Key_PageDown, Qt::ShiftModifier},
                        {Qt::Key_End, Qt::ShiftModifier | Qt::ControlModifier},
                        {Qt::Key_Home, Qt::ShiftModifier | Qt::ControlModifier},
                        {Qt::Key_PageDown, Qt::ShiftModifier | Qt::ControlModifier},
                        {Qt::Key_Right, Qt::ShiftModifier},
                        {Qt::Key_End, Qt::ShiftModifier},
                        {Qt::Key_A, Qt::ControlModifier},
                        {Qt::Key_C, Qt::ControlModifier},
                        {Qt::Key_Delete, Qt::ControlModifier}};
            for (const auto& k : keys) {
                Key(Qt::Key_Escape);
                Key(k.Key, k.Mods);
                EXPECT_EQ(G->SelectedRows()->Count(), 0) << k.Key;
                EXPECT_EQ(G->Selection()->SelectionType(), gstNon) << k.Key;
            }
            EXPECT_EQ(T->RecordCount(), 0);
            EXPECT_EQ(T->State(), dsBrowse);
        }
    }
    EXPECT_TRUE(errors.empty()) << (errors.empty() ? std::string() : errors.front().toStdString());
    Application->OnException = nullptr;
}
}  // namespace

namespace {
// Footer rows taller than a data row (a larger footer font) leave the data link as many records
// as show whole above them: the last record Down reaches is not under the footers.
TEST_F(GridKeys, TallFootersLeaveTheDataLinkOnlyTheRowsShownAboveThem) {
    G->SetTryUseMemTableInt(false);
    G->SetFooterRowCount(2);
    G->FooterFont()->SetSize(G->Font()->Size() * 3);
    Application->ProcessMessages();
    ASSERT_GT(G->RowHeights(G->RowCount()), G->RowHeights(G->TopDataOffset()));
    for (int i = 0; i < G->DataLink()->RecordCount() + 2; ++i) Key(Qt::Key_Down);
    const TRect current = G->CellRect(1, G->Row());
    EXPECT_FALSE(current.IsEmpty());
    EXPECT_LE(current.Bottom, G->CellRect(1, G->RowCount()).Top);
}
}  // namespace

namespace {
// The view position kept by a key of two fields comes back after the table is sorted the other way:
// the record is current again, as far below the top row as it was.
TEST_F(GridKeys, AViewPositionKeptByTwoKeyFieldsComesBackAfterASort) {
    T->SetRecNo(12);
    Application->ProcessMessages();
    const int offset = G->Row() - G->TopRow();
    G->SaveVertPos(u"C0;C1"_S);
    T->SetSortOrder(u"C0 DESC"_S);
    T->First();
    Application->ProcessMessages();
    G->RestoreVertPos(u"C0;C1"_S);
    EXPECT_EQ(T->FieldByName(u"C0"_S)->AsInteger(), 110);
    EXPECT_EQ(G->Row() - G->TopRow(), offset);
    T->SetSortOrder(String());
}

// Keeping and restoring the view position moves the table, whose scroll handler may free the grid
// (a window closed by it), over the memory table's rows and over the data link's window alike:
// the call ends there and the table stays on the record it reached.
TEST_F(GridKeys, AKeptViewPositionWhoseScrollHandlerFreesTheGridEndsThere) {
    enum TWay { wSave, wRestore };
    const struct {
        const char* Name;
        bool MemRows;
        TWay Way;
    } cases[] = {{"save over the window", false, wSave},
                 {"restore over the window", false, wRestore},
                 {"restore over the rows", true, wRestore}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        if (!G) G = MakeGrid(u"Grid1"_S);
        G->SetTryUseMemTableInt(c.MemRows);
        Application->ProcessMessages();
        T->SetRecNo(12);
        Application->ProcessMessages();
        if (c.Way == wRestore) {
            G->SaveVertPos(u"C0"_S);
            T->First();
            Application->ProcessMessages();
        }
        const TWeakRef<TDBGridVz> alive(G);
        int reached = -1;
        T->AfterScroll = [this, &reached](TDataSet*) {
            if (!G) return;
            reached = T->FieldByName(u"C0"_S)->AsInteger();
            std::exchange(G, nullptr)->Free();
        };
        if (c.Way == wSave) G->SaveVertPos(u"C0"_S);
        else G->RestoreVertPos(u"C0"_S);
        T->AfterScroll = nullptr;
        EXPECT_FALSE(alive);
        EXPECT_GT(reached, 0);
        EXPECT_EQ(T->FieldByName(u"C0"_S)->AsInteger(), reached);
    }
}

// The grid's OnEnter or OnExit handler frees it (its window closed by it) as the focus comes in,
// as a field asks for the focus (a message about its value) or as the focus goes to another
// control: the focus change ends there.
TEST(GridFocusFreed, AGridFreedByItsFocusHandlerEndsTheFocusChange) {
    enum TWay { wEnter, wByField, wExit };
    const std::pair<const char*, TWay> cases[] = {{"enter", wEnter}, {"a field asks for the focus", wByField}, {"exit", wExit}};
    for (const auto& [name, way] : cases) {
        SCOPED_TRACE(name);
        TOwned<TForm> form = NewOwned<TForm>(nullptr);
        form->SetBounds(0, 0, 400, 300);
        auto* t = New<TMemTableVz>(form.get());
        t->FieldDefs()->Add(u"C0"_S, ftInteger);
        t->FieldDefs()->Add(u"C1"_S, ftInteger);
        t->CreateDataSet();
        t->AppendRecord({Variant(1), Variant(2)});
        auto* src = New<TDataSource>(form.get());
        src->SetDataSet(t);
        TDBGridVz* g = New<TDBGridVz>(form.get());
        g->SetBounds(0, 0, 400, 200);
        g->SetParent(form.get());
        g->SetDataSource(src);
        auto* other = New<TEdit>(form.get());
        other->SetBounds(0, 240, 50, 20);
        other->SetParent(form.get());
        form->Show();
        (way == wExit ? g : static_cast<TWinControl*>(other))->SetFocus();
        Application->ProcessMessages();
        const TWeakRef<TDBGridVz> alive(g);
        (way == wExit ? g->OnExit : g->OnEnter) = [&g](TObject*) { std::exchange(g, nullptr)->Free(); };
        if (way == wEnter) g->SetFocus();
        else if (way == wByField) t->FieldByName(u"C1"_S)->FocusControl();
        else other->SetFocus();
        Application->ProcessMessages();
        EXPECT_FALSE(alive);
    }
}

}  // namespace

// The data grid showing its grouping: one level on a hidden column of an in-memory table and a
// footer with a fixed text and sums, as the wage summaries set it up.
#include "groupsgridfixture.h"
#include "tests/grid/dbgrid/dbgridtestaccess.h"
#include "grid/base/toolsvz.h"
#include "grid/core/bmlistvz.h"
#include "grid/dbgrid/dbgridvz.h"
#include "grid/dbgrid/gridcentervz.h"
#include "grid/dbmodel/gridselectvz.h"
#include "grid/dbgrid/groupsgridvz.h"
#include "grid/dbgrid/textsearchgridvz.h"
#include "grid/dbmodel/gridselectvz.h"
#include "grid/dbmodel/grouptreevz.h"
#include "grid/memtable/memtablevz.h"
#include "platform/db/datasource.h"
#include "platform/db/fields.h"
#include "platform/gui/clipbrd.h"
#include "platform/gui/forms.h"
#include "platform/gui/graphics.h"
#include "platform/gui/imaging.h"
#include "platform/rtl/exceptions.h"
#include "support/input.h"

#include <gtest/gtest.h>

#include <QDir>
#include <algorithm>
#include <functional>
#include <map>
#include <utility>
#include <vector>
#include <QImage>
#include <QWidget>

namespace {

// The group indent of the first column is part of the width the fitted columns share: they end at
// the window's right edge, not past it.
TEST_F(GroupsGridFixture, FittedColumnsLeaveRoomForTheGroupIndent) {
    ASSERT_GT(G->ExtraFirstColumnWidth(), 0);
    G->SetAutoFitColWidths(true);
    Application->ProcessMessages();
    int right = 0;
    for (int i = 0; i < G->ColCount(); ++i) right += G->ColWidths(i);
    EXPECT_EQ(right, G->GridClientWidth());
    EXPECT_FALSE(G->HorzScrollBar()->IsScrollBarShowing());
}

TEST_F(GroupsGridFixture, RowsFollowTheGroupTreeAndItsFooters) {
    // Groups start collapsed: one row per group, sorted by the key.
    ASSERT_TRUE(G->GroupingWorks());
    EXPECT_EQ(G->RowCount(), G->TopDataOffset() + 2);
    EXPECT_EQ(Rows(), "Номенкл. гр.: Валы (3) / Номенкл. гр.: Втулки (2)");
    // The first column makes room for the group indent.
    EXPECT_EQ(G->ExtraFirstColumnWidth(), 18);

    // Expanding a group shows its records and its footer.
    Tree()->Root()->Items(0)->SetExpanded(true);
    EXPECT_EQ(G->RowCount(), G->TopDataOffset() + 6);
    EXPECT_EQ(Rows(), "Номенкл. гр.: Валы (3) / r / r / r / ИТОГО:|275 / Номенкл. гр.: Втулки (2)");

    // A record edited in the table moves to its new group and both sums follow at once.
    T->First();
    ASSERT_EQ(T->FieldByName(u"NAME"_S)->AsString(), u"Втулка 12"_S);
    T->Edit();
    T->FieldByName(u"NG"_S)->SetAsString(u"Валы"_S);
    T->Post();
    EXPECT_EQ(Rows(), "Номенкл. гр.: Валы (4) / r / r / r / r / ИТОГО:|375 / Номенкл. гр.: Втулки (1)");

    // Reading a record row enters its record; leaving drops it.
    G->InstantReadEnterRow(2);
    EXPECT_EQ(G->InstantReadCurDataNode(), G->GroupDataNodeOfRow(2));
    EXPECT_EQ(G->Columns()->Items(1)->Field()->AsString(), u"Вал 40"_S);
    G->InstantReadLeaveRow();
    EXPECT_EQ(G->InstantReadCurDataNode(), nullptr);

    // Without grouping the grid shows the records again.
    G->DataGrouping()->SetActive(false);
    EXPECT_FALSE(G->GroupingWorks());
    EXPECT_EQ(G->RowCount(), G->TopDataOffset() + 5);
    EXPECT_EQ(G->ExtraFirstColumnWidth(), 0);
}

// Records moved by the indicator in a grouped grid go to the record shown in the drop row (the
// grid's rows count group and footer rows besides records); a group or footer row takes none.
TEST_F(GroupsGridFixture, RecordsMoveToTheRecordOfTheDropRow) {
    Tree()->Root()->Items(0)->SetExpanded(true);
    ASSERT_EQ(Rows(), "Номенкл. гр.: Валы (3) / r / r / r / ИТОГО:|275 / Номенкл. гр.: Втулки (2)");
    auto names = [this] {
        std::string s;
        for (int r = 1; r <= 3; ++r) {
            G->InstantReadEnterRow(r);
            s += (s.empty() ? "" : " ") + G->Columns()->Items(1)->Field()->AsString().toStdString();
            G->InstantReadLeaveRow();
        }
        return s;
    };
    ASSERT_EQ(names(), "Вал 40 Вал 60 Вал 80");
    TBookmarkListVz* moved = New<TBookmarkListVz>(nullptr);
    G->InstantReadEnterRow(1);
    moved->AppendItem(T->Bookmark());
    G->InstantReadLeaveRow();
    std::vector<int> asked;
    G->OnMoveRecords = [&](TObject*, TBMListVz*, int ToRecNo, int, bool) {
        asked.push_back(ToRecNo);
        return false;
    };
    for (int row : {0, 3, 4}) G->MoveDataRows(moved, row, -1, true);
    EXPECT_EQ(asked, std::vector<int>{5}) << "the record number of Вал 80, the table's fifth";
    G->OnMoveRecords = nullptr;
    EXPECT_FALSE(G->MoveDataRows(moved, 4, -1, true)) << "a footer row";
    ASSERT_TRUE(G->MoveDataRows(moved, 3, -1, false));
    EXPECT_EQ(Rows(), "Номенкл. гр.: Валы (3) / r / r / r / ИТОГО:|275 / Номенкл. гр.: Втулки (2)");
    EXPECT_EQ(names(), "Вал 60 Вал 80 Вал 40");
    moved->Free();
}

TEST_F(GroupsGridFixture, PaintsGroupAndFooterRows) {
    Tree()->Root()->Items(0)->SetExpanded(true);
    G->Invalidate();
    const QImage img = sdelka::test::GrabClient(G);
    const QString dir = QDir::temp().filePath(QStringLiteral("sdelka-dbgrid"));
    QDir().mkpath(dir);
    img.save(dir + QStringLiteral("/grouping.png"));
    // The group row's fill is the level's colour, the record row's indent the grid's colour.
    EXPECT_FALSE(img.isNull());
}

// A group row or footer shows no record, so none is the current record's row, even the current
// grid row; the indicator's arrow still marks the current row, a group row as a record row.
TEST_F(GroupsGridFixture, TheCurrentGroupRowShowsNoRecordButTheArrow) {
    Tree()->Root()->Items(0)->SetExpanded(true);
    ASSERT_EQ(Rows(), "Номенкл. гр.: Валы (3) / r / r / r / ИТОГО:|275 / Номенкл. гр.: Втулки (2)");
    const int top = G->TopDataOffset();
    auto blackInStrip = [this](const QImage& Img, int Row) {
        const TRect r = G->CellRect(0, Row);
        int n = 0;
        for (int y = r.Top + 1; y < r.Bottom - 2; ++y)
            for (int x = r.Right - 11; x < r.Right - 2; ++x)
                if ((Img.pixel(x, y) & 0xFFFFFF) == 0) ++n;
        return n;
    };
    const struct {
        int DataRow;
        std::vector<bool> Current;
    } cases[] = {{0, {false, false, false, false, false}},
                 {1, {false, true, false, false, false}},
                 {4, {false, false, false, false, false}}};
    for (const auto& c : cases) {
        G->MoveCurrentCell(G->Col(), top + c.DataRow, false, false);
        Application->ProcessMessages();
        ASSERT_EQ(G->Row(), top + c.DataRow);
        for (int r = 0; r < 5; ++r) EXPECT_EQ(G->IsCurrentDataRow(r), c.Current[size_t(r)]) << c.DataRow << ":" << r;
        G->Invalidate();
        const QImage img = sdelka::test::GrabClient(G);
        for (int r = 0; r < 5; ++r) {
            if (r == c.DataRow) {
                EXPECT_GT(blackInStrip(img, top + r), 10) << "the arrow on row " << r;
            } else {
                EXPECT_EQ(blackInStrip(img, top + r), 0) << c.DataRow << ": no arrow on row " << r;
            }
        }
    }
}

}  // namespace

namespace {

TEST_F(GroupsGridFixture, KeysExpandAndCollapseTheCurrentGroup) {
    const int top = G->TopDataOffset();
    G->MoveCurrentCell(G->Col(), top, false, false);
    // The grid's move puts the data set on the record that started the group.
    EXPECT_EQ(T->FieldByName(u"NAME"_S)->AsString(), u"Вал 40"_S);
    struct Case {
        Word Key;
        TShiftState Shift;
        int Rows;
    } Cases[] = {
        {VK_RIGHT, {}, 6}, {VK_RIGHT, {}, 6}, {VK_SUBTRACT, {}, 2}, {VK_ADD, {}, 6}, {VK_LEFT, {}, 2},
        {VK_RIGHT, TShiftState{ssCtrl}, 2},  // not a group key: the grid's own
        {VK_MULTIPLY, {}, 6}, {VK_MULTIPLY, {}, 2},
    };
    for (const Case& c : Cases) {
        Word key = c.Key;
        G->GridKeyDown(key, c.Shift);
        EXPECT_EQ(G->RowCount() - top, c.Rows) << c.Key;
    }
    // Ctrl with the numeric pad opens and closes every group of the level.
    Word key = VK_ADD;
    G->GridKeyDown(key, TShiftState{ssCtrl});
    const int all = G->RowCount() - top;
    EXPECT_GT(all, 6) << "every group open";
    key = VK_SUBTRACT;
    G->GridKeyDown(key, TShiftState{ssCtrl});
    EXPECT_EQ(G->RowCount() - top, 2);
    key = VK_MULTIPLY;
    G->GridKeyDown(key, TShiftState{ssCtrl});
    EXPECT_EQ(G->RowCount() - top, all);
    // Tab on a group row steps to the next row, which is a record here, at the first tab column.
    G->MoveCurrentCell(G->Col(), top, false, false);
    key = VK_TAB;
    G->GridKeyDown(key, {});
    EXPECT_EQ(G->Row(), top + 1);
    ASSERT_NE(G->DataGrouping()->CurDataNode(), nullptr);
    EXPECT_EQ(G->DataGrouping()->CurDataNode()->NodeType(), dntDataSetRecordVz);
    EXPECT_EQ(G->SelectedIndex(), G->Columns()->GetFirstTabColumn()->Index());
    key = VK_TAB;
    G->GridKeyDown(key, TShiftState{ssCtrl});
    EXPECT_EQ(key, VK_TAB) << "on a record Ctrl+Tab is the grid's own";
}

// Up and Down walk the rows the grid shows, group and footer rows among them, one press a row
// however many records a shut group holds; the data set stands on the shown row's record at every
// step (a group row on the group's first record, a footer row on its group's last), though the
// table holds the groups' records interleaved.
TEST_F(GroupsGridFixture, UpAndDownWalkTheShownRowsWithTheDataSetInStep) {
    G->SetOptions(G->Options() + dgEditing);
    const int top = G->TopDataOffset();
    // The row, what it shows (a record row the record's name) and the record the data set is on.
    auto at = [&] {
        TGroupDataTreeNodeVz* node = G->DataGrouping()->CurDataNode();
        std::string what = "?";
        if (node && node->NodeType() == dntDataGroupVz) what = "group";
        if (node && node->NodeType() == dntDataGroupFooterVz) what = "footer";
        if (node && node->NodeType() == dntDataSetRecordVz) {
            G->InstantReadEnterRow(G->Row() - top);
            what = G->Columns()->Items(1)->Field()->AsString().toStdString();
            G->InstantReadLeaveRow();
        }
        return std::to_string(G->Row() - top) + " " + what + " " + T->FieldByName(u"NAME"_S)->AsString().toStdString();
    };
    struct Step {
        Word Key;
        const char* At;
    };
    auto walk = [&](std::initializer_list<Step> Steps) {
        for (const Step& st : Steps) {
            Word key = st.Key;
            G->GridKeyDown(key, {});
            EXPECT_EQ(key, 0);
            EXPECT_EQ(at(), st.At) << (st.Key == VK_DOWN ? "Down" : "Up");
        }
    };
    G->MoveCurrentCell(G->Col(), top, false, false);
    ASSERT_EQ(at(), "0 group Вал 40");
    // Both groups shut: one press from group to group, and none past the last.
    walk({{VK_DOWN, "1 group Втулка 12"}, {VK_DOWN, "1 group Втулка 12"}, {VK_UP, "0 group Вал 40"},
          {VK_UP, "0 group Вал 40"}});
    EXPECT_EQ(T->RecordCount(), 5) << "Down on the last group row appends nothing";
    // "Валы" open: its records, its footer, then the next group.
    Tree()->Root()->Items(0)->SetExpanded(true);
    ASSERT_EQ(Rows(), "Номенкл. гр.: Валы (3) / r / r / r / ИТОГО:|275 / Номенкл. гр.: Втулки (2)");
    walk({{VK_DOWN, "1 Вал 40 Вал 40"}, {VK_DOWN, "2 Вал 60 Вал 60"}, {VK_DOWN, "3 Вал 80 Вал 80"},
          {VK_DOWN, "4 footer Вал 80"}, {VK_DOWN, "5 group Втулка 12"}, {VK_UP, "4 footer Вал 80"},
          {VK_UP, "3 Вал 80 Вал 80"}, {VK_UP, "2 Вал 60 Вал 60"}, {VK_UP, "1 Вал 40 Вал 40"},
          {VK_UP, "0 group Вал 40"}});
    // Both open: from the last record of one group over its footer into the next.
    Tree()->Root()->Items(1)->SetExpanded(true);
    G->MoveCurrentCell(G->Col(), top + 3, false, false);
    walk({{VK_DOWN, "4 footer Вал 80"}, {VK_DOWN, "5 group Втулка 12"}, {VK_DOWN, "6 Втулка 12 Втулка 12"},
          {VK_DOWN, "7 Втулка 16 Втулка 16"}, {VK_UP, "6 Втулка 12 Втулка 12"}});

    // A record reached by moving the data set shows as its row, or as its shut group's row.
    Tree()->Root()->Items(1)->SetExpanded(false);
    ASSERT_TRUE(T->Locate(u"NAME"_S, Variant(u"Вал 60"_S), TLocateOptions{}));
    EXPECT_EQ(G->Row() - top, 2);
    ASSERT_TRUE(T->Locate(u"NAME"_S, Variant(u"Втулка 16"_S), TLocateOptions{}));
    EXPECT_EQ(G->Row() - top, 5);
    EXPECT_EQ(G->DataGrouping()->CurDataNode(), Tree()->Root()->Items(1));
}

// Down or Up from a record whose edit takes it out of the filter goes to the row that was shown
// below or above it (a record of its group, its group's footer, the next group shut or open, the
// footer of the group before when its own group goes with it), not to the record that follows it
// in the table's order nor to a row counted in the rows left; the data set stands on that row's
// record.
TEST_F(GroupsGridFixture, AStepAfterAnEditThatHidesTheRecordGoesToTheRowShownNextToIt) {
    G->SetOptions(G->Options() + dgEditing);
    Add(u"Оси", u"Ось 5", 300);
    const int top = G->TopDataOffset();
    auto at = [&] {
        TGroupDataTreeNodeVz* node = G->DataGrouping()->CurDataNode();
        std::string what = "?";
        if (node && node->NodeType() == dntDataGroupVz) what = "group " + node->DisplayValue().toStdString();
        if (node && node->NodeType() == dntDataGroupFooterVz) what = "footer " + node->Parent()->DisplayValue().toStdString();
        if (node && node->NodeType() == dntDataSetRecordVz) {
            G->InstantReadEnterRow(G->Row() - top);
            what = G->Columns()->Items(1)->Field()->AsString().toStdString();
            G->InstantReadLeaveRow();
        }
        return what;
    };
    struct Case {
        Word Key;
        bool Sorted;
        bool SecondOpen;  // "Втулки"; the others open
        const char16_t* Edited;
        const char* Reached;
        int Moved = 0;    // rows the current row moved by
        int Above = 10;   // the filter: SUMMA above this
    };
    // Sorted by the sum, the table's order is Вал 60, Втулка 16, Втулка 12, Вал 40, Ось 5.
    const Case cases[] = {
        {VK_DOWN, true, true, u"Вал 60", "Вал 40"},
        {VK_DOWN, true, false, u"Вал 60", "Вал 40"},
        {VK_DOWN, true, true, u"Вал 40", "footer Валы"},
        {VK_DOWN, false, true, u"Втулка 12", "Втулка 16"},
        {VK_DOWN, false, false, u"Вал 60", "footer Валы"},
        {VK_DOWN, false, true, u"Вал 40", "Вал 60"},
        // The group of the edited record alone goes with it: the next group's row.
        {VK_DOWN, false, true, u"Вал 40", "group Втулки", -1, 25},
        {VK_DOWN, true, false, u"Вал 40", "group Втулки", -1, 25},
        {VK_UP, false, true, u"Вал 60", "Вал 40", -1},
        {VK_UP, true, true, u"Втулка 12", "Втулка 16", -1},
        // Up from the only record of a group in the middle: the footer of the group above, not
        // the next group that moved up into the rows left.
        {VK_UP, false, true, u"Втулка 12", "footer Валы", -2, 50},
        {VK_UP, true, true, u"Втулка 12", "footer Валы", -2, 50},
        // Nothing shown above is left: the first row.
        {VK_UP, false, true, u"Вал 40", "group Втулки", -1, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(String::fromUtf16(c.Edited).toStdString() + (c.Key == VK_DOWN ? " down" : " up") +
                     (c.Sorted ? " sorted" : "") + (c.SecondOpen ? " open" : " shut") + " above " +
                     std::to_string(c.Above));
        T->SetFiltered(false);
        T->SetSortOrder(c.Sorted ? u"SUMMA"_S : String());
        T->SetFilter(QStringLiteral("SUMMA > %1").arg(c.Above));
        T->SetFiltered(true);
        Application->ProcessMessages();
        ASSERT_EQ(Tree()->Root()->Count(), 3);
        for (int i = 0; i < 3; ++i) Tree()->Root()->Items(i)->SetExpanded(i != 1 || c.SecondOpen);
        ASSERT_TRUE(T->Locate(u"NAME"_S, Variant(String::fromUtf16(c.Edited)), TLocateOptions{}));
        G->SetCurGroupDataNode(Tree()->GetNodeByRecordViewNo(T->RecNo() - 1), true);
        Application->ProcessMessages();
        ASSERT_EQ(at(), String::fromUtf16(c.Edited).toStdString());
        const int row = G->Row();
        T->Edit();
        T->FieldByName(u"SUMMA"_S)->SetAsInteger(1);
        Word key = c.Key;
        G->GridKeyDown(key, {});
        Application->ProcessMessages();
        EXPECT_EQ(T->State(), dsBrowse);
        EXPECT_EQ(at(), c.Reached);
        EXPECT_EQ(G->Row(), row + c.Moved);
        if (G->DataGrouping()->CurDataNode()->NodeType() == dntDataSetRecordVz)
            EXPECT_EQ(T->FieldByName(u"NAME"_S)->AsString().toStdString(), c.Reached);
        // The record back as it was for the next case.
        T->SetFiltered(false);
        ASSERT_TRUE(T->Locate(u"NAME"_S, Variant(String::fromUtf16(c.Edited)), TLocateOptions{}));
        const std::map<std::u16string, int> sums{{u"Вал 60", 20}, {u"Вал 40", 250}, {u"Втулка 12", 100}};
        T->Edit();
        T->FieldByName(u"SUMMA"_S)->SetAsInteger(sums.at(c.Edited));
        T->Post();
    }
}

// Ctrl+Delete on a record's row of a grouped grid leaves current the row that was shown below the
// record (the next record of its group, its group's footer, the next group when its own group
// goes with it), not the record next in the table's order, in whatever group that lies.
TEST_F(GroupsGridFixture, CtrlDeleteLeavesTheRowShownBelowTheRecordCurrent) {
    struct Case {
        bool Sorted;
        bool SecondOpen;  // "Втулки"
        const char16_t* Deleted;
        const char* Reached;
        int Moved = 0;  // rows the current row moved by
    };
    // The table's order is Втулка 12, Вал 40, Втулка 16, Вал 60, Вал 80; sorted by the sum Вал 80,
    // Вал 60, Втулка 16, Втулка 12, Вал 40.
    const Case cases[] = {
        {false, true, u"Вал 40", "Вал 60"},
        {false, false, u"Вал 40", "Вал 60"},
        {false, true, u"Втулка 16", "footer Втулки"},
        {false, false, u"Вал 80", "footer Валы"},
        {true, true, u"Вал 80", "Вал 60"},
        {true, true, u"Втулка 16", "Втулка 12"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(String::fromUtf16(c.Deleted).toStdString() + (c.Sorted ? " sorted" : "") +
                     (c.SecondOpen ? " open" : " shut"));
        TearDown();
        SetUp();
        G->SetOptions(G->Options() - dgConfirmDelete);
        const int top = G->TopDataOffset();
        if (c.Sorted) T->SetSortOrder(u"SUMMA"_S);
        Application->ProcessMessages();
        Tree()->Root()->Items(0)->SetExpanded(true);
        Tree()->Root()->Items(1)->SetExpanded(c.SecondOpen);
        ASSERT_TRUE(T->Locate(u"NAME"_S, Variant(String::fromUtf16(c.Deleted)), TLocateOptions{}));
        G->SetCurGroupDataNode(Tree()->GetNodeByRecordViewNo(T->RecNo() - 1), true);
        Application->ProcessMessages();
        ASSERT_EQ(G->DataGrouping()->CurDataNode()->NodeType(), dntDataSetRecordVz);
        const int row = G->Row();
        Word key = VK_DELETE;
        G->GridKeyDown(key, TShiftState{ssCtrl});
        Application->ProcessMessages();
        ASSERT_EQ(T->RecordCount(), 4);
        TGroupDataTreeNodeVz* node = G->DataGrouping()->CurDataNode();
        ASSERT_TRUE(node);
        std::string what = "?";
        if (node->NodeType() == dntDataGroupFooterVz) what = "footer " + node->Parent()->DisplayValue().toStdString();
        if (node->NodeType() == dntDataSetRecordVz) {
            G->InstantReadEnterRow(G->Row() - top);
            what = G->Columns()->Items(1)->Field()->AsString().toStdString();
            G->InstantReadLeaveRow();
            EXPECT_EQ(T->FieldByName(u"NAME"_S)->AsString().toStdString(), what) << "the data set on the row's record";
        }
        EXPECT_EQ(what, c.Reached);
        EXPECT_EQ(G->Row(), row + c.Moved);
    }
}

// Deleting several marked records of a grouped grid (Ctrl+Delete, or the list's own Delete) leaves
// current the row shown at the current one when its record stays, else the first row shown below
// it that keeps a record, else the row above: not the record next in the table's order.
TEST_F(GroupsGridFixture, DeletingMarkedRecordsLeavesTheRowShownBelowCurrent) {
    struct Case {
        const char* Filter;  // "" none
        bool Sorted;
        bool SecondOpen;  // "Втулки"
        const char16_t* Current;
        std::vector<const char16_t*> Marked;
        const char* Reached;
    };
    // Unsorted the groups show Вал 40, Вал 60, Вал 80 and Втулка 12, Втулка 16; sorted by the sum
    // Вал 80, Вал 60, Вал 40 and Втулка 16, Втулка 12.
    const Case cases[] = {
        {"", false, true, u"Вал 40", {u"Вал 40", u"Втулка 12"}, "Вал 60"},
        {"", false, true, u"Вал 60", {u"Вал 60", u"Вал 80", u"Втулка 16"}, "footer Валы"},
        {"", false, false, u"Вал 80", {u"Вал 80", u"Вал 40"}, "footer Валы"},
        {"", false, true, u"Вал 40", {u"Вал 60", u"Втулка 12"}, "Вал 40"},
        {"", false, true, u"Втулка 16", {u"Втулка 12", u"Втулка 16"}, "footer Валы"},
        {"", false, false, u"Вал 40", {u"Вал 40", u"Вал 60", u"Вал 80"}, "Номенкл. гр.: Втулки (2)"},
        {"", true, true, u"Вал 80", {u"Вал 80", u"Вал 60", u"Втулка 16"}, "Вал 40"},
        {"", true, false, u"Вал 60", {u"Вал 60", u"Вал 40", u"Втулка 12"}, "footer Валы"},
        {"SUMMA < 200", false, true, u"Вал 60", {u"Вал 60", u"Втулка 12"}, "Вал 80"},
        {"SUMMA < 200", true, true, u"Втулка 16", {u"Втулка 16", u"Вал 80"}, "Втулка 12"},
    };
    const struct {
        const char* Name;
        std::function<void(TDBGridVz*)> Delete;
    } ways[] = {
        {"Ctrl+Delete",
         [](TDBGridVz* Grid) {
             Grid->SetEditActions(Grid->EditActions() - geaDeleteVz);
             Word key = VK_DELETE;
             Grid->GridKeyDown(key, TShiftState{ssCtrl});
         }},
        {"SelectedRows()->Delete()", [](TDBGridVz* Grid) { Grid->SelectedRows()->Delete(); }},
    };
    for (const auto& way : ways)
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(way.Name) + " on " + String::fromUtf16(c.Current).toStdString() + " " + c.Filter +
                         (c.Sorted ? " sorted" : "") + (c.SecondOpen ? " open" : " shut") + " marked " +
                         std::to_string(c.Marked.size()));
            TearDown();
            SetUp();
            G->SetOptions(G->Options() - dgConfirmDelete + dgMultiSelect);
            const int top = G->TopDataOffset();
            if (*c.Filter) {
                T->SetFilter(QString::fromUtf8(c.Filter));
                T->SetFiltered(true);
            }
            if (c.Sorted) T->SetSortOrder(u"SUMMA"_S);
            Application->ProcessMessages();
            Tree()->Root()->Items(0)->SetExpanded(true);
            Tree()->Root()->Items(1)->SetExpanded(c.SecondOpen);
            for (const char16_t* name : c.Marked) {
                ASSERT_TRUE(T->Locate(u"NAME"_S, Variant(String::fromUtf16(name)), TLocateOptions{}));
                G->SelectedRows()->SetCurrentRowSelected(true);
            }
            ASSERT_EQ(G->SelectedRows()->Count(), int(c.Marked.size()));
            ASSERT_TRUE(T->Locate(u"NAME"_S, Variant(String::fromUtf16(c.Current)), TLocateOptions{}));
            G->SetCurGroupDataNode(Tree()->GetNodeByRecordViewNo(T->RecNo() - 1), true);
            Application->ProcessMessages();
            ASSERT_EQ(G->DataGrouping()->CurDataNode()->NodeType(), dntDataSetRecordVz);
            const int before = T->RecordCount();
            way.Delete(G);
            Application->ProcessMessages();
            ASSERT_EQ(T->RecordCount(), before - int(c.Marked.size()));
            EXPECT_EQ(G->SelectedRows()->Count(), 0);
            TGroupDataTreeNodeVz* node = G->DataGrouping()->CurDataNode();
            ASSERT_TRUE(node);
            std::string what = "?";
            if (node->NodeType() == dntDataGroupFooterVz) what = "footer " + node->Parent()->DisplayValue().toStdString();
            if (node->NodeType() == dntDataGroupVz) what = node->DataGroupLevel()->GetGroupRowText(node).toStdString();
            if (node->NodeType() == dntDataSetRecordVz) {
                G->InstantReadEnterRow(G->Row() - top);
                what = G->Columns()->Items(1)->Field()->AsString().toStdString();
                G->InstantReadLeaveRow();
                EXPECT_EQ(T->FieldByName(u"NAME"_S)->AsString().toStdString(), what) << "the data set on the row's record";
            }
            EXPECT_EQ(what, c.Reached);
            EXPECT_EQ(G->GroupDataNodeOfRow(G->Row() - top), node) << "the row shows the current node";
        }
    // Every record marked: no row is left to go on with.
    Tree()->Root()->Items(0)->SetExpanded(true);
    G->SelectedRows()->SelectAll();
    G->SelectedRows()->Delete();
    Application->ProcessMessages();
    EXPECT_TRUE(T->IsEmpty());
    EXPECT_EQ(G->SelectedRows()->Count(), 0);
}

// A group row stands on its group's first record: once the record that started the group has
// moved to another group, making the group row current puts the data set on a record of the
// group, and the row is painted from that record.
TEST_F(GroupsGridFixture, AGroupRowStandsOnItsGroupsFirstRecord) {
    const int top = G->TopDataOffset();
    ASSERT_TRUE(T->Locate(u"NAME"_S, Variant(u"Втулка 12"_S), TLocateOptions{}));
    T->Edit();
    T->FieldByName(u"NG"_S)->SetAsString(u"Валы"_S);
    T->Post();
    ASSERT_EQ(Rows(), "Номенкл. гр.: Валы (4) / Номенкл. гр.: Втулки (1)");
    G->MoveCurrentCell(G->Col(), top, false, false);
    G->MoveCurrentCell(G->Col(), top + 1, false, false);
    ASSERT_EQ(G->DataGrouping()->CurDataNode(), Tree()->Root()->Items(1));
    EXPECT_EQ(T->FieldByName(u"NAME"_S)->AsString(), u"Втулка 16"_S);
    G->InstantReadEnterRow(1);
    EXPECT_EQ(G->Columns()->Items(0)->Field()->AsString(), u"Втулки"_S);
    G->InstantReadLeaveRow();
}

// A key or a click that steps the grid onto another row ends a search typed in place, also onto a
// group row, which stands on its group's first record: the record found stays the table's current
// one there.
TEST_F(GroupsGridFixture, AStepOntoTheGroupRowEndsTheSearchTypedOnItsFirstRecord) {
    Tree()->Root()->Items(0)->SetExpanded(true);  // Валы: group, Вал 40, Вал 60, Вал 80, footer
    G->SetOptions(G->Options() - dgEditing);
    G->SetOptionsVz(G->OptionsVz() + dghIncSearch);
    const struct {
        const char* Name;
        std::function<void()> Step;
    } steps[] = {
        {"the Up key", [&] { sdelka::test::SendKey(G->Handle(), Qt::Key_Up); }},
        {"a click on the group row's sum cell",
         [&] {
             const TRect r = G->CellRect(G->DataColToGridCol(2), G->TopDataOffset());
             sdelka::test::Click(G->Handle(), QPointF((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2));
         }},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.Name);
        G->SetSelectedIndex(1);
        G->SetFocus();
        Application->ProcessMessages();
        sdelka::test::SendKey(G->Handle(), Qt::Key_F, Qt::ControlModifier);
        for (const QChar ch : String(u"вал 4"_S)) sdelka::test::SendKey(G->Handle(), 0, Qt::NoModifier, QString(ch));
        ASSERT_EQ(T->FieldByName(u"NAME"_S)->AsString(), u"Вал 40"_S);
        ASSERT_EQ(G->Row() - G->TopDataOffset(), 1);
        ASSERT_TRUE(G->InplaceSearching());
        step.Step();
        Application->ProcessMessages();
        ASSERT_EQ(G->Row() - G->TopDataOffset(), 0);
        ASSERT_EQ(G->GroupDataNodeOfRow(0)->NodeType(), dntDataGroupVz);
        EXPECT_EQ(T->FieldByName(u"NAME"_S)->AsString(), u"Вал 40"_S);
        EXPECT_FALSE(G->InplaceSearching());
        EXPECT_TRUE(G->Search()->InplaceSearchText().isEmpty());
    }
}

// Rows entered one inside another (a record, a footer, another record) are left in turn: each
// leave gives back the node and the record read before, and the last one the current record.
TEST_F(GroupsGridFixture, RowsEnteredInsideEachOtherAreLeftInTurn) {
    Tree()->Root()->Items(0)->SetExpanded(true);  // Валы: group, 3 records, footer; then Втулки
    TField* name = T->FieldByName(u"NAME"_S);
    const String current = name->AsString();
    auto readAlone = [&](int Row) {
        G->InstantReadEnterRow(Row);
        const String s = name->AsString();
        G->InstantReadLeaveRow();
        return s;
    };
    const String first = readAlone(1), third = readAlone(3);
    ASSERT_NE(first, third);
    ASSERT_EQ(G->GroupDataNodeOfRow(4)->NodeType(), dntDataGroupFooterVz);
    G->InstantReadEnterRow(1);
    G->InstantReadEnterRow(4);
    EXPECT_EQ(G->InstantReadCurDataNode(), G->GroupDataNodeOfRow(4));
    G->InstantReadEnterRow(3);
    EXPECT_EQ(name->AsString(), third);
    G->InstantReadLeaveRow();
    EXPECT_EQ(G->InstantReadCurDataNode(), G->GroupDataNodeOfRow(4));
    EXPECT_EQ(name->AsString(), first);
    G->InstantReadLeaveRow();
    EXPECT_EQ(G->InstantReadCurDataNode(), G->GroupDataNodeOfRow(1));
    EXPECT_EQ(name->AsString(), first);
    G->InstantReadLeaveRow();
    EXPECT_EQ(G->InstantReadCurDataNode(), nullptr);
    EXPECT_EQ(name->AsString(), current);
}

// On a footer row the keys walk its cells: Tab (with Ctrl too) along the tab columns and on to the
// next row once the row is exhausted, Home and End to its first and last column, Up and Down to the
// rows around it; with Shift nothing extends a selection from a row that holds no record.
TEST_F(GroupsGridFixture, KeysOnAFooterRowWalkItsCells) {
    G->SetOptions(G->Options() + dgMultiSelect);
    Tree()->Root()->Items(0)->SetExpanded(true);  // Валы: group, 3 records, footer; then Втулки
    const int top = G->TopDataOffset();
    const int footer = top + 4;
    ASSERT_EQ(G->GroupDataNodeOfRow(4)->NodeType(), dntDataGroupFooterVz);
    struct Case {
        Word Key;
        TShiftState Shift;
        int FromCol, Row, Col;
    };
    const Case cases[] = {
        {VK_TAB, {}, 1, footer, 2},
        {VK_TAB, TShiftState{ssCtrl}, 1, footer, 2},
        {VK_TAB, {}, 2, footer + 1, 1},                    // exhausted: the next row's first tab column
        {VK_TAB, TShiftState{ssShift}, 2, footer, 1},
        {VK_TAB, TShiftState{ssShift, ssCtrl}, 1, footer - 1, 2},  // back onto the record's last column
        {VK_END, {}, 1, footer, 2},
        {VK_HOME, {}, 2, footer, 1},
        {VK_END, TShiftState{ssShift}, 1, footer, 2},
        {VK_RIGHT, TShiftState{ssShift}, 1, footer, 2},
        {VK_LEFT, {}, 2, footer, 1},
        {VK_UP, TShiftState{ssShift}, 1, footer - 1, 1},
        {VK_DOWN, {}, 1, footer + 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "key " << c.Key << " from column " << c.FromCol);
        G->Selection()->Clear();
        G->MoveCurrentCell(G->DataColToGridCol(c.FromCol), footer, false, false);
        ASSERT_EQ(G->SelectedIndex(), c.FromCol);
        Word key = c.Key;
        G->GridKeyDown(key, c.Shift);
        EXPECT_EQ(key, 0);
        EXPECT_EQ(G->Row(), c.Row);
        EXPECT_EQ(G->SelectedIndex(), c.Col);
        EXPECT_EQ(G->Selection()->SelectionType(), gstNon);
    }
}

// Ctrl+Delete takes the record of a record row; a group or footer row shows none, so nothing goes
// (not the record the data set stands on behind it).
TEST_F(GroupsGridFixture, CtrlDeleteOnAGroupOrFooterRowDeletesNothing) {
    G->SetOptions(G->Options() - dgConfirmDelete);
    Tree()->Root()->Items(0)->SetExpanded(true);
    ASSERT_EQ(Rows(), "Номенкл. гр.: Валы (3) / r / r / r / ИТОГО:|275 / Номенкл. гр.: Втулки (2)");
    const int top = G->TopDataOffset();
    struct Case {
        int Row;
        int Left;
    } Cases[] = {{0, 5}, {4, 5}, {5, 5}, {2, 4}};
    for (const Case& c : Cases) {
        G->MoveCurrentCell(G->Col(), top + c.Row, false, false);
        const String name = T->FieldByName(u"NAME"_S)->AsString();
        Word key = VK_DELETE;
        G->GridKeyDown(key, TShiftState{ssCtrl});
        EXPECT_EQ(T->RecordCount(), c.Left) << "row " << c.Row;
        EXPECT_EQ(T->Locate(u"NAME"_S, Variant(name), TLocateOptions{}), c.Left == 5) << "row " << c.Row;
    }
}

// Down past the last row of a grouped grid starts a new record at the end of its group when that
// row is a record's; past a footer row nothing starts.
// A record's row made current by its view number: in a shut group its group row stands for it
// unless the group is opened for it; the data set then goes to the record of the row.
TEST_F(GroupsGridFixture, ARecordInAShutGroupIsReachedByItsGroupRowOrByOpeningIt) {
    G->DataGrouping()->GroupLevels()->Items(0)->CollapseNodes();
    Application->ProcessMessages();
    TGroupDataTreeNodeVz* record = Tree()->GetNodeByRecordViewNo(3);  // "Вал 60"
    ASSERT_NE(record, nullptr);
    G->SetCurGroupDataNodeByViewNo(3, false);
    TGroupDataTreeNodeVz* cur = G->DataGrouping()->CurDataNode();
    ASSERT_NE(cur, nullptr);
    EXPECT_EQ(cur, record->Parent()) << "the shut group's row";
    EXPECT_FALSE(record->Parent()->Expanded());

    G->SetCurGroupDataNodeByViewNo(3, true);
    EXPECT_TRUE(record->Parent()->Expanded());
    EXPECT_EQ(G->DataGrouping()->CurDataNode(), record);
    G->SyncDataSetPosWithRow();
    EXPECT_EQ(T->FieldByName(u"NAME"_S)->AsString(), u"Вал 60"_S);
}

// A press on a group row's expand sign opens or shuts that group, with Ctrl every group of its
// level (the current record's row giving way to its group's row); a press elsewhere on the row
// opens nothing. Read right to left the sign stands at the first cell's right end, and is pressed
// there.
TEST_F(GroupsGridFixture, APressOnAGroupsSignOpensOrShutsItReadEitherWay) {
    for (const bool rtl : {false, true}) {
        SCOPED_TRACE(rtl ? "right to left" : "left to right");
        G->SetBiDiMode(rtl ? bdRightToLeft : bdLeftToRight);
        G->DataGrouping()->GroupLevels()->Items(0)->CollapseNodes();
        Application->ProcessMessages();
        ASSERT_EQ(G->UseRightToLeftAlignment(), rtl);
        TGroupDataTreeNodeVz* shafts = Tree()->Root()->Items(0);
        TGroupDataTreeNodeVz* bushes = Tree()->Root()->Items(1);
        ASSERT_EQ(G->GroupDataNodeOfRow(0), shafts);
        ASSERT_EQ(G->GroupDataNodeOfRow(1), bushes);
        // The sign's middle, or the far end of the first shown column's cell.
        auto at = [&](TGroupDataTreeNodeVz* Node, bool OnSign) {
            int row = -1;
            for (int r = 0; r < G->RowCount() - G->TopDataOffset() && row < 0; ++r)
                if (G->GroupDataNodeOfRow(r) == Node) row = r;
            EXPECT_GE(row, 0);
            const TRect c = G->CellRect(G->DataColToGridCol(1), row + G->TopDataOffset());
            const bool right = OnSign == rtl;
            return QPointF(right ? c.Right - 9 : c.Left + 9, (c.Top + c.Bottom) / 2);
        };
        auto press = [&](QPointF P, Qt::KeyboardModifiers Mods = Qt::NoModifier) {
            sdelka::test::Click(G, P, false, Mods);
            Application->ProcessMessages();
        };
        press(at(shafts, false));
        EXPECT_FALSE(shafts->Expanded()) << "beside the sign";
        EXPECT_EQ(G->DataGrouping()->CurDataNode(), shafts);
        press(at(bushes, true));
        EXPECT_TRUE(bushes->Expanded());
        EXPECT_FALSE(shafts->Expanded());
        press(at(bushes, true));
        EXPECT_FALSE(bushes->Expanded());

        press(at(shafts, true), Qt::ControlModifier);
        EXPECT_TRUE(shafts->Expanded());
        EXPECT_TRUE(bushes->Expanded());
        TGroupDataTreeNodeVz* record = bushes->Items(0);
        G->SetCurGroupDataNode(record, true);
        ASSERT_EQ(G->DataGrouping()->CurDataNode(), record);
        press(at(shafts, true), Qt::ControlModifier);
        EXPECT_FALSE(shafts->Expanded());
        EXPECT_FALSE(bushes->Expanded());
        EXPECT_EQ(G->DataGrouping()->CurDataNode(), bushes) << "the shut group's row";
        EXPECT_EQ(G->Row(), G->TopDataOffset() + 1);
    }
}

// A press on a group row's indicator marks all the group's records, or unmarks them when any is
// marked; a footer row's indicator marks nothing.
TEST_F(GroupsGridFixture, AGroupRowsIndicatorMarksOrUnmarksTheWholeGroup) {
    G->SetOptions(G->Options() + dgMultiSelect);
    G->DataGrouping()->GroupLevels()->Items(0)->ExpandNodes();
    Application->ProcessMessages();
    int groupRow = -1, footerRow = -1;
    for (int r = 0; r < G->RowCount() - G->TopDataOffset(); ++r) {
        TGroupDataTreeNodeVz* n = G->GroupDataNodeOfRow(r);
        if (n && n->NodeType() == dntDataGroupVz && groupRow < 0 && n->Count() == 3) groupRow = r;  // "Валы"
        if (n && n->NodeType() == dntDataGroupFooterVz && footerRow < 0) footerRow = r;
    }
    ASSERT_GE(groupRow, 0);
    ASSERT_GE(footerRow, 0);
    auto indicator = [&](int DataRow) {
        const TRect r = G->CellRect(0, DataRow + G->TopDataOffset());
        sdelka::test::Click(G, QPointF((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2));
    };
    indicator(groupRow);
    EXPECT_EQ(G->SelectedRows()->Count(), 3);
    EXPECT_EQ(G->GroupDataNodeOfRow(groupRow)->ChildSelectionState(), cbChecked);
    indicator(groupRow);
    EXPECT_EQ(G->SelectedRows()->Count(), 0);
    // One record of the group marked: the press unmarks it rather than marking the rest.
    T->Locate(u"NAME"_S, Variant(u"Вал 60"_S), {});
    G->SelectedRows()->SetCurrentRowSelected(true);
    ASSERT_EQ(G->GroupDataNodeOfRow(groupRow)->ChildSelectionState(), cbGrayed);
    indicator(groupRow);
    EXPECT_EQ(G->SelectedRows()->Count(), 0);
    indicator(footerRow);
    EXPECT_EQ(G->SelectedRows()->Count(), 0);
}

// A press on a group row's indicator whose record-marked handler frees the grid (a window closed
// by it) ends the marking there: the table counts no read left over and stays usable.
TEST_F(GroupsGridFixture, AGroupIndicatorPressWhoseMarkHandlerFreesTheGridEndsThere) {
    G->SetOptions(G->Options() + dgMultiSelect);
    G->DataGrouping()->GroupLevels()->Items(0)->ExpandNodes();
    Application->ProcessMessages();
    int groupRow = -1;
    for (int r = 0; r < G->RowCount() - G->TopDataOffset() && groupRow < 0; ++r)
        if (TGroupDataTreeNodeVz* n = G->GroupDataNodeOfRow(r); n && n->NodeType() == dntDataGroupVz && n->Count() == 3)
            groupRow = r;
    ASSERT_GE(groupRow, 0);
    std::vector<String> errors;
    Application->OnException = [&errors](TObject*, const Exception& E) { errors.push_back(E.Message()); };
    const TWeakRef<TDBGridVz> alive(G);
    int calls = 0;
    G->OnSelectedRowsItemChanged = [&](TCustomDBGridVz*, const TBookmark&, TListNotification) {
        ++calls;
        if (G) std::exchange(G, nullptr)->Free();
    };
    const TRect r = G->CellRect(0, groupRow + G->TopDataOffset());
    sdelka::test::Click(G, QPointF((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2));
    Application->ProcessMessages();
    Application->OnException = nullptr;
    EXPECT_TRUE(errors.empty()) << (errors.empty() ? std::string() : errors.front().toStdString());
    EXPECT_GE(calls, 1);
    EXPECT_FALSE(alive);
    EXPECT_FALSE(T->InstantReadMode());
    EXPECT_THROW(T->InstantReadLeave(), Exception) << "no read left over";
    EXPECT_EQ(T->RecordCount(), 5);
}

TEST_F(GroupsGridFixture, DownPastTheLastRecordRowAppendsToItsGroup) {
    G->SetOptions(G->Options() + dgEditing);
    Tree()->Root()->Items(1)->SetExpanded(true);
    const int top = G->TopDataOffset();
    G->MoveCurrentCell(G->Col(), G->RowCount() - 1, false, false);
    ASSERT_EQ(G->DataGrouping()->CurDataNode()->NodeType(), dntDataGroupFooterVz);
    Word key = VK_DOWN;
    G->GridKeyDown(key, {});
    EXPECT_EQ(T->State(), dsBrowse);
    EXPECT_EQ(T->RecordCount(), 5);

    G->DataGrouping()->Footers()->Items(0)->SetVisible(false);
    ASSERT_EQ(Rows(), "Номенкл. гр.: Валы (3) / Номенкл. гр.: Втулки (2) / r / r");
    const int last = G->RowCount() - 1;
    G->MoveCurrentCell(G->Col(), last, false, false);
    key = VK_DOWN;
    G->GridKeyDown(key, {});
    ASSERT_EQ(T->State(), dsInsert);
    EXPECT_EQ(T->FieldByName(u"NG"_S)->AsString(), u"Втулки"_S);
    EXPECT_EQ(G->Row(), last + 1);
    EXPECT_EQ(G->DataGrouping()->CurDataNode()->NodeType(), dntDataSetRecordVz);
    // Up from the untouched new record drops it.
    key = VK_UP;
    G->GridKeyDown(key, {});
    EXPECT_EQ(T->State(), dsBrowse);
    EXPECT_EQ(T->RecordCount(), 5);
    EXPECT_EQ(G->Row(), last);
    EXPECT_EQ(G->Row() - top, 3);
}

// Left on a shut group row and Right on an open one scroll the data a step sideways; the other
// way round they shut and open the group where the data stands.
TEST_F(GroupsGridFixture, LeftAndRightScrollTheDataOnAGroupRow) {
    G->Columns()->Items(1)->SetWidth(400);
    G->Columns()->Items(2)->SetWidth(400);
    // The hidden key column last, so that a step moves the data by a visible column.
    G->Columns()->Items(0)->SetIndex(2);
    const int top = G->TopDataOffset();
    G->MoveCurrentCell(G->Col(), top, false, false);
    ASSERT_EQ(G->HorzRolStartVisPos(), 0);
    struct Case {
        Word Key;
        bool Expanded;
        bool Scrolled;  // the data stands further right than before
        int Delta;      // -1 back, 0 where it was, 1 further
    } Cases[] = {
        {VK_LEFT, false, false, 0},   // already at the left edge
        {VK_RIGHT, true, false, 0},   // opens
        {VK_RIGHT, true, true, 1},    // scrolls
        {VK_LEFT, false, true, 0},    // shuts
        {VK_LEFT, false, false, -1},  // scrolls back
    };
    TGroupDataTreeNodeVz* node = Tree()->Root()->Items(0);
    ASSERT_EQ(G->DataGrouping()->CurDataNode(), node);
    for (const Case& c : Cases) {
        const Int64 before = G->HorzRolStartVisPos();
        Word key = c.Key;
        G->GridKeyDown(key, {});
        EXPECT_EQ(key, 0);
        EXPECT_EQ(node->Expanded(), c.Expanded);
        EXPECT_EQ(G->DataGrouping()->CurDataNode(), node);
        const Int64 now = G->HorzRolStartVisPos();
        EXPECT_EQ(now > 0, c.Scrolled) << now << " case " << int(&c - Cases);
        EXPECT_EQ(now > before ? 1 : now < before ? -1 : 0, c.Delta) << before << " -> " << now;
    }
}

// Footer rows take their own height: the footer parameters' lines and height, or one line of the
// tallest item font; group and record rows keep theirs.
TEST_F(GroupsGridFixture, FooterRowsHaveTheirOwnHeight) {
    Tree()->Root()->Items(0)->SetExpanded(true);
    ASSERT_EQ(Rows(), "Номенкл. гр.: Валы (3) / r / r / r / ИТОГО:|275 / Номенкл. гр.: Втулки (2)");
    const int top = G->TopDataOffset();
    const int plain = G->RowHeights(top + 1);
    const int footer = top + 4;
    EXPECT_EQ(G->RowHeights(footer), plain);
    TGridDataGroupFooterVz* f = G->DataGrouping()->Footers()->Items(0);
    const int th = GetFontTextHeightVz(G->Canvas(), f->ColumnItems()->Items(2)->Font(), false);
    G->FooterParams()->SetRowLines(3);
    EXPECT_EQ(G->RowHeights(footer), 3 * th);
    G->FooterParams()->SetRowHeight(4);
    EXPECT_EQ(G->RowHeights(footer), 3 * th + 4);
    for (int r : {0, 1, 3, 5}) EXPECT_EQ(G->RowHeights(top + r), plain) << r;
    // Back to one line: an item with a larger font of its own makes the row taller, whichever
    // column it stands in (here the text's, not the last).
    G->FooterParams()->SetRowLines(0);
    G->FooterParams()->SetRowHeight(0);
    EXPECT_EQ(G->RowHeights(footer), plain);
    f->ColumnItems()->Items(1)->Font()->SetSize(G->Font()->Size() * 3);
    G->LayoutChanged();
    EXPECT_GT(G->RowHeights(footer), plain + th);
    EXPECT_EQ(G->RowHeights(top + 1), plain);
}

// The application may give a group row an image: it stands before the caption and the row is at
// least the image's height and two pixels high; rows without one keep their height.
TEST_F(GroupsGridFixture, GroupRowsShowTheImageTheApplicationGives) {
    TImageList* images = New<TImageList>(Form);
    images->SetWidth(20);
    images->SetHeight(40);
    QImage red(20, 40, QImage::Format_RGB32);
    red.fill(Qt::red);
    TOwned<TBitmap> b = NewOwned<TBitmap>();
    b->SetImage(red);
    ASSERT_EQ(images->Add(b.get(), nullptr), 0);
    const int top = G->TopDataOffset();
    const int plain = G->RowHeights(top + 1);
    G->OnDataGroupGetRowParams = [images](TCustomDBGridVz*, TGroupDataTreeNodeVz* N, TGroupRowParamsVz* P) {
        if (N->Index() == 0) {
            P->Images = images;
            P->ImageIndex = 0;
        }
    };
    G->DataGrouping()->InvalidateGrid();
    G->LayoutChanged();
    EXPECT_EQ(G->RowHeights(top), 42);
    EXPECT_EQ(G->RowHeights(top + 1), plain);
    G->Invalidate();
    const QImage img = sdelka::test::GrabClient(G);
    const TRect cell = G->CellRect(G->DataColToGridCol(1), top);
    const QColor inBox = img.pixelColor(cell.Left + 18 + 2 + 10, cell.Top + 21);
    EXPECT_EQ(inBox, QColor(Qt::red)) << inBox.name().toStdString();
    const QString dir = QDir::temp().filePath(QStringLiteral("sdelka-dbgrid"));
    QDir().mkpath(dir);
    img.save(dir + QStringLiteral("/grouping-image.png"));
}

// A level with its own row height puts its caption on the row's last line; beside an image the
// application gives a row the caption stays at the row's top, whatever the level's height.
TEST_F(GroupsGridFixture, ACaptionBesideAnImageStaysAtTheTopOfATallGroupRow) {
    TImageList* images = New<TImageList>(Form);
    images->SetWidth(10);
    images->SetHeight(10);
    QImage red(10, 10, QImage::Format_RGB32);
    red.fill(Qt::red);
    TOwned<TBitmap> b = NewOwned<TBitmap>();
    b->SetImage(red);
    ASSERT_EQ(images->Add(b.get(), nullptr), 0);
    TGridDataGroupLevelVz* level = G->DataGrouping()->GroupLevels()->Items(0);
    level->SetRowHeight(60);
    // The first group row (Валы) gets the image, the second (Втулки) none.
    G->OnDataGroupGetRowParams = [images](TCustomDBGridVz*, TGroupDataTreeNodeVz* N, TGroupRowParamsVz* P) {
        if (N->Index() == 0) {
            P->Images = images;
            P->ImageIndex = 0;
        }
    };
    G->DataGrouping()->InvalidateGrid();
    G->LayoutChanged();
    Application->ProcessMessages();
    const int top = G->TopDataOffset();
    ASSERT_EQ(G->RowHeights(top), 60);
    ASSERT_EQ(G->RowHeights(top + 1), 60);
    G->Invalidate();
    const QImage img = sdelka::test::GrabClient(G);
    // The rows of a cell where the caption's letters stand: from the caption's start (after the
    // sign and the image's box) to the cell's end, inside the current row's focus frame.
    auto inkRows = [&](int Row, int TextLeft, int& First, int& Last) {
        const TRect cell = G->CellRect(G->DataColToGridCol(1), Row);
        const QColor back = img.pixelColor(cell.Left + TextLeft, (cell.Top + cell.Bottom) / 2);
        First = Last = -1;
        for (int y = cell.Top + 2; y < cell.Bottom - 3; ++y)
            for (int x = cell.Left + TextLeft; x < cell.Right - 4; ++x)
                if (img.pixelColor(x, y) != back) {
                    if (First < 0) First = y - cell.Top;
                    Last = y - cell.Top;
                    break;
                }
    };
    int first = -1, last = -1;
    inkRows(top, 18 + 14 + 2, first, last);
    ASSERT_GE(first, 0) << "no caption beside the image";
    EXPECT_LT(last, 30) << "caption from " << first << " to " << last;
    inkRows(top + 1, 18 + 2, first, last);
    ASSERT_GE(first, 0) << "no caption";
    EXPECT_GT(first, 30) << "caption from " << first << " to " << last;
}

// Cancelling a new record typed into at the end of a group cancels it: the move that ends the
// insert never writes the typed record.
TEST_F(GroupsGridFixture, CancellingATypedNewRecordAtTheEndOfAGroupWritesNothing) {
    const int top = G->TopDataOffset();
    G->MoveCurrentCell(G->Col(), top, false, false);
    Word right = VK_RIGHT;
    G->GridKeyDown(right, TShiftState{});  // open the first group
    int last = -1;
    for (int r = 0; r < G->RowCount() - top; ++r)
        if (TGroupDataTreeNodeVz* n = G->GroupDataNodeOfRow(r); n && n->NodeType() == dntDataSetRecordVz &&
                                                              n->RecordNodeLastInGroup() && last < 0)
            last = r;
    ASSERT_GE(last, 0);
    G->MoveCurrentCell(G->Col(), top + last, false, false);
    const String name = T->FieldByName(u"NAME"_S)->AsString();
    T->Insert();
    T->FieldByName(u"NAME"_S)->SetAsString(u"Новая"_S);
    ASSERT_FALSE(T->Eof());
    G->CancelEditing();
    EXPECT_EQ(T->State(), dsBrowse);
    EXPECT_EQ(T->RecordCount(), 5);
    EXPECT_FALSE(T->Locate(u"NAME"_S, Variant(u"Новая"_S), TLocateOptions{}));
    // The grid's row is the data set's record again.
    TGroupDataTreeNodeVz* cur = G->DataGrouping()->CurDataNode();
    ASSERT_NE(cur, nullptr);
    EXPECT_EQ(cur->NodeType(), dntDataSetRecordVz);
    EXPECT_EQ(cur->DataSetRecordViewNo() + 1, T->RecNo());
    // It goes to the record before the new one, which was inserted in front of the current record.
    EXPECT_EQ(name, u"Вал 80"_S);
    EXPECT_EQ(T->FieldByName(u"NAME"_S)->AsString(), u"Вал 60"_S);
}

// The data set's handler of the cancel or of the move back frees the grid (a window closed by it):
// the cancel ends there, the new record gone, and the freed grid is left alone.
TEST_F(GroupsGridFixture, CancellingANewRecordWhoseHandlerFreesTheGridEndsThere) {
    for (const bool onCancel : {true, false}) {
        SCOPED_TRACE(onCancel ? "after cancel" : "after scroll");
        TearDown();
        SetUp();
        const int top = G->TopDataOffset();
        G->MoveCurrentCell(G->Col(), top, false, false);
        Word right = VK_RIGHT;
        G->GridKeyDown(right, TShiftState{});  // open the first group
        int last = -1;
        for (int r = 0; r < G->RowCount() - top && last < 0; ++r)
            if (TGroupDataTreeNodeVz* n = G->GroupDataNodeOfRow(r);
                n && n->NodeType() == dntDataSetRecordVz && n->RecordNodeLastInGroup())
                last = r;
        ASSERT_GE(last, 0);
        G->MoveCurrentCell(G->Col(), top + last, false, false);
        T->Insert();
        T->FieldByName(u"NAME"_S)->SetAsString(u"Новая"_S);
        ASSERT_FALSE(T->Eof());
        const TWeakRef<TDBGridVz> alive(G);
        auto freeGrid = [&](TDataSet*) {
            if (alive) G->Free();
        };
        if (onCancel) T->AfterCancel = freeGrid;
        else T->AfterScroll = freeGrid;
        G->CancelEditing();
        T->AfterCancel = nullptr;
        T->AfterScroll = nullptr;
        EXPECT_FALSE(alive);
        EXPECT_EQ(T->State(), dsBrowse);
        EXPECT_EQ(T->RecordCount(), 5);
    }
}

TEST_F(GroupsGridFixture, DeletingTheGroupedColumnLeavesTheLevel) {
    TGridDataGroupLevelVz* level = G->DataGrouping()->GroupLevels()->Items(0);
    G->Columns()->Delete(0);
    EXPECT_EQ(level->Column(), nullptr);
    EXPECT_FALSE(G->GroupingWorks());
    EXPECT_EQ(G->RowCount(), G->TopDataOffset() + 5);
}

// However the grouped column goes (the collection cleared, the column freed on its own), the level
// forgets it: nothing keeps a pointer to a freed column.
TEST_F(GroupsGridFixture, FreedGroupedColumnLeavesTheLevel) {
    for (int way = 0; way < 2; ++way) {
        SCOPED_TRACE(way == 0 ? "Clear" : "Free");
        TDBGridVzDataGroupLevelVz* level = G->DataGrouping()->Level(0);
        if (!level->Column()) level->SetColumn(G->Columns()->Items(0));
        ASSERT_TRUE(G->GroupingWorks());
        if (way == 0) G->Columns()->Clear();
        else G->Columns()->Items(0)->Free();
        EXPECT_EQ(level->Column(), nullptr);
        EXPECT_EQ(level->ColumnName(), String());
        EXPECT_EQ(G->DataGrouping()->ActiveGroupLevelsCount(), 0);
        EXPECT_FALSE(G->GroupingWorks());
        Application->ProcessMessages();
        if (way == 0) {
            G->Columns()->BeginUpdate();
            for (const char16_t* f : {u"NG", u"NAME", u"SUMMA"}) G->Columns()->Add()->SetFieldName(String::fromUtf16(f));
            G->Columns()->EndUpdate();
        }
    }
}

// The grouped column freed on its own (not through the collection), deleted or cleared away with
// the others while the grouping-change handler closes the window: the application hears of the
// lost level once, and the grid the handler freed is let go there, the removal ending quietly.
TEST_F(GroupsGridFixture, AGroupedColumnFreedOnItsOwnTellsOfTheLostLevelOnce) {
    for (const char* way : {"free", "delete", "clear"})
        for (const bool freeing : {false, true}) {
            SCOPED_TRACE(std::string(way) + (freeing ? ", the handler frees the grid" : ""));
            TearDown();
            SetUp();
            ASSERT_TRUE(G->GroupingWorks());
            const TWeakRef<TDBGridVz> alive(G);
            int calls = 0;
            G->OnActiveGroupingStructChanged = [&](TObject*) {
                ++calls;
                if (!freeing) return;
                TDBGridVz* g = G;
                G = nullptr;
                g->Free();
            };
            if (way == std::string("free")) G->Columns()->Items(0)->Free();
            else if (way == std::string("delete")) G->Columns()->Delete(0);
            else G->Columns()->Clear();
            Application->ProcessMessages();
            EXPECT_EQ(calls, 1);
            EXPECT_EQ(bool(alive), !freeing);
            if (alive) {
                // Cleared away, the columns are the table's fields again.
                EXPECT_EQ(G->Columns()->Count(), way == std::string("clear") ? 3 : 2);
                EXPECT_EQ(G->DataGrouping()->ActiveGroupLevelsCount(), 0);
                EXPECT_EQ(G->RowCount(), G->TopDataOffset() + 5);
            }
        }
}

// The footers' items follow the columns: a column moved takes its total along, a removed one takes
// its item away and a new one gets its own, so every footer cell shows its own column's value.
TEST_F(GroupsGridFixture, GroupFootersFollowTheColumnsMovedRemovedAndAdded) {
    Tree()->Root()->Items(0)->SetExpanded(true);
    ASSERT_EQ(Rows(), "Номенкл. гр.: Валы (3) / r / r / r / ИТОГО:|275 / Номенкл. гр.: Втулки (2)");
    G->Columns()->Items(2)->SetIndex(1);
    EXPECT_EQ(Rows(), "Номенкл. гр.: Валы (3) / r / r / r / 275|ИТОГО: / Номенкл. гр.: Втулки (2)");

    TGridDataGroupFooterColumnItemsVz* items = G->DataGrouping()->Footers()->Items(0)->ColumnItems();
    G->Columns()->Delete(2);
    ASSERT_EQ(items->Count(), 2);
    EXPECT_EQ(items->Items(1)->Column(), G->Columns()->Items(1));
    EXPECT_EQ(items->Items(1)->ValueType(), gfvSumVz);
    EXPECT_EQ(VarToStr(Tree()->Root()->FooterItems(0)->FooterValues(1)), u"405"_S);

    G->Columns()->Add()->SetFieldName(u"NAME"_S);
    ASSERT_EQ(items->Count(), 3);
    EXPECT_EQ(items->Items(2)->Column(), G->Columns()->Items(2));
    EXPECT_EQ(items->Items(2)->ValueType(), gfvNonVz);
    EXPECT_EQ(Rows(), "Номенкл. гр.: Валы (3) / r / r / r / 275| / Номенкл. гр.: Втулки (2)");

    // Columns changed while the grouping is off: its items follow when it is switched on again.
    G->DataGrouping()->SetActive(false);
    G->Columns()->Items(1)->SetIndex(2);
    G->DataGrouping()->SetActive(true);
    EXPECT_EQ(items->Items(2)->Column(), G->Columns()->Items(2));
    EXPECT_EQ(items->Items(2)->ValueType(), gfvSumVz);
    EXPECT_EQ(Rows(), "Номенкл. гр.: Валы (3) / r / r / r / |275 / Номенкл. гр.: Втулки (2)");
}

// An insert the data set refuses leaves no group key behind: a record inserted later elsewhere
// keeps the key fields it is given instead of the refused record's groups.
TEST_F(GroupsGridFixture, ARefusedInsertLeavesNoGroupKeyForTheNextRecord) {
    Tree()->Root()->Items(0)->SetExpanded(true);
    ASSERT_TRUE(T->Locate(u"NAME"_S, Variant(u"Вал 60"_S), {}));
    T->BeforeInsert = [](TDataSet*) { Abort(); };
    EXPECT_THROW(G->DataInsert(), EAbort);
    EXPECT_TRUE(VarIsEmpty(G->DataGrouping()->InsertingKeyValue()));
    T->BeforeInsert = nullptr;

    ASSERT_TRUE(T->Locate(u"NAME"_S, Variant(u"Втулка 16"_S), {}));
    T->Insert();
    T->FieldByName(u"NAME"_S)->SetAsString(u"Ось 1"_S);
    T->FieldByName(u"SUMMA"_S)->SetAsInteger(1);
    T->Post();
    EXPECT_TRUE(T->FieldByName(u"NG"_S)->IsNull());
    // It stands in a group of its own (no key, first), the shafts' group keeps its three records.
    ASSERT_EQ(Tree()->Root()->Count(), 3);
    EXPECT_TRUE(VarIsNull(Tree()->Root()->Items(0)->KeyValue()));
    EXPECT_EQ(Tree()->Root()->Items(0)->Count(), 1);
    EXPECT_EQ(Tree()->Root()->Items(1)->Count(), 3);
}

// Grouping switched on, or a level added, over a grid standing on a record far down: the rows
// become fewer, and the data set keeps its record, whose shut group's row becomes current.
TEST_F(GroupsGridFixture, GroupingSwitchedOnKeepsTheDataSetsRecord) {
    for (const bool byLevel : {false, true}) {
        SCOPED_TRACE(byLevel ? "level added" : "grouping on");
        TGridDataGroupsVz* dg = G->DataGrouping();
        if (byLevel) dg->GroupLevels()->Clear();
        else dg->SetActive(false);
        ASSERT_FALSE(G->GroupingWorks());
        T->Last();
        Application->ProcessMessages();
        ASSERT_EQ(G->Row() - G->TopDataOffset(), 4);
        if (byLevel) dg->GroupLevels()->Add()->SetColumn(G->Columns()->Items(0));
        else dg->SetActive(true);
        ASSERT_TRUE(G->GroupingWorks());
        EXPECT_EQ(T->FieldByName(u"NAME"_S)->AsString(), u"Вал 80"_S);
        EXPECT_EQ(G->DataGrouping()->CurDataNode(), Tree()->Root()->Items(0));
    }
}

// A program makes a node of the tree current: its groups open, its row becomes the current row and
// the data set goes to its record (a footer row's: the last record of its group).
TEST_F(GroupsGridFixture, AProgramMakesANodeOfTheTreeCurrent) {
    TGroupDataTreeNodeVz* shafts = Tree()->Root()->Items(0);
    TGroupDataTreeNodeVz* bushes = Tree()->Root()->Items(1);
    ASSERT_FALSE(shafts->Expanded());
    ASSERT_FALSE(bushes->Expanded());
    TGroupDataTreeNodeVz* footer = bushes->FooterItems(0);
    G->SetCurGroupDataNode(footer, true);
    EXPECT_TRUE(bushes->Expanded());
    EXPECT_EQ(G->DataGrouping()->CurDataNode(), footer);
    EXPECT_EQ(T->FieldByName(u"NAME"_S)->AsString(), u"Втулка 16"_S);

    TGroupDataTreeNodeVz* record = shafts->Items(2);
    G->SetCurGroupDataNode(record, true);
    EXPECT_TRUE(shafts->Expanded());
    EXPECT_EQ(G->DataGrouping()->CurDataNode(), record);
    EXPECT_EQ(T->FieldByName(u"NAME"_S)->AsString(), u"Вал 80"_S);

    // No node, or the root, leaves the row where it is.
    G->SetCurGroupDataNode(nullptr, true);
    G->SetCurGroupDataNode(Tree()->Root(), true);
    EXPECT_EQ(G->DataGrouping()->CurDataNode(), record);
}

// The group levels take part in the grid's sorting: a change of the levels in use, and a level
// sorted the other way, tell the grid's sort marking (its OnSortMarkingChanged) once each; a grid
// whose table is closed is told nothing.
TEST_F(GroupsGridFixture, ALevelsChangeOrItsNewOrderAppliesTheSortingAgain) {
    G->SetOptionsVz(G->OptionsVz() + dghAutoSortMarking);
    int told = 0;
    G->OnSortMarkingChanged = [&](TObject*) { ++told; };
    G->DataGrouping()->Level(0)->SetSortOrder(soDescVz);
    EXPECT_EQ(told, 1);
    G->DataGrouping()->GroupLevels()->Add()->SetColumn(G->Columns()->Items(1));
    EXPECT_EQ(told, 2);
    ASSERT_TRUE(G->GroupingWorks());
    T->Close();
    told = 0;
    G->DataGrouping()->Level(0)->SetSortOrder(soAscVz);
    G->DataGrouping()->GroupLevels()->Delete(1);
    EXPECT_EQ(told, 0);
}

// A program copies one grid's grouping into another grid over the same table: the levels group by
// the other grid's columns of the same names and keep their order, rows and handlers, so the copy
// goes on grouping after the first grid is freed.
TEST_F(GroupsGridFixture, AGroupingCopiedToAnotherGridGroupsByThatGridsColumns) {
    TDBGridVzDataGroupLevelVz* level = G->DataGrouping()->Level(0);
    level->SetSortOrder(soDescVz);
    level->SetRowLines(2);
    level->OnGetGroupRowText = [](TCustomDBGridVz*, TGroupDataTreeNodeVz*, String& Text) { Text += u" !"_S; };
    TDBGridVz* other = New<TDBGridVz>(Form);
    other->SetBounds(0, 0, 480, 240);
    other->SetParent(Form);
    other->Columns()->BeginUpdate();
    for (const char16_t* f : {u"NG", u"NAME", u"SUMMA"}) other->Columns()->Add()->SetFieldName(String::fromUtf16(f));
    other->Columns()->EndUpdate();
    other->Columns()->SetState(csCustomized);
    other->Columns()->Items(0)->Title()->SetCaption(u"Группа"_S);
    other->SetDataSource(Src);

    other->SetDataGrouping(G->DataGrouping());
    TDBGridVzDataGroupLevelVz* copy = other->DataGrouping()->Level(0);
    EXPECT_EQ(copy->Column(), other->Columns()->Items(0));
    EXPECT_EQ(copy->SortOrder(), soDescVz);
    EXPECT_EQ(copy->RowLines(), 2);
    EXPECT_TRUE(copy->RowLinesStored());
    ASSERT_TRUE(other->GroupingWorks());

    FreeAndNil(G);
    Application->ProcessMessages();
    T->First();
    T->Edit();
    T->FieldByName(u"NG"_S)->SetAsString(u"Оси"_S);
    T->Post();
    TGroupDataTreeNodeVz* first = other->GroupDataNodeOfRow(0);
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(first->NodeType(), dntDataGroupVz);
    EXPECT_EQ(first->DataGroupLevel()->GetGroupRowText(first), u"Группа: Оси (1) !"_S);
    EXPECT_EQ(other->DataGrouping()->GroupDataTree()->Root()->Count(), 3);
}

}  // namespace

namespace {

// The table freed before the grid: the grouping stops listening to it and the grid still closes.
TEST_F(GroupsGridFixture, TableFreedBeforeTheGrid) {
    Tree()->Root()->Items(0)->SetExpanded(true);
    FreeAndNil(T);
    Application->ProcessMessages();
    EXPECT_FALSE(G->GroupingWorks());
}

// A grid grouped by one of its default columns loses the level's column when the table closes:
// the application hears of it once, after the grid has laid itself out, and a handler that closes
// the window (frees the grid) there ends the close quietly instead of freeing the grid under the
// columns being removed.
TEST_F(GroupsGridFixture, ATableClosedUnderDefaultColumnsTellsOfTheLostLevelOnce) {
    for (const bool freeing : {false, true}) {
        SCOPED_TRACE(freeing);
        if (freeing) {
            TearDown();
            SetUp();
        }
        G->Columns()->SetState(csDefault);
        G->DataGrouping()->GroupLevels()->Items(0)->SetColumn(G->Columns()->Items(0));
        Application->ProcessMessages();
        ASSERT_EQ(G->DataGrouping()->ActiveGroupLevelsCount(), 1);
        const TWeakRef<TDBGridVz> alive(G);
        int calls = 0;
        int columnsSeen = -1;
        G->OnActiveGroupingStructChanged = [&](TObject*) {
            ++calls;
            columnsSeen = G->Columns()->Count();
            if (!freeing) return;
            TDBGridVz* g = G;
            G = nullptr;
            g->Free();
        };
        T->Close();
        Application->ProcessMessages();
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(bool(alive), !freeing);
        if (alive) {
            EXPECT_EQ(columnsSeen, G->Columns()->Count()) << "told after the layout";
            EXPECT_EQ(G->DataGrouping()->ActiveGroupLevelsCount(), 0);
            T->Open();
            Application->ProcessMessages();
            EXPECT_EQ(calls, 1);
            EXPECT_EQ(G->Columns()->Count(), 3);
        }
        T->Open();
    }
}

// The table closed while the grid reads a group row: the close ends that read, so the grid's leave
// afterwards leaves nothing, whether the table opened again before it or after it, and the table
// counts no read left over that a later unmatched leave would be taken for.
TEST_F(GroupsGridFixture, TableClosedWhileAGroupRowIsReadEndsThatRead) {
    for (const bool reopenBeforeLeave : {false, true}) {
        SCOPED_TRACE(reopenBeforeLeave);
        ASSERT_EQ(G->GroupDataNodeOfRow(0)->NodeType(), dntDataGroupVz);
        G->InstantReadEnterRow(0);
        ASSERT_TRUE(T->InstantReadMode());
        T->Close();
        if (reopenBeforeLeave) T->Open();
        EXPECT_NO_THROW(G->InstantReadLeaveRow());
        if (!reopenBeforeLeave) T->Open();
        EXPECT_FALSE(T->InstantReadMode());
        EXPECT_THROW(T->InstantReadLeave(), Exception);
        // The grid reads its group rows afresh.
        ASSERT_TRUE(G->GroupingWorks());
        G->InstantReadEnterRow(0);
        EXPECT_TRUE(T->InstantReadMode());
        G->InstantReadLeaveRow();
        EXPECT_FALSE(T->InstantReadMode());
    }
}

}  // namespace

namespace {

// An application's handler run while the grid reads a group's records may close the table or free
// it: measuring the group rows and marking a group by its indicator end quietly, the table counts
// no read left over, and the grid goes on with the table as it is then.
TEST_F(GroupsGridFixture, AHandlerClosingOrFreeingTheTableEndsTheGroupReadsQuietly) {
    G->SetOptions(G->Options() + dgMultiSelect);
    std::vector<String> errors;
    Application->OnException = [&errors](TObject*, const Exception& E) { errors.push_back(E.Message()); };
    enum { none, closeIt, freeIt } what = none;
    auto act = [&] {
        if (what == closeIt) T->Close();
        else if (what == freeIt) FreeAndNil(T);
        what = none;
    };
    // The row measuring.
    G->OnDataGroupGetRowParams = [&](TCustomDBGridVz*, TGroupDataTreeNodeVz*, TGroupRowParamsVz*) { act(); };
    what = closeIt;
    EXPECT_NO_THROW({
        G->DataGrouping()->InvalidateGrid();
        G->LayoutChanged();
        Application->ProcessMessages();
    });
    ASSERT_EQ(what, none) << "the handler ran";
    T->Open();
    Application->ProcessMessages();
    EXPECT_FALSE(T->InstantReadMode());
    EXPECT_THROW(T->InstantReadLeave(), Exception) << "no read left over";
    G->OnDataGroupGetRowParams = nullptr;
    // The marking by a group row's indicator.
    G->DataGrouping()->GroupLevels()->Items(0)->ExpandNodes();
    Application->ProcessMessages();
    auto groupRow = [&] {
        for (int r = 0; r < G->RowCount() - G->TopDataOffset(); ++r)
            if (TGroupDataTreeNodeVz* n = G->GroupDataNodeOfRow(r); n && n->NodeType() == dntDataGroupVz && n->Count() == 3)
                return r;
        return -1;
    };
    auto indicator = [&](int DataRow) {
        const TRect r = G->CellRect(0, DataRow + G->TopDataOffset());
        sdelka::test::Click(G, QPointF((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2));
    };
    G->OnSelectedRowsItemChanged = [&](TCustomDBGridVz*, const TBookmark&, TListNotification) { act(); };
    ASSERT_GE(groupRow(), 0);
    what = closeIt;
    indicator(groupRow());
    EXPECT_EQ(what, none) << "the handler ran";
    EXPECT_FALSE(T->Active());
    T->Open();
    Application->ProcessMessages();
    EXPECT_FALSE(T->InstantReadMode());
    EXPECT_THROW(T->InstantReadLeave(), Exception) << "no read left over";
    G->DataGrouping()->GroupLevels()->Items(0)->ExpandNodes();
    Application->ProcessMessages();
    ASSERT_GE(groupRow(), 0);
    what = freeIt;
    indicator(groupRow());
    EXPECT_EQ(T, nullptr);
    Application->ProcessMessages();
    EXPECT_FALSE(G->GroupingWorks());
    EXPECT_TRUE(errors.empty()) << (errors.empty() ? std::string() : errors.front().toStdString());
    Application->OnException = nullptr;
}

// The level's key event replaces the column's value: records of the same caption fall into two
// groups, each shown by the caption of the record that starts it.
TEST_F(GroupsGridFixture, KeyEventSplitsGroupsOfTheSameCaption) {
    auto* level = G->DataGrouping()->Level(0);
    int calls = 0;
    level->OnGetKeyValue = [this, &calls](TCustomDBGridVz* Sender, TDBGridVzDataGroupLevelVz*, Variant& Key) {
        EXPECT_EQ(Sender, G);
        EXPECT_EQ(VarToStr(Key), T->FieldByName(u"NG"_S)->AsString());  // the column's value comes in
        ++calls;
        Key = T->FieldByName(u"SUMMA"_S)->AsInteger() >= 100 ? 1 : 0;
    };
    // the level set again: its groups are made anew with the event's keys
    level->SetColumn(nullptr);
    level->SetColumn(G->Columns()->Items(0));
    EXPECT_GT(calls, 0);
    EXPECT_EQ(Rows(), "Номенкл. гр.: Втулки (3) / Номенкл. гр.: Втулки (2)");
    Tree()->Root()->Items(0)->SetExpanded(true);
    EXPECT_EQ(Rows(), "Номенкл. гр.: Втулки (3) / r / r / r / ИТОГО:|55 / Номенкл. гр.: Втулки (2)");
}

}  // namespace

namespace {

// A level with lines or a height of its own makes its group rows that high; the record and footer
// rows keep the standard height, and the level set back to none gives every row the standard one.
TEST_F(GroupsGridFixture, GroupRowsTakeTheirLevelsHeight) {
    TGridDataGroupLevelVz* level = G->DataGrouping()->GroupLevels()->Items(0);
    const int std = G->RowHeights(G->TopDataOffset());
    const int text = GetFontTextHeightVz(nullptr, level->Font(), false);
    Tree()->Root()->Items(0)->SetExpanded(true);  // Валы: group, 3 records, footer; then Втулки
    struct Case {
        int Lines, Height, Want;
    };
    for (const Case& c : {Case{2, 0, 2 * text}, Case{2, 6, 2 * text + 6}, Case{0, 30, 30}, Case{0, 0, std}}) {
        SCOPED_TRACE(testing::Message() << c.Lines << " lines + " << c.Height);
        level->SetRowLines(c.Lines);
        level->SetRowHeight(c.Height);
        Application->ProcessMessages();
        const int top = G->TopDataOffset();
        ASSERT_EQ(G->RowCount(), top + 6);
        EXPECT_EQ(G->RowHeights(top), c.Want);
        for (int r = 1; r <= 4; ++r) EXPECT_EQ(G->RowHeights(top + r), std);
        EXPECT_EQ(G->RowHeights(top + 5), c.Want);
    }
}

// A level whose own height is let go (no longer stored) gives its group rows the grouping's
// default height again at once; the default's own change reaches them the same way.
TEST_F(GroupsGridFixture, GroupRowsFollowTheDefaultHeightOnceTheLevelLetsItsOwnGo) {
    TGridDataGroupLevelVz* level = G->DataGrouping()->GroupLevels()->Items(0);
    const int top = G->TopDataOffset();
    const int std = G->RowHeights(top);
    level->SetRowHeight(30);
    Application->ProcessMessages();
    ASSERT_EQ(G->RowHeights(top), 30);
    level->SetRowHeightStored(false);
    Application->ProcessMessages();
    EXPECT_EQ(level->RowHeight(), 0);
    EXPECT_EQ(G->RowHeights(top), std);
    G->DataGrouping()->GroupRowDefValues()->SetRowHeight(26);
    Application->ProcessMessages();
    EXPECT_EQ(G->RowHeights(top), 26);
    const int text = GetFontTextHeightVz(nullptr, level->Font(), false);
    level->SetRowLines(2);
    Application->ProcessMessages();
    ASSERT_EQ(G->RowHeights(top), 2 * text + 26);
    level->SetRowLinesStored(false);
    Application->ProcessMessages();
    EXPECT_EQ(G->RowHeights(top), 26);
}

// Open groups of many records: the grid lists every row, gives the group rows their level's height,
// paints and moves through the rows it shows, and the records of rows further down are not made
// for that; a record row far down is made when it is shown.
TEST_F(GroupsGridFixture, OpenGroupsMakeTheRecordsOfTheRowsShownOnly) {
    T->DisableControls();
    for (int i = 0; i < 2000; ++i)
        T->AppendRecord({Variant(i % 40 < 20 ? u"Валы"_S : u"Втулки"_S), Variant(QString::number(i)), Variant(i % 50)});
    T->EnableControls();
    T->First();
    TGridDataGroupLevelVz* level = G->DataGrouping()->GroupLevels()->Items(0);
    G->DataGrouping()->SetDefaultStateExpanded(true);
    G->DataGrouping()->GroupLevels()->Add()->SetColumn(G->Columns()->Items(2));
    level->SetRowHeight(30);
    Application->ProcessMessages();
    TGridGroupDataTreeVz* tree = Tree();
    const long long before = tree->PendingRecordsMade();
    tree->RebuildDataTreeEx(T);
    // The shops' groups stood before, shut: they are opened.
    tree->SetLevelExpanded(1, true);
    Application->ProcessMessages();
    const int top = G->TopDataOffset();
    // Every record is listed, in groups of some twenty records each.
    ASSERT_GT(tree->FlatVisibleCount(), 2005);
    ASSERT_EQ(G->RowCount(), top + tree->FlatVisibleCount());
    EXPECT_EQ(G->RowHeights(top), 30);
    G->Invalidate();
    sdelka::test::GrabClient(G);
    for (int i = 0; i < 5; ++i) {
        Word key = VK_DOWN;
        G->GridKeyDown(key, TShiftState{});
    }
    Application->ProcessMessages();
    EXPECT_LT(tree->PendingRecordsMade() - before, 200);
    // A record's row far down shows its record when it is read.
    int at = tree->FlatVisibleCount() * 3 / 4;
    while (tree->FlatVisibleNodeType(at) != dntDataSetRecordVz) ++at;
    TGroupDataTreeNodeVz* far = G->GroupDataNodeOfRow(at);
    ASSERT_NE(far, nullptr);
    ASSERT_EQ(far->NodeType(), dntDataSetRecordVz);
    G->InstantReadEnterRow(at);
    const int sum = G->Columns()->Items(2)->Field()->AsInteger();
    G->InstantReadLeaveRow();
    EXPECT_EQ(far->Parent()->KeyValue().AsInteger(), sum);
    EXPECT_EQ(tree->IndexOfVisibleNode(far), at);
    EXPECT_LT(tree->PendingRecordsMade() - before, 300);
}

// Without lines or a height of its own a group row is one line of its level's font with the cell
// margins and the row line: a large font is not cut to the records' height, and a level that
// follows the grid's font follows it when that changes.
TEST_F(GroupsGridFixture, GroupRowsFitTheirLevelsFont) {
    TGridDataGroupLevelVz* level = G->DataGrouping()->GroupLevels()->Items(0);
    Tree()->Root()->Items(0)->SetExpanded(true);
    const int top = G->TopDataOffset();
    const int std = G->RowHeights(top + 1);
    const int line = G->Options().Contains(dgRowLines) ? G->GridLineWidth() : 0;
    const auto fits = [&](TFont* f) { return GetFontTextHeightVz(nullptr, f, false) + (G->Flat() ? 1 : 3) + line; };
    EXPECT_EQ(G->RowHeights(top), std);

    level->Font()->SetSize(24);
    Application->ProcessMessages();
    EXPECT_FALSE(level->ParentFont());
    EXPECT_EQ(G->RowHeights(top), fits(level->Font()));
    EXPECT_GE(G->RowHeights(top), 36);
    EXPECT_EQ(G->RowHeights(top + 5), G->RowHeights(top));
    for (int r = 1; r <= 4; ++r) EXPECT_EQ(G->RowHeights(top + r), std) << r;

    level->SetParentFont(true);
    G->Font()->SetSize(16);
    Application->ProcessMessages();
    EXPECT_EQ(G->RowHeights(top), fits(G->Font()));
    EXPECT_EQ(G->RowHeights(top), G->RowHeights(top + 1));
}

}  // namespace

namespace {

// Insert on a record inserts in its groups; Insert on a group row appends at the end of that group.
// Either way the new record takes the group's key (the grouped column is hidden: nobody could type
// it) and stays in the group once posted.
TEST_F(GroupsGridFixture, InsertedRecordsTakeTheirGroupsKey) {
    G->SetOptions(G->Options() + dgEditing);
    const int top = G->TopDataOffset();
    auto groupOf = [this](const char16_t* Name) {
        EXPECT_TRUE(T->Locate(u"NAME"_S, Variant(String::fromUtf16(Name)), TLocateOptions{}));
        return T->FieldByName(u"NG"_S)->AsString();
    };
    // On the second record of the expanded "Валы" group.
    G->MoveCurrentCell(G->Col(), top, false, false);
    Word key = VK_RIGHT;
    G->GridKeyDown(key, TShiftState{});
    G->MoveCurrentCell(G->Col(), top + 2, false, false);
    key = VK_INSERT;
    G->GridKeyDown(key, TShiftState{});
    ASSERT_EQ(T->State(), dsInsert);
    T->FieldByName(u"NAME"_S)->SetAsString(u"Вал 50"_S);
    T->FieldByName(u"SUMMA"_S)->SetAsInteger(7);
    T->Post();
    EXPECT_EQ(groupOf(u"Вал 50"), u"Валы"_S);
    EXPECT_EQ(Rows(), "Номенкл. гр.: Валы (4) / r / r / r / r / ИТОГО:|282 / Номенкл. гр.: Втулки (2)");

    // On the collapsed "Втулки" group row.
    G->MoveCurrentCell(G->Col(), top + 6, false, false);
    ASSERT_EQ(G->DataGrouping()->CurDataNode()->NodeType(), dntDataGroupVz);
    key = VK_INSERT;
    G->GridKeyDown(key, TShiftState{});
    ASSERT_EQ(T->State(), dsInsert);
    T->FieldByName(u"NAME"_S)->SetAsString(u"Втулка 20"_S);
    T->FieldByName(u"SUMMA"_S)->SetAsInteger(1);
    T->Post();
    EXPECT_EQ(groupOf(u"Втулка 20"), u"Втулки"_S);
    EXPECT_EQ(Rows().substr(Rows().find("Номенкл. гр.: Втулки")), "Номенкл. гр.: Втулки (3) / r / r / r / ИТОГО:|131");
    EXPECT_TRUE(VarIsEmpty(G->DataGrouping()->InsertingKeyValue()));
}

// A record typed into closed groups opens them and shows its row, and only the rows that come into
// view are listed: the rows stay those a listing from scratch gives, and none is made.
TEST_F(GroupsGridFixture, ARecordTypedIntoClosedGroupsListsOnlyTheRowsItOpens) {
    G->SetOptions(G->Options() + dgEditing);
    const int top = G->TopDataOffset();
    for (int i = 0; i < 200; ++i) Add(i % 2 ? u"Валы" : u"Втулки", u"x", 1);
    ASSERT_EQ(Rows(), "Номенкл. гр.: Валы (103) / Номенкл. гр.: Втулки (102)");
    TGridGroupDataTreeVz* tree = Tree();
    // The rows as they are, then as a listing from scratch gives them.
    auto listedAsFromScratch = [&] {
        const std::string now = Rows();
        const Integer lists = tree->FlatListBuilds();
        tree->RebuildFlatVisibleList();
        EXPECT_EQ(Rows(), now);
        return lists;
    };
    Integer lists = tree->FlatListBuilds();

    // In the middle of the table: a blank record in a closed group of its own, shown open.
    T->SetRecNo(50);
    T->Insert();
    EXPECT_EQ(Rows(), "Номенкл. гр.:  (1) / r / ИТОГО:| / Номенкл. гр.: Валы (103) / Номенкл. гр.: Втулки (102)");
    EXPECT_EQ(listedAsFromScratch(), lists);
    lists = tree->FlatListBuilds();
    T->FieldByName(u"NG"_S)->SetAsString(u"Валы"_S);
    T->FieldByName(u"SUMMA"_S)->SetAsInteger(7);
    T->Post();
    EXPECT_EQ(Rows(), "Номенкл. гр.: Валы (104) / Номенкл. гр.: Втулки (102)");
    EXPECT_EQ(listedAsFromScratch(), lists);

    // On the closed "Втулки" group row: the record goes into it and the whole group opens.
    lists = tree->FlatListBuilds();
    G->MoveCurrentCell(G->Col(), top + 1, false, false);
    ASSERT_EQ(G->DataGrouping()->CurDataNode()->NodeType(), dntDataGroupVz);
    Word key = VK_INSERT;
    G->GridKeyDown(key, TShiftState{});
    ASSERT_EQ(T->State(), dsInsert);
    std::string open = "Номенкл. гр.: Валы (104) / Номенкл. гр.: Втулки (103)";
    for (int i = 0; i < 103; ++i) open += " / r";
    EXPECT_EQ(Rows(), open + " / ИТОГО:|230");
    EXPECT_EQ(listedAsFromScratch(), lists);
    lists = tree->FlatListBuilds();
    T->FieldByName(u"SUMMA"_S)->SetAsInteger(5);
    T->Post();
    EXPECT_EQ(Rows(), open + " / ИТОГО:|235");
    EXPECT_EQ(listedAsFromScratch(), lists);
}

}  // namespace

namespace {

// The application's say over a group: the column's and the level's texts of the key, the grid's
// then the level's text of the row, and the colour and text a group row and a footer cell are
// painted with.
TEST_F(GroupsGridFixture, ApplicationEventsShapeGroupRowsAndFooterCells) {
    TDBGridVzDataGroupLevelVz* level = G->DataGrouping()->Level(0);
    TColumnVz* column = G->Columns()->Items(0);
    column->OnGroupGetKeyValueAsText = [](TCustomDBGridVz*, TGroupDataTreeNodeVz*, const Variant& Key, String& Text) {
        Text = u"«"_S + VarToStr(Key) + u"»"_S;
    };
    level->OnGetKeyValueAsText = [](TCustomDBGridVz*, TGroupDataTreeNodeVz*, const Variant&, String& Text) {
        Text += u"!"_S;
    };
    G->OnDataGroupGetRowText = [](TCustomDBGridVz*, TGroupDataTreeNodeVz*, String& Text) { Text += u" grid"_S; };
    level->OnGetGroupRowText = [](TCustomDBGridVz*, TGroupDataTreeNodeVz*, String& Text) { Text += u" level"_S; };
    level->SetColumn(nullptr);  // regrouped: the groups' texts are made anew
    level->SetColumn(column);
    EXPECT_EQ(Rows(), "Номенкл. гр.: «Валы»! (3) grid level / Номенкл. гр.: «Втулки»! (2) grid level");

    // Painting: the first group row in red, the footer's sum cell in blue with its own text.
    String painted, footerText;
    G->OnDataGroupGetRowParams = [&](TCustomDBGridVz*, TGroupDataTreeNodeVz* Node, TGroupRowParamsVz* P) {
        if (Node == Tree()->Root()->Items(0)) P->Color = clRed;
        painted = P->GroupRowText;
    };
    G->OnDataGroupGetFooterParams = [&](TCustomDBGridVz*, TGroupDataTreeNodeVz* Node, TGridDataGroupFooterColumnItemVz* Item,
                                        TGroupFooterParamsVz* P) {
        if (!Node || Node->Parent() == Tree()->Root()) return;  // the grand totals (tested with the footers)
        if (Item->ValueType() != gfvSumVz) return;
        EXPECT_EQ(P->Value.AsInteger(), 275);
        P->Color = clBlue;
        P->Text = u"="_S;
        footerText = P->Text;
    };
    Tree()->Root()->Items(0)->SetExpanded(true);
    G->Invalidate();
    const QImage img = sdelka::test::GrabClient(G);
    const int top = G->TopDataOffset();
    const TRect group = G->CellRect(G->DataColToGridCol(2), top);
    const TRect footer = G->CellRect(G->DataColToGridCol(2), top + 4);
    EXPECT_EQ(img.pixelColor(group.Right - 3, group.Top + 2), QColor(Qt::red));
    EXPECT_EQ(img.pixelColor(footer.Left + 2, footer.Top + 2), QColor(Qt::blue));
    EXPECT_FALSE(painted.isEmpty());
    EXPECT_EQ(footerText, u"="_S);
}

}  // namespace

namespace {

// A level showing its footer in the group row: no footer rows, and the group row's cells from the
// first aggregate on show the footer's values (the static text column before it keeps the caption).
TEST_F(GroupsGridFixture, FooterValuesShowInTheGroupRow) {
    TGridDataGroupLevelVz* level = G->DataGrouping()->GroupLevels()->Items(0);
    level->SetFooterInGroupRow(true);
    Tree()->Root()->Items(0)->SetExpanded(true);
    EXPECT_EQ(Rows(), "Номенкл. гр.: Валы (3) / r / r / r / Номенкл. гр.: Втулки (2)");
    std::vector<std::pair<std::string, int>> cells;
    G->OnDataGroupGetFooterParams = [&](TCustomDBGridVz*, TGroupDataTreeNodeVz* Node, TGridDataGroupFooterColumnItemVz* Item,
                                        TGroupFooterParamsVz* P) {
        if (!Node || Node->Parent() == Tree()->Root()) return;  // the grand totals (tested with the footers)
        cells.emplace_back(P->Text.toStdString(), Item->Index());
        EXPECT_EQ(Node->Parent()->NodeType(), dntDataGroupVz);
    };
    G->Invalidate();
    const QString dir = QDir::temp().filePath(QStringLiteral("sdelka-dbgrid"));
    QDir().mkpath(dir);
    sdelka::test::GrabClient(G).save(dir + QStringLiteral("/footer-in-group-row.png"));
    // Both group rows show their sums under SUMMA; NAME (the static text) keeps the caption.
    std::sort(cells.begin(), cells.end());
    cells.erase(std::unique(cells.begin(), cells.end()), cells.end());
    EXPECT_EQ(cells, (std::vector<std::pair<std::string, int>>{{"130", 2}, {"275", 2}}));
}

// A right-pinned column stands apart from the row's run of cells: a group row shows its background
// there, with no piece of its caption, while the caption stays in the scrolling columns.
TEST_F(GroupsGridFixture, AGroupRowShowsOnlyItsBackgroundInARightPinnedColumn) {
    G->SetContraColCount(1);
    G->SetBounds(0, 0, 200, 240);
    G->Columns()->Items(1)->SetWidth(40);
    Application->ProcessMessages();
    const int row = G->TopDataOffset();  // the first group row, not the current one
    ASSERT_NE(G->Row(), row);
    G->Invalidate();
    const QImage img = sdelka::test::GrabClient(G);
    const COLORREF level = ColorToRGB(G->DataGrouping()->GroupLevels()->Items(0)->Color());
    const QRgb back = qRgb(GetRValue(level), GetGValue(level), GetBValue(level));
    auto ink = [&](const TRect& R) {
        int n = 0;
        for (int x = R.Left + 1; x < R.Right - 2; ++x)
            for (int y = R.Top + 1; y < R.Bottom - 2; ++y) n += img.pixel(x, y) != back;
        return n;
    };
    const TRect name = G->CellRect(G->DataColToGridCol(1), row), pinned = G->CellRect(G->DataColToGridCol(2), row);
    ASSERT_GT(pinned.Left, name.Right + 20) << "SUMMA stands pinned at the right edge";
    EXPECT_EQ(ink(pinned), 0);
    EXPECT_GT(ink(name), 20) << "the sign and the caption";
}

// The caption stops at the first column of values only where that column shows: with the values
// beyond the grid's right edge the caption is written across the cells that do show.
TEST_F(GroupsGridFixture, AGroupRowKeepsItsCaptionWhileItsValuesAreOffTheScreen) {
    // Ink in the caption part of the second group row's NAME cell (not the current row).
    auto captionInk = [&] {
        G->Invalidate();
        const QImage img = sdelka::test::GrabClient(G);
        const TRect r = G->CellRect(G->DataColToGridCol(1), G->TopDataOffset() + 1);
        const QRgb back = img.pixel(r.Right - 3, r.Top + 3);
        int n = 0;
        for (int x = r.Left + 40; x < std::min(r.Right, r.Left + 200); ++x)
            for (int y = r.Top + 1; y < r.Bottom - 2; ++y)
                if (img.pixel(x, y) != back) ++n;
        return n;
    };
    G->Columns()->Items(1)->SetWidth(600);
    Application->ProcessMessages();
    ASSERT_TRUE(G->CellRect(G->DataColToGridCol(2), G->TopDataOffset() + 1).IsEmpty()) << "SUMMA lies off the screen";
    const int plain = captionInk();
    ASSERT_GT(plain, 20);
    G->DataGrouping()->GroupLevels()->Items(0)->SetFooterInGroupRow(true);
    Application->ProcessMessages();
    EXPECT_EQ(captionInk(), plain);
}

}  // namespace

namespace {

// With the behaviour centre's TryUseViewScroll off a grid reads its rows through the data link's
// buffer even over a memory table, so it cannot group; on again, the next binding uses the table.
TEST_F(GroupsGridFixture, TheCentreCanKeepGridsOffTheMemoryTable) {
    ASSERT_TRUE(TDBGridVzTestAccess::MemTableRowMode(G));
    struct Restore {
        ~Restore() { DBGridVzCenter()->TryUseViewScroll = true; }
    } restore;
    DBGridVzCenter()->TryUseViewScroll = false;
    G->SetDataSource(nullptr);
    G->SetDataSource(Src);
    Application->ProcessMessages();
    EXPECT_FALSE(TDBGridVzTestAccess::MemTableRowMode(G));
    EXPECT_FALSE(G->GroupingWorks());
    DBGridVzCenter()->TryUseViewScroll = true;
    G->SetDataSource(nullptr);
    G->SetDataSource(Src);
    Application->ProcessMessages();
    EXPECT_TRUE(TDBGridVzTestAccess::MemTableRowMode(G));
    EXPECT_TRUE(G->GroupingWorks());
    EXPECT_EQ(Rows(), "Номенкл. гр.: Валы (3) / Номенкл. гр.: Втулки (2)");
}

}  // namespace

// The table emptied or filtered to nothing while a group is open and a record row is current: one
// empty data row under the titles, and the groups come back with the records.
TEST_F(GroupsGridFixture, ATableLeftWithoutRowsShowsOneEmptyRowAndGroupsAgain) {
    Tree()->Root()->Items(0)->SetExpanded(true);
    G->SetRow(G->TopDataOffset() + 2);
    for (const bool Filter : {true, false}) {
        SCOPED_TRACE(Filter ? "filtered to nothing" : "emptied");
        if (Filter) {
            T->SetFilter(u"SUMMA > 1000"_S);
            T->SetFiltered(true);
        } else {
            T->EmptyTable();
        }
        Application->ProcessMessages();
        EXPECT_EQ(T->RecordCount(), 0);
        EXPECT_EQ(G->RowCount(), G->TopDataOffset() + 1);
        EXPECT_EQ(G->GroupDataNodeOfRow(0), nullptr);
        G->Repaint();
        if (Filter) {
            T->SetFiltered(false);
        } else {
            Add(u"Валы", u"Вал 40", 250);
            Add(u"Втулки", u"Втулка 12", 100);
        }
        Application->ProcessMessages();
        // The groups made again start shut.
        EXPECT_EQ(Rows(), Filter ? "Номенкл. гр.: Валы (3) / Номенкл. гр.: Втулки (2)"
                                 : "Номенкл. гр.: Валы (1) / Номенкл. гр.: Втулки (1)");
    }
}

// Up on the top row of a grouped grid goes into the filter row under the titles, as it does at the
// first record of a flat one, though the group row stands on a record in the middle of the table.
TEST_F(GroupsGridFixture, UpOnTheTopGroupRowEntersTheFilterRow) {
    G->STFilter()->SetVisible(true);
    Application->ProcessMessages();
    G->SetFocus();
    const int top = G->TopDataOffset();
    G->MoveCurrentCell(G->DataColToGridCol(1), top + 1, false, false);
    Word key = VK_UP;
    G->GridKeyDown(key, {});
    EXPECT_EQ(G->Row(), top);
    EXPECT_FALSE(G->IsFilterEditModeActive()) << "a row below the top steps up";
    ASSERT_NE(T->RecNo(), 1) << "the top group row's record is not the table's first";
    for (int i = 0; i < 2 && !G->IsFilterEditModeActive(); ++i) {
        key = VK_UP;
        G->GridKeyDown(key, {});
    }
    EXPECT_TRUE(G->IsFilterEditModeActive());
    EXPECT_EQ(G->Row(), top);
}

// The grid's start and end hold for the row a move stopped on: once the grid stands elsewhere, by a
// click or by the data set moving, Up steps a row up rather than into the filter row, and the
// grid is at neither end.
TEST_F(GroupsGridFixture, TheStartAndEndAreLeftWithTheRowTheyWereMetOn) {
    G->DataGrouping()->GroupLevels()->Items(0)->ExpandNodes();
    G->STFilter()->SetVisible(true);
    Application->ProcessMessages();
    G->SetFocus();
    const int top = G->TopDataOffset();
    const struct {
        const char* Name;
        std::function<void()> Away;
    } roads[] = {
        {"a click's move", [&] { G->MoveCurrentCell(G->DataColToGridCol(1), top + 2, false, false); }},
        {"the data set moved", [&] {
             T->Last();
             Application->ProcessMessages();
         }},
    };
    for (const auto& r : roads) {
        SCOPED_TRACE(r.Name);
        EXPECT_EQ(G->MoveBy(-100), -(G->Row() - top));
        ASSERT_TRUE(G->Bof());
        r.Away();
        const int row = G->Row();
        ASSERT_GT(row, top);
        EXPECT_FALSE(G->Bof());
        Word key = VK_UP;
        G->GridKeyDown(key, {});
        EXPECT_FALSE(G->IsFilterEditModeActive());
        EXPECT_EQ(G->Row(), row - 1);
        G->MoveBy(100);
        ASSERT_TRUE(G->Eof());
        G->MoveCurrentCell(G->DataColToGridCol(1), top + 1, false, false);
        EXPECT_FALSE(G->Eof());
    }
}

namespace {

// A value typed into a record's row of a table kept sorted or filtered: the post moves the record
// in the view or takes it out, and the groups, their sums and the current row follow it.
TEST_F(GroupsGridFixture, AValueTypedOverASortedOrFilteredTableRegroups) {
    G->SetOptions(G->Options() + dgEditing);
    QWidget* w = G->Handle();
    G->SetFocus();
    auto typeInto = [&](const char16_t* Name, const QString& Text) {
        ASSERT_TRUE(T->Locate(u"NAME"_S, Variant(String::fromUtf16(Name)), TLocateOptions{}));
        Application->ProcessMessages();
        G->SetSelectedIndex(2);
        sdelka::test::SendKey(w, Qt::Key_F2);
        QWidget* ed = QApplication::focusWidget() ? QApplication::focusWidget() : w;
        for (int i = 0; i < 6; ++i) sdelka::test::SendKey(ed, Qt::Key_Backspace);
        for (const QChar ch : Text) sdelka::test::SendKey(ed, 0, Qt::NoModifier, QString(ch));
        sdelka::test::SendKey(QApplication::focusWidget() ? QApplication::focusWidget() : w, Qt::Key_Return);
        // Leaving the row posts the record.
        sdelka::test::SendKey(w, Qt::Key_Down);
        Application->ProcessMessages();
        EXPECT_EQ(T->State(), dsBrowse);
    };
    for (const bool sorted : {true, false}) {
        SCOPED_TRACE(sorted ? "sorted" : "filtered");
        if (sorted) T->SetSortOrder(u"SUMMA"_S);
        else {
            T->SetSortOrder(String());
            T->SetFilter(u"SUMMA > 10"_S);
            T->SetFiltered(true);
        }
        Application->ProcessMessages();
        Tree()->Root()->Items(0)->SetExpanded(true);
        Tree()->Root()->Items(1)->SetExpanded(true);
        Application->ProcessMessages();
        if (sorted) {
            EXPECT_EQ(Rows(), "Номенкл. гр.: Валы (3) / r / r / r / ИТОГО:|275 / Номенкл. гр.: Втулки (2) / r / r / ИТОГО:|130");
            typeInto(u"Вал 60", QStringLiteral("500"));
            EXPECT_EQ(Rows(), "Номенкл. гр.: Валы (3) / r / r / r / ИТОГО:|755 / Номенкл. гр.: Втулки (2) / r / r / ИТОГО:|130");
        } else {
            EXPECT_EQ(Rows(), "Номенкл. гр.: Валы (2) / r / r / ИТОГО:|750 / Номенкл. гр.: Втулки (2) / r / r / ИТОГО:|130");
            typeInto(u"Вал 60", QStringLiteral("5"));
            EXPECT_EQ(Rows(), "Номенкл. гр.: Валы (1) / r / ИТОГО:|250 / Номенкл. гр.: Втулки (2) / r / r / ИТОГО:|130");
        }
        // The grid's current row is the data set's record.
        TGroupDataTreeNodeVz* node = G->DataGrouping()->CurDataNode();
        ASSERT_TRUE(node);
        if (node->NodeType() == dntDataSetRecordVz) {
            G->InstantReadEnterRow(G->Row() - G->TopDataOffset());
            const String shown = G->Columns()->Items(1)->Field()->AsString();
            G->InstantReadLeaveRow();
            EXPECT_EQ(shown, T->FieldByName(u"NAME"_S)->AsString());
        }
    }
}

}  // namespace
namespace {

// Scrolled sideways past the first column, a group row starts at the first column shown, with its
// sign: a press on the sign where it shows opens and shuts the group, read either way.
TEST_F(GroupsGridFixture, AScrolledGroupRowsSignIsPressedWhereItShows) {
    G->Columns()->Items(1)->SetWidth(400);
    G->Columns()->Items(2)->SetWidth(400);
    for (const bool rtl : {false, true}) {
        SCOPED_TRACE(rtl ? "right to left" : "left to right");
        G->SetBiDiMode(rtl ? bdRightToLeft : bdLeftToRight);
        Application->ProcessMessages();
        G->SetLeftCol(G->DataColToGridCol(2));
        Application->ProcessMessages();
        ASSERT_EQ(G->LeftCol(), G->DataColToGridCol(2));
        TGroupDataTreeNodeVz* shafts = Tree()->Root()->Items(0);
        ASSERT_EQ(G->GroupDataNodeOfRow(0), shafts);
        ASSERT_FALSE(shafts->Expanded());
        // The sign is painted at the shown row's start: the tree button's frame is there.
        const TRect c = G->CellRect(G->LeftCol(), G->TopDataOffset());
        const int signX = rtl ? c.Right - 9 : c.Left + 9;
        const QPointF sign(signX, (c.Top + c.Bottom) / 2);
        sdelka::test::Click(G, sign);
        Application->ProcessMessages();
        EXPECT_TRUE(shafts->Expanded());
        sdelka::test::Click(G, sign);
        Application->ProcessMessages();
        EXPECT_FALSE(shafts->Expanded());
        // Beside the sign the press only makes the row current.
        const QPointF beside(rtl ? c.Left + 40 : c.Right - 40, sign.y());
        sdelka::test::Click(G, beside);
        Application->ProcessMessages();
        EXPECT_FALSE(shafts->Expanded());
        EXPECT_EQ(G->DataGrouping()->CurDataNode(), shafts);
    }
}

}  // namespace
namespace {

// A group shut by its sign while one of its records is current leaves its group row current;
// opened again, by the sign or by a key, the group row stays current though the record's row
// shows again, and the data set stays on its record.
TEST_F(GroupsGridFixture, AGroupOpenedAgainKeepsItsRowCurrent) {
    Tree()->Root()->Items(0)->SetExpanded(true);
    Application->ProcessMessages();
    ASSERT_TRUE(T->Locate(u"NAME"_S, Variant(u"Вал 60"_S), TLocateOptions{}));
    Application->ProcessMessages();
    ASSERT_EQ(G->Row() - G->TopDataOffset(), 2);
    TGroupDataTreeNodeVz* shafts = Tree()->Root()->Items(0);
    const TRect c = G->CellRect(G->DataColToGridCol(1), G->TopDataOffset());
    const QPointF sign(c.Left + 9, (c.Top + c.Bottom) / 2);
    for (const bool byKey : {false, true}) {
        SCOPED_TRACE(byKey ? "by key" : "by the sign");
        sdelka::test::Click(G, sign);
        Application->ProcessMessages();
        ASSERT_FALSE(shafts->Expanded());
        EXPECT_EQ(G->DataGrouping()->CurDataNode(), shafts);
        if (byKey) {
            Word key = VK_RIGHT;
            G->GridKeyDown(key, {});
        } else {
            sdelka::test::Click(G, sign);
        }
        Application->ProcessMessages();
        ASSERT_TRUE(shafts->Expanded());
        EXPECT_EQ(G->DataGrouping()->CurDataNode(), shafts);
        EXPECT_EQ(G->Row(), G->TopDataOffset());
        EXPECT_EQ(T->FieldByName(u"NAME"_S)->AsString(), u"Вал 60"_S);
    }
    // Moving the data set still takes the row to the record.
    ASSERT_TRUE(T->Locate(u"NAME"_S, Variant(u"Вал 80"_S), TLocateOptions{}));
    Application->ProcessMessages();
    EXPECT_EQ(G->Row() - G->TopDataOffset(), 3);
}

// A handler of the moved view may free a grouped grid (a window closed by it): the scroll ends
// there, by key or by the data set moved by code, and the table stays usable.
TEST_F(GroupsGridFixture, ATopLeftChangedHandlerThatFreesTheGroupedGridEndsTheScrollThere) {
    for (int r = 0; r < 40; ++r) Add(r % 2 ? u"Втулки" : u"Валы", u"Вал", r);
    const struct {
        const char* Name;
        std::function<void()> Scroll;
    } cases[] = {
        {"Page Down", [this] { sdelka::test::SendKey(G->Handle(), Qt::Key_PageDown); }},
        {"Ctrl+End", [this] { sdelka::test::SendKey(G->Handle(), Qt::Key_End, Qt::ControlModifier); }},
        {"Shift+Page Down", [this] { sdelka::test::SendKey(G->Handle(), Qt::Key_PageDown, Qt::ShiftModifier); }},
        {"the wheel", [this] { sdelka::test::Wheel(G, QPointF(100, 100), -3); }},
        {"the scroll bar", [this] { G->ModifyScrollBar(SB_VERT, SB_PAGEDOWN, 0, true); }},
        {"the data set moved by code", [this] { T->MoveBy(30); }},
        {"the data set's last record", [this] { T->Last(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        if (!G) {
            G = New<TDBGridVz>(Form);
            G->SetBounds(0, 0, 480, 240);
            G->SetParent(Form);
            G->SetDataSource(Src);
            G->DataGrouping()->GroupLevels()->Add()->SetColumn(G->Columns()->Items(0));
            G->DataGrouping()->SetActive(true);
        }
        for (int i = 0; i < Tree()->Root()->Count(); ++i) Tree()->Root()->Items(i)->SetExpanded(true);
        T->First();
        Application->ProcessMessages();
        G->SetFocus();
        const TWeakRef<TDBGridVz> alive(G);
        int calls = 0;
        G->OnTopLeftChanged = [&](TObject*) {
            ++calls;
            if (TDBGridVz* g = std::exchange(G, nullptr)) g->Free();
        };
        c.Scroll();
        Application->ProcessMessages();
        EXPECT_EQ(calls, 1);
        EXPECT_FALSE(alive);
        EXPECT_EQ(T->State(), dsBrowse);
        T->First();
        EXPECT_TRUE(T->Bof());
    }
}

}  // namespace

namespace {

// Tab on a group row or a footer row steps to another row; the table's scroll handler that frees
// the grid (a window closed by it) ends the key there: no column is chosen on the freed grid.
TEST_F(GroupsGridFixture, ATabOnAGroupOrFooterRowWhoseScrollHandlerFreesTheGridEndsThere) {
    const struct {
        const char* Name;
        int Row;  // Валы: group, Вал 40, Вал 60, Вал 80, footer; then the shut Втулки
        int Col;
        Qt::KeyboardModifiers Mods;
    } cases[] = {
        {"Shift+Tab on a group row", 5, 1, Qt::ShiftModifier},
        {"Tab past a footer row's last column", 4, 2, Qt::NoModifier},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        if (!G) {
            G = New<TDBGridVz>(Form);
            G->SetBounds(0, 0, 480, 240);
            G->SetParent(Form);
            G->Columns()->BeginUpdate();
            for (const char16_t* f : {u"NG", u"NAME", u"SUMMA"}) G->Columns()->Add()->SetFieldName(String::fromUtf16(f));
            G->Columns()->EndUpdate();
            G->Columns()->SetState(csCustomized);
            G->Columns()->Items(0)->SetVisible(false);
            G->SetDataSource(Src);
            TGridDataGroupFooterVz* f = G->DataGrouping()->Footers()->Add();
            f->SetVisible(true);
            G->DataGrouping()->GroupLevels()->Add()->SetColumn(G->Columns()->Items(0));
            G->DataGrouping()->SetActive(true);
        }
        G->SetOptions(G->Options() + dgTabs);
        Tree()->Root()->Items(0)->SetExpanded(true);
        Tree()->Root()->Items(1)->SetExpanded(false);
        Application->ProcessMessages();
        ASSERT_EQ(G->GroupDataNodeOfRow(4)->NodeType(), dntDataGroupFooterVz);
        ASSERT_EQ(G->GroupDataNodeOfRow(5)->NodeType(), dntDataGroupVz);
        G->SetFocus();
        G->MoveCurrentCell(G->DataColToGridCol(c.Col), G->TopDataOffset() + c.Row, false, false);
        ASSERT_EQ(G->Row(), G->TopDataOffset() + c.Row);
        const TWeakRef<TDBGridVz> alive(G);
        int calls = 0;
        T->AfterScroll = [&](TDataSet*) {
            ++calls;
            if (TDBGridVz* g = std::exchange(G, nullptr)) g->Free();
        };
        sdelka::test::SendKey(alive->Handle(), Qt::Key_Tab, c.Mods);
        Application->ProcessMessages();
        T->AfterScroll = nullptr;
        EXPECT_EQ(calls, 1);
        EXPECT_FALSE(alive);
    }
}

}  // namespace

// Selection over grouped rows follows the rows as shown, group by group, not the order the table
// holds its records in. Rows: Валы (Вал 40, Вал 60, Вал 80, footer), Втулки (Втулка 12, Втулка 16,
// footer); the table holds Втулка 12, Вал 40, Втулка 16, Вал 60, Вал 80.
class GroupedSelection : public GroupsGridFixture {
protected:
    void SetUp() override {
        GroupsGridFixture::SetUp();
        G->SetOptions(G->Options() + dgMultiSelect - dgEditing);
        Tree()->Root()->Items(0)->SetExpanded(true);
        Tree()->Root()->Items(1)->SetExpanded(true);
        for (T->First(); !T->Eof(); T->Next()) Marks.emplace_back(T->FieldByName(u"NAME"_S)->AsString(), T->Bookmark());
        for (int r = 0; r < G->RowCount() - G->TopDataOffset(); ++r) {
            TGroupDataTreeNodeVz* node = G->GroupDataNodeOfRow(r);
            if (!node || node->NodeType() != dntDataSetRecordVz) continue;
            T->SetRecNo(node->DataSetRecordViewNo() + 1);
            RowsOf[T->FieldByName(u"NAME"_S)->AsString().toStdString()] = r;
        }
        T->First();
    }
    TBookmark Mark(const char16_t* Name) {
        for (const auto& m : Marks)
            if (m.first == String::fromUtf16(Name)) return m.second;
        ADD_FAILURE() << "no record";
        return {};
    }
    // The names of the records (in table order) for which Test answers true.
    std::string Names(const std::function<bool(const TBookmark&)>& Test) {
        std::string s;
        for (const auto& m : Marks)
            if (Test(m.second)) s += (s.empty() ? "" : ",") + m.first.toStdString();
        return s;
    }
    // The data row (below the titles) showing a record.
    int RowOf(const char16_t* Name) {
        const auto at = RowsOf.find(String::fromUtf16(Name).toStdString());
        if (at != RowsOf.end()) return at->second;
        ADD_FAILURE() << "no row";
        return -1;
    }
    QPoint IndicatorOf(const char16_t* Name) {
        const TRect r = G->CellRect(0, G->DataRowToGridRow(RowOf(Name)));
        return QPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
    }
    std::vector<std::pair<String, TBookmark>> Marks;
    std::map<std::string, int> RowsOf;
};

TEST_F(GroupedSelection, ARectangleCoversTheRecordsShownBetweenItsCorners) {
    struct Case {
        const char16_t* From;
        const char16_t* To;
        const char* Selected;  // in table order
        const char16_t* Top;
        const char16_t* Bottom;
        const char* Shown;  // top down
    } cases[] = {
        {u"Вал 60", u"Втулка 12", "Втулка 12,Вал 60,Вал 80", u"Вал 60", u"Втулка 12", "Вал 60,Вал 80,Втулка 12"},
        {u"Втулка 12", u"Вал 60", "Втулка 12,Вал 60,Вал 80", u"Вал 60", u"Втулка 12", "Вал 60,Вал 80,Втулка 12"},
        {u"Вал 40", u"Вал 80", "Вал 40,Вал 60,Вал 80", u"Вал 40", u"Вал 80", "Вал 40,Вал 60,Вал 80"},
        {u"Втулка 16", u"Вал 80", "Втулка 12,Втулка 16,Вал 80", u"Вал 80", u"Втулка 16", "Вал 80,Втулка 12,Втулка 16"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(String::fromUtf16(c.From).toStdString() + " .. " + String::fromUtf16(c.To).toStdString());
        G->Selection()->Clear();
        G->Selection()->Rect()->Select(1, Mark(c.From), false);
        G->Selection()->Rect()->Select(2, Mark(c.To), true);
        ASSERT_EQ(G->Selection()->SelectionType(), gstRectangle);
        EXPECT_EQ(Names([&](const TBookmark& b) { return G->Selection()->DataCellSelected(1, b); }), c.Selected);
        EXPECT_EQ(Names([&](const TBookmark& b) { return G->Selection()->DataCellSelected(0, b); }), "");
        EXPECT_EQ(T->CompareBookmarks(G->Selection()->Rect()->TopRow(), Mark(c.Top)), 0);
        EXPECT_EQ(T->CompareBookmarks(G->Selection()->Rect()->BottomRow(), Mark(c.Bottom)), 0);
        const TGridRect r = G->Selection()->SelectionToGridRect();
        EXPECT_EQ(r.Top, G->DataRowToGridRow(RowOf(c.Top)));
        EXPECT_EQ(r.Bottom, G->DataRowToGridRow(RowOf(c.Bottom)));
        // Copied as shown, top down, and the cursor stays.
        std::string rows;
        for (const TBookmark& b : G->Selection()->Rect()->Rows(T)) {
            T->GotoBookmark(b);
            rows += (rows.empty() ? "" : ",") + T->FieldByName(u"NAME"_S)->AsString().toStdString();
        }
        EXPECT_EQ(rows, c.Shown);
        T->GotoBookmark(Mark(c.From));
        G->SetEditActions({geaCopyVz});
        Word key = Word('C');
        G->GridKeyDown(key, TShiftState{ssCtrl});
        EXPECT_EQ(Clipboard()->AsText().count(u"\r\n"_S), std::count(rows.begin(), rows.end(), ',') + 1);
        EXPECT_TRUE(Clipboard()->AsText().startsWith(String::fromUtf16(c.Top)));
        EXPECT_EQ(T->CompareBookmarks(T->Bookmark(), Mark(c.From)), 0);
    }
}

// A rectangle over a group shut after it was drawn: the shut group's records keep their places
// among the rows around them.
TEST_F(GroupedSelection, ARectangleOverAShutGroupListsItsRecordsInTheirPlaces) {
    G->Selection()->Rect()->Select(1, Mark(u"Вал 60"), false);
    G->Selection()->Rect()->Select(1, Mark(u"Втулка 16"), true);
    ASSERT_EQ(G->Selection()->SelectionType(), gstRectangle);
    for (const bool shut : {false, true}) {
        SCOPED_TRACE(shut ? "the shafts shut" : "every group open");
        Tree()->Root()->Items(0)->SetExpanded(!shut);
        std::string rows;
        for (const TBookmark& b : G->Selection()->Rect()->Rows(T)) {
            T->GotoBookmark(b);
            rows += (rows.empty() ? "" : ",") + T->FieldByName(u"NAME"_S)->AsString().toStdString();
        }
        EXPECT_EQ(rows, "Вал 60,Вал 80,Втулка 12,Втулка 16");
    }
}

TEST_F(GroupedSelection, MarkedRecordsAreCopiedInTheOrderShown) {
    for (const char16_t* name : {u"Втулка 12", u"Вал 80", u"Вал 40"}) {
        T->GotoBookmark(Mark(name));
        G->SelectedRows()->SetCurrentRowSelected(true);
    }
    ASSERT_EQ(G->Selection()->SelectionType(), gstRecordBookmarks);
    G->SetEditActions({geaCopyVz});
    Word key = Word('C');
    G->GridKeyDown(key, TShiftState{ssCtrl});
    const QStringList lines = Clipboard()->AsText().split(u"\r\n"_S, Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[0].contains(u"Вал 40"_S)) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].contains(u"Вал 80"_S)) << lines[1].toStdString();
    EXPECT_TRUE(lines[2].contains(u"Втулка 12"_S)) << lines[2].toStdString();
}

TEST_F(GroupedSelection, ASearchInsideARectangleKeepsToTheRowsShownInIt) {
    G->Selection()->Rect()->Select(1, Mark(u"Вал 60"), false);
    G->Selection()->Rect()->Select(1, Mark(u"Втулка 12"), true);
    ASSERT_EQ(G->Selection()->SelectionType(), gstRectangle);
    auto find = [&](const char16_t* Text, TLocateTextDirectionVz Direction) {
        return G->LocateText(String(), String::fromUtf16(Text), {ltoInsideSelectionVz, ltoCaseInsensitiveVz}, Direction,
                             ltmAnyPartVz, lttInAllNodesVz, 0, nullptr);
    };
    auto current = [&] { return T->FieldByName(u"NAME"_S)->AsString(); };
    T->GotoBookmark(Mark(u"Вал 60"));
    EXPECT_FALSE(find(u"Вал 4", ltdAllVz)) << "shown above the rectangle";
    EXPECT_FALSE(find(u"Втулка 16", ltdAllVz)) << "shown below it";
    EXPECT_EQ(current(), u"Вал 60"_S) << "not found: the record stays";
    EXPECT_TRUE(find(u"Втулка", ltdAllVz));
    EXPECT_EQ(current(), u"Втулка 12"_S);
    EXPECT_TRUE(find(u"Вал", ltdDownVz)) << "on from the last row to the first";
    EXPECT_EQ(current(), u"Вал 60"_S);
    EXPECT_TRUE(find(u"Вал", ltdDownVz));
    EXPECT_EQ(current(), u"Вал 80"_S);
}

// Find next and previous over a grouped grid go to the next match below (above) the current row
// as the rows show the records, not as the table holds them; a shut group's records are met in
// their turn too, and a search from the last row goes on from the first.
TEST_F(GroupedSelection, FindNextAndPreviousFollowTheOrderShown) {
    auto find = [&](const char16_t* Text, TLocateTextDirectionVz Direction) {
        return G->LocateText(u"NAME"_S, String::fromUtf16(Text), {ltoCaseInsensitiveVz}, Direction, ltmFromBegingVz,
                             lttInAllNodesVz, 0, nullptr);
    };
    auto current = [&] { return T->FieldByName(u"NAME"_S)->AsString().toStdString(); };
    // Shown: Вал 40, Вал 60, Вал 80 | Втулка 12, Втулка 16; the table: Втулка 12, Вал 40, Втулка 16, ...
    T->GotoBookmark(Mark(u"Вал 40"));
    EXPECT_TRUE(find(u"Втулка", ltdDownVz));
    EXPECT_EQ(current(), "Втулка 12") << "the first one shown below, not the next in the table";
    EXPECT_EQ(G->Row() - G->TopDataOffset(), RowOf(u"Втулка 12"));
    EXPECT_TRUE(find(u"Вал", ltdUpVz));
    EXPECT_EQ(current(), "Вал 80");
    EXPECT_TRUE(find(u"Вал", ltdUpVz));
    EXPECT_EQ(current(), "Вал 60");
    T->GotoBookmark(Mark(u"Втулка 16"));
    EXPECT_TRUE(find(u"Вал", ltdDownVz));
    EXPECT_EQ(current(), "Вал 40") << "on from the first row";
    EXPECT_TRUE(find(u"Вал", ltdAllVz));
    EXPECT_EQ(current(), "Вал 40") << "from the top";

    Tree()->Root()->Items(1)->SetExpanded(false);
    Application->ProcessMessages();
    T->GotoBookmark(Mark(u"Вал 60"));
    EXPECT_TRUE(find(u"Втулка", ltdDownVz));
    EXPECT_EQ(current(), "Втулка 12") << "a shut group's records in their turn";
    EXPECT_TRUE(find(u"Втулка", ltdDownVz));
    EXPECT_EQ(current(), "Втулка 16");

    // The order shown is read in place: a step to the next row shown does not walk the table's
    // records through their scroll handlers.
    T->GotoBookmark(Mark(u"Вал 40"));
    int scrolls = 0;
    T->AfterScroll = [&](TDataSet*) { ++scrolls; };
    EXPECT_TRUE(find(u"Вал", ltdDownVz));
    T->AfterScroll = nullptr;
    EXPECT_EQ(current(), "Вал 60");
    EXPECT_LT(scrolls, T->RecordCount());
}

TEST_F(GroupedSelection, AShiftRangeOfRecordsMarksTheRowsShownBetweenAnchorAndEnd) {
    G->SetOptions(G->Options() + dgRowSelect);
    auto marked = [&] {
        return Names([&](const TBookmark& b) {
            int at = 0;
            return G->SelectedRows()->Find(b, at);
        });
    };
    auto click = [&](const char16_t* Name, Qt::KeyboardModifiers Mods) {
        const QPoint p = IndicatorOf(Name);
        sdelka::test::SendMouse(G, QEvent::MouseButtonPress, p, Qt::LeftButton, Mods);
        sdelka::test::SendMouse(G, QEvent::MouseButtonRelease, p, Qt::LeftButton, Mods);
        Application->ProcessMessages();
    };
    // A click, then a Shift+click further down over a footer and a group row, and back up.
    click(u"Вал 60", Qt::NoModifier);
    EXPECT_EQ(marked(), "Вал 60");
    click(u"Втулка 12", Qt::ShiftModifier);
    EXPECT_EQ(marked(), "Втулка 12,Вал 60,Вал 80");
    click(u"Вал 80", Qt::ShiftModifier);
    EXPECT_EQ(marked(), "Вал 60,Вал 80") << "the range narrows back toward the anchor";
    click(u"Вал 40", Qt::ShiftModifier);
    EXPECT_EQ(marked(), "Вал 40,Вал 60");
    click(u"Втулка 16", Qt::ShiftModifier);
    EXPECT_EQ(marked(), "Втулка 12,Втулка 16,Вал 60,Вал 80");
}

namespace {

// The grouped column given another field groups the records by that field's values at once, as a
// new level would, instead of keeping the groups of the old field while new and edited records
// join groups by the new one; given its field back, it groups as before.
TEST_F(GroupsGridFixture, AGroupedColumnGivenAnotherFieldGroupsByIt) {
    ASSERT_EQ(Rows(), "Номенкл. гр.: Валы (3) / Номенкл. гр.: Втулки (2)");
    ASSERT_TRUE(T->Locate(u"NAME"_S, Variant(u"Вал 60"_S), TLocateOptions{}));
    G->Columns()->Items(0)->SetFieldName(u"NAME"_S);
    Application->ProcessMessages();
    EXPECT_EQ(Rows(), "Номенкл. гр.: Вал 40 (1) / Номенкл. гр.: Вал 60 (1) / Номенкл. гр.: Вал 80 (1) / Номенкл. гр.: Втулка 12 (1) / Номенкл. гр.: Втулка 16 (1)");
    EXPECT_EQ(T->FieldByName(u"NAME"_S)->AsString(), u"Вал 60"_S) << "the data set keeps its record";
    T->Edit();
    T->FieldByName(u"NAME"_S)->SetAsString(u"Вал 10"_S);
    T->Post();
    Application->ProcessMessages();
    EXPECT_EQ(Rows(), "Номенкл. гр.: Вал 10 (1) / Номенкл. гр.: Вал 40 (1) / Номенкл. гр.: Вал 80 (1) / Номенкл. гр.: Втулка 12 (1) / Номенкл. гр.: Втулка 16 (1)");
    // A width changed leaves the groups as they are (shut or open).
    Tree()->Root()->Items(0)->SetExpanded(true);
    G->Columns()->Items(0)->SetWidth(G->Columns()->Items(0)->Width() + 10);
    Application->ProcessMessages();
    EXPECT_TRUE(Tree()->Root()->Items(0)->Expanded());
    G->Columns()->Items(0)->SetFieldName(u"NG"_S);
    Application->ProcessMessages();
    EXPECT_EQ(Rows(), "Номенкл. гр.: Валы (3) / Номенкл. гр.: Втулки (2)");
}

}  // namespace

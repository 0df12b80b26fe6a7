// The grid's tree area object driven on its own, over a data grid that has no window or over a host
// of its own: a step a level in every row, expanding and collapsing a row's node with the current
// record kept in view, and the area gone when the table is not viewed as a tree or the grid groups.
#include "grid/dbgrid/treeareavz.h"
#include "tests/grid/dbgrid/dbgridtestaccess.h"
#include "windowlessgrid.h"

#include "platform/gui/forms.h"
#include "support/input.h"

#include <QApplication>

#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

using namespace sdelka::test;

namespace {

class TreeAreaFeatureTest : public WindowlessGridTest {
protected:
    void SetUp() override {
        T->FieldDefs()->Add(u"Id"_S, ftInteger);
        T->FieldDefs()->Add(u"Parent"_S, ftInteger);
        T->CreateDataSet();
        // 1 ─ 2 ─ 3, and 4 beside 1.
        const int rows[][2] = {{1, 0}, {2, 1}, {3, 2}, {4, 0}};
        for (const auto& r : rows) T->AppendRecord({Variant(r[0]), r[1] ? Variant(r[1]) : Null()});
        T->TreeList()->SetKeyFieldName(u"Id"_S);
        T->TreeList()->SetRefParentFieldName(u"Parent"_S);
        T->TreeList()->SetDefaultNodeExpanded(true);
        T->TreeList()->SetActive(true);
        MakeGrid();
    }
    TDBGridTreeAreaVz* A() { return TDBGridVzTestAccess::TreeArea(G); }
    // The grid's rows as "id:steps,...", each row's area read for that row.
    std::string Rows() {
        std::string s;
        for (int r = 0; r < G->InstantReadRecordCount(); ++r) {
            G->InstantReadEnterRow(r);
            const int id = T->FieldByName(u"Id"_S)->AsInteger();
            G->InstantReadLeaveRow();
            s += (r ? "," : "") + std::to_string(id) + ":" + std::to_string(A()->AreaWidthOfRow(r) / TDBGridTreeAreaVz::StepWidth);
        }
        return s;
    }
    int Current() { return T->FieldByName(u"Id"_S)->AsInteger(); }
};

TEST_F(TreeAreaFeatureTest, EachRowHasAStepALevelAndANodeCollapsesAndExpands) {
    ASSERT_TRUE(A()->Active());
    EXPECT_EQ(Rows(), "1:1,2:2,3:3,4:1");
    // The current record's own area, as the grid's member reads it.
    ASSERT_TRUE(T->Locate(u"Id"_S, 3, {}));
    EXPECT_EQ(G->GetCellTreeElmentsAreaWidth(), 3 * TDBGridTreeAreaVz::StepWidth);
    EXPECT_TRUE(A()->RowExpanded(0));
    EXPECT_FALSE(A()->RowExpanded(-1));
    EXPECT_FALSE(A()->RowExpanded(4));

    // Collapsing the root hides its branch; the current record inside it moves to the root.
    A()->SetRowExpanded(0, false);
    EXPECT_EQ(Rows(), "1:1,4:1");
    EXPECT_FALSE(A()->RowExpanded(0));
    EXPECT_EQ(Current(), 1);
    EXPECT_EQ(G->InstantReadRecordCount(), 2);
    // The area past the last row is none.
    EXPECT_EQ(A()->AreaWidthOfRow(2), 0);

    // A row other than the current one is read and left again: the current record stays.
    A()->SetRowExpanded(0, true);
    ASSERT_TRUE(T->Locate(u"Id"_S, 4, {}));
    EXPECT_EQ(Rows(), "1:1,2:2,3:3,4:1");
    A()->SetRowExpanded(1, false);
    EXPECT_EQ(Rows(), "1:1,2:2,4:1");
    EXPECT_EQ(Current(), 4);
}

// The current record moved out of a collapsed branch runs the table's scroll handler, which may free
// the grid (a window closed by it): the collapse ends there, the table keeps its controls and the
// record it moved to.
TEST_F(TreeAreaFeatureTest, ACollapseWhoseScrollHandlerFreesTheGridEndsThere) {
    ASSERT_TRUE(T->Locate(u"Id"_S, 3, {}));
    TDBGridTreeAreaVz* area = A();
    const TWeakRef<TDBGridVz> alive(G);
    T->AfterScroll = [this](TDataSet*) {
        if (G) std::exchange(G, nullptr)->Free();
    };
    area->SetRowExpanded(0, false);
    T->AfterScroll = nullptr;
    EXPECT_FALSE(alive);
    EXPECT_FALSE(T->ControlsDisabled());
    EXPECT_EQ(Current(), 1);
}

TEST_F(TreeAreaFeatureTest, NoAreaWhenTheTableIsNotATree) {
    T->TreeList()->SetActive(false);
    T->First();
    EXPECT_FALSE(A()->Active());
    EXPECT_FALSE(TDBGridVzTestAccess::TreeArea(G)->Active());
    EXPECT_EQ(A()->AreaWidth(), 0);
    EXPECT_EQ(A()->AreaWidthOfRow(0), 0);
    EXPECT_FALSE(A()->RowExpanded(0));
    const int count = G->InstantReadRecordCount();
    A()->SetRowExpanded(0, false);  // nothing to collapse
    EXPECT_EQ(G->InstantReadRecordCount(), count);
    EXPECT_FALSE(A()->MouseDown(5, 5, true));
    // A cell keeps its whole rectangle.
    const TRect cell{10, 0, 90, 20};
    EXPECT_EQ(A()->DrawCell(cell), cell);
}

// Read right to left the area stands at the first cell's right end: a press on the node's button
// there (the area's last step, counted from the right) toggles it, a press on a line step only
// takes the click, and the cell's left end is the cell's text.
TEST_F(TreeAreaFeatureTest, RightToLeftTheButtonIsPressedWhereItShows) {
    TForm* form = New<TForm>(nullptr);
    form->SetBorderStyle(bsNone);
    form->SetBounds(0, 0, 400, 200);
    G->SetBounds(0, 0, 400, 200);
    G->SetParent(form);
    G->SetBiDiMode(bdRightToLeft);
    form->Show();
    ProcessEvents();
    ASSERT_TRUE(G->UseRightToLeftAlignment());
    const int row = G->TopDataOffset() + 1;  // node 2, at level 2: two steps
    const TRect cell = G->CellRect(G->DataColToGridCol(0), row);
    ASSERT_GT(cell.Width(), 3 * TDBGridTreeAreaVz::StepWidth);
    const int y = (cell.Top + cell.Bottom) / 2;
    EXPECT_FALSE(G->CellTreeElementMouseDown(cell.Left + 9, y, true)) << "the text's end";
    EXPECT_TRUE(G->CellTreeElementMouseDown(cell.Right - 9, y, false)) << "a line step";
    EXPECT_EQ(Rows(), "1:1,2:2,3:3,4:1");
    EXPECT_TRUE(G->CellTreeElementMouseDown(cell.Right - 27, y, false)) << "the button";
    EXPECT_EQ(Rows(), "1:1,2:2,4:1");
    G->SetParent(nullptr);
    form->Free();
}

// A host over the grid that records the tree elements the area draws, with tree lines and row
// lines as the test says.
class TRecordingTreeHostVz final : public IDBGridTreeAreaHostVz {
public:
    explicit TRecordingTreeHostVz(TDBGridVz* Grid) : G(Grid) {}
    TCustomDBAxisGridVz& Control() override { return *G; }
    IMemTableVz* MemTable() override { return G->MemTableInt(); }
    bool GroupingWorks() override { return false; }
    bool RowLines() override { return Lines; }
    bool GridBoundaries() override { return Boundaries; }
    TColor DataHorzLineColor() override { return clRed; }
    bool ShowTreeLines() override { return TreeLines; }
    void DrawTreeElement(TCanvas*, const TRect& ARect, int Kind, int) override {
        Drawn.push_back(Kind);
        if (ARect.Height() == 1) Drawn.back() += 100;  // the piece across the row line
    }
    int StdDefaultRowHeight() override { return 18; }
    int TopDataOffset() override { return G->TopDataOffset(); }
    int DataColToGridCol(int DataCol) override { return G->DataColToGridCol(DataCol); }
    TColumnVz* FirstVisibleColumn() override { return G->Columns()->Items(0); }
    int InstantReadRecordCount() override { return G->InstantReadRecordCount(); }
    bool IsCurrentDataRow(int DataRow) override { return G->IsCurrentDataRow(DataRow); }
    void InstantReadEnterRow(int DataRow) override { G->InstantReadEnterRow(DataRow); }
    void InstantReadLeaveRow() override { G->InstantReadLeaveRow(); }
    void UpdateMemTableRowCount() override {}
    void DataChanged() override {}
    bool RowPanelMode() override { return false; }
    TColumnVz* RowPanelColumnAt(int, int, TRect*) override { return nullptr; }
    int RowPanelLayoutX(int X) override { return X; }

    TDBGridVz* G;
    bool Lines = false, TreeLines = true, Boundaries = false;
    std::vector<int> Drawn;
};

// The elements of each row (1 - 2 - 3, 4 beside 1): with tree lines the lines and buttons; with
// row lines the lines that run on downward cross the row line (+100); without tree lines a node
// with children shows its bare button (a collapsed one its plus) and a leaf nothing.
TEST_F(TreeAreaFeatureTest, TheElementsFollowTheTreeLinesAndTheRowLines) {
    TBitmap bmp;
    bmp.SetSize(200, 40);
    auto owned = std::make_unique<TRecordingTreeHostVz>(G);
    TRecordingTreeHostVz* host = owned.get();
    TDBGridTreeAreaVz area(std::move(owned));
    auto rows = [&](bool TreeLines, bool RowLines) {
        host->TreeLines = TreeLines;
        host->Lines = RowLines;
        std::vector<std::vector<int>> all;
        for (T->First(); !T->Eof(); T->Next()) {
            host->Drawn.clear();
            const int right = area.Draw(bmp.Canvas(), TRect{0, 0, 200, 18}, false, true);
            EXPECT_EQ(right, T->TreeList()->Active() ? 18 * G->MemTableInt()->GetTreeNodeLevel() : 0);
            all.push_back(host->Drawn);
        }
        return all;
    };
    using R = std::vector<std::vector<int>>;
    EXPECT_EQ(rows(true, false), (R{{2}, {13, 1}, {13, 11}, {11}}));
    EXPECT_EQ(rows(true, true), (R{{2, 113}, {13, 113, 1}, {13, 113, 11}, {11}}));
    EXPECT_EQ(rows(false, false), (R{{4}, {4}, {}, {}}));
    EXPECT_EQ(rows(false, true), (R{{4}, {4}, {}, {}}));
    ASSERT_TRUE(T->Locate(u"Id"_S, 1, {}));
    area.SetRowExpanded(0, false);
    EXPECT_EQ(rows(false, false), (R{{9}, {}}));
    EXPECT_EQ(rows(true, false), (R{{7}, {11}}));
}

// With the grid boundaries on, the line under the view's last row is the boundary's: that row's
// tree area leaves it; the other rows, and every row without the boundaries, run the area over the
// row line below.
TEST_F(TreeAreaFeatureTest, TheLastRowLeavesTheBoundaryLineUnderIt) {
    TBitmap bmp;
    bmp.SetSize(100, 20);
    auto owned = std::make_unique<TRecordingTreeHostVz>(G);
    TRecordingTreeHostVz* host = owned.get();
    TDBGridTreeAreaVz area(std::move(owned));
    host->Lines = true;
    auto lineUnder = [&](bool Boundaries) {
        host->Boundaries = Boundaries;
        bmp.Canvas()->Brush()->SetColor(clBlack);
        bmp.Canvas()->FillRect(TRect{0, 0, 100, 20});
        bmp.Canvas()->Brush()->SetColor(clWhite);
        area.Draw(bmp.Canvas(), TRect{0, 0, 100, 18}, false, true);
        return bmp.Image().pixel(5, 18) & 0xFFFFFFu;
    };
    T->Last();  // "4", at level 1
    EXPECT_EQ(lineUnder(true), 0x000000u);
    EXPECT_EQ(lineUnder(false), 0xFFFFFFu);
    T->First();
    EXPECT_EQ(lineUnder(true), 0xFFFFFFu);
}

// With horizontal data lines the area ends in a vertical line of their colour along its last step's
// right edge; without them it has none.
TEST_F(TreeAreaFeatureTest, WithRowLinesTheAreaEndsInAVerticalLine) {
    TBitmap bmp;
    bmp.SetSize(100, 40);
    auto owned = std::make_unique<TRecordingTreeHostVz>(G);
    TRecordingTreeHostVz* host = owned.get();
    TDBGridTreeAreaVz area(std::move(owned));
    auto column = [&](bool Lines, int X) {
        host->Lines = Lines;
        bmp.Canvas()->Brush()->SetColor(clWhite);
        bmp.Canvas()->FillRect(TRect{0, 0, 100, 40});
        const int right = area.Draw(bmp.Canvas(), TRect{0, 10, 100, 28}, false, true);
        std::string s;
        for (int y = 7; y < 29; ++y) s += (bmp.Image().pixel(X < 0 ? right - 1 : X, y) & 0xFFFFFFu) == 0xFF0000u ? 'x' : '.';
        return s;
    };
    T->First();  // "1", one step
    EXPECT_EQ(column(true, -1), "." + std::string(20, 'x') + ".");
    EXPECT_EQ(column(false, -1), std::string(22, '.'));
    EXPECT_EQ(column(true, 5), std::string(22, '.')) << "only on the edge";
    T->Next();  // "2", two steps: on the second one's edge
    EXPECT_EQ(column(true, -1), "." + std::string(20, 'x') + ".");
    EXPECT_EQ(column(true, 17), std::string(22, '.'));
}

// A host over the tree table that says whether the grid groups; the grid itself is never reached
// while the area is not at work.
class TTreeTableHostVz final : public IDBGridTreeAreaHostVz {
public:
    TTreeTableHostVz(IMemTableVz* Table, bool Grouping) : FTable(Table), FGrouping(Grouping) {}

    [[noreturn]] static void Unreached() { throw std::logic_error("the tree area reached the grid"); }
    TCustomDBAxisGridVz& Control() override { Unreached(); }
    IMemTableVz* MemTable() override { return FTable; }
    bool GroupingWorks() override { return FGrouping; }
    bool RowLines() override { Unreached(); }
    bool GridBoundaries() override { Unreached(); }
    TColor DataHorzLineColor() override { Unreached(); }
    bool ShowTreeLines() override { Unreached(); }
    void DrawTreeElement(TCanvas*, const TRect&, int, int) override { Unreached(); }
    int StdDefaultRowHeight() override { Unreached(); }
    int TopDataOffset() override { Unreached(); }
    int DataColToGridCol(int) override { Unreached(); }
    TColumnVz* FirstVisibleColumn() override { Unreached(); }
    int InstantReadRecordCount() override { Unreached(); }
    bool IsCurrentDataRow(int) override { Unreached(); }
    void InstantReadEnterRow(int) override { Unreached(); }
    void InstantReadLeaveRow() override { Unreached(); }
    void UpdateMemTableRowCount() override { Unreached(); }
    void DataChanged() override { Unreached(); }
    bool RowPanelMode() override { Unreached(); }
    TColumnVz* RowPanelColumnAt(int, int, TRect*) override { Unreached(); }
    int RowPanelLayoutX(int) override { Unreached(); }

private:
    IMemTableVz* FTable;
    bool FGrouping;
};

// Over a tree table the area is at work only while the grid does not group its records; a grouped
// grid or a plain table has no area to paint, press or expand. The current record's own width is
// the table's, grouped or not.
TEST_F(TreeAreaFeatureTest, TheAreaWorksOnlyOverATreeTheGridDoesNotGroup) {
    ASSERT_TRUE(T->Locate(u"Id"_S, 2, {}));
    const struct {
        bool Tree, Grouping, Active;
        int Width;
    } cases[] = {
        {true, false, true, 2 * TDBGridTreeAreaVz::StepWidth},
        {true, true, false, 2 * TDBGridTreeAreaVz::StepWidth},
        {false, false, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Tree ? "tree" : "plain") + (c.Grouping ? ", grouped" : ""));
        T->TreeList()->SetActive(c.Tree);
        ASSERT_TRUE(T->Locate(u"Id"_S, 2, {}));
        TDBGridTreeAreaVz area(std::make_unique<TTreeTableHostVz>(T, c.Grouping));
        EXPECT_EQ(area.Active(), c.Active);
        EXPECT_EQ(area.AreaWidth(), c.Width);
        if (c.Active) continue;
        const TRect cell{10, 0, 90, 20};
        EXPECT_EQ(area.DrawCell(cell), cell);
        EXPECT_FALSE(area.MouseDown(15, 5, false));
        EXPECT_EQ(area.AreaWidthOfRow(0), 0);
        EXPECT_FALSE(area.RowExpanded(0));
        area.SetRowExpanded(0, false);
        EXPECT_EQ(T->RecordCount(), 4) << "nothing collapsed";
    }
}

}  // namespace

// A press on a node's button first posts the record being edited. When that post takes the record
// out of the filtered view, the rows below it move up: the node the user pressed is the one that
// toggles, not the one that moved into its row, nor none when its row is past the last one now.
TEST_F(TreeAreaFeatureTest, AButtonPressedAfterAnEditFilteredOutTogglesThePressedNode) {
    // 1 ─ 2 ─ 3, 4 ─ 7 and 5 ─ 6, with 4 and 5 collapsed.
    const int more[][2] = {{5, 0}, {6, 5}, {7, 4}};
    for (const auto& r : more) T->AppendRecord({Variant(r[0]), r[1] ? Variant(r[1]) : Null()});
    TForm* form = New<TForm>(nullptr);
    form->SetBorderStyle(bsNone);
    form->SetBounds(0, 0, 400, 300);
    G->SetBounds(0, 0, 400, 300);
    G->SetParent(form);
    form->Show();
    ProcessEvents();
    T->SetFilter(u"Id < 100"_S);
    T->SetFiltered(true);
    auto rowOf = [this](int Id) {
        for (int r = 0; r < G->InstantReadRecordCount(); ++r) {
            G->InstantReadEnterRow(r);
            const int id = T->FieldByName(u"Id"_S)->AsInteger();
            G->InstantReadLeaveRow();
            if (id == Id) return r;
        }
        return -1;
    };
    auto collapse = [&] {
        for (int id : {4, 5}) if (A()->RowExpanded(rowOf(id))) A()->SetRowExpanded(rowOf(id), false);
    };
    collapse();
    ASSERT_EQ(Rows(), "1:1,2:2,3:3,4:1,5:1");
    struct Case {
        int Edited, Pressed;
        const char* After;
    } cases[] = {
        {3, 4, "1:1,2:2,4:1,7:2,5:1"},  // the pressed node moves up a row
        {3, 5, "1:1,2:2,4:1,5:1,6:2"},  // ... from the last row
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Edited * 10 + c.Pressed);
        ASSERT_TRUE(T->Locate(u"Id"_S, c.Edited, {}));
        T->Edit();
        T->FieldByName(u"Id"_S)->SetAsInteger(c.Edited + 100);
        const TRect cell = G->CellRect(G->DataColToGridCol(0), G->TopDataOffset() + rowOf(c.Pressed));
        EXPECT_TRUE(G->CellTreeElementMouseDown(cell.Left + 9, (cell.Top + cell.Bottom) / 2, false));
        EXPECT_EQ(T->State(), dsBrowse);
        EXPECT_EQ(Rows(), c.After);
        // Back as it was.
        T->SetFiltered(false);
        ASSERT_TRUE(T->Locate(u"Id"_S, c.Edited + 100, {}));
        T->Edit();
        T->FieldByName(u"Id"_S)->SetAsInteger(c.Edited);
        T->Post();
        T->SetFiltered(true);
        collapse();
        ASSERT_EQ(Rows(), "1:1,2:2,3:3,4:1,5:1");
    }
    G->SetParent(nullptr);
    form->Free();
}

// The numeric pad opens the current record's node after posting its edit. In a table sorted by
// the edited value the record moves among its siblings: its own node opens (a leaf: none), not
// the one that came into its row.
TEST_F(TreeAreaFeatureTest, ThePadOpensTheEditedNodeAfterItsPostMovesIt) {
    // 1 ─ 2 ─ 3, 4 and 5 ─ 6, with 5 collapsed.
    const int more[][2] = {{5, 0}, {6, 5}};
    for (const auto& r : more) T->AppendRecord({Variant(r[0]), r[1] ? Variant(r[1]) : Null()});
    T->SetSortOrder(u"Id"_S);
    TForm* form = New<TForm>(nullptr);
    form->SetBorderStyle(bsNone);
    form->SetBounds(0, 0, 400, 300);
    G->SetBounds(0, 0, 400, 300);
    G->SetParent(form);
    form->Show();
    ProcessEvents();
    A()->SetRowExpanded(4, false);
    ASSERT_EQ(Rows(), "1:1,2:2,3:3,4:1,5:1");
    ASSERT_TRUE(T->Locate(u"Id"_S, 4, {}));
    T->Edit();
    T->FieldByName(u"Id"_S)->SetAsInteger(9);
    Word key = VK_ADD;
    G->GridKeyDown(key, TShiftState{});
    EXPECT_EQ(T->State(), dsBrowse);
    EXPECT_EQ(Rows(), "1:1,2:2,3:3,5:1,9:1");
    EXPECT_EQ(Current(), 9);
    G->SetParent(nullptr);
    form->Free();
}

// A press on a node's button or the numeric pad first writes the typed text and posts the record;
// a handler of either that frees the grid (a window closed by it) ends the press or the key there.
TEST_F(TreeAreaFeatureTest, AHandlerThatFreesTheGridAsTheEditIsPostedEndsTheToggleThere) {
    struct Case {
        const char* Name;
        bool AtWrite;  // the field's handler as the typed text is written, else the post's
        bool Pad;      // the numeric pad, else a press on the node's button
    } cases[] = {
        {"button, field handler", true, false},
        {"button, post handler", false, false},
        {"pad, field handler", true, true},
        {"pad, post handler", false, true},
    };
    TForm* form = New<TForm>(Owner);
    form->SetBorderStyle(bsNone);
    form->SetBounds(0, 0, 400, 300);
    form->Show();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        if (T->State() != dsBrowse) T->Cancel();
        if (G) G->Free();
        G = New<TDBGridVz>(Owner);
        G->SetDataSource(Src);
        G->SetBounds(0, 0, 400, 300);
        G->SetParent(form);
        ProcessEvents();
        G->SetFocus();
        T->First();
        G->SetSelectedIndex(1);
        ProcessEvents();
        for (QChar ch : QStringLiteral("0"))
            SendKey(QApplication::focusWidget(), Qt::Key_unknown, Qt::NoModifier, QString(ch));
        ProcessEvents();
        ASSERT_EQ(T->State(), dsEdit);
        const TWeakRef<TDBGridVz> alive(G);
        int calls = 0;
        auto freeGrid = [&] {
            ++calls;
            std::exchange(G, nullptr)->Free();
        };
        if (c.AtWrite) T->FieldByName(u"Parent"_S)->OnValidate = [&](TField*) { freeGrid(); };
        else T->BeforePost = [&](TDataSet*) { freeGrid(); };
        TDBGridVz* g = G;
        if (c.Pad) {
            Word key = VK_ADD;
            g->GridKeyDown(key, TShiftState{});
        } else {
            const TRect cell = g->CellRect(g->DataColToGridCol(0), g->TopDataOffset());
            EXPECT_TRUE(g->CellTreeElementMouseDown(cell.Left + 9, (cell.Top + cell.Bottom) / 2, false));
        }
        ProcessEvents();
        T->FieldByName(u"Parent"_S)->OnValidate = nullptr;
        T->BeforePost = nullptr;
        EXPECT_EQ(calls, 1);
        EXPECT_FALSE(alive);
    }
    if (T->State() != dsBrowse) T->Cancel();
}

namespace {
// Footers over a table viewed as a tree, which tells its grid that the whole view changed as a
// new record is posted: each record inserted, edited or deleted counts once, as a fresh count
// agrees.
TEST_F(TreeAreaFeatureTest, FootersOverATreeCountEachChangedRecordOnce) {
    G->Columns()->SetState(csCustomized);
    G->SumList()->SetActive(true);
    G->Columns()->Items(0)->Footer()->SetValueType(fvtSum);
    G->Columns()->Items(1)->Footer()->SetValueType(fvtCount);
    auto sum = [&] {
        return G->GetFooterValue(0, G->Columns()->Items(0)).toStdString() + "/" +
               G->GetFooterValue(0, G->Columns()->Items(1)).toStdString();
    };
    EXPECT_EQ(sum(), "10/4");
    ASSERT_TRUE(T->Locate(u"Id"_S, 2, {}));
    T->Insert();
    T->FieldByName(u"Id"_S)->SetAsInteger(5);
    T->FieldByName(u"Parent"_S)->SetAsInteger(2);
    T->Post();
    EXPECT_EQ(sum(), "15/5");
    T->Insert();
    T->FieldByName(u"Id"_S)->SetAsInteger(6);
    T->Cancel();
    EXPECT_EQ(sum(), "15/5");
    ASSERT_TRUE(T->Locate(u"Id"_S, 4, {}));
    T->Edit();
    T->FieldByName(u"Id"_S)->SetAsInteger(40);
    T->Post();
    EXPECT_EQ(sum(), "51/5");
    ASSERT_TRUE(T->Locate(u"Id"_S, 5, {}));
    T->Delete();
    EXPECT_EQ(sum(), "46/4");
    G->SumList()->RecalcAll();
    EXPECT_EQ(sum(), "46/4");
}
}  // namespace

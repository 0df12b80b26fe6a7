// The grid's list of marked records follows the data set: a marked record that is deleted, or that
// a filter hides, leaves the list (dghClearSelection); without that option the list keeps it.
#include "dbgridfixture.h"
#include "grid/dbgrid/dbgridfiltervz.h"

#include <functional>

namespace {

class SelectedRows : public DBGridFixture {
protected:
    void SetUp() override {
        DBGridFixture::SetUp();
        Show();
    }
    // Marks the records whose C0 is one of the values.
    void Mark(std::initializer_list<int> C0) {
        for (int v : C0) {
            ASSERT_TRUE(T->Locate(u"C0"_S, Variant(v), TLocateOptions{}));
            G->SelectedRows()->SetCurrentRowSelected(true);
        }
    }
    // The C0 of the marked records, in the list's order.
    std::string Marked() {
        std::string s;
        TBookmarkListVz* rows = G->SelectedRows();
        for (int i = 0; i < rows->Count(); ++i) {
            T->GotoBookmark(rows->Items(i));
            s += std::to_string(T->FieldByName(u"C0"_S)->AsInteger()) + " ";
        }
        return s;
    }
};

TEST_F(SelectedRows, AMarkedRecordThatGoesLeavesTheList) {
    Mark({0, 20, 40});
    ASSERT_EQ(Marked(), "0 20 40 ");
    ASSERT_TRUE(T->Locate(u"C0"_S, Variant(20), TLocateOptions{}));
    T->Delete();
    EXPECT_EQ(G->SelectedRows()->Count(), 2);
    EXPECT_EQ(Marked(), "0 40 ");
    // Deleting the marked records deletes those two and nothing else.
    G->SelectedRows()->Delete();
    EXPECT_EQ(T->RecordCount(), 2);
    // A filter that hides a marked record drops it as well.
    Mark({10, 30});
    T->SetFilter(u"C0 <> 10"_S);
    T->SetFiltered(true);
    EXPECT_EQ(Marked(), "30 ");
}

TEST_F(SelectedRows, WithoutClearSelectionTheListKeepsItsMarks) {
    G->SetOptionsVz(G->OptionsVz() - dghClearSelection);
    Mark({0, 20});
    ASSERT_TRUE(T->Locate(u"C0"_S, Variant(20), TLocateOptions{}));
    T->Delete();
    EXPECT_EQ(G->SelectedRows()->Count(), 2);
}

// The grid tells of every mark as it comes and goes, also when the marked records are deleted
// together (the table deletes them as one change).
TEST_F(SelectedRows, DeletingTheMarkedRecordsTellsOfEachMarkThatGoes) {
    std::vector<std::pair<int, TListNotification>> told;
    G->OnSelectedRowsItemChanged = [&](TCustomDBGridVz*, const TBookmark& Item, TListNotification Action) {
        int c0 = -1;
        if (T->BookmarkValid(Item)) {
            const TBookmark at = T->GetBookmark();
            T->GotoBookmark(Item);
            c0 = T->FieldByName(u"C0"_S)->AsInteger();
            T->GotoBookmark(at);
        }
        told.emplace_back(c0, Action);
    };
    Mark({10, 30});
    EXPECT_EQ(told, (std::vector<std::pair<int, TListNotification>>{{10, lnAdded}, {30, lnAdded}}));
    told.clear();
    G->SelectedRows()->Delete();
    EXPECT_EQ(T->RecordCount(), 3);
    EXPECT_EQ(G->SelectedRows()->Count(), 0);
    EXPECT_EQ(told, (std::vector<std::pair<int, TListNotification>>{{-1, lnDeleted}, {-1, lnDeleted}}));
}

// A record-marked handler that frees the grid (a window closed by it) ends every way of marking
// records there: the list freed with the grid is not touched again, and the table stays usable.
TEST_F(SelectedRows, AMarkHandlerThatFreesTheGridEndsTheMarking) {
    struct TCase {
        const char* Name;
        bool RowSelect;
        bool PreMark;  // two records marked before the handler is set
        std::function<void()> Act;
    };
    auto indicatorPress = [this](Qt::KeyboardModifiers Mods) {
        const TRect r = G->CellRect(0, G->DataRowToGridRow(2));
        const QPointF p((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
        sdelka::test::SendMouse(G, QEvent::MouseButtonPress, p, Qt::LeftButton, Mods);
        if (G) sdelka::test::SendMouse(G, QEvent::MouseButtonRelease, p, Qt::LeftButton, Mods);
    };
    const TCase cases[] = {
        {"mark the current record", false, false, [this] { G->SelectedRows()->SetCurrentRowSelected(true); }},
        {"select all", false, false, [this] { G->SelectedRows()->SelectAll(); }},
        {"clear the marks", false, true, [this] { G->SelectedRows()->Clear(); }},
        {"a filter drops the marks", false, true,
         [this] {
             T->SetFilter(u"C0 > 40"_S);
             T->SetFiltered(true);
         }},
        {"multi-select switched off", false, true, [this] { G->SetOptions(G->Options() - dgMultiSelect); }},
        {"indicator press", false, false, [&] { indicatorPress(Qt::NoModifier); }},
        {"indicator Ctrl+press", false, false, [&] { indicatorPress(Qt::ControlModifier); }},
        {"row-select Ctrl+press", true, false, [&] { indicatorPress(Qt::ControlModifier); }},
        {"Shift+Down", true, false,
         [this] { sdelka::test::SendKey(G->Handle(), Qt::Key_Down, Qt::ShiftModifier); }},
        // Selecting everything, or starting a rectangle of cells, first lets the marks go.
        {"Ctrl+A over marked records", false, true,
         [this] { sdelka::test::SendKey(G->Handle(), Qt::Key_A, Qt::ControlModifier); }},
        {"Shift+Right over marked records", false, true,
         [this] { sdelka::test::SendKey(G->Handle(), Qt::Key_Right, Qt::ShiftModifier); }},
        // A key that moves without Shift first drops the marks.
        {"Ctrl+End over marked records", false, true,
         [this] { sdelka::test::SendKey(G->Handle(), Qt::Key_End, Qt::ControlModifier); }},
        {"PgDn over marked records", false, true, [this] { sdelka::test::SendKey(G->Handle(), Qt::Key_PageDown); }},
        {"Right over marked records", false, true, [this] { sdelka::test::SendKey(G->Handle(), Qt::Key_Right); }},
        {"Tab over marked records", false, true, [this] { sdelka::test::SendKey(G->Handle(), Qt::Key_Tab); }},
        {"Insert over marked records", false, true, [this] { sdelka::test::SendKey(G->Handle(), Qt::Key_Insert); }},
        {"Esc over marked records", false, true, [this] { sdelka::test::SendKey(G->Handle(), Qt::Key_Escape); }},
        {"the data source taken away from marked records", false, true, [this] { G->SetDataSource(nullptr); }},
        {"a press on the filter row over marked records", false, true,
         [this] {
             G->STFilter()->SetVisible(true);
             G->STFilter()->SetLocation(stflUnderTitleFilterVz);
             Application->ProcessMessages();
             const TRect r = G->CellRect(2, 1);
             const QPointF p((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
             sdelka::test::SendMouse(G, QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::NoModifier);
             if (G) sdelka::test::SendMouse(G, QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoModifier);
         }},
        {"a value copied from the record above over marked records", false, true,
         [this] {
             T->Next();
             G->SetValueFromPrevRecord();
         }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        if (!G) G = MakeGrid(u"Grid1"_S);
        G->SetOptions(G->Options() + dgMultiSelect + dgIndicator);
        if (c.RowSelect) G->SetOptions(G->Options() + dgRowSelect);
        T->SetFiltered(false);
        T->First();
        G->SetFocus();
        Application->ProcessMessages();
        if (c.PreMark) Mark({10, 30});
        const TWeakRef<TDBGridVz> alive(G);
        int calls = 0;
        G->OnSelectedRowsItemChanged = [&](TCustomDBGridVz*, const TBookmark&, TListNotification) {
            ++calls;
            if (G) std::exchange(G, nullptr)->Free();
        };
        c.Act();
        Application->ProcessMessages();
        EXPECT_EQ(calls, 1) << "nothing more is told of while the grid goes";
        EXPECT_FALSE(alive);
        EXPECT_EQ(T->ControlsDisabled(), false);
        T->SetFiltered(false);
        EXPECT_EQ(T->RecordCount(), Records);
    }
}

// A grid freed with records marked lets its marks go without telling of them, one by one or as a
// change of its selection: the handlers are the window's, which may be half gone by then.
TEST_F(SelectedRows, AGridFreedWithMarksTellsOfNone) {
    Mark({10, 30});
    int calls = 0, changes = 0;
    G->OnSelectedRowsItemChanged = [&](TCustomDBGridVz*, const TBookmark&, TListNotification) { ++calls; };
    G->OnSelectionChanged = [&](TObject*) { ++changes; };
    std::exchange(G, nullptr)->Free();
    Application->ProcessMessages();
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(T->ControlsDisabled(), false);
}

}  // namespace

namespace {

// A selection-change handler that frees the grid (a window closed by it) as a record is marked or
// unmarked, by the program or by the list's own calls, ends the marking there: the list freed with
// the grid tells no one of the mark afterwards.
TEST_F(SelectedRows, ASelectionHandlerThatFreesTheGridEndsTheMark) {
    struct TCase {
        const char* Name;
        bool PreMark;  // the record with C0 20 is marked before the handler is set
        std::function<void(TBookmarkListVz*, const TBookmark&)> Act;
    };
    const TCase cases[] = {
        {"mark the current record", false, [](TBookmarkListVz* L, const TBookmark&) { L->SetCurrentRowSelected(true); }},
        {"unmark the current record", true, [](TBookmarkListVz* L, const TBookmark&) { L->SetCurrentRowSelected(false); }},
        {"append a bookmark", false, [](TBookmarkListVz* L, const TBookmark& B) { L->AppendItem(B); }},
        {"insert a bookmark", false, [](TBookmarkListVz* L, const TBookmark& B) { L->InsertItem(0, B); }},
        {"delete a bookmark", true, [](TBookmarkListVz* L, const TBookmark& B) { L->DeleteBookmark(B); }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        if (!G) G = MakeGrid(u"Grid1"_S);
        G->SetOptions(G->Options() + dgMultiSelect);
        ASSERT_TRUE(T->Locate(u"C0"_S, Variant(20), TLocateOptions{}));
        const TBookmark bm = T->GetBookmark();
        if (c.PreMark) G->SelectedRows()->SetCurrentRowSelected(true);
        const TWeakRef<TDBGridVz> alive(G);
        int told = 0, changed = 0;
        G->OnSelectedRowsItemChanged = [&](TCustomDBGridVz*, const TBookmark&, TListNotification) { ++told; };
        G->OnSelectionChanged = [&](TObject*) {
            ++changed;
            if (G) std::exchange(G, nullptr)->Free();
        };
        c.Act(G->SelectedRows(), bm);
        Application->ProcessMessages();
        EXPECT_FALSE(alive);
        EXPECT_EQ(changed, 1);
        EXPECT_EQ(told, 0) << "the mark's handler belongs to the freed grid";
        EXPECT_EQ(T->ControlsDisabled(), false);
        EXPECT_EQ(T->RecordCount(), Records);
    }
}

// A rectangle of cells whose corner record is deleted is dropped; a selection handler that frees
// the grid as it is dropped ends the grid's following of the table there.
TEST_F(SelectedRows, ARectangleDroppedWithItsCornerRecordWhoseHandlerFreesTheGridEndsThere) {
    G->SetOptions(G->Options() + dgMultiSelect);
    ASSERT_TRUE(T->Locate(u"C0"_S, Variant(10), TLocateOptions{}));
    G->Selection()->Rect()->Select(0, T->GetBookmark(), false);
    ASSERT_TRUE(T->Locate(u"C0"_S, Variant(30), TLocateOptions{}));
    G->Selection()->Rect()->Select(2, T->GetBookmark(), true);
    ASSERT_EQ(G->Selection()->SelectionType(), gstRectangle);
    const TWeakRef<TDBGridVz> alive(G);
    int changed = 0;
    G->OnSelectionChanged = [&](TObject*) {
        ++changed;
        if (G) std::exchange(G, nullptr)->Free();
    };
    T->Delete();
    Application->ProcessMessages();
    EXPECT_FALSE(alive);
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(T->RecordCount(), Records - 1);
    EXPECT_EQ(T->ControlsDisabled(), false);
}

}  // namespace

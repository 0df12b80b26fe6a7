// The grid's list of marked records follows the data set: a marked record that is deleted, or that
// a filter hides, leaves the list (dghClearSelection); without that option the list keeps it.
#include "dbgridfixture.h"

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

}  // namespace

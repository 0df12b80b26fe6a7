// The grid's data link without a grid: the field map (growth, holes, missing names), the modified
// state across scrolls, data changes and writes, resetting, and focus requests from fields.
#include "grid/axis/axisgridlinkvz.h"
#include "grid/base/gridsvz.h"
#include "grid/memtable/memtablevz.h"
#include "platform/db/fields.h"

#include <gtest/gtest.h>

#include <utility>

namespace {

// Stands in for the grid: it counts the link's calls and lets a test choose how two of them
// answer, FailWrite for the write and TakeFocus for the focus request. Callbacks with an empty
// body are ones the fixture tests don't observe.
struct Recorder : IAxisGridLinkOwnerVz {
    int Writes = 0;
    int Cancels = 0;
    int WholeRecordChanges = 0;
    bool FailWrite = false;
    bool TakeFocus = false;
    TField* Focused = nullptr;
    void DataLinkActiveChanged(bool) override {}
    void DataLinkDataChanged() override {}
    void DataLinkScrolled(int) override {}
    void DataLinkLayoutChanged() override {}
    void DataLinkEditingChanged() override {}
    // A null Field means the whole record changed, so only those calls are counted; a change of a
    // single field adds 0.
    void DataLinkRecordChanged(TField* Field) override { WholeRecordChanges += Field ? 0 : 1; }
    void DataLinkUpdateData() override {
        // Counted before the throw, so a refused write counts as an attempt too.
        ++Writes;
        if (FailWrite) throw Exception(u"refused"_S);
    }
    bool DataLinkFocusControl(TField* Field) override {
        Focused = Field;
        return TakeFocus;
    }
    void DataLinkCancelEditing() override { ++Cancels; }
};

// An open two-row table on its first record, wired through a data source to the link under test.
// Members are destroyed in reverse order, so the link goes first, while the source, table and
// recorder it refers to still exist.
struct LinkFixture : ::testing::Test {
    Recorder R;
    TOwned<TMemTableVz> T = NewOwned<TMemTableVz>(nullptr);
    TOwned<TDataSource> Src = NewOwned<TDataSource>(nullptr);
    TOwned<TAxisGridDataLinkVz> Link = NewOwned<TAxisGridDataLinkVz>(&R);

    LinkFixture() {
        T->FieldDefs()->Add(u"ID"_S, ftInteger);
        T->FieldDefs()->Add(u"Name"_S, ftWideString, 20);
        T->CreateDataSet();
        T->AppendRecord({Variant(1), Variant(u"Болт"_S)});
        T->AppendRecord({Variant(2), Variant(u"Гайка"_S)});
        T->First();
        Src->SetDataSet(T.get());
        Link->SetDataSource(Src.get());
    }
    ~LinkFixture() override { Link->SetDataSource(nullptr); }
};

TEST_F(LinkFixture, TheMapGrowsByDoublingAndHoldsHolesOnlyInSparseMode) {
    Link->SetSparseMap(true);
    // Each pair is the number of mapped columns and the map size expected then: 8 slots last
    // through the eighth entry, the ninth makes it 16, the seventeenth 32.
    const std::vector<std::pair<int, int>> growth = {{1, 8}, {8, 8}, {9, 16}, {16, 16}, {17, 32}};
    int added = 0;
    for (auto [count, size] : growth) {
        while (added < count) Link->AddMapping(added++ % 2 ? u"Name"_S : u"ID"_S);
        EXPECT_EQ(Link->FieldCount(), count);
        EXPECT_EQ(Link->FieldMapSize(), size) << count;
    }
    EXPECT_TRUE(Link->DefaultFields());
    EXPECT_TRUE(Link->AddMapping(u"Missing"_S));
    // The loop filled indexes 0 to 16, so the missing name took index 17. It holds a slot but
    // resolves to no field.
    EXPECT_EQ(Link->GetMappedFieldIndex(17), -1);
    EXPECT_EQ(Link->Fields(17), nullptr);
    // The entry without a field is what turns this off; 17 resolved ones left it on.
    EXPECT_FALSE(Link->DefaultFields());
    // Even indexes were mapped to ID and odd ones to Name, so index 1 is Name, which is also field
    // 1 of the table.
    EXPECT_EQ(Link->Fields(1), T->FieldByName(u"Name"_S));
    EXPECT_EQ(Link->GetMappedFieldIndex(1), 1);
    EXPECT_EQ(Link->GetMappedFieldIndex(-1), -1);
    // The count is now 18, so index 18 is just past the end and gives null like the hole does.
    EXPECT_EQ(Link->Fields(18), nullptr);

    Link->ClearMapping();
    Link->SetSparseMap(false);
    Link->AddMapping(u"ID"_S);
    EXPECT_THROW(Link->AddMapping(u"Missing"_S), EDatabaseError);
    // The refused name must leave no trace: the count stays at the one good entry and the map
    // still counts as default.
    EXPECT_EQ(Link->FieldCount(), 1);
    EXPECT_TRUE(Link->DefaultFields());
}

TEST_F(LinkFixture, APendingValueSurvivesAScrollIsWrittenOnceAndStaysPendingWhenTheWriteFails) {
    Link->UpdateRecord();  // nothing modified: nothing written
    EXPECT_EQ(R.Writes, 0);
    Link->SetModified();
    T->Next();
    EXPECT_TRUE(Link->Modified());
    R.FailWrite = true;
    EXPECT_THROW(Link->UpdateRecord(), Exception);
    EXPECT_TRUE(Link->Modified());
    // The in-progress flag has to be cleared on the exception path as well, or the link would look
    // busy after a refused write.
    EXPECT_FALSE(Link->InUpdateData());
    R.FailWrite = false;
    Link->UpdateRecord();
    // One refused attempt plus one successful one; the call made before anything was modified
    // added none.
    EXPECT_EQ(R.Writes, 2);
    EXPECT_FALSE(Link->Modified());
    // A change of the data drops a pending value; an inactive link writes nothing.
    Link->SetModified();
    T->Refresh();
    EXPECT_FALSE(Link->Modified());
    Link->SetModified();
    T->Close();
    // The table is closed here, so even an explicit mark must not lead to a write and the count
    // stays at 2.
    Link->SetModified();
    Link->UpdateRecord();
    EXPECT_EQ(R.Writes, 2);
}

TEST_F(LinkFixture, ResetRereadsAPendingRecordOrCancelsTheGridsEditing) {
    Link->SetModified();
    // A baseline, so record notifications sent while the fixture was being set up don't affect the
    // check.
    const int before = R.WholeRecordChanges;
    Link->Reset();
    EXPECT_EQ(R.WholeRecordChanges, before + 1);
    EXPECT_FALSE(Link->Modified());
    EXPECT_EQ(R.Cancels, 0);
    // The first reset cleared the modified state, so this one takes the other branch and asks the
    // grid to cancel its editing.
    Link->Reset();
    EXPECT_EQ(R.Cancels, 1);
}

TEST_F(LinkFixture, TheStateAndBookmarkAreRememberedAndFocusRequestsReachTheGrid) {
    T->Last();
    EXPECT_EQ(Link->LastBookmark(), T->GetBookmark());
    T->Edit();
    T->Post();
    // Post has already put the table back in browse state; the link still reports the state it
    // noted before that, dsEdit.
    EXPECT_EQ(Link->LastDataSetState(), dsEdit);
    EXPECT_TRUE(Link->WasEditingAtLastBrowseCheck());

    TField* name = T->FieldByName(u"Name"_S);
    name->FocusControl();
    EXPECT_EQ(R.Focused, name);
    R.TakeFocus = true;
    // Cleared so that the second check can't pass on the field recorded by the first request. The
    // grid must be asked whether it accepts the focus or declines it.
    R.Focused = nullptr;
    name->FocusControl();
    EXPECT_EQ(R.Focused, name);
}

// The grid a notification reaches may go (a handler of the grid frees it, and its link with it): the
// link touches nothing of itself after the grid's call.
TEST(AxisGridLinkFreedByItsGrid, ANotificationWhoseGridFreesTheLinkEndsThere) {
    enum class When { Activated, Deactivated, DataChanged, Scrolled, FieldChanged, EditingChanged };
    // Frees its link from inside the one notification chosen by Trigger, so the link is destroyed
    // while its own method is still on the call stack.
    struct FreeingGrid : Recorder {
        When Trigger = When::Activated;
        TAxisGridDataLinkVz* Link = nullptr;
        void FreeOn(When W) {
            if (W != Trigger || !Link) return;
            // The pointer is cleared before Free, so a notification sent during destruction finds
            // null and returns instead of freeing twice.
            TAxisGridDataLinkVz* l = std::exchange(Link, nullptr);
            l->Free();
        }
        void DataLinkActiveChanged(bool Active) override { FreeOn(Active ? When::Activated : When::Deactivated); }
        void DataLinkDataChanged() override { FreeOn(When::DataChanged); }
        void DataLinkScrolled(int) override { FreeOn(When::Scrolled); }
        void DataLinkEditingChanged() override { FreeOn(When::EditingChanged); }
        void DataLinkRecordChanged(TField* Field) override {
            // Whole-record notifications carry a null field and are ignored, so this case fires
            // only on a change to one field.
            if (Field) FreeOn(When::FieldChanged);
        }
    };
    for (const When when : {When::Activated, When::Deactivated, When::DataChanged, When::Scrolled, When::FieldChanged,
                            When::EditingChanged}) {
        // Names the failing case by its position in the enum, for example 3 for Scrolled.
        SCOPED_TRACE(int(when));
        TOwned<TMemTableVz> t = NewOwned<TMemTableVz>(nullptr);
        t->FieldDefs()->Add(u"ID"_S, ftInteger);
        t->CreateDataSet();
        t->AppendRecord({Variant(1)});
        t->AppendRecord({Variant(2)});
        t->First();
        TOwned<TDataSource> src = NewOwned<TDataSource>(nullptr);
        // For Activated the source stays empty until the link is attached, so that assigning the
        // table in the switch is what activates it. The other cases start with the table already
        // in place.
        if (when != When::Activated) src->SetDataSet(t.get());
        FreeingGrid g;
        g.Trigger = when;
        // Held by raw pointer because the grid frees it itself. It is stored before the source is
        // attached, so FreeOn can already find it when notifications begin.
        g.Link = New<TAxisGridDataLinkVz>(&g);
        g.Link->SetDataSource(src.get());
        switch (when) {
        case When::Activated: src->SetDataSet(t.get()); break;
        case When::Deactivated: t->Close(); break;
        case When::DataChanged: t->Refresh(); break;
        case When::Scrolled: t->Next(); break;
        case When::FieldChanged:
            t->Edit();
            // The table must be in edit state before a field can be assigned; Cancel then drops
            // the 5, running after the link is gone.
            t->FieldByName(u"ID"_S)->SetAsInteger(5);
            t->Cancel();
            break;
        case When::EditingChanged:
            t->Edit();
            t->Cancel();
            break;
        }
        EXPECT_EQ(g.Link, nullptr);
        // Reached with a link only if the expected notification never came; it is freed here
        // because it still points at g, which ends with this iteration.
        if (g.Link) g.Link->Free();
    }
}

}  // namespace

#include "grid/core/bmlistvz.h"
#include "grid/core/datalinkvz.h"
#include "grid/base/mrulistvz.h"

#include "platform/testing/memdata.h"
#include "platform/gui/controls.h"
#include "platform/gui/forms.h"
#include "platform/gui/messages.h"
#include "support/input.h"
#include "support/testutil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

namespace {

std::vector<String> Texts(TStrings* S) {
    std::vector<String> r;
    for (int i = 0; i < S->Count(); ++i) r.push_back(S->Strings(i));
    return r;
}

}  // namespace

// ---- MRU list ---------------------------------------------------------------------------------------

TEST(MRUListVz, AddMovesKnownTextsAndKeepsTheLimit) {
    TMRUListVz mru(nullptr);
    mru.Items()->Add(u"x"_S);
    mru.Items()->Add(u"ABC"_S);
    mru.Items()->Add(u"y"_S);
    mru.Add(u"abc"_S);
    EXPECT_EQ(Texts(mru.Items()), (std::vector<String>{u"x"_S, u"y"_S, u"ABC"_S}));
    mru.Add(u"   "_S);
    EXPECT_EQ(mru.Items()->Count(), 3);
    mru.Add(u" a "_S);
    EXPECT_EQ(mru.Items()->Strings(3), u" a "_S);
    mru.SetCaseSensitive(true);
    mru.Add(u"abc"_S);
    EXPECT_EQ(mru.Items()->Count(), 5);

    TMRUListVz two(nullptr);
    two.SetLimit(2);
    two.Add(u"a"_S);
    two.Add(u"b"_S);
    two.Add(u"c"_S);
    EXPECT_EQ(Texts(two.Items()), (std::vector<String>{u"b"_S, u"c"_S}));
    mru.SetLimit(1);
    EXPECT_EQ(Texts(mru.Items()), (std::vector<String>{u"abc"_S}));
    mru.SetLimit(-1);  // a negative limit keeps nothing instead of failing
    EXPECT_EQ(mru.Items()->Count(), 0);
}

TEST(MRUListVz, FilterItemsTo) {
    TMRUListVz mru(nullptr);
    for (const char16_t* s : {u"Apple", u"apricot", u"Banana"}) mru.Items()->Add(String::fromUtf16(s));
    TStringList out;
    out.Add(u"stale"_S);
    EXPECT_TRUE(mru.FilterItemsTo(&out, u"AP"_S));
    EXPECT_EQ(Texts(&out), (std::vector<String>{u"Apple"_S, u"apricot"_S}));
    EXPECT_TRUE(mru.FilterItemsTo(&out, String()));
    EXPECT_EQ(out.Count(), 3);
    mru.SetCaseSensitive(true);
    mru.FilterItemsTo(&out, u"Ap"_S);
    EXPECT_EQ(Texts(&out), (std::vector<String>{u"Apple"_S}));
    mru.OnFilterItem = [](TObject*, bool& Accept) { Accept = !Accept; };
    mru.FilterItemsTo(&out, u"Ap"_S);
    EXPECT_EQ(Texts(&out), (std::vector<String>{u"apricot"_S, u"Banana"_S}));
}

TEST(MRUListVz, FilterStopsWhenAKeyIsWaiting) {
    auto* form = New<TWinControl>(nullptr);
    TMRUListVz mru(nullptr);
    mru.Items()->Add(u"a"_S);
    TStringList out;
    PostMessage(form->Handle(), WM_KEYDOWN, 65, 0);
    EXPECT_FALSE(mru.FilterItemsTo(&out, String()));
    EXPECT_EQ(out.Count(), 1);  // the item looked at before the check stays
    mru.SetCancelIfKeyInQueue(false);
    EXPECT_TRUE(mru.FilterItemsTo(&out, String()));
    PurgeMessages(WM_KEYDOWN);
    form->Free();
}

// A key the user presses while a long list is filtered (the window system hands it over while the
// pass runs) stops the pass, and reaches its window afterwards.
TEST(MRUListVz, AKeyPressedDuringTheFilterStopsItAndArrivesAfter) {
    auto* w = New<TWinControl>(nullptr);
    w->HandleNeeded();
    std::vector<Word> keys;
    w->OnKeyDown = [&](TObject*, Word& Key, TShiftState) { keys.push_back(Key); };
    TMRUListVz mru(nullptr);
    for (int i = 0; i < 1000; ++i) mru.Items()->Add(u"a"_S + String::number(i));
    int looked = 0;
    mru.OnFilterItem = [&](TObject*, bool&) {
        if (++looked != 150) return;
        for (QEvent::Type t : {QEvent::KeyPress, QEvent::KeyRelease})
            sdelka::test::RealKey(w->Handle(), t, Qt::Key_B, QStringLiteral("b"));
    };
    TStringList out;
    EXPECT_FALSE(mru.FilterItemsTo(&out, u"a"_S));
    EXPECT_EQ(out.Count(), 201);  // the pass looks for keys every hundred items
    EXPECT_TRUE(keys.empty());
    Application->ProcessMessages();
    EXPECT_EQ(keys, std::vector<Word>{'B'});
    EXPECT_EQ(PostedMessageCount(), 0);
    FreeAndNil(w);
}

TEST(MRUListVz, AssignEventsAndSourceKinds) {
    TMRUListVz a(nullptr), b(nullptr);
    int changes = 0;
    b.OnActiveChanged = [&](TObject*) { ++changes; };
    a.SetActive(true);
    a.SetLimit(5);
    a.SetRows(3);
    a.SetAutoAdd(false);
    a.SetCaseSensitive(true);
    a.Items()->Add(u"q"_S);
    b.Assign(&a);
    EXPECT_TRUE(b.Active());
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(b.Limit(), 5);
    EXPECT_EQ(b.Rows(), 3);
    EXPECT_TRUE(b.AutoAdd());  // not copied
    EXPECT_TRUE(b.CaseSensitive());
    EXPECT_EQ(Texts(b.Items()), (std::vector<String>{u"q"_S}));
    b.SetActive(true);
    EXPECT_EQ(changes, 1);

    b.OnFillAutogenItems = [](TMRUListVz*, TStrings* Items) { Items->Add(u"auto"_S); };
    b.PrepareActiveItems();
    EXPECT_EQ(b.AutogenItems()->Count(), 0);  // only for the data-set values kind
    b.SetListSourceKind(lskDataSetFieldValuesVz);
    b.PrepareActiveItems();
    EXPECT_EQ(b.ActiveItems(), b.AutogenItems());
    EXPECT_EQ(Texts(b.ActiveItems()), (std::vector<String>{u"auto"_S}));
}

// ---- data set fixture ------------------------------------------------------------------------------

namespace {

class BMListFixture : public ::testing::Test {
protected:
    void SetUp() override {
        Ds = New<TTestTableDataSet>(nullptr);
        Ds->FieldDefs()->Add(u"ID"_S, ftInteger);
        Ds->FieldDefs()->Add(u"NAME"_S, ftString, 20);
        Ds->CreateDataSet();
        for (int i = 1; i <= 5; ++i) Ds->AppendRecord({i, i % 2 ? u"odd"_S : u"even"_S});
    }
    void TearDown() override { Ds->Free(); }
    TBookmark BookmarkOf(int Id) {
        Ds->Locate(u"ID"_S, Id, {});
        return Ds->GetBookmark();
    }
    TTestTableDataSet* Ds = nullptr;
};

class TTestBMListVz : public TBMListVz {
    SDELKA_CLASS(TTestBMListVz, TBMListVz)
protected:
    explicit TTestBMListVz(TDataSet* DataSet) : FDataSet(DataSet) {}
    ~TTestBMListVz() override {
        if (Gone) *Gone = true;
    }

public:
    bool* Gone = nullptr;  // set as the list is freed
    TDataSet* GetDataSet() override { return FDataSet; }
    void Changed() override {
        ++ChangedCount;
        TBMListVz::Changed();
    }
    int ChangedCount = 0;
    // Every mark leaves through DeleteItem: the owner hears of each.
    void DeleteItem(int Index) override {
        ++DeletedCount;
        TBMListVz::DeleteItem(Index);
        if (OnDeleted) OnDeleted();
    }
    int DeletedCount = 0;
    // The owner's handler of a mark that left (it may free the list).
    std::function<void()> OnDeleted;

private:
    TDataSet* FDataSet;
};

}  // namespace

// ---- data link and value list ------------------------------------------------------------------------

TEST_F(BMListFixture, DataLinkReportsEveryEvent) {
    auto* src = New<TDataSource>(nullptr);
    src->SetDataSet(Ds);
    TDataLinkVz link;
    std::vector<TDataEvent> events;
    link.OnDataEvent = [&](TDataEvent E, NativeInt) { events.push_back(E); };
    link.SetDataSource(src);
    Ds->First();
    Ds->Next();
    EXPECT_NE(std::find(events.begin(), events.end(), deDataSetScroll), events.end());
    events.clear();
    Ds->Edit();
    Ds->FieldByName(u"NAME"_S)->SetAsString(u"z"_S);
    Ds->Post();
    EXPECT_NE(std::find(events.begin(), events.end(), deFieldChange), events.end());
    EXPECT_NE(std::find(events.begin(), events.end(), deUpdateState), events.end());
    link.SetDataSource(nullptr);
    src->Free();
}

TEST_F(BMListFixture, FieldValueListRebuildsAfterChanges) {
    TDatasetFieldValueListVz values;
    values.SetFieldName(u"NAME"_S);
    EXPECT_EQ(values.Values()->Count(), 0);  // no data set: empty
    values.SetDataSet(Ds);
    EXPECT_EQ(values.DataSet(), Ds);
    Ds->Locate(u"ID"_S, 4, {});
    EXPECT_EQ(Texts(values.Values()), (std::vector<String>{u"even"_S, u"odd"_S}));
    EXPECT_FALSE(values.DataObsoleted());
    EXPECT_EQ(Ds->FieldByName(u"ID"_S)->AsInteger(), 4);  // the cursor is back
    Ds->Edit();
    Ds->FieldByName(u"NAME"_S)->SetAsString(u"four"_S);
    Ds->Post();
    Ds->Refresh();
    EXPECT_TRUE(values.DataObsoleted());
    EXPECT_EQ(Texts(values.Values()), (std::vector<String>{u"even"_S, u"four"_S, u"odd"_S}));
    values.SetFieldName(u"MISSING"_S);
    EXPECT_EQ(values.Values()->Count(), 0);
    EXPECT_TRUE(values.DataObsoleted());
}

TEST_F(BMListFixture, FieldValueListForgetsAClosedOrFreedDataSet) {
    TDatasetFieldValueListVz values;
    values.SetFieldName(u"NAME"_S);
    values.SetDataSet(Ds);
    EXPECT_EQ(values.Values()->Count(), 2);
    Ds->Close();
    EXPECT_EQ(values.Values()->Count(), 0);
    EXPECT_TRUE(values.DataObsoleted());

    auto* other = New<TTestTableDataSet>(nullptr);
    other->FieldDefs()->Add(u"NAME"_S, ftString, 20);
    other->CreateDataSet();
    other->AppendRecord({u"gone"_S});
    values.SetDataSet(other);
    EXPECT_EQ(Texts(values.Values()), (std::vector<String>{u"gone"_S}));
    other->Free();  // before the list
    EXPECT_EQ(values.DataSet(), nullptr);
    EXPECT_EQ(values.Values()->Count(), 0);
}

// What the data set holds after it was closed and opened again (its query run anew, the table
// refilled while closed) is what the list offers: the values read before the close are not kept.
TEST_F(BMListFixture, FieldValueListRereadsADataSetOpenedAgain) {
    TDatasetFieldValueListVz values;
    values.SetFieldName(u"NAME"_S);
    values.SetDataSet(Ds);
    EXPECT_EQ(Texts(values.Values()), (std::vector<String>{u"even"_S, u"odd"_S}));
    for (bool filledWhileClosed : {true, false}) {
        SCOPED_TRACE(filledWhileClosed);
        Ds->Close();
        Ds->EmptyTable();
        if (filledWhileClosed) {
            Ds->Open();
            Ds->DisableControls();  // no data events reach the list
            Ds->AppendRecord({7, u"seven"_S});
            Ds->EnableControls();
            Ds->Close();
        }
        Ds->Open();
        if (filledWhileClosed) EXPECT_EQ(Texts(values.Values()), (std::vector<String>{u"seven"_S}));
        else EXPECT_EQ(values.Values()->Count(), 0);
        EXPECT_FALSE(values.DataObsoleted());
    }
}

// The case rule switched on a list already read: values that differ only in case are told apart
// (or taken as one) at the next reading, without anything else changing.
TEST_F(BMListFixture, FieldValueListFollowsACaseRuleSwitchedAfterItWasRead) {
    Ds->AppendRecord({6, u"Odd"_S});
    TDatasetFieldValueListVz values;
    values.SetFieldName(u"NAME"_S);
    values.SetDataSet(Ds);
    EXPECT_EQ(values.Values()->Count(), 2);
    values.SetCaseSensitive(true);
    EXPECT_EQ(values.Values()->Count(), 3);
    EXPECT_GE(values.Values()->IndexOf(u"Odd"_S), 0);
    EXPECT_GE(values.Values()->IndexOf(u"odd"_S), 0);
    values.SetCaseSensitive(false);
    EXPECT_EQ(values.Values()->Count(), 2);
}

// A scroll handler that closes the data set (its fields made anew at the next opening) or frees it
// while the values are read ends the reading there: nothing is read from the fields that went, the
// list stays to be read again and a data set still there gets its controls back.
TEST_F(BMListFixture, FieldValueListReadingEndsWhenAScrollHandlerClosesOrFreesTheDataSet) {
    for (bool frees : {false, true}) {
        SCOPED_TRACE(frees ? "freed" : "closed");
        auto* ds = New<TTestTableDataSet>(nullptr);
        ds->FieldDefs()->Add(u"NAME"_S, ftString, 20);
        ds->CreateDataSet();
        for (const String& s : {u"a"_S, u"b"_S, u"c"_S}) ds->AppendRecord({s});
        TDatasetFieldValueListVz values;
        values.SetFieldName(u"NAME"_S);
        values.SetDataSet(ds);
        const TWeakRef<TDataSet> alive(ds);
        int scrolls = 0;
        ds->AfterScroll = [&](TDataSet* D) {
            if (++scrolls != 2) return;
            if (frees) D->Free();
            else D->Close();
        };
        TStrings* read = values.Values();
        EXPECT_TRUE(values.DataObsoleted());
        EXPECT_LE(read->Count(), 1);
        EXPECT_EQ(static_cast<bool>(alive), !frees);
        if (alive) {
            EXPECT_FALSE(ds->ControlsDisabled());
            ds->AfterScroll = nullptr;
            ds->Free();
        }
    }
}

// A column of many different values, read in an order of their own: the list takes them in one
// sort, so values that come in falling order cost no more than values that come in rising order
// (put one by one into the sorted list, each falling value moved all the values read before it,
// which took minutes for a large table). Each value is kept once, in order, by the list's case
// rules.
TEST(FieldValueListVz, ValuesComingInAnyOrderCostTheSame) {
    auto ds = NewOwned<TTestTableDataSet>(nullptr);
    ds->FieldDefs()->Add(u"UP"_S, ftString, 20);
    ds->FieldDefs()->Add(u"DOWN"_S, ftString, 20);
    ds->CreateDataSet();
    const int n = 15'000;
    auto text = [](int i) { return u"v%1"_S.arg(i, 6, 10, QLatin1Char('0')); };
    ds->DisableControls();
    for (int i = 0; i < n; ++i) ds->AppendRecord({text(i), text(n - 1 - i)});
    ds->AppendRecord({u"V000001"_S, u"V000001"_S});  // the same as v000001 but for the case
    ds->EnableControls();
    TDatasetFieldValueListVz values;
    values.SetDataSet(ds.get());
    std::map<String, double> took;  // CPU milliseconds: a wait for a core on a busy machine is not cost
    for (const String& field : {u"UP"_S, u"DOWN"_S}) {
        SCOPED_TRACE(field.toStdString());
        values.SetFieldName(field);
        const double start = sdelka::test::ThreadCpuMs();
        TStrings* v = values.Values();
        took[field] = sdelka::test::ThreadCpuMs() - start;
        ASSERT_EQ(v->Count(), n);  // each value once; the case makes no other value
        EXPECT_EQ(v->Strings(0), u"v000000"_S);
        for (int i = 1; i < n; ++i)
            if (AnsiCompareText(v->Strings(i - 1), v->Strings(i)) >= 0) FAIL() << "out of order at " << i;
    }
    // wide enough for a busy machine: put one by one, 15 000 falling values took about 25 times as long
    EXPECT_LT(took[u"DOWN"_S], 5 * took[u"UP"_S] + 250) << took[u"UP"_S] << " ms rising";
    values.SetCaseSensitive(true);
    values.SetFieldName(u"UP"_S);
    EXPECT_EQ(values.Values()->Count(), n + 1);
    EXPECT_EQ(std::abs(values.Values()->IndexOf(u"V000001"_S) - values.Values()->IndexOf(u"v000001"_S)), 1);
}

// ---- bookmark list --------------------------------------------------------------------------------

TEST_F(BMListFixture, FindAnswersPositionsAndInsertionPoints) {
    auto* list = New<TTestBMListVz>(Ds);
    list->SetLinkActive(true);
    list->AppendBookmark(BookmarkOf(3));
    list->AppendBookmark(BookmarkOf(1));
    list->AppendBookmark(BookmarkOf(3));  // no duplicate
    ASSERT_EQ(list->Count(), 2);
    EXPECT_EQ(list->Items(0), BookmarkOf(1));
    int index = -1;
    struct Case { int Id; bool Found; int Index; };
    for (const Case& c : {Case{2, false, 1}, Case{0, false, 0}, Case{4, false, 2}, Case{3, true, 1}, Case{1, true, 0}}) {
        TBookmark bm = c.Id == 0 ? TBookmark{0, 0, 0, 0} : BookmarkOf(c.Id);
        if (c.Id == 4) list->AppendItem(BookmarkOf(5)), list->DeleteItem(2);  // empties the cache on the way
        EXPECT_EQ(list->Find(bm, index), c.Found) << c.Id;
        EXPECT_EQ(index, c.Index) << c.Id;
    }
    EXPECT_EQ(list->IndexOf(BookmarkOf(3)), 1);
    EXPECT_EQ(list->IndexOf(BookmarkOf(5)), -1);
    EXPECT_TRUE(list->DeleteBookmark(BookmarkOf(1)));
    EXPECT_FALSE(list->DeleteBookmark(BookmarkOf(1)));
    EXPECT_EQ(list->Count(), 1);
    list->Free();
}

TEST_F(BMListFixture, IndexErrorsLeaveTheListUnchanged) {
    auto* list = New<TTestBMListVz>(Ds);
    list->AppendItem(BookmarkOf(1));
    try {
        list->InsertItem(2, BookmarkOf(2));
        FAIL();
    } catch (const EListError& e) {
        EXPECT_EQ(e.Message(), u"List index out of bounds (2)"_S);
    }
    EXPECT_THROW(list->DeleteItem(1), EListError);
    EXPECT_THROW(list->DeleteItem(-1), EListError);
    EXPECT_EQ(list->Count(), 1);
    list->Free();
}

TEST_F(BMListFixture, CacheNeverAnswersWithAStaleIndexInsideAnUpdate) {
    auto* list = New<TTestBMListVz>(Ds);
    list->SetLinkActive(true);
    const TBookmark b2 = BookmarkOf(2), b4 = BookmarkOf(4);
    list->BeginUpdate();
    int index;
    EXPECT_FALSE(list->Find(b4, index));
    list->AppendBookmark(b2);
    list->AppendBookmark(b4);
    EXPECT_TRUE(list->Find(b4, index));
    EXPECT_EQ(index, 1);
    list->AppendBookmark(b4);
    EXPECT_EQ(list->Count(), 2);
    const int changed = list->ChangedCount;
    list->EndUpdate();
    EXPECT_EQ(list->ChangedCount, changed + 1);
    list->Free();
}

TEST_F(BMListFixture, CurrentRowSelectedNeedsAnActiveLink) {
    auto* list = New<TTestBMListVz>(Ds);
    EXPECT_FALSE(list->CurrentRowSelected());  // an empty list answers without the data set
    try {
        list->SetCurrentRowSelected(true);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), u"Cannot perform this operation on a closed dataset"_S);
    }
    list->SetLinkActive(true);
    Ds->Locate(u"ID"_S, 2, {});
    list->SetCurrentRowSelected(true);
    list->SetCurrentRowSelected(true);
    EXPECT_EQ(list->Count(), 1);
    EXPECT_TRUE(list->CurrentRowSelected());
    Ds->Next();
    EXPECT_FALSE(list->CurrentRowSelected());
    Ds->Prior();
    list->SetCurrentRowSelected(false);
    EXPECT_EQ(list->Count(), 0);
    list->AppendBookmark(BookmarkOf(1));
    list->SetLinkActive(false);  // a change of the link state empties the list
    EXPECT_EQ(list->Count(), 0);
    list->Free();
}

TEST_F(BMListFixture, ARecordBeingInsertedCannotBeMarked) {
    auto* list = New<TTestBMListVz>(Ds);
    list->SetLinkActive(true);
    list->AppendBookmark(BookmarkOf(2));
    Ds->Append();
    Ds->FieldByName(u"ID"_S)->SetAsInteger(9);
    list->SetCurrentRowSelected(true);
    EXPECT_FALSE(list->CurrentRowSelected());
    EXPECT_EQ(list->Count(), 1);  // no entry that names no record
    Ds->Post();
    EXPECT_FALSE(list->CurrentRowSelected());
    EXPECT_EQ(list->Count(), 1);
    // An edited record has its bookmark: it is marked as in browsing.
    Ds->Edit();
    list->SetCurrentRowSelected(true);
    EXPECT_TRUE(list->CurrentRowSelected());
    EXPECT_EQ(list->Count(), 2);
    Ds->Cancel();
    list->Free();
}

TEST_F(BMListFixture, SelectAllKeepsTheCursorAndSorts) {
    auto* list = New<TTestBMListVz>(Ds);
    list->SelectAll();  // inactive link: nothing
    EXPECT_EQ(list->Count(), 0);
    list->SetLinkActive(true);
    Ds->Locate(u"ID"_S, 3, {});
    list->SelectAll();
    EXPECT_EQ(list->Count(), 5);
    EXPECT_EQ(Ds->FieldByName(u"ID"_S)->AsInteger(), 3);
    EXPECT_FALSE(Ds->ControlsDisabled());
    for (int i = 0; i + 1 < list->Count(); ++i) EXPECT_LT(Ds->CompareBookmarks(list->Items(i), list->Items(i + 1)), 0);
    list->Free();
}

// The cursor's way back after a walk over the records may fail too (a scroll handler that reads a
// detail table from a server that went away): the walk's own error or the return's comes through,
// and the data set's controls are enabled again all the same, where they stayed disabled for good
// and every grid and editor on the data set stopped following it.
TEST_F(BMListFixture, AWalkWhoseWayBackFailsLeavesTheControlsEnabled) {
    Ds->Locate(u"ID"_S, 3, {});
    bool armed = false;
    Ds->AfterScroll = [&](TDataSet* D) {
        if (armed && D->FieldByName(u"ID"_S)->AsInteger() == 3) throw Exception(u"связь с сервером потеряна"_S);
    };
    auto* list = New<TTestBMListVz>(Ds);
    list->SetLinkActive(true);
    armed = true;
    EXPECT_THROW(list->SelectAll(), Exception);
    EXPECT_FALSE(Ds->ControlsDisabled());
    EXPECT_FALSE(list->Updating());
    list->Free();

    TDatasetFieldValueListVz values;
    values.SetFieldName(u"NAME"_S);
    armed = false;
    values.SetDataSet(Ds);
    Ds->Locate(u"ID"_S, 3, {});
    armed = true;
    EXPECT_THROW(values.Values(), Exception);
    EXPECT_FALSE(Ds->ControlsDisabled());
    EXPECT_TRUE(values.DataObsoleted());
    Ds->AfterScroll = nullptr;
}

TEST_F(BMListFixture, SortRestoresTheOrderAfterAppends) {
    auto* list = New<TTestBMListVz>(Ds);
    for (int id : {4, 2, 5, 1, 3, 2}) list->AppendItem(BookmarkOf(id));
    list->Sort();
    std::vector<int> ids;
    for (int i = 0; i < list->Count(); ++i) {
        Ds->GotoBookmark(list->Items(i));
        ids.push_back(Ds->FieldByName(u"ID"_S)->AsInteger());
    }
    EXPECT_EQ(ids, (std::vector<int>{1, 2, 2, 3, 4, 5}));
    list->Free();
}

TEST_F(BMListFixture, RefreshDropsBookmarksOfDeletedRecords) {
    auto* list = New<TTestBMListVz>(Ds);
    list->SetLinkActive(true);
    for (int id : {2, 4}) list->AppendBookmark(BookmarkOf(id));
    Ds->Locate(u"ID"_S, 4, {});
    Ds->Delete();
    EXPECT_FALSE(list->Refresh(false));
    EXPECT_EQ(list->Count(), 2);
    EXPECT_TRUE(list->Refresh(true));
    ASSERT_EQ(list->Count(), 1);
    EXPECT_EQ(list->Items(0), BookmarkOf(2));
    EXPECT_FALSE(list->Refresh(true));
    list->Free();
}

// Marks of records a filter hides, scattered over the list, leave it one by one through DeleteItem
// (the owner hears of each), taken from the end of the list rather than out of its middle (which
// would move every mark behind each one), and the owner is told of the change once, not once per
// mark: a grid whose many marks were filtered away would repaint its selection for each.
TEST(BMListVz, RefreshDropsScatteredHiddenMarksAndTellsTheOwnerOnce) {
    auto ds = NewOwned<TTestTableDataSet>(nullptr);
    ds->FieldDefs()->Add(u"ID"_S, ftInteger);
    ds->CreateDataSet();
    const int n = 2'000;
    ds->DisableControls();
    for (int i = 1; i <= n; ++i) ds->AppendRecord({i});
    ds->EnableControls();
    auto* list = New<TTestBMListVz>(ds.get());
    list->SetLinkActive(true);
    list->SelectAll();
    ASSERT_EQ(list->Count(), n);
    ds->SetOnFilterRecord([](TDataSet* D, bool& Accept) { Accept = D->FieldByName(u"ID"_S)->AsInteger() % 2 == 0; });
    ds->SetFiltered(true);  // every other record hidden
    const int changedBefore = list->ChangedCount;
    EXPECT_TRUE(list->Refresh(true));
    EXPECT_EQ(list->DeletedCount, n / 2);
    EXPECT_LE(list->ChangedCount - changedBefore, 2);
    ASSERT_EQ(list->Count(), n / 2);
    for (int i = 0; i < list->Count(); ++i) {
        int id;
        std::memcpy(&id, list->Items(i).data(), sizeof(int));
        if (id != 2 * (i + 1)) FAIL() << "mark " << i << " names record " << id;
    }
    list->Free();
}

// A delete event may free the list's owner (the list with it), empty the list (the data set closed
// and opened again) or close the data set: the delete stops after that record and touches neither
// the list nor a closed data set again; the data set has its controls back.
TEST_F(BMListFixture, DeleteStopsWhereAnEventFreesEmptiesOrClosesItsList) {
    enum TAct { FreeList, EmptyList, CloseDataSet };
    for (TAct Act : {FreeList, EmptyList, CloseDataSet}) {
        SCOPED_TRACE(int(Act));
        TearDown();
        SetUp();
        auto* list = New<TTestBMListVz>(Ds);
        list->SetLinkActive(true);
        for (int id : {1, 3, 5}) list->AppendBookmark(BookmarkOf(id));
        int deletes = 0;
        Ds->AfterDelete = [&](TDataSet*) {
            if (++deletes > 1) return;
            switch (Act) {
                case FreeList: FreeAndNil(list); break;
                case EmptyList: list->Clear(); break;
                case CloseDataSet: Ds->Close(); break;
            }
        };
        EXPECT_NO_THROW(list->Delete());
        EXPECT_EQ(deletes, 1);
        EXPECT_FALSE(Ds->ControlsDisabled());
        if (Act != CloseDataSet) EXPECT_EQ(Ds->TableRecordCount(), 4);
        Ds->AfterDelete = nullptr;
        if (list) list->Free();
    }
}

// The owner's data link closing empties the list; the owner's handler of a mark that leaves may
// free the list (the grid freed as its data goes): the emptying ends there.
TEST_F(BMListFixture, ALinkClosedWhoseEmptyingFreesTheListEndsThere) {
    for (bool freeIt : {false, true}) {
        SCOPED_TRACE(freeIt);
        auto* list = New<TTestBMListVz>(Ds);
        bool gone = false;
        list->Gone = &gone;
        list->SetLinkActive(true);
        for (int id : {1, 3, 5}) list->AppendBookmark(BookmarkOf(id));
        list->OnDeleted = [&] {
            if (freeIt) list->Free();
        };
        list->SetLinkActive(false);
        EXPECT_EQ(gone, freeIt);
        if (gone) continue;
        EXPECT_EQ(list->Count(), 0);
        EXPECT_FALSE(list->LinkActive());
        EXPECT_EQ(list->DeletedCount, 3);
        list->Free();
    }
}

TEST_F(BMListFixture, DeleteRemovesTheListedRecords) {
    auto* list = New<TTestBMListVz>(Ds);
    list->SetLinkActive(true);
    for (int id : {1, 3, 5}) list->AppendBookmark(BookmarkOf(id));
    list->Delete();
    EXPECT_EQ(list->Count(), 0);
    EXPECT_EQ(Ds->TableRecordCount(), 2);
    EXPECT_FALSE(Ds->ControlsDisabled());
    Ds->First();
    EXPECT_EQ(Ds->FieldByName(u"ID"_S)->AsInteger(), 2);
    list->Free();
}

// A list whose owner has no data set (a grid without a data source) answers as one over a closed
// data set: what needs the records says so, and an empty list has nothing to delete.
TEST(BMListVz, WithoutADataSetItSaysTheDataSetIsClosed) {
    auto* list = New<TTestBMListVz>(nullptr);
    list->SetLinkActive(true);
    for (auto act : {+[](TBMListVz* L) { L->Refresh(true); }, +[](TBMListVz* L) { L->Refresh(false); },
                     +[](TBMListVz* L) { L->SelectAll(); }, +[](TBMListVz* L) { L->SetCurrentRowSelected(true); }}) {
        try {
            act(list);
            ADD_FAILURE() << "no error";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), u"Cannot perform this operation on a closed dataset"_S);
        }
    }
    list->Delete();
    EXPECT_EQ(list->Count(), 0);
    list->Free();
}

// Column footers: their texts by value type and format, their sum definitions in the grid's sum
// list, the font that follows the grid's until set, and the footer row as painted.
#include "grid/dbgrid/groupsgridvz.h"
#include "grid/dbmodel/grouptreevz.h"
#include "grid/dbmodel/sumlistvz.h"
#include "grid/dbmodel/groupfootersvz.h"
#include "grid/base/toolsvz.h"
#include "grid/dbgrid/gridparamsvz.h"
#include "grid/dbgrid/dbgridfiltervz.h"
#include "platform/testing/memdata.h"

#include "dbgridfixture.h"

#include <functional>

namespace {

class FootersTest : public DBGridFixture {
protected:
    void SetUp() override {
        DBGridFixture::SetUp();
        Customise(G);
        G->SumList()->SetActive(true);
    }
    TColumnVz* Col(int I) { return G->Columns()->Items(I); }
    std::string Text(int Row, int Column) { return G->GetFooterValue(Row, Col(Column)).toStdString(); }
};

// Records r = 0..4 hold r * 10 + i in column Ci: C1 sums to 105, averages 21.
TEST_F(FootersTest, TextsByValueType) {
    const struct {
        TFooterValueType Type;
        const char16_t* Field;
        const char16_t* Format;
        const char16_t* Value;
        const char* Expected;
    } cases[] = {
        {fvtSum, u"", u"", u"", "105"},
        {fvtAvg, u"", u"", u"", "21"},
        {fvtCount, u"", u"", u"", "5"},
        {fvtCount, u"", u"0.0", u"", "5,0"},
        {fvtSum, u"C2", u"", u"", "110"},            // another field than the column's
        {fvtSum, u"", u"#,##0.00", u"", "105,00"},   // the footer's format
        {fvtSum, u"NOSUCH", u"", u"", "0"},          // a total of a missing field
        {fvtFieldValue, u"C2", u"", u"", "2"},       // the current record's value
        {fvtFieldValue, u"C2", u"0.00", u"", "2,00"},
        {fvtFieldValue, u"NOSUCH", u"", u"", ""},    // a missing field shows nothing
        {fvtFieldValue, u"", u"", u"", ""},
        {fvtStaticText, u"", u"", u"Итого:", "Итого:"},
        {fvtNon, u"", u"", u"Итого:", ""},
    };
    for (const auto& c : cases) {
        TColumnFooterVz* f = Col(1)->Footer();
        f->SetValueType(fvtNon);
        f->SetFieldName(String::fromUtf16(c.Field));
        f->SetDisplayFormat(String::fromUtf16(c.Format));
        f->SetValue(String::fromUtf16(c.Value));
        f->SetValueType(c.Type);
        EXPECT_EQ(Text(0, 1), c.Expected) << int(c.Type) << " " << String::fromUtf16(c.Field).toStdString();
    }
    // Without a data set a total stays "0".
    Col(1)->Footer()->SetValueType(fvtSum);
    G->SetDataSource(nullptr);
    EXPECT_EQ(Text(0, 1), "0");
}

// A filter applied through the filter row leaves the totals of the records shown, and clearing it
// gives back the totals of all.
TEST_F(FootersTest, TotalsFollowAFilterAppliedFromTheFilterRow) {
    G->SetFooterRowCount(1);
    Col(1)->Footer()->SetValueType(fvtSum);
    Col(2)->Footer()->SetValueType(fvtCount);
    ASSERT_EQ(Text(0, 1), "105");
    G->STFilter()->SetVisible(true);
    Col(1)->STFilter()->SetExpressionStr(u">20"_S);
    G->ApplyFilter();
    ASSERT_EQ(T->RecordCount(), 3);
    EXPECT_EQ(Text(0, 1), "93");
    EXPECT_EQ(Text(0, 2), "3");
    G->ClearFilter();
    G->ApplyFilter();
    ASSERT_EQ(T->RecordCount(), 5);
    EXPECT_EQ(Text(0, 1), "105");
    EXPECT_EQ(Text(0, 2), "5");
    // A filter that leaves no record: the totals are of no record, not the last ones shown.
    Col(1)->STFilter()->SetExpressionStr(u">1000"_S);
    G->ApplyFilter();
    ASSERT_EQ(T->RecordCount(), 0);
    EXPECT_EQ(Text(0, 1), "0");
    EXPECT_EQ(Text(0, 2), "0");
    // The table's own filter the same way.
    G->ClearFilter();
    G->ApplyFilter();
    T->SetFilter(u"C1 > 1000"_S);
    T->SetFiltered(true);
    ASSERT_EQ(T->RecordCount(), 0);
    EXPECT_EQ(Text(0, 1), "0");
    EXPECT_EQ(Text(0, 2), "0");
}

TEST_F(FootersTest, SumsFollowEditsAndEachRowUsesItsOwnFooter) {
    G->SetFooterRowCount(2);
    Col(1)->Footer()->SetValueType(fvtSum);
    TColumnFooterVz* second = Col(1)->Footers()->Add();
    Col(1)->Footers()->Add()->SetValueType(fvtCount);  // row 1
    second->SetValueType(fvtAvg);                      // row 0
    EXPECT_EQ(Col(1)->UsedFooter(0), second);
    EXPECT_EQ(Col(1)->UsedFooter(5), Col(1)->Footer());
    EXPECT_EQ(Text(0, 1), "21");
    EXPECT_EQ(Text(1, 1), "5");

    T->Append();
    T->FieldByName(u"C1"_S)->SetAsInteger(95);
    T->Post();
    T->First();
    T->Edit();
    T->FieldByName(u"C1"_S)->SetAsInteger(11);  // was 1
    T->Post();
    EXPECT_EQ(Text(0, 1), "35");  // (105 + 95 + 10) / 6
    EXPECT_EQ(Text(1, 1), "6");
    Col(1)->Footers()->Clear();
    EXPECT_EQ(Text(0, 1), "210");
}

// Marked records deleted together take their own shares off the footer, each once.
TEST_F(FootersTest, MarkedRecordsDeletedTogetherTakeOffTheirOwnShares) {
    Col(1)->Footer()->SetValueType(fvtSum);
    EXPECT_EQ(Text(0, 1), "105");
    for (int c0 : {10, 30}) {  // C1 holds 11 and 31
        ASSERT_TRUE(T->Locate(u"C0"_S, Variant(c0), TLocateOptions{}));
        G->SelectedRows()->SetCurrentRowSelected(true);
    }
    G->SelectedRows()->Delete();
    EXPECT_EQ(T->RecordCount(), 3);
    EXPECT_EQ(Text(0, 1), "63");
}

// BeforeDelete sees every marked record before any of them goes: one it refuses keeps them all, with
// the footers, the cursor and the marks. Once they go, BeforeDelete and AfterDelete have run once for
// each record and each took its own share off the footers (the grid's sum list chained behind the
// application's handlers), as a fresh count agrees.
TEST_F(FootersTest, BeforeDeleteRefusingOneMarkedRecordKeepsThemAllAndTheFooters) {
    Col(1)->Footer()->SetValueType(fvtSum);
    Col(2)->Footer()->SetValueType(fvtCount);
    for (int c0 : {40, 10, 30}) {
        ASSERT_TRUE(T->Locate(u"C0"_S, Variant(c0), TLocateOptions{}));
        G->SelectedRows()->SetCurrentRowSelected(true);
    }
    ASSERT_TRUE(T->Locate(u"C0"_S, Variant(20), TLocateOptions{}));
    std::vector<int> asked;
    std::vector<int> left;  // the records left at each AfterDelete
    int refused = 30;
    const TDataSetNotifyEvent sumsBefore = T->BeforeDelete, sumsAfter = T->AfterDelete;
    ASSERT_TRUE(sumsBefore && sumsAfter);
    T->BeforeDelete = [&](TDataSet* D) {
        asked.push_back(D->FieldByName(u"C0"_S)->AsInteger());
        if (asked.back() == refused) Abort();
        sumsBefore(D);
    };
    T->AfterDelete = [&](TDataSet* D) {
        sumsAfter(D);
        left.push_back(D->RecordCount());
    };

    EXPECT_THROW(G->SelectedRows()->Delete(), EAbort);
    EXPECT_EQ(asked, (std::vector<int>{10, 30}));
    EXPECT_TRUE(left.empty());
    EXPECT_EQ(T->RecordCount(), 5);
    EXPECT_EQ(T->FieldByName(u"C0"_S)->AsInteger(), 20);
    EXPECT_EQ(G->SelectedRows()->Count(), 3);
    EXPECT_EQ(Text(0, 1), "105");
    EXPECT_EQ(Text(0, 2), "5");

    asked.clear();
    refused = -1;
    G->SelectedRows()->Delete();
    EXPECT_EQ(asked, (std::vector<int>{10, 30, 40}));
    EXPECT_EQ(left, (std::vector<int>{4, 3, 2}));
    EXPECT_EQ(G->SelectedRows()->Count(), 0);
    EXPECT_EQ(Text(0, 1), "22");  // C1 of the records left: 1 and 21
    EXPECT_EQ(Text(0, 2), "2");
    G->SumList()->RecalcAll();
    EXPECT_EQ(Text(0, 1), "22");
    EXPECT_EQ(Text(0, 2), "2");

    // A single delete after them pairs its own events as before.
    asked.clear();
    T->First();
    T->Delete();
    EXPECT_EQ(asked, (std::vector<int>{0}));
    EXPECT_EQ(Text(0, 1), "21");
    EXPECT_EQ(Text(0, 2), "1");
}

// A record that an AfterDelete handler deletes while marked records go together is asked by
// BeforeDelete for itself, and every record's own share leaves the footers once.
TEST_F(FootersTest, ARecordDeletedFromAfterDeleteAmongMarkedRecordsTakesOffItsOwnShare) {
    Col(1)->Footer()->SetValueType(fvtSum);
    Col(2)->Footer()->SetValueType(fvtCount);
    for (int c0 : {10, 30}) {
        ASSERT_TRUE(T->Locate(u"C0"_S, Variant(c0), TLocateOptions{}));
        G->SelectedRows()->SetCurrentRowSelected(true);
    }
    std::vector<int> asked;
    bool cascaded = false;
    const TDataSetNotifyEvent sumsBefore = T->BeforeDelete, sumsAfter = T->AfterDelete;
    T->BeforeDelete = [&](TDataSet* D) {
        asked.push_back(D->FieldByName(u"C0"_S)->AsInteger());
        sumsBefore(D);
    };
    T->AfterDelete = [&](TDataSet* D) {
        sumsAfter(D);
        if (std::exchange(cascaded, true)) return;
        const TBookmark at = D->GetBookmark();
        ASSERT_TRUE(D->Locate(u"C0"_S, Variant(0), TLocateOptions{}));
        D->Delete();
        D->GotoBookmark(at);
    };
    G->SelectedRows()->Delete();
    EXPECT_EQ(asked, (std::vector<int>{10, 30, 0}));
    EXPECT_EQ(T->RecordCount(), 2);
    EXPECT_EQ(Text(0, 1), "62");  // C1 of 20 and 40: 21 + 41
    EXPECT_EQ(Text(0, 2), "2");
}

// A table emptied (no record scrolls) shows totals of no record, and the records put in after it
// count from there: a reload does not add to the totals of the records that went.
TEST_F(FootersTest, ATableEmptiedAndFilledAnewTotalsItsNewRecords) {
    Col(1)->Footer()->SetValueType(fvtSum);
    Col(2)->Footer()->SetValueType(fvtCount);
    ASSERT_EQ(Text(0, 1), "105");
    T->EmptyTable();
    EXPECT_EQ(Text(0, 1), "0");
    EXPECT_EQ(Text(0, 2), "0");
    for (int v : {5, 7}) {
        T->Append();
        T->FieldByName(u"C1"_S)->SetAsInteger(v);
        T->Post();
    }
    EXPECT_EQ(Text(0, 1), "12");
    EXPECT_EQ(Text(0, 2), "2");
    // An edit posted afterwards moves only its own share.
    T->First();
    T->Edit();
    T->FieldByName(u"C1"_S)->SetAsInteger(15);
    T->Post();
    EXPECT_EQ(Text(0, 1), "22");
    EXPECT_EQ(Text(0, 2), "2");
}

// The application's handlers of the footers' count may free the grid or take its data source
// away: the count ends there, and the table goes on without the grid.
TEST_F(FootersTest, ACountsHandlerThatFreesTheGridOrTakesItsSourceEndsTheCount) {
    const struct {
        const char* Name;
        bool Before;  // the handler of the count's start, else of its end
        bool Free;    // frees the grid, else takes its data source away
    } cases[] = {{"start, freed", true, true}, {"end, freed", false, true}, {"start, no source", true, false},
                 {"end, no source", false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        T->SetFiltered(false);
        TDBGridVz* g = MakeGrid(u"Counted"_S);
        Customise(g);
        g->SumList()->SetActive(true);
        g->Columns()->Items(1)->Footer()->SetValueType(fvtSum);
        const TWeakRef<TDBGridVz> alive(g);
        TNotifyEvent handler = [&](TObject*) {
            if (!alive) return;
            if (c.Free) g->Free();
            else g->SetDataSource(nullptr);
        };
        (c.Before ? g->OnSumListRecalcAll : g->OnSumListAfterRecalcAll) = handler;
        T->SetFilter(u"C1 > 20"_S);
        T->SetFiltered(true);  // counts again
        EXPECT_EQ(T->RecordCount(), 3);
        EXPECT_EQ(!alive, c.Free);
        T->Edit();
        T->FieldByName(u"C1"_S)->SetAsInteger(99);
        T->Post();
        if (alive) g->Free();
    }
}

// The table opened again (a query run anew) counts the footers once: a counts handler that frees
// its grid then ends that grid's count, and the table's other listeners of the opening (another
// grid with footers, the application's own handler) still hear it.
TEST_F(FootersTest, ACountsHandlerThatFreesTheGridAsTheTableOpensAgainEndsTheCount) {
    Col(1)->Footer()->SetValueType(fvtSum);
    int opened = 0;
    // The application's own handler, which passes the opening on to the one it found (the grid's).
    T->AfterOpen = [&opened, found = T->AfterOpen](TDataSet* D) {
        ++opened;
        if (found) found(D);
    };
    for (const bool before : {true, false}) {
        SCOPED_TRACE(before ? "start" : "end");
        TDBGridVz* g = MakeGrid(u"Counted"_S);
        Customise(g);
        g->SumList()->SetActive(true);
        g->Columns()->Items(1)->Footer()->SetValueType(fvtSum);
        const TWeakRef<TDBGridVz> alive(g);
        TNotifyEvent handler = [&](TObject*) {
            if (alive) g->Free();
        };
        (before ? g->OnSumListRecalcAll : g->OnSumListAfterRecalcAll) = handler;
        int counts = 0;
        G->OnSumListRecalcAll = [&counts](TObject*) { ++counts; };
        T->Close();
        opened = 0;
        T->Open();
        EXPECT_FALSE(alive);
        EXPECT_EQ(opened, 1);
        EXPECT_EQ(counts, 1) << "the other grid counts the opened table once, not again for each footer it binds";
        EXPECT_EQ(Text(0, 1), "105") << "the other grid counted the opened table";
        T->Edit();
        T->FieldByName(u"C1"_S)->SetAsInteger(T->FieldByName(u"C1"_S)->AsInteger() + 1);
        T->Post();
        EXPECT_EQ(Text(0, 1), "106");
        T->Edit();
        T->FieldByName(u"C1"_S)->SetAsInteger(T->FieldByName(u"C1"_S)->AsInteger() - 1);
        T->Post();
        G->OnSumListRecalcAll = nullptr;
    }
}

// Two grids with footers over one table, and an application's handler put on the table after
// them: whichever grid goes first, the other's totals go on following the edits, the application's
// handler keeps running, and nothing calls into the grid that went.
TEST_F(FootersTest, GridsSharingATableLetItGoInAnyOrder) {
    Col(1)->Footer()->SetValueType(fvtSum);
    for (const bool firstGoesFirst : {true, false}) {
        SCOPED_TRACE(firstGoesFirst ? "the first grid goes first" : "the second grid goes first");
        TDBGridVz* a = MakeGrid(u"A"_S);
        TDBGridVz* b = MakeGrid(u"B"_S);
        for (TDBGridVz* g : {a, b}) {
            Customise(g);
            g->SumList()->SetActive(true);
            g->Columns()->Items(1)->Footer()->SetValueType(fvtSum);
        }
        int posts = 0;
        const TDataSetNotifyEvent before = T->AfterPost;
        T->AfterPost = [before, &posts](TDataSet* DS) {
            ++posts;
            if (before) before(DS);
        };
        auto sum = [](TDBGridVz* g) { return g->GetFooterValue(0, g->Columns()->Items(1)).toStdString(); };
        auto setFirst = [this](int V) {
            T->First();
            T->Edit();
            T->FieldByName(u"C1"_S)->SetAsInteger(V);
            T->Post();
        };
        ASSERT_EQ(sum(b), "105");
        TDBGridVz* stays = firstGoesFirst ? b : a;
        (firstGoesFirst ? a : b)->Free();
        setFirst(101);  // was 1
        EXPECT_EQ(sum(stays), "205");
        EXPECT_EQ(sum(G), "205");
        EXPECT_EQ(posts, 1);
        stays->Free();
        setFirst(1);
        EXPECT_EQ(sum(G), "105");
        EXPECT_EQ(posts, 2);
        T->AfterPost = before;
    }
}

// Over a filtered or sorted table a posted record that leaves the filter takes only its own share
// off the footers (not the share of the record the cursor lands on), one that moves keeps its
// share, and one appended outside the filter adds nothing; a full recalculation agrees.
TEST_F(FootersTest, APostedRecordMovesOnlyItsOwnShare) {
    struct View {
        const char* Name;
        const char16_t* Filter;
        const char16_t* Sort;
    };
    const View Views[] = {{"filter", u"C1 > 15", nullptr}, {"sort", nullptr, u"C2 DESC"}, {"filter and sort", u"C1 > 15", u"C2 DESC"}};
    struct Change {
        const char* Name;
        int C1, C2;      // the record edited (C1 = 21) takes these; with Append a new one
        bool Append;
        const char* Expected[3];  // sum of C1|count of C2, by view
    };
    // Before: the filter shows 21, 31, 41 (93|3), the sort all five (105|5).
    const Change Changes[] = {
        {"edit in", 25, 22, false, {"97|3", "109|5", "97|3"}},
        {"edit out", 5, 22, false, {"72|2", "89|5", "72|2"}},
        {"key edit", 26, 99, false, {"98|3", "110|5", "98|3"}},
        {"key edit out", 6, 99, false, {"72|2", "90|5", "72|2"}},
        {"append out", 3, 3, true, {"93|3", "108|6", "93|3"}},
        {"append in", 50, 0, true, {"143|4", "155|6", "143|4"}},
    };
    Col(1)->Footer()->SetValueType(fvtSum);
    Col(2)->Footer()->SetValueType(fvtCount);
    auto Footers = [&] { return Text(0, 1) + "|" + Text(0, 2); };
    for (size_t v = 0; v < std::size(Views); ++v)
        for (const Change& C : Changes) {
            SCOPED_TRACE(std::string(Views[v].Name) + ", " + C.Name);
            T->SetFiltered(false);
            T->SetSortOrder(String());
            ASSERT_TRUE(T->Locate(u"C0"_S, 20, {}));
            T->Edit();
            T->FieldByName(u"C1"_S)->SetAsInteger(21);
            T->FieldByName(u"C2"_S)->SetAsInteger(22);
            T->Post();
            while (T->Locate(u"C0"_S, -1, {})) T->Delete();
            if (Views[v].Filter) {
                T->SetFilter(String::fromUtf16(Views[v].Filter));
                T->SetFiltered(true);
            }
            if (Views[v].Sort) T->SetSortOrder(String::fromUtf16(Views[v].Sort));
            G->SumList()->RecalcAll();
            ASSERT_EQ(Footers(), Views[v].Filter ? "93|3" : "105|5");
            if (C.Append) {
                T->Append();
                T->FieldByName(u"C0"_S)->SetAsInteger(-1);
            } else {
                ASSERT_TRUE(T->Locate(u"C0"_S, 20, {}));
                T->Edit();
            }
            T->FieldByName(u"C1"_S)->SetAsInteger(C.C1);
            T->FieldByName(u"C2"_S)->SetAsInteger(C.C2);
            T->Post();
            EXPECT_EQ(Footers(), C.Expected[v]);
            G->SumList()->RecalcAll();
            EXPECT_EQ(Footers(), C.Expected[v]);
        }
}

// The table's own handlers, which the grid's sum list passes its events on to, may free the grid:
// a scroll (also one of the grid's count), a post, a delete or a cancel then goes on without it,
// the table's handler is given back to it, and another grid's totals over the table follow.
TEST_F(FootersTest, ATablesHandlerThatFreesTheGridLetsTheTableGoOn) {
    enum TStep { Scroll, Count, Post, Delete, Cancel };
    const struct {
        const char* Name;
        TStep Step;
        TDataSetNotifyEvent TDataSet::*Event;
    } cases[] = {{"scroll", Scroll, &TDataSet::AfterScroll}, {"count", Count, &TDataSet::AfterScroll},
                 {"post", Post, &TDataSet::BeforePost},       {"delete", Delete, &TDataSet::BeforeDelete},
                 {"cancel", Cancel, &TDataSet::AfterCancel}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // A table without aggregates of its own: the grids count by walking it.
        auto* plain = New<TTestTableDataSet>(Form);
        plain->FieldDefs()->Add(u"C1"_S, ftInteger);
        plain->CreateDataSet();
        for (int v : {1, 2, 3, 4}) plain->AppendRecord({Variant(v)});
        plain->First();
        auto* src = New<TDataSource>(Form);
        src->SetDataSet(plain);
        auto summing = [&](TDBGridVz* Grid) {
            Grid->SetDataSource(src);
            Grid->Columns()->Clear();
            Grid->Columns()->Add()->SetFieldName(u"C1"_S);
            Grid->Columns()->SetState(csCustomized);
            Grid->SumList()->SetActive(true);
            Grid->Columns()->Items(0)->Footer()->SetValueType(fvtSum);
        };
        TDBGridVz* other = MakeGrid(u"Other"_S);
        summing(other);
        int calls = 0;
        bool armed = false;
        TDBGridVz* g = nullptr;
        TWeakRef<TDBGridVz> alive;
        plain->*c.Event = [&, found = plain->*c.Event](TDataSet* D) {
            ++calls;
            if (armed && alive) g->Free();
            if (found) found(D);
        };
        g = MakeGrid(u"Freed"_S);
        alive = g;
        summing(g);
        ASSERT_EQ(g->GetFooterValue(0, g->Columns()->Items(0)).toStdString(), "10");
        armed = true;
        calls = 0;
        switch (c.Step) {
        case Scroll: plain->Next(); break;
        case Count: g->SumList()->RecalcAll(); break;
        case Post:
            plain->Edit();
            plain->FieldByName(u"C1"_S)->SetAsInteger(11);
            plain->Post();
            break;
        case Delete: plain->Delete(); break;
        case Cancel:
            plain->Edit();
            plain->Cancel();
            break;
        }
        EXPECT_FALSE(alive);
        EXPECT_FALSE(plain->ControlsDisabled());
        const std::string total = other->GetFooterValue(0, other->Columns()->Items(0)).toStdString();
        EXPECT_EQ(total, c.Step == Post ? "20" : c.Step == Delete ? "9" : "10");
        // the table's handler is its own again, and the other grid's totals follow the edits
        armed = false;
        const int before = calls;
        plain->Last();
        plain->Edit();
        plain->FieldByName(u"C1"_S)->SetAsInteger(plain->FieldByName(u"C1"_S)->AsInteger() + 100);
        plain->Post();
        plain->Edit();
        plain->Cancel();
        plain->Delete();
        EXPECT_GT(calls, before);
        const std::string left = c.Step == Post ? "16" : c.Step == Delete ? "5" : "6";
        EXPECT_EQ(other->GetFooterValue(0, other->Columns()->Items(0)).toStdString(), left);
        other->SumList()->RecalcAll();
        EXPECT_EQ(other->GetFooterValue(0, other->Columns()->Items(0)).toStdString(), left);
        other->Free();
        src->Free();
        plain->Free();
    }
}

TEST_F(FootersTest, EachSummingFooterOwnsOneDefinition) {
    TDBSumCollection* sums = G->SumList()->SumCollection();
    TColumnFooterVz* f = Col(3)->Footer();
    f->SetValueType(fvtSum);
    ASSERT_EQ(sums->Count(), 1);
    TDBSum* s = f->DBSum();
    EXPECT_EQ(s->GroupOperation(), goSum);
    EXPECT_EQ(s->FieldName().toStdString(), "C3");
    f->SetValueType(fvtAvg);  // re-typed in place
    EXPECT_EQ(sums->Count(), 1);
    EXPECT_EQ(f->DBSum(), s);
    EXPECT_EQ(s->GroupOperation(), goAvg);
    EXPECT_EQ(f->SumValue().AsCurrency().ToDouble(), 23.0);
    f->SetValueType(fvtCount);
    EXPECT_TRUE(s->FieldName().isEmpty());
    f->SetValueType(fvtStaticText);
    EXPECT_EQ(sums->Count(), 0);
    EXPECT_TRUE(VarIsNull(f->SumValue()));

    // Footers of a deleted column leave the sum list with it.
    Col(4)->Footer()->SetValueType(fvtSum);
    Col(4)->Footers()->Add()->SetValueType(fvtCount);
    EXPECT_EQ(sums->Count(), 2);
    G->Columns()->Delete(4);
    EXPECT_EQ(sums->Count(), 0);
}

// A column given another field totals that field: its footers' definitions follow the field bound.
TEST_F(FootersTest, AColumnGivenAnotherFieldTotalsThatField) {
    Col(1)->Footer()->SetValueType(fvtSum);
    Col(1)->Footers()->Add()->SetValueType(fvtAvg);
    // Row 0 has its own footer, the next rows the column's single one.
    ASSERT_EQ(Text(0, 1), "21");
    ASSERT_EQ(Text(1, 1), "105");
    Col(1)->SetFieldName(u"C2"_S);
    Col(1)->Field();
    EXPECT_EQ(Text(0, 1), "22");
    EXPECT_EQ(Text(1, 1), "110");
    EXPECT_EQ(Col(1)->Footer()->DBSum()->FieldName().toStdString(), "C2");
}

// The application's handler of the count frees the grid (its window closed by it) as a footer's
// type or field changes and the sum list counts again: the change ends there, nothing of the grid,
// its column or its footers is touched once they are gone.
TEST_F(FootersTest, AFooterChangeWhoseCountFreesTheGridEndsThere) {
    const struct {
        const char* Name;
        bool Before;  // the handler of the count's start, else of its end
        std::function<void(TColumnVz*)> Change;
    } cases[] = {
        {"a new sum", true, [](TColumnVz* C) { C->Footer()->SetValueType(fvtSum); }},
        {"re-typed", false, [](TColumnVz* C) { C->Footer()->SetValueType(fvtAvg); }},
        {"another field", true, [](TColumnVz* C) { C->Footers()->Items(0)->SetFieldName(u"C2"_S); }},
        {"a row's footer of several", false, [](TColumnVz* C) { C->Footers()->Items(0)->SetValueType(fvtAvg); }},
        {"a sum taken off", true, [](TColumnVz* C) { C->Footers()->Items(0)->SetValueType(fvtStaticText); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TDBGridVz* g = MakeGrid(u"Counted"_S);
        Customise(g);
        g->SumList()->SetActive(true);
        TColumnVz* col = g->Columns()->Items(1);
        if (std::string(c.Name) != "a new sum") col->Footer()->SetValueType(fvtCount);
        col->Footers()->Add()->SetValueType(fvtSum);
        col->Footers()->Add()->SetValueType(fvtCount);
        const TWeakRef<TDBGridVz> alive(g);
        (c.Before ? g->OnSumListRecalcAll : g->OnSumListAfterRecalcAll) = [&](TObject*) {
            if (alive) g->Free();
        };
        c.Change(col);
        EXPECT_FALSE(alive);
        if (alive) g->Free();
        // The table goes on with the grid that is left.
        T->Edit();
        T->FieldByName(u"C1"_S)->SetAsInteger(T->FieldByName(u"C1"_S)->AsInteger());
        T->Post();
    }
}

// The grid's sum list written from another grid's takes its settings and definitions: the footers'
// own definitions go with the old items and the footers show the values of the new ones, adding
// their own again when asked; the grid keeps hearing of its sum list after the other grid goes.
TEST_F(FootersTest, ASumListWrittenFromAnotherGridsKeepsTheFootersAndTheGridsNotices) {
    Col(1)->Footer()->SetValueType(fvtSum);
    Col(2)->Footer()->SetValueType(fvtCount);
    Col(3)->Footer()->SetValueType(fvtAvg);
    TDBGridVz* other = MakeGrid(u"Other"_S);
    Customise(other);
    TDBGridVzSumList* given = other->SumList();
    given->SetActive(true);
    given->SetVirtualRecords(true);
    other->Columns()->Items(3)->Footer()->SetValueType(fvtAvg);
    other->Columns()->Items(1)->Footer()->SetValueType(fvtSum);
    int heardHere = 0, heardThere = 0;
    G->OnSumListAfterRecalcAll = [&](TObject* Sender) {
        EXPECT_EQ(Sender, G->SumList());
        ++heardHere;
    };
    other->OnSumListAfterRecalcAll = [&heardThere](TObject*) { ++heardThere; };

    G->SetSumList(given);
    TDBSumCollection* sums = G->SumList()->SumCollection();
    ASSERT_EQ(sums->Count(), 2);
    EXPECT_EQ(sums->Items(0)->GroupOperation(), goAvg);
    EXPECT_TRUE(G->SumList()->VirtualRecords());
    EXPECT_EQ(G->SumList()->DataSet(), T);
    for (int c : {1, 2, 3}) EXPECT_EQ(Col(c)->Footer()->DBSum(), nullptr) << c;
    EXPECT_EQ(Text(0, 1), "105");
    EXPECT_EQ(Text(0, 3), "23");
    EXPECT_EQ(Text(0, 2), "0");  // no count among the given definitions

    FreeAndNil(other);
    heardHere = 0;
    G->SumList()->RecalcAll();
    EXPECT_EQ(heardHere, 1);
    EXPECT_EQ(heardThere, 0);

    // Asked again, each footer adds a definition of its own; edits move them all.
    for (int c : {1, 2, 3}) Col(c)->Footer()->EnsureSumValue();
    EXPECT_EQ(sums->Count(), 5);
    for (int c : {1, 2, 3}) EXPECT_NE(Col(c)->Footer()->DBSum(), nullptr) << c;
    EXPECT_EQ(Text(0, 2), "5");
    T->First();
    T->Edit();
    T->FieldByName(u"C1"_S)->SetAsInteger(1001);
    T->Post();
    EXPECT_EQ(Text(0, 1), "1105");
    EXPECT_EQ(Col(1)->Footer()->SumValue().AsCurrency().ToDouble(), 1105.0);
    // A column deleted takes its footer's definition out; the rest go with the grid.
    G->Columns()->Delete(1);
    EXPECT_EQ(sums->Count(), 4);
}

TEST_F(FootersTest, FontFollowsTheGridsFooterFontUntilSet) {
    TColumnFooterVz* f = Col(0)->Footer();
    G->FooterFont()->SetSize(14);
    EXPECT_EQ(f->Font()->Size(), 14);
    EXPECT_FALSE(f->AssignedValues().Contains(cvFooterFont));
    f->Font()->SetStyle(TFontStyles{fsBold});
    EXPECT_TRUE(f->AssignedValues().Contains(cvFooterFont));
    G->FooterFont()->SetSize(9);
    EXPECT_EQ(f->Font()->Size(), 14);
    f->RestoreDefaults();
    EXPECT_EQ(f->Font()->Size(), 9);

    // Colour and alignment likewise.
    G->SetFooterColor(clYellow);
    EXPECT_EQ(f->Color(), clYellow);
    f->SetColor(clAqua);
    G->SetFooterColor(clLime);
    EXPECT_EQ(f->Color(), clAqua);
    EXPECT_EQ(f->Alignment(), taRightJustify);  // the integer field's
}

TEST(FooterFormats, FloatFieldsTakeTheirCurrencyStyleOrFormat) {
    TForm* form = New<TForm>(nullptr);
    auto* t = New<TMemTableVz>(form);
    t->FieldDefs()->Add(u"A"_S, ftFloat);
    t->CreateDataSet();
    for (double v : {1000.0, 1469.0}) t->AppendRecord({Variant(v)});
    auto* src = New<TDataSource>(form);
    src->SetDataSet(t);
    auto* g = New<TDBGridVz>(form);
    g->SetParent(form);
    g->SetDataSource(src);
    g->Columns()->Add()->SetFieldName(u"A"_S);
    g->SumList()->SetActive(true);
    TColumnVz* c = g->Columns()->Items(0);
    c->Footer()->SetValueType(fvtAvg);
    auto* f = static_cast<TFloatField*>(t->FieldByName(u"A"_S));
    EXPECT_EQ(g->GetFooterValue(0, c).toStdString(), "1234,5");
    f->SetCurrency(true);
    EXPECT_EQ(g->GetFooterValue(0, c), u"1\u00A0234,50 ₽"_S);
    f->SetDisplayFormat(u"0.0"_S);  // the field's format wins over its currency style
    EXPECT_EQ(g->GetFooterValue(0, c).toStdString(), "1234,5");
    c->Footer()->SetDisplayFormat(u"0"_S);  // and the footer's over the field's
    EXPECT_EQ(g->GetFooterValue(0, c).toStdString(), "1235");
    FreeAndNil(form);
}

// The footer row painted: the fixed text at the left of its cell, the total placed at the right
// by an OnGetFooterParams handler, the footer's colour as the cell's background.
TEST_F(FootersTest, FooterRowIsPaintedWithTheParamsHandlersAlignment) {
    G->SetFooterRowCount(1);
    Col(0)->Footer()->SetValueType(fvtStaticText);
    Col(0)->Footer()->SetValue(u"ИТОГО"_S);
    Col(1)->Footer()->SetValueType(fvtSum);
    Col(1)->Footer()->SetAlignment(taLeftJustify);
    Col(1)->Footer()->SetColor(clYellow);
    int calls = 0;
    G->OnGetFooterParams = [&](TObject*, int DataCol, int Row, TColumnVz*, TFont*, TColor&, TAlignment& Alignment,
                               TGridDrawState, String& Text) {
        ++calls;
        EXPECT_EQ(Row, 0);
        if (DataCol == 1) {
            Alignment = taRightJustify;
            Text = Text + u" ₽"_S;
        }
    };
    Show();
    const QImage img = Grab(G);
    Save(img, "footers_row.png");
    EXPECT_GT(calls, 0);
    ASSERT_EQ(G->ContraRowCount(), 1);
    const TRect r1 = G->CellRect(G->DataColToGridCol(1), G->FullRowCount() - 1);
    ASSERT_GT(r1.Width(), 20);
    // Ink (dark pixels) in the right half of the total's cell only; yellow behind it.
    auto ink = [&](int X0, int X1) {
        int n = 0;
        for (int y = r1.Top + 2; y < r1.Bottom - 2; ++y)
            for (int x = X0; x < X1; ++x)
                if (qGray(img.pixel(x, y)) < 100) ++n;
        return n;
    };
    const int mid = (r1.Left + r1.Right) / 2;
    EXPECT_EQ(ink(r1.Left + 2, mid - 8), 0);
    EXPECT_GT(ink(mid, r1.Right - 1), 0);
    EXPECT_EQ(img.pixel(r1.Left + 3, r1.Top + 2), Rgb(clYellow));
}

// A footer row's rectangle is where it is painted: below the boundary line over the footers,
// down to the grid's last pixel; a point on its last pixel row is in the footer row.
TEST_F(FootersTest, AFooterRowsRectangleIsWhereItIsPainted) {
    G->SetFooterRowCount(2);
    for (int i = 0; i < 3; ++i) Col(i)->Footer()->SetColor(clYellow);
    Show();
    const QImage img = Grab(G);
    const int col = G->DataColToGridCol(1);
    const QRgb yellow = Rgb(clYellow);
    for (int row : {G->RowCount(), G->RowCount() + 1}) {
        const TRect r = G->CellRect(col, row);
        ASSERT_FALSE(r.IsEmpty()) << row;
        EXPECT_EQ(img.pixel(r.Left + 3, r.Top), yellow) << "the cell's first pixel row, " << row;
        EXPECT_EQ(G->MouseCoord(r.Left + 3, r.Top).Y, row);
        EXPECT_EQ(G->MouseCoord(r.Left + 3, r.Bottom - 1).Y, row);
    }
    const TRect first = G->CellRect(col, G->RowCount());
    EXPECT_NE(img.pixel(first.Left + 3, first.Top - 1), yellow) << "the boundary line above the footers";
    EXPECT_EQ(G->CellRect(col, G->RowCount() + 1).Bottom, G->VertAxis()->GridClientStop());
}

// Under grouping the grouping's visible footers give grand-total rows above the column footers.
TEST_F(FootersTest, GrandTotalsOfTheGroupingComeFirstInTheFooterArea) {
    G->SetFooterRowCount(1);
    Col(2)->Footer()->SetValueType(fvtCount);
    TDBGridVzDataGroupsVz* dg = G->DataGrouping();
    TGridDataGroupFooterVz* f = dg->Footers()->Add();
    f->SetVisible(true);
    f->ColumnItems()->Items(1)->SetValueType(gfvStaticTextVz);
    f->ColumnItems()->Items(1)->SetText(u"ИТОГО:"_S);
    f->ColumnItems()->Items(2)->SetValueType(gfvSumVz);
    dg->GroupLevels()->Add()->SetColumn(Col(0));
    dg->SetActive(true);
    Show();
    EXPECT_EQ(G->GetFullFooterRowCount(), 2);
    EXPECT_EQ(G->ContraRowCount(), 2);
    TGroupDataTreeNodeVz* root = dg->GroupDataTree()->Root();
    ASSERT_EQ(root->FooterItemCount(), 1);
    EXPECT_EQ(root->FooterItems(0)->FooterValues(2).AsInteger(), 110);
    EXPECT_EQ(Text(0, 2), "5");  // the column footer row counts records
    // The grand totals' cells go through the group footers' event, as a group footer's cells do.
    int calls = 0;
    G->OnDataGroupGetFooterParams = [&](TCustomDBGridVz*, TGroupDataTreeNodeVz* Node, TGridDataGroupFooterColumnItemVz* Item,
                                        TGroupFooterParamsVz* P) {
        if (!Item || Item->ValueType() != gfvSumVz) return;
        ++calls;
        EXPECT_EQ(Node, root->FooterItems(0));
        EXPECT_EQ(P->Value.AsInteger(), 110);
        EXPECT_EQ(P->Text, u"110"_S);
        P->Color = clLime;
        P->Text = u"= 110"_S;
    };
    // The drawing event follows the column footers' cells only, numbering them from their first.
    std::vector<std::pair<int, TRect>> drawn;
    G->OnDrawFooterCell = [&](TObject*, int DataCol, int Row, TColumnVz* Column, const TRect& R, TGridDrawState) {
        EXPECT_EQ(Column, Col(DataCol));
        if (DataCol == 2) drawn.emplace_back(Row, R);
    };
    const QImage img = Grab(G);
    Save(img, "footers_grand_totals.png");
    EXPECT_GT(calls, 0);
    ASSERT_FALSE(drawn.empty());
    const TRect columnFooter = G->CellRect(G->DataColToGridCol(2), G->RowCount() + 1);
    for (const auto& [row, rect] : drawn) {
        EXPECT_EQ(row, 0);
        EXPECT_GE(rect.Top, columnFooter.Top);  // the lower row (a boundary line may come above it)
        EXPECT_LT(rect.Top, columnFooter.Bottom);
    }
    const TRect sum = G->CellRect(G->DataColToGridCol(2), G->RowCount());
    EXPECT_EQ(img.pixel(sum.Left + 3, sum.Top + 2), Rgb(clLime));
    // The grand-total row carries ink in the total's cell, as does the column-footer row below it.
    for (int areaRow : {0, 1}) {
        const TRect r = G->CellRect(G->DataColToGridCol(2), G->RowCount() + areaRow);
        int n = 0;
        for (int y = r.Top + 2; y < r.Bottom - 2; ++y)
            for (int x = r.Left + 2; x < r.Right - 2; ++x)
                if (qGray(img.pixel(x, y)) < 100) ++n;
        EXPECT_GT(n, 0) << areaRow;
    }
    dg->SetActive(false);
    EXPECT_EQ(G->GetFullFooterRowCount(), 1);
}

// The footer rows take their own heights: the column footers' rows the footer parameters' lines
// and height, or one line of a footer font of another size; a grand-total row the height of its
// group footer's tallest item. The footer's text stands whole in its taller row.
TEST_F(FootersTest, FooterRowsTakeTheHeightsOfTheirFontsAndLines) {
    G->SetFooterRowCount(2);
    Col(2)->Footer()->SetValueType(fvtCount);
    Show();
    const int std = G->StdDataRowHeight();
    auto footerRow = [&](int I) { return G->RowHeights(G->RowCount() + I); };
    EXPECT_EQ(footerRow(0), std);
    EXPECT_EQ(footerRow(1), std);
    const int th = GetFontTextHeightVz(G->Canvas(), G->FooterParams()->Font(), false);
    G->FooterParams()->SetRowLines(2);
    G->FooterParams()->SetRowHeight(3);
    Application->ProcessMessages();
    EXPECT_EQ(footerRow(0), 2 * th + 3);
    EXPECT_EQ(footerRow(1), 2 * th + 3);
    EXPECT_EQ(G->RowHeights(G->TopDataOffset()), std) << "data rows keep theirs";
    G->FooterParams()->SetRowLines(0);
    G->FooterParams()->SetRowHeight(0);
    G->FooterParams()->Font()->SetSize(G->Font()->Size() * 2);
    Application->ProcessMessages();
    EXPECT_GT(footerRow(0), std + th / 2);
    const QImage img = Grab(G);
    Save(img, "footer-tall-font.png");
    // The count's digits reach below where a standard row would end.
    const TRect r = G->CellRect(G->DataColToGridCol(2), G->RowCount());
    int low = 0;
    for (int y = r.Top + std; y < r.Bottom - 1; ++y)
        for (int x = r.Left + 1; x < r.Right - 1; ++x)
            if (qGray(img.pixel(x, y)) < 100) ++low;
    EXPECT_GT(low, 0);

    // A grand-total row: its group footer's item with a larger font makes it taller.
    G->FooterParams()->Font()->SetSize(G->Font()->Size());
    TDBGridVzDataGroupsVz* dg = G->DataGrouping();
    TGridDataGroupFooterVz* f = dg->Footers()->Add();
    f->SetVisible(true);
    f->ColumnItems()->Items(2)->SetValueType(gfvSumVz);
    dg->GroupLevels()->Add()->SetColumn(Col(0));
    dg->SetActive(true);
    Application->ProcessMessages();
    ASSERT_EQ(G->ContraRowCount(), 3);
    EXPECT_EQ(footerRow(0), std);
    f->ColumnItems()->Items(2)->Font()->SetSize(G->Font()->Size() * 3);
    G->LayoutChanged();
    EXPECT_GT(footerRow(0), std + th);
    EXPECT_EQ(footerRow(0), f->AutoCalcHeight());
    EXPECT_EQ(footerRow(1), std) << "the column footers keep theirs";
    // The item's font measured on "Wg", with the frame's 3 pixels (1 on a flat grid) and the row line.
    TCanvas* sc = GetScreenCanvasVz();
    sc->Font()->Assign(f->ColumnItems()->Items(2)->Font());
    const int line = G->Options().Contains(dgRowLines) ? G->GridLineWidth() : 0;
    EXPECT_EQ(f->AutoCalcHeight(), sc->TextHeight(u"Wg"_S) + (G->Flat() ? 1 : 3) + line);
}

}  // namespace

// A footer drawn by the application's drawing handler through the default drawing passes the
// parameters handler the font the cell is written in: a handler that makes the totals bold makes
// only them bold, and the grid's own font, the one of every other cell, stays as it was.
TEST_F(FootersTest, AParamsHandlerThatChangesTheFontUnderTheDefaultDrawingLeavesTheGridsFont) {
    G->SetFooterRowCount(1);
    Col(1)->Footer()->SetValueType(fvtSum);
    int bold = 0;
    G->OnGetFooterParams = [&](TObject*, int DataCol, int, TColumnVz*, TFont* AFont, TColor&, TAlignment&,
                               TGridDrawState, String&) {
        if (DataCol != 1) return;
        AFont->SetStyle(AFont->Style() + fsBold);
        bold += AFont->Style().Contains(fsBold);
    };
    G->OnDrawFooterCell = [&](TObject*, int DataCol, int Row, TColumnVz* Column, const TRect& R, TGridDrawState S) {
        G->DefaultDrawFooterCell(R, DataCol, Row, Column, S);
    };
    Show();
    Grab(G);
    EXPECT_GT(bold, 0);
    EXPECT_FALSE(G->Font()->Style().Contains(fsBold));
    EXPECT_FALSE(Col(0)->Font()->Style().Contains(fsBold));
}

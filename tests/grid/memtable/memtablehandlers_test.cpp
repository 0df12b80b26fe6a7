// Handlers that change their table midway: a Before* event that closes it, a record filter set
// before the open, a calculation that switches the filter.
#include "grid/memtable/memtablevz.h"
#include "grid/memtable/datadrivervz.h"
#include "grid/memtable/recordsviewvz.h"
#include "bmlist.h"
#include "calcfield.h"
#include "platform/rtl/apphooks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

struct HandlerFixture : ::testing::Test {
    TOwned<TMemTableVz> T = NewOwned<TMemTableVz>(nullptr);

    HandlerFixture() {
        T->FieldDefs()->Add(u"Id"_S, ftInteger);
        T->FieldDefs()->Add(u"Name"_S, ftString, 20);
        T->CreateDataSet();
        for (int i = 1; i <= 5; ++i) T->AppendRecord({Variant(i), Variant(String::number(i))});
        T->First();
    }
    std::vector<int> Ids() {
        std::vector<int> r;
        T->First();
        while (!T->Eof()) {
            r.push_back(T->FieldByName(u"Id"_S)->AsInteger());
            T->Next();
        }
        return r;
    }
};

// Each step's Before* handler closes the table: the step ends there, on the closed table, and
// the records stay as they were (a post or a delete that did not run changes nothing).
TEST_F(HandlerFixture, ABeforeHandlerThatClosesTheTableEndsTheStep) {
    struct Case {
        const char* name;
        std::function<void(TDataSet*, TDataSetNotifyEvent)> hook;
        std::function<void(TDataSet*)> step;
    };
    const std::vector<Case> cases = {
        {"BeforeScroll/Next", [](TDataSet* d, TDataSetNotifyEvent e) { d->BeforeScroll = e; }, [](TDataSet* d) { d->Next(); }},
        {"BeforeScroll/Last", [](TDataSet* d, TDataSetNotifyEvent e) { d->BeforeScroll = e; }, [](TDataSet* d) { d->Last(); }},
        {"BeforeScroll/First", [](TDataSet* d, TDataSetNotifyEvent e) { d->BeforeScroll = e; }, [](TDataSet* d) { d->First(); }},
        {"BeforeScroll/Locate", [](TDataSet* d, TDataSetNotifyEvent e) { d->BeforeScroll = e; },
         [](TDataSet* d) { d->Locate(u"Id"_S, 4, {}); }},
        {"BeforeScroll/RecNo", [](TDataSet* d, TDataSetNotifyEvent e) { d->BeforeScroll = e; }, [](TDataSet* d) { d->SetRecNo(3); }},
        {"BeforeInsert", [](TDataSet* d, TDataSetNotifyEvent e) { d->BeforeInsert = e; }, [](TDataSet* d) { d->Insert(); }},
        {"BeforeInsert/Append", [](TDataSet* d, TDataSetNotifyEvent e) { d->BeforeInsert = e; }, [](TDataSet* d) { d->Append(); }},
        {"BeforeEdit", [](TDataSet* d, TDataSetNotifyEvent e) { d->BeforeEdit = e; }, [](TDataSet* d) { d->Edit(); }},
        {"BeforeDelete", [](TDataSet* d, TDataSetNotifyEvent e) { d->BeforeDelete = e; }, [](TDataSet* d) { d->Delete(); }},
        {"BeforeScroll/Delete", [](TDataSet* d, TDataSetNotifyEvent e) { d->BeforeScroll = e; }, [](TDataSet* d) { d->Delete(); }},
        {"BeforePost", [](TDataSet* d, TDataSetNotifyEvent e) { d->BeforePost = e; },
         [](TDataSet* d) {
             d->Edit();
             d->FieldByName(u"Name"_S)->SetAsString(u"typed"_S);
             d->Post();
         }},
        {"BeforeCancel", [](TDataSet* d, TDataSetNotifyEvent e) { d->BeforeCancel = e; },
         [](TDataSet* d) {
             d->Edit();
             d->FieldByName(u"Name"_S)->SetAsString(u"typed"_S);
             d->Cancel();
         }},
        {"BeforeScroll/Cancel insert", [](TDataSet* d, TDataSetNotifyEvent e) { d->BeforeScroll = e; },
         [](TDataSet* d) {
             d->BeforeScroll = {};
             d->Insert();
             d->BeforeScroll = [](TDataSet* s) { s->Close(); };
             d->Cancel();
         }},
        {"BeforeRefresh", [](TDataSet* d, TDataSetNotifyEvent e) { d->BeforeRefresh = e; }, [](TDataSet* d) { d->Refresh(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        T->Open();
        T->First();
        T->Next();
        c.hook(T.get(), [](TDataSet* d) { d->Close(); });
        try {
            c.step(T.get());
        } catch (EAbort&) {
        }
        EXPECT_FALSE(T->Active());
        c.hook(T.get(), {});
        T->Open();
        EXPECT_EQ(Ids(), (std::vector<int>{1, 2, 3, 4, 5}));
        T->First();
        T->Next();
        EXPECT_EQ(T->FieldByName(u"Name"_S)->AsString(), u"2"_S);
    }
}

// A record filter given before the open filters from the open on: the event's own, and a filter
// text over a calculated field.
TEST_F(HandlerFixture, ARecordFilterGivenBeforeTheOpenFiltersFromTheOpen) {
    T->Close();
    T->SetOnFilterRecord([](TDataSet* d, bool& accept) { accept = d->FieldByName(u"Id"_S)->AsInteger() % 2 == 1; });
    T->SetFiltered(true);
    T->Open();
    EXPECT_EQ(T->RecordCount(), 3);
    EXPECT_EQ(Ids(), (std::vector<int>{1, 3, 5}));

    T->Close();
    T->SetOnFilterRecord({});
    TFloatField* twice = AddCalculatedFloatField(T.get(), u"Twice"_S);
    (void)twice;
    T->OnCalcFields = [](TDataSet* d) { d->FieldByName(u"Twice"_S)->SetAsFloat(d->FieldByName(u"Id"_S)->AsInteger() * 2); };
    T->SetFilter(u"Twice > 5"_S);
    T->SetFiltered(true);
    T->Open();
    EXPECT_EQ(T->RecordCount(), 3);
    EXPECT_EQ(Ids(), (std::vector<int>{3, 4, 5}));
}

// A record filter event that closes its table while the step it serves runs (a new filter, a
// refresh, a post or an append the filter looks at): the step ends there, the
// table stays closed (what was written stays written) and opens again whole.
TEST_F(HandlerFixture, AFilterEventThatClosesTheTableEndsTheStep) {
    struct Case {
        const char* name;
        bool filteredBefore;
        std::function<void(TMemTableVz*)> step;
        std::vector<int> ids;
        const char* firstName;
    };
    const std::vector<Case> cases = {
        {"filtered", false, [](TMemTableVz* d) { d->SetFiltered(true); }, {1, 2, 3, 4, 5}, "1"},
        {"refresh", true, [](TMemTableVz* d) { d->Refresh(); }, {1, 2, 3, 4, 5}, "1"},
        {"post", true,
         [](TMemTableVz* d) {
             d->Edit();
             d->FieldByName(u"Name"_S)->SetAsString(u"x"_S);
             d->Post();
         },
         {1, 2, 3, 4, 5}, "x"},
        {"append", true, [](TMemTableVz* d) { d->AppendRecord({7, u"q"_S}); }, {1, 2, 3, 4, 5, 7}, "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool armed = false;
        T->Close();
        T->SetFiltered(c.filteredBefore);
        T->SetOnFilterRecord([&armed](TDataSet* d, bool& accept) {
            accept = true;
            if (armed && d->Active()) d->Close();
        });
        T->Open();
        T->EmptyTable();
        for (int i = 1; i <= 5; ++i) T->AppendRecord({Variant(i), Variant(String::number(i))});
        T->First();
        armed = true;
        try {
            c.step(T.get());
        } catch (EAbort&) {
        }
        armed = false;
        EXPECT_FALSE(T->Active());
        T->Open();
        EXPECT_EQ(Ids(), c.ids);
        T->First();
        EXPECT_EQ(T->FieldByName(u"Name"_S)->AsString(), String::fromLatin1(c.firstName));
    }
    T->Close();
    T->SetOnFilterRecord({});
}

// A calculated-field event that closes its table while a move reads the records (the next rows,
// a located or a numbered record): the move ends there and the table stays closed, opening again
// whole, instead of reading the buffers the close freed.
TEST_F(HandlerFixture, ACalculationThatClosesTheTableEndsTheMove) {
    const std::vector<std::pair<const char*, std::function<void(TDataSet*)>>> moves = {
        {"next", [](TDataSet* d) { d->MoveBy(3); }},
        {"locate", [](TDataSet* d) { d->Locate(u"Id"_S, 3, {}); }},
        {"record number", [](TDataSet* d) { d->SetRecNo(3); }},
    };
    AddCalculatedFloatField(T.get(), u"Twice"_S);
    bool armed = false;
    T->OnCalcFields = [&armed](TDataSet* d) {
        const int id = d->FieldByName(u"Id"_S)->AsInteger();
        d->FieldByName(u"Twice"_S)->SetAsFloat(id * 2);
        if (armed && id == 3) d->Close();
    };
    for (const auto& [name, move] : moves) {
        SCOPED_TRACE(name);
        T->Open();
        T->First();
        armed = true;
        try {
            move(T.get());
        } catch (EAbort&) {
        }
        armed = false;
        EXPECT_FALSE(T->Active());
        T->Open();
        EXPECT_EQ(Ids(), (std::vector<int>{1, 2, 3, 4, 5}));
        ASSERT_TRUE(T->Locate(u"Id"_S, 3, {}));
        EXPECT_DOUBLE_EQ(T->FieldByName(u"Twice"_S)->AsFloat(), 6.0);
        T->Close();
    }
    T->OnCalcFields = {};
}

}  // namespace

namespace {

// A calculated-field handler that switches the filter off, or gives it another text, while the
// filter over that field tests the records: each later record meets the filter now in force (the
// test read the filter it began with, and crashed once the filter was off).
TEST(MemTableFilterSwitchedByACalculation, EachRecordMeetsTheFilterInForce) {
    enum Switch { kFilteredOff, kOtherText };
    for (Switch sw : {kFilteredOff, kOtherText}) {
        SCOPED_TRACE(sw);
        auto t = NewOwned<TMemTableVz>(nullptr);
        t->FieldDefs()->Add(u"Id"_S, ftInteger);
        t->CreateDataSet();
        TFloatField* twice = AddCalculatedFloatField(t.get(), u"Twice"_S);
        bool armed = false;
        t->OnCalcFields = [&](TDataSet* D) {
            twice->SetAsFloat(2 * D->FieldByName(u"Id"_S)->AsInteger());
            if (!std::exchange(armed, false)) return;
            if (sw == kFilteredOff) t->SetFiltered(false);
            else t->SetFilter(u"Id > 4"_S);
        };
        t->Open();
        for (int i = 1; i <= 6; ++i) t->AppendRecord({Variant(i)});
        t->SetFilter(u"Twice > 2"_S);
        armed = true;
        t->SetFiltered(true);
        std::vector<int> ids;
        for (t->First(); !t->Eof(); t->Next()) ids.push_back(t->FieldByName(u"Id"_S)->AsInteger());
        if (sw == kFilteredOff) EXPECT_EQ(ids, (std::vector<int>{1, 2, 3, 4, 5, 6}));
        else EXPECT_EQ(ids, (std::vector<int>{5, 6}));
    }
}

}  // namespace

namespace {

// A BeforePost handler that changes the order or the filter of its own table: the change would
// post the record first, which is the post under way. It is refused with a database error that
// ends the post: nothing is written, the record stays in edit with what was typed, and a later
// post writes it once. The tree mode does not post first: it changes and the post writes the
// record once.
TEST(MemTableSettingChangedByBeforePost, IsRefusedAndTheTypedRecordStays) {
    struct Case {
        const char* name;
        std::function<void(TMemTableVz*)> change;
        bool refused;
    };
    const std::vector<Case> cases = {
        {"sort order", [](TMemTableVz* d) { d->SetSortOrder(u"Name DESC"_S); }, true},
        {"filter text", [](TMemTableVz* d) { d->SetFilter(u"Id > 1"_S); }, true},
        {"filtered", [](TMemTableVz* d) { d->SetFiltered(!d->Filtered()); }, true},
        {"tree mode", [](TMemTableVz* d) { d->TreeList()->SetActive(!d->TreeList()->Active()); }, false},
    };
    for (const Case& c : cases) {
        for (bool inserting : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (inserting ? " / insert" : " / edit"));
            auto t = NewOwned<TMemTableVz>(nullptr);
            t->FieldDefs()->Add(u"Id"_S, ftInteger);
            t->FieldDefs()->Add(u"Parent"_S, ftInteger);
            t->FieldDefs()->Add(u"Name"_S, ftString, 10);
            t->CreateDataSet();
            t->TreeList()->SetKeyFieldName(u"Id"_S);
            t->TreeList()->SetRefParentFieldName(u"Parent"_S);
            t->TreeList()->SetDefaultNodeExpanded(true);
            t->SetFilter(u"Id > 0"_S);
            t->SetFiltered(true);
            for (int i = 1; i <= 3; ++i) t->AppendRecord({Variant(i), Null(), Variant(String::number(i))});
            ASSERT_TRUE(t->Locate(u"Id"_S, 2, {}));
            const bool treeBefore = t->TreeList()->Active();
            int runs = 0;
            t->BeforePost = [&](TDataSet*) {
                ++runs;
                c.change(t.get());
            };
            if (inserting) {
                t->Append();
                t->FieldByName(u"Id"_S)->SetAsInteger(9);
            } else {
                t->Edit();
            }
            t->FieldByName(u"Name"_S)->SetAsString(u"typed"_S);
            if (c.refused) {
                EXPECT_THROW(t->Post(), EDatabaseError);
                EXPECT_EQ(runs, 1);
                EXPECT_EQ(t->State(), inserting ? dsInsert : dsEdit);
                EXPECT_EQ(t->FieldByName(u"Name"_S)->AsString(), u"typed"_S);
                EXPECT_EQ(t->RecordCount(), 3);
                t->BeforePost = {};
            }
            t->Post();
            EXPECT_EQ(runs, 1);
            EXPECT_EQ(t->State(), dsBrowse);
            EXPECT_EQ(t->FieldByName(u"Name"_S)->AsString(), u"typed"_S);
            EXPECT_EQ(t->RecordCount(), inserting ? 4 : 3);
            EXPECT_EQ(t->TreeList()->Active(), c.refused ? treeBefore : !treeBefore);
            int typed = 0;
            for (t->First(); !t->Eof(); t->Next()) typed += t->FieldByName(u"Name"_S)->AsString() == u"typed"_S;
            EXPECT_EQ(typed, 1);
            // Once nothing is being posted the setting changes.
            t->BeforePost = {};
            EXPECT_NO_THROW(c.change(t.get()));
        }
    }
}

}  // namespace

namespace {

// A calculated-field handler that empties its table while the filter over that field tests the
// records (the filter switched on, a new filter text, a refresh; in storage or sorted order, or
// as a tree): the test stops there, no record past the emptying is shown, and records added
// afterwards are filtered as usual.
TEST(MemTableEmptiedByACalculation, TheFilterStopsAtTheEmptying) {
    const std::vector<std::pair<const char*, std::function<void(TMemTableVz*)>>> steps = {
        {"filtered", [](TMemTableVz* d) { d->SetFiltered(true); }},
        {"filter text", [](TMemTableVz* d) {
             d->SetFiltered(true);
             d->SetFilter(u"Twice > 4"_S);
         }},
        {"refresh", [](TMemTableVz* d) {
             d->SetFiltered(true);
             d->Refresh();
         }},
    };
    enum Order { kStorage, kSorted, kTree };
    for (const auto& [order, name, step] : [&] {
             std::vector<std::tuple<Order, const char*, std::function<void(TMemTableVz*)>>> r;
             for (Order o : {kStorage, kSorted, kTree})
                 for (const auto& [n, f] : steps) r.emplace_back(o, n, f);
             return r;
         }()) {
        SCOPED_TRACE(std::string(name) + (order == kSorted ? " / sorted" : order == kTree ? " / tree" : ""));
        const bool sorted = order == kSorted;
        auto t = NewOwned<TMemTableVz>(nullptr);
        t->FieldDefs()->Add(u"Id"_S, ftInteger);
        t->FieldDefs()->Add(u"Parent"_S, ftInteger);
        t->CreateDataSet();
        t->TreeList()->SetKeyFieldName(u"Id"_S);
        t->TreeList()->SetRefParentFieldName(u"Parent"_S);
        t->TreeList()->SetDefaultNodeExpanded(true);
        TFloatField* twice = AddCalculatedFloatField(t.get(), u"Twice"_S);
        bool armed = false;
        bool stepping = false;
        t->OnCalcFields = [&](TDataSet* D) {
            const int id = D->FieldByName(u"Id"_S)->AsInteger();
            twice->SetAsFloat(2 * id);
            if (armed && stepping && id == 3) {
                armed = false;
                t->EmptyTable();
            }
        };
        t->Open();
        for (int i = 1; i <= 6; ++i) t->AppendRecord({Variant(i)});
        if (sorted) t->SetSortOrder(u"Id DESC"_S);
        if (order == kTree) t->TreeList()->SetActive(true);
        t->SetFilter(u"Twice > 2"_S);
        if (std::string(name) != "filtered") {
            t->SetFiltered(true);
            t->SetFiltered(false);
        }
        armed = true;
        stepping = true;
        try {
            step(t.get());
        } catch (EAbort&) {
        }
        stepping = false;
        ASSERT_TRUE(t->Active());
        EXPECT_EQ(t->RecordCount(), 0);
        EXPECT_TRUE(t->Eof());
        for (int i = 1; i <= 4; ++i) t->AppendRecord({Variant(i)});
        std::vector<int> ids;
        for (t->First(); !t->Eof(); t->Next()) ids.push_back(t->FieldByName(u"Id"_S)->AsInteger());
        if (sorted) std::reverse(ids.begin(), ids.end());
        // The filter in force at the end of the step: "Twice > 4" after the new text.
        if (std::string(name) == "filter text") EXPECT_EQ(ids, (std::vector<int>{3, 4}));
        else EXPECT_EQ(ids, (std::vector<int>{2, 3, 4}));
    }
}

}  // namespace

namespace {

// A sort order given by a calculated-field handler or by the record filter's handler while the
// filter tests the records (the filter switched on, a posted edit tested again): once the test is
// through, the rows show in that order (they kept the order the test began with), in a flat view
// and as a tree, and the record posted stays current.
TEST(MemTableSortedByAFilterHandler, TheRowsShowInTheNewOrder) {
    enum By { kCalculation, kFilterEvent };
    for (By by : {kCalculation, kFilterEvent}) {
        for (bool tree : {false, true}) {
            SCOPED_TRACE(std::string(by == kCalculation ? "calculation" : "filter event") + (tree ? " / tree" : ""));
            auto t = NewOwned<TMemTableVz>(nullptr);
            t->FieldDefs()->Add(u"Id"_S, ftInteger);
            t->FieldDefs()->Add(u"Parent"_S, ftInteger);
            t->CreateDataSet();
            t->TreeList()->SetKeyFieldName(u"Id"_S);
            t->TreeList()->SetRefParentFieldName(u"Parent"_S);
            t->TreeList()->SetDefaultNodeExpanded(true);
            TFloatField* twice = AddCalculatedFloatField(t.get(), u"Twice"_S);
            int trigger = 0;  // the record whose test sets the order
            String order;
            auto sortNow = [&](TDataSet* D) {
                if (trigger == 0 || D->FieldByName(u"Id"_S)->AsInteger() != trigger) return;
                trigger = 0;
                t->SetSortOrder(order);
            };
            t->OnCalcFields = [&](TDataSet* D) {
                twice->SetAsFloat(2 * D->FieldByName(u"Id"_S)->AsInteger());
                if (by == kCalculation) sortNow(D);
            };
            t->SetOnFilterRecord([&](TDataSet* D, bool& Accept) {
                if (by == kFilterEvent) sortNow(D);
                Accept = Accept && D->FieldByName(u"Id"_S)->AsInteger() != 2;
            });
            t->Open();
            for (int i = 1; i <= 6; ++i) t->AppendRecord({Variant(i)});
            if (tree) t->TreeList()->SetActive(true);
            auto ids = [&] {
                std::vector<int> r;
                for (t->First(); !t->Eof(); t->Next()) r.push_back(t->FieldByName(u"Id"_S)->AsInteger());
                return r;
            };
            t->SetFilter(u"Twice > 2"_S);
            trigger = 3;
            order = u"Id DESC"_S;
            t->SetFiltered(true);
            EXPECT_EQ(trigger, 0);
            EXPECT_EQ(t->SortOrder(), u"Id DESC"_S);
            EXPECT_EQ(ids(), (std::vector<int>{6, 5, 4, 3}));
            EXPECT_EQ(t->RecordCount(), 4);
            // An edit whose test asks for the ascending order.
            ASSERT_TRUE(t->Locate(u"Id"_S, 5, {}));
            trigger = 8;
            order = u"Id"_S;
            t->Edit();
            t->FieldByName(u"Id"_S)->SetAsInteger(8);
            t->Post();
            EXPECT_EQ(trigger, 0);
            EXPECT_EQ(t->FieldByName(u"Id"_S)->AsInteger(), 8);
            EXPECT_EQ(t->SortOrder(), u"Id"_S);
            EXPECT_EQ(ids(), (std::vector<int>{3, 4, 6, 8}));
            // The order stays through later changes.
            t->AppendRecord({Variant(7)});
            EXPECT_EQ(ids(), (std::vector<int>{3, 4, 6, 7, 8}));
        }
    }
}

}  // namespace

namespace {

// What a calculated field's handler asks for while its table sorts by that field (a kept order or
// a one-time sort, flat or as a tree): a new order is taken once the sort is through; what would
// free or hide the records being sorted (the table emptied, a record deleted, a filter, the tree
// switched) is refused with a database error that goes to the application, and the sort ends
// with every record in the order asked for (the freed records were read on, or the sort crashed).
TEST(MemTableChangedWhileSortingByACalculation, TheSortEndsAndTheChangeWaitsOrIsRefused) {
    struct Act {
        const char* name;
        std::function<void(TMemTableVz*)> change;
        bool refused;
    };
    const std::vector<Act> acts = {
        {"sort order", [](TMemTableVz* d) { d->SetSortOrder(u"Id DESC"_S); }, false},
        {"filter", [](TMemTableVz* d) {
             d->SetFilter(u"Id > 2"_S);
             d->SetFiltered(true);
         }, true},
        {"empty", [](TMemTableVz* d) { d->EmptyTable(); }, true},
        {"delete", [](TMemTableVz* d) { d->Delete(); }, true},
        {"tree", [](TMemTableVz* d) { d->TreeList()->SetActive(!d->TreeList()->Active()); }, true},
    };
    static std::vector<std::string> reported;
    auto* const oldHook = ApplicationHandleException;
    ApplicationHandleException = [](TObject*) {
        try {
            throw;
        } catch (const Exception& e) {
            reported.push_back(e.Message().toStdString());
        }
    };
    for (const Act& act : acts) {
        for (bool kept : {true, false}) {
            for (bool tree : {false, true}) {
                SCOPED_TRACE(std::string(act.name) + (kept ? " / sort order" : " / sort by fields") + (tree ? " / tree" : ""));
                reported.clear();
                auto t = NewOwned<TMemTableVz>(nullptr);
                t->FieldDefs()->Add(u"Id"_S, ftInteger);
                t->FieldDefs()->Add(u"Parent"_S, ftInteger);
                t->CreateDataSet();
                t->TreeList()->SetKeyFieldName(u"Id"_S);
                t->TreeList()->SetRefParentFieldName(u"Parent"_S);
                t->TreeList()->SetDefaultNodeExpanded(true);
                TFloatField* negated = AddCalculatedFloatField(t.get(), u"Negated"_S);
                bool armed = false;
                int calls = 0;
                t->OnCalcFields = [&](TDataSet* D) {
                    negated->SetAsFloat(-D->FieldByName(u"Id"_S)->AsInteger());
                    if (armed && ++calls == 4) {
                        armed = false;
                        act.change(t.get());
                    }
                };
                t->Open();
                for (int i = 1; i <= 30; ++i) t->AppendRecord({Variant(i), Null()});
                if (tree) t->TreeList()->SetActive(true);
                t->First();
                armed = true;
                if (kept) t->SetSortOrder(u"Negated"_S);
                else t->SortByFields(u"Negated"_S);
                EXPECT_FALSE(armed);
                ASSERT_TRUE(t->Active());
                EXPECT_EQ(t->TreeList()->Active(), tree);
                if (act.refused) {
                    EXPECT_EQ(reported, (std::vector<std::string>{"Cannot perform this operation while the records are being sorted"}));
                } else {
                    EXPECT_TRUE(reported.empty());
                }
                EXPECT_EQ(t->SortOrder(), act.refused ? (kept ? u"Negated"_S : String()) : u"Id DESC"_S);
                std::vector<int> ids;
                for (t->First(); !t->Eof(); t->Next()) ids.push_back(t->FieldByName(u"Id"_S)->AsInteger());
                std::vector<int> want;
                for (int i = 30; i >= 1; --i) want.push_back(i);
                EXPECT_EQ(ids, want);
                // Once the sort is through the change is made.
                if (act.refused) {
                    EXPECT_NO_THROW(act.change(t.get()));
                }
            }
        }
    }
    ApplicationHandleException = oldHook;
}

}  // namespace

namespace {

// A node's expansion handler (before or after, on the table or on the view) that empties the
// table or switches the tree off frees the node being expanded: the expansion ends there instead
// of writing into the freed node, and the table goes on with what the handler left. One that only
// sorts leaves the node to expand.
TEST(MemTableTreeChangedByAnExpansionHandler, TheExpansionEndsOnAFreedNode) {
    enum Change { kEmpty, kTreeOff, kSort };
    enum Event { kTableExpanding, kViewExpanding, kViewExpanded };
    for (Change change : {kEmpty, kTreeOff, kSort}) {
        for (Event event : {kTableExpanding, kViewExpanding, kViewExpanded}) {
            SCOPED_TRACE(std::to_string(change) + " / " + std::to_string(event));
            auto t = NewOwned<TMemTableVz>(nullptr);
            t->FieldDefs()->Add(u"Id"_S, ftInteger);
            t->FieldDefs()->Add(u"Parent"_S, ftInteger);
            t->CreateDataSet();
            t->TreeList()->SetKeyFieldName(u"Id"_S);
            t->TreeList()->SetRefParentFieldName(u"Parent"_S);
            // Three top nodes 1..3, each with three children.
            for (int i = 1; i <= 12; ++i) t->AppendRecord({Variant(i), i > 3 ? Variant((i - 1) % 3 + 1) : Null()});
            t->TreeList()->SetActive(true);
            ASSERT_EQ(t->RecordCount(), 3);
            bool armed = true;
            auto handler = [&] {
                if (!std::exchange(armed, false)) return;
                if (change == kEmpty) t->EmptyTable();
                else if (change == kTreeOff) t->TreeList()->SetActive(false);
                else t->SetSortOrder(u"Id DESC"_S);
            };
            if (event == kTableExpanding) t->OnTreeNodeExpanding = [&](TObject*, int, bool&) { handler(); };
            else if (event == kViewExpanding) t->OnRecordsViewTreeNodeExpanding = [&](TObject*, TMemRecViewVz*, bool&) { handler(); };
            else t->OnRecordsViewTreeNodeExpanded = [&](TObject*, TMemRecViewVz*) { handler(); };
            t->SetRowTreeNodeExpanded(1, true);
            EXPECT_FALSE(armed);
            ASSERT_TRUE(t->Active());
            EXPECT_EQ(t->TreeList()->Active(), change != kTreeOff);
            EXPECT_EQ(t->RecordCount(), change == kEmpty ? 0 : change == kTreeOff ? 12 : 6);
            t->AppendRecord({Variant(50), Null()});
            int rows = 0;
            for (t->First(); !t->Eof(); t->Next()) ++rows;
            EXPECT_EQ(rows, change == kEmpty ? 1 : change == kTreeOff ? 13 : 7);
        }
    }
}

}  // namespace

// A table freed by its own AfterPost (a form closing over it) while a step posts the record being
// typed first: the step ends there, quietly (EAbort), instead of going on in the freed table; an
// AfterCancel that frees it as an insert is cancelled hears no scroll after it.
TEST(MemTableFreedByItsAfterPost, TheStepThatPostedEndsThere) {
    struct Case {
        const char* name;
        std::function<void(TMemTableVz*)> step;
    };
    const std::vector<Case> cases = {
        {"Next", [](TMemTableVz* t) { t->Next(); }},
        {"First", [](TMemTableVz* t) { t->First(); }},
        {"Last", [](TMemTableVz* t) { t->Last(); }},
        {"MoveBy", [](TMemTableVz* t) { t->MoveBy(2); }},
        {"RecNo", [](TMemTableVz* t) { t->SetRecNo(3); }},
        {"Locate", [](TMemTableVz* t) { t->Locate(u"Id"_S, 4, {}); }},
        {"Insert", [](TMemTableVz* t) { t->Insert(); }},
        {"Append", [](TMemTableVz* t) { t->Append(); }},
        {"Refresh", [](TMemTableVz* t) { t->Refresh(); }},
        {"ApplyUpdates", [](TMemTableVz* t) { t->ApplyUpdates(-1); }},
        {"CancelUpdates", [](TMemTableVz* t) { t->CancelUpdates(); }},
        {"SortOrder", [](TMemTableVz* t) { t->SetSortOrder(u"Name"_S); }},
        {"SortByFields", [](TMemTableVz* t) { t->SortByFields(u"Name"_S); }},
        {"Filtered", [](TMemTableVz* t) { t->SetFiltered(true); }},
        {"EmptyTable", [](TMemTableVz* t) { t->EmptyTable(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto t = NewOwned<TMemTableVz>(nullptr);
        t->FieldDefs()->Add(u"Id"_S, ftInteger);
        t->FieldDefs()->Add(u"Name"_S, ftString, 20);
        t->CreateDataSet();
        for (int i = 1; i <= 5; ++i) t->AppendRecord({Variant(i), Variant(String::number(i))});
        t->SetCachedUpdates(true);
        t->First();
        t->Edit();
        t->FieldByName(u"Name"_S)->SetAsString(u"x"_S);
        int posted = 0;
        t->AfterPost = [&](TDataSet*) {
            ++posted;
            t.reset();
        };
        TMemTableVz* table = t.get();
        EXPECT_THROW(c.step(table), EAbort);
        EXPECT_EQ(posted, 1);
        EXPECT_EQ(t, nullptr);
    }
    auto t = NewOwned<TMemTableVz>(nullptr);
    t->FieldDefs()->Add(u"Id"_S, ftInteger);
    t->CreateDataSet();
    t->AppendRecord({Variant(1)});
    t->Insert();
    int scrolled = 0;
    t->AfterCancel = [&](TDataSet*) { t.reset(); };
    t->AfterScroll = [&](TDataSet*) { ++scrolled; };
    TMemTableVz* table = t.get();
    table->Cancel();
    EXPECT_EQ(t, nullptr);
    EXPECT_EQ(scrolled, 0);
}

// A record filter event that closes its table while Last reads the rows its driver has left: the
// move ends there (EAbort) instead of filling buffers the close freed, and the table opens again
// whole.
TEST(MemTableClosedByAFilterWhileReading, LastEndsThere) {
    auto src = NewOwned<TMemTableVz>(nullptr);
    src->FieldDefs()->Add(u"Id"_S, ftInteger);
    src->CreateDataSet();
    for (int i = 1; i <= 10; ++i) src->AppendRecord({Variant(i)});
    auto drv = NewOwned<TDataDriverVz>(nullptr);
    drv->SetProviderDataSet(src.get());
    auto t = NewOwned<TMemTableVz>(nullptr);
    t->SetFetchAllOnOpen(false);
    t->SetDataDriver(drv.get());
    bool armed = false;
    t->SetOnFilterRecord([&armed](TDataSet* d, bool& Accept) {
        Accept = true;
        if (armed && d->Active()) d->Close();
    });
    t->SetFiltered(true);
    t->Open();
    ASSERT_LT(t->MemTableData()->RecordsList()->Count(), 10);
    armed = true;
    EXPECT_THROW(t->Last(), EAbort);
    armed = false;
    EXPECT_FALSE(t->Active());
    t->Open();
    t->Last();
    EXPECT_EQ(t->RecordCount(), 10);
    EXPECT_EQ(t->FieldByName(u"Id"_S)->AsInteger(), 10);
    t->SetDataDriver(nullptr);
}

// The provider data set a table reads from on demand is freed before its last row: the next read
// says so once instead of ending the table at the rows it had; the table keeps those, and opens
// again in full over another provider.
TEST(MemTableReadingAFreedProvider, IsAnErrorNotTheEnd) {
    auto makeSource = [] {
        auto src = NewOwned<TMemTableVz>(nullptr);
        src->FieldDefs()->Add(u"Id"_S, ftInteger);
        src->CreateDataSet();
        for (int i = 1; i <= 10; ++i) src->AppendRecord({Variant(i)});
        return src;
    };
    auto src = makeSource();
    auto drv = NewOwned<TDataDriverVz>(nullptr);
    drv->SetProviderDataSet(src.get());
    auto t = NewOwned<TMemTableVz>(nullptr);
    t->SetFetchAllOnOpen(false);
    t->SetDataDriver(drv.get());
    t->Open();
    t->Next();
    const int before = t->MemTableData()->RecordsList()->Count();
    ASSERT_LT(before, 10);
    src.reset();
    try {
        t->Last();
        ADD_FAILURE() << "the table took " << t->RecordCount() << " rows for all of them";
    } catch (const EDatabaseError& E) {
        EXPECT_EQ(E.Message(), u"The provider data set was freed before all its rows were read"_S);
    }
    EXPECT_EQ(t->MemTableData()->RecordsList()->Count(), before);
    t->Last();  // told once: the table goes on with what it has
    EXPECT_EQ(t->RecordCount(), before);
    t->Close();
    src = makeSource();
    drv->SetProviderDataSet(src.get());
    t->Open();
    t->Last();
    EXPECT_EQ(t->RecordCount(), 10);
    t->SetDataDriver(nullptr);
}

// A handler of the driver's reading (OnReadRecord, OnAssignFieldValue) that frees the driver while
// the table reads its rows: the reading ends there with an error instead of going on in the freed
// driver; the table keeps the rows read before and stays open without a driver.
TEST(MemTableReadingThroughAFreedDriver, EndsWithAnError) {
    for (bool byField : {false, true}) {
        SCOPED_TRACE(byField);
        auto src = NewOwned<TMemTableVz>(nullptr);
        src->FieldDefs()->Add(u"Id"_S, ftInteger);
        src->CreateDataSet();
        for (int i = 1; i <= 10; ++i) src->AppendRecord({Variant(i)});
        auto drv = NewOwned<TDataDriverVz>(nullptr);
        auto t = NewOwned<TMemTableVz>(nullptr);
        t->SetFetchAllOnOpen(false);
        t->SetDataDriver(drv.get());
        int calls = 0;
        if (byField) {
            drv->SetProviderDataSet(src.get());
            drv->OnAssignFieldValue = [&](TDataDriverVz*, TMemTableDataVz*, TMemoryRecordVz* R, int I,
                                          TDataValueVersionVz V, TDataSet* Reader) {
                R->SetDataValue(I, V, Reader->Fields()->Fields(0)->AsVariant());
                if (++calls == 3) drv.reset();
            };
        } else {
            drv->OnBuildDataStruct = [&](TDataDriverVz*, TMTDataStructVz* S) { S->BuildStructFromFields(src->Fields()); };
            drv->OnReadRecord = [&](TDataDriverVz*, TMemTableDataVz*, TMemoryRecordVz* R, bool& Eof) {
                Eof = ++calls > 10;
                if (!Eof) R->SetDataValue(0, dvvValueVz, Variant(calls));
                if (calls == 3) drv.reset();
            };
        }
        t->Open();
        try {
            t->Last();
            ADD_FAILURE() << "read on after the driver went";
        } catch (const EDatabaseError& E) {
            EXPECT_EQ(E.Message(), u"The data driver was freed before all its rows were read"_S);
        }
        EXPECT_EQ(t->DataDriver(), nullptr);
        ASSERT_TRUE(t->Active());
        t->Last();
        EXPECT_EQ(t->RecordCount(), 2);
        EXPECT_EQ(t->FieldByName(u"Id"_S)->AsInteger(), 2);
    }
}

namespace {

// A table freed by its own calculated-field handler, or by the handler of the table its lookup
// field reads, while a move, a search or a lookup shows it a record: the step ends there, quietly
// (EAbort), instead of going on in the freed table.
TEST(MemTableFreedWhileShowingARecord, TheStepEndsThere) {
    enum Hook { kCalc, kLookup };
    const std::vector<std::pair<const char*, std::function<void(TMemTableVz*)>>> steps = {
        {"Next", [](TMemTableVz* t) { t->MoveBy(3); }},
        {"Prior", [](TMemTableVz* t) { t->MoveBy(-3); }},
        {"Last", [](TMemTableVz* t) { t->Last(); }},
        {"First", [](TMemTableVz* t) { t->First(); }},
        {"RecNo", [](TMemTableVz* t) { t->SetRecNo(2); }},
        {"Locate", [](TMemTableVz* t) { t->Locate(u"Id"_S, 5, {}); }},
        {"Locate calculated", [](TMemTableVz* t) { t->Locate(u"Twice"_S, 8, {}); }},
        {"Lookup", [](TMemTableVz* t) { t->Lookup(u"Id"_S, 3, u"Twice"_S); }},
        {"LookupAll", [](TMemTableVz* t) { t->LookupAll(u"Id"_S, 3, u"Twice"_S); }},
        {"Refresh", [](TMemTableVz* t) { t->Refresh(); }},
    };
    for (Hook hook : {kCalc, kLookup}) {
        for (const auto& [name, step] : steps) {
            SCOPED_TRACE(std::string(hook == kCalc ? "calculation/" : "lookup/") + name);
            auto names = NewOwned<TMemTableVz>(nullptr);
            names->FieldDefs()->Add(u"Code"_S, ftInteger);
            names->CreateDataSet();
            AddCalculatedFloatField(names.get(), u"Half"_S);
            names->Open();
            for (int i = 1; i <= 6; ++i) names->AppendRecord({Variant(i)});
            auto t = NewOwned<TMemTableVz>(nullptr);
            t->FieldDefs()->Add(u"Id"_S, ftInteger);
            t->CreateDataSet();
            TFloatField* twice = AddCalculatedFloatField(t.get(), u"Twice"_S);
            TIntegerField* code = New<TIntegerField>(t.get());
            code->SetFieldName(u"Code"_S);
            code->SetFieldKind(fkLookup);
            code->SetKeyFields(u"Id"_S);
            code->SetLookupDataSet(names.get());
            code->SetLookupKeyFields(u"Code"_S);
            code->SetLookupResultField(u"Code"_S);
            code->SetDataSet(t.get());
            bool armed = false;
            int freed = 0;
            t->OnCalcFields = [&](TDataSet* D) {
                twice->SetAsFloat(2 * D->FieldByName(u"Id"_S)->AsInteger());
                if (armed && hook == kCalc) {
                    ++freed;
                    t.reset();
                }
            };
            names->OnCalcFields = [&](TDataSet*) {
                if (armed && hook == kLookup && t) {
                    ++freed;
                    t.reset();
                }
            };
            t->Open();
            for (int i = 1; i <= 6; ++i) t->AppendRecord({Variant(i)});
            if (name == std::string("Prior") || name == std::string("First")) t->Last();
            else t->First();
            armed = true;
            EXPECT_THROW(step(t.get()), EAbort);
            EXPECT_EQ(t, nullptr);
            EXPECT_EQ(freed, 1);
        }
    }
}

}  // namespace

namespace {

// A calculation that raises while a lookup reads the record it found: the error reaches the
// caller and the table reads its current record again afterwards (the looked-up record's buffer
// was left in force: every field read showed that record instead).
TEST(MemTableLookupWhoseCalculationRaises, LeavesTheCurrentRecordShown) {
    const std::vector<std::pair<const char*, std::function<void(TMemTableVz*)>>> lookups = {
        {"Lookup", [](TMemTableVz* t) { t->Lookup(u"Id"_S, 3, u"Twice"_S); }},
        {"LookupAll", [](TMemTableVz* t) { t->LookupAll(u"Id"_S, 3, u"Twice"_S); }},
    };
    for (const auto& [name, lookup] : lookups) {
        SCOPED_TRACE(name);
        auto t = NewOwned<TMemTableVz>(nullptr);
        t->FieldDefs()->Add(u"Id"_S, ftInteger);
        t->CreateDataSet();
        TFloatField* twice = AddCalculatedFloatField(t.get(), u"Twice"_S);
        bool armed = false;
        t->OnCalcFields = [&](TDataSet* D) {
            const int id = D->FieldByName(u"Id"_S)->AsInteger();
            if (armed && id == 3) throw Exception(u"no value"_S);
            twice->SetAsFloat(2 * id);
        };
        t->Open();
        for (int i = 1; i <= 5; ++i) t->AppendRecord({Variant(i)});
        t->First();
        armed = true;
        EXPECT_THROW(lookup(t.get()), Exception);
        armed = false;
        EXPECT_EQ(t->FieldByName(u"Id"_S)->AsInteger(), 1);
        EXPECT_DOUBLE_EQ(twice->AsFloat(), 2.0);
        t->Next();
        EXPECT_EQ(t->FieldByName(u"Id"_S)->AsInteger(), 2);
        EXPECT_DOUBLE_EQ(t->Lookup(u"Id"_S, 4, u"Twice"_S).AsDouble(), 8.0);
        EXPECT_EQ(t->FieldByName(u"Id"_S)->AsInteger(), 2);
    }
}

}  // namespace

namespace {

// A table freed by the calculation a sort by a calculated field reads (a one-time sort, a new
// sort order): the sort ends there, quietly (EAbort), instead of going on in the freed table.
TEST(MemTableFreedWhileSortingByACalculation, TheSortEndsThere) {
    const std::vector<std::pair<const char*, std::function<void(TMemTableVz*)>>> sorts = {
        {"SortByFields", [](TMemTableVz* t) { t->SortByFields(u"Twice DESC"_S); }},
        {"SortOrder", [](TMemTableVz* t) { t->SetSortOrder(u"Twice DESC"_S); }},
    };
    for (const auto& [name, sort] : sorts) {
        SCOPED_TRACE(name);
        auto t = NewOwned<TMemTableVz>(nullptr);
        t->FieldDefs()->Add(u"Id"_S, ftInteger);
        t->CreateDataSet();
        TFloatField* twice = AddCalculatedFloatField(t.get(), u"Twice"_S);
        bool armed = false;
        int freed = 0;
        t->OnCalcFields = [&](TDataSet* D) {
            twice->SetAsFloat(2 * D->FieldByName(u"Id"_S)->AsInteger());
            if (armed) {
                ++freed;
                t.reset();
            }
        };
        t->Open();
        for (int i = 1; i <= 6; ++i) t->AppendRecord({Variant(i)});
        t->First();
        armed = true;
        EXPECT_THROW(sort(t.get()), EAbort);
        EXPECT_EQ(t, nullptr);
        EXPECT_EQ(freed, 1);
    }
}

}  // namespace

namespace {

// A table freed by its own record filter (OnFilterRecord), or by the calculation the filter's
// record shows, while the view is rebuilt, a record is posted or appended, a search walks the
// rows or the table opens, in storage order, sorted or as a tree: the step ends there, quietly
// (EAbort), instead of the view and the record store going on in the freed table.
TEST(MemTableFreedByItsRecordFilter, TheStepEndsThere) {
    enum Hook { kFilter, kCalc, kExtra };  // kExtra: a filter added beside the table's own
    struct Step {
        const char* name;
        bool filtered;  // the table filtered (its extra filter added) before the handler is armed
        std::function<void(TMemTableVz*)> run;
    };
    const std::vector<Step> steps = {
        {"Filtered", false, [](TMemTableVz* t) { t->SetFiltered(true); }},
        {"Refresh", true, [](TMemTableVz* t) { t->Refresh(); }},
        {"Filter text", true, [](TMemTableVz* t) { t->SetFilter(u"Id > 0"_S); }},
        {"Post", true, [](TMemTableVz* t) { t->Edit(), t->FieldByName(u"Id"_S)->SetAsInteger(9), t->Post(); }},
        {"Append", true, [](TMemTableVz* t) { t->AppendRecord({Variant(7)}); }},
        {"FindFirst", false, [](TMemTableVz* t) { t->FindFirst(); }},
        {"FindLast", false, [](TMemTableVz* t) { t->FindLast(); }},
        {"Reopen", true, [](TMemTableVz* t) { t->Close(), t->Open(); }},
    };
    enum Shape { kStored, kSorted, kTree };
    for (Shape shape : {kStored, kSorted, kTree})
    for (Hook hook : {kFilter, kCalc, kExtra}) {
        for (const Step& step : steps) {
            if (hook == kExtra && !step.filtered) continue;
            SCOPED_TRACE(std::string(shape == kStored ? "stored/" : shape == kSorted ? "sorted/" : "tree/") +
                         (hook == kFilter ? "filter/" : hook == kCalc ? "calculation/" : "extra filter/") + step.name);
            auto t = NewOwned<TMemTableVz>(nullptr);
            t->FieldDefs()->Add(u"Id"_S, ftInteger);
            t->FieldDefs()->Add(u"Parent"_S, ftInteger);
            t->CreateDataSet();
            TFloatField* twice = AddCalculatedFloatField(t.get(), u"Twice"_S);
            t->Open();
            for (int i = 1; i <= 6; ++i) t->AppendRecord({Variant(i), i > 3 ? Variant(i - 3) : Variant()});
            if (shape == kSorted) t->SetSortOrder(u"Id DESC"_S);
            if (shape == kTree) {
                t->TreeList()->SetKeyFieldName(u"Id"_S);
                t->TreeList()->SetRefParentFieldName(u"Parent"_S);
                t->TreeList()->SetDefaultNodeExpanded(true);
                t->TreeList()->SetActive(true);
            }
            t->First();
            // Armed once the step has begun: the filter frees the table at the first record
            // it meets then.
            bool armed = false;
            int freed = 0;
            auto freeIt = [&] {
                if (!armed || !t) return;
                ++freed;
                t.reset();
            };
            t->OnCalcFields = [&](TDataSet* D) {
                twice->SetAsFloat(2 * D->FieldByName(u"Id"_S)->AsInteger());
                if (hook == kCalc) freeIt();
            };
            t->SetOnFilterRecord([&](TDataSet*, bool& accept) {
                accept = true;
                if (hook == kFilter) freeIt();
            });
            if (step.filtered) t->SetFiltered(true);
            if (hook == kExtra) t->AddFilter(String(), [&](TDataSet*, bool&) { freeIt(); });
            armed = true;
            EXPECT_THROW(step.run(t.get()), EAbort);
            EXPECT_EQ(t, nullptr);
            EXPECT_EQ(freed, 1);
        }
    }
}

}  // namespace

namespace {

// The handler asked whether a tree node may be dropped elsewhere (a grid's drag) frees the table,
// empties it or switches the tree off: the move ends there (quietly when the table went; refused,
// with nothing moved, otherwise) instead of editing and moving the freed record.
TEST(MemTableTreeMoveCheckedByAHandler, AHandlerThatFreesTheRecordsEndsTheMove) {
    enum Change { kFree, kEmpty, kTreeOff };
    for (Change change : {kFree, kEmpty, kTreeOff}) {
        for (bool checkOnly : {true, false}) {
            SCOPED_TRACE(std::to_string(change) + (checkOnly ? " / check only" : " / move"));
            auto t = NewOwned<TMemTableVz>(nullptr);
            t->FieldDefs()->Add(u"Id"_S, ftInteger);
            t->FieldDefs()->Add(u"Parent"_S, ftInteger);
            t->CreateDataSet();
            t->TreeList()->SetKeyFieldName(u"Id"_S);
            t->TreeList()->SetRefParentFieldName(u"Parent"_S);
            t->TreeList()->SetDefaultNodeExpanded(true);
            for (int i = 1; i <= 4; ++i) t->AppendRecord({Variant(i), Null()});
            t->TreeList()->SetActive(true);
            ASSERT_EQ(t->RecordCount(), 4);
            int asked = 0;
            t->OnRecordsViewCheckMoveNode = [&](TObject*, TMemRecViewVz*, TMemRecViewVz*, int) {
                ++asked;
                if (change == kFree) t.reset();
                else if (change == kEmpty) t->EmptyTable();
                else t->TreeList()->SetActive(false);
                return true;
            };
            if (change == kFree) {
                EXPECT_THROW(t->MoveRecord(0, 2, 1, checkOnly), EAbort);
                EXPECT_EQ(t, nullptr);
            } else {
                EXPECT_FALSE(t->MoveRecord(0, 2, 1, checkOnly));
                ASSERT_TRUE(t->Active());
                t->OnRecordsViewCheckMoveNode = nullptr;
                std::vector<int> ids;
                for (t->First(); !t->Eof(); t->Next()) ids.push_back(t->FieldByName(u"Id"_S)->AsInteger());
                EXPECT_EQ(ids, change == kEmpty ? std::vector<int>{} : (std::vector<int>{1, 2, 3, 4}));
            }
            EXPECT_EQ(asked, 1);
        }
    }
}

}  // namespace

namespace {

// A node's expansion handler (before or after, on the table or on the view) that frees the table
// (its window closed) while a row's node, the current node or a located node's ancestors expand:
// the expansion ends there, quietly (EAbort), instead of going on in the freed tree.
TEST(MemTableFreedByAnExpansionHandler, TheExpansionEndsThere) {
    enum Event { kTableExpanding, kViewExpanding, kViewExpanded };
    const std::vector<std::pair<const char*, std::function<void(TMemTableVz*)>>> steps = {
        {"row", [](TMemTableVz* t) { t->SetRowTreeNodeExpanded(1, true); }},
        {"current", [](TMemTableVz* t) { t->SetTreeNodeExpanded(true); }},
        {"locate", [](TMemTableVz* t) { t->TreeList()->Locate(u"Id"_S, 12, {}); }},
    };
    for (Event event : {kTableExpanding, kViewExpanding, kViewExpanded}) {
        for (const auto& [name, step] : steps) {
            SCOPED_TRACE(std::to_string(event) + " / " + name);
            auto t = NewOwned<TMemTableVz>(nullptr);
            t->FieldDefs()->Add(u"Id"_S, ftInteger);
            t->FieldDefs()->Add(u"Parent"_S, ftInteger);
            t->CreateDataSet();
            t->TreeList()->SetKeyFieldName(u"Id"_S);
            t->TreeList()->SetRefParentFieldName(u"Parent"_S);
            for (int i = 1; i <= 12; ++i) t->AppendRecord({Variant(i), i > 3 ? Variant((i - 1) % 3 + 1) : Null()});
            t->TreeList()->SetActive(true);
            ASSERT_EQ(t->RecordCount(), 3);
            int freed = 0;
            auto handler = [&] {
                if (!t) return;
                ++freed;
                t.reset();
            };
            if (event == kTableExpanding) t->OnTreeNodeExpanding = [&](TObject*, int, bool&) { handler(); };
            else if (event == kViewExpanding) t->OnRecordsViewTreeNodeExpanding = [&](TObject*, TMemRecViewVz*, bool&) { handler(); };
            else t->OnRecordsViewTreeNodeExpanded = [&](TObject*, TMemRecViewVz*) { handler(); };
            EXPECT_THROW(step(t.get()), EAbort);
            EXPECT_EQ(t, nullptr);
            EXPECT_EQ(freed, 1);
        }
    }
}

}  // namespace

namespace {

// A table freed by the calculation its aggregates read (a sum over a calculated field) while the
// aggregates are switched on or taken again after a change: the step ends there, quietly
// (EAbort), instead of the aggregates going on over the freed records.
TEST(MemTableFreedWhileSummingACalculation, TheStepEndsThere) {
    struct Step {
        const char* name;
        bool summing;  // the aggregates on before the calculation is armed
        std::function<void(TMemTableVz*)> run;
    };
    const std::vector<Step> steps = {
        {"AggregatesActive", false, [](TMemTableVz* t) { t->SetAggregatesActive(true); }},
        {"Filtered", true, [](TMemTableVz* t) { t->SetFilter(u"Id > 1"_S), t->SetFiltered(true); }},
        {"Delete", true, [](TMemTableVz* t) { t->Delete(); }},
        {"Append", true, [](TMemTableVz* t) { t->AppendRecord({Variant(9)}); }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        auto t = NewOwned<TMemTableVz>(nullptr);
        t->FieldDefs()->Add(u"Id"_S, ftInteger);
        t->CreateDataSet();
        TFloatField* twice = AddCalculatedFloatField(t.get(), u"Twice"_S);
        auto* sum = New<TAggregateField>(t.get());
        sum->SetFieldName(u"S"_S);
        sum->SetExpression(u"SUM(Twice)"_S);
        sum->SetActive(true);
        sum->SetDataSet(t.get());
        bool armed = false;
        int freed = 0;
        t->OnCalcFields = [&](TDataSet* D) {
            twice->SetAsFloat(2 * D->FieldByName(u"Id"_S)->AsInteger());
            if (armed && t) {
                ++freed;
                t.reset();
            }
        };
        t->Open();
        for (int i = 1; i <= 6; ++i) t->AppendRecord({Variant(i)});
        t->First();
        if (step.summing) {
            t->SetAggregatesActive(true);
            ASSERT_DOUBLE_EQ(sum->AsVariant().AsDouble(), 42.0);
        }
        armed = true;
        EXPECT_THROW(step.run(t.get()), EAbort);
        EXPECT_EQ(t, nullptr);
        EXPECT_EQ(freed, 1);
    }
}

}  // namespace

namespace {

// A calculation the sums read that raises while a record is deleted: the record has left the
// table and is freed all the same (it leaked), and the table goes on without it.
TEST(MemTableDeleteWhoseSumsRaise, TheRecordGoesAllTheSame) {
    auto t = NewOwned<TMemTableVz>(nullptr);
    t->FieldDefs()->Add(u"Id"_S, ftInteger);
    t->CreateDataSet();
    TFloatField* twice = AddCalculatedFloatField(t.get(), u"Twice"_S);
    auto* sum = New<TAggregateField>(t.get());
    sum->SetFieldName(u"S"_S);
    sum->SetExpression(u"SUM(Twice)"_S);
    sum->SetActive(true);
    sum->SetDataSet(t.get());
    bool armed = false;
    t->OnCalcFields = [&](TDataSet* D) {
        if (armed) throw Exception(u"no value"_S);
        twice->SetAsFloat(2 * D->FieldByName(u"Id"_S)->AsInteger());
    };
    t->Open();
    for (int i = 1; i <= 4; ++i) t->AppendRecord({Variant(i)});
    t->SetAggregatesActive(true);
    t->First();
    armed = true;
    try {
        t->Delete();
    } catch (const Exception&) {
    }
    armed = false;
    EXPECT_EQ(t->MemTableData()->RecordsList()->Count(), 3);
    t->Refresh();
    std::vector<int> ids;
    for (t->First(); !t->Eof(); t->Next()) ids.push_back(t->FieldByName(u"Id"_S)->AsInteger());
    EXPECT_EQ(ids, (std::vector<int>{2, 3, 4}));
}

}  // namespace

namespace {

// Rows dragged together in a tree (a grid's selected rows): the handler asked whether a node may
// go there frees the table, or the grid with its list of selected rows. The drag ends quietly
// when the table went, without touching it again; with the list gone the rows still move and the
// freed list is left alone.
TEST(MemTableTreeRowsMovedTogether, AHandlerThatFreesTheTableOrTheListEndsThere) {
    enum Change { kFreeTable, kFreeList };
    for (Change change : {kFreeTable, kFreeList}) {
        SCOPED_TRACE(change == kFreeTable ? "table freed" : "list freed");
        auto t = NewOwned<TMemTableVz>(nullptr);
        t->FieldDefs()->Add(u"Id"_S, ftInteger);
        t->FieldDefs()->Add(u"Parent"_S, ftInteger);
        t->CreateDataSet();
        t->TreeList()->SetKeyFieldName(u"Id"_S);
        t->TreeList()->SetRefParentFieldName(u"Parent"_S);
        t->TreeList()->SetDefaultNodeExpanded(true);
        for (int i = 1; i <= 4; ++i) t->AppendRecord({Variant(i), Null()});
        t->TreeList()->SetActive(true);
        ASSERT_EQ(t->RecordCount(), 4);
        auto marks = NewOwned<TDataSetBMListVz>(t.get());
        marks->SetLinkActive(true);
        for (int r : {1, 2}) {
            t->SetRecNo(r);
            marks->SetCurrentRowSelectedValue(true);
        }
        const int level = t->RecordsView()->GetRecordView(0)->NodeLevel();
        int asked = 0;
        t->OnRecordsViewCheckMoveNode = [&](TObject*, TMemRecViewVz*, TMemRecViewVz*, int) {
            ++asked;
            if (change == kFreeTable) {
                marks.reset();
                t.reset();
            } else if (asked == 1) {
                marks.reset();
            }
            return true;
        };
        if (change == kFreeTable) {
            EXPECT_THROW(t->MoveRecords(marks.get(), 4, level, false), EAbort);
            EXPECT_EQ(t, nullptr);
            EXPECT_EQ(asked, 1);
        } else {
            EXPECT_TRUE(t->MoveRecords(marks.get(), 4, level, false));
            EXPECT_EQ(marks, nullptr);
            EXPECT_EQ(asked, 2);
            t->OnRecordsViewCheckMoveNode = nullptr;
            std::vector<int> ids;
            for (t->First(); !t->Eof(); t->Next()) ids.push_back(t->FieldByName(u"Id"_S)->AsInteger());
            EXPECT_EQ(ids, (std::vector<int>{3, 4, 1, 2}));
        }
    }
}

}  // namespace

namespace {

// A list of selected rows that tells its owner of a change, as a grid's selection does.
class TToldBMListVz : public TDataSetBMListVz {
    SDELKA_CLASS(TToldBMListVz, TDataSetBMListVz)
protected:
    explicit TToldBMListVz(TDataSet* DataSet) : TDataSetBMListVz(DataSet) {}

public:
    void Changed() override {
        TDataSetBMListVz::Changed();
        if (OnChanged) OnChanged();
    }
    std::function<void()> OnChanged;
};

// Rows dragged together: the grid's handler of the renewed selection frees the table. The drag
// ends there, quietly, with the rows moved, instead of ending its view update in the freed table.
TEST(MemTableRowsMovedTogether, ASelectionHandlerThatFreesTheTableEndsTheDrag) {
    for (bool tree : {false, true}) {
        SCOPED_TRACE(tree ? "tree" : "plain");
        auto t = NewOwned<TMemTableVz>(nullptr);
        t->FieldDefs()->Add(u"Id"_S, ftInteger);
        t->FieldDefs()->Add(u"Parent"_S, ftInteger);
        t->CreateDataSet();
        for (int i = 1; i <= 4; ++i) t->AppendRecord({Variant(i), Null()});
        if (tree) {
            t->TreeList()->SetKeyFieldName(u"Id"_S);
            t->TreeList()->SetRefParentFieldName(u"Parent"_S);
            t->TreeList()->SetDefaultNodeExpanded(true);
            t->TreeList()->SetActive(true);
        }
        auto marks = NewOwned<TToldBMListVz>(t.get());
        marks->SetLinkActive(true);
        for (int r : {1, 2}) {
            t->SetRecNo(r);
            marks->SetCurrentRowSelectedValue(true);
        }
        const int level = t->RecordsView()->GetRecordView(0)->NodeLevel();
        TMemTableVz* freed = nullptr;
        marks->OnChanged = [&] {
            freed = t.get();
            t.reset();
        };
        EXPECT_THROW(t->MoveRecords(marks.get(), 4, level, false), EAbort);
        EXPECT_EQ(t, nullptr);
        EXPECT_NE(freed, nullptr);
    }
}

}  // namespace

namespace {

// A value list rebuilt through a filter whose calculation frees the list (or the table it was made
// for): the read ends there, quietly (EAbort), by text and through an index alike, instead of
// going on in the freed list or over the freed records; a list that outlives its table offers
// nothing afterwards.
TEST(MemTableValueListFreedByACalculation, TheReadEndsThere) {
    enum { kList, kTable };
    for (const int freeing : {kList, kTable})
        for (const char16_t* field : {u"Name", u"Id"}) {
            SCOPED_TRACE(std::string(freeing == kList ? "list/" : "table/") + QString::fromUtf16(field).toStdString());
            auto t = NewOwned<TMemTableVz>(nullptr);
            t->FieldDefs()->Add(u"Id"_S, ftInteger);
            t->FieldDefs()->Add(u"Name"_S, ftString, 20);
            t->CreateDataSet();
            TFloatField* twice = AddCalculatedFloatField(t.get(), u"Twice"_S);
            TFieldValueListPtrVz list;
            bool armed = false;
            int freed = 0;
            t->OnCalcFields = [&](TDataSet* D) {
                const int id = D->FieldByName(u"Id"_S)->AsInteger();
                twice->SetAsFloat(2 * id);
                if (!armed || id != 3) return;
                armed = false;
                ++freed;
                if (freeing == kList) list.reset();
                else t.reset();
            };
            t->Open();
            for (int i = 1; i <= 5; ++i) t->AppendRecord({Variant(i), Variant(String(QChar(u'a' + i - 1)))});
            list = t->GetFieldValueList(String::fromUtf16(field));
            IMemTableDataFieldValueListVz* raw = list.get();
            list->SetFilter(u"Twice > 2"_S);
            armed = true;
            EXPECT_THROW(raw->GetValues(), EAbort);
            EXPECT_EQ(freed, 1);
            if (freeing == kList) {
                EXPECT_EQ(list, nullptr);
                EXPECT_TRUE(t->Active());
                EXPECT_EQ(t->RecordCount(), 5);
            } else {
                EXPECT_EQ(t, nullptr);
                ASSERT_NE(list, nullptr);
                EXPECT_EQ(list->GetValues()->Count(), 0);
            }
        }
}

}  // namespace

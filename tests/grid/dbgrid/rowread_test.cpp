// The data grid's row reader without a window: rows entered for reading nest, and each leave goes
// back to what was read before, through an in-memory table's instant reads or through a data
// link's active record; the current record stays known while rows are entered.
#include "grid/dbgrid/rowreadvz.h"
#include "grid/memtable/memtablevz.h"
#include "platform/db/datasource.h"

#include <gtest/gtest.h>

namespace {

struct RowReadTable {
    TOwned<TMemTableVz> T = NewOwned<TMemTableVz>(nullptr);
    TOwned<TDataSource> Source = NewOwned<TDataSource>(nullptr);
    TOwned<TDataLink> Link = NewOwned<TDataLink>();
    RowReadTable() {
        T->FieldDefs()->Add(u"Id"_S, ftInteger);
        T->CreateDataSet();
        for (int i = 0; i < 6; ++i) T->AppendRecord({Variant(i * 10)});
        T->First();
        Source->SetDataSet(T.get());
        Link->SetBufferCount(6);
        Link->SetDataSource(Source.get());
    }
    int Id() { return T->FieldByName(u"Id"_S)->AsInteger(); }
};

TEST(GridRowRead, EnteredRowsNestAndEachLeaveGoesBack) {
    for (const bool memTable : {false, true}) {
        SCOPED_TRACE(memTable ? "memory table" : "data link");
        RowReadTable t;
        TDBGridRowReadVz r;
        if (memTable) {
            EXPECT_EQ(r.SetMemTable(t.T.get()), nullptr);
        }
        r.Enter(4, t.Link.get());
        EXPECT_EQ(t.Id(), 40);
        r.Enter(1, t.Link.get());
        EXPECT_EQ(t.Id(), 10);
        // The current record is the first row, whichever row is being read.
        EXPECT_TRUE(r.IsCurrentRow(0, t.Link.get()));
        EXPECT_FALSE(r.IsCurrentRow(1, t.Link.get()));
        EXPECT_TRUE(r.Leave(t.Link.get()));
        EXPECT_EQ(t.Id(), 40);
        EXPECT_TRUE(r.Leave(t.Link.get()));
        EXPECT_EQ(t.Id(), 0);
        EXPECT_EQ(t.T->RecNo(), 1);  // the data set never moved
        EXPECT_FALSE(r.Leave(t.Link.get()));  // nothing more to leave
        EXPECT_EQ(t.Id(), 0);
    }
}

// The table let go while rows are entered through it (closed, or no longer used): the rows are
// left there at once, and their leave calls only unwind, neither raising nor moving the link.
TEST(GridRowRead, RowsEnteredThroughATableLetGoAreLeftThere) {
    for (const bool close : {false, true}) {
        SCOPED_TRACE(close ? "table closed" : "table no longer used");
        RowReadTable t;
        TDBGridRowReadVz r;
        r.SetMemTable(t.T.get());
        r.Enter(4, t.Link.get());
        r.Enter(2, t.Link.get());
        if (close) t.T->Close();
        r.LeaveMemTable();
        r.SetMemTable(nullptr);
        if (!close) {
            EXPECT_FALSE(t.T->InstantReadMode());
            EXPECT_EQ(t.Id(), 0);
        }
        const int active = t.Link->ActiveRecord();
        EXPECT_TRUE(r.Leave(t.Link.get()));
        EXPECT_TRUE(r.Leave(t.Link.get()));
        EXPECT_FALSE(r.Leave(t.Link.get()));
        EXPECT_EQ(t.Link->ActiveRecord(), active);
        EXPECT_THROW(t.T->InstantReadLeave(), Exception);
    }
}

}  // namespace

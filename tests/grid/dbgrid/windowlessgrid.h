// A data grid that has no window over an in-memory table, all owned by one component freed after
// each test: for driving the grid's feature objects on their own. A test's SetUp gives the table
// its fields and records, then calls MakeGrid.
#pragma once

#include "grid/dbgrid/dbgridvz.h"
#include "grid/memtable/memtablevz.h"
#include "platform/db/datasource.h"
#include "platform/db/fields.h"
#include "support/testutil.h"

#include <gtest/gtest.h>

class WindowlessGridTest : public ::testing::Test {
protected:
    WindowlessGridTest() : Owner(New<TComponent>(nullptr)), T(New<TMemTableVz>(Owner)) {}
    void TearDown() override {
        if (Owner) Owner->Free();
        Owner = nullptr;
        sdelka::test::ProcessEvents();
    }
    // The data source over the table (at its first record) and the grid over that, with no window.
    void MakeGrid() {
        T->First();
        Src = New<TDataSource>(Owner);
        Src->SetDataSet(T);
        G = New<TDBGridVz>(Owner);
        G->SetDataSource(Src);
        ASSERT_FALSE(G->HandleAllocated());
    }

    TComponent* Owner = nullptr;
    TMemTableVz* T = nullptr;
    TDataSource* Src = nullptr;
    TDBGridVz* G = nullptr;
};

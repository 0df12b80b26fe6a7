// The grid's answers to the questions its features ask alike (rowshostvz.h), in one place: a host
// the grid gives a feature derives from these over the feature's own host interface and adds the
// answers only that feature needs.
#pragma once

#include "grid/dbgrid/dbgridvz.h"
#include "grid/dbgrid/rowpanelvz.h"
#include "grid/dbgrid/rowshostvz.h"

template <class Host>
class TDBGridRowsAnswersVz : public Host {
public:
    explicit TDBGridRowsAnswersVz(TCustomDBGridVz& Grid) : G(Grid) {}

    TCustomDBAxisGridVz& Control() override { return G; }
    int TopDataOffset() override { return G.TopDataOffset(); }
    TColumnVz* FirstVisibleColumn() override { return G.FirstVisibleColumn(); }
    int InstantReadRecordCount() override { return G.InstantReadRecordCount(); }
    void InstantReadEnterRow(int DataRow) override { G.InstantReadEnterRow(DataRow); }
    void InstantReadLeaveRow() override { G.InstantReadLeaveRow(); }

protected:
    TCustomDBGridVz& G;
};

template <class Host>
class TDBGridRowPanelPointAnswersVz : public TDBGridRowsAnswersVz<Host> {
public:
    using TDBGridRowsAnswersVz<Host>::TDBGridRowsAnswersVz;

    bool RowPanelMode() override { return this->G.RowPanelMode(); }
    TColumnVz* RowPanelColumnAt(int X, int Y, TRect* ACellRect) override {
        return this->G.RowPanels()->RowPanelColumnAt(X, Y, ACellRect);
    }
    int RowPanelLayoutX(int X) override { return this->G.RowPanels()->RowPanelLayoutX(X); }
};

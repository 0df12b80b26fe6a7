// A bookmark list over a data set, as the grid's selected rows keep one.
#pragma once

#include "grid/core/bmlistvz.h"

class TDataSetBMListVz : public TBMListVz {
    SDELKA_CLASS(TDataSetBMListVz, TBMListVz)
protected:
    explicit TDataSetBMListVz(TDataSet* DataSet) : FDataSet(DataSet) {}
    ~TDataSetBMListVz() override = default;

public:
    TDataSet* GetDataSet() override { return FDataSet; }

private:
    TDataSet* FDataSet;
};

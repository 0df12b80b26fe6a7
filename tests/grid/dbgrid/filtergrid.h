// The filter models' stand-in grid with the data grid's behaviour centre and filter-row settings:
// applying, the default operator and which columns a search reads are the centre's.
#pragma once

#include "grid/dbgrid/dbgridfiltervz.h"
#include "grid/dbgrid/gridcentervz.h"
#include "tests/support/filterhoststandin.h"

// The strings of a list joined by "|".
inline String JoinedVz(TStrings* L) {
    QStringList r;
    for (int i = 0; i < L->Count(); ++i) r << L->Strings(i);
    return r.join(u'|');
}

using TTestFilterColumn = TStandInFilterColumn;

class TTestFilterGrid : public TStandInFilterGridT<TSTDBGridVzFilter, IDBGridCenterHostVz> {
public:
    TDBGridVzCenter* STFilterCenter() override { return Center; }
    void STFilterCenterGone() override { Center = nullptr; }

    explicit TTestFilterGrid(TDataSet* ADataSet, std::initializer_list<const char16_t*> Fields = {})
        : TStandInFilterGridT(ADataSet, Fields) {
        Center = DBGridVzCenter();
    }

    void STFilterApply() override {
        if (Center) Center->ApplyFilter(this);
    }
    TFont* STFilterGridFont() override { return GridFont.get(); }
    TSTFilterDefaultOperatorVz STFilterDefaultOperator(IFilterHostColumnVz* C, const TSTFilterExpressionVz& E) override {
        return Center ? Center->GetSTFilterDefaultOperator(this, C, E) : fdoAuto;
    }
    bool SearchColumnReadable(int Index) override { return SearchColumnReadableVz(this, Index); }

    TDBGridVzCenter* Center = nullptr;
    TOwned<TFont> GridFont = NewOwned<TFont>();
};

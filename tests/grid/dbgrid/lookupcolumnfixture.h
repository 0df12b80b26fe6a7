// A data grid over three records whose second column (C1: 1, 11, 21) looks its texts up in a list
// of kinds by code, with the grid's reader of other rows' lookup texts installed.
#pragma once

#include "dbgridfixture.h"

#include "grid/axis/lookupdatavz.h"
#include "grid/dbgrid/lookuprowreadervz.h"

class LookupColumnFixture : public DBGridFixture {
protected:
    void SetUp() override {
        Records = 3;  // C1 holds 1, 11, 21
        DBGridFixture::SetUp();
        RegisterLookupRowReaderVz();
        Kinds = New<TMemTableVz>(Form);
        Kinds->FieldDefs()->Add(u"Code"_S, ftInteger);
        Kinds->FieldDefs()->Add(u"Title"_S, ftWideString, 20);
        Kinds->CreateDataSet();
        Kinds->AppendRecord({Variant(21), Variant(u"Покраска"_S)});
        Kinds->AppendRecord({Variant(1), Variant(u"Резка"_S)});
        Kinds->AppendRecord({Variant(11), Variant(u"Сварка"_S)});
        Kinds->First();
        Customise(G);
        Bar = G->Columns()->Items(1);
        TDBLookupDataVz* l = Bar->LookupParams();
        l->SetKeyFieldNames(u"C1"_S);
        l->SetLookupDataSet(Kinds);
        l->SetLookupKeyFieldNames(u"Code"_S);
        l->SetLookupDisplayFieldName(u"Title"_S);
    }
    void TearDown() override {
        LookupInstantRowReader() = nullptr;
        DBGridFixture::TearDown();
    }
    TMemTableVz* Kinds = nullptr;
    TColumnVz* Bar = nullptr;
};

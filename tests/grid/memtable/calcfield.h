// A calculated field added to an in-memory table whose data set is made: the table is closed,
// its definitions become persistent fields and a calculated real-number field of the given name
// joins them. The caller sets OnCalcFields and opens the table.
#pragma once

#include "grid/memtable/memtablevz.h"

inline TFloatField* AddCalculatedFloatField(TMemTableVz* Table, const String& Name) {
    Table->Close();
    for (int i = 0; i < Table->FieldDefs()->Count(); ++i) Table->FieldDefs()->Items(i)->CreateField(Table);
    TFloatField* field = New<TFloatField>(Table);
    field->SetFieldName(Name);
    field->SetFieldKind(fkCalculated);
    field->SetDataSet(Table);
    return field;
}

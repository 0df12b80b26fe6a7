// Lets the axis layer's lookup definitions read another row of an in-memory table in place, and
// the data grid's lookup definition of a column with its cache of the texts of the rows it showed.
#pragma once

#include "grid/axis/lookupdatavz.h"

#include <functional>
#include <vector>

class TColumnVz;

// Installs the in-memory table's instant read as the lookup definitions' row reader. The
// application's start-up calls it once; a data set that is not an in-memory table is not read.
void RegisterLookupRowReaderVz();

// What happened to a row of the grid's view, for the cache below.
enum TLookupValuesChangeVz { lvcInsertedVz, lvcChangedVz, lvcDeletedVz, lvcResetVz };

// A data grid column's lookup definition. While the grid reads an in-memory table row by row, a
// lookup column's text is looked up once per row of the table's view and kept (LookupValues, one
// entry per view row, unassigned until the row is first shown): the grid passes the table's view
// events on, so that an inserted, changed, moved or deleted row moves or drops its entry, and any
// change of the list data set drops them all. A list tells of every text it changes: dropping them
// only marks the texts out of date, and they start over once, when they are next read.
class TDBGridColumnLookupDataVz : public TDBLookupDataVz {
    SDELKA_CLASS(TDBGridColumnLookupDataVz, TDBLookupDataVz)
public:
    explicit TDBGridColumnLookupDataVz(TColumnVz* AColumn);
    // The grid reads the in-memory table's rows in place, so the texts are kept.
    bool LookupValuesCached() const;
    std::vector<Variant>& LookupValues();
    void UpdateLookupValuesCache(int RecordIndex, TLookupValuesChangeVz ChangeKind);
    // Every kept text out of date: the grid paints again.
    void LookupValuesChanged();
    // A row moved in the view: its entry moves with it.
    void MoveLookupValue(int FromIndex, int ToIndex);
    // Rereads the list and forgets every kept text; the grid paints again.
    void RefreshLookupData();
    // The kept text of view row Row of RowCount, read by Read when the row has none yet.
    String CachedText(int Row, int RowCount, const std::function<String()>& Read);

protected:
    void UpdateListFields() override;
    void ListDataChanged() override;

private:
    // Starts the kept texts over when they are out of date: one empty place per row of the view
    // while the lookup reads through the grid's in-memory table, else none.
    void TakeOutOfDate();
    TColumnVz* FColumn;
    std::vector<Variant> FLookupValues;
    bool FOutOfDate = false;
};

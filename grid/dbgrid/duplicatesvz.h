// The data grid's hidden repeated values as a feature of the grid: a cell of a column that hides
// duplicates shows nothing when the record above it on screen shows the same value, a run of equal
// values reads as one cell (the row lines inside the run take the cell's colour), and the first row
// on screen always shows its value, so a scroll repaints the rows whose neighbour above changed.
// The grid owns one and forwards its members of hidden values here; the feature sees the grid only
// through the host the grid gives it (IDBGridDuplicatesHostVz, implemented in duplicatesvz.cpp).
#pragma once

#include "platform/gui/graphics.h"
#include "platform/gui/types.h"
#include "platform/rtl/system.h"

#include <memory>

class TCanvas;
class TCustomDBGridVz;

class IDBGridDuplicatesHostVz {
public:
    virtual ~IDBGridDuplicatesHostVz();

    // ---- the columns (by data column)
    virtual int ColumnCount() = 0;
    virtual bool ColumnHidesDuplicates(int DataCol) = 0;
    // The text the column's cell shows for the record of the data row, made as a cell's is (the
    // row entered for reading meanwhile).
    virtual String CellText(int DataCol, int DataRow) = 0;
    // The column's handler turns a cell text into the value compared (false: no handler, the
    // texts themselves are compared); Same says whether the two texts' values are equal.
    virtual bool CompareByHandler(int DataCol, const String& A, const String& B, bool& Same) = 0;

    // ---- the rows
    virtual int TopRow() = 0;
    virtual int RowCount() = 0;
    virtual int DataRowToGridRow(int DataRow) = 0;
    virtual int InstantReadRecordCount() = 0;
    // Both data rows show records (a grouped grid's group rows and footers are never compared).
    virtual bool RowsShowRecords(int DataRow, int OtherDataRow) = 0;
    virtual void RepaintRow(int ARow) = 0;

    // ---- painting
    virtual bool RowLines() = 0;
    virtual TCanvas* Canvas() = 0;
};

// The host a grid gives its hidden repeated values (duplicatesvz.cpp).
std::unique_ptr<IDBGridDuplicatesHostVz> NewDBGridDuplicatesHostVz(TCustomDBGridVz& Grid);

class TDBGridDuplicatesVz {
public:
    explicit TDBGridDuplicatesVz(std::unique_ptr<IDBGridDuplicatesHostVz> Host);
    ~TDBGridDuplicatesVz();
    TDBGridDuplicatesVz(const TDBGridDuplicatesVz&) = delete;
    TDBGridDuplicatesVz& operator=(const TDBGridDuplicatesVz&) = delete;

    // Some column hides repeated values.
    bool HasHideDuplicatesColumns();
    // Whether the record before (CheckPrevRow) or after DataRow shows Text in the column; never
    // before the first row on screen, nor across a group row or group footer.
    bool CheckColumnDuplicateValues(int DataCol, int DataRow, bool CheckPrevRow, const String& Text);
    // Empties the cell's text and image when the record above repeats its value; whether the record
    // below repeats it. A blank cell, or one of a column that shows its repeated values, stays.
    bool HideDuplicateValue(int DataCol, int DataRow, bool BlankCell, String& Text, int& ImageIndex);
    // The row line under a cell whose value the record below repeats, in the cell's colour.
    void DrawDuplicateRowLine(const TRect& ARect, TColor Color);
    // The view scrolled by Distance rows: after a scroll down the new first row shows its value,
    // after a scroll up the old first row, now below the rows uncovered above it, hides it again.
    void InvalidateScrolledDuplicates(int Distance);

    // Held on the stack across a neighbour's value read or compared, which runs the application's
    // handlers: reads false from the moment the grid, and this feature with it, is freed; nothing
    // of either is touched then.
    class TAliveVz : public TStackMark {
    public:
        explicit TAliveVz(TDBGridDuplicatesVz& Duplicates) : TStackMark(Duplicates.FAlive) {}
    };

private:
    std::unique_ptr<IDBGridDuplicatesHostVz> FHost;
    IDBGridDuplicatesHostVz& H() { return *FHost; }
    TStackMark* FAlive = nullptr;  // the innermost read's mark, each outer one behind it
};

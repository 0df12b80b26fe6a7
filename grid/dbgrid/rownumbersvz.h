// The data grid's record numbers in painting as a feature of the grid: odd and even records in two
// colours by their number in the view the user sees, a row number in the indicator a point smaller
// than the grid's font, and the records count in the first footer row's indicator cell. The grid
// owns one and forwards its members here; the feature sees the grid only through the host the grid
// gives it (IDBGridRowNumbersHostVz, implemented in gridpaintvz.cpp).
#pragma once

#include "platform/gui/graphics.h"
#include "platform/gui/types.h"
#include "platform/rtl/system.h"

#include <memory>

class TCanvas;
class TCustomDBGridVz;
class TFont;

class IDBGridRowNumbersHostVz {
public:
    virtual ~IDBGridRowNumbersHostVz();

    // ---- odd and even records
    virtual TColor OddRowColor() = 0;
    virtual TColor EvenRowColor() = 0;
    // The link is active with a data set whose records are numbered (sequenced, or counted by the
    // sum list's virtual records); the number of the record being read as the sum list counts it.
    virtual bool DataActive() = 0;
    virtual bool RecordsNumbered() = 0;
    virtual int RecNo() = 0;

    // ---- the indicator
    virtual TCanvas* Canvas() = 0;
    virtual TFont* Font() = 0;
    // The option that shows record numbers is on; the scroll bar's panel shows the records count.
    virtual bool ShowRecNo() = 0;
    virtual bool PanelShowsRecordsInfo() = 0;
    virtual int RecordCount() = 0;
    // A record is being inserted at the first data row (its count is not final).
    virtual bool InsertingFirstRow() = 0;

    // ---- the indicator's row number
    // The data row is the current one, and a record is being inserted there.
    virtual bool IsCurrentDataRow(int DataRow) = 0;
    virtual bool Inserting() = 0;
    // The number of the record a data row shows (counted from 1), 0 when it shows none (a group
    // row, a group footer row, a row past the data).
    virtual int DataRowRecNo(int DataRow) = 0;
    // Every how many records a number is shown (1 and less: every record).
    virtual int RecNoShowStep() = 0;
};

// The host a grid gives its record numbers (gridpaintvz.cpp).
std::unique_ptr<IDBGridRowNumbersHostVz> NewDBGridRowNumbersHostVz(TCustomDBGridVz& Grid);

class TDBGridRowNumbersVz {
public:
    explicit TDBGridRowNumbersVz(std::unique_ptr<IDBGridRowNumbersHostVz> Host);
    ~TDBGridRowNumbersVz();
    TDBGridRowNumbersVz(const TDBGridRowNumbersVz&) = delete;
    TDBGridRowNumbersVz& operator=(const TDBGridRowNumbersVz&) = delete;

    // The odd or even colour of the record being read; false while the rows are not told apart (the
    // colours are equal, the link is inactive, the records have no numbers).
    bool OddEvenRowColor(TColor& AColor);
    // A row number (or the records count) in the indicator: a point smaller than the grid font, in
    // the canvas font's colour, centred.
    void WriteIndicatorNumber(const TRect& ARect, const String& Text);
    // The indicator's row number of a data row: the record's number on every step's record, the
    // first, the last and the current one, a mark between them (a dash half way between two marks
    // of an even step, a dot elsewhere), empty on a row that shows no record and on a record being
    // inserted.
    String IndicatorRecNoText(int DataRow);
    // The records count in the first footer row's indicator cell, unless the scroll bar's panel
    // tells it, nor while the only record is being inserted.
    void DrawIndicatorFooterRecordCount(const TRect& ARect);

private:
    std::unique_ptr<IDBGridRowNumbersHostVz> FHost;
    IDBGridRowNumbersHostVz& H() { return *FHost; }
};

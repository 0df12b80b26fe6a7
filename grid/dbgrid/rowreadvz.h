// Reading the record of any data row without moving the data set, an object the data grid owns:
// the data set's memory-table interface while the grid reads its rows through it (else the rows
// are the data link's buffer), whether the grid may take that interface (TryUseMemTableInt), the
// rows entered for reading, each with what to go back to, and the row painting holds entered for
// all of its cells. Grouping reads the rows of its tree through the same table (groupsgridvz.h).
#pragma once

#include <vector>

class IMemTableVz;
class TDataLink;

class TDBGridRowReadVz {
public:
    // The bound memory table (nil: the rows are read through the data link), and binding another;
    // the answer is the one bound before.
    IMemTableVz* MemTable() const { return FMemTable; }
    IMemTableVz* SetMemTable(IMemTableVz* Value);
    bool TryUseMemTable() const { return FTryUseMemTable; }
    void SetTryUseMemTable(bool Value) { FTryUseMemTable = Value; }

    // Enters a data row: the table's reading row, or the link's active record, moves there, and
    // what it was is kept. Leave goes back to the row entered before; false when none is entered.
    void Enter(int DataRow, TDataLink* Link);
    bool Leave(TDataLink* Link);
    // Before the bound table is let go (closed, freed or no longer used): the rows entered through
    // it are left there at once, and their Leave calls later only unwind.
    void LeaveMemTable();
    // Whether a data row holds the current record; while rows are entered through the link, its
    // active record is the row read, and the current one the first kept.
    bool IsCurrentRow(int DataRow, TDataLink* Link) const;

    // The row painting keeps entered for its cells (-1: none). Hold takes a row painting has
    // entered; ReleasePaintHeld forgets it and answers whether one was held (it is left then).
    int PaintHeldRow() const { return FPaintHeldRow; }
    void HoldForPaint(int DataRow) { FPaintHeldRow = DataRow; }
    bool ReleasePaintHeld();

    // Set while the grid asks the table for the records its view needs.
    bool Fetching = false;

private:
    IMemTableVz* FMemTable = nullptr;
    bool FTryUseMemTable = true;
    enum TEnteredVia { evLink, evMemTable, evLeft };
    struct TEnteredRow {
        int Saved;  // the link's active record or the table's reading row to go back to
        TEnteredVia Via;
    };
    std::vector<TEnteredRow> FSavedRows;
    int FPaintHeldRow = -1;
};

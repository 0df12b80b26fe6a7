// The data grid as the exchange formats see it. What is concerned follows the grid's selection (or
// the whole grid when asked): selected records, a rectangle of cells, selected columns, everything,
// or with nothing selected the current cell alone. As a source it walks those records over those
// columns, with the title row when the grid shows titles and the footer rows, whose totals and
// counts describe the exported records only. As a target it writes the same way: into the selected
// records, rectangle or columns; with nothing selected from the current record and column downward,
// appending the records that remain when the grid allows appending; into a record being inserted
// by inserting the rows in their order. ExportGridToStream and ImportGridFromStream hold the data set's
// controls and put the cursor back where it was.
#pragma once

#include "grid/addons/gridexchangevz.h"
#include "grid/dbgrid/columnsvz.h"
#include "grid/dbgrid/dbgridvz.h"
#include "grid/dbmodel/sumvaluevz.h"

#include <functional>
#include <vector>

class TDataSet;
class TDBGridVzSelectionRect;

enum TDBGridExchangeRoleVz { gxrExportVz, gxrImportVz };

class TDBGridExchangeVz : public IGridExchangeSourceVz, public IGridExchangeTargetVz {
public:
    // ForWholeGrid: every record of every visible column, whatever is selected. An import into the
    // whole grid clears the selection and writes from the first record on.
    TDBGridExchangeVz(TCustomDBGridVz* Grid, bool ForWholeGrid, TDBGridExchangeRoleVz Role);

    // The selection kind the exchange follows (gstNon when nothing is selected).
    TDBGridVzSelectionType Kind() const { return FKind; }
    // An export with nothing to write at all: no data, or nothing selected in an empty data set.
    bool NothingToExport() const { return FNothing; }
    const TColumnsVzList& Columns() const { return FCols; }

    int ColCount() const override { return FCols.Count(); }
    int RowCount() const override { return FRowCount; }
    bool HasTitles() const override;
    String Title(int Col) const override;
    int ColumnWidth(int Col) const override;
    String DisplayText(int Row, int Col) const override;
    Variant Value(int Row, int Col) const override;
    Variant TransferValue(int Row, int Col) const override;
    bool WideTextColumn(int Col) const override;
    bool PlainNumberFormat(int Col) const override;
    int FooterRowCount() const override;
    String FooterText(int FooterRow, int Col) const override;
    TGridExchangeLookVz TitleLook(int Col) const override;
    TGridExchangeLookVz CellLook(int Row, int Col) const override;
    TGridExchangeLookVz FooterLook(int FooterRow, int Col) const override;
    TColor GridColor() const override;
    std::vector<TGridExchangeTitleNodeVz> TitleChain(int Col) const override;
    TGridExchangeLookVz SuperTitleLook() const override;
    int TitleVertMargin() const override;
    int PixelsPerInch() const override;
    bool Flat() const override;
    String EditText(int Row, int Col) const override;
    bool TextOnlyCell(int Row, int Col, String& Text) const override;
    bool PrefersEditText(int Col) const override;
    bool FooterShowsValue(int FooterRow, int Col) const override;

    bool BeginRecord() override;
    void SetText(int Col, const String& Text) override;
    void SetValue(int Col, const Variant& Value) override;
    void EndRecord() override;
    // After the last record: several rows pasted into a record being inserted are all posted.
    void FinishImport();
    bool InsertMode() const { return FInsertMode; }
    // The import writes values rather than texts (see TDBGridVzImport::ImportsValues).
    void SetImportsValues(bool Value) { FImportsValues = Value; }

private:
    void GoToRow(int Row) const;
    // Back to the record current in the grid when the export began, where the grid's own footer
    // texts (a field's value) and its footer event read the data.
    void GoHome() const;
    int CountToTheEnd() const;
    // The column can take a text (AsValue false) or a value, and the record is in edit or insert.
    bool Writable(int Col, bool AsValue);
    // Whether some value of an imported row can reach the data: the data set and a column of the
    // import may be modified. A new record is made for a row only then, never an empty one.
    bool AnyWritableColumn();
    // Sums and counts of the footer cells over the exported records (a count takes null fields too).
    void AccumulateFooterValues() const;
    // The text of a sum or count footer cell over the exported records.
    String FormatFooterValue(int FooterRow, int Col) const;
    void FooterParams(int FooterRow, int Col, TFont* Font, TColor& Background, TAlignment& Alignment,
                      String& Text) const;
    void WithLines(TGridExchangeLookVz& Look, bool Horz, bool Vert) const;
    // The one font the cell and footer parameters are worked out in, cell after cell.
    TFont* ScratchFont() const;
    void PostIfEditing();
    // An import asks the user about a value the column refused, and while the question is open
    // the grid's window may close; an export runs the grid's cell and footer events and the data
    // set's scroll events, which may free the grid, close its data set or make its columns anew.
    // With the grid, its data set or a column taken gone, or the data set closed, the exchange
    // stops (EAbort) and touches none of them again.
    void CheckAlive() const;
    void FillCellParams(int Col, TColCellParamsVz& Params, TFont* Font) const;

    // for the call: an exchange is a local of the export or import
    TCustomDBGridVz* FGrid;
    TDataSet* FDataSet = nullptr;
    TWeakRef<TCustomDBGridVz> FGridAlive;
    TWeakRef<TDataSet> FDataSetAlive;
    TDBGridVzSelectionType FKind = gstNon;
    TColumnsVzList FCols;
    // The grid's columns when last seen whole, so that a check finds them unchanged at a glance.
    mutable std::vector<const void*> FGridColumns;
    bool FNothing = false;
    int FRowCount = 0;
    // The records in export order, unless every record is walked in data set order; for an import
    // the records to write, in order, taken before the first is written.
    std::vector<TBookmark> FRows;
    bool FWalkAll = false;
    // The exported row the data set stands on (-1: unknown, AtHome: the record current at the start).
    static constexpr int AtHome = -2;
    mutable int FRow = -1;
    TBookmark FHome;
    // Footer totals and counts over the exported records (footer row × column).
    mutable bool FFootersDone = false;
    mutable std::vector<TSumValueVz> FFooterValues;
    mutable TOwned<TFont> FScratchFont;
    // Import state.
    int FImported = 0;
    bool FInsertMode = false;
    bool FAppending = false;
    bool FImportsValues = false;
};

// The grid's records in the order it shows them (a grouped grid group by group, the records of shut
// groups too), from the first or from the record From on.
std::vector<TBookmark> GridRecordsInShownOrderVz(TCustomDBGridVz* Grid, TDataSet* DataSet, const TBookmark& From);
// The selected columns the grid shows, in the selection's order: a selected column hidden since
// is neither exported, written nor cleared.
TColumnsVzList GridSelectedColumnsVz(TCustomDBGridVz* Grid);
// The records of the grid's rectangle selection, top down as the grid shows them.
std::vector<TBookmark> GridRectangleRowsVz(TCustomDBGridVz* Grid, TDataSet* DataSet);
// The same as rows of the in-memory table's view, for the rectangle between the records Top and
// Bottom (the earlier and the later in the view), read without moving the cursor; none when the
// grid is over no in-memory table or either record is not in the view.
std::vector<int> GridRectangleViewRowsVz(TCustomDBGridVz* Grid, const TBookmark& Top, const TBookmark& Bottom);

// Writes what the grid has selected (everything with ForWholeGrid) in the format.
void ExportGridToStream(TDBGridVzExport* Export, TCustomDBGridVz* Grid, TStream* Stream, bool ForWholeGrid);
// Reads the stream into what the grid has selected (see above); the import's records are posted
// one by one, and a record whose write fails is cancelled. A table writing to the server takes
// them as one change (WriteAsOneChangeVz).
void ImportGridFromStream(TDBGridVzImport* Import, TCustomDBGridVz* Grid, TStream* Stream, bool ForWholeGrid);

// Runs Work, a paste or a clear that writes several records of DataSet, as one change. An in-memory
// table that writes each posted record through to the server at once (no cached updates, a driver
// of its own, no change of before waiting in its log) keeps the records Work posts in its change
// log and hands them to its driver in one apply, one transaction: the server takes all of them or
// none. On any failure, and when Work answers false (it stopped short: the grid or the table went),
// the table shows again what it held before, and the error's message says that nothing was written.
// A query or table of the server's own, which writes each posted record at once, runs Work in one
// transaction of its connection (unless the program has one open), committed at the end, rolled
// back on a failure, after which it reads its records again. Any other data set just runs Work.
void WriteAsOneChangeVz(TDataSet* DataSet, const std::function<bool()>& Work);

// The text of a number as the user typed or pasted it, ready for the field: blanks, the grouping
// separator and a currency sign (the locale's or the rouble's) go, nothing else is touched, so that
// "12.5" reaches a field expecting "," and is refused rather than read as 125.
String ImportedNumberTextVz(const String& Text);

// The data grid's text search over its cells, the default of the behaviour centre's locate. It
// reads and moves its grid only through ITextSearchGridVz, so it is built and tested without a
// window; the grid's filter host answers it (the dataset handlers that may search instead are in
// grid/dbgrid/datasethandlersvz.h).
#pragma once

#include "platform/db/db.h"
#include "platform/rtl/classes.h"

#include <functional>
#include <vector>

enum TLocateTextOptionVz {
    ltoCaseInsensitiveVz, ltoAllFieldsVz, ltoMatchFormatVz, ltoIgnoteCurrentPosVz, ltoStopOnEscapeVz,
    ltoInsideSelectionVz, ltoRestartAfterLastHitVz, ltoWholeWordsVz, ltoStopKeyMessageVz
};
using TLocateTextOptionsVz = TSet<TLocateTextOptionVz>;
enum TLocateTextDirectionVz { ltdUpVz, ltdDownVz, ltdAllVz };
enum TLocateTextMatchingVz { ltmAnyPartVz, ltmWholeVz, ltmFromBegingVz };
enum TLocateTextTreeFindRangeVz { lttInAllNodesVz, lttInExpandedNodesVz, lttInCurrentLevelVz, lttInCurrentNodeVz };

// The cell test a caller may give instead of the text comparison (Column: the grid's column index).
using TLocateTextCheckCellVz = std::function<void(int Column, bool& Found)>;

// What the text search reads and moves of its grid.
class ITextSearchGridVz {
public:
    virtual TDataSet* SearchDataSet() = 0;             // nullptr without data source or dataset
    virtual int SearchColumnCount() = 0;
    virtual bool SearchColumnVisible(int Index) = 0;
    // The column is shown and its values can be read as text (the behaviour centre decides).
    virtual bool SearchColumnReadable(int Index) = 0;
    // The display text (else the edit text) of the column's field in the current record.
    virtual String SearchCellText(int Index, bool DisplayText) = 0;
    virtual int STFilterColumnOfField(const String& FieldName) = 0;  // -1 when none
    virtual int SelectedIndex() = 0;
    virtual void SetSelectedIndex(int Value) = 0;
    virtual bool SearchPanelActive() = 0;
    virtual int SearchPanelFoundColumnIndex() = 0;
    virtual void SetSearchPanelFoundColumnIndex(int Value) = 0;
    virtual bool RowSelectOption() = 0;                // dgRowSelect in Options
    // The grid's selection: rows (bookmarks in list order), a rectangle (column range and the
    // bookmarks of its top and bottom rows) or columns (their indexes).
    enum TSelectionKindVz { gskNoneVz, gskRowsVz, gskRectVz, gskColumnsVz };
    virtual TSelectionKindVz SelectionKind() = 0;
    virtual std::vector<TBookmark> SelectedRows() = 0;
    virtual void SelectedRect(int& LeftCol, int& RightCol, TBookmark& TopRow, TBookmark& BottomRow) = 0;
    virtual std::vector<int> SelectedColumns() = 0;
    // The records of the rectangle top down when the grid shows them in an order of its own
    // (grouped); empty when the data set's order from TopRow to BottomRow is the grid's.
    virtual std::vector<TBookmark> SelectedRectRows() { return {}; }
    // All the records top down as the grid shows them when that is an order of its own (grouped);
    // empty when the data set's order is the grid's.
    virtual std::vector<TBookmark> ShownRows() { return {}; }
    virtual void SaveBookmark() = 0;
    virtual void RestoreBookmark() = 0;
    // The stop checks of a long search: an Escape key-down waiting for the grid's window (taken
    // from the queue), any key-down waiting for the focused window (left there).
    virtual bool TakeEscapePending() = 0;
    virtual bool KeyPending() = 0;
    // The component a handler run by a record move or a cell test may free (the grid, with this
    // interface): the search ends there without touching it again. nullptr: none to watch.
    virtual TComponent* SearchGridComponent() { return nullptr; }

protected:
    virtual ~ITextSearchGridVz();
};

// Searches the grid's cells for Text. Found: the dataset stays on the found record and the found
// column is marked (the search panel's FoundColumnIndex while it is active, else SelectedIndex);
// not found: the grid's position is put back. TimeOut in milliseconds, 0 for none.
bool LocateTextInGrid(ITextSearchGridVz* Grid, const String& FieldName, const String& Text,
                      TLocateTextOptionsVz Options, TLocateTextDirectionVz Direction,
                      TLocateTextMatchingVz Matching, int TimeOut, const TLocateTextCheckCellVz& CheckCell);

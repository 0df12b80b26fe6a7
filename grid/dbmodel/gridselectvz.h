// What a data grid has selected: a set of records (bookmarks), a rectangle of cells between two
// (column, record) corners, a set of columns, or everything. Keyboard and mouse change it, painting
// asks it whether a cell is selected, copying reads it. The selection reaches its grid only through
// ISelectionHostGridVz, so it is built and tested without a window; the grid answers it
// (grid/dbgrid/selectionhostvz.h) and keeps what the selection covers on the screen.
#pragma once

#include "grid/core/bmlistvz.h"
#include "grid/dbmodel/columnslistvz.h"
#include "platform/rtl/gridcoords.h"
#include "platform/rtl/lists.h"

#include <utility>
#include <vector>

class IMemTableVz;
class TBookmarkListVz;
class TDBGridVzSelection;
class TObjectListVz;
class TDBGridVzSelectionRect;

enum TDBGridVzSelectionType { gstRecordBookmarks, gstRectangle, gstColumns, gstAll, gstNon };
using TDBGridVzAllowedSelections = TSet<TDBGridVzSelectionType, 8>;

// A cell named by column index (-1 = none) and record bookmark (empty = none).
struct TDBCell {
    int Col = -1;
    TBookmark Row;
};

// What a selection covers, in the data's terms, for the grid to place on its cells: the selected
// records, the cells from column LeftCol to RightCol between the records TopRow and BottomRow
// (gstRectangle), the columns from LeftCol to RightCol (gstColumns), or everything.
struct TSelRangeVz {
    explicit TSelRangeVz(TDBGridVzSelectionType AKind, int ALeftCol = -1, int ARightCol = -1, TBookmark ATopRow = {},
                         TBookmark ABottomRow = {})
        : Kind(AKind), LeftCol(ALeftCol), RightCol(ARightCol), TopRow(std::move(ATopRow)), BottomRow(std::move(ABottomRow)) {}
    TDBGridVzSelectionType Kind = gstNon;
    int LeftCol = -1;
    int RightCol = -1;
    TBookmark TopRow;
    TBookmark BottomRow;
};

// What changed in a selection; the grid repaints what shows it.
struct TSelChangeVz {
    enum TWhat {
        scAll,         // anything may have changed
        scCurrentRow,  // the current record was marked or unmarked
        scColumn,      // the column of index Column was taken in or out
        scCells,       // the rectangle went from (WasAnchor, WasShift) to (Anchor, Shift)
        scKind         // the kind of the selection changed
    };
    explicit TSelChangeVz(TWhat AWhat = scAll, int AColumn = -1) : What(AWhat), Column(AColumn) {}
    TWhat What = scAll;
    int Column = -1;
    TDBCell WasAnchor;
    TDBCell WasShift;
    TDBCell Anchor;
    TDBCell Shift;
};

// What the selection asks of its grid: its data and columns, and the news of a change; the grid
// decides what to repaint and where a selection lies among its cells.
class ISelectionHostGridVz {
public:
    virtual TDBGridVzSelection* SelSelection() = 0;          // the grid's Selection
    virtual TBookmarkListVz* SelSelectedRows() = 0;          // the grid's SelectedRows
    virtual TDataSet* SelDataSet() = 0;                      // nullptr without data source or data set
    virtual bool SelDataLinkActive() = 0;
    virtual bool SelDestroying() = 0;
    // The grid's columns in their order.
    virtual int SelColumnCount() = 0;
    virtual ISelectionColumnVz* SelColumn(int Index) = 0;
    // The news: the selection changed (the grid's SelectionChanged, held back while updating);
    // what changed, to be repainted; the selection was cleared; a record was added to or taken
    // from SelectedRows.
    virtual void SelSelectionChanged() = 0;
    virtual void SelChanged(const TSelChangeVz& Change) = 0;
    virtual void SelCleared() = 0;
    virtual void SelRowsItemChanged(const TBookmark& Item, TListNotification Action) = 0;
    // The grid cells of a range; (-1,-1,-1,-1) when none of it can be placed.
    virtual TGridRect SelGridRect(const TSelRangeVz& Range) = 0;
    // The memory table the grid reads its rows from directly, nullptr when it reads the data set.
    virtual IMemTableVz* SelMemTable() { return nullptr; }
    // Which of two records the grid shows first (-1, 0, 1): the data set's bookmark order, or the
    // order of the rows when the grid shows its records in another one (grouped).
    virtual int SelCompareRows(const TBookmark& A, const TBookmark& B);
    // Where the grid shows its records in an order of its own, not the data set's (grouped): each
    // record's place in that order, by its index in SelMemTable (-1: none). Empty otherwise.
    virtual std::vector<int> SelShownRanks() { return {}; }
    // Deletes the records marked in SelectedRows (DeleteRecords does it): a grid that shows its
    // rows in an order of its own goes on with a row it showed, not with the record that follows
    // in the data set's order.
    virtual void SelDeleteRows(const std::function<void()>& DeleteRecords) { DeleteRecords(); }

protected:
    virtual ~ISelectionHostGridVz();
};

// The bookmarks of the records selected in a grid with dgMultiSelect; a change repaints the grid.
class TBookmarkListVz : public TBMListVz {
    SDELKA_CLASS(TBookmarkListVz, TBMListVz)
protected:
    explicit TBookmarkListVz(ISelectionHostGridVz* AGrid);
    ~TBookmarkListVz() override;

public:
    ISelectionHostGridVz* Grid() const { return FGrid; }
    TDataSet* GetDataSet() override;
    // Selecting the current row of an empty data set does nothing.
    void SetCurrentRowSelected(bool Value) override;
    void Invalidate() override;
    void Changed() override;
    void UpdateState() override;
    void AppendItem(const TBookmark& Item) override;
    void InsertItem(int Index, const TBookmark& Item) override;
    void DeleteItem(int Index) override;
    // Empties the list and the record references.
    void Clear() override;
    // The grid chooses the row it goes on with (ISelectionHostGridVz::SelDeleteRows).
    void Delete() override;
    void Assign(TBookmarkListVz* Rows);
    // Empties the list, then remembers the memory-table records Rows has marked, in the table's row
    // order, without moving its data set; nothing when Rows' grid does not read a memory table.
    void AssignAsBaseRef(TBookmarkListVz* Rows);
    // The records AssignAsBaseRef remembered (not owned: valid while they stay in their table).
    TObjectListVz* RowRefs() const { return FRowRefs.get(); }
    // The grid rectangle over the selected records now on screen, (-1, -1, -1, -1) when none is
    // or the grid shows no open data.
    TGridRect SelectionToGridRect();

private:
    void ItemChanged(const TBookmark& Item, TListNotification Action);
    ISelectionHostGridVz* FGrid;
    TOwned<TObjectListVz> FRowRefs;
};

// The rectangle part: from the anchor (where the rectangle started) to the shift cell (where it
// ends now). Rows are ordered by the data set's bookmark order.
class TDBGridVzSelectionRect : public TObject {
    SDELKA_CLASS(TDBGridVzSelectionRect, TObject)
protected:
    explicit TDBGridVzSelectionRect(ISelectionHostGridVz* AGrid) : FGrid(AGrid) {}
    ~TDBGridVzSelectionRect() override;

public:
    ISelectionHostGridVz* Grid() const { return FGrid; }
    const TDBCell& Anchor() const { return FAnchor; }
    const TDBCell& ShiftCell() const { return FShiftCell; }
    // The earlier / later row and the smaller / larger column; raise when the grid has no active data.
    TBookmark TopRow();
    TBookmark BottomRow();
    int LeftCol();
    int RightCol();
    // The records of the rectangle in DataSet, top to bottom, as the grid shows them: none when its
    // first or last record is no longer in the data (deleted, or hidden by a filter), since the grid
    // then shows no rectangle at all, and none when a scroll handler frees DataSet on the way.
    // Moves the cursor.
    std::vector<TBookmark> Rows(TDataSet* DataSet);
    void Clear();
    // Anchors a new rectangle at the cell, or (AddSel with an anchor) moves its far corner there.
    void Select(int ACol, const TBookmark& ARow, bool AddSel);
    bool DataCellSelected(int DataCol, const TBookmark& DataRow);
    // The grid cells the rectangle covers among the rows that can be placed; (-1,-1,-1,-1) when none.
    TGridRect SelectionToGridRect();
    void Assign(TDBGridVzSelectionRect* Source);

private:
    void CheckLinkActive(const char* Message) const;
    int CompareRows(const TBookmark& A, const TBookmark& B) const;
    TDBCell FAnchor;
    TDBCell FShiftCell;
    ISelectionHostGridVz* FGrid;
};

// The column part: the selected columns in ascending index order, with the Shift range's anchor.
class TDBGridVzSelectionCols : public TObject {
    SDELKA_CLASS(TDBGridVzSelectionCols, TObject)
protected:
    explicit TDBGridVzSelectionCols(ISelectionHostGridVz* AGrid) : FGrid(AGrid) {}
    ~TDBGridVzSelectionCols() override = default;

public:
    using TListVz = TRefListVz<ISelectionColumnVz>;
    int Count() const { return FList.Count(); }
    ISelectionColumnVz* Items(int Index) const { return FList.Items(Index); }
    int IndexOf(const ISelectionColumnVz* Column) const { return FList.IndexOf(Column); }
    const TListVz& List() const { return FList; }
    // The selected columns as the grid's own column class, which implements ISelectionColumnVz.
    template <class TCol> TCol* ItemAs(int Index) const { return static_cast<TCol*>(FList.Items(Index)); }
    template <class TCol> TRefListVz<TCol> ListAs() const {
        TRefListVz<TCol> r;
        for (ISelectionColumnVz* c : FList.Vector()) r.Add(static_cast<TCol*>(c));
        return r;
    }
    ISelectionColumnVz* Anchor() const { return FAnchor; }
    ISelectionColumnVz* ShiftCol() const { return FShiftCol; }
    void AddSorted(ISelectionColumnVz* Column);
    virtual void Clear();
    // Selects the column (AddSel keeps the others).
    void Select(ISelectionColumnVz* ACol, bool AddSel);
    // Adds the column, or takes it away when it is selected.
    void InvertSelect(ISelectionColumnVz* ACol);
    // Extends (or, when the anchor is unselected, unselects) the range from the anchor to the column.
    void SelectShift(ISelectionColumnVz* ACol);
    // Drops columns that left the grid and sorts by index.
    void Refresh();
    // A column leaving the grid leaves the selection and its Shift range.
    void ColumnDeleting(const ISelectionColumnVz* Column);
    TGridRect SelectionToGridRect();
    // Copies the list (used for the search filter's own selection).
    void AssignList(const TListVz& Source);

private:
    void RepaintColumn(ISelectionColumnVz* Column);
    void Changed();
    TListVz FList;
    ISelectionColumnVz* FAnchor = nullptr;
    ISelectionColumnVz* FShiftCol = nullptr;
    TListVz FShiftSelectedCols;
    ISelectionHostGridVz* FGrid;
};

class TDBGridVzSelection : public TObject {
    SDELKA_CLASS(TDBGridVzSelection, TObject)
protected:
    // AGrid may be nil: such a selection keeps its own record list.
    explicit TDBGridVzSelection(ISelectionHostGridVz* AGrid);
    ~TDBGridVzSelection() override;

public:
    // Held on the stack across a call that runs the grid's handlers (a change notice, a mark that
    // leaves the records' list): reads false from the moment the selection is freed with its grid,
    // and the call ends there without touching it again.
    class TAliveVz : public TStackMark {
    public:
        explicit TAliveVz(TDBGridVzSelection* Selection) : TStackMark(Selection->FAlive) {}
    };
    void BeforeDestruction() override;

    TDBGridVzSelectionCols* Columns() const { return FColumns; }
    ISelectionHostGridVz* Grid() const { return FGrid; }
    TDBGridVzSelectionRect* Rect() const { return FRect; }
    TBookmarkListVz* Rows() const;
    TDBGridVzSelectionType SelectionType() const { return FSelectionType; }
    void SetSelectionType(TDBGridVzSelectionType Value);

    void Clear();
    void SelectAll();
    bool DataCellSelected(int DataCol, const TBookmark& DataRow);
    TGridRect SelectionToGridRect();
    void Refresh();
    void UpdateState();
    void LinkActiveChanged(bool Active);
    void Assign(TDBGridVzSelection* Source);
    // As Assign, but records are kept as references to the source's records and a rectangle is not copied.
    void AssignAsBaseRef(TDBGridVzSelection* Source);
    void BeginUpdate() { ++FUpdateCount; }
    void EndUpdate();
    bool Updating() const { return FUpdateCount > 0; }
    virtual void SelectionChanged();

private:
    TDBGridVzSelectionCols* FColumns = nullptr;
    ISelectionHostGridVz* FGrid;
    TDBGridVzSelectionRect* FRect = nullptr;
    TDBGridVzSelectionType FSelectionType = gstRecordBookmarks;
    TBookmarkListVz* FBMList = nullptr;
    int FUpdateCount = 0;
    bool FSelectionChanged = false;
    TStackMark* FAlive = nullptr;  // the innermost TAliveVz held on this selection
};

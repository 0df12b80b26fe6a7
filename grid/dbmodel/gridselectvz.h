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

class TColumnVz;
class TCustomDBGridVz;
class TBookmarkListVz;
class TDBGridVzSelection;
class TDBGridVzSelectionRect;

enum TDBGridVzSelectionType { gstRecordBookmarks, gstRectangle, gstColumns, gstAll, gstNon };
using TDBGridVzAllowedSelections = TSet<TDBGridVzSelectionType, 8>;

// A cell named by column index (-1 = none) and record bookmark (empty = none).
struct TDBCell {
    int Col = -1;
    TBookmark Row;
};

// What the selection asks of its grid: its data, its columns, the grid's reactions to a change,
// and the grid cells a selection covers (the geometry stays with the grid).
class ISelectionHostGridVz {
public:
    virtual TCustomDBGridVz* SelGrid() = 0;                  // the grid itself (Grid())
    virtual TDBGridVzSelection* SelSelection() = 0;          // the grid's Selection
    virtual TBookmarkListVz* SelSelectedRows() = 0;          // the grid's SelectedRows
    virtual TDataSet* SelDataSet() = 0;                      // nullptr without data source or data set
    virtual bool SelDataLinkActive() = 0;
    virtual bool SelDestroying() = 0;
    // The grid's columns in their order.
    virtual int SelColumnCount() = 0;
    virtual TColumnVz* SelColumn(int Index) = 0;
    virtual int SelColumnIndex(TColumnVz* Column) = 0;
    virtual bool SelColumnVisible(TColumnVz* Column) = 0;
    // The grid's reactions: its SelectionChanged, a repaint of the whole grid, of the current row,
    // of a column, of what a rectangle covered and covers now, of the in-place editor; the editor
    // shown again after a Clear (dgAlwaysShowEditor); a record added to or taken from SelectedRows.
    virtual void SelSelectionChanged() = 0;
    virtual void SelInvalidate() = 0;
    virtual void SelRepaintCurrentRow() = 0;
    virtual void SelRepaintColumn(TColumnVz* Column) = 0;
    virtual void SelRepaintRectangle(const TDBCell& OldAnchor, const TDBCell& OldShift, const TDBCell& Anchor,
                                     const TDBCell& Shift) = 0;
    virtual void SelRepaintInplaceEditor() = 0;
    virtual void SelShowEditorAfterClear() = 0;
    virtual void SelRowsItemChanged(const TBookmark& Item, TListNotification Action) = 0;
    // The grid cells of the selected records; of the cells from LeftCol to RightCol between the
    // records Top and Bottom; of the columns of the two indexes; of the whole grid. (-1,-1,-1,-1)
    // when none of it can be placed.
    virtual TGridRect SelRowsGridRect() = 0;
    virtual TGridRect SelCellsGridRect(int LeftCol, int RightCol, const TBookmark& Top, const TBookmark& Bottom) = 0;
    virtual TGridRect SelColumnsGridRect(int FirstIndex, int LastIndex) = 0;
    virtual TGridRect SelAllGridRect() = 0;

protected:
    virtual ~ISelectionHostGridVz();
};

// The bookmarks of the records selected in a grid with dgMultiSelect; a change repaints the grid.
class TBookmarkListVz : public TBMListVz {
    SDELKA_CLASS(TBookmarkListVz, TBMListVz)
protected:
    explicit TBookmarkListVz(ISelectionHostGridVz* AGrid) : FGrid(AGrid) {}
    ~TBookmarkListVz() override = default;

public:
    TCustomDBGridVz* Grid() const { return FGrid ? FGrid->SelGrid() : nullptr; }
    TDataSet* GetDataSet() override;
    // Selecting the current row of an empty data set does nothing.
    void SetCurrentRowSelected(bool Value) override;
    void Invalidate() override;
    void Changed() override;
    void UpdateState() override;
    void AppendItem(const TBookmark& Item) override;
    void InsertItem(int Index, const TBookmark& Item) override;
    void DeleteItem(int Index) override;
    void Assign(TBookmarkListVz* Rows);

private:
    void ItemChanged(const TBookmark& Item, TListNotification Action);
    ISelectionHostGridVz* FGrid;
};

// The rectangle part: from the anchor (where the rectangle started) to the shift cell (where it
// ends now). Rows are ordered by the data set's bookmark order.
class TDBGridVzSelectionRect : public TObject {
    SDELKA_CLASS(TDBGridVzSelectionRect, TObject)
protected:
    explicit TDBGridVzSelectionRect(ISelectionHostGridVz* AGrid) : FGrid(AGrid) {}
    ~TDBGridVzSelectionRect() override;

public:
    TCustomDBGridVz* Grid() const { return FGrid ? FGrid->SelGrid() : nullptr; }
    const TDBCell& Anchor() const { return FAnchor; }
    const TDBCell& ShiftCell() const { return FShiftCell; }
    // The earlier / later row and the smaller / larger column; raise when the grid has no active data.
    TBookmark TopRow();
    TBookmark BottomRow();
    int LeftCol();
    int RightCol();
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
    int Count() const { return FList.Count(); }
    TColumnVz* Items(int Index) const { return FList.Items(Index); }
    int IndexOf(TColumnVz* Column) const { return FList.IndexOf(Column); }
    const TColumnsVzList& List() const { return FList; }
    TColumnVz* Anchor() const { return FAnchor; }
    TColumnVz* ShiftCol() const { return FShiftCol; }
    void AddSorted(TColumnVz* Column);
    virtual void Clear();
    // Selects the column (AddSel keeps the others).
    void Select(TColumnVz* ACol, bool AddSel);
    // Adds the column, or takes it away when it is selected.
    void InvertSelect(TColumnVz* ACol);
    // Extends (or, when the anchor is unselected, unselects) the range from the anchor to the column.
    void SelectShift(TColumnVz* ACol);
    // Drops columns that left the grid and sorts by index.
    void Refresh();
    // A column leaving the grid leaves the selection and its Shift range.
    void ColumnDeleting(TColumnVz* Column);
    TGridRect SelectionToGridRect();
    // Copies the list (used for the search filter's own selection).
    void AssignList(const TColumnsVzList& Source);

private:
    void RepaintColumn(TColumnVz* Column);
    void Changed();
    TColumnsVzList FList;
    TColumnVz* FAnchor = nullptr;
    TColumnVz* FShiftCol = nullptr;
    TColumnsVzList FShiftSelectedCols;
    ISelectionHostGridVz* FGrid;
};

class TDBGridVzSelection : public TObject {
    SDELKA_CLASS(TDBGridVzSelection, TObject)
protected:
    // AGrid may be nil: such a selection keeps its own record list.
    explicit TDBGridVzSelection(ISelectionHostGridVz* AGrid);
    ~TDBGridVzSelection() override;

public:
    TDBGridVzSelectionCols* Columns() const { return FColumns; }
    TCustomDBGridVz* Grid() const { return FGrid ? FGrid->SelGrid() : nullptr; }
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
};

// What the data grid's search needs of the grid it searches: the grid as the control it is built on
// (its window, focus, cells, current cell and record, its in-place editor), its columns and the
// in-memory table it reads through, the few options and layout facts the search follows, and the
// grid's own members the search calls, so that a descendant's overrides of them still take part.
// The grid gives its search one.
#pragma once

#include "grid/dbgrid/columnslistvz.h"
#include "grid/dbmodel/textsearchvz.h"
#include "platform/gui/graphics.h"
#include "platform/rtl/system.h"

#include <memory>
#include <vector>

class TCustomDBAxisGridVz;
class TCustomDBGridVz;
class TDBGridColumnsVz;
class TDBGridSearchPanelVz;
class TColumnVz;
class IMemTableVz;
class IDBGridCenterHostVz;
class IDBGridVzScrollBarExtraPanelVz;
class TCanvas;
class TStrings;
struct TCellTextLayoutVz;

class IDBGridSearchHostVz {
public:
    virtual ~IDBGridSearchHostVz();

    // ---- the grid
    // The grid as a control: window, focus, cells, the current cell, the data link and the editor.
    virtual TCustomDBAxisGridVz& Control() = 0;
    // The grid as the add-ons' routines and the application's events name it.
    virtual TCustomDBGridVz* Grid() = 0;
    virtual TDBGridColumnsVz* Columns() = 0;
    virtual TColumnsVzList VisibleColumns() = 0;
    virtual TColumnVz* FirstVisibleColumn() = 0;
    // The columns selected as whole columns now; empty with any other selection.
    virtual std::vector<TColumnVz*> SelectedColumns() = 0;
    // The in-memory table the grid reads through, nil without one.
    virtual IMemTableVz* MemTable() = 0;
    // The grid as the behaviour centre's text search sees it.
    virtual IDBGridCenterHostVz* FilterModels() = 0;
    // The horizontal scroll bar's extra panel the add-ons made, nil without them.
    virtual IDBGridVzScrollBarExtraPanelVz* ScrollBarExtraPanel() = 0;
    // The grid's search panel settings object, new (the grid's CreateSearchPanel).
    virtual TDBGridSearchPanelVz* CreateSearchPanel() = 0;

    // ---- its options
    virtual bool RowSelect() = 0;
    virtual bool AlwaysShowSelection() = 0;
    virtual bool InplaceSearchAllowed() = 0;
    // The in-place search is preferred to the editor; the editor always shows.
    virtual bool InplaceSearchPreferred() = 0;
    virtual bool AlwaysShowEditor() = 0;
    virtual bool FindDialogAllowed() = 0;

    // ---- its layout
    virtual int TopDataOffset() = 0;
    // The horizontal extent of a panel above the titles: the client width less the right margin
    // and the vertical scroll bar's panel (right to left: from where the grid's client stops,
    // mirrored).
    virtual void TopPanelExtent(int& Left, int& Right) = 0;
    // The room kept above the titles, and laying it out again (the search panel and the grouping
    // panel below it).
    virtual int TopIndent() = 0;
    virtual void UpdateTopIndent() = 0;
    // Brings the data column's cell of the current row into view.
    virtual void ScrollDataColIntoView(int DataCol) = 0;
    // The record a search moved to is the current row's, in the grid's reading of it.
    virtual void ShowFoundRecord() = 0;
    // The record the text search found is the current row of a grouped grid too.
    virtual void SyncGroupedRow() = 0;
    // After the in-place search: the editor shows again where the grid shows it on its own.
    virtual void RestoreAutoEditor() = 0;
    // The sums of the grid's sum list are counted again, where it is active.
    virtual void RecalcSums() = 0;

    // ---- what the grid does for the search (overridable members of the grid)
    // The search panel's test of the current record's cell: the application's event or the default.
    virtual void CheckCellHit(TColumnVz* Column, bool& Accept) = 0;
    virtual void GetCellTextForSearch(TColumnVz* Column, String& Text) = 0;
    virtual int PaintSearchHighlights(TColumnVz* Column, TCanvas* ACanvas, TColor HitColor, bool CaseInsensitive,
                                      bool WholeWords, bool BeginsWith, const String& SearchingText,
                                      const TCellTextLayoutVz& Layout, const TStrings* Strings) = 0;
    virtual void InplaceSearchTimeout() = 0;
    // The grid's text search (its LocateText, which a descendant may replace).
    virtual bool LocateText(const String& FieldName, const String& Text, TLocateTextOptionsVz Options,
                            TLocateTextDirectionVz Direction, TLocateTextMatchingVz Matching,
                            TLocateTextTreeFindRangeVz TreeFindRange, int TimeOut,
                            const TLocateTextCheckCellVz& CheckCell) = 0;
    virtual bool IsFindDialogShowAsModal() = 0;
    virtual void ShowFindDialog(const String& Text, bool Modal) = 0;
};

// The host a data grid gives its search (searchgridvz.cpp).
std::unique_ptr<IDBGridSearchHostVz> NewDBGridSearchHostVz(TCustomDBGridVz& Grid);

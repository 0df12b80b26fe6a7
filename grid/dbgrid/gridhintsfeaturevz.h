// The data grid's hints as a feature of the grid: the data column under the resting mouse, the
// pause before its hint (none over the cells whose columns, titles or footers ask for tool-tips,
// the application's handlers having their say first), the font of a cut title or footer text shown
// as a hint, and the sort marking of Ctrl+clicked titles ended by Ctrl's release or the focus going.
// The grid owns one and forwards its members here; the feature sees the grid only through the host
// the grid gives it (IDBGridHintsHostVz, implemented in gridhintsvz.cpp).
#pragma once

#include "platform/gui/graphics.h"
#include "platform/gui/gridtypes.h"
#include "platform/gui/types.h"

#include <memory>

class TColumnVz;
class TCustomDBGridVz;

class IDBGridHintsHostVz {
public:
    virtual ~IDBGridHintsHostVz();

    // ---- where the mouse rests
    virtual TGridCoord MouseCoord(int X, int Y) = 0;
    virtual int IndicatorOffset() = 0;
    virtual bool RowPanelMode() = 0;
    // The column of a data column, nil outside the columns.
    virtual TColumnVz* DataColumn(int DataCol) = 0;
    virtual int GridColToDataCol(int ACol) = 0;

    // ---- the pause
    // The grid's and then the column's OnHintShowPause; false when a handler freed the grid or the
    // column (the pause asked for stands then).
    virtual bool AskHintShowPause(const TPoint& P, const TGridCoord& Cell, TColumnVz* Column, int& Pause,
                                  bool& Handled) = 0;
    virtual int RowCount() = 0;
    virtual int TopDataOffset() = 0;
    virtual int TitleRowCount() = 0;
    // The grouping's grand-total rows shown above the column footers (0 without grouping).
    virtual int GroupFooterRowCount() = 0;
    // A button in the cell lies under the client point.
    virtual bool InCellButtonAt(const TGridCoord& Cell, TColumnVz* Column, const TPoint& P) = 0;
    virtual bool DataActive() = 0;

    // ---- sort marking
    // The title press's Ctrl+click marking ends: true when it was collecting.
    virtual bool EndTitleSortMarking() = 0;
    // The grid sorts by the sort markers (its handler may free the grid).
    virtual void SortMarkingChanged() = 0;
};

// The host a grid gives its hints (gridhintsvz.cpp).
std::unique_ptr<IDBGridHintsHostVz> NewDBGridHintsHostVz(TCustomDBGridVz& Grid);

class TDBGridHintsVz {
public:
    explicit TDBGridHintsVz(std::unique_ptr<IDBGridHintsHostVz> Host);
    ~TDBGridHintsVz();
    TDBGridHintsVz(const TDBGridHintsVz&) = delete;
    TDBGridHintsVz& operator=(const TDBGridHintsVz&) = delete;

    // The data column under a client point (nil elsewhere, and in row-panel mode) and its cell.
    TColumnVz* HintColumnAt(const TPoint& P, TGridCoord& Cell);
    // The pause before the hint of the cell under P: 0 over cells that show their cut text (a
    // footer, a data cell of an active link or a title without a hint of its own, whose column asks
    // for tool-tips), the pause asked for over anything else, a button in a cell, or where a handler
    // took the say.
    int HintShowPauseAt(const TPoint& P, int Pause);
    // The font a cut text is shown in as a hint: the text's own, in the hint's text colour (the
    // hint window reads it when it shows).
    TFont* TextHintFont(TFont* TextFont);
    // A pending Ctrl+click sort marking ends and sorts (Ctrl released or the focus gone); the
    // sorting's handler may free the grid, and this feature with it.
    void EndSortMarking();

private:
    std::unique_ptr<IDBGridHintsHostVz> FHost;
    IDBGridHintsHostVz& H() { return *FHost; }
    TFont FHintFont;
};

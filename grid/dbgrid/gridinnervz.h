// What the data grid's own objects ask of it beyond its public interface, through one adapter the
// grid befriends: its columns (the registered texts, the first visible column, the grid's own width
// writing), its grouping object and levels (their look changed), its style (a hot cell's colour),
// the floating title of a column being moved, its menus and edit actions (the selection copied to
// the clipboard), and the detail panel's settings (the panel at work that shows and hides it). The
// application and the add-ons see none of it.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

class TCanvas;
class TFont;
class TColumnVz;
class TCustomDBGridVz;
class TDBGridRowDetailVz;
class TDBGridGroupingViewVz;
class TGridHighlightTextParamsVz;
struct TRect;
using TColor = std::int32_t;  // the graphics unit's colour

class TDBGridInnerVz {
public:
    TDBGridInnerVz() = delete;
    // The texts the application has the grid highlight (a freed column leaves them).
    static const std::vector<TGridHighlightTextParamsVz*>& HighlightTextParams(const TCustomDBGridVz& G);
    static TColumnVz* FirstVisibleColumn(const TCustomDBGridVz& G);
    // The grid shows each record as a panel of columns on lines.
    static bool RowPanelMode(const TCustomDBGridVz& G);
    // The grid is writing column widths itself (layout or a reaction to sizing).
    static bool ColumnWidthsChanging(const TCustomDBGridVz& G);
    // The grid's group rows at work (groupingviewvz.h): a level's or the grouping's font or colour
    // changed tells them to repaint and measure the group rows again.
    static TDBGridGroupingViewVz& GroupingView(TCustomDBGridVz& G);
    // Grouping switched or its levels changed: the rows are built again under the open editor, and
    // what the user typed there and has not yet written to the field stays in the editor.
    static void RegroupKeepingTypedEdit(TCustomDBGridVz* G, const std::function<void()>& Regroup);
    // A data cell's colour on the hot row (or the hot cell alone) lightened toward the selection colour.
    static void HotTrackDataCellColor(TCustomDBGridVz& G, int DataCol, int DataRow, TColor& AColor);
    // The column's own title cell (its leaf caption under multi-level titles) drawn into any canvas.
    static void DrawColumnTitleTo(TCustomDBGridVz& G, TCanvas* C, const TRect& ARect, TColumnVz* Column);
    // The small font of a title's sort index, one pixel lower than the sort marker's 9-pixel image:
    // the same for measuring the title and for painting it.
    static void AssignSortIndexFont(TFont* F);
    // The display texts of the selected cells (the current cell without a selection) on the
    // clipboard, tab between cells, a line per record.
    static void CopySelectionToClipboard(TCustomDBGridVz& G);
    // The detail panel at work (detailpanelvz.h): its settings show and hide the panel through it.
    static TDBGridRowDetailVz* RowDetail(const TCustomDBGridVz& G);
};

// The grid's own state that the tests read and no caller needs: the mouse state, the hot spot, the
// pressed title, the standard text height and the title row height the layout computed, whether the
// rows are read through the memory table, the registered highlight texts, and the feature objects
// (the loading overlay, the tree area, record dragging, the detail panel) the tests drive on their own.
#pragma once

#include "grid/dbgrid/dbgridvz.h"
#include "grid/dbgrid/hottrackfeaturevz.h"
#include "grid/dbgrid/gridsizesvz.h"
#include "grid/dbgrid/mouseopsvz.h"

#include <vector>

class TDBGridVzTestAccess {
public:
    static TDBGridVzState MouseState(const TCustomDBGridVz* G) { return G->FMouseOps->State(); }
    static TColumnVz* HotTrackAxisBar(TCustomDBGridVz* G) { return G->HotTrackAxisBar(); }
    static int HotTrackEditButton(TCustomDBGridVz* G) { return G->FHotTrack->HotEditButton(); }
    static TRect RowselCheckboxRect(TCustomDBGridVz* G, int ARow) { return G->FHotTrack->RowselCheckboxRect(ARow); }
    static bool TitlePressed(const TCustomDBGridVz* G, int ACol) { return G->FMouseOps->TitlePressed(ACol); }
    static bool MemTableRowMode(const TCustomDBGridVz* G) { return G->MemTableRowMode(); }
    static int StdDefaultTextHeight(const TCustomDBGridVz* G) { return G->FSizes->StdDefaultTextHeight(); }
    static int TitleRowHeight(const TCustomDBGridVz* G) { return G->FSizes->TitleRowHeight(); }
    // What the copy key copies, its failures passed on.
    static void CopySelectionToClipboard(TCustomDBGridVz* G) { G->CopySelectionToClipboard(); }
    // The grid's feature objects the tests drive on their own.
    static TGridLoadingOverlayVz* LoadingOverlay(const TCustomDBGridVz* G) { return G->FLoadingOverlay.get(); }
    static TDBGridTreeAreaVz* TreeArea(const TCustomDBGridVz* G) { return G->FTreeArea.get(); }
    static TDBGridRecordDragVz* RecordDrag(const TCustomDBGridVz* G) { return G->FRecordDrag.get(); }
    static TDBGridRowDetailVz* RowDetail(const TCustomDBGridVz* G) { return G->FRowDetail.get(); }
    static const std::vector<TGridHighlightTextParamsVz*>& HighlightTextParams(const TCustomDBGridVz* G) {
        return G->FHighlightTextParams;
    }
};

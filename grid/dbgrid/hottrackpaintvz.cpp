// How the spot under the mouse and the typed search look: the cells of the hot row (or the hot
// cell alone) lightened toward the selection colour, the row-select check boxes of the indicator
// with the one under the mouse framed (a group with marked records shows a stack of two), and the
// letters typed in the in-place search drawn over the start of the current cell's text in the
// search colours.
#include "grid/dbgrid/dbgridvz.h"

#include "grid/axis/axisgridroutinesvz.h"
#include "grid/base/buttonpaintvz.h"
#include "grid/base/graphutilsvz.h"
#include "grid/core/valueutilsvz.h"
#include "grid/dbgrid/gridnavvz.h"
#include "grid/dbmodel/grouptreevz.h"
#include "platform/db/datasource.h"
#include "platform/gui/forms.h"

// ---- the hot row -------------------------------------------------------------------------------

void TCustomDBGridVz::HotTrackDataCellColor(int DataCol, int DataRow, TColor& AColor) {
    if (!FOptionsVz.Contains(dghHotTrack) || DataRow < 0) return;
    const TGridCoord hot = HotTrackCell();
    const int row = DataRowToGridRow(DataRow);
    // A record's panel is one grid cell: the cell under the mouse is the panel's hot column.
    const int col = RowPanelMode() ? hot.X : DataColToGridCol(DataCol);
    if (hot.Y != row || hot.X < FIndicatorOffset || !IsCellHotTrackable(col, row)) return;
    const bool underMouse = RowPanelMode() ? FHotColumn && FHotColumn->Index() == DataCol : col == hot.X;
    const TColor own = AColor;
    const TColor lit = MixAndLightenColor(own, FStyle ? FStyle->GetSelectionColor() : clHighlight, true);
    const bool rowSelect = FOptions.Contains(dgRowSelect);
    if (FOptionsVz.Contains(dghRowHighlight) || rowSelect) {
        // The whole row is lit; the cell under the mouse stands out brighter than its neighbours.
        AColor = !underMouse || rowSelect ? BlendColorsVz(lit, own, 170.667) : lit;
    } else if (underMouse) {
        AColor = lit;
    }
}

// ---- the indicator's row-select check boxes ----------------------------------------------------

void TCustomDBGridVz::DrawRowselCheckbox(int ARow, const TRect& ARect) {
    if (!FIndicatorOptions.Contains(gioShowRowselCheckboxesVz) || !DataSetActive()) return;
    const int dataRow = ARow - TopDataOffset();
    if (dataRow < 0 || ARow >= RowCount() || dataRow >= InstantReadRecordCount() || DataLink()->DataSet()->IsEmpty())
        return;
    TRect box = RowselCheckboxRect(ARow);
    box.Top = ARect.Top;
    box.Bottom = ARect.Bottom;
    if (box.Width() <= 0 || box.Height() <= 0) return;
    CenterCheckBoxRect(box);
    TCanvas* c = Canvas();
    if (TGroupDataTreeNodeVz* node = GroupDataNodeOfRow(dataRow); node && node->NodeType() != dntDataSetRecordVz) {
        // A group whose records are partly or all marked: a stack of two boxes, the front one
        // grayed or checked. Footers and groups with nothing marked have none.
        if (node->NodeType() != dntDataGroupVz) return;
        const TCheckBoxState state = node->ChildSelectionState();
        if (state == cbUnchecked) return;
        TRect back = box, front = box;
        back.Offset(1, 1);
        front.Offset(-1, -1);
        PaintCheckBox(c, back, c->Brush()->Color(), Flat(), cbUnchecked);
        PaintCheckBox(c, front, c->Brush()->Color(), Flat(), state);
        return;
    }
    bool selected = false;
    if (IsCurrentDataRow(dataRow)) {
        selected = SelectedRows()->CurrentRowSelected();
    } else {
        InstantReadEnterRow(dataRow);
        try {
            selected = SelectedRows()->CurrentRowSelected();
        } catch (...) {
            InstantReadLeaveRow();
            throw;
        }
        InstantReadLeaveRow();
    }
    PaintCheckBox(c, box, c->Brush()->Color(), Flat(), selected ? cbChecked : cbUnchecked);
    // The box under the mouse is framed in the selection colour.
    const TGridCoord hot = HotTrackCell();
    if (hot.X != 0 || hot.Y != ARow || FIndicatorOffset == 0 || HotTrackEditButton() != 0) return;
    const TColor brush = c->Brush()->Color();
    c->Brush()->SetColor(FStyle ? FStyle->GetSelectionColor() : clHighlight);
    c->FrameRect(box);
    c->Brush()->SetColor(brush);
}

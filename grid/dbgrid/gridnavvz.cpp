// Moving over records (also over the rows of a grouped grid), cancelling an edit, the start and end
// flags, the filter drop-down button of a title cell and the two small settings objects.
#include "grid/dbgrid/gridnavvz.h"

#include "grid/dbgrid/dbgridvz.h"
#include "grid/dbgrid/groupingviewvz.h"
#include "grid/dbgrid/celleditvz.h"
#include "grid/dbgrid/filterrowfeaturevz.h"
#include "grid/base/buttonpaintvz.h"
#include "grid/core/gridenvvz.h"
#include "grid/base/buttonsvz.h"
#include "grid/dbmodel/columnfiltervz.h"
#include "grid/dbmodel/grouptreevz.h"
#include "grid/memtable/memtablevz.h"
#include "platform/db/datasource.h"
#include "platform/gui/forms.h"
#include "platform/gui/menus.h"
#include "platform/gui/stdctrls.h"

#include <algorithm>

namespace {
struct TGridNavSettingsVz {
    int InplaceSearchTimeOut = 1500;
    TColor InplaceSearchColor = clYellow;
    TColor InplaceSearchTextColor = clBlack;
    TDBGridVzSelectionRoutine CopySelection, CutSelection, PasteSelection, DeleteSelection;
};
TGridNavSettingsVz& GridNavSettingsVz() {
    return GridEnvironmentVz().Part<TGridEnvironmentValuesVz<TGridNavSettingsVz>>();
}
}  // namespace

int& DBGridVzInplaceSearchTimeOut = GridNavSettingsVz().InplaceSearchTimeOut;
TColor& DBGridVzInplaceSearchColor = GridNavSettingsVz().InplaceSearchColor;
TColor& DBGridVzInplaceSearchTextColor = GridNavSettingsVz().InplaceSearchTextColor;

TDBGridVzSelectionRoutine& DBGridVzCopySelectionRoutine = GridNavSettingsVz().CopySelection;
TDBGridVzSelectionRoutine& DBGridVzCutSelectionRoutine = GridNavSettingsVz().CutSelection;
TDBGridVzSelectionRoutine& DBGridVzPasteSelectionRoutine = GridNavSettingsVz().PasteSelection;
TDBGridVzSelectionRoutine& DBGridVzDeleteSelectionRoutine = GridNavSettingsVz().DeleteSelection;

// ---- settings objects --------------------------------------------------------------------------

void TDBGridVzIndicatorTitle::SetDropdownMenu(TPopupMenu* Value) {
    if (FDropdownMenu == Value) return;
    FDropdownMenu = Value;
}

void TDBGridVzIndicatorTitle::SetShowDropDownSign(bool Value) {
    if (FShowDropDownSign == Value) return;
    FShowDropDownSign = Value;
    if (FGrid && FGrid->HandleAllocated() && FGrid->ColCount() > 0 && FGrid->RowCount() > 0)
        FGrid->RepaintCell(0, 0);
}

void TDBGridVzIndicatorTitle::Assign(TPersistent* Source) {
    if (auto* s = dynamic_cast<TDBGridVzIndicatorTitle*>(Source)) {
        SetDropdownMenu(s->FDropdownMenu);
        SetShowDropDownSign(s->FShowDropDownSign);
        FTitleButton = s->FTitleButton;
        FUseGlobalMenu = s->FUseGlobalMenu;
        return;
    }
    TPersistent::Assign(Source);
}

void TDBGridVzPopupMenuParams::Assign(TPersistent* Source) {
    if (auto* s = dynamic_cast<TDBGridVzPopupMenuParams*>(Source)) {
        FUseGlobalMenu = s->FUseGlobalMenu;
        FUseIndicatorMenu = s->FUseIndicatorMenu;
        FBuildMenuOnPopup = s->FBuildMenuOnPopup;
        return;
    }
    TPersistent::Assign(Source);
}

TDBGridVzNavStateVz* TCustomDBGridVz::Nav() {
    if (!FNav) FNav = std::make_unique<TDBGridVzNavStateVz>();
    return FNav.get();
}

TDBGridVzIndicatorTitle* TCustomDBGridVz::IndicatorTitle() { return FIndicatorTitle.get(); }

TDBGridVzPopupMenuParams* TCustomDBGridVz::PopupMenuParams() { return FPopupMenuParams.get(); }

TDBGridVzEditActions TCustomDBGridVz::EditActions() { return FEditActions; }

void TCustomDBGridVz::SetEditActions(TDBGridVzEditActions Value) { FEditActions = Value; }

// ---- moving ------------------------------------------------------------------------------------

int TCustomDBGridVz::MoveBy(int Distance) {
    if (!DataLink() || !DataLink()->Active()) return 0;
    // An open detail panel belongs to the record under it: it closes before the move, and a
    // handler that keeps it open keeps the record too.
    if (Distance != 0 && FRowDetailPanel && FRowDetailPanel->Visible()) {
        // The hiding's handler may free the grid (a window closed by it): nothing moves then.
        const TWeakRef<TCustomDBGridVz> self(this);
        FRowDetailPanel->SetVisible(false);
        if (!self || FRowDetailPanel->Visible()) return 0;
    }
    if (GroupingWorks()) return GroupDataMoveBy(Distance, false);
    return DataLink()->MoveBy(Distance);
}

bool TCustomDBGridVz::Eof() {
    if (!DataLink() || !DataLink()->Active()) return true;
    if (GroupingWorks()) return Nav()->GroupListEof && Nav()->GroupListEdgeRow == Row();
    return DataLink()->DataSet()->Eof();
}

bool TCustomDBGridVz::Bof() {
    if (!DataLink() || !DataLink()->Active()) return true;
    if (GroupingWorks()) return Nav()->GroupListBof && Nav()->GroupListEdgeRow == Row();
    return DataLink()->DataSet()->Bof();
}

bool TCustomDBGridVz::CanSelectCell(int ACol, int ARow) {
    if (!TCustomDBAxisGridVz::CanSelectCell(ACol, ARow)) return false;
    if (ACol < 0 || ARow < 0 || ACol >= ColCount() || ARow >= RowCount()) return true;
    int areaRow = 0, areaCol = 0;
    const TCellAreaTypeVz area = GetCellAreaType(ACol, ARow, areaRow, areaCol);
    if (area.VertType != vctSubTitleVz || area.HorzType != hctDataVz) return true;
    TColumnVz* column = areaCol >= 0 && areaCol < Columns()->Count() ? Columns()->Items(areaCol) : nullptr;
    return column && column->STFilter() && column->STFilter()->Visible();
}

// A new record that is the last of its group goes away by moving to the record before it, which
// ends the insert as a move does: with a record nobody typed into, the data set drops it; with a
// modified one the move would write it, so the edit is cancelled first and nothing is written.
void TCustomDBGridVz::CancelEditing() {
    TDataSet* ds = DataLink() ? DataLink()->DataSet() : nullptr;
    if (!ds || !ds->Active()) return;
    TGroupDataTreeNodeVz* node = FGroupingView->CurNode();
    const bool lastOfGroup = node && node->NodeType() == dntDataSetRecordVz && node->RecordNodeLastInGroup();
    if (node && ds->State() == dsInsert && lastOfGroup && !ds->Eof()) {
        TDBGridVzNavStateVz* n = Nav();
        n->InternalUpdatingDatasetPos = true;
        // The data set's handlers of the cancel and of the move may free the grid (a window closed
        // by them): nothing of it is touched then.
        const TWeakRef<TCustomDBGridVz> self(this);
        try {
            ds->Cancel();
            if (self) ds->Prior();
        } catch (...) {
            if (self) {
                n->InternalUpdatingDatasetPos = false;
                SyncCurrentCellWithData(0);
            }
            throw;
        }
        if (!self) return;
        n->InternalUpdatingDatasetPos = false;
        SyncCurrentCellWithData(0);
        return;
    }
    ds->Cancel();
}

// ---- the filter button of a title cell -------------------------------------------------------

bool TCustomDBGridVz::GetTitleFilterButtonRect(const TPoint& P, TRect CellRect, TRect& ButtonRect) {
    int w = TitleFilterButtonWidthVz(*this);
    if (OptionsVz().Contains(dghFixed3D)) CellRect = TRect{CellRect.Left + 1, CellRect.Top + 1, CellRect.Right - 1,
                                                          CellRect.Bottom - 1};
    w = std::min(w, (CellRect.Right - CellRect.Left) / 2);
    ButtonRect = CellRect;
    if (UseRightToLeftAlignment()) ButtonRect.Right = ButtonRect.Left + w;
    else ButtonRect.Left = ButtonRect.Right - w;
    const int bh = InplaceEditorButtonHeight();
    if (bh > 0 && CellRect.Bottom - CellRect.Top > bh) {
        ButtonRect.Top = (CellRect.Top + CellRect.Bottom - bh) / 2;
        ButtonRect.Bottom = ButtonRect.Top + bh;
    }
    return P.X >= ButtonRect.Left && P.X < ButtonRect.Right && P.Y >= ButtonRect.Top && P.Y < ButtonRect.Bottom;
}

void TCustomDBGridVz::DataLinkEditingChanged() {
    const bool written = FCellEdit->TakeTextWritten();
    TCustomDBAxisGridVz::DataLinkEditingChanged();
    FCellEdit->EditingChanged(written);
    if (FOptions.Contains(dgIndicator) && FIndicatorOffset > 0 && HandleAllocated() && Row() < RowCount())
        RepaintCell(0, Row());
}

// The selection feature: its state, the kinds allowed, dropping it, the cell tests and the Shift
// range of records.
#include "grid/dbgrid/selectionfeaturevz.h"

#include "platform/db/db.h"

ISelectionFeatureHostVz::~ISelectionFeatureHostVz() = default;

TDBGridSelectionFeatureVz::TDBGridSelectionFeatureVz(std::unique_ptr<ISelectionFeatureHostVz> Host)
    : FHost(std::move(Host)) {}

TDBGridSelectionFeatureVz::~TDBGridSelectionFeatureVz() { Release(); }

void TDBGridSelectionFeatureVz::MakeSelection() {
    if (!FSelectedRows) FSelectedRows = NewOwned<TBookmarkListVz>(FHost.get());
    if (!FSelection) FSelection = NewOwned<TDBGridVzSelection>(FHost.get());
}

void TDBGridSelectionFeatureVz::Release() {
    FSelection.reset();
    FSelectedRows.reset();
}

void TDBGridSelectionFeatureVz::SetAllowedSelections(TDBGridVzAllowedSelections Value) {
    if (Value == FAllowedSelections) return;
    FAllowedSelections = Value;
    if (FSelection && FSelection->SelectionType() != gstNon && !Value.Contains(FSelection->SelectionType()))
        FSelection->Clear();
}

bool TDBGridSelectionFeatureVz::IsSelectionTypeAllowed(TDBGridVzSelectionType Kind) const {
    if (Kind == gstNon) return true;
    if (!FHost->SelMultiSelect() || !FAllowedSelections.Contains(Kind)) return false;
    if ((Kind == gstRectangle || Kind == gstColumns) && FHost->SelRowSelect()) return false;
    return true;
}

void TDBGridSelectionFeatureVz::ClearIfAllowed() {
    // The change is told to the application last: its handler may free the grid, this with it.
    FRange.Selecting = false;
    if (FHost->SelClearsOnMove() && FSelection) FSelection->Clear();
}

void TDBGridSelectionFeatureVz::Reset() {
    // Each mark that leaves is told to the application, whose handler may free the grid, this with it.
    if (FHost->SelMultiSelect() && FSelectedRows) {
        const TBMListVz::TAliveVz alive(FSelectedRows.get());
        FSelectedRows->Clear();
        if (!alive) return;
    }
    FRange.Selecting = false;
    if (FSelection && FSelection->SelectionType() != gstNon) {
        const TBMListVz::TAliveVz alive(FSelectedRows.get());
        FSelection->Clear();
        if (!alive) return;
        FHost->SelDropped();
    }
}

bool TDBGridSelectionFeatureVz::DataCellSelectedForPaint(int DataCol) {
    if (!FSelection || !FHost->SelMultiSelect()) return false;
    switch (FSelection->SelectionType()) {
    case gstNon: return false;
    case gstAll: return true;
    case gstColumns: return FSelection->DataCellSelected(DataCol, TBookmark());
    case gstRecordBookmarks:
        if (FSelectedRows->Count() == 0) return false;
        break;
    case gstRectangle: break;
    }
    // A group footer row shows no record: the marked records do not reach it.
    if (FHost->SelReadRowIsGroupFooter()) return false;
    TDataSet* ds = FHost->SelDataSet();
    return ds && FSelection->DataCellSelected(DataCol, ds->Bookmark());
}

bool TDBGridSelectionFeatureVz::OutsideDataCellSelected(bool InIndicator, bool InDataRows, int DataCol) {
    if (!FSelection) return false;
    const TDBGridVzSelectionType kind = FSelection->SelectionType();
    if (kind == gstAll) return true;
    if (InIndicator || InDataRows || kind != gstColumns) return false;
    if (DataCol < 0 || DataCol >= FHost->SelColumnCount()) return false;
    return FSelection->Columns()->IndexOf(FHost->SelColumn(DataCol)) >= 0;
}

bool TDBGridSelectionFeatureVz::DataRowCellSelected(bool InIndicator, const TBookmark& Bookmark, int DataCol) {
    if (!FSelection) return false;
    const TDBGridVzSelectionType kind = FSelection->SelectionType();
    if (kind == gstAll) return true;
    if (InIndicator) return kind == gstRecordBookmarks && FSelectedRows->IndexOf(Bookmark) >= 0;
    return DataCol >= 0 && DataCol < FHost->SelColumnCount() && FSelection->DataCellSelected(DataCol, Bookmark);
}

bool TDBGridSelectionFeatureVz::RangeBeforeStep(bool Extending, int Dir, bool OnRecordRow) {
    if (!Extending) {
        ClearIfAllowed();
        return false;
    }
    TDataSet* ds = FHost->SelDataSet();
    if (FRange.Selecting) {
        // Stepping back toward the anchor gives the row left behind its state from before the
        // range; stepping away marks the row reached.
        const int order = FHost->SelCompareRows(ds->Bookmark(), FRange.Anchor);
        if (order != 0 && (order > 0) != (Dir > 0)) {
            if (OnRecordRow) FSelectedRows->SetCurrentRowSelected(FRange.LeftValue());
            return false;
        }
        return true;
    }
    FRange.Anchor = ds->Bookmark();
    FRange.AnchorSelected = FSelectedRows->CurrentRowSelected();
    // The mark is told to the application, whose handler may free the grid, this with it.
    const TBMListVz::TAliveVz alive(FSelectedRows.get());
    FSelectedRows->SetCurrentRowSelected(FRange.ReachedValue());
    if (!alive) return false;
    FRange.Selecting = true;
    return true;
}

void TDBGridSelectionFeatureVz::RangeAfterStep(bool Reached, bool OnRecordRow) {
    if (Reached && OnRecordRow) FSelectedRows->SetCurrentRowSelected(FRange.ReachedValue());
}

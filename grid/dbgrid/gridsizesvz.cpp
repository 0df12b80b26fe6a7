// The data grid's sizes (gridsizesvz.h): the standard row height, the data rows given it, the
// footers' wrapping and the refit of the fitted columns.
#include "grid/dbgrid/gridsizesvz.h"

#include "grid/dbgrid/gridrecalcvz.h"

IDBGridSizesHostVz::~IDBGridSizesHostVz() = default;

TDBGridSizesVz::TDBGridSizesVz(std::unique_ptr<IDBGridSizesHostVz> Host) : FHost(std::move(Host)) {}

TDBGridSizesVz::~TDBGridSizesVz() = default;

void TDBGridSizesVz::UpdateStdDefaultRowHeight() {
    const int t = H().LineHeight();
    const int h = H().FullTextHeight();
    const int border = (H().Flat() ? 1 : 3) + H().RowLineWidth();
    int height;
    if (H().RowHeight() > 0 || H().RowLines() > 0) {
        height = H().RowHeight() + H().RowLines() * h;
        FStdDefaultTextHeight = h;
    } else {
        height = t + border;
        FStdDefaultTextHeight = t;
    }
    if (H().FitRowHeightToText() && t > 0) {
        height = FitRowHeightToTextVz(height, t, border);
        H().SetRowHeightAndLines(border, (height - border) / t);
    }
    FAllowWordWrap = H().Interlinear() + h < height;
    H().SetStdDefaultRowHeight(height);
    H().AskRowHeight();
}

void TDBGridSizesVz::SyncDataRowHeights() {
    if (H().ApplyGroupRowHeights()) return;  // the group rows' own heights
    if (H().FitRecordRowHeights()) return;   // each record's own height
    const int std = H().StdDefaultRowHeight();
    const int top = H().TopDataOffset();
    const int full = H().FullRowCount();
    if (H().RowCount() <= top || (H().RowHeights(top) == std && H().RowHeights(full - 1) == std)) return;
    const int detail = H().DetailPanelRow();
    for (int r = top; r < full; ++r)
        if (r != detail && H().RowHeights(r) != std) H().SetRowHeights(r, std);
}

bool TDBGridSizesVz::FooterWordWrapAllowed() { return H().StdDefaultRowHeight() >= 2 * H().CanvasLineHeight(); }

void TDBGridSizesVz::ScrollBarShowingChanged() {
    if (!H().FitsColumns() || H().GridClientWidth() == FFittedWidth) return;
    if (H().LoadingOrGoing()) return;
    // A layout pass at work drops a layout asked for meanwhile, and one asked for while the current
    // cell follows the record leaves the columns as they are: the refit waits for their end.
    FRefitPending = true;
    ApplyPendingAutoFit();
}

void TDBGridSizesVz::ApplyPendingAutoFit() {
    if (!FRefitPending || H().LayoutHeld()) return;
    FRefitPending = false;
    if (H().FitsColumns() && H().GridClientWidth() != FFittedWidth) H().LayoutChanged();
}

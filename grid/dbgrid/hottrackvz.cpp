// The grid's side of the spot under the mouse: which cells follow the mouse, the host it gives its
// hot-tracking feature (hottrackfeaturevz.h), its members of hot tracking that forward to it, and
// the row-select check boxes of the indicator with the one under the mouse framed (a group with
// marked records shows a stack of two).
#include "grid/dbgrid/dbgridvz.h"

#include "grid/base/buttonpaintvz.h"
#include "grid/base/toolsvz.h"
#include "grid/core/valueutilsvz.h"
#include "grid/dbgrid/dbgridfiltervz.h"
#include "grid/dbgrid/gridnavvz.h"
#include "grid/dbgrid/grouppanelfeaturevz.h"
#include "grid/dbgrid/hottrackfeaturevz.h"
#include "grid/dbgrid/rowpanelvz.h"
#include "grid/dbmodel/grouptreevz.h"
#include "platform/db/datasource.h"
#include "platform/gui/forms.h"

// ---- the host the grid gives its hot tracking --------------------------------------------------

class TDBGridHotTrackHostVz final : public IDBGridHotTrackHostVz {
public:
    explicit TDBGridHotTrackHostVz(TCustomDBGridVz& Grid) : G(Grid) {}
    ~TDBGridHotTrackHostVz() override;

    TGridCoord HotTrackCell() override { return G.HotTrackCell(); }
    // The call names the base class on purpose: the grid's own UpdateHotTrackInfo calls Track,
    // which calls this method, so an unqualified call would recurse without end.
    void TrackHotCell(int X, int Y) override { G.TCustomDBAxisGridVz::UpdateHotTrackInfo(X, Y); }
    int ColCount() override { return G.ColCount(); }
    int RowCount() override { return G.RowCount(); }
    int IndicatorOffset() override { return G.FIndicatorOffset; }
    int TopDataOffset() override { return G.TopDataOffset(); }
    TRect CellRect(int ACol, int ARow) override { return G.CellRect(ACol, ARow); }
    int DataRowToGridRow(int DataRow) override { return G.DataRowToGridRow(DataRow); }
    int DataColToGridCol(int DataCol) override { return G.DataColToGridCol(DataCol); }
    bool IsCellHotTrackable(int ACol, int ARow) override { return G.IsCellHotTrackable(ACol, ARow); }
    TColumnVz* GridColumn(int ACol) override {
        const int dataCol = G.GridColToDataCol(ACol);
        // With three columns, data indexes 0 to 2 give a column, while -1 and 3 give null, which
        // Track then keeps as the hot column.
        return dataCol >= 0 && dataCol < G.Columns()->Count() ? G.Columns()->Items(dataCol) : nullptr;
    }
    int ColumnDataCol(TColumnVz* Column) override { return Column->Index(); }
    // Y comes before X here, and both are plain ints, so the compiler will not notice a swapped
    // pair.
    int CellButtonIndexAtPos(int ACol, int ARow, int Y, int X, TColumnVz* Column) override {
        return G.GetCellButtonIndexAtPos(ACol, ARow, Y, X, Column);
    }
    // LayoutChanged asks this before it reads the last mouse position, and leaves the hot column
    // alone when the answer is false.
    bool AtRest() override { return G.HandleAllocated() && G.GridState() == gsNormalVz; }
    TPoint MouseMovePos() override { return G.FMouseMovePos; }
    bool PointerIsPlain() override { return Screen->Cursor() == crDefault; }

    bool HotTrackCells() override { return G.FOptionsVz.Contains(dghHotTrack); }
    bool RowHighlight() override { return G.FOptionsVz.Contains(dghRowHighlight); }
    bool RowSelect() override { return G.FOptions.Contains(dgRowSelect); }
    bool RowIndicatorShown() override { return G.FIndicatorOptions.Contains(gioShowRowIndicatorVz); }
    bool RowselCheckboxesShown() override { return G.FIndicatorOptions.Contains(gioShowRowselCheckboxesVz); }
    int RowselCheckboxesWidth() override { return G.RowselCheckboxesWidth(); }
    // Track repaints the titles on a true answer only when the pointer enters or leaves grid row
    // 0, for example from row 0 to row 3.
    bool TitleFilterButtonsFollowMouse() override {
        TSTDBGridVzFilter* f = G.FSTFilter.get();
        return G.FOptions.Contains(dgTitles) && f && f->Visible() && f->Location() == stflInTitleFilterVz &&
               f->FilterButtonDrawTime() == fbdtWhenRowHotVz;
    }
    TColor SelectionColor() override { return G.FStyle ? G.FStyle->GetSelectionColor() : clHighlight; }

    bool RowPanelMode() override { return G.RowPanelMode(); }
    // FRowPanels is used without a null test; Track and LayoutChanged come here only after
    // RowPanelMode() has returned true.
    TColumnVz* RowPanelColumnAt(int X, int Y) override { return G.FRowPanels->RowPanelColumnAt(X, Y); }
    // Column may be null: Track passes the previous hot column, which is null when the pointer was
    // over none.
    void InvalidateRowPanelCell(int ARow, TColumnVz* Column) override {
        G.FRowPanels->InvalidateRowPanelCell(ARow, Column);
    }

    void RepaintCell(int ACol, int ARow) override { G.RepaintCell(ACol, ARow); }
    void RepaintRow(int ARow) override { G.RepaintRow(ARow); }
    void InvalidateTitle() override { G.InvalidateTitle(); }

private:
    // Not owned: the grid must outlive this host.
    TCustomDBGridVz& G;
};

TDBGridHotTrackHostVz::~TDBGridHotTrackHostVz() = default;

std::unique_ptr<IDBGridHotTrackHostVz> NewDBGridHotTrackHostVz(TCustomDBGridVz& Grid) {
    return std::make_unique<TDBGridHotTrackHostVz>(Grid);
}

// ---- the grid's members of hot tracking --------------------------------------------------------

bool TCustomDBGridVz::IsCellHotTrackable(int ACol, int ARow) {
    // With dghHotTrack on, the answer is final here: titles and indicator count too, and only
    // negative coordinates are refused.
    if (FOptionsVz.Contains(dghHotTrack)) return ACol >= 0 && ARow >= 0;
    if (ACol >= 0 && ARow >= 0) {
        // The filter buttons of titles, and the indicator's marks and check boxes.
        if (FSTFilter && FSTFilter->Visible() && FSTFilter->Location() == stflInTitleFilterVz &&
            ARow == TitleRowCount() - 1)
            return true;
        // Without an indicator, column 0 is an ordinary column and is left to the base class.
        if (FIndicatorOffset > 0 && ACol == 0) return true;
    }
    return TCustomDBAxisGridVz::IsCellHotTrackable(ACol, ARow);
}

TColumnVz* TCustomDBGridVz::HotTrackAxisBar() { return FHotTrack->HotColumn(); }

bool TCustomDBGridVz::IsTitleFillThemed() {
    return FTitleParams->GetActualFillStyle() == cfstThemedVz && ThemesEnabledVz();
}

int TCustomDBGridVz::RowselCheckboxesWidth() {
    // A width of 0 makes RowselCheckboxRect collapse onto its right edge (Left equals Right), so
    // the hit test in Track can never succeed.
    if (!FIndicatorOptions.Contains(gioShowRowselCheckboxesVz) || !HandleAllocated()) return 0;
    TCanvas* c = GetScreenCanvasVz();
    c->Font()->Assign(Font());
    // The size must be set after Assign, which copies the grid font's size as well; a grid font of
    // size 9 is measured at 8.
    c->Font()->SetSize(Font()->Size() - 1);
    return c->TextWidth(u"0"_S) + CheckBoxSizeVz().cx;
}

void TCustomDBGridVz::UpdateHotTrackInfo(int X, int Y) {
    FGroupPanel->HotTrack(X, Y);
    // During an update lock the hot cell still moves, but Track is skipped, so the hot column and
    // button keep their last values.
    if (UpdateLock() > 0) {
        TCustomDBAxisGridVz::UpdateHotTrackInfo(X, Y);
        return;
    }
    // Track reads the old hot cell and then has the base find the new one; calling the base before
    // it would make both equal and hide the change.
    FHotTrack->Track(X, Y);
}


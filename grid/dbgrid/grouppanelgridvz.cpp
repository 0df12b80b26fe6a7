// The grid's side of the grouping panel: the host it gives the panel object, and its members that
// forward to that object.
#include "grid/dbgrid/dbgridvz.h"
#include "grid/dbgrid/gridsizesvz.h"
#include "grid/dbgrid/mouseopsvz.h"
#include "grid/dbgrid/detailpanelvz.h"
#include "grid/dbgrid/dbgridfilterhostvz.h"
#include "grid/dbgrid/filterrowfeaturevz.h"
#include "grid/dbgrid/gridcentervz.h"
#include "grid/dbgrid/grouppanelfeaturevz.h"
#include "grid/dbgrid/groupsgridvz.h"
#include "grid/dbgrid/searchpanelparamsvz.h"
#include "grid/dbgrid/selectionhostvz.h"
#include "grid/dbgrid/titledragwinvz.h"
#include "grid/dbgrid/titlepressvz.h"

// ---- the host the grid gives its grouping panel ------------------------------------------------

// The grid's friend for its mouse state, its press and the column move of its titles.
class TDBGridGroupPanelHostVz final : public IDBGridGroupPanelHostVz {
public:
    // Only the reference is stored, and each answer is fetched from the grid when the panel asks,
    // so nothing held here can go stale when the grid changes its columns, state or settings.
    explicit TDBGridGroupPanelHostVz(TCustomDBGridVz& Grid) : G(Grid) {}
    ~TDBGridGroupPanelHostVz() override;

    TCustomDBAxisGridVz& Control() override { return G; }
    TDBGridColumnsVz* Columns() override { return G.Columns(); }
    TDBGridVzDataGroupsVz* DataGrouping() override { return G.DataGrouping(); }
    TSTDBGridVzFilter* FilterSettings() override { return G.STFilter(); }
    TDBGridFilterRowVz* FilterRow() override { return G.FilterRow(); }
    // The grid's states other than these three come out as Other. The panel starts no press, drag
    // or hot box of its own from that value, which keeps it out of column moves, sizing and the
    // like.
    TGroupPanelMouseStateVz MouseState() override {
        switch (G.FMouseOps->State()) {
        case dgsNormal: return TGroupPanelMouseStateVz::Idle;
        case dgsGroupPanelTitleDown: return TGroupPanelMouseStateVz::BoxDown;
        case dgsGroupPanelTitleMoving: return TGroupPanelMouseStateVz::Moving;
        default: return TGroupPanelMouseStateVz::Other;
        }
    }
    // The reverse of MouseState, except that Other changes nothing: the panel can end its own
    // operations by setting Idle but cannot put the grid into one of the grid's states.
    void SetMouseState(TGroupPanelMouseStateVz Value) override {
        switch (Value) {
        case TGroupPanelMouseStateVz::Idle: G.FMouseOps->SetState(dgsNormal); break;
        case TGroupPanelMouseStateVz::BoxDown: G.FMouseOps->SetState(dgsGroupPanelTitleDown); break;
        case TGroupPanelMouseStateVz::Moving: G.FMouseOps->SetState(dgsGroupPanelTitleMoving); break;
        case TGroupPanelMouseStateVz::Other: break;  // the grid's own operations are its to start
        }
    }
    // Handed out by reference because the panel writes into it: its press sets DownPos, a title
    // dragged in sets MovePos, and the grid reads the same record.
    TDBGridMouseTrackVz& MouseTrack() override { return *G.FMouseTrack; }
    TDBGridTitlePressVz& TitlePress() override { return *G.FTitlePress; }
    // The move's origin is kept as a grid column, while the panel counts in data columns, so it is
    // converted here.
    int MovingTitleDataCol() override { return G.GridColToDataCol(G.FMoveFromIndex); }
    TFont* TitleFont() override { return G.TitleFont(); }
    int TitleRowHeight() override { return G.FSizes->TitleRowHeight(); }
    TDBGridTitleParamsVz* TitleParams() override { return G.TitleParams(); }
    TCustomImageList* TitleImages() override { return G.TitleImages(); }
    TDBGridVzStyle* Style() override { return G.Style(); }
    bool Fixed3DTitles() override { return G.OptionsVz().Contains(dghFixed3D); }
    int SearchPanelHeight() override { return G.SearchPanel() ? G.SearchPanel()->InGridVertCaptureSize() : 0; }
    bool GetTitleFilterButtonRect(const TPoint& P, TRect CellRect, TRect& ButtonRect) override {
        return G.GetTitleFilterButtonRect(P, CellRect, ButtonRect);
    }
    // The base class's member is named on purpose. The grid's own DrawTopOutBoundary forwards to
    // the panel, which calls this when it is hidden or for the strip above it, so a call to the
    // grid's member would recurse without end.
    void DrawPlainTopOutBoundary(const TRect& ARect) override { G.TCustomDBAxisGridVz::DrawTopOutBoundary(ARect); }
    // Goes through the grid's member although that one leads back to the panel's UpdateTopIndent;
    // this way an override in a descendant still runs when the panel lays itself out.
    bool UpdateTopIndent() override { return G.UpdateTopIndent(); }
    void StartGroupPanelTitleMoving() override { G.StartGroupPanelTitleMoving(); }
    void CheckButton(int DataCol, bool& Enabled) override { G.CheckButton(DataCol, Enabled); }
    void TitleBtnClick(int DataCol, TColumnVz* Column) override { G.TitleBtnClick(DataCol, Column); }
    void CancelMode() override { G.CancelMode(); }
    // Calls the base CancelMode and not the grid's, so that the panel can end the grid's column
    // move and then take the same title over as its own drag.
    void CancelTitleMove() override {
        G.FTitleDrag->Cancel();
        G.TCustomDBAxisGridVz::CancelMode();
    }
    // DataCol is a data column in both layouts. With row panels the press has to be recorded
    // first, as if the cell itself had been pressed at X, Y; otherwise the data column is turned
    // into a grid column for the ordinary title move.
    void StartColumnMove(int DataCol, int X, int Y) override {
        if (G.RowPanelMode()) {
            // Row panels move a column by dragging its cell.
            G.FMouseTrack->DownPos = TPoint(X, Y);
            G.FTitlePress->SetPressedDataCol(DataCol);
            G.StartRowPanelColumnMoving(DataCol);
            return;
        }
        G.StartColMoving(G.DataColToGridCol(DataCol), X, Y);
    }
    // Does nothing without a panel or with a hidden one. Hiding runs handlers, so callers must
    // check afterwards that the grid and their levels are still there.
    void HideRowDetailPanel() override {
        if (G.FRowDetailPanel && G.FRowDetailPanel->Visible()) G.FRowDetailPanel->SetVisible(false);
    }
    bool CanGroupByColumn(int DataCol) override {
        return DBGridVzCenter()->ColumnValueTypeIsComparable(G.FilterHost(), G.FilterHost()->STFilterColumn(DataCol));
    }
    void DropDownInTitleFilterList(TColumnVz* Column, const TRect& Rect) override {
        G.DropDownInTitleFilterList(Column, Rect);
    }

private:
    TCustomDBGridVz& G;  // owns the grouping panel that owns this host
};

// Out of line: the class's vtable has its one home here.
TDBGridGroupPanelHostVz::~TDBGridGroupPanelHostVz() = default;

// The host class is visible in this file alone; the caller owns the result and destroys it through
// the interface's virtual destructor.
std::unique_ptr<IDBGridGroupPanelHostVz> NewDBGridGroupPanelHostVz(TCustomDBGridVz& Grid) {
    return std::make_unique<TDBGridGroupPanelHostVz>(Grid);
}

// ---- the grid's members of the panel -----------------------------------------------------------

void TCustomDBGridVz::UpdateGroupPanel() { FGroupPanel->Update(); }

void TCustomDBGridVz::CalcGroupPanelRects() { FGroupPanel->CalcRects(); }

bool TCustomDBGridVz::UpdateTopIndent() { return FGroupPanel->UpdateTopIndent(); }

int TCustomDBGridVz::CalcFontLinesHeight(TFont* AFont, int Lines, int Extra) {
    return FGroupPanel->CalcFontLinesHeight(AFont, Lines, Extra);
}

void TCustomDBGridVz::DrawTopOutBoundary(TRect ARect) { FGroupPanel->DrawTopOutBoundary(ARect); }

void TCustomDBGridVz::DrawGroupPanelItem(const TRect& ARect, TDBGridVzDataGroupLevelVz* Level) {
    FGroupPanel->DrawItem(ARect, Level);
}

void TCustomDBGridVz::GetGroupPanelInsertPos(int X, int Y, int& Index, int& MarkerHeight, TPoint& MarkerPos) {
    FGroupPanel->GetInsertPos(X, Y, Index, MarkerHeight, MarkerPos);
}

void TCustomDBGridVz::GroupPanelMouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
    FGroupPanel->MouseDown(Button, Shift, X, Y);
}

void TCustomDBGridVz::StartGroupPanelTitleMoving() { FGroupPanel->StartTitleMoving(); }

void TCustomDBGridVz::GroupPanelMouseMove(TShiftState Shift, int X, int Y) { FGroupPanel->MouseMove(Shift, X, Y); }

void TCustomDBGridVz::GroupPanelDrop(TShiftState Shift, int X, bool Drop, int Y) {
    FGroupPanel->Drop(Shift, X, Drop, Y);
}

void TCustomDBGridVz::GroupPanelTitleClick() { FGroupPanel->TitleClick(); }

// The base class finishes the column move first, then a box dragged out of the panel is ungrouped,
// whatever the base answered. An ordinary title move has no moving box and passes through
// unchanged. The result is held in a local because ColumnDragEnded may run handlers that free the
// grid, so no member may be touched after it.
bool TCustomDBGridVz::EndColumnDrag(int& Origin, int& Destination, const TPoint& MousePt) {
    const bool result = TCustomDBAxisGridVz::EndColumnDrag(Origin, Destination, MousePt);
    FGroupPanel->ColumnDragEnded();
    return result;
}

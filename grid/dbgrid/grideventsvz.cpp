// The data grid's event relays: painting (data cells while the columns are the default ones, title
// parameters), the indicator title's press and menu, group footer values, the navigator of the
// scroll bar's panel, the moved view and the click on a cell handed to the behaviour centre.
#include "grid/dbgrid/dbgridvz.h"
#include "grid/dbgrid/drawtitleparamsvz.h"
#include "grid/dbgrid/filterrowfeaturevz.h"
#include "grid/dbmodel/groupfootersvz.h"
#include "grid/dbmodel/grouptreevz.h"
#include "grid/dbgrid/groupsgridvz.h"

void TCustomDBGridVz::DrawDataCell(const TRect& Rect, TField* Field, TGridDrawState State) {
    if (OnDrawDataCell) OnDrawDataCell(this, Rect, Field, State);
}

void TCustomDBGridVz::DoGetTitleParams(TDBGridDrawTitleCellParamsVz* Params) {
    if (OnGetTitleParams) OnGetTitleParams(this, Params);
}

void TCustomDBGridVz::IndicatorTitleMouseDown(const TGridCoord& Cell, TMouseButton Button, TShiftState Shift, int X,
                                              int Y) {
    bool processed = false;
    if (OnIndicatorTitleMouseDown) {
        // The handler may free the grid (a window closed by it): the press ends there.
        const TWeakRef<TCustomDBGridVz> self(this);
        OnIndicatorTitleMouseDown(this, Cell, processed, Button, Shift, X, Y);
        if (!self) return;
    }
    if (!processed) DefaultIndicatorTitleMouseDown(Cell, Button, Shift, X, Y);
}

void TCustomDBGridVz::BuildIndicatorTitleMenu(TPopupMenu*& PopupMenu) {
    if (OnBuildIndicatorTitleMenu) OnBuildIndicatorTitleMenu(this, PopupMenu);
    else DefaultBuildIndicatorTitleMenu(PopupMenu);
}

void TCustomDBGridVz::DefaultBuildIndicatorTitleMenu(TPopupMenu*& PopupMenu) {
    DBGridVzCenter()->BuildIndicatorTitleMenu(this, PopupMenu);
}

// ---- group footer values -----------------------------------------------------------------------

bool TCustomDBGridVz::DoDataGroupFooterAggregateValue(TColumnVz* Column, TGridDataGroupFooterVz* GroupFooter,
                                                      TGridDataGroupFooterColumnItemVz* FooterColumnItem,
                                                      Variant& AValue, TGroupDataTreeNodeVz* Node) {
    if (ComponentState().Contains(csLoading) || !FDataGrouping || !FDataGrouping->GroupDataTree()) return false;
    bool processed = false;
    // Either handler may free the grid, and its grouping, the footer item and its value with it:
    // the value is then said processed, so that nothing more is done to it, and the grid's handler
    // is not asked. (The grouping tree's mark: no cost for a handler run for every record.)
    const TGridGroupDataTreeVz::TAliveVz alive(FDataGrouping->GroupDataTree());
    if (Column && Column->OnDataGroupFooterAggregateValue)
        Column->OnDataGroupFooterAggregateValue(this, Column, GroupFooter, FooterColumnItem, AValue, Node, processed);
    if (!alive) return true;
    if (!processed && OnDataGroupFooterAggregateValue)
        OnDataGroupFooterAggregateValue(this, Column, GroupFooter, FooterColumnItem, AValue, Node, processed);
    return processed || !alive;
}

bool TCustomDBGridVz::DoDataGroupFooterFinalizeValue(TColumnVz* Column, TGridDataGroupFooterVz* GroupFooter,
                                                     TGridDataGroupFooterColumnItemVz* FooterColumnItem,
                                                     Variant& AValue) {
    if (ComponentState().Contains(csLoading) || !FDataGrouping || !FDataGrouping->GroupDataTree()) return false;
    bool processed = false;
    // As in the aggregating: a handler that frees the grid ends the value there.
    const TGridGroupDataTreeVz::TAliveVz alive(FDataGrouping->GroupDataTree());
    if (Column && Column->OnDataGroupFooterFinalizeValue)
        Column->OnDataGroupFooterFinalizeValue(this, Column, GroupFooter, FooterColumnItem, AValue, processed);
    if (!alive) return true;
    if (!processed && OnDataGroupFooterFinalizeValue)
        OnDataGroupFooterFinalizeValue(this, Column, GroupFooter, FooterColumnItem, AValue, processed);
    return processed || !alive;
}

bool TCustomDBGridVz::DoDataGroupFooterToDisplayText(TColumnVz* Column, TGridDataGroupFooterVz* GroupFooter,
                                                     TGridDataGroupFooterColumnItemVz* FooterColumnItem,
                                                     Variant& AValue, String& DisplayValue) {
    if (ComponentState().Contains(csLoading)) return false;
    bool processed = false;
    // Either handler may free the grid, and the footer item with it: the text is then said made,
    // so that nothing more is done with the item, and the grid's handler is not asked.
    const TWeakRef<TCustomDBGridVz> self(this);
    if (Column && Column->OnDataGroupFooterToDisplayText)
        Column->OnDataGroupFooterToDisplayText(this, Column, GroupFooter, FooterColumnItem, AValue, DisplayValue,
                                               processed);
    if (!self) return true;
    if (!processed && OnDataGroupFooterToDisplayText)
        OnDataGroupFooterToDisplayText(this, Column, GroupFooter, FooterColumnItem, AValue, DisplayValue, processed);
    return processed || !self;
}

// ---- navigator, view, clicks -------------------------------------------------------------------

void TCustomDBGridVz::NavigatorPanelButtonClick(TNavigateBtnVz Button, bool& Handled) {
    if (OnNavigatorPanelButtonClick) OnNavigatorPanelButtonClick(this, Button, Handled);
}

void TCustomDBGridVz::StartVisPosChanged(Int64 OldHorzPos, Int64 OldVertPos) {
    TCustomDBAxisGridVz::StartVisPosChanged(OldHorzPos, OldVertPos);
    // A view scrolled onto the table's last read record asks for more.
    if (MemTableInt()) FetchRecordsForView();
    // A grid on its way out (its data source let go) tells no one its view moved.
    if (OnTopLeftChanged && !ObjectDestroying() && !ComponentState().Contains(csDestroying)) {
        // The handler may free the grid (a window closed by it): nothing of it is touched after.
        const TWeakRef<TCustomDBGridVz> self(this);
        OnTopLeftChanged(this);
        if (!self) return;
    }
    // The filter row's editor goes with its cell when the view scrolls sideways.
    if (OldHorzPos != HorzAxis()->RolStartVisPos() && FFilterRow->FilterEditMode()) UpdateFilterEditor(false);
    // An open detail panel is a window of its own over the cells: it goes with its row.
    // Its size handler may free the grid too.
    if (FRowDetailPanel && FRowDetailPanel->Visible() && !FRowDetail->UpdateRowDetailPanelControl()) return;
    // The row now first on screen shows a value it may have hidden as a repeat.
    if (OldVertPos != TopRow() && HasHideDuplicatesColumns()) Invalidate();
}

void TCustomDBGridVz::DefaultCellMouseClick(const TGridCoord& Cell, TMouseButton Button, TShiftState Shift,
                                            const TPoint& InCellPos, const TPoint&) {
    DBGridVzCenter()->CellMouseClick(this, Cell, Button, Shift, InCellPos.X, InCellPos.Y);
}

// Out of line: each class's vtable and typeinfo have their home in this library.
TDBGridDrawTitleCellParamsVz::~TDBGridDrawTitleCellParamsVz() = default;

// The data grid's horizontal scroll-bar panel with its navigator.
#include "grid/addons/scrollbarpanelvz.h"

#include "grid/addons/searchpanelvz.h"
#include "grid/dbgrid/dbgridvz.h"

#include <algorithm>

// The navigator is made for both kinds of bar, so the other methods can use it without a null
// test; UpdateExtraPanel decides whether it shows.
TDBGridVzScrollBarPanelControl::TDBGridVzScrollBarPanelControl(TComponent* AOwner, TScrollBarKind AKind)
    : TGridScrollBarPanelControlVz(AOwner, AKind) {
    FExtraPanel = New<TDBGridVzNavigatorPanel>(this);
    FExtraPanel->SetName(u"ExtraPanel"_S);
    FExtraPanel->SetVisible(false);  // until the grid's settings show it
    FExtraPanel->SetFlat(true);
    FExtraPanel->SetParentColor(true);
    // The cast gives null when the owner is not a data grid.
    FExtraPanel->SetGrid(dynamic_cast<TCustomDBGridVz*>(AOwner));
    FExtraPanel->SetParent(this);
}

TDBGridVzScrollBarPanelControl::~TDBGridVzScrollBarPanelControl() = default;

// Brings the navigator in line with the grid's settings. Values are compared before most of them
// are set, so a call that changes nothing does not disturb the navigator.
void TDBGridVzScrollBarPanelControl::UpdateExtraPanel(bool Visible, TDataSource* DataSource, TColor BorderColor) {
    const bool show = Visible && Kind() == sbHorizontal;
    if (FExtraPanel->DataSource() != DataSource) FExtraPanel->SetDataSource(DataSource);
    FExtraPanel->SetBorderColor(BorderColor);
    if (auto* grid = dynamic_cast<TCustomDBGridVz*>(Owner())) {
        const TDBGridVzScrollBarPanel* settings = grid->HorzScrollBar()->ExtraPanel();
        UpdateNavigatorItems(settings->NavigatorButtons(), settings->VisibleItems());
    }
    // Showing or hiding the navigator changes the room left for the bar, so the two are laid out
    // again.
    if (FExtraPanel->Visible() != show) {
        FExtraPanel->SetVisible(show);
        Resize();
    }
    // The grid's count of records has settled by now (the grid asks after its sums changed).
    if (show) FExtraPanel->UpdateRecordsInfoPanel();
}

void TDBGridVzScrollBarPanelControl::UpdateNavigatorItems(TNavButtonSetVz Buttons, TGridSBItemsVz Items) {
    if (FExtraPanel->VisibleButtons() != Buttons) FExtraPanel->SetVisibleButtons(Buttons);
    if (FExtraPanel->VisibleItems() != Items) FExtraPanel->SetVisibleItems(Items);
}

// A control that is not a search panel is cast to null, which leaves the navigator with no search
// panel.
void TDBGridVzScrollBarPanelControl::SetExtraSearchPanelControl(TWinControl* Control) {
    FExtraPanel->SetSearchPanelControl(dynamic_cast<TSearchPanelControlVz*>(Control));
}

TWinControl* TDBGridVzScrollBarPanelControl::ExtraSearchPanelControl() { return FExtraPanel->SearchPanelControl(); }

void TDBGridVzScrollBarPanelControl::ResetExtraPanelWidth() { Resize(); }

// The info panels' text may change the navigator's width, so the layout follows.
void TDBGridVzScrollBarPanelControl::GridSelectionChanged() {
    if (Kind() == sbHorizontal) FExtraPanel->UpdateInfoPanels();
    Resize();
}

// The base class places the bar first, and the navigator's width is then taken off it. With a bar
// 300 wide at 0 and a navigator of 120, the bar ends up at 120 with a width of 180.
void TDBGridVzScrollBarPanelControl::Resize() {
    TGridScrollBarPanelControlVz::Resize();
    if (!FExtraPanel || !FExtraPanel->Visible() || !HandleAllocated()) return;
    TControlScrollBarVz* bar = ScrollBar();
    if (!UseRightToLeftAlignment()) {
        FExtraPanel->SetBounds(0, 0, FExtraPanel->Width(), Height());
        // The height is set before the width is worked out, and the width is read back only
        // afterwards.
        FExtraPanel->ResetWidth();
        const int w = FExtraPanel->Width();
        // Subtracts from the bar's present place and width, so it depends on the base Resize
        // having run just before. A navigator wider than the bar leaves a width of 0.
        bar->SetBounds(bar->Left() + w, bar->Top(), std::max(0, bar->Width() - w), bar->Height());
    } else {
        FExtraPanel->SetBounds(FExtraPanel->Left(), 0, FExtraPanel->Width(), Height());
        FExtraPanel->ResetWidth();
        const int w = FExtraPanel->Width();
        bar->SetBounds(0, bar->Top(), std::max(0, ClientWidth() - w), bar->Height());
        // From right to left the navigator stands after the bar: in a client width of 300 with a
        // navigator of 120, the bar takes 0 to 180 and the navigator starts at 180.
        FExtraPanel->SetBounds(bar->Width(), 0, w, Height());
    }
}

// The grid becomes the panel's owner, which is how the constructor and UpdateExtraPanel find it.
void RegisterDBGridVzScrollBarPanelVz() {
    DBGridVzCreateScrollBarPanelProc = [](TCustomDBGridVz* Grid) -> TGridScrollBarPanelControlVz* {
        return New<TDBGridVzScrollBarPanelControl>(Grid, sbHorizontal);
    };
}

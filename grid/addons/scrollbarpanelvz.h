// The data grid's horizontal scroll-bar panel with the navigator beside the scroll bar: the panel
// shortens the bar by the navigator's width, and takes the grid's search panel into the navigator
// when the panel stands there. RegisterDBGridVzScrollBarPanelVz at start-up gives every data grid
// made afterwards this panel.
#pragma once

#include "grid/addons/navigatorvz.h"
#include "grid/base/gridtoolctrlsvz.h"
#include "grid/dbgrid/textsearchgridvz.h"

class TDBGridVzScrollBarPanelControl : public TGridScrollBarPanelControlVz, public IDBGridVzScrollBarExtraPanelVz {
    SDELKA_CLASS(TDBGridVzScrollBarPanelControl, TGridScrollBarPanelControlVz)
protected:
    // AOwner is the grid.
    TDBGridVzScrollBarPanelControl(TComponent* AOwner, TScrollBarKind AKind);
    ~TDBGridVzScrollBarPanelControl() override;

public:
    // The navigator (shown for the horizontal kind only).
    TDBGridVzNavigatorPanel* ExtraPanel() const { return FExtraPanel; }

    // IDBGridVzScrollBarExtraPanelVz
    void DataSetChanged() override { FExtraPanel->UpdateButtonStates(); }
    void UpdateExtraPanel(bool Visible, TDataSource* DataSource, TColor BorderColor) override;
    void UpdateNavigatorItems(TNavButtonSetVz Buttons, TGridSBItemsVz Items) override;
    void SetExtraSearchPanelControl(TWinControl* Control) override;
    TWinControl* ExtraSearchPanelControl() override;
    void ResetExtraPanelWidth() override;
    void GridSelectionChanged() override;

protected:
    void Resize() override;

private:
    TDBGridVzNavigatorPanel* FExtraPanel = nullptr;  // owned
};

void RegisterDBGridVzScrollBarPanelVz();

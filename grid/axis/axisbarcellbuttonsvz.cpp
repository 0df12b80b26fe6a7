// The axis bar's in-cell buttons: their widths and heights, which buttons a cell draws, and what a
// click or press on one of them does.
#include "grid/axis/axisbardefvaluesvz.h"
#include "grid/axis/axisbarsvz.h"
#include "grid/axis/editbuttonsvz.h"
#include "grid/base/buttonpaintvz.h"
#include "grid/base/dropdownparamsvz.h"
#include "grid/base/toolsvz.h"
#include "grid/core/gridenvvz.h"
#include "platform/gui/forms.h"
#include "platform/gui/menus.h"

bool TAxisBarVz::UseInCellEditButtons() { return GetBarType() == ctGraphicData && !TextEditing(); }

int TAxisBarVz::EditButtonWidth(TEditButtonVz* Button) {
    if (Button->Width() != 0) return Button->Width();
    const bool flat = FGrid && FGrid->AxisGridFlat();
    if (!flat) return GetSystemMetrics(SM_CXVSCROLL);
    return DefaultEditButtonWidthVz() + (ThemesEnabledVz() ? 0 : 1);
}

int TAxisBarVz::GetMainEditButtonWidth() { return EditButtonWidth(FEditButton); }

int TAxisBarVz::EditButtonsWidth() {
    int w = 0;
    if (FEditButton->Visible()) w += EditButtonWidth(FEditButton);
    const bool flatNoThemes = FGrid && FGrid->AxisGridFlat() && !ThemesEnabledVz();
    for (int i = 0; i < FEditButtons->Count(); ++i) {
        TEditButtonVz* b = FEditButtons->Items(i);
        if (b->Visible()) w += EditButtonWidth(b) + (flatNoThemes ? 1 : 0);
    }
    return w;
}

int TAxisBarVz::GetCellEditorLeftMargin() {
    int w = 0;
    for (int i = 0; i < FCellButtons->Count(); ++i) {
        TCellButtonVz* b = FCellButtons->Items(i);
        if (b->Visible() && b->HorzPlacement() == ebhpLeftVz) w += EditButtonWidth(b);
    }
    return w;
}

int TAxisBarVz::GetCellEditorRightMargin() {
    int w = 0;
    for (int i = 0; i < FCellButtons->Count(); ++i) {
        TCellButtonVz* b = FCellButtons->Items(i);
        if (b->Visible() && b->HorzPlacement() == ebhpRightVz) w += EditButtonWidth(b);
    }
    return w;
}

int TAxisBarVz::CalcEditButtonHeight() {
    const int gridHeight = EditingGrid() ? EditingGrid()->InplaceEditorButtonHeight() : 0;
    bool allZero = FEditButton->Width() == 0;
    for (int i = 0; i < FEditButtons->Count(); ++i)
        if (FEditButtons->Items(i)->Width() != 0) allZero = false;
    if (allZero) return gridHeight;
    auto roundHalfEven = [](int W) {
        const int twice = W * 3;  // W * 3 / 2, halves to even
        int q = twice / 2;
        if (twice % 2 != 0 && q % 2 != 0) ++q;
        return q;
    };
    int h = roundHalfEven(FEditButton->Width());
    for (int i = 0; i < FEditButtons->Count(); ++i) h = std::min(h, roundHalfEven(FEditButtons->Items(i)->Width()));
    if (h >= gridHeight) return FGrid ? std::min(h, FGrid->AxisGridDefaultRowHeight()) : h;
    return gridHeight;
}

TEditButtonDrawBackTimeVz TAxisBarVz::GetDefaultEditButtonDrawBackTime() {
    return FGrid && FGrid->AxisBarDefValues() ? FGrid->AxisBarDefValues()->EditButtonDrawBackTime() : edbtAlwaysVz;
}

// Whether the button is still one of this bar's (a handler may have deleted it). Only addresses
// are compared: a deleted button is not read.
bool TAxisBarVz::HasEditButton(const TEditButtonVz* Button) const {
    if (Button == FEditButton) return true;
    for (int i = 0; i < FEditButtons->Count(); ++i)
        if (FEditButtons->Items(i) == Button) return true;
    return false;
}

// Each handler below may delete the bar or the button: what they leave is checked before it is
// read again, and a press or click whose bar or button went ends there.
void TAxisBarVz::CellEditButtonClick(TEditButtonVz* Button, TEditButtonControlVz* Control) {
    if (!Button) return;
    const std::shared_ptr<bool> alive = FAlive;
    auto gone = [&] { return !*alive || !HasEditButton(Button); };
    bool handled = false;
    if (Button == FEditButton) {
        const TCellButtonStyleVz st = ButtonStyle();
        if ((st == cbsEllipsis || st == cbsDropDown || st == cbsAltDropDown) && EditingGrid())
            EditingGrid()->DoEditButtonClick();
        if (gone()) return;
        if (FEditButton->OnEditButtonClick) FEditButton->OnEditButtonClick(Control, handled);
        if (gone()) return;
        if (!handled && FEditButton->DefaultAction() && EditingGrid())
            EditingGrid()->EditButtonDefaultAction(this, FEditButton, Control, false, handled);
        return;
    }
    Button->Click(Control, handled);
    if (gone()) return;
    if (!handled && Button->DefaultAction() && EditingGrid())
        EditingGrid()->EditButtonDefaultAction(this, Button, Control, false, handled);
}

void TAxisBarVz::CellEditButtonDown(TEditButtonVz* Button, TEditButtonControlVz* Control, bool TopButton,
                                    bool& AutoRepeat, bool& Handled) {
    Handled = false;
    if (!Button) return;
    const std::shared_ptr<bool> alive = FAlive;
    auto gone = [&] {
        if (*alive && HasEditButton(Button)) return false;
        Handled = true;
        return true;
    };
    if (EditingGrid()) EditingGrid()->AxisGridTakeFocus();
    if (gone()) return;
    if (Button == FEditButton) {
        if (FEditButton->OnEditButtonDown) FEditButton->OnEditButtonDown(Control, TopButton, AutoRepeat, Handled);
        if (gone()) return;
        if (!Handled && FEditButton->DefaultAction() && EditingGrid())
            EditingGrid()->EditButtonDefaultAction(this, FEditButton, Control, true, Handled);
        return;
    }
    if (Button->OnDown) Button->OnDown(Control, TopButton, AutoRepeat, Handled);
    if (gone()) return;
    if (!Handled && Button->DropdownMenu() && Control) {
        // The button's menu hangs below its control. The press ends with it: the menu took the
        // release, so the control is released away from itself (no click follows).
        TPopupMenu* menu = Button->DropdownMenu();
        const TPoint p = Control->ClientToScreen(TPoint(0, Control->Height()));
        const TWeakRef<TEditButtonControlVz> control(Control);
        Control->SetState(bsUp, Control->Active(), 0);
        menu->Popup(p.X, p.Y);
        if (control) {
            RemoveQueuedClickOnControlVz(control);
            control->DoMouseUp(mbLeft, TShiftState(), -1, -1);
        }
        Handled = true;
    }
    if (!Handled && Button->DefaultAction() && EditingGrid())
        EditingGrid()->EditButtonDefaultAction(this, Button, Control, true, Handled);
}

void TAxisBarVz::DoCellDataLinkClick() {
    if (OnCellDataLinkClick && FGrid) OnCellDataLinkClick(FGrid->AxisGridComponent(), this);
}

// ---- the grid's edit-buttons box in a cell of this bar

namespace {
struct TAxisBarDefaultDropDownFormVz {
    TClass FormClass = nullptr;
};
}  // namespace

TClass& AxisBarDefaultDropDownFormClassVz() {
    return GridEnvironmentVz().Part<TGridEnvironmentValuesVz<TAxisBarDefaultDropDownFormVz>>().FormClass;
}

void TAxisBarVz::GetDefaultDropDownForm(TCustomForm*& Form, bool& FreeFormOnClose) {
    Form = nullptr;
    if (GetBarType() == ctGraphicData) return;
    TClass cls = AxisBarDefaultDropDownFormClassVz();
    if (cls && DropDownFormGlobalRefVz()) Form = DropDownFormGlobalRefVz()(cls);
    if (Form) FreeFormOnClose = false;
}

void TAxisBarVz::PlaceEditButtonsBox(TEditButtonsBoxVz* Box, const TRect& Rect) {
    // The box's events are the grid's: it hands a press to the bar of its current cell.
    if (!Box || !UseInCellEditButtons()) return;
    LayoutEditButtonsBox(Box, Rect);
    UpdateEditButtonsBoxState(Box);
}

void TAxisBarVz::LayoutEditButtonsBox(TEditButtonsBoxVz* Box, const TRect& Rect) {
    Box->BeginLayout();
    try {
        Box->SetButtonsCount(FEditButtons->Count() + 1);
        Box->SetFlat(FGrid && FGrid->AxisGridFlat());
        Box->SetMaxButtonHeight(Rect.Height());
        Box->Entry(0).EditButton = FEditButton;
        for (int i = 0; i < FEditButtons->Count(); ++i) Box->Entry(i + 1).EditButton = FEditButtons->Items(i);
    } catch (...) {
        Box->EndLayout();
        throw;
    }
    Box->EndLayout();
    const int width = Box->ButtonsWidth();
    if (width <= 0) {
        Box->SetVisible(false);
        return;
    }
    Box->SetBounds(Rect.Right - width, Rect.Top, width, Rect.Height());
    Box->SetVisible(true);
}

void TAxisBarVz::UpdateEditButtonsBoxState(TEditButtonsBoxVz* Box) {
    Box->SetBorderActive(true);
    Box->UpdateEditButtonControlsState();
    // A visible main button without handlers of its own runs the default action; the additional
    // buttons then have none, else each one without handlers has it.
    const bool mainDefault =
        FEditButton->Visible() && !FEditButton->OnEditButtonClick && !FEditButton->OnEditButtonDown;
    FEditButton->SetParentDefinedDefaultAction(mainDefault);
    for (int i = 0; i < FEditButtons->Count(); ++i) {
        TEditButtonVz* b = FEditButtons->Items(i);
        b->SetParentDefinedDefaultAction(!mainDefault && !b->OnClick && !b->OnDown);
    }
}

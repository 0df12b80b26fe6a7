// A cell button's presses: the press and the release inside a cell, the up-down repeat, the menu
// that drops down from it and the re-press that closes that menu, and how it is drawn pressed.
#include "grid/axis/axisbarbuttonsvz.h"

#include "grid/axis/axisbarsvz.h"
#include "grid/axis/axisgridlinkvz.h"
#include "grid/axis/dbaxisgridvz.h"
#include "grid/base/buttonpaintvz.h"
#include "platform/gui/menus.h"
#include "platform/gui/stdctrls.h"

namespace {

TCustomDBAxisGridVz* CellButtonGrid(const TCellButtonVz* Button) {
    TAxisBarVz* bar = Button->AxisBar();
    return bar ? dynamic_cast<TCustomDBAxisGridVz*>(bar->Grid()) : nullptr;
}

}  // namespace

TCellButtonVz::~TCellButtonVz() {
    if (FTimer) FTimer->Free();
}

void TCellButtonVz::BeforeDestruction() {
    *FAlive = false;
    StopRepeat();
    if (FHeldBy) FHeldBy->CellButtonGone(this);
    TEditButtonVz::BeforeDestruction();
}

void TCellButtonVz::StopRepeat() {
    if (FTimer && FRepeating) {
        FTimer->SetEnabled(false);
        FTimer->OnTimer = nullptr;
    }
    FRepeating = false;
}

TAxisBarVz* TCellButtonVz::AxisBar() const {
    return Collection() ? dynamic_cast<TAxisBarVz*>(Collection()->GetOwner()) : nullptr;
}

TTimer* TCellButtonVz::EnsureTimer() {
    if (!FTimer) {
        FTimer = New<TTimer>(nullptr);
        FTimer->SetEnabled(false);
    }
    return FTimer;
}

bool TCellButtonVz::GetEnabledState() {
    TCustomDBAxisGridVz* g = CellButtonGrid(this);
    bool enabled = g && g->DataLink()->Active();
    if (OnGetEnabledState) OnGetEnabledState(g, AxisBar(), this, enabled);
    return enabled;
}

int TCellButtonVz::DownButtonFor(bool PressedHere, bool OnCurrentRow) const {
    int down = 0;
    if (PressedHere) down = IsUpDownStyle() ? FUpDownButtonNum : 1;
    if (FPersistentDown && OnCurrentRow) down = IsUpDownStyle() ? FUpDownButtonNum : 1;
    return FPressable ? down : 0;
}

void TCellButtonVz::InCellMouseDown(const TCellButtonMouseParamsVz& Params, TMouseButton Button, TShiftState Shift,
                                    int X, int Y, bool& Handled) {
    if (!Enabled() || !GetEnabledState()) return;
    TCustomDBAxisGridVz* g = CellButtonGrid(this);
    TAxisBarVz* bar = AxisBar();
    // An application's handler may delete the button: nothing of it is touched afterwards.
    const std::shared_ptr<bool> alive = FAlive;
    bool autoRepeat = false;
    if (OnDown) OnDown(this, true, autoRepeat, Handled);
    if (!*alive) return;
    if (!Handled && OnMouseDown) {
        TCellButtonMouseParamsVz p = Params;
        p.AutoRepeat = autoRepeat;
        p.TopButton = true;
        OnMouseDown(g, bar, this, Button, Shift, TPoint(X, Y), p, Handled);
        if (!*alive) return;
    }
    if (!Handled && g && !g->CloseUpMessagePending(this)) {
        // A drop-down form of the button hangs below the cell; the button stays down while it is open.
        g->ShowCellButtonDropDownForm(this, Params, Handled);
        if (!*alive) return;
        if (Handled) {
            FPersistentDown = true;
            g->RepaintCell(Params.Cell.X, Params.Cell.Y);
        }
    }
    if (!Handled && DropdownMenu() && !WaitingForRepress(Params.Cell)) {
        // The menu hangs below the button; a press on this button that closes it must not open it again.
        TPoint pos(Params.CellRect.Left + Params.ButtonRect.Left, Params.CellRect.Bottom);
        if (g) pos = g->ClientToScreen(pos);
        FPersistentDown = true;
        if (g) g->RepaintCell(Params.Cell.X, Params.Cell.Y);
        try {
            DropdownMenu()->Popup(pos.X, pos.Y);
        } catch (...) {
            // An item that raised: the menu is closed all the same, the button no longer down.
            if (*alive) {
                FPersistentDown = false;
                if (g) g->RepaintCell(Params.Cell.X, Params.Cell.Y);
            }
            throw;
        }
        if (!*alive) return;
        FPersistentDown = false;
        if (g) g->RepaintCell(Params.Cell.X, Params.Cell.Y);
        Handled = true;
        StartWaitForRepress(Params.Cell);
        return;
    }
    if (!Handled && DefaultAction()) StartUpDownRepeat(Y, Params.ButtonRect.Height(), Handled);
    // The default action may drop the bar's default form down: not on the press that closed it.
    if (!Handled && DefaultAction() && g && !g->CloseUpMessagePending(this)) {
        g->EditButtonDefaultAction(bar, this, nullptr, true, Handled);
        if (!*alive) return;
        if (Handled) g->RepaintCell(Params.Cell.X, Params.Cell.Y);
    }
}

void TCellButtonVz::InCellMouseUp(const TCellButtonMouseParamsVz& Params, TMouseButton Button, TShiftState Shift, int X,
                                  int Y) {
    StopRepeat();
    TCustomDBAxisGridVz* g = CellButtonGrid(this);
    TAxisBarVz* bar = AxisBar();
    const std::shared_ptr<bool> alive = FAlive;
    bool handled = false;
    if (X >= 0 && Y >= 0 && X < Params.ButtonRect.Width() && Y < Params.ButtonRect.Height()) {
        Click(this, handled);
        if (!*alive) return;
        if (!handled && OnMouseClick) {
            TCellButtonMouseParamsVz p = Params;
            p.AutoRepeat = false;
            p.TopButton = true;
            OnMouseClick(g, bar, this, Button, Shift, TPoint(X, Y), p, handled);
            if (!*alive) return;
        }
        if (!handled && DefaultAction() && g && !g->CloseUpMessagePending(this)) {
            // The action may run a dialog, while which the button (or its grid) is taken away.
            g->EditButtonDefaultAction(bar, this, nullptr, false, handled);
            if (!*alive) return;
            if (handled) g->RepaintCell(Params.Cell.X, Params.Cell.Y);
        }
    }
    FUpDownButtonNum = 0;
}

void TCellButtonVz::DrawInCell(TCustomDBAxisGridVz* Grid, TCanvas* Canvas, const TGridCoord& Cell,
                               const TGridCoord& AreaCell, const TRect& CellRect, const TRect& ButtonRect,
                               bool PressedHere, TColor BackColor) {
    TCellButtonDrawParamsVz& p = FButtonDrawParams;
    p = TCellButtonDrawParamsVz();
    p.MasterRect = CellRect;
    p.HotTrack = Grid && Grid->IsMouseInRect(Cell, ButtonRect);
    const int transparency = Grid ? Grid->GetEditButtonTransparency(Cell) : 0;
    switch (DrawBackTime()) {
    case edbtAlwaysVz:
        p.DrawButtonBack = true;
        p.Transparency = p.HotTrack ? 0 : transparency;
        break;
    case edbtWhenHotVz: p.DrawButtonBack = p.HotTrack; break;
    case edbtNeverVz: p.DrawButtonBack = false; break;
    }
    if (PressedHere) p.DownButton = IsUpDownStyle() ? FUpDownButtonNum : 1;
    if (FPersistentDown && Grid && Cell.Y == Grid->Row()) {
        p.DownButton = IsUpDownStyle() ? FUpDownButtonNum : 1;
        p.DrawButtonBack = DrawBackTime() != edbtNeverVz;
        p.Transparency = 0;
    }
    p.Pressed = p.DownButton >= 1;
    if (!FPressable) p.DownButton = 0;
    p.Enabled = Enabled() && GetEnabledState();
    const TEditButtonStateVz state = p.Enabled ? ebstNormalVz : ebstDisabledVz;
    p.ImageList = Images()->GetStateImages(state);
    p.ImageIndex = p.ImageList ? Images()->GetStateIndex(state) : -1;
    bool handled = false;
    if (OnDraw) OnDraw(Grid, AxisBar(), this, Canvas, Cell, AreaCell, ButtonRect, p, handled);
    if (!handled) DefaultDrawEditButton(Grid, Canvas, p, ButtonRect, BackColor);
}

void TCellButtonVz::DefaultDrawEditButton(TCustomDBAxisGridVz* Grid, TCanvas* Canvas,
                                          const TCellButtonDrawParamsVz& Params, const TRect& ButtonRect,
                                          TColor BackColor) {
    if (!Grid) return;
    Grid->PaintEditButton(AxisBar(), Canvas, Style(), ButtonRect, Params.MasterRect, Params.DownButton, Params.HotTrack,
                          Grid->Flat(), Params.Enabled, BackColor, nullptr, Params.Transparency, Params.ImageList,
                          Params.ImageIndex, Params.DrawButtonBack);
}

void TCellButtonVz::DoDownUpAction() {
    TCustomDBAxisGridVz* g = CellButtonGrid(this);
    // A disabled button (drawn so) takes no press: its release would click it all the same.
    if (!g || !Enabled() || !GetEnabledState()) return;
    const TGridCoord cell{g->Col(), g->Row()};
    if (g->GetCellAxisBar(cell.X, cell.Y) != AxisBar()) return;
    TRect br;
    if (!g->CellButtonRect(cell, this, br)) return;
    const TCellButtonMouseParamsVz p{cell, g->CellRect(cell.X, cell.Y), br, false, true};
    const std::shared_ptr<bool> alive = FAlive;
    bool handled = false;
    InCellMouseDown(p, mbLeft, TShiftState(), 0, 0, handled);
    if (*alive) InCellMouseUp(p, mbLeft, TShiftState(), 0, 0);
}

void TCellButtonVz::InCellCancelMode() {
    // Without the release a running repeat would go on stepping the value.
    StopRepeat();
    FUpDownButtonNum = 0;
}

void TCellButtonVz::StartUpDownRepeat(int Y, int Height, bool& Handled) {
    if (!IsUpDownStyle()) return;
    const int half = Height / 2;
    FUpDownButtonNum = Y < half ? 1 : Y > Height - half ? 2 : 0;
    // The value written may reach a handler that takes the button away: the press ends with it.
    const std::shared_ptr<bool> alive = FAlive;
    Handled = true;
    UpDownStep();
    if (!*alive) return;
    RestartTimer(400);
}

void TCellButtonVz::UpDownStep() {
    TAxisBarVz* bar = AxisBar();
    if (!bar) return;
    bar->SetNextFieldValue(FUpDownButtonNum == 1 ? bar->Increment() : -bar->Increment());
}

void TCellButtonVz::RepeatTimerTick(TObject*) {
    if (FTimer->Interval() == 400) RestartTimer(100);
    // A step that fails ends the repeat: its error's box may take the release. A step whose value
    // reached a handler that took the button away ends with the button (its timer goes with it).
    const std::shared_ptr<bool> alive = FAlive;
    try {
        UpDownStep();
    } catch (...) {
        if (*alive) StopRepeat();
        throw;
    }
    if (*alive && !IsUpDownStyle()) StopRepeat();
}

void TCellButtonVz::RestartTimer(unsigned Interval) {
    TTimer* t = EnsureTimer();
    if (t->Enabled() && FRepeating && t->Interval() == Interval) return;
    t->SetEnabled(false);
    t->OnTimer = [this](TObject* Sender) { RepeatTimerTick(Sender); };
    FRepeating = true;
    FWaitingForRepress = false;
    t->SetInterval(Interval);
    t->SetEnabled(true);
}

void TCellButtonVz::StartWaitForRepress(const TGridCoord& Cell) {
    TTimer* t = EnsureTimer();
    if (t->Enabled()) return;
    FWaitingForRepress = true;
    FPressedCell = Cell;
    t->OnTimer = [this](TObject* Sender) { StopWaitForRepress(Sender); };
    t->SetInterval(100);
    t->SetEnabled(true);
}

void TCellButtonVz::StopWaitForRepress(TObject*) {
    if (FTimer) {
        FTimer->SetEnabled(false);
        FTimer->OnTimer = nullptr;
    }
    FWaitingForRepress = false;
}

TCellButtonVz* TCellButtonsVz::GetButtonByShortCut(TShortCut Value) const {
    for (int i = 0; i < Count(); ++i)
        if (Items(i)->ShortCut() == Value) return Items(i);
    return nullptr;
}

// Out of line: each class's vtable and typeinfo have their home in this library.
TAxisBarEditButtonsVz::~TAxisBarEditButtonsVz() = default;
TAxisGridDropDownFormSysParams::~TAxisGridDropDownFormSysParams() = default;
TCellButtonsVz::~TCellButtonsVz() = default;

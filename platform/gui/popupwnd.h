// Windows that pop up over the others without ever taking the activation from the window the user
// works in: drop-down lists, popup forms, drag feedback. Such a window stays on top, has no frame
// and is not in the task bar; a click in it leaves the keyboard focus where it was, so the editor
// that opened it keeps its caret. The control has no parent: its Left and Top are screen points.
#pragma once

#include "platform/gui/controls.h"

#include <algorithm>
#include <vector>

class QWidget;

// Makes the control's window (created here when it has none) such a popup window, frameless (a
// popup draws its own border).
void MakePopupWindow(TWinControl* Control);
// Places the popup window at the control's bounds (screen coordinates); nothing without a window.
void PlacePopupWindow(TWinControl* Control);
// Shows the popup window at the control's bounds without activating it, above the other windows.
void ShowPopupWindow(TWinControl* Control);
void HidePopupWindow(TWinControl* Control);
// A click in the control's window does not move the keyboard focus to it (a control inside a
// popup window).
void SetWindowTakesNoFocus(TWinControl* Control);
bool PopupWindowShowing(const TWinControl* Control);
// Cuts the control's window to a polygon of client points (an empty polygon: the whole rectangle).
void SetWindowPolygonRegion(TWinControl* Control, const std::vector<TPoint>& Points);
// Cuts the control's window to the union of rectangles (client coordinates); none: the whole window.
void SetWindowRectsRegion(TWinControl* Control, const std::vector<TRect>& Rects);
// The window's opacity, 0 (invisible) .. 255 (opaque).
void SetWindowAlpha(TWinControl* Control, int Alpha);

// A drop shadow under a top-level window, drawn by the program (the window system draws none
// here): a band DropShadowWidth pixels wide along the window's right edge and one along its
// bottom edge, both moved DropShadowWidth down and right, showing the screen under them darkened
// (the button-shadow colour where the screen cannot be read). The bands follow the window as it
// moves, resizes, shows and hides, and go with it; nothing without a window.
constexpr int DropShadowWidth = 4;
void SetWindowDropShadow(TWinControl* Control, bool Shadow);
bool WindowHasDropShadow(TWinControl* Control);
// The shadow's two bands (right, then bottom) as the window system shows them; empty without one.
std::vector<QWidget*> WindowDropShadowBands(TWinControl* Control);

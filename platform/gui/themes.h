// Visual themes: the desktop's own look for the small pieces that controls paint themselves
// (header sections and their sort arrows, push and tool buttons, drop-down and spin buttons,
// check boxes, tree expand signs, selected items, the corner between two scroll bars, size
// boxes), drawn through the Qt style of the application, as the desktop's style draws them.
//
// Themes are off by default: controls draw their classic look, whose pixels are the same on
// every machine. With themes on, ThemesEnabled answers true and the themed branches of the
// controls draw through these routines. Each routine draws into a rectangle of any device
// context (a window, a bitmap, a mirrored canvas) and keeps the context's clip region.
#pragma once

#include "platform/gui/canvas.h"
#include "platform/gui/types.h"

#include <map>
#include <memory>

enum TThemedState { tsNormal, tsHot, tsPressed, tsDisabled };
enum TThemedCheck { tcUnchecked, tcChecked, tcMixed };
// The corner a size box's grip lies in.
enum TThemedSizeBox { tsbTopLeft, tsbTopRight, tsbBottomLeft, tsbBottomRight };

// The cells of a grid as a style of the program's own colours them.
enum TThemedGrid {
    tgCellNormal, tgCellSelected, tgClassicCellNormal, tgClassicCellSelected, tgGradientCellNormal,
    tgFixedCellNormal, tgFixedCellHot, tgFixedCellPressed,
    tgClassicFixedCellNormal, tgClassicFixedCellHot, tgClassicFixedCellPressed,
    tgGradientFixedCellNormal, tgGradientFixedCellHot, tgGradientFixedCellPressed
};
enum TElementColor { ecBorderColor, ecFillColor, ecTextColor, ecGradientColor1, ecGradientColor2 };

// A style of the program's own (not the desktop's): the colours it gives to the elements it
// defines. A program makes one and activates it through StyleServices()->SetCustomStyle.
class TCustomStyle {
public:
    void SetElementColor(TThemedGrid Element, TElementColor Kind, TColor Color);
    // clNone for a colour the style does not define.
    TColor ElementColor(TThemedGrid Element, TElementColor Kind) const;

private:
    std::map<std::pair<int, int>, TColor> FColors;
};

class TStyleServices {
public:
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool Value);
    // The program's own style, when one is active (none by default); every window repaints in it.
    bool IsCustomStyleActive() const { return FCustomStyle != nullptr; }
    void SetCustomStyle(std::shared_ptr<const TCustomStyle> Value);
    // The active custom style's colour of an element: false, Color untouched, without a custom
    // style; clNone when the style does not define it.
    bool GetElementColor(TThemedGrid Element, TElementColor Kind, TColor& Color) const;

    // A header section (a grid's title cell): its fill and border.
    void DrawHeaderSection(HDC DC, const TRect& R, TThemedState State) const;
    // The sort arrow of a header section, pointing up for an ascending sort.
    void DrawHeaderSortArrow(HDC DC, const TRect& R, bool Up) const;
    // A push button's face; a flat one is a tool-bar button (no face unless hot or pressed).
    void DrawButton(HDC DC, const TRect& R, TThemedState State, bool Flat) const;
    // The drop-down button of a combo box.
    void DrawDropDownButton(HDC DC, const TRect& R, TThemedState State) const;
    // One half of a spin button.
    void DrawSpinButton(HDC DC, const TRect& R, bool Up, TThemedState State) const;
    // A check box indicator, centred in R.
    void DrawCheckBox(HDC DC, const TRect& R, TThemedCheck Check, TThemedState State) const;
    // A tree view's expand sign (open for an expanded node), centred in R.
    void DrawTreeGlyph(HDC DC, const TRect& R, bool Expanded) const;
    // The background of a selected item of a list or grid (Active: its window has the focus).
    void DrawItemSelection(HDC DC, const TRect& R, bool Active) const;
    // The corner where a vertical and a horizontal scroll bar meet.
    void DrawScrollBarCorner(HDC DC, const TRect& R) const;
    // A size box: the grip by which a window is sized, in the corner Corner of R.
    void DrawSizeBox(HDC DC, const TRect& R, TThemedSizeBox Corner) const;
    // The caption bar of an active tool window (no title, no buttons) over R.
    void DrawSmallCaption(HDC DC, const TRect& R) const;
    // The frame of an active window round R.
    void DrawWindowFrame(HDC DC, const TRect& R) const;

    // The size of a check box indicator.
    TPoint CheckBoxSize() const;
    // The size of a header section's sort arrow as the style draws it.
    TPoint HeaderSortArrowSize() const;
    // The text colour on a selected item, and the item's selection fill colour.
    TColor SelectedTextColor() const;
    TColor SelectionColor() const;

private:
    bool FEnabled = false;
    std::shared_ptr<const TCustomStyle> FCustomStyle;
};

// The process's theme services.
TStyleServices* StyleServices();
// StyleServices()->Enabled().
bool ThemesEnabled();

/*
 * Builds and arranges a row of button controls, each paired with a one-pixel separator that shows
 * only in flat mode. SetButtonsCount creates or frees the pairs, the owner then attaches an edit
 * button to each entry, and UpdateEditButtonControlList copies the buttons' settings, agrees on
 * one height and places the row. Setters such as SetFlat only store a value, which the next layout
 * reads. Layout writes each button's own enabled state, so UpdateEditButtonControlsState, which
 * also takes the box into account, belongs after it.
 */
#include "grid/axis/editbuttonsvz.h"

#include "grid/core/gridenvvz.h"
#include "platform/gui/extctrls.h"
#include "platform/rtl/sysutils.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {
// A value of the grid environment, measured on first use (0 until then).
struct TFlatEditButtonWidthVz {
    int Width = 0;
};
}  // namespace

// The reference gives access to the stored value itself: a width written through it stays in use,
// and writing 0 makes the next call measure again.
int& FlatEditButtonWidthVz() {
    int& width = GridEnvironmentVz().Part<TGridEnvironmentValuesVz<TFlatEditButtonWidthVz>>().Width;
    if (width == 0) width = GetDefaultEditButtonWidthVz();
    return width;
}

void UpdateEditButtonControlVz(TEditButtonControlLineRec& Rec, bool Flat, int& ButtonHeight, int MaxButtonHeight) {
    TEditButtonVz* b = Rec.EditButton;
    TEditButtonControlVz* c = Rec.EditButtonControl;
    c->SetVisible(b->Visible());
    c->SetEnabled(b->Enabled());
    c->SetStyle(b->Style());
    c->SetGlyph(b->Glyph());
    c->SetNumGlyphs(static_cast<TNumGlyphs>(b->NumGlyphs()));
    c->SetHint(b->Hint());
    c->SetDrawBackTime(b->DrawBackTime());
    c->SetExternalEditButtonImages(b->Images());
    c->SetFlat(Flat);
    int width = 0;
    if (b->Visible()) {
        width = b->Width() >= 1 ? b->Width() : Flat ? FlatEditButtonWidthVz() : GetSystemMetrics(SM_CXVSCROLL);
        int wanted = MaxButtonHeight;
        // With a width of 17 the limit is lround(25.5) = 26: a maximum of 26 is used as it is, 27
        // gives way to the height computed from the width.
        if (MaxButtonHeight > static_cast<int>(std::lround(width * 3.0 / 2.0))) wanted = GetEditButtonHeightVz(width, Flat);
        ButtonHeight = std::min(ButtonHeight, wanted);
    }
    c->SetWidthNoNotify(width);
    // A flat button is set off from the next by a line.
    const bool line = b->Visible() && Flat;
    Rec.ButtonLine->SetVisible(line);
    Rec.ButtonLine->SetWidth(line ? 1 : 0);
}

TEditButtonsBoxVz::TEditButtonsBoxVz(TComponent* AOwner) : TWinControl(AOwner) {
    FControlStyle.Include(csReplicatable);
    FControlStyle.Include(csParentBackground);
    FCursor = crArrow;
}

void TEditButtonsBoxVz::EndLayout() {
    if (FLayoutCount > 0) --FLayoutCount;
    if (FLayoutCount == 0) UpdateEditButtonControlList();
}

// New entries have no edit button yet and layout skips them, so fill them between BeginLayout and
// EndLayout to have the closing call place them.
void TEditButtonsBoxVz::SetButtonsCount(int Value) {
    Value = std::max(0, Value);
    while (ButtonsCount() > Value) {
        TEditButtonControlLineRec r = FBtnCtlList.back();
        // The entry leaves the list before its controls are freed, so the list never holds a
        // pointer to a freed line.
        FBtnCtlList.pop_back();
        if (r.EditButtonControl) r.EditButtonControl->Free();
        if (r.ButtonLine) r.ButtonLine->Free();
    }
    while (ButtonsCount() < Value) {
        TEditButtonControlLineRec r;
        // The handler must return a control, as it is used at once without a check.
        r.EditButtonControl = OnCreateEditButtonControl ? OnCreateEditButtonControl() : New<TEditButtonControlVz>(this);
        r.EditButtonControl->SetParent(this);
        r.ButtonLine = New<TShape>(this);
        r.ButtonLine->SetParent(this);
        r.ButtonLine->SetWidth(0);
        FBtnCtlList.push_back(r);
    }
    if (FLayoutCount == 0) UpdateEditButtonControlList();
}

// Repaints the box only; the button controls and lines take the new state in
// UpdateEditButtonControlsState.
void TEditButtonsBoxVz::SetBorderActive(bool Value) {
    if (FBorderActive == Value) return;
    FBorderActive = Value;
    Invalidate();
}

int TEditButtonsBoxVz::IndexOfControl(TObject* Control) const {
    for (size_t i = 0; i < FBtnCtlList.size(); ++i)
        if (FBtnCtlList[i].EditButtonControl == Control) return static_cast<int>(i);
    return -1;
}

void TEditButtonsBoxVz::UpdateEditButtonControlList() {
    // Starts at the largest int so that the first visible button sets the height and later ones
    // can only lower it.
    int height = std::numeric_limits<int>::max();
    int width = 0;
    bool anyVisible = false;
    for (size_t i = 0; i < FBtnCtlList.size(); ++i) {
        TEditButtonControlLineRec& r = FBtnCtlList[i];
        if (!r.EditButton) continue;
        UpdateEditButtonControlVz(r, FFlat, height, FMaxButtonHeight);
        TEditButtonControlVz* c = r.EditButtonControl;
        c->OnDown = OnDown;
        c->OnClick = OnClick;
        c->OnMouseMove = OnMouseMove;
        c->OnMouseUp = OnMouseUp;
        // The tag is the index in the whole list, entries without a button included, so it can be
        // passed to Entry.
        c->SetTag(static_cast<NativeInt>(i));
        width += c->Width() + r.ButtonLine->Width();
        if (r.EditButton->Visible()) anyVisible = true;
    }
    FButtonHeight = anyVisible ? height : 0;
    FButtonsWidth = width;
    if (anyVisible) {
        // Placing needs a second pass, since the common height and, for right-to-left, the
        // starting edge are known only after every entry is sized. Two flat buttons of 17 total
        // 36: left-to-right they start at 0 and 18, right-to-left at 19 and 1.
        const bool rtl = UseRightToLeftAlignment();
        int x = rtl ? width : 0;
        for (TEditButtonControlLineRec& r : FBtnCtlList) {
            if (!r.EditButton) continue;
            const int cw = r.EditButtonControl->Width();
            const int lw = r.ButtonLine->Width();
            if (rtl) {
                r.EditButtonControl->SetBounds(x - cw, 0, cw, height);
                r.ButtonLine->SetBounds(x - cw - lw, 0, lw, height);
                x -= cw + lw;
            } else {
                r.EditButtonControl->SetBounds(x, 0, cw, height);
                r.ButtonLine->SetBounds(x + cw, 0, lw, height);
                x += cw + lw;
            }
        }
    }
    // A flat row ends without its last line.
    if (FFlat && FButtonsWidth > 0) FButtonsWidth -= 1;
}

void TEditButtonsBoxVz::UpdateEditButtonControlsState() {
    for (TEditButtonControlLineRec& r : FBtnCtlList) {
        if (!r.EditButton) continue;
        r.EditButtonControl->SetEnabled(Enabled() && r.EditButton->Enabled());
        r.EditButtonControl->SetActive(FBorderActive);
        // While the border is inactive the line takes the box's own colour.
        r.ButtonLine->Pen()->SetColor(FBorderActive ? clBtnFace : Color());
    }
}

void TEditButtonsBoxVz::EnabledChanged() {
    TWinControl::EnabledChanged();
    UpdateEditButtonControlsState();
}

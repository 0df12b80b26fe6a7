/*
 * Places an editor's caption label and keeps its text, parent, visibility and size in step with
 * the editor. A change of text or font sizes the label anew and then asks the owner to place it,
 * while a changed location setting goes to the owner as LabelLocationChanged. PlaceControlLabelVz
 * does the actual move, with the point CalcLabelPosForControl works out from the label's current
 * size, so sizing has to come before placing.
 */
#include "grid/editors/editlabelvz.h"

#include "grid/base/toolsvz.h"

// ---- position

TPoint CalcLabelPosForControl(const TRect& E, int LW, int LH, const TControlLabelLocationVz* L, int BL) {
    const int S = L->Spacing();
    const int O = L->Offset();
    const TLabelPositionVz p = L->Position();
    // Relies on the enum order: the six places above and below come before those at the sides.
    const bool vertical = p <= lpBelowRightVz;
    // Above an editor with Top 100, a label 13 high at spacing 3 gets top 84 from the near bound,
    // so its bottom is at 97; from the far bound its top is at 97.
    const int B = L->LabelSpacingBound() == sbNearBoundVz ? 0 : vertical ? LH : LW;
    const int w = E.Width();
    const int h = E.Height();
    const int above = E.Top - LH - S + B;
    const int below = E.Top + h + S + B;
    const int left = E.Left - LW - S + B;
    const int right = E.Left + w + S + B;
    switch (p) {
    case lpAboveLeftVz: return TPoint(E.Left + O, above);
    // Offset slides the label along the editor's edge: sideways here, up or down for the places at
    // the left and right.
    case lpAboveCenterVz: return TPoint(E.Left + (w - LW) / 2 + O, above);
    case lpAboveRightVz: return TPoint(E.Left + w - LW + O, above);
    case lpBelowLeftVz: return TPoint(E.Left + O, below);
    case lpBelowCenterVz: return TPoint(E.Left + (w - LW) / 2 + O, below);
    case lpBelowRightVz: return TPoint(E.Left + w - LW + O, below);
    case lpLeftTopVz: return TPoint(left, E.Top + O);
    // Puts the label's bottom on the text base line: with BL 18 and LH 13 its top is 5 below the
    // editor's.
    case lpLeftTextBaselineVz: return TPoint(left, E.Top + BL - LH + O);
    case lpLeftCenterVz: return TPoint(left, E.Top + (h - LH) / 2 + O);
    case lpLeftBottomVz: return TPoint(left, E.Top + h - LH + O);
    case lpRightTopVz: return TPoint(right, E.Top + O);
    case lpRightTextBaselineVz: return TPoint(right, E.Top + BL - LH + O);
    case lpRightCenterVz: return TPoint(right, E.Top + (h - LH) / 2 + O);
    case lpRightBottomVz: return TPoint(right, E.Top + h - LH + O);
    }
    return TPoint(E.Left, above);
}

// ---- location

void TControlLabelLocationVz::Assign(TPersistent* Source) {
    if (auto* s = dynamic_cast<TControlLabelLocationVz*>(Source)) {
        // The fields are copied directly, so the owner is told once, after all four are in place,
        // and never places the label by a half-copied location.
        FSpacing = s->FSpacing;
        FOffset = s->FOffset;
        FPosition = s->FPosition;
        FLabelSpacingBound = s->FLabelSpacingBound;
        Changed();
        return;
    }
    TPersistent::Assign(Source);
}

void TControlLabelLocationVz::Changed() {
    if (FOwner) FOwner->LabelLocationChanged();
}

void TControlLabelLocationVz::SetSpacing(int Value) {
    if (FSpacing == Value) return;
    FSpacing = Value;
    Changed();
}

void TControlLabelLocationVz::SetOffset(int Value) {
    if (FOffset == Value) return;
    FOffset = Value;
    Changed();
}

void TControlLabelLocationVz::SetPosition(TLabelPositionVz Value) {
    if (FPosition == Value) return;
    FPosition = Value;
    Changed();
}

void TControlLabelLocationVz::SetLabelSpacingBound(TSpacingBoundVz Value) {
    if (FLabelSpacingBound == Value) return;
    FLabelSpacingBound = Value;
    Changed();
}

// ---- label

TControlLabelVz::TControlLabelVz(TWinControl* AEditControl, IControlLabelOwnerVz* ALabelOwner)
    : TLabel(AEditControl), FEditControl(AEditControl), FLabelOwner(ALabelOwner) {
    SetName(u"SubLabel"_S);
    SetFocusControl(AEditControl);
    FVisible = false;
}

void TControlLabelVz::SetLabelVisible(bool Value) {
    if (FLabelVisible == Value) return;
    FLabelVisible = Value;
    // Parent and visibility are settled first; a label being hidden loses its parent and needs no
    // caption or place.
    UpdateParent();
    UpdateVisibility();
    if (FLabelVisible) {
        UpdateCaption();
        AdjustLabelBounds();
    }
}

void TControlLabelVz::SetCaption(const String& Value) {
    if (!Value.isEmpty()) {
        FCaptionStored = true;
        SetText(Value);
        Invalidate();
    } else {
        // Cleared first, because UpdateCaption leaves a stored caption alone.
        FCaptionStored = false;
        UpdateCaption();
    }
}

void TControlLabelVz::UpdateCaption() {
    if (FCaptionStored || !FLabelOwner || !FocusControl()) return;
    String caption;
    FLabelOwner->GetControlLabelCaption(caption);
    FUpdatingCaption = true;
    SetText(caption);
    FUpdatingCaption = false;
}

void TControlLabelVz::UpdateParent() {
    // While the editor is being read from a stream the label stays without a parent;
    // EditControlLoaded gives it one afterwards.
    const bool loading = FEditControl->ComponentState().Contains(csLoading);
    SetParent(FLabelVisible && FocusControl() && !loading ? FEditControl->Parent() : nullptr);
}

// Call it once csLoading is gone, or UpdateParent would still withhold the parent. The bounds come
// last because they depend on the caption.
void TControlLabelVz::EditControlLoaded() {
    UpdateParent();
    UpdateVisibility();
    UpdateCaption();
    AdjustLabelBounds();
}

void TControlLabelVz::UpdateVisibility() {
    SetVisible(FLabelVisible && FEditControl->Visible());
}

void TControlLabelVz::AdjustLabelBounds() {
    // Sizing or the owner's placing may lead back here; the nested call returns at once instead of
    // recursing.
    if (FAdjusting) return;
    FAdjusting = true;
    try {
        AdjustBounds();
        if (FLabelOwner) FLabelOwner->AdjustLabelBounds();
    } catch (...) {
        // Without this reset an exception would leave the guard up, and every later adjustment
        // would be skipped.
        FAdjusting = false;
        throw;
    }
    FAdjusting = false;
}

void TControlLabelVz::TextChanged() {
    TLabel::TextChanged();
    AdjustLabelBounds();
}

void TControlLabelVz::FontChanged() {
    TLabel::FontChanged();
    AdjustLabelBounds();
}

void PlaceControlLabelVz(TControl* Editor, TControlLabelVz* Label, const TControlLabelLocationVz* Location,
                         int BaseLine) {
    if (!Label || !Location) return;
    // The point is in the coordinates of the editor's parent, which fits because UpdateParent
    // gives the label that same parent.
    const TPoint p = CalcLabelPosForControl(Editor->BoundsRect(), Label->Width(), Label->Height(), Location, BaseLine);
    Label->SetBounds(p.X, p.Y, Label->Width(), Label->Height());
}

int ControlTextBaseLineVz(TFont* Font) {
    // With a border 1 high and a text height of 13 the result is 2 + 1 + 13 = 16, measured from
    // the editor's top as the base line places expect.
    return 2 * GetSystemMetrics(SM_CYBORDER) + 1 + GetFontTextHeightVz(nullptr, Font, false);
}

// Out of line: each class's vtable and typeinfo have their home in this library.
IControlLabelOwnerVz::~IControlLabelOwnerVz() = default;

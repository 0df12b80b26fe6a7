/*
 * Holds the state behind two things painted inside an edit control, its image and its empty-state
 * hint, and tells the control when that state changes. Nearly all setters ignore an equal value,
 * then store and notify. The image posts a message when its room may change and only repaints for
 * a new index; the hint just repaints. The painting itself is left to the control and to
 * descendants.
 */
#include "grid/editors/editimagevz.h"

#include "platform/gui/imaging.h"
#include "platform/gui/messages.h"

// ---- TEditImageVz --------------------------------------------------------------------------------

void TEditImageVz::Assign(TPersistent* Source) {
    // Copying through the setters means the control hears only about the values that really
    // differ.
    if (auto* s = dynamic_cast<TEditImageVz*>(Source)) {
        SetImages(s->Images());
        SetImageIndex(s->ImageIndex());
        SetVisible(s->Visible());
        SetWidth(s->Width());
        return;
    }
    TPersistent::Assign(Source);
}

void TEditImageVz::Changed() {
    if (FEditControl) FEditControl->Perform(CM_EDITIMAGECHANGEDVz, reinterpret_cast<WPARAM>(this), 0);
}

void TEditImageVz::SetImageIndex(int Value) {
    if (FImageIndex == Value) return;
    FImageIndex = Value;
    // A repaint is enough: DrawWidth does not depend on the index, so the text keeps its place.
    if (FEditControl) FEditControl->Invalidate();
}

void TEditImageVz::SetImages(TCustomImageList* Value) {
    if (FImages == Value) return;
    FImages = Value;
    Changed();
}

void TEditImageVz::SetUseImageHeight(bool Value) {
    if (FUseImageHeight == Value) return;
    FUseImageHeight = Value;
    Changed();
}

void TEditImageVz::SetVisible(bool Value) {
    if (FVisible == Value) return;
    FVisible = Value;
    Changed();
}

void TEditImageVz::SetWidth(int Value) {
    if (FWidth == Value) return;
    FWidth = Value;
    Changed();
}

bool TEditImageVz::Showing() const { return FVisible && FImages && FImageIndex >= 0; }

int TEditImageVz::DrawWidth() const {
    // The index is not asked, so the room stays reserved at index -1, when Showing is false. With
    // images 16 wide, a Width of 0 gives 20 and a Width of 24 gives 28.
    if (!FVisible || !FImages) return 0;
    return FWidth > 0 ? FWidth + 4 : FImages->Width() + 4;
}

// ---- TCustomControlEmptyDataInfoVz -----------------------------------------------------------------

TCustomControlEmptyDataInfoVz::TCustomControlEmptyDataInfoVz(TControl* AControl)
    : FControl(AControl), FFont(NewOwned<TFont>()) {}

TCustomControlEmptyDataInfoVz::~TCustomControlEmptyDataInfoVz() = default;

// The defaults come from virtual methods, which would not reach a descendant's override from the
// base constructor. OnChange is attached after the styling, so that setup does not count as a font
// set by the user.
void TCustomControlEmptyDataInfoVz::AfterConstruction() {
    TPersistent::AfterConstruction();
    if (TFont* d = DefaultFont()) FFont->Assign(d);
    FFont->SetColor(TColor(12632256));  // RGB 192, 192, 192
    TFontStyles st = FFont->Style();
    st.Include(fsItalic);
    FFont->SetStyle(st);
    FFont->OnChange = TNotifyEvent(this, &TCustomControlEmptyDataInfoVz::FontChanged);
    FAlignment = DefaultAlignment();
    FParentFont = true;
    FColor = clDefault;
}

void TCustomControlEmptyDataInfoVz::Changed() {
    if (FControl) FControl->Invalidate();
}

void TCustomControlEmptyDataInfoVz::FontChanged(TObject*) {
    // A change made to the font from outside, SetFont included, ends the following of the default
    // font.
    FParentFont = false;
    Changed();
}

bool TCustomControlEmptyDataInfoVz::Showing() const {
    if (FText.isEmpty() && FColor == clDefault) return false;
    return ControlIsEmpty();
}

void TCustomControlEmptyDataInfoVz::RefreshDefaultFont() {
    if (!FParentFont) return;
    TFont* d = DefaultFont();
    if (!d) return;
    TNotifyEvent saved = FFont->OnChange;
    // The handler is taken off meanwhile; otherwise the first setter would reach FontChanged and
    // clear FParentFont.
    FFont->OnChange = nullptr;
    FFont->SetSize(d->Size());
    FFont->SetName(d->Name());
    FFont->SetCharset(d->Charset());
    FFont->OnChange = saved;
}

TColor TCustomControlEmptyDataInfoVz::ActualColor() const { return FColor == clDefault ? DefaultColor() : FColor; }

void TCustomControlEmptyDataInfoVz::SetColor(TColor Value) {
    if (FColor == Value) return;
    FColor = Value;
    Changed();
}

void TCustomControlEmptyDataInfoVz::SetText(const String& Value) {
    if (FText == Value) return;
    FText = Value;
    Changed();
}

void TCustomControlEmptyDataInfoVz::SetParentFont(bool Value) {
    if (FParentFont == Value) return;
    // Set before the refresh, which does nothing while the flag is false. Turning it off keeps the
    // font as it stands.
    FParentFont = Value;
    RefreshDefaultFont();
    Changed();
}

void TCustomControlEmptyDataInfoVz::SetAlignment(TAlignment Value) {
    // Set before the comparison, so that choosing the value already held still pins it against a
    // changing default.
    FAlignmentIsStored = true;
    if (FAlignment == Value) return;
    FAlignment = Value;
    Changed();
}

void TCustomControlEmptyDataInfoVz::SetAlignmentIsStored(bool Value) {
    if (FAlignmentIsStored == Value) return;
    if (Value) {
        // Freezes the default of this moment: Alignment() answers the same as before, but no
        // longer follows the control.
        FAlignment = DefaultAlignment();
        FAlignmentIsStored = true;
    } else {
        FAlignmentIsStored = false;
    }
    Changed();
}

/*
 * Resolves a title value through a Default method that asks the grid or the field, or through the
 * title's own member once the matching cvTitle flag is in the bar's FAssignedValues. A setter
 * writes the member and includes the flag; getters and stored tests check the flag first, so a
 * member means nothing while its flag is out. The font differs: FFont also holds a copy of the
 * default, refreshed when it is read, and FFontSyncing tells that refresh from a real change.
 * Hint, image index and popup menu carry no flag.
 */
#include "grid/axis/axisbartitlevz.h"
#include "platform/gui/colorprops.h"

#include "grid/axis/axisbardefvaluesvz.h"
#include "grid/axis/axisbargridvz.h"
#include "grid/axis/axisbarsvz.h"
#include "grid/axis/axisgridlinkvz.h"
#include "platform/db/fields.h"
#include "platform/gui/menus.h"

#include <functional>

// ---- the bar's title ------------------------------------------------------------------------------

namespace {
// The colour is compared on its own because it is not part of the LogFont.
bool TitleFontsDiffer(const TFont& A, const TFont& B) { return !(A.LogFont() == B.LogFont()) || A.Color() != B.Color(); }
}  // namespace

TAxisBarTitleVz::TAxisBarTitleVz(TAxisBarVz* AAxisBar) : FAxisBar(AAxisBar) {
    // The first copy is made before OnChange is attached. The bar must already answer Grid() and
    // Font() here, since DefaultFont calls them.
    SyncFontSilently();
    FFont.OnChange = [this](TObject*) { FontChanged(); };
}

bool TAxisBarTitleVz::Assigned(int Value) const {
    return FAxisBar->FAssignedValues.Contains(static_cast<TAxisBarVzValue>(Value));
}

void TAxisBarTitleVz::Include(int Value) { FAxisBar->FAssignedValues.Include(static_cast<TAxisBarVzValue>(Value)); }

void TAxisBarTitleVz::FontChanged() {
    // Copying the default into FFont can fire OnChange as well; without this return the copy would
    // include cvTitleFont and the title would stop following the grid's font.
    if (FFontSyncing) return;
    Include(cvTitleFont);
    FAxisBar->NotifyChanged(true);
}

void TAxisBarTitleVz::SyncFontSilently() {
    TFont* def = DefaultFont();
    if (def == &FFont) return;
    FFontSyncing = true;
    FFont.Assign(def);
    FFontSyncing = false;
}

TAlignment TAxisBarTitleVz::DefaultAlignment() {
    IAxisBarsGridVz* g = FAxisBar->Grid();
    return g && g->AxisBarDefValues() ? g->AxisBarDefValues()->Title()->Alignment() : taLeftJustify;
}

TColor TAxisBarTitleVz::DefaultColor() {
    IAxisBarsGridVz* g = FAxisBar->Grid();
    if (!g) return clBtnFace;
    return g->AxisBarDefValues() ? g->AxisBarDefValues()->Title()->Color(g->AxisGridTitleColor())
                                 : g->AxisGridTitleColor();
}

TFont* TAxisBarTitleVz::DefaultFont() {
    // Unlike the alignment and colour defaults, this one does not consult AxisBarDefValues: it is
    // the grid's title font, or the bar's own font when there is no grid or the grid gives null.
    IAxisBarsGridVz* g = FAxisBar->Grid();
    TFont* f = g ? g->AxisGridTitleFont() : nullptr;
    return f ? f : FAxisBar->Font();
}

String TAxisBarTitleVz::DefaultCaption() {
    if (TField* f = FAxisBar->Field()) return f->DisplayName();
    return FAxisBar->FieldName();
}

bool TAxisBarTitleVz::DefaultTitleButton() {
    IAxisBarsGridVz* g = FAxisBar->Grid();
    return g && g->AxisBarDefValues() && g->AxisBarDefValues()->Title()->TitleButton();
}

bool TAxisBarTitleVz::DefaultEndEllipsis() {
    IAxisBarsGridVz* g = FAxisBar->Grid();
    return g && g->AxisBarDefValues() && g->AxisBarDefValues()->Title()->EndEllipsis();
}

bool TAxisBarTitleVz::DefaultToolTips() {
    IAxisBarsGridVz* g = FAxisBar->Grid();
    return g && g->AxisBarDefValues() && g->AxisBarDefValues()->Title()->ToolTips();
}

TTextOrientationVz TAxisBarTitleVz::DefaultOrientation() {
    IAxisBarsGridVz* g = FAxisBar->Grid();
    return g && g->AxisBarDefValues() ? g->AxisBarDefValues()->Title()->Orientation() : tohHorizontal;
}

TTextOrientationVz TAxisBarTitleVz::Orientation() {
    return Assigned(cvTitleOrientation) ? FOrientation : DefaultOrientation();
}

TAlignment TAxisBarTitleVz::Alignment() { return Assigned(cvTitleAlignment) ? FAlignment : DefaultAlignment(); }
TColor TAxisBarTitleVz::Color() { return Assigned(cvTitleColor) ? FColor : DefaultColor(); }
String TAxisBarTitleVz::Caption() { return Assigned(cvTitleCaption) ? FCaption : DefaultCaption(); }
bool TAxisBarTitleVz::EndEllipsis() { return Assigned(cvTitleEndEllipsis) ? FEndEllipsis : DefaultEndEllipsis(); }
bool TAxisBarTitleVz::TitleButton() { return Assigned(cvTitleButton) ? FTitleButton : DefaultTitleButton(); }
bool TAxisBarTitleVz::ToolTips() { return Assigned(cvTitleToolTips) ? FToolTips : DefaultToolTips(); }

TFont* TAxisBarTitleVz::Font() {
    if (!Assigned(cvTitleFont)) {
        TFont* def = DefaultFont();
        // A changed default font is picked up here, on reading, and copied only when it differs.
        // The returned pointer leads to FFont itself, so a caller that alters it ends up in
        // FontChanged and makes the font the title's own.
        if (def != &FFont && TitleFontsDiffer(FFont, *def)) SyncFontSilently();
    }
    return &FFont;
}

void TAxisBarTitleVz::SetAlignment(TAlignment Value) {
    // Only a repeat of an assigned value returns early. With a left-justified default and no flag,
    // setting taLeftJustify still includes the flag, so the title stays left-justified when the
    // default later becomes right-justified.
    if (Assigned(cvTitleAlignment) && Value == FAlignment) return;
    FAlignment = Value;
    Include(cvTitleAlignment);
    FAxisBar->NotifyChanged(false);
}

void TAxisBarTitleVz::SetColor(TColor Value) {
    if (Assigned(cvTitleColor) && Value == FColor) return;
    FColor = Value;
    Include(cvTitleColor);
    FAxisBar->NotifyChanged(false);
}

void TAxisBarTitleVz::SetTitleButton(bool Value) {
    if (Assigned(cvTitleButton) && Value == FTitleButton) return;
    FTitleButton = Value;
    Include(cvTitleButton);
    FAxisBar->NotifyChanged(false);
}

void TAxisBarTitleVz::SetEndEllipsis(bool Value) {
    if (Assigned(cvTitleEndEllipsis) && Value == FEndEllipsis) return;
    FEndEllipsis = Value;
    Include(cvTitleEndEllipsis);
    FAxisBar->NotifyChanged(false);
}

void TAxisBarTitleVz::SetOrientation(TTextOrientationVz Value) {
    if (Assigned(cvTitleOrientation) && Value == FOrientation) return;
    FOrientation = Value;
    Include(cvTitleOrientation);
    FAxisBar->NotifyChanged(false);
}

void TAxisBarTitleVz::SetToolTips(bool Value) {
    if (Assigned(cvTitleToolTips) && Value == FToolTips) return;
    FToolTips = Value;
    Include(cvTitleToolTips);
}

void TAxisBarTitleVz::SetCaption(const String& Value) {
    // FCaption and its flag are left as they were on this path. Without an active link or a field
    // the new caption is dropped.
    if (FAxisBar->IsDefaultBar()) {
        IAxisBarsGridVz* g = FAxisBar->Grid();
        TAxisGridDataLinkVz* link = g ? g->AxisGridDataLink() : nullptr;
        if (link && link->Active())
            if (TField* f = FAxisBar->Field()) f->SetDisplayLabel(Value);
        return;
    }
    if (Assigned(cvTitleCaption) && Value == FCaption) return;
    FCaption = Value;
    Include(cvTitleCaption);
    FAxisBar->NotifyChanged(false);
}

void TAxisBarTitleVz::SetImageIndex(int Value) {
    FImageIndex = Value;
    IAxisBarsGridVz* g = FAxisBar->Grid();
    TCollection* c = FAxisBar->Collection();
    // The image index does not go through NotifyChanged; it opens and closes a layout on the grid
    // instead, and skips that while the bar's collection is inside an update.
    if (g && !(c && c->UpdateCount() > 0)) {
        g->BeginLayout();
        g->EndLayout();
    }
}

void TAxisBarTitleVz::SetPopupMenu(TPopupMenu* Value) {
    // FPopupMenu is a weak reference: the title does not own the menu.
    FPopupMenu = Value;
}

// An assigned value equal to the current default is not streamed, so a title loaded from that
// stream follows the default again. The font test checks the flag alone and compares nothing.
bool TAxisBarTitleVz::IsAlignmentStored() { return Assigned(cvTitleAlignment) && FAlignment != DefaultAlignment(); }
bool TAxisBarTitleVz::IsColorStored() { return Assigned(cvTitleColor) && FColor != DefaultColor(); }
bool TAxisBarTitleVz::IsCaptionStored() { return Assigned(cvTitleCaption) && FCaption != DefaultCaption(); }
bool TAxisBarTitleVz::IsFontStored() { return Assigned(cvTitleFont); }
bool TAxisBarTitleVz::IsTitleButtonStored() { return Assigned(cvTitleButton) && FTitleButton != DefaultTitleButton(); }
bool TAxisBarTitleVz::IsEndEllipsisStored() { return Assigned(cvTitleEndEllipsis) && FEndEllipsis != DefaultEndEllipsis(); }
bool TAxisBarTitleVz::IsToolTipsStored() { return Assigned(cvTitleToolTips) && FToolTips != DefaultToolTips(); }
bool TAxisBarTitleVz::IsOrientationStored() {
    return Assigned(cvTitleOrientation) && FOrientation != DefaultOrientation();
}

void TAxisBarTitleVz::Published(TPublished<TAxisBarTitleVz>& P) {
    using T = TAxisBarTitleVz;
    auto stored = [](bool (T::*Test)()) {
        // The static_cast relies on the streamed object being a TAxisBarTitleVz; each test is
        // wrapped because Stored takes a function over TObject*.
        return std::function<bool(TObject*)>([Test](TObject* o) { return (static_cast<T*>(o)->*Test)(); });
    };
    P.Enum("Alignment", &T::Alignment, &T::SetAlignment, AlignmentNames)
        .Stored(stored(&T::IsAlignmentStored));
    P.String("Caption", &T::Caption, &T::SetCaption).Stored(stored(&T::IsCaptionStored));
    P.Integer("Color", &T::Color, &T::SetColor)
        .Idents(ColorIntToIdent, IdentToColorInt)
        .Stored(stored(&T::IsColorStored));
    P.Boolean("EndEllipsis", &T::EndEllipsis, &T::SetEndEllipsis).Stored(stored(&T::IsEndEllipsisStored));
    P.Object("Font", &T::Font, &T::SetFont).Stored(stored(&T::IsFontStored));
    P.String("Hint", &T::Hint, &T::SetHint);
    // The default must match FImageIndex's initial value of -1, or a title with no image would
    // load with another index than it was saved with.
    P.Integer("ImageIndex", &T::ImageIndex, &T::SetImageIndex).Default(-1);
    P.Enum("Orientation", &T::Orientation, &T::SetOrientation, TextOrientationNamesVz)
        .Stored(stored(&T::IsOrientationStored));
    P.Boolean("TitleButton", &T::TitleButton, &T::SetTitleButton).Stored(stored(&T::IsTitleButtonStored));
    P.Boolean("ToolTips", &T::ToolTips, &T::SetToolTips).Stored(stored(&T::IsToolTipsStored));
}

void TAxisBarTitleVz::RestoreDefaults() {
    // Read before the loop takes the flag out, so that the notification below can still tell that
    // an own font was dropped.
    const bool fontWasAssigned = Assigned(cvTitleFont);
    for (TAxisBarVzValue v : {cvTitleColor, cvTitleCaption, cvTitleAlignment, cvTitleFont, cvTitleButton,
                              cvTitleEndEllipsis, cvTitleToolTips, cvTitleOrientation})
        FAxisBar->FAssignedValues.Exclude(v);
    FCaption.clear();
    // Has to follow the exclusion of the flags: FFont then holds the default again. The other
    // members keep their old contents, which no getter reads while the flags are out.
    SyncFontSilently();
    FAxisBar->NotifyChanged(fontWasAssigned);
}

void TAxisBarTitleVz::Assign(TPersistent* Source) {
    auto* s = dynamic_cast<TAxisBarTitleVz*>(Source);
    if (!s) {
        TPersistent::Assign(Source);
        return;
    }
    // The first four values are copied only when the source has them assigned; otherwise this
    // title keeps what it had. The button, ellipsis, tool tip and orientation values further down
    // are copied as the source resolves them, so they become assigned here.
    if (s->Assigned(cvTitleAlignment)) SetAlignment(s->Alignment());
    if (s->Assigned(cvTitleColor)) SetColor(s->Color());
    if (s->Assigned(cvTitleCaption)) SetCaption(s->Caption());
    if (s->Assigned(cvTitleFont)) SetFont(s->Font());
    SetHint(s->Hint());
    SetPopupMenu(s->PopupMenu());
    SetImageIndex(s->ImageIndex());
    SetTitleButton(s->TitleButton());
    SetEndEllipsis(s->EndEllipsis());
    SetToolTips(s->ToolTips());
    SetOrientation(s->Orientation());
}

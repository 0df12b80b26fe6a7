// The data grid's fonts and colour names of the grouping models.
#include "grid/dbgrid/groupappearancevz.h"

#include "grid/dbmodel/groupsintfvz.h"
#include "platform/gui/colorprops.h"

// The build stops if a grouping model's colour constant and its GUI counterpart come to differ in
// value.
static_assert(GroupWindowColorVz == clWindow);
static_assert(GroupDefaultColorVz == clDefault);

namespace {

// Both pointers must be non-null; CopyParentFontVz checks that before calling.
bool GroupFontsDiffer(const TFont* A, const TFont* B) {
    return A->Name() != B->Name() || A->Height() != B->Height() || A->Style() != B->Style() ||
           A->Color() != B->Color() || A->Charset() != B->Charset() || A->Orientation() != B->Orientation() ||
           A->Pitch() != B->Pitch() || A->Quality() != B->Quality() || A->PixelsPerInch() != B->PixelsPerInch();
}

}  // namespace

// Returns true only if Own was rewritten; a null, identical or equal font leaves it untouched.
// Own's OnChange is detached during the copy, so its handler doesn't take the copy for a user's
// edit.
bool CopyParentFontVz(TFont* Own, TFont* Default) {
    if (!Own || !Default || Own == Default || !GroupFontsDiffer(Own, Default)) return false;
    TNotifyEvent Saved = Own->OnChange;
    Own->OnChange.Clear();
    TGroupFinallyVz Restore([&] { Own->OnChange = Saved; });
    Own->Assign(Default);
    return true;
}

void GroupColorIdentsVz(TPropBuilder Builder) { Builder.Idents(ColorIntToIdent, IdentToColorInt); }

TGroupAppearanceVz::TGroupAppearanceVz(std::function<void()> Invalidate)
    : TGroupLookVz(std::move(Invalidate)), FFont(NewOwned<TFont>()) {
    // An edit from outside ends the following of the parent font and repaints; copies made under
    // FCopyingFont do neither.
    FFont->OnChange = [this](TObject*) {
        if (FCopyingFont) return;
        ClearParentFont();
        this->Invalidate();
    };
}

// While ParentFont holds, the own font is brought up to date with Default on each call, so a
// changed Default shows at the next call. The object keeps ownership of the result.
TFont* TGroupAppearanceVz::Font(TFont* Default) {
    if (ParentFont() && Default) {
        FCopyingFont = true;
        TGroupFinallyVz Done([this] { FCopyingFont = false; });
        CopyParentFontVz(FFont.get(), Default);
    }
    return FFont.get();
}

void TGroupAppearanceVz::Assign(const TGroupLookVz& Source) {
    TGroupLookVz::Assign(Source);
    if (auto* S = dynamic_cast<const TGroupAppearanceVz*>(&Source)) {
        // Without the flag, this copy would fire OnChange and clear ParentFont.
        FCopyingFont = true;
        TGroupFinallyVz Done([this] { FCopyingFont = false; });
        FFont->Assign(S->FFont.get());
    }
}

std::unique_ptr<TGroupLookVz> NewGroupAppearanceVz(std::function<void()> Invalidate) {
    TGroupColorNamesVz& Names = GroupColorNamesVz();
    Names.ToIdent = ColorIntToIdent;
    Names.ToColor = IdentToColorInt;
    return std::make_unique<TGroupAppearanceVz>(std::move(Invalidate));
}

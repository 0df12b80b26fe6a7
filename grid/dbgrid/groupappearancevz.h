// The data grid's look of its grouping models: the font that the models' look (grid/dbmodel/
// grouplookvz.h) leaves to the grid, the copy of a parent's font, and colour names in streams.
#pragma once

#include "grid/dbmodel/grouplookvz.h"
#include "platform/gui/graphics.h"

// Copies Default into Own when they differ, without Own's change notification (so that a font that
// follows its parent does not take the copy for a change of its own). True when it copied.
bool CopyParentFontVz(TFont* Own, TFont* Default);
// Lets a published colour property stream the colours' names (clWindow ...).
void GroupColorIdentsVz(TPropBuilder Builder);

// The colour and font of a grouping object, a level, a footer or a column item: its own, or its
// parent's while ParentColor / ParentFont. Setting the colour or changing the font clears the
// parent flag and repaints; a font that follows its parent is copied again when read.
class TGroupAppearanceVz : public TGroupLookVz {
public:
    explicit TGroupAppearanceVz(std::function<void()> Invalidate);
    TFont* Font(TFont* Default) override;
    TFont* OwnFont() const override { return FFont.get(); }
    void SetFont(TFont* Value) override { FFont->Assign(Value); }
    TPersistent* FontObject(TFont* Default) override { return Font(Default); }
    void SetFontObject(TPersistent* Value) override { FFont->Assign(Value); }
    void Assign(const TGroupLookVz& Source) override;

private:
    TOwned<TFont> FFont;
    bool FCopyingFont = false;
};

// The look the data grid gives a grouping model; the models' streams then name their colours.
std::unique_ptr<TGroupLookVz> NewGroupAppearanceVz(std::function<void()> Invalidate);

// The text an editor gives a grid that paints a copy of it.
#pragma once

#include "platform/gui/controls.h"

// An editor made as this class answers it (a grid asks it while the control state has
// csPaintCopy).
template <class Editor>
struct TPaintCopyVz : Editor {
    explicit TPaintCopyVz(TComponent* AOwner) : Editor(AOwner) {}
    String PaintCopyText() {
        this->SetControlState(this->ControlState() + csPaintCopy);
        const String text = this->GetDisplayTextForPaintCopy();
        this->SetControlState(this->ControlState() - csPaintCopy);
        return text;
    }
};

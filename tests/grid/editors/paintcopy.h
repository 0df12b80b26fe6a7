// The text an editor gives a grid that paints a copy of it.
#pragma once

#include "platform/gui/controls.h"

template <class Editor>
struct TPaintCopyVz : Editor {
    String PaintCopyText() {
        this->SetControlState(this->ControlState() + csPaintCopy);
        const String text = this->GetDisplayTextForPaintCopy();
        this->SetControlState(this->ControlState() - csPaintCopy);
        return text;
    }
};

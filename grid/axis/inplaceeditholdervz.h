// The grid side of a hosted editor: a grid that places a data-aware editor over one of its cells
// (the editor's in-place mode) sees the editor's messages and keys first, says whether the editor
// may change its data, and hands over its last mouse press so that the press that opened the
// editor and the next one make a double click. The axis grid implements it, and so the data grid.
#pragma once

#include "platform/gui/controls.h"

class IInplaceEditHolderVz {
public:
    virtual ~IInplaceEditHolderVz();
    virtual bool CheckEditorCanModify(TWinControl* Editor) = 0;
    // The grid's last mouse press (screen point, time in ms of the day; 0 when none); the time is
    // cleared once taken.
    virtual void TakeMouseDownPoint(TPoint& Pos, unsigned& Time) = 0;
    // A message it answers with a non-zero Result, or a key it sets to 0, ends there.
    virtual void HandleEditorMessage(TWinControl* Editor, TMessage& Message) = 0;
    virtual void HandleEditorKeyDown(TWinControl* Editor, Word& Key, TShiftState Shift) = 0;
    virtual void HandleEditorKeyPress(TWinControl* Editor, Char& Key) = 0;
    virtual void HandleEditorKeyUp(TWinControl* Editor, Word& Key, TShiftState Shift) = 0;
};

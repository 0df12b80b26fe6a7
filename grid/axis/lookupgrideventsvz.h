// The options of a lookup list grid, and the events of it that an axis bar passes on as its
// drop-down box's events; the data grid declares the same events of its own with them.
#pragma once

#include "platform/gui/graphics.h"
#include "platform/gui/gridtypes.h"
#include "platform/gui/types.h"
#include "platform/rtl/events.h"
#include "platform/rtl/system.h"

class TColumnVz;
class TFont;
class TObject;

// The options of a list grid (the drop-down list of a bar, the lookup grid).
enum TDBLookupGridVzOption {
    dlgColumnResizeVz, dlgColLinesVz, dlgRowLinesVz, dlgAutoSortMarkingVz, dlgMultiSortMarkingVz,
    dlgAutoFitRowHeightVz
};
using TDBLookupGridVzOptions = TSet<TDBLookupGridVzOption, 8>;

using TDrawColumnVzCellEvent =
    TEvent<void(TObject* Sender, const TRect& Rect, int DataCol, TColumnVz* Column, TGridDrawState State)>;
using TCheckTitleVzBtnEvent = TEvent<void(TObject* Sender, int ACol, TColumnVz* Column, bool& Enabled)>;
using TTitleVzBtnClickEvent = TEvent<void(TObject* Sender, int ACol, TColumnVz* Column)>;
using TGetCellVzParamsEvent =
    TEvent<void(TObject* Sender, TColumnVz* Column, TFont* AFont, TColor& Background, TGridDrawState State)>;

// The 10-pixel glyph images of the data grid's navigator (indexes 0..9, one per navigation button,
// in the buttons' order) and of its search panel (10 cancel, 11 next, 12 previous, 13 options,
// 14 filter), each with a disabled twin, and plain-bitmap twins for use without themes. They are
// made on first use, as a part of the grid environment, and belong to it.
#pragma once

class TCustomImageList;

// The themed list when themes are on, else its plain-bitmap twin.
TCustomImageList* GetDBGridIMList10Vz();
TCustomImageList* GetDBGridIMList10DisabledVz();
TCustomImageList* GetSearchPanelIMList10Vz();
TCustomImageList* GetSearchPanelIMList10DisabledVz();

// The zones of the data grid's cells (the indicator column and the data columns across; the titles,
// the filter row under them, the data rows and the footer rows down) and how a cell's text lies in
// its rectangle when the grid paints search hits and highlighted texts over it.
#pragma once

#include "platform/gui/graphics.h"
#include "platform/gui/types.h"
#include "platform/rtl/classes.h"

#include <cstdint>

enum THorzCellAreaTypeVz : std::uint8_t { hctIndicatorVz, hctDataVz };
// vctAboveFooterVz is never reported by GetCellAreaType; painting code still tells it apart.
enum TVertCellAreaTypeVz : std::uint8_t { vctTitleVz, vctSubTitleVz, vctDataVz, vctAboveFooterVz, vctFooterVz };

struct TCellAreaTypeVz {
    THorzCellAreaTypeVz HorzType = hctIndicatorVz;
    TVertCellAreaTypeVz VertType = vctTitleVz;

    // As one 16-bit value: the horizontal kind in the low byte, the vertical one in the high byte.
    std::uint16_t AsWord() const { return static_cast<std::uint16_t>(HorzType | (VertType << 8)); }
    static TCellAreaTypeVz FromWord(std::uint16_t W) {
        return TCellAreaTypeVz{static_cast<THorzCellAreaTypeVz>(W & 0xFF), static_cast<TVertCellAreaTypeVz>(W >> 8)};
    }
    bool operator==(const TCellAreaTypeVz& O) const { return HorzType == O.HorzType && VertType == O.VertType; }
};

// Where a data cell's text was written: the rectangle, the insets, the text and how it is aligned.
// The search hits and the highlighted texts are painted over the text laid out the same way.
struct TCellTextLayoutVz {
    TRect Rect;
    int DX = 0;
    int DY = 0;
    String Text;
    TAlignment Alignment = taLeftJustify;
    bool LayoutCenter = false;
    bool WordWrap = false;
    bool RightToLeft = false;
};

// The grid resource image list: the small pictures the grids draw in their fixed cells and buttons
// (the themed row indicator's editing and inserting marks, in dark ink and in light ink for a dark
// fixed colour, and the funnel of a filtered column's filter button). One list for the process,
// made on first use as a part of the grid environment; its pictures are the program's own, drawn
// in code. The places the grids draw are named below; the other places of the list are empty.
#pragma once

class TCustomImageList;

// The places of the pictures in the list.
enum : int {
    griInsertVz = 4,            // the record being inserted: an asterisk, dark ink
    griEditVz = 6,              // the record being edited: an upright text cursor, dark ink
    griInsertLightVz = 15,      // the same on a dark fixed colour: light ink
    griEditLightVz = 16,
    griFilterFunnelVz = 17,     // a column that filters its records
    griCountVz = 18
};
// Each picture is this many pixels wide and high.
constexpr int GridResourceImageSizeVz = 9;

// The list (owned by the grid environment; never freed before exit).
TCustomImageList* GridResourceImagesVz();

// The sort image list: a title's sort markers, down and up, in dark ink and in a lighter second
// ink, and the drop-down sign of the indicator column's corner cell. One list for the process, a
// part of the grid environment too; its pictures are the program's own, drawn in code.
enum : int {
    gsiSortDownVz = 0,
    gsiSortUpVz = 1,
    gsiDropDownVz = 2,  // a downward triangle of four graded rows, 7, 5, 3 and 1 pixels wide
    gsiSortDown1Vz = 3,
    gsiSortUp1Vz = 4,
    gsiCountVz = 5
};
constexpr int GridSortImageWidthVz = 10, GridSortImageHeightVz = 9;

// The list (owned by the grid environment; never freed before exit).
TCustomImageList* GridSortImagesVz();

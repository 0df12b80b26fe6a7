// Everything the grid add-ons give the grids, set up in one call at start-up: the exchange
// formats with the clipboard and the zip provider, the search panel, the find dialog, the filter
// forms opened from the titles, the scroll-bar panel and the axis grid's drop-down data list.
// Grids made afterwards get them.
#pragma once

void RegisterGridAddOnsVz();

// The exchange formats of the add-ons by name ("Text", "Unicode text", "CSV", "RTF", "VCLDBIF",
// "XML Spreadsheet"); a second call changes nothing. RegisterGridAddOnsVz makes it.
void RegisterGridExchangeFormatsVz();

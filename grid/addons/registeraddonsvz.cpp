/*
 * Hands the add-ons to the grid library by calling each unit's registration function.
 * RegisterGridAddOnsVz is the single entry point and begins with the exchange formats, which
 * RegisterGridExchangeFormatsVz enters one by one as a name with a factory for the export and,
 * where the format can be read back, one for the import. The factories run later, when an exchange
 * needs an object, so nothing is exported or imported here.
 */
#include "grid/addons/registeraddonsvz.h"

#include "grid/addons/clipboardexchangevz.h"
#include "grid/addons/filterdropdownvz.h"
#include "grid/addons/finddialogvz.h"
#include "grid/addons/gridexchangevz.h"
#include "grid/addons/lookupgridvz.h"
#include "grid/addons/rtfexportvz.h"
#include "grid/addons/scrollbarpanelvz.h"
#include "grid/addons/searchpanelvz.h"
#include "grid/addons/textexportvz.h"
#include "grid/addons/textimportvz.h"
#include "grid/addons/vcldbifvz.h"
#include "grid/addons/xmlspreadsheetexpvz.h"
#include "grid/addons/zipprovidervz.h"

// Each factory makes a fresh object and passes its ownership to the caller as the base type, so no
// state is carried from one exchange to the next.
void RegisterGridExchangeFormatsVz() {
    RegisterGridExchangeFormatVz({u"Text"_S, [] { return TOwned<TDBGridVzExport>(NewOwned<TDBGridVzExportAsText>()); },
                                  [] { return TOwned<TDBGridVzImport>(NewOwned<TDBGridVzImportAsText>()); }});
    RegisterGridExchangeFormatVz(
        {u"Unicode text"_S, [] { return TOwned<TDBGridVzExport>(NewOwned<TDBGridVzExportAsUnicodeText>()); },
         [] { return TOwned<TDBGridVzImport>(NewOwned<TDBGridVzImportAsUnicodeText>()); }});
    // A null second factory marks a format that can be written but not read; RTF and XML
    // Spreadsheet are entered the same way.
    RegisterGridExchangeFormatVz(
        {u"CSV"_S, [] { return TOwned<TDBGridVzExport>(NewOwned<TDBGridVzExportAsCSV>()); }, nullptr});
    RegisterGridExchangeFormatVz(
        {u"RTF"_S, [] { return TOwned<TDBGridVzExport>(NewOwned<TDBGridVzExportAsRTF>()); }, nullptr});
    RegisterGridExchangeFormatVz(
        {u"VCLDBIF"_S, [] { return TOwned<TDBGridVzExport>(NewOwned<TDBGridVzExportAsVCLDBIF>()); },
         [] { return TOwned<TDBGridVzImport>(NewOwned<TDBGridVzImportAsVCLDBIF>()); }});
    RegisterGridExchangeFormatVz(
        {u"XML Spreadsheet"_S,
         [] { return TOwned<TDBGridVzExport>(NewOwned<TDBGridVzExportAsXMLSpreadsheet>()); }, nullptr});
}

void RegisterGridAddOnsVz() {
    RegisterGridExchangeFormatsVz();
    RegisterGridClipboardExchangeVz();
    RegisterZipFileProviderVz();
    RegisterDBGridSearchPanelControlVz();
    RegisterDBGridVzFindDialogVz();
    RegisterDBGridFilterFormsVz();
    RegisterDBGridVzScrollBarPanelVz();
    RegisterAxisGridDataListVz();
}

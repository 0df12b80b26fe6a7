#include "grid/addons/registeraddonsvz.h"

#include "grid/addons/filterdropdownvz.h"
#include "grid/addons/finddialogvz.h"
#include "grid/addons/gridexchangevz.h"
#include "grid/addons/lookupgridvz.h"
#include "grid/addons/scrollbarpanelvz.h"
#include "grid/addons/searchpanelvz.h"

void RegisterGridAddOnsVz() {
    RegisterGridExchangeFormatsVz();
    RegisterDBGridSearchPanelControlVz();
    RegisterDBGridVzFindDialogVz();
    RegisterDBGridFilterFormsVz();
    RegisterDBGridVzScrollBarPanelVz();
    RegisterAxisGridDataListVz();
}

#include "grid/dbgrid/gridcentervz.h"

#include "grid/core/gridenvvz.h"
#include "grid/core/uitextsvz.h"
#include "grid/dbgrid/dbgridfilterhostvz.h"
#include "grid/dbgrid/dbgridfiltervz.h"
#include "grid/dbgrid/columnsvz.h"
#include "grid/dbgrid/textsearchgridvz.h"
#include "grid/dbgrid/filterrowvz.h"
#include "grid/memtable/memtablevz.h"
#include "platform/db/datasource.h"
#include "platform/db/db.h"
#include "platform/db/fields.h"
#include "platform/gui/menus.h"
#include "platform/gui/messages.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <utility>

TDBGridVzCenter::TDBGridVzCenter() = default;

namespace {
// The centre's place in the grid environment: the object is made on first use and kept; its
// settings are what is saved and put back.
class TDBGridVzCenterPartVz : public TGridEnvironmentPartVz {
public:
    ~TDBGridVzCenterPartVz() override {
        if (TDBGridVzCenter* c = std::exchange(Center, nullptr)) c->Free();
    }
    std::any Save() const override {
        return Center ? std::any(static_cast<const TDBGridVzCenterSettingsVz&>(*Center)) : std::any();
    }
    void Restore(const std::any& Saved) override {
        if (!Center) return;
        static_cast<TDBGridVzCenterSettingsVz&>(*Center) =
            Saved.has_value() ? std::any_cast<const TDBGridVzCenterSettingsVz&>(Saved) : TDBGridVzCenterSettingsVz();
    }
    TDBGridVzCenter* Center = nullptr;
};
}  // namespace

TDBGridVzCenter* DBGridVzCenter() {
    TDBGridVzCenterPartVz& part = GridEnvironmentVz().Part<TDBGridVzCenterPartVz>();
    if (!part.Center) part.Center = New<TDBGridVzCenter>();
    return part.Center;
}

TDBGridVzCenter::~TDBGridVzCenter() {
    if (auto* part = GridEnvironmentVz().FindPart<TDBGridVzCenterPartVz>(); part && part->Center == this)
        part->Center = nullptr;
    if (FSearchPanelMenu) FSearchPanelMenu->Free();
    if (FIndicatorTitleMenu) FIndicatorTitleMenu->Free();
    while (!FGrids.empty()) {
        IFilterHostGridVz* g = FGrids.back();
        FGrids.pop_back();
        if (auto* h = dynamic_cast<IDBGridCenterHostVz*>(g)) h->STFilterCenterGone();
    }
}

IDBGridCenterHostVz::~IDBGridCenterHostVz() = default;

TDBGridVzCenter* STFilterCenterOfVz(IFilterHostGridVz* Grid) {
    auto* h = dynamic_cast<IDBGridCenterHostVz*>(Grid);
    return h ? h->STFilterCenter() : nullptr;
}

void TDBGridVzCenter::AddChangeNotification(IFilterHostGridVz* Grid) {
    if (!GridInChangeNotification(Grid)) FGrids.push_back(Grid);
}

void TDBGridVzCenter::RemoveChangeNotification(IFilterHostGridVz* Grid) {
    FGrids.erase(std::remove(FGrids.begin(), FGrids.end(), Grid), FGrids.end());
}

bool TDBGridVzCenter::GridInChangeNotification(IFilterHostGridVz* Grid) const {
    return std::find(FGrids.begin(), FGrids.end(), Grid) != FGrids.end();
}

// ---- delegating operations -------------------------------------------------------------------

bool TDBGridVzCenter::DefaultLocateText(IFilterHostGridVz* Grid, const String& FieldName, const String& Text,
                                        TLocateTextOptionsVz Options, TLocateTextDirectionVz Direction,
                                        TLocateTextMatchingVz Matching, TLocateTextTreeFindRangeVz TreeFindRange,
                                        int TimeOut, const TLocateTextCheckCellVz& CheckCell) {
    if (TDataSetHandlerVz* h = FindDataSetHandlerForDataSet(Grid->STFilterDataSet()))
        return h->LocateText(Grid, FieldName, Text, Options, Direction, Matching, TreeFindRange, TimeOut, CheckCell);
    return LocateTextInGrid(Grid, FieldName, Text, Options, Direction, Matching, TimeOut, CheckCell);
}

bool TDBGridVzCenter::LocateText(IFilterHostGridVz* Grid, const String& FieldName, const String& Text,
                                 TLocateTextOptionsVz Options, TLocateTextDirectionVz Direction,
                                 TLocateTextMatchingVz Matching, TLocateTextTreeFindRangeVz TreeFindRange,
                                 int TimeOut, const TLocateTextCheckCellVz& CheckCell) {
    // The user may stop a search that runs long with Escape (or any key, as the options say).
    TKeyWatch watch;
    if (OnLocateText) return OnLocateText(Grid, FieldName, Text, Options, Direction, Matching, TreeFindRange);
    return DefaultLocateText(Grid, FieldName, Text, Options, Direction, Matching, TreeFindRange, TimeOut, CheckCell);
}

bool TDBGridVzCenter::DefaultMoveRecords(IFilterHostGridVz* Grid, TBMListVz* BookmarkList, int ToRecNo, int TreeLevel,
                                         bool CheckOnly) {
    TDataSet* ds = Grid->STFilterDataSet();
    if (TDataSetHandlerVz* h = FindDataSetHandlerForDataSet(ds))
        return h->MoveRecords(Grid, BookmarkList, ToRecNo, TreeLevel, CheckOnly);
    return false;
}

bool TDBGridVzCenter::MoveRecords(IFilterHostGridVz* Grid, TBMListVz* BookmarkList, int ToRecNo, int TreeLevel,
                                  bool CheckOnly) {
    return DefaultMoveRecords(Grid, BookmarkList, ToRecNo, TreeLevel, CheckOnly);
}

void TDBGridVzCenter::ApplyFilter(IFilterHostGridVz* Grid) {
    if (OnApplyFilter) OnApplyFilter(Grid);
    else DefaultApplyFilter(Grid);
}

void TDBGridVzCenter::DefaultApplyFilter(IFilterHostGridVz* Grid) {
    TDataSet* ds = Grid->STFilterDataSet();
    if (!ds) return;
    if (TDataSetHandlerVz* h = FindDataSetHandlerForDataSet(ds)) h->ApplyFilter(Grid, ds, ds->Active());
}

void TDBGridVzCenter::ApplySorting(IFilterHostGridVz* Grid) {
    if (OnApplySorting) OnApplySorting(Grid);
    else DefaultApplySorting(Grid);
}

void TDBGridVzCenter::DefaultApplySorting(IFilterHostGridVz* Grid) {
    TDataSet* ds = Grid->STFilterDataSet();
    if (!ds) return;
    if (TDataSetHandlerVz* h = FindDataSetHandlerForDataSet(ds)) h->ApplySorting(Grid, ds, ds->Active());
}

Variant TDBGridVzCenter::GetDataSetValue(IFilterHostGridVz* Grid, const Variant& V1, const Variant& V2,
                                         const Variant& V3) {
    TDataSet* ds = Grid->STFilterDataSet();
    if (TDataSetHandlerVz* h = ds ? FindDataSetHandlerForDataSet(ds) : nullptr)
        return h->GetDataSetValue(ds, V1, V2, V3);
    return 0;
}

// ---- defaults --------------------------------------------------------------------------------

TSTFilterDefaultOperatorVz TDBGridVzCenter::GetSTFilterDefaultOperator(IFilterHostGridVz*, IFilterHostColumnVz* Column,
                                                                       const TSTFilterExpressionVz& Expression) {
    if (Column && (Column->STFilterLookupActive() || (Column->STFilter() && !Column->STFilter()->KeyField().isEmpty())))
        return fdoEqual;
    switch (Expression.ExpressionType) {
        case botNumber: return STFilterDefaultNumberOperator;
        case botDateTime: return STFilterDefaultDateTimeOperator;
        case botBoolean: return STFilterDefaultBooleanOperator;
        default: return STFilterDefaultStringOperator;
    }
}

TSortMarkerVz TDBGridVzCenter::GetFirstSortMarkerState(IFilterHostGridVz*, IFilterHostColumnVz* Column) {
    TField* f = Column ? Column->STFilterField() : nullptr;
    if (f && (dynamic_cast<TStringField*>(f) || f->DataType() == ftMemo || f->DataType() == ftFmtMemo ||
              f->DataType() == ftWideMemo))
        return smUpVz;
    return smDownVz;
}

TSortOrderVz TDBGridVzCenter::GetSortOrderForSortMarker(IFilterHostGridVz*, IFilterHostColumnVz*,
                                                        TSortMarkerVz SortMarker) {
    switch (SortMarker) {
        case smUpVz: return soAscVz;
        case smDownVz: return soDescVz;
        default: throw Exception(u"SortOrder for SortMarker None is not defined."_S);
    }
}

bool TDBGridVzCenter::CanColumnValueReadAsText(IFilterHostGridVz*, IFilterHostColumnVz* Column) {
    TField* f = Column ? Column->STFilterField() : nullptr;
    if (!f) return true;
    switch (f->DataType()) {
        case ftString: case ftSmallint: case ftInteger: case ftWord: case ftBoolean: case ftFloat: case ftCurrency:
        case ftBCD: case ftDate: case ftTime: case ftDateTime: case ftAutoInc: case ftMemo: case ftFmtMemo:
        case ftFixedChar: case ftWideString: case ftLargeint: case ftADT: case ftVariant: case ftGuid:
        case ftTimeStamp: case ftFMTBcd: case ftFixedWideChar: case ftWideMemo: case ftOraTimeStamp:
        case ftOraInterval: case ftLongWord: case ftShortint: case ftByte: case ftExtended: case ftSingle:
            return true;
        default:
            return false;
    }
}

bool TDBGridVzCenter::ColumnValueTypeIsComparable(IFilterHostGridVz* Grid, IFilterHostColumnVz* Column) {
    return CanColumnValueReadAsText(Grid, Column);
}

String TDBGridVzCenter::GetColumnMenuCaption(IFilterHostGridVz*, IFilterHostColumnVz* Column) {
    return Column ? Column->STFilterTitleCaption() : String();
}

void TDBGridVzCenter::DefaultFillSTFilterListCommandValues(IFilterHostGridVz* Grid, IFilterHostColumnVz* Column,
                                                           TStrings* Items) {
    if (TDataSetHandlerVz* h = FindDataSetHandlerForDataSet(Grid->STFilterDataSet()))
        h->FillSTFilterListCommandValues(Grid, Column, Items);
    else
        StandardFillSTFilterListCommandValues(Grid, Column, Items, true, true);
}

void TDBGridVzCenter::DefaultFillSTFilterListDataValues(IFilterHostGridVz* Grid, IFilterHostColumnVz* Column,
                                                        TStrings* Items) {
    if (TDataSetHandlerVz* h = FindDataSetHandlerForDataSet(Grid->STFilterDataSet()))
        h->FillSTFilterListDataValues(Grid, Column, Items);
    else
        StandardFillSTFilterListDataValues(Grid, Column, Items);
}

void TDBGridVzCenter::StandardFillSTFilterListCommandValues(IFilterHostGridVz* Grid, IFilterHostColumnVz* Column,
                                                            TStrings* Items, bool AddEmpties, bool AddNotEmpties) {
    const auto* t = GetViZevLanguageConsts();
    Items->BeginUpdate();
    try {
        if (Grid->STFilterSortItemsAllowed(Column)) {
            Items->AddObject(u'(' + t->STFilterListItem_SortingByAscend() + u')', STFilterListItemSortVz(smUpVz));
            Items->AddObject(u'(' + t->STFilterListItem_SortingByDescend() + u')', STFilterListItemSortVz(smDownVz));
            Items->AddObject(QStringLiteral("-"), STFilterListItemLineVz());
        }
        Items->AddObject(t->STFilterListItem_ClearFilter(), STFilterListItemSpecVz(ptFilterSpecItemClearFilter));
        if (!(Grid->STFilterSettings() && Grid->STFilterSettings()->InstantApply()))
            Items->AddObject(u'(' + t->STFilterListItem_ApplyFilter() + u')', STFilterListItemSpecVz(ptFilterApply));
        Items->AddObject(t->STFilterListItem_CustomFilter(), STFilterListItemSpecVz(ptFilterSpecItemDialog));
        Items->AddObject(t->STFilterListItem_All(), STFilterListItemSpecVz(ptFilterSpecItemAll));
        if (AddNotEmpties)
            Items->AddObject(t->STFilterListItem_NotEmpties(), STFilterListItemSpecVz(ptFilterSpecItemNotEmties));
        if (AddEmpties) Items->AddObject(t->STFilterListItem_Empties(), STFilterListItemSpecVz(ptFilterSpecItemEmpties));
    } catch (...) {
        Items->EndUpdate();
        throw;
    }
    Items->EndUpdate();
}

namespace {
// Each key of Keys located in the lookup list, its display text added to Items: an empty text is a
// Null key unless the list's key field holds texts; a Null key not found adds an empty item, any
// other key not found nothing. Locating a key may run the lookup list's handlers (a record being
// edited in it is written first); Stands tells after each whether the lookup settings still stand,
// and the pass ends there when they do not.
void AddLookupDisplayTextsVz(TDBLookupDataVz* Lookup, TStrings* Keys, TStrings* Items,
                             const std::function<bool()>& Stands) {
    const TWeakRef<TDataSet> ds(Lookup->LookupDataSet());
    if (!ds || !ds->Active()) return;
    const String keyNames = Lookup->LookupKeyFieldNames();
    const String displayName = Lookup->LookupDisplayFieldName();
    TField* keyField = ds->FindField(keyNames);
    if (!keyField || !ds->FindField(displayName)) return;
    const bool textKey = dynamic_cast<TStringField*>(keyField) != nullptr;
    for (int i = 0; i < Keys->Count(); ++i) {
        const String text = Keys->Strings(i);
        const bool null = text.isEmpty() && !textKey;
        if (null) {
            Items->Add(String());
            continue;
        }
        const Variant v = ds->Lookup(keyNames, Variant(text), displayName);
        if (!Stands() || !ds) return;
        if (!VarIsNullish(v)) Items->Add(VarToStr(v));
    }
}
// Sorts the items from First on; those before it (the list's commands, the special row) keep their
// places and order.
void SortItemsFromVz(TStringList* Items, int First) {
    TStringList values;
    values.SetCaseSensitive(Items->CaseSensitive());
    for (int i = First; i < Items->Count(); ++i) values.AddObject(Items->Strings(i), Items->Objects(i));
    values.Sort();
    for (int i = 0; i < values.Count(); ++i) {
        Items->SetStrings(First + i, values.Strings(i));
        Items->SetObjects(First + i, values.Objects(i));
    }
}
}  // namespace

void TDBGridVzCenter::StandardFillSTFilterListDataValues(IFilterHostGridVz* Grid, IFilterHostColumnVz* Column,
                                                         TStrings* Items) {
    TDataSet* ds = Grid->STFilterDataSet();
    TSTColumnFilterVz* own = Column->STFilter();
    auto* table = dynamic_cast<TCustomMemTableVz*>(ds);
    // The values come from the in-memory table itself, from the filter's list source, or from a
    // value list over the grid's dataset.
    TFieldValueListPtrVz tableList;
    TOwned<TDatasetFieldValueListVz> plainList;
    IMemTableDataFieldValueListVz* list = nullptr;
    // A lookup column lists what it shows: the display texts of its keys in the table (a single
    // key field over an in-memory table), else the values of the lookup list's display field.
    auto* column = dynamic_cast<TColumnVz*>(Column);
    TDBLookupDataVz* lookup = column && Column->STFilterLookupActive() ? column->LookupParams() : nullptr;
    TDataSet* lookupDs = lookup ? lookup->LookupDataSet() : nullptr;
    const String keyField = lookup ? lookup->KeyFieldNames() : String();
    const bool keyed = lookup && table && !keyField.isEmpty() && !keyField.contains(u';');
    if (lookup) {
        if (keyed) {
            tableList = table->GetFieldValueList(keyField);
            list = tableList.get();
        } else if (lookupDs && lookupDs->FindField(lookup->LookupDisplayFieldName())) {
            plainList = NewOwned<TDatasetFieldValueListVz>();
            // the display texts are told apart by case as the column's text search tells them
            plainList->SetCaseSensitive(!column->CaseInsensitiveTextSearch());
            plainList->SetFieldName(lookup->LookupDisplayFieldName());
            plainList->SetDataSet(lookupDs);
            list = plainList.get();
        }
    } else if (column && ((own && own->ListSource()) || table)) {
        list = column->GetCurrentFieldValueList();  // the grid's column keeps its list
    } else if (own && own->ListSource()) {  // another host's column: a list for this drop-down
        plainList = own->GetFieldValueList();
        list = plainList.get();
    } else if (table) {
        tableList = table->GetFieldValueList(Column->STFilterFieldName());
        list = tableList.get();
    } else if (ds && ds->FindField(Column->STFilterFieldName())) {
        plainList = NewOwned<TDatasetFieldValueListVz>();
        plainList->SetFieldName(Column->STFilterFieldName());
        plainList->SetDataSet(ds);
        list = plainList.get();
    }
    TStrings* values = nullptr;
    TStringList lookupTexts;
    if (list) {
        // Every filter but the column's own.
        String filter;
        // The lookup list's own data set knows none of the grid's fields: it is not filtered.
        if (own && !(lookup && !keyed)) {
            filter = own->WithoutOwnCondition([&] {
                return BuildGridFilterText(Grid, BuildFilterOperationText, nullptr, false, true, false, table != nullptr);
            });
        }
        // A list over a data set walks it and comes back to the record it left: the grid takes
        // none of the changes reported on the way. A handler the walk runs may free the grid (a
        // window closed by it): nothing of it is touched then.
        std::optional<TDBGridFilterHostVz::TListValuesHoldVz> hold;
        if (auto* host = dynamic_cast<TDBGridFilterHostVz*>(Grid)) hold.emplace(*host);
        // It may as well take the column away (the grid's columns laid out anew, one deleted), the
        // list the column kept with it: the filling ends there, touching neither.
        TCollection* const columns = column ? column->Collection() : nullptr;
        const int columnID = column ? column->ID() : -1;
        list->SetFilter(filter);
        values = list->GetValues();
        if (hold && !*hold) return;
        if (columns && !columns->FindItemID(columnID)) return;
        if (!values) return;
        // The lookup list is asked for each key's text: a record being edited in it is written
        // first, and a handler of that write may as well free the grid or take the column away.
        if (keyed) {
            AddLookupDisplayTextsVz(lookup, values, &lookupTexts, [&] {
                return !(hold && !*hold) && !(columns && !columns->FindItemID(columnID));
            });
            if (hold && !*hold) return;
            if (columns && !columns->FindItemID(columnID)) return;
        }
    }
    bool sort = false;
    Items->BeginUpdate();
    // The values follow what the list holds already (its commands).
    int firstValue = Items->Count();
    try {
        if (values) {
            if (lookup && Column->STFilterSpecRowVisible()) {
                Items->Add(Column->STFilterSpecRowCellText());
                firstValue = Items->Count();
            }
            if (keyed) {
                for (int i = 0; i < lookupTexts.Count(); ++i) Items->Add(lookupTexts.Strings(i));
                sort = true;
            } else {
                for (int i = 0; i < values->Count(); ++i) Items->Add(values->Strings(i));
            }
        }
        TStrings* keys = Column->STFilterKeyList();
        TStrings* picks = Column->STFilterPickList();
        if (!(own && own->ListSource()) && keys && picks && keys->Count() > 0 && picks->Count() > 0) {
            for (int i = firstValue; i < Items->Count(); ++i) {
                const int k = keys->IndexOf(Items->Strings(i));
                if (k >= 0 && k < picks->Count()) Items->SetStrings(i, picks->Strings(k));
            }
            sort = true;
        }
        if (sort)
            if (auto* sl = dynamic_cast<TStringList*>(Items)) SortItemsFromVz(sl, firstValue);
    } catch (...) {
        Items->EndUpdate();
        throw;
    }
    Items->EndUpdate();
}

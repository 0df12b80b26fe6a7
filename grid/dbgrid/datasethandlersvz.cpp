// The dataset handlers: the protocol's defaults, the in-memory table's handler and the registry,
// a part of the grid environment.
#include "grid/dbgrid/datasethandlersvz.h"

#include "grid/core/gridenvvz.h"
#include "grid/dbmodel/columnfiltervz.h"
#include "grid/dbgrid/gridcentervz.h"
#include "grid/memtable/memtablevz.h"
#include "platform/db/db.h"

#include <algorithm>
#include <climits>
#include <map>
#include <vector>

// ---- dataset handlers ------------------------------------------------------------------------

bool TDataSetHandlerVz::LocateText(IFilterHostGridVz* Grid, const String& FieldName, const String& Text,
                                   TLocateTextOptionsVz Options, TLocateTextDirectionVz Direction,
                                   TLocateTextMatchingVz Matching, TLocateTextTreeFindRangeVz,
                                   int TimeOut, const TLocateTextCheckCellVz& CheckCell) {
    return LocateTextInGrid(Grid, FieldName, Text, Options, Direction, Matching, TimeOut, CheckCell);
}

bool TDataSetHandlerVz::MoveRecords(IFilterHostGridVz*, TBMListVz*, int, int, bool) { return false; }
void TDataSetHandlerVz::ApplyFilter(IFilterHostGridVz*, TDataSet*, bool) {}
Variant TDataSetHandlerVz::GetDataSetValue(TDataSet*, const Variant&, const Variant&, const Variant&) { return 0; }
void TDataSetHandlerVz::ApplySorting(IFilterHostGridVz*, TDataSet*, bool) {}
void TDataSetHandlerVz::FillSTFilterListDataValues(IFilterHostGridVz* Grid, IFilterHostColumnVz* Column,
                                                   TStrings* Items) {
    if (TDBGridVzCenter* c = STFilterCenterOfVz(Grid)) c->StandardFillSTFilterListDataValues(Grid, Column, Items);
}
void TDataSetHandlerVz::FillSTFilterListCommandValues(IFilterHostGridVz* Grid, IFilterHostColumnVz* Column,
                                                      TStrings* Items) {
    if (TDBGridVzCenter* c = STFilterCenterOfVz(Grid))
        c->StandardFillSTFilterListCommandValues(Grid, Column, Items, true, true);
}

namespace {

// The in-memory dataset's handler: the column filters become one of the table's extra filters
// (so the application's own Filter stays as it is), the sort markers its sort order.
class TMemTableDataSetHandlerVz : public TDataSetHandlerVz {
    SDELKA_CLASS(TMemTableDataSetHandlerVz, TDataSetHandlerVz)
protected:
    TMemTableDataSetHandlerVz() : TDataSetHandlerVz(TCustomMemTableVz::StaticClass()) {}
    ~TMemTableDataSetHandlerVz() override = default;

public:
    String GetLikeWildcardForSeveralCharacters() override { return QStringLiteral("%"); }

    void ApplyFilter(IFilterHostGridVz* Grid, TDataSet* DataSet, bool IsReopen) override {
        auto* t = dynamic_cast<TCustomMemTableVz*>(DataSet);
        if (!t || !IsReopen) return;
        const String text = BuildGridFilterText(Grid, BuildFilterOperationText, nullptr, false, true, false, true);
        TMemTableFilterItemVz* item = nullptr;
        auto it = KeptFilter(t, item);
        if (text.isEmpty()) {
            if (item) t->DeleteFilter(item);
            if (it != FFilters.end()) FFilters.erase(it);
            return;
        }
        if (item) {
            t->UpdateFilter(item, text, nullptr);
            return;
        }
        if (it != FFilters.end()) FFilters.erase(it);
        if (TMemTableFilterItemVz* added = t->AddFilter(text, nullptr)) FFilters.push_back({TWeakRef<TCustomMemTableVz>(t), added->ID()});
    }

    void ApplySorting(IFilterHostGridVz* Grid, TDataSet* DataSet, bool IsReopen) override {
        auto* t = dynamic_cast<TCustomMemTableVz*>(DataSet);
        if (!t || !IsReopen) return;
        t->SetSortOrder(Grid->STFilterSortText());
    }

private:
    // The extra filter that holds the grid's column filters, per table: the table by a weak
    // reference and the filter by its collection ID, so that neither a table freed meanwhile nor
    // another filter (the search panel's, the application's) made where a freed one stood is taken
    // for it.
    struct TKeptFilterVz {
        TWeakRef<TCustomMemTableVz> Table;
        Integer ID = 0;
    };
    std::vector<TKeptFilterVz> FFilters;

    // T's entry (the entries of freed tables are dropped on the way) and its filter, when the
    // table still has it.
    std::vector<TKeptFilterVz>::iterator KeptFilter(TCustomMemTableVz* T, TMemTableFilterItemVz*& Item) {
        Item = nullptr;
        FFilters.erase(std::remove_if(FFilters.begin(), FFilters.end(), [](const TKeptFilterVz& K) { return !K.Table; }),
                       FFilters.end());
        auto it = std::find_if(FFilters.begin(), FFilters.end(), [T](const TKeptFilterVz& K) { return K.Table == T; });
        if (it == FFilters.end()) return it;
        TMemTableFiltersVz* filters = T->ExtraFilters();
        for (int i = 0; i < filters->Count() && !Item; ++i)
            if (filters->GetFilterItem(i)->ID() == it->ID) Item = filters->GetFilterItem(i);
        return it;
    }
};

// The registry, a part of the grid environment: put back, it frees the handlers registered since
// and keeps those it had that are still registered (one unregistered meanwhile is gone); made
// anew, it holds the in-memory table's handler only.
class TDataSetHandlerRegistryVz : public TGridEnvironmentPartVz {
public:
    TDataSetHandlerRegistryVz() { Handlers.push_back(New<TMemTableDataSetHandlerVz>()); }
    ~TDataSetHandlerRegistryVz() override {
        while (!Handlers.empty()) {
            Handlers.front()->Free();
            Handlers.erase(Handlers.begin());
        }
    }
    std::any Save() const override { return Handlers; }
    void Restore(const std::any& Saved) override {
        std::vector<TDataSetHandlerVz*> kept;
        if (Saved.has_value()) kept = std::any_cast<const std::vector<TDataSetHandlerVz*>&>(Saved);
        std::vector<TDataSetHandlerVz*> now;
        for (TDataSetHandlerVz* h : Handlers)
            if (std::find(kept.begin(), kept.end(), h) != kept.end()) now.push_back(h);
            else h->Free();
        Handlers = std::move(now);
        if (!Saved.has_value() && Handlers.empty()) Handlers.push_back(New<TMemTableDataSetHandlerVz>());
    }
    std::vector<TDataSetHandlerVz*> Handlers;
};

TDataSetHandlerRegistryVz& DataSetHandlersVz() { return GridEnvironmentVz().Part<TDataSetHandlerRegistryVz>(); }

bool ClassInheritsFromVz(TClass Class, TClass Ancestor) {
    for (TClass c = Class; c; c = c->ClassParent())
        if (c == Ancestor) return true;
    return false;
}

}  // namespace

void RegisterDataSetHandler(TDataSetHandlerVz* Handler) {
    auto& r = DataSetHandlersVz();
    for (TDataSetHandlerVz* h : r.Handlers)
        if (h->DataSetClass() == Handler->DataSetClass()) {
            const String name = Handler->DataSetClass() ? Handler->DataSetClass()->ClassName() : String();
            Handler->Free();
            throw EListError(QStringLiteral("A dataset handler for %1 is already registered").arg(name));
        }
    r.Handlers.push_back(Handler);
}

void UnregisterDataSetHandler(TDataSetHandlerVz* Handler) {
    auto& r = DataSetHandlersVz();
    const auto it = std::find(r.Handlers.begin(), r.Handlers.end(), Handler);
    if (it == r.Handlers.end()) return;
    r.Handlers.erase(it);
    Handler->Free();
}

int ClassNameInheritanceDistance(TClass Class, const String& ClassName) {
    int n = 0;
    const String name = ClassName.toUpper();
    for (TClass c = Class; c; c = c->ClassParent(), ++n)
        if (c->ClassName().toUpper() == name) return n;
    return INT_MAX;
}

TDataSetHandlerVz* FindDataSetHandlerForClass(TClass DataSetClass) {
    TDataSetHandlerVz* best = nullptr;
    int least = INT_MAX;
    for (TDataSetHandlerVz* h : DataSetHandlersVz().Handlers) {
        if (!h->DataSetClass() || !ClassInheritsFromVz(DataSetClass, h->DataSetClass())) continue;
        const int d = ClassNameInheritanceDistance(DataSetClass, h->DataSetClass()->ClassName());
        if (d < least) {
            least = d;
            best = h;
        }
    }
    return best;
}

TDataSetHandlerVz* FindDataSetHandlerForDataSet(TDataSet* DataSet) {
    return DataSet ? FindDataSetHandlerForClass(DataSet->ClassType()) : nullptr;
}

bool SearchColumnReadableVz(IFilterHostGridVz* Grid, int Index) {
    IFilterHostColumnVz* c = Grid->STFilterColumn(Index);
    TDBGridVzCenter* centre = STFilterCenterOfVz(Grid);
    return c->STFilterVisible() && (!centre || centre->CanColumnValueReadAsText(Grid, c));
}

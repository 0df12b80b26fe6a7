// Saving and restoring the column layout: the grid takes the values of its columns and applies
// what a store holds; the records and keeper entries themselves are grid/dbmodel/gridlayoutvz.h's.
#include "grid/dbgrid/dbgridvz.h"
#include "grid/dbgrid/celleditvz.h"

#include "grid/core/settingskeepervz.h"
#include "grid/dbmodel/gridlayoutvz.h"
#include "grid/dbgrid/dbgridfiltervz.h"
#include "grid/dbgrid/textsearchgridvz.h"
#include "platform/db/datasource.h"
#include "platform/rtl/inifiles.h"
#include "platform/rtl/registry.h"
#include "platform/rtl/sysutils.h"

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

namespace {

// Switches auto-fit off and takes the grid's update bracket for a restore; both come back on every
// way out, and auto-fit then re-records the initial widths from the restored widths.
class TLayoutRestoreScopeVz {
public:
    // The grid's auto-fit state is read before it is switched off, because the destructor needs
    // the earlier value to decide whether to turn it on again.
    explicit TLayoutRestoreScopeVz(TCustomDBGridVz* G) : FGrid(G), FAutoFit(G->AutoFitColWidths()) {
        if (FAutoFit) FGrid->SetAutoFitColWidths(false);
        FGrid->BeginUpdate();
    }
    ~TLayoutRestoreScopeVz() {
        // A field's handler run as the typed text was written may have freed the grid.
        if (!FGrid) return;
        // A destructor that lets an exception out during unwinding ends the program, so whatever
        // the closing calls throw stops here.
        try {
            // The update bracket closes first, so auto-fit is switched on only once the restored
            // widths are in place. Without auto-fit the layout is refreshed explicitly instead.
            FGrid->EndUpdate();
            if (FAutoFit) FGrid->SetAutoFitColWidths(true);
            else FGrid->LayoutChanged();
        } catch (...) {
        }
    }
    // A copy would run the destructor twice and call EndUpdate twice for a single BeginUpdate.
    TLayoutRestoreScopeVz(const TLayoutRestoreScopeVz&) = delete;
    TLayoutRestoreScopeVz& operator=(const TLayoutRestoreScopeVz&) = delete;

private:
    // Weak, so it reads as null once the grid is freed in the middle of a restore; a plain pointer
    // would dangle in the destructor.
    TWeakRef<TCustomDBGridVz> FGrid;
    bool FAutoFit;
};
}  // namespace

// The columns that own a record: one per field name, the first column of each field; a column
// without a field name has no key.
static std::vector<TColumnVz*> KeyedColumnsVz(TDBGridColumnsVz* Cols) {
    // The result follows collection order. With columns on "Price", "", "PRICE" and "Name" it
    // holds the first and the last: the empty name is skipped, and "PRICE" matches "Price"
    // regardless of case.
    std::vector<TColumnVz*> r;
    for (int i = 0; i < Cols->Count(); ++i) {
        TColumnVz* c = Cols->Items(i);
        if (c->FieldName().isEmpty()) continue;
        const bool dup = std::any_of(r.begin(), r.end(), [&](TColumnVz* o) {
            return o->FieldName().compare(c->FieldName(), Qt::CaseInsensitive) == 0;
        });
        if (!dup) r.push_back(c);
    }
    return r;
}

// A column's values as a layout stores them.
static TColumnLayoutVz ColumnLayoutOfVz(TColumnVz* c) {
    // The filter text is not filled in here. WriteColumnSettings adds it for the settings keeper,
    // so the text records carry none.
    TColumnLayoutVz l;
    l.Index = c->Index();
    l.Width = c->Width();
    // The marker is stored as the enumerator's number and cast back on reading, so renumbering
    // TSortMarkerVz would change the meaning of layouts already saved.
    l.SortMarker = static_cast<int>(c->Title()->SortMarker());
    l.Visible = c->Visible();
    l.SortIndex = c->Title()->SortIndex();
    l.DropDownRows = static_cast<int>(c->DropDownRows());
    l.DropDownWidth = c->DropDownWidth();
    l.InRowLinePos = c->InRowLinePos();
    l.InRowLineHeight = c->InRowLineHeight();
    return l;
}

// Every column with its present index as its target.
static std::vector<std::pair<TColumnVz*, int>> PresentIndexesVz(TDBGridColumnsVz* Cols) {
    // Starting from the present order gives columns without a saved index a target too. The pairs
    // hold column pointers, not positions, so they stay right while columns are moved.
    std::vector<std::pair<TColumnVz*, int>> r;
    for (int i = 0; i < Cols->Count(); ++i) r.emplace_back(Cols->Items(i), i);
    return r;
}

// Only the given column's entry changes, so two entries may end up with the same target: if A is
// saved at 2 and C, now at 2, has no record, both carry 2. PlaceInOrder receives the list as it
// is.
static void SetTargetVz(std::vector<std::pair<TColumnVz*, int>>& Targets, TColumnVz* Column, int Target) {
    for (auto& t : Targets)
        if (t.first == Column) t.second = Target;
}

// The column records through a store's writer (an INI file or the registry).
using TLayoutWriteVz = std::function<void(const String& Key, const String& Value)>;

// The key joins grid name and field name, as in "Grid1.Price", so the column records of
// differently named grids can share a section. After a grid or field is renamed, its old records
// are no longer found.
static void SaveColumnRecordsVz(TCustomDBGridVz* G, const TLayoutWriteVz& Write) {
    for (TColumnVz* c : KeyedColumnsVz(G->Columns()))
        Write(G->Name() + u"."_S + c->FieldName(), ColumnLayoutRecordVz(ColumnLayoutOfVz(c)));
}

// The grid's own record: its row height and lines, where the restore asks for them.
static void RestoreGridRecordVz(TCustomDBGridVz* G, const String& Record, TDBGridVzRestoreParams P) {
    if (!P.Contains(grpRowHeightVz)) return;
    // Both start at 0 and both setters run whatever the record holds, so a value the reader leaves
    // alone is set as 0 rather than kept.
    int rowHeight = 0;
    int rowLines = 0;
    ReadGridLayoutRecordVz(Record, rowHeight, rowLines);
    G->SetRowHeight(rowHeight);
    G->SetRowLines(rowLines);
}

// The section the registry forms use: the grid's component path.
static String DefaultLayoutSectionVz(TCustomDBGridVz* G) { return GetComponentPathNameVz(G); }

void TCustomDBGridVz::SaveColumnsLayout(TCustomIniFile* ACustIni, const String& Section) {
    // Nothing is erased here: records of columns that have since gone stay in the section unless
    // the caller clears it first. The registry form below clears its section itself.
    SaveColumnRecordsVz(this, [&](const String& Key, const String& Value) { ACustIni->WriteString(Section, Key, Value); });
}

// Works in three passes: plain values column by column, then the sort indexes, then the positions.
// Read returns an empty string for a missing record. The callers hold a TLayoutRestoreScopeVz
// around this call, so no update bracket is taken for the grid here.
void TCustomDBGridVz::RestoreColumnRecords(const TLayoutReadVz& Read, TColumnVzRestoreParams P) {
    // What was typed goes into its own column before the columns change places under the editor.
    // A field's handler run by the write may free the grid (a window closed by it): the restore
    // ends there.
    if (HandleAllocated() && EditorMode() && !FCellEdit->PostCellEdit()) return;
    const std::vector<TColumnVz*> keyed = KeyedColumnsVz(Columns());
    std::map<TColumnVz*, int> pendingSort;
    std::vector<std::pair<TColumnVz*, int>> target = PresentIndexesVz(Columns());
    for (TColumnVz* c : keyed) {
        const String rec = Read(Name() + u"."_S + c->FieldName());
        // A column without a record keeps its width, visibility and the other values, but its sort
        // index is noted as 0, so an old index does not mix with the restored ones.
        if (rec.isEmpty()) {
            pendingSort[c] = 0;
            continue;
        }
        const TColumnLayoutVz w = ReadColumnLayoutRecordVz(rec);
        // The target is noted whatever P holds; only the PlaceInOrder call further down checks
        // crpColIndexVz. Moving columns here would shift those already handled.
        if (w.Index) SetTargetVz(target, c, *w.Index);
        if (P.Contains(crpColWidthsVz) && w.Width) c->SetWidth(*w.Width);
        if (P.Contains(crpSortMarkerVz)) {
            // The marker is set at once, while its index waits in pendingSort until each keyed
            // column has its marker. A record without a sort index counts as 0.
            if (w.SortMarker) c->Title()->SetSortMarker(static_cast<TSortMarkerVz>(*w.SortMarker));
            pendingSort[c] = w.SortIndex.value_or(0);
        }
        if (P.Contains(crpColVisibleVz) && w.Visible) c->SetVisible(*w.Visible);
        // A negative count is raised to 0 first, since casting -1 to unsigned would give
        // 4294967295 rows.
        if (P.Contains(crpDropDownRowsVz) && w.DropDownRows)
            c->SetDropDownRows(static_cast<unsigned>(std::max(0, *w.DropDownRows)));
        if (P.Contains(crpDropDownWidthVz) && w.DropDownWidth) c->SetDropDownWidth(*w.DropDownWidth);
        if (P.Contains(crpRowPanelColPlacementVz)) {
            if (w.InRowLinePos) c->SetInRowLinePos(*w.InRowLinePos);
            if (w.InRowLineHeight) c->SetInRowLineHeight(*w.InRowLineHeight);
        }
    }
    if (P.Contains(crpSortMarkerVz)) {
        // Indexes are written in the collection's own update, so they are taken as they were saved.
        Columns()->BeginUpdate();
        try {
            // When sort markers are restored, the loop above has left an entry in pendingSort for
            // each keyed column, so the lookup finds a noted value. A column without a marker gets
            // 0 even if its record says 3.
            for (TColumnVz* c : keyed)
                if (c->Title()->SortMarker() != smNoneVz) c->Title()->SetSortIndex(pendingSort[c]);
                else c->Title()->SetSortIndex(0);
        } catch (...) {
            // The collection's update has to be closed on this path too, or it would stay open
            // after the exception has left.
            Columns()->EndUpdate();
            throw;
        }
        Columns()->EndUpdate();
        // Runs after the update is closed, when markers and indexes are both final.
        SetSortMarkedColumns();
    }
    if (P.Contains(crpColIndexVz)) Columns()->PlaceInOrder(std::move(target));
    // Counts a layout brings along stay inside what the grid holds.
    const int n = Columns()->Count();
    // At least one column stays unfrozen: with 3 columns a count of 5 becomes 2, and with one
    // column or none it becomes 0.
    if (FFrozenCols > std::max(0, n - 1)) FFrozenCols = std::max(0, n - 1);
    // The same kind of limit, counted without the fixed columns: ColCount 6 with 1 fixed column
    // allows at most 4.
    if (ContraColCount() > std::max(0, ColCount() - FixedColCount() - 1))
        SetContraColCount(std::max(0, ColCount() - FixedColCount() - 1));
}

void TCustomDBGridVz::RestoreColumnsLayout(TCustomIniFile* ACustIni, const String& Section, TColumnVzRestoreParams P) {
    TLayoutRestoreScopeVz scope(this);
    RestoreColumnRecords([&](const String& Key) { return ACustIni->ReadString(Section, Key, String()); }, P);
}

void TCustomDBGridVz::SaveColumnsLayoutIni(const String& IniFileName, const String& Section, bool DeleteSection) {
    TMemIniFile ini(IniFileName);
    // Without DeleteSection, entries already in the section stay unless a record with the same key
    // replaces them.
    if (DeleteSection) ini.EraseSection(Section);
    SaveColumnsLayout(&ini, Section);
    // TMemIniFile works in memory, so nothing reaches the file before this call; an exception
    // further up leaves the file as it was.
    ini.UpdateFile();
}

void TCustomDBGridVz::RestoreColumnsLayoutIni(const String& IniFileName, const String& Section,
                                              TColumnVzRestoreParams P) {
    TMemIniFile ini(IniFileName);
    RestoreColumnsLayout(&ini, Section, P);
}

void TCustomDBGridVz::SaveGridLayout(TCustomIniFile* ACustIni, const String& Section) {
    SaveColumnsLayout(ACustIni, Section);
    ACustIni->WriteString(Section, GridLayoutRecordKeyVz(), GridLayoutRecordVz(FRowHeight, FRowLines));
}

void TCustomDBGridVz::RestoreGridLayout(TCustomIniFile* ACustIni, const String& Section, TDBGridVzRestoreParams P) {
    TLayoutRestoreScopeVz scope(this);
    // RestoreColumnRecords returns nothing, so this reference is the only way to tell here that
    // the grid was freed during the call. If posting the edit fails but the grid survives, the
    // columns are left alone and the row settings below are still restored.
    const TWeakRef<TCustomDBGridVz> alive(this);
    RestoreColumnRecords([&](const String& Key) { return ACustIni->ReadString(Section, Key, String()); },
                         GridToColumnRestoreParamsVz(P));
    if (!alive) return;
    RestoreGridRecordVz(this, ACustIni->ReadString(Section, GridLayoutRecordKeyVz(), String()), P);
}

// ---- the registry ------------------------------------------------------------------------------

void TCustomDBGridVz::SaveColumnsLayout(TRegIniFile* ARegIni) {
    const String section = DefaultLayoutSectionVz(this);
    // Clearing the section first drops the records of columns that no longer exist. It also
    // removes the grid's own record, which lives in the same section.
    ARegIni->EraseSection(section);
    SaveColumnRecordsVz(this, [&](const String& Key, const String& Value) { ARegIni->WriteString(section, Key, Value); });
}

void TCustomDBGridVz::RestoreColumnsLayout(TRegIniFile* ARegIni, TColumnVzRestoreParams P) {
    const String section = DefaultLayoutSectionVz(this);
    TLayoutRestoreScopeVz scope(this);
    RestoreColumnRecords([&](const String& Key) { return ARegIni->ReadString(section, Key, String()); }, P);
}

// The grid's record is the section's unnamed value.
void TCustomDBGridVz::SaveGridLayout(TRegIniFile* ARegIni) {
    // This must come first, because it erases the section; a grid record written before it would
    // be lost.
    SaveColumnsLayout(ARegIni);
    ARegIni->WriteString(DefaultLayoutSectionVz(this), String(), GridLayoutRecordVz(FRowHeight, FRowLines));
}

void TCustomDBGridVz::RestoreGridLayout(TRegIniFile* ARegIni, TDBGridVzRestoreParams P) {
    // The path is built while the grid is certain to exist and kept as a local string for both
    // reads.
    const String section = DefaultLayoutSectionVz(this);
    TLayoutRestoreScopeVz scope(this);
    const TWeakRef<TCustomDBGridVz> alive(this);
    RestoreColumnRecords([&](const String& Key) { return ARegIni->ReadString(section, Key, String()); },
                         GridToColumnRestoreParamsVz(P));
    if (!alive) return;
    RestoreGridRecordVz(this, ARegIni->ReadString(section, String(), String()), P);
}

void TCustomDBGridVz::SaveGridLayoutIni(const String& IniFileName, const String& Section, bool DeleteSection) {
    TMemIniFile ini(IniFileName);
    if (DeleteSection) ini.EraseSection(Section);
    SaveGridLayout(&ini, Section);
    ini.UpdateFile();
}

void TCustomDBGridVz::RestoreGridLayoutIni(const String& IniFileName, const String& Section, TDBGridVzRestoreParams P) {
    TMemIniFile ini(IniFileName);
    RestoreGridLayout(&ini, Section, P);
}

// ---- settings keeper ---------------------------------------------------------------------------

TSettingsKeeperVz* TCustomDBGridVz::WriteSettings(TSettingsKeeperVz* Keeper, TDBGridVzSettingsKeeperOptions GridOptions,
                                                  TColumnVzSettingsKeeperOptions ColumnOptions) {
    WriteGridSettings(Keeper, GridOptions);
    // Until Add returns, the new keeper belongs to this method, so the catch block frees it. After
    // that it is left to Keeper. The other sub-keepers in this file follow the same pattern.
    auto* cols = New<TSettingsKeeperVz>();
    try {
        WriteColumnsSettings(cols, ColumnOptions);
        Keeper->Add(u"Columns"_S, cols);
    } catch (...) {
        cols->Free();
        throw;
    }
    return Keeper;
}

void TCustomDBGridVz::WriteGridSettings(TSettingsKeeperVz* Keeper, TDBGridVzSettingsKeeperOptions GridOptions) {
    TGridLayoutVz rows;
    rows.RowHeight = FRowHeight;
    rows.RowLines = FRowLines;
    WriteGridRowLayoutSettingsVz(Keeper, rows, GridOptions);
    const TDBGridVzSettingsKeeperOptions panel{gskoSearchPanelScopesVz, gskoSearchPanelCaseSensitiveVz,
                                               gskoSearchPanelWholeWordsVz, gskoSearchPanelBeginsWithVz};
    // The product is the intersection of the two sets. With only gskoRowHeightVz asked for it is
    // empty, so no "SearchPanel" entry is made and the panel is not touched.
    if ((GridOptions * panel).Empty()) return;
    auto* sub = New<TSettingsKeeperVz>();
    try {
        WriteSearchPanelSettings(sub, GridOptions);
        Keeper->Add(u"SearchPanel"_S, sub);
    } catch (...) {
        sub->Free();
        throw;
    }
}

void TCustomDBGridVz::WriteSearchPanelSettings(TSettingsKeeperVz* Keeper, TDBGridVzSettingsKeeperOptions GridOptions) {
    TDBGridSearchPanelVz* p = SearchPanel();
    TGridLayoutVz l;
    // The scope is stored as a yes or no: anything other than the current column is saved as
    // false, and false comes back as the entire grid.
    l.SearchCurrentColumnScope = p->SearchScope() == gssCurrentColumnVz;
    l.SearchCaseSensitive = p->CaseSensitive();
    l.SearchWholeWords = p->WholeWords();
    l.SearchCellBeginsWithMode = p->CellBeginsWithMode();
    WriteSearchPanelLayoutSettingsVz(Keeper, l, GridOptions);
}

void TCustomDBGridVz::ReadSearchPanelSettings(TSettingsKeeperVz* Keeper, TDBGridVzSettingsKeeperOptions GridOptions) {
    TDBGridSearchPanelVz* p = SearchPanel();
    TGridLayoutVz l;
    ReadSearchPanelLayoutSettingsVz(Keeper, l, GridOptions);
    // Each value is optional; one the reader leaves unset keeps the panel's present setting.
    if (l.SearchCurrentColumnScope) p->SetSearchScope(*l.SearchCurrentColumnScope ? gssCurrentColumnVz : gssEntireGridVz);
    if (l.SearchCaseSensitive) p->SetCaseSensitive(*l.SearchCaseSensitive);
    if (l.SearchWholeWords) p->SetWholeWords(*l.SearchWholeWords);
    if (l.SearchCellBeginsWithMode) p->SetCellBeginsWithMode(*l.SearchCellBeginsWithMode);
}

TSettingsKeeperVz* TCustomDBGridVz::WriteSettings(TSettingsKeeperVz* Keeper) {
    // Which values are written is decided per grid by the center. The matching ReadSettings asks
    // for the full sets instead and takes whatever the store holds.
    return WriteSettings(Keeper, DBGridVzCenter()->GetGridSettingsKeeperOptions(this),
                         DBGridVzCenter()->GetColumnSettingsKeeperOptions(this));
}

void TCustomDBGridVz::ReadSettings(TSettingsKeeperVz* Keeper) {
    // These lists are written out in full, so a new option has to be added here before this form
    // restores it.
    ReadSettings(Keeper,
                 TDBGridVzSettingsKeeperOptions{gskoRowHeightVz, gskoSearchPanelScopesVz, gskoSearchPanelCaseSensitiveVz,
                                                gskoSearchPanelWholeWordsVz, gskoSearchPanelBeginsWithVz},
                 TColumnVzSettingsKeeperOptions{cskoColIndexVz, cskoColWidthsVz, cskoSortMarkerVz, cskoColVisibleVz,
                                                cskoDropDownRowsVz, cskoDropDownWidthVz, cskoRowPanelColPlacementVz,
                                                cskoColSTFilterVz});
}

void TCustomDBGridVz::WriteColumnsSettings(TSettingsKeeperVz* Keeper, TColumnVzSettingsKeeperOptions ColumnOptions) {
    for (TColumnVz* c : KeyedColumnsVz(Columns())) {
        auto* k = New<TSettingsKeeperVz>();
        try {
            WriteColumnSettings(k, c, ColumnOptions);
            Keeper->Add(c->FieldName(), k);
        } catch (...) {
            k->Free();
            throw;
        }
    }
}

void TCustomDBGridVz::WriteColumnSettings(TSettingsKeeperVz* Keeper, TColumnVz* Column,
                                          TColumnVzSettingsKeeperOptions O) {
    TColumnLayoutVz l = ColumnLayoutOfVz(Column);
    // The filter text is fetched only when asked for, as the shared column values do not include
    // it.
    if (O.Contains(cskoColSTFilterVz)) l.STFilterExpressionStr = Column->GetSTFilter()->ExpressionStr();
    WriteColumnLayoutSettingsVz(Keeper, l, O);
}

void TCustomDBGridVz::ReadSettings(TSettingsKeeperVz* Keeper, TDBGridVzSettingsKeeperOptions GridOptions,
                                   TColumnVzSettingsKeeperOptions ColumnOptions) {
    ReadGridSettings(Keeper, GridOptions);
    TSettingsKeeperVz* cols = nullptr;
    // This stays the last step, because posting the cell edit inside it may free the grid, and no
    // member may be used afterwards. Without a "Columns" entry the columns keep their layout.
    if (Keeper->TryGetSubsettingsValue(u"Columns"_S, cols)) ReadColumnsSettings(cols, ColumnOptions);
}

void TCustomDBGridVz::ReadGridSettings(TSettingsKeeperVz* Keeper, TDBGridVzSettingsKeeperOptions GridOptions) {
    TGridLayoutVz rows;
    ReadGridRowLayoutSettingsVz(Keeper, rows, GridOptions);
    if (rows.RowHeight) SetRowHeight(*rows.RowHeight);
    if (rows.RowLines) SetRowLines(*rows.RowLines);
    TSettingsKeeperVz* panel = nullptr;
    if (Keeper->TryGetSubsettingsValue(u"SearchPanel"_S, panel)) ReadSearchPanelSettings(panel, GridOptions);
}

void TCustomDBGridVz::ReadColumnsSettings(TSettingsKeeperVz* Keeper, TColumnVzSettingsKeeperOptions ColumnOptions) {
    // The edit is posted before the scope is opened, so a failed post returns with no bracket to
    // close. When called from ReadSettings, the grid's own settings have already been applied by
    // then.
    if (HandleAllocated() && EditorMode() && !FCellEdit->PostCellEdit()) return;
    TLayoutRestoreScopeVz scope(this);
    const std::vector<TSettingsPairVz> pairs = ColumnLayoutSettingsInOrderVz(Keeper);
    bool filterChanged = false;
    // Taken before the loop, because ReadColumnSettings moves columns as it goes; positions read
    // later would already be shifted.
    std::vector<std::pair<TColumnVz*, int>> target = PresentIndexesVz(Columns());
    bool placed = false;
    for (const TSettingsPairVz& p : pairs) {
        auto* c = FindFieldColumn(p.Key);
        TSettingsKeeperVz* sub = nullptr;
        // Entries for fields without a column, and entries that are not sub-keepers, are passed
        // over. A column without an entry keeps its sort marker and index, unlike in
        // RestoreColumnRecords.
        if (!c || !Keeper->TryGetSubsettingsValue(p.Key, sub)) continue;
        if (ColumnOptions.Contains(cskoColIndexVz)) {
            // The index is read separately because the target has no upper limit. With 3 columns
            // and a saved index of 5, ReadColumnSettings does not move the column, yet 5 still
            // goes to PlaceInOrder.
            const TColumnLayoutVz l = ReadColumnLayoutSettingsVz(sub, TColumnVzSettingsKeeperOptions{cskoColIndexVz});
            if (l.Index && *l.Index >= 0) {
                SetTargetVz(target, c, *l.Index);
                placed = true;
            }
        }
        // Comparing the text before and after means that a layout with the same filters does not
        // cause them to be applied again.
        const String before = c->GetSTFilter()->ExpressionStr();
        ReadColumnSettings(sub, c, ColumnOptions);
        if (c->GetSTFilter()->ExpressionStr() != before) filterChanged = true;
    }
    // Each column took its saved index in turn; where the saved indexes leave gaps that shifted
    // the ones placed before, the saved order is set once more as a whole.
    if (placed) Columns()->PlaceInOrder(std::move(target));
    SetSortMarkedColumns();
    // The filters read are applied once, after every column has its own.
    if (filterChanged && DataLink()->Active()) FilterHost()->STFilterApply();
}

void TCustomDBGridVz::ReadColumnSettings(TSettingsKeeperVz* Keeper, TColumnVz* Column,
                                         TColumnVzSettingsKeeperOptions O) {
    // The reader is given the options, so a value not asked for should be absent from the result,
    // and the lines below test only for presence.
    const TColumnLayoutVz l = ReadColumnLayoutSettingsVz(Keeper, O);
    // An index outside the present collection, such as 5 with 3 columns, is skipped here rather
    // than clamped.
    if (l.Index && *l.Index >= 0 && *l.Index < Columns()->Count()) Column->SetIndex(*l.Index);
    if (l.Width) Column->SetWidth(*l.Width);
    if (l.SortMarker) Column->Title()->SetSortMarker(static_cast<TSortMarkerVz>(*l.SortMarker));
    if (l.SortIndex) Column->Title()->SetSortIndex(*l.SortIndex);
    if (l.Visible) Column->SetVisible(*l.Visible);
    if (l.DropDownRows) Column->SetDropDownRows(static_cast<unsigned>(std::max(0, *l.DropDownRows)));
    if (l.DropDownWidth) Column->SetDropDownWidth(*l.DropDownWidth);
    if (l.InRowLinePos) Column->SetInRowLinePos(*l.InRowLinePos);
    if (l.InRowLineHeight) Column->SetInRowLineHeight(*l.InRowLineHeight);
    if (l.STFilterExpressionStr) {
        // A filter text that no longer parses (a changed field type, a hand-edited store) is
        // skipped: the rest of the layout still comes back.
        try {
            // Only Exception and its descendants are swallowed; anything else leaves through the
            // caller, whose scope still closes the update.
            Column->GetSTFilter()->SetExpressionStr(*l.STFilterExpressionStr);
        } catch (const Exception&) {
        }
    }
}

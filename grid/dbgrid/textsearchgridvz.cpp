// The data grid's search: the search panel's editing state, the cell test, the search filter, the
// panel's placement, the in-place search, the painting of the found text in the cells and the find
// dialog; the grid's members of the search forward here.
#include "grid/dbgrid/textsearchgridvz.h"

#include "grid/base/graphutilsvz.h"
#include "grid/core/coretoolsvz.h"
#include "grid/core/gridenvvz.h"
#include "grid/core/valueutilsvz.h"
#include "grid/axis/dbaxisgridvz.h"
#include "grid/dbgrid/columnsvz.h"
#include "grid/dbgrid/gridareasvz.h"
#include "grid/dbgrid/gridinplacevz.h"
#include "grid/dbgrid/gridnavvz.h"
#include "grid/dbgrid/gridstylevz.h"
#include "grid/dbgrid/gridcentervz.h"
#include "grid/memtable/memtablevz.h"
#include "platform/rtl/lists.h"
#include "platform/gui/forms.h"
#include "platform/gui/messages.h"
#include "platform/db/fields.h"
#include "platform/gui/stdctrls.h"

#include <algorithm>

namespace {
// what the add-ons install (RegisterGridAddOnsVz)
struct TSearchPanelRoutinesVz {
    TDBGridVzCreateSearchPanelControlProc CreateSearchPanelControl;
    TDBGridVzCreateScrollBarPanelProc CreateScrollBarPanel;
    TDBGridVzFindDialogProc ExecuteFindDialog;
};
TSearchPanelRoutinesVz& SearchPanelRoutinesVz() {
    return GridEnvironmentVz().Part<TGridEnvironmentValuesVz<TSearchPanelRoutinesVz>>();
}
}  // namespace

TDBGridVzCreateSearchPanelControlProc& DBGridVzCreateSearchPanelControlProc =
    SearchPanelRoutinesVz().CreateSearchPanelControl;
TDBGridVzCreateScrollBarPanelProc& DBGridVzCreateScrollBarPanelProc = SearchPanelRoutinesVz().CreateScrollBarPanel;
TDBGridVzFindDialogProc& ExecuteDBGridVzFindDialogProc = SearchPanelRoutinesVz().ExecuteFindDialog;

// ---- the search panel --------------------------------------------------------------------------

TDBGridSearchVz::TDBGridSearchVz(std::unique_ptr<IDBGridSearchHostVz> Host)
    : FHost(std::move(Host)) {}

TDBGridSearchPanelVz* TDBGridSearchVz::Settings() const {
    if (!FSettings) {
        FSettings.reset(FHost->CreateSearchPanel());
        FSettings->SetName(u"SearchPanel"_S);
    }
    return FSettings.get();
}

TDBGridSearchVz::~TDBGridSearchVz() = default;

void TDBGridSearchVz::CreateControl() {
    if (FControl || !DBGridVzCreateSearchPanelControlProc) return;
    FControl = DBGridVzCreateSearchPanelControlProc(FHost->Grid());
    if (!FControl) return;
    FControl->SetName(u"FSearchPanelControl"_S);
    FControl->SetVisible(false);
    FControl->SetParent(&FHost->Control());
    FControl->SetBounds(0, 0, 0, 0);
}

IDBGridSearchPanelControlVz* TDBGridSearchVz::PanelControl() const {
    return dynamic_cast<IDBGridSearchPanelControlVz*>(FControl);
}

void TDBGridSearchVz::Release() {
    FEditorMode = false;
    // A filter pass the grid goes in the middle of gives the screen its cursor back.
    if (FWaitCursor) {
        FWaitCursor = false;
        StopWaitCursorVz();
    }
    if (FMemFilter) {
        if (IMemTableVz* mt = FHost->MemTable()) mt->DeleteFilter(FMemFilter);
        FMemFilter = nullptr;
    }
    if (FApplying && FHookedDataSet) {
        // The grid goes while its filter pass runs over the data set: the data set gets its own
        // record filter back now, and the pass filters it by that alone when it is over.
        TDataSet* ds = FHookedDataSet;
        FHookedDataSet = nullptr;
        if (!ds->ComponentState().Contains(csDestroying)) ds->SetOnFilterRecord(FSavedFilterRecord);
        FSavedFilterRecord.Clear();
    }
    RestoreDataSetFilter();
    if (FControl) {
        TWinControl* c = FControl;
        FControl = nullptr;
        c->Free();
    }
}

void TDBGridSearchVz::SearchPanelInvalidate() { FHost->Control().Invalidate(); }
void TDBGridSearchVz::ViewDataChanged() {
    if (IDBGridSearchPanelControlVz* c = PanelControl()) c->SearchOptionsChanged();
}
void TDBGridSearchVz::ViewRecordsChanged() {
    if (IDBGridSearchPanelControlVz* c = PanelControl()) c->SearchRecordsChanged();
}
void TDBGridSearchVz::ColumnsLaidOut() {
    const TColumnsVzList cols = FHost->VisibleColumns();
    std::vector<int> ids;
    ids.reserve(static_cast<size_t>(cols.Count()));
    for (int i = 0; i < cols.Count(); ++i) ids.push_back(cols.Items(i)->ID());
    // Columns made for another table come with that table, whose own change decides the count.
    const auto table = reinterpret_cast<std::uintptr_t>(FHost->MemTable());
    const bool sameTable = table == FShownColumnsTable;
    if (ids == FShownColumnIds && sameTable) return;
    FShownColumnIds = std::move(ids);
    FShownColumnsTable = table;
    if (!sameTable) return;
    if (IDBGridSearchPanelControlVz* c = PanelControl()) c->SearchOptionsChanged();
}
void TDBGridSearchVz::CurrentColumnChanged() {
    // (a grid whose search settings were never asked for searches nothing)
    if (!FSettings || FSettings->SearchScope() != gssCurrentColumnVz) return;
    if (IDBGridSearchPanelControlVz* c = PanelControl()) c->SearchOptionsChanged();
}
void TDBGridSearchVz::SearchPanelOptionsChanged() {
    FHost->Control().Invalidate();
    if (IDBGridSearchPanelControlVz* c = PanelControl()) c->SearchOptionsChanged();
}
void TDBGridSearchVz::SearchPanelInvalidateRow() { FHost->Control().Invalidate(); }
void TDBGridSearchVz::SearchPanelReplaceControl() { PlaceControl(); }

void TDBGridSearchVz::SearchPanelResetVisibleControls() {
    if (IDBGridSearchPanelControlVz* c = PanelControl()) c->ResetVisibleControls();
}

bool TDBGridSearchVz::SearchEditorMode() { return FEditorMode; }
void TDBGridSearchVz::SetSearchEditorMode(bool Value) { SetEditorMode(Value); }
bool TDBGridSearchVz::SearchPanelControlShowing() { return FControl && FControl->Visible(); }

bool TDBGridSearchVz::SearchPanelEditorFocused() {
    IDBGridSearchPanelControlVz* c = PanelControl();
    return c && c->FindEditorFocused();
}

void TDBGridSearchVz::SearchPanelFocusEditor() {
    if (IDBGridSearchPanelControlVz* c = PanelControl()) c->FocusFindEditor();
}

void TDBGridSearchVz::SearchPanelSetEditorText(const String& Text, bool Empty) {
    if (IDBGridSearchPanelControlVz* c = PanelControl()) c->SetFindEditorText(Text, Empty);
}

int TDBGridSearchVz::SearchPanelControlHeight() { return FControl ? FControl->Height() : 0; }

void TDBGridSearchVz::SearchPanelFocusGrid() {
    TCustomDBAxisGridVz& g = FHost->Control();
    if (g.HandleAllocated() && g.CanFocus()) g.SetFocus();
}

void TDBGridSearchVz::SearchPanelShowColumn(int Index) {
    if (Index < 0 || Index >= FHost->Columns()->Count()) return;
    if (FHost->RowSelect()) FHost->ScrollDataColIntoView(Index);
    else FHost->Control().SetSelectedIndex(Index);
}

bool TDBGridSearchVz::SearchPanelLocateText(const String& FieldName, const String& Text,
                                                 TLocateTextOptionsVz Options, TLocateTextDirectionVz Direction,
                                                 TLocateTextMatchingVz Matching,
                                                 TLocateTextTreeFindRangeVz TreeFindRange, int TimeOut) {
    IDBGridSearchHostVz* host = FHost.get();
    auto cell = [host](int Column, bool& Found) {
        if (Column >= 0 && Column < host->Columns()->Count()) host->CheckCellHit(host->Columns()->Items(Column), Found);
    };
    return host->LocateText(FieldName, Text, Options, Direction, Matching, TreeFindRange, TimeOut, cell);
}

bool TDBGridSearchVz::LocateText(const String& FieldName, const String& Text, TLocateTextOptionsVz Options,
                                 TLocateTextDirectionVz Direction, TLocateTextMatchingVz Matching,
                                 TLocateTextTreeFindRangeVz TreeFindRange, int TimeOut,
                                 const TLocateTextCheckCellVz& CheckCell) {
    // A search over many records may take a while: the busy cursor shows meanwhile.
    StartWaitCursorVz();
    // A handler run by the search's record moves may free the grid, and this search with it.
    IDBGridSearchHostVz* host = FHost.get();
    const TWeakRef<TCustomDBAxisGridVz> alive(&host->Control());
    bool found = false;
    try {
        found = DBGridVzCenter()->LocateText(host->FilterModels(), FieldName, Text, Options, Direction, Matching,
                                             TreeFindRange, TimeOut, CheckCell);
    } catch (...) {
        StopWaitCursorVz();
        throw;
    }
    StopWaitCursorVz();
    if (!alive) return false;
    if (found) host->SyncGroupedRow();
    if (!alive) return false;
    return found;
}

// ---- the search filter ------------------------------------------------------------------------

void TDBGridSearchVz::ApplySearchFilter(const String& Text) {
    FFilterText = Text;
    FFilterColumns.clear();
    // A column selection present now stays the columns searched, whatever the selection does later.
    FFilterColumns = FHost->SelectedColumns();
    const TDBGridSearchPanelVz* settings = Settings();
    TDBGridColumnsVz* columns = FHost->Columns();
    const int current = FHost->Control().SelectedIndex();
    FFilterRules.Scope = settings->SearchScope();
    FFilterRules.Column = columns && current >= 0 && current < columns->Count() ? columns->Items(current) : nullptr;
    FFilterRules.CaseSensitive = settings->CaseSensitive();
    FFilterRules.WholeWords = settings->WholeWords();
    FFilterRules.BeginsWith = settings->CellBeginsWithMode();
    // A key pressed while the filter runs waits for it (see SearchFilterRecord).
    TKeyWatch watch;
    FApplying = true;
    FApplyStart = GetTickCountVz();
    FWaitCursor = false;
    const TFilterRecordEvent proc(this, &TDBGridSearchVz::SearchFilterRecord);
    // A handler run as the table filters or the footers count the records left may free the grid
    // (a window closed by it), this search with it: the filter ends there, and the grid's going has
    // given the screen its cursor back.
    const TWeakRef<TCustomDBAxisGridVz> alive(&FHost->Control());
    auto finish = [this, &alive] {
        if (!alive) return;
        FApplying = false;
        if (FWaitCursor) {
            FWaitCursor = false;
            StopWaitCursorVz();
        }
    };
    try {
        TAxisGridDataLinkVz* link = FHost->Control().DataLink();
        if (IMemTableVz* mt = FHost->MemTable()) {
            if (!FMemFilter || !mt->UpdateFilter(FMemFilter, String(), proc)) {
                const TWeakRef<TDataSet> table(link ? link->DataSet() : nullptr);
                TMemTableFilterItemVz* item = mt->AddFilter(String(), proc);
                if (!alive) {
                    // The grid went before it could keep the filter: none is left calling into it.
                    if (table) mt->DeleteFilter(item);
                    return;
                }
                FMemFilter = item;
            }
        } else if (link && link->Active()) {
            TDataSet* ds = link->DataSet();
            const TWeakRef<TDataSet> hooked(ds);
            if (FHookedDataSet != ds) {
                RestoreDataSetFilter();
                FSavedFilterRecord = ds->OnFilterRecord();
                FHookedDataSet = ds;
                ds->SetOnFilterRecord(proc);
            }
            if (ds->Filtered()) {
                ds->DisableControls();
                try {
                    ds->SetFiltered(false);
                    ds->SetFiltered(true);
                } catch (...) {
                    ds->EnableControls();
                    throw;
                }
                ds->EnableControls();
            } else {
                ds->SetFiltered(true);
            }
            if (!alive) {
                // The grid's going gave the data set its own record filter back (see Release).
                if (hooked && hooked->Active()) {
                    hooked->SetFiltered(false);
                    if (!hooked->Filter().isEmpty() || hooked->OnFilterRecord()) hooked->SetFiltered(true);
                }
                return;
            }
        }
    } catch (...) {
        finish();
        throw;
    }
    finish();
    if (!alive) return;
    FHost->RecalcSums();
}

void TDBGridSearchVz::SearchFilterRecord(TDataSet* DataSet, bool& Accept) {
    IMemTableVz* mt = FHost->MemTable();
    if (Settings()->FilterOnTyping() && mt && FHost->Control().HandleAllocated()) {
        TMsg m;
        // A newer keystroke (in the find editor, or anywhere) restarts the filter: this pass need
        // not run to its end.
        if (PeekKeyDown(m, nullptr, 0, PM_NOREMOVE)) mt->SetFilterAborted();
    }
    // A long pass shows the library's nested busy cursor; its end gives back the cursor it found.
    if (FApplying && !FWaitCursor && TicksSinceVz(FApplyStart) > 1000) {
        FWaitCursor = true;
        StartWaitCursorVz();
    }
    if (FSavedFilterRecord) {
        FSavedFilterRecord(DataSet, Accept);
        if (!Accept) return;
    }
    // A record is judged by the text the filter was applied with: the find editor may have been
    // typed on since (or emptied) without applying, and a record posted or filtered again later
    // would otherwise come or go by a text the user never applied. The cell tests (the grid's own
    // and an OnCheckCellHitSearch handler alike) read the panel's text, so it stands in for them.
    // The scope and options it was applied with decide in the same way.
    TDBGridSearchPanelVz* p = Settings();
    const String typed = p->SearchingText();
    const bool wasInPass = FInFilterPass;
    FInFilterPass = true;
    p->StoreSearchingText(FFilterText);
    try {
        FilterRecordCells(Accept);
    } catch (...) {
        p->StoreSearchingText(typed);
        FInFilterPass = wasInPass;
        throw;
    }
    p->StoreSearchingText(typed);
    FInFilterPass = wasInPass;
}

void TDBGridSearchVz::FilterRecordCells(bool& Accept) {
    Accept = false;
    if (!FFilterColumns.empty()) {
        // Only the remembered columns that are still the grid's.
        TDBGridColumnsVz* columns = FHost->Columns();
        for (int i = 0; i < columns->Count() && !Accept; ++i) {
            TColumnVz* c = columns->Items(i);
            if (std::find(FFilterColumns.begin(), FFilterColumns.end(), c) != FFilterColumns.end())
                FHost->CheckCellHit(c, Accept);
        }
        return;
    }
    const TColumnsVzList cols = FHost->VisibleColumns();
    for (int i = 0; i < cols.Count() && !Accept; ++i) FHost->CheckCellHit(cols.Items(i), Accept);
}

bool TDBGridSearchVz::RestoreDataSetFilter() {
    if (FApplying || !FHookedDataSet) return true;
    TDataSet* ds = FHookedDataSet;
    FHookedDataSet = nullptr;
    const TFilterRecordEvent saved = FSavedFilterRecord;
    FSavedFilterRecord.Clear();
    if (ds->ComponentState().Contains(csDestroying)) {
        ds->SetOnFilterRecord(saved);
        return true;
    }
    // The data set's handlers run as it filters anew may free the grid, this search with it (a
    // window closed by them), or the data set: the data set still gets its own filter back and is
    // filtered by it, and nothing of the grid is touched after it went.
    TCustomDBAxisGridVz& g = FHost->Control();
    const bool going = g.ComponentState().Contains(csDestroying);
    const TWeakRef<TCustomDBAxisGridVz> grid(going ? nullptr : &g);
    const TWeakRef<TDataSet> table(ds);
    auto stays = [&] { return going || bool(grid); };
    TBookmark bm;
    if (ds->Active() && !ds->IsEmpty()) bm = ds->GetBookmark();
    ds->SetOnFilterRecord(saved);
    if (!table || !ds->Active()) return stays();
    ds->SetFiltered(false);
    if (table && ds->Active() && (!ds->Filter().isEmpty() || ds->OnFilterRecord())) ds->SetFiltered(true);
    if (!stays()) return false;
    if (!table) return true;
    TAxisGridDataLinkVz* link = g.DataLink();
    if (!bm.empty() && link && link->DataSet() == ds && ds->BookmarkValid(bm)) ds->GotoBookmark(bm);
    return stays();
}

void TDBGridSearchVz::MemTableChanged(IMemTableVz* Old) {
    if (FMemFilter) {
        if (Old) Old->DeleteFilter(FMemFilter);
        FMemFilter = nullptr;
        FFilterText.clear();
    }
    if (IDBGridSearchPanelControlVz* c = PanelControl()) c->SearchTableChanged();
}

void TDBGridSearchVz::DataLinkChanged() {
    if (!FHookedDataSet || FApplying) return;
    TAxisGridDataLinkVz* link = FHost->Control().DataLink();
    TDataSet* shown = link && link->Active() ? link->DataSet() : nullptr;
    if (shown == FHookedDataSet) return;
    if (!RestoreDataSetFilter()) return;
    FFilterText.clear();
    if (IDBGridSearchPanelControlVz* c = PanelControl()) c->SearchFilterCleared();
}

void TDBGridSearchVz::ClearSearchFilter() {
    FFilterText.clear();
    IMemTableVz* mt = FHost->MemTable();
    if (!mt) {
        if (!RestoreDataSetFilter()) return;
    } else if (FMemFilter) {
        TCustomDBAxisGridVz& g = FHost->Control();
        const int distance = g.Row() - g.TopRow();
        TDataSet* ds = g.DataLink() ? g.DataLink()->DataSet() : nullptr;
        TBookmark bm;
        if (ds && ds->Active() && !ds->IsEmpty()) bm = ds->GetBookmark();
        TMemTableFilterItemVz* item = FMemFilter;
        FMemFilter = nullptr;
        // A data set's scroll handler may free the grid, and this search with it: it ends there.
        const TWeakRef<TCustomDBAxisGridVz> alive(&g);
        mt->DeleteFilter(item);
        if (!alive) return;
        if (!bm.empty() && ds->BookmarkValid(bm)) ds->GotoBookmark(bm);
        if (!alive) return;
        const int top = FHost->TopDataOffset();
        if (g.Row() - distance >= top) g.SetTopRow(std::max(top, g.Row() - distance));
        g.Invalidate();
    }
    if (IDBGridSearchPanelControlVz* c = PanelControl()) c->SearchFilterCleared();
    FHost->RecalcSums();
}

// ---- the editing state and the cell test -----------------------------------------------------------

void TDBGridSearchVz::SetEditorMode(bool Value) {
    if (FEditorMode == Value) return;
    FEditorMode = Value;
    Settings()->SetActiveState(Value);
    if (Value) Settings()->SetFoundColumnIndex(FHost->Control().SelectedIndex());
    if (IDBGridSearchPanelControlVz* c = PanelControl()) c->SearchEditorModeChanged();
    FHost->Control().Invalidate();
}

void TDBGridSearchVz::DefaultCheckCellHit(TColumnVz* Column, bool& Accept) {
    if (Settings()->SearchingText().isEmpty()) {
        Accept = true;
        return;
    }
    const bool currentOnly = FInFilterPass ? FFilterRules.Scope == gssCurrentColumnVz
                                           : Settings()->SearchScope() == gssCurrentColumnVz;
    if (currentOnly && (FInFilterPass ? Column != FFilterRules.Column
                                      : Column->Index() != FHost->Control().SelectedIndex())) {
        Accept = false;
        return;
    }
    String text;
    FHost->GetCellTextForSearch(Column, text);
    Accept = TextHits(text);
}

bool TDBGridSearchVz::TextHits(const String& Text) const {
    const TDBGridSearchPanelVz* p = Settings();
    const bool caseSensitive = FInFilterPass ? FFilterRules.CaseSensitive : p->CaseSensitive();
    const bool wholeWords = FInFilterPass ? FFilterRules.WholeWords : p->WholeWords();
    const bool beginsWith = FInFilterPass ? FFilterRules.BeginsWith : p->CellBeginsWithMode();
    String search = p->SearchingText();
    String cell = Text;
    if (cell.isEmpty() && !search.isEmpty()) return false;
    if (!caseSensitive) {
        search = AnsiUpperCaseVz(search);
        cell = AnsiUpperCaseVz(cell);
    }
    if (search.isEmpty() && cell.isEmpty()) return true;
    int pos;
    if (wholeWords) pos = TextPosFuncVz ? TextPosFuncVz(search, cell, !caseSensitive, 1, true)
                                        : FindTextPosVz(search, cell, !caseSensitive, 1, true);
    else pos = int(cell.indexOf(search)) + 1;
    return beginsWith ? pos == 1 : pos > 0;
}

void TDBGridSearchVz::PlaceControl() {
    TCustomDBAxisGridVz* g = &FHost->Control();
    TWinControl* c = FControl;
    IDBGridSearchPanelControlVz* pc = PanelControl();
    TDBGridSearchPanelVz* p = Settings();
    if (!c || !pc) return;
    const TRect oldBounds = c->BoundsRect();
    const bool oldVisible = c->Visible();
    const int oldIndent = FHost->TopIndent();
    auto hide = [&] {
        c->SetBounds(0, 0, 0, 0);
        c->SetVisible(false);
    };
    IDBGridVzScrollBarExtraPanelVz* extra = FHost->ScrollBarExtraPanel();
    const bool inExtra = extra && extra->ExtraSearchPanelControl() == c;
    if (p->Visible() && p->Location() == splHorzScrollBarExtraPanelVz && extra) {
        // Beside the horizontal scroll bar, in the navigator (shown with the scroll bar's extra panel).
        pc->SetLocation(splHorzScrollBarExtraPanelVz);
        if (!inExtra) extra->SetExtraSearchPanelControl(c);
        if (g->HandleAllocated()) {
            c->Font()->Assign(g->Font());
            pc->ResetVisibleControls();
            c->SetVisible(true);
            extra->ResetExtraPanelWidth();
        }
    } else if (!p->Visible() || p->Location() != splGridTopVz) {
        // Hidden, outside the grid (splExternal), or beside the scroll bar without the add-ons'
        // scroll-bar panel: the control does not show, and editing in it ends (the grid takes the
        // focus back from its editor).
        if (FEditorMode) {
            const bool focused = pc->FindEditorFocused();
            SetEditorMode(false);
            if (focused) SearchPanelFocusGrid();
        }
        if (inExtra) {
            extra->SetExtraSearchPanelControl(nullptr);
            c->SetParent(g);
            extra->ResetExtraPanelWidth();
        }
        pc->SetLocation(p->Location());
        hide();
    } else {
        if (inExtra) {
            extra->SetExtraSearchPanelControl(nullptr);
            extra->ResetExtraPanelWidth();
        }
        if (c->Parent() != g) c->SetParent(g);
        pc->SetLocation(splGridTopVz);
        if (g->HandleAllocated()) {
            c->Font()->Assign(g->Font());
            pc->ResetVisibleControls();
            const int h = pc->CalcAutoHeight();
            int left = 0, right = 0;
            FHost->TopPanelExtent(left, right);
            const TRect r(left, 0, right, h);
            if (c->BoundsRect() != r) c->SetBounds(r.Left, r.Top, r.Width(), r.Height());
            c->SetVisible(true);
        }
    }
    FHost->UpdateTopIndent();  // the search panel's height, and the grouping panel's below it
    if (c->BoundsRect() != oldBounds || c->Visible() != oldVisible || FHost->TopIndent() != oldIndent)
        g->LayoutChanged();
}

// ---- the in-place search ------------------------------------------------------------------------

void TDBGridSearchVz::RestartInplaceSearchTimer() {
    if (FInplaceSearchTimerActive) {
        FInplaceSearchTimer->SetEnabled(false);
        FInplaceSearchTimerActive = false;
    }
    if (FInplaceSearchTimeOut < 0) return;
    if (!FInplaceSearchTimer) {
        FInplaceSearchTimer = New<TTimer>(&FHost->Control());
        FInplaceSearchTimer->SetEnabled(false);
        FInplaceSearchTimer->OnTimer = [this](TObject*) { FHost->InplaceSearchTimeout(); };
    }
    FInplaceSearchTimer->SetInterval(static_cast<unsigned>(std::max(1, FInplaceSearchTimeOut)));
    FInplaceSearchTimer->SetEnabled(true);
    FInplaceSearchTimerActive = true;
}

void TDBGridSearchVz::StartInplaceSearch(const String& S, int TimeOut, TLocateTextDirectionVz Direction) {
    TCustomDBAxisGridVz& g = FHost->Control();
    if (!g.DataLink() || !g.DataLink()->Active()) return;
    const String text = FInplaceSearchText + S;
    const bool rowSelect = FHost->RowSelect();
    TDBGridColumnsVz* columns = FHost->Columns();
    bool hit = false;
    if (!text.isEmpty() && columns->Count() > 0) {
        TColumnVz* col = nullptr;
        if (rowSelect) col = FHost->FirstVisibleColumn();
        else if (g.SelectedIndex() >= 0) col = columns->Items(g.SelectedIndex());
        if (col) {
            TLocateTextOptionsVz opts{ltoStopOnEscapeVz};
            const bool numeric = dynamic_cast<TNumericField*>(col->Field()) != nullptr;
            if (!(numeric && DBGridVzCenter() && DBGridVzCenter()->PreferEditFormatForNumberFields))
                opts.Include(ltoMatchFormatVz);
            if (col->CaseInsensitiveTextSearch()) opts.Include(ltoCaseInsensitiveVz);
            const String field = rowSelect ? col->FieldName() : String();
            // The data events of its own moves reach the grid while it looks, and they do not end it.
            // A data set's scroll handler may free the grid, and this search with it: the search
            // ends there.
            struct TLocating {
                bool& Flag;
                const bool Old;
                const TWeakRef<TCustomDBAxisGridVz> Alive;
                ~TLocating() {
                    if (Alive) Flag = Old;
                }
            } locating{FInplaceLocating, FInplaceLocating, TWeakRef<TCustomDBAxisGridVz>(&g)};
            FInplaceLocating = true;
            hit = FHost->LocateText(field, text, opts, Direction, ltmFromBegingVz, lttInAllNodesVz, 0, {});
            if (!locating.Alive) return;
            if (hit) {
                TColumnVz* found = rowSelect || g.SelectedIndex() < 0 ? col : columns->Items(g.SelectedIndex());
                const String cell = opts.Contains(ltoMatchFormatVz) ? found->STFilterDisplayText()
                                                                    : found->STFilterEditText();
                // The search text takes the letters and the case of the value found.
                FInplaceSearchText = cell.left(text.size());
                FHost->ShowFoundRecord();
            }
        }
    }
    if (g.IsEditorVisible()) g.HideInplaceEditor();
    FInplaceSearching = true;
    FInplaceSearchDataSet = g.DataLink()->DataSet();
    FInplaceSearchRecord = g.DataLink()->DataSet()->Bookmark();
    if (!hit && text.isEmpty()) FInplaceSearchText = String();
    g.Invalidate();
    FInplaceSearchTimeOut = TimeOut;
    RestartInplaceSearchTimer();
}

void TDBGridSearchVz::CheckInplaceSearchRecord() {
    if (!FInplaceSearching || FInplaceLocating) return;
    TDataLink* link = FHost->Control().DataLink();
    TDataSet* ds = link && link->Active() ? link->DataSet() : nullptr;
    if (ds && ds == FInplaceSearchDataSet.Get() && ds->State() == dsBrowse &&
        DataSetCompareBookmarksVz(ds, ds->Bookmark(), FInplaceSearchRecord) == 0)
        return;
    StopInplaceSearch();
}

void TDBGridSearchVz::StopInplaceSearch() {
    if (!FInplaceSearching) return;
    FInplaceSearchRecord.clear();
    FInplaceSearchDataSet = nullptr;
    if (FInplaceSearchTimer) FInplaceSearchTimer->SetEnabled(false);
    FInplaceSearchTimerActive = false;
    FInplaceSearching = false;
    FInplaceSearchText = String();
    FHost->Control().Invalidate();
    FHost->RestoreAutoEditor();
}

bool TDBGridSearchVz::TakesChar(Char Key, const std::function<bool()>& ColumnReadOnly) {
    IDBGridSearchHostVz& h = *FHost;
    TCustomDBAxisGridVz& g = h.Control();
    TDataSet* ds = g.DataLink() && g.DataLink()->Active() ? g.DataLink()->DataSet() : nullptr;
    const bool browsing = ds && ds->State() != dsEdit && ds->State() != dsInsert && ds->State() != dsSetKey;
    const bool printable = Key.unicode() > 31;
    return (FInplaceSearching || (h.InplaceSearchAllowed() && ColumnReadOnly()) ||
            (h.InplaceSearchPreferred() && !h.AlwaysShowEditor() && !g.IsEditorVisible())) &&
           (printable || Key == Char(VK_BACK)) && browsing;
}

void TDBGridSearchVz::CharTaken(bool Printable, const String& Typed, bool OnColumn,
                                const std::function<bool()>& ColumnReadOnly) {
    IDBGridSearchHostVz& h = *FHost;
    const bool applies = (h.InplaceSearchPreferred() || (h.InplaceSearchAllowed() && OnColumn && ColumnReadOnly())) &&
                         !h.AlwaysShowEditor() && !h.Control().IsEditorVisible();
    if ((applies || FInplaceSearching) && Printable)
        StartInplaceSearch(Typed, FInplaceSearching ? FInplaceSearchTimeOut : DBGridVzInplaceSearchTimeOut, ltdAllVz);
}

bool TDBGridSearchVz::KeyDown(Word& Key, TShiftState Shift, TShortCut ShortCut) {
    IDBGridSearchHostVz& h = *FHost;
    const bool incSearch = h.InplaceSearchAllowed(), dialogFind = h.FindDialogAllowed();
    if (ShortCut == DBGridVzInplaceSearchKey() && incSearch) {
        if (FInplaceSearching && dialogFind && DBGridVzFindDialogKey() == DBGridVzInplaceSearchKey()) {
            StopInplaceSearch();
            h.ShowFindDialog(String(), h.IsFindDialogShowAsModal());
        } else {
            StartInplaceSearch(String(), -1, ltdAllVz);
        }
        Key = 0;
        return true;
    }
    if (ShortCut == DBGridVzFindDialogKey() && dialogFind) {
        h.ShowFindDialog(String(), h.IsFindDialogShowAsModal());
        Key = 0;
        return true;
    }
    if (!FInplaceSearching) return false;
    // Stepping to the next or the previous match may free the grid (a data set's scroll handler):
    // the key ends there.
    const TWeakRef<TCustomDBAxisGridVz> alive(&h.Control());
    if (Shift.Empty() && (Key == VK_RETURN || Key == VK_ESCAPE || Key == VK_F2)) {
        StopInplaceSearch();
    } else if (Shift.Empty() && Key == VK_BACK) {
        String& t = FInplaceSearchText;
        if (!t.isEmpty()) t.chop(t.size() >= 2 && t.back().isLowSurrogate() ? 2 : 1);
        h.Control().RepaintRow(h.Control().Row());
        RestartInplaceSearchTimer();
    } else if (ShortCut == DBGridVzInplaceSearchNextKey()) {
        StartInplaceSearch(String(), FInplaceSearchTimeOut, ltdDownVz);
        if (!alive) return true;
    } else if (ShortCut == DBGridVzInplaceSearchPriorKey()) {
        StartInplaceSearch(String(), FInplaceSearchTimeOut, ltdUpVz);
        if (!alive) return true;
    }
    return false;
}

// ---- painting and the find dialog -----------------------------------------------------------------

void TDBGridSearchVz::DrawCellHits(TColumnVz* Column, bool CurrentRow, TCanvas* ACanvas,
                                   const TCellTextLayoutVz& Layout) {
    DrawInplaceSearchText(Column, CurrentRow, ACanvas, Layout);
    TDBGridSearchPanelVz* p = Settings();
    // The found text is painted while the panel is shown or searching.
    if (!(p->Visible() || p->Active())) return;
    const bool current = CurrentRow && Column->Index() == p->FoundColumnIndex() && p->Active();
    const TColor color = current ? p->GetCurrentFoundTextColor() : p->GetFoundTextColor();
    // The application may name the texts to highlight itself (each found as a part of a word).
    if (p->OnGetHighlightStrings.Assigned()) {
        TOwned<TStringList> strings = NewOwned<TStringList>();
        // The handler may free the grid (a window closed by it), this search with it.
        const TWeakRef<TCustomDBAxisGridVz> alive(&FHost->Control());
        p->OnGetHighlightStrings(FHost->Grid(), Column, strings.get());
        if (!alive) return;
        if (strings->Count() > 0)
            FHost->PaintSearchHighlights(Column, ACanvas, color, !p->CaseSensitive(), false, p->CellBeginsWithMode(),
                                        String(), Layout, strings.get());
        return;
    }
    const String& search = p->SearchingText();
    if (search.isEmpty()) return;
    if (p->SearchScope() == gssCurrentColumnVz && Column->Index() != FHost->Control().SelectedIndex()) return;
    FHost->PaintSearchHighlights(Column, ACanvas, color, !p->CaseSensitive(), p->WholeWords(), p->CellBeginsWithMode(),
                                 search, Layout, nullptr);
}

void TDBGridSearchVz::DrawInplaceSearchText(TColumnVz* Column, bool CurrentRow, TCanvas* ACanvas,
                                            const TCellTextLayoutVz& Layout) {
    TCustomDBAxisGridVz& g = FHost->Control();
    if (!CurrentRow || !Column || Layout.Text.trimmed().isEmpty() || !FInplaceSearching) return;
    const String typed = FInplaceSearchText;
    if (typed.isEmpty() || g.UpdateLock() > 0 || g.ComponentState().Contains(csDesigning)) return;
    // The searched cell: the first visible column in a row-select grid, else the current column.
    if (FHost->RowSelect() ? Column != FHost->FirstVisibleColumn() : Column->Index() != g.SelectedIndex()) return;
    if (!g.Focused() && !FHost->AlwaysShowSelection()) return;
    if (TCustomForm* form = GetParentForm(&g); form && form->ActiveControl() != &g) return;
    // The typed text took the found value's letters; it stands at the start of the cell text.
    std::vector<int> at;
    if (!FindAllTextPosVz(Layout.Text, typed, at, true, false, true)) return;
    TAlignment al = Layout.Alignment;
    if (Layout.RightToLeft && al != taCenter) al = al == taLeftJustify ? taRightJustify : taLeftJustify;
    int hidden = 0;
    PaintSearchMatchesVz(ACanvas, Layout.Rect, Layout.DX, Layout.DY, Layout.Text, al, Layout.LayoutCenter,
                         Layout.WordWrap, typed, true, false, true, DBGridVzInplaceSearchColor, hidden,
                         DBGridVzInplaceSearchTextColor);
}

// Out of line: each class's vtable and typeinfo have their home in this library.
IDBGridSearchHostVz::~IDBGridSearchHostVz() = default;
IDBGridSearchPanelControlVz::~IDBGridSearchPanelControlVz() = default;
IDBGridVzScrollBarExtraPanelVz::~IDBGridVzScrollBarExtraPanelVz() = default;

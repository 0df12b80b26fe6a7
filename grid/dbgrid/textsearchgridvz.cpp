// The data grid's search panel: the search editing state, the cell test, the search filter, the
// panel's placement, the painting of the found text in the cells and the find dialog.
#include "grid/dbgrid/textsearchgridvz.h"

#include "grid/base/graphutilsvz.h"
#include "grid/core/coretoolsvz.h"
#include "grid/core/gridenvvz.h"
#include "grid/core/valueutilsvz.h"
#include "grid/dbgrid/dbgridfilterhostvz.h"
#include "grid/dbgrid/dbgridvz.h"
#include "grid/dbgrid/gridcentervz.h"
#include "grid/dbmodel/gridselectvz.h"
#include "grid/dbmodel/sumlistvz.h"
#include "grid/memtable/memtablevz.h"
#include "platform/rtl/lists.h"
#include "platform/gui/forms.h"
#include "platform/gui/messages.h"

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

// ---- the grid's search state --------------------------------------------------------------------

TDBGridSearchStateVz::TDBGridSearchStateVz(TCustomDBGridVz* AGrid)
    : Grid(AGrid), Settings(NewOwned<TDBGridSearchPanelVz>(nullptr, this)) {
    Settings->SetName(u"SearchPanel"_S);
}

TDBGridSearchStateVz::~TDBGridSearchStateVz() = default;

void TDBGridSearchStateVz::CreateControl() {
    if (Control || !DBGridVzCreateSearchPanelControlProc) return;
    Control = DBGridVzCreateSearchPanelControlProc(Grid);
    if (!Control) return;
    Control->SetName(u"FSearchPanelControl"_S);
    Control->SetVisible(false);
    Control->SetParent(Grid);
    Control->SetBounds(0, 0, 0, 0);
}

IDBGridSearchPanelControlVz* TDBGridSearchStateVz::PanelControl() const {
    return dynamic_cast<IDBGridSearchPanelControlVz*>(Control);
}

void TDBGridSearchStateVz::Release() {
    EditorMode = false;
    if (MemFilter) {
        if (IMemTableVz* mt = Grid->MemTableInt()) mt->DeleteFilter(MemFilter);
        MemFilter = nullptr;
    }
    RestoreDataSetFilter();
    if (Control) {
        TWinControl* c = Control;
        Control = nullptr;
        c->Free();
    }
}

void TDBGridSearchStateVz::SearchPanelInvalidate() { Grid->Invalidate(); }
void TDBGridSearchStateVz::SearchPanelInvalidateRow() { Grid->Invalidate(); }
void TDBGridSearchStateVz::SearchPanelReplaceControl() { PlaceControl(); }

void TDBGridSearchStateVz::SearchPanelResetVisibleControls() {
    if (IDBGridSearchPanelControlVz* c = PanelControl()) c->ResetVisibleControls();
}

bool TDBGridSearchStateVz::SearchEditorMode() { return EditorMode; }
void TDBGridSearchStateVz::SetSearchEditorMode(bool Value) { Grid->SetSearchEditorMode(Value); }
bool TDBGridSearchStateVz::SearchPanelControlShowing() { return Control && Control->Visible(); }

bool TDBGridSearchStateVz::SearchPanelEditorFocused() {
    IDBGridSearchPanelControlVz* c = PanelControl();
    return c && c->FindEditorFocused();
}

void TDBGridSearchStateVz::SearchPanelFocusEditor() {
    if (IDBGridSearchPanelControlVz* c = PanelControl()) c->FocusFindEditor();
}

void TDBGridSearchStateVz::SearchPanelSetEditorText(const String& Text, bool Empty) {
    if (IDBGridSearchPanelControlVz* c = PanelControl()) c->SetFindEditorText(Text, Empty);
}

int TDBGridSearchStateVz::SearchPanelControlHeight() { return Control ? Control->Height() : 0; }

void TDBGridSearchStateVz::SearchPanelFocusGrid() {
    if (Grid->HandleAllocated() && Grid->CanFocus()) Grid->SetFocus();
}

void TDBGridSearchStateVz::SearchPanelShowColumn(int Index) {
    if (Index < 0 || Index >= Grid->Columns()->Count()) return;
    if (Grid->Options().Contains(dgRowSelect)) {
        Grid->ScrollCellIntoView(TGridCoord{Grid->DataColToGridCol(Index), Grid->Row()}, true, false);
    } else {
        Grid->SetSelectedIndex(Index);
    }
}

bool TDBGridSearchStateVz::SearchPanelLocateText(const String& FieldName, const String& Text,
                                                 TLocateTextOptionsVz Options, TLocateTextDirectionVz Direction,
                                                 TLocateTextMatchingVz Matching,
                                                 TLocateTextTreeFindRangeVz TreeFindRange, int TimeOut) {
    TCustomDBGridVz* g = Grid;
    auto cell = [g](int Column, bool& Found) {
        if (Column >= 0 && Column < g->Columns()->Count()) g->CheckCellHitSearchPanelData(g->Columns()->Items(Column), Found);
    };
    return DBGridVzCenter()->LocateText(Grid->FilterHost(), FieldName, Text, Options, Direction, Matching,
                                        TreeFindRange, TimeOut, cell);
}

// ---- the search filter ------------------------------------------------------------------------

void TDBGridSearchStateVz::ApplySearchFilter(const String& Text) {
    FilterText = Text;
    FilterColumns.clear();
    // A column selection present now stays the columns searched, whatever the selection does later.
    if (Grid->Selection() && Grid->Selection()->SelectionType() == gstColumns)
        FilterColumns = Grid->Selection()->Columns()->ListAs<TColumnVz>().Vector();
    // A key pressed while the filter runs waits for it (see SearchFilterRecord).
    TKeyWatch watch;
    Applying = true;
    ApplyStart = GetTickCountVz();
    WaitCursor = false;
    const TFilterRecordEvent proc(this, &TDBGridSearchStateVz::SearchFilterRecord);
    auto finish = [this] {
        Applying = false;
        if (WaitCursor) {
            WaitCursor = false;
            Screen->SetCursor(crDefault);
        }
    };
    try {
        if (IMemTableVz* mt = Grid->MemTableInt()) {
            if (!MemFilter || !mt->UpdateFilter(MemFilter, String(), proc)) MemFilter = mt->AddFilter(String(), proc);
        } else if (Grid->DataLink() && Grid->DataLink()->Active()) {
            TDataSet* ds = Grid->DataLink()->DataSet();
            if (HookedDataSet != ds) {
                RestoreDataSetFilter();
                SavedFilterRecord = ds->OnFilterRecord();
                HookedDataSet = ds;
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
        }
    } catch (...) {
        finish();
        throw;
    }
    finish();
    if (Grid->SumList() && Grid->SumList()->Active()) Grid->SumList()->RecalcAll();
}

void TDBGridSearchStateVz::SearchFilterRecord(TDataSet* DataSet, bool& Accept) {
    IMemTableVz* mt = Grid->MemTableInt();
    if (Settings->FilterOnTyping() && mt && Grid->HandleAllocated()) {
        TMsg m;
        // A newer keystroke (in the find editor, or anywhere) restarts the filter: this pass need
        // not run to its end.
        if (PeekKeyDown(m, nullptr, 0, PM_NOREMOVE)) mt->SetFilterAborted();
    }
    if (Applying && !WaitCursor && GetTickCountVz() - ApplyStart > 1000) {
        WaitCursor = true;
        Screen->SetCursor(crHourGlass);
    }
    if (SavedFilterRecord) {
        SavedFilterRecord(DataSet, Accept);
        if (!Accept) return;
    }
    Accept = false;
    if (!FilterColumns.empty()) {
        // Only the remembered columns that are still the grid's.
        for (int i = 0; i < Grid->Columns()->Count() && !Accept; ++i) {
            TColumnVz* c = Grid->Columns()->Items(i);
            if (std::find(FilterColumns.begin(), FilterColumns.end(), c) != FilterColumns.end())
                Grid->CheckCellHitSearchPanelData(c, Accept);
        }
        return;
    }
    const TColumnsVzList cols = Grid->VisibleColumns();
    for (int i = 0; i < cols.Count() && !Accept; ++i) Grid->CheckCellHitSearchPanelData(cols.Items(i), Accept);
}

void TDBGridSearchStateVz::RestoreDataSetFilter() {
    if (Applying || !HookedDataSet) return;
    TDataSet* ds = HookedDataSet;
    HookedDataSet = nullptr;
    TBookmark bm;
    const bool alive = !ds->ComponentState().Contains(csDestroying);
    if (alive && ds->Active() && !ds->IsEmpty()) bm = ds->GetBookmark();
    ds->SetOnFilterRecord(SavedFilterRecord);
    SavedFilterRecord.Clear();
    if (!alive || !ds->Active()) return;
    ds->SetFiltered(false);
    if (!ds->Filter().isEmpty() || ds->OnFilterRecord()) ds->SetFiltered(true);
    if (!bm.empty() && Grid->DataLink() && Grid->DataLink()->DataSet() == ds && ds->BookmarkValid(bm))
        ds->GotoBookmark(bm);
}

void TDBGridSearchStateVz::MemTableChanged(IMemTableVz* Old) {
    if (!MemFilter) return;
    if (Old) Old->DeleteFilter(MemFilter);
    MemFilter = nullptr;
    FilterText.clear();
}

void TDBGridSearchStateVz::DataLinkChanged() {
    if (!HookedDataSet || Applying) return;
    TDataSet* shown = Grid->DataLink() && Grid->DataLink()->Active() ? Grid->DataLink()->DataSet() : nullptr;
    if (shown == HookedDataSet) return;
    RestoreDataSetFilter();
    FilterText.clear();
}

void TDBGridSearchStateVz::ClearSearchFilter() {
    FilterText.clear();
    IMemTableVz* mt = Grid->MemTableInt();
    if (!mt) {
        RestoreDataSetFilter();
    } else if (MemFilter) {
        const int distance = Grid->Row() - Grid->TopRow();
        TDataSet* ds = Grid->DataLink() ? Grid->DataLink()->DataSet() : nullptr;
        TBookmark bm;
        if (ds && ds->Active() && !ds->IsEmpty()) bm = ds->GetBookmark();
        TMemTableFilterItemVz* item = MemFilter;
        MemFilter = nullptr;
        mt->DeleteFilter(item);
        if (!bm.empty() && ds->BookmarkValid(bm)) ds->GotoBookmark(bm);
        if (Grid->Row() - distance >= Grid->TopDataOffset()) Grid->SetTopRow(std::max(Grid->TopDataOffset(), Grid->Row() - distance));
        Grid->Invalidate();
    }
    if (Grid->SumList() && Grid->SumList()->Active()) Grid->SumList()->RecalcAll();
}

// ---- the grid ---------------------------------------------------------------------------------

TDBGridSearchPanelVz* TCustomDBGridVz::SearchPanel() const { return FSearch->Settings.get(); }
TWinControl* TCustomDBGridVz::SearchPanelControl() const { return FSearch->Control; }
bool TCustomDBGridVz::SearchEditorMode() const { return FSearch->EditorMode; }

void TCustomDBGridVz::SetSearchEditorMode(bool Value) {
    if (FSearch->EditorMode == Value) return;
    FSearch->EditorMode = Value;
    FSearch->Settings->SetActiveState(Value);
    if (Value) FSearch->Settings->SetFoundColumnIndex(SelectedIndex());
    Invalidate();
}

void TCustomDBGridVz::ApplySearchFilter(const String& Text) { FSearch->ApplySearchFilter(Text); }
void TCustomDBGridVz::SearchFilterMemTableChanged(IMemTableVz* Old) { FSearch->MemTableChanged(Old); }
void TCustomDBGridVz::SearchFilterDataLinkChanged() { FSearch->DataLinkChanged(); }
void TCustomDBGridVz::ClearSearchFilter() { FSearch->ClearSearchFilter(); }

void TCustomDBGridVz::CheckCellHitSearchPanelData(TColumnVz* Column, bool& Accept) {
    if (SearchPanel()->OnCheckCellHitSearch) SearchPanel()->OnCheckCellHitSearch(this, Column, Accept);
    else DefaultCheckCellHitSearchPanelData(Column, Accept);
}

void TCustomDBGridVz::DefaultCheckCellHitSearchPanelData(TColumnVz* Column, bool& Accept) {
    TDBGridSearchPanelVz* p = SearchPanel();
    if (p->SearchingText().isEmpty()) {
        Accept = true;
        return;
    }
    if (p->SearchScope() == gssCurrentColumnVz && Column->Index() != SelectedIndex()) {
        Accept = false;
        return;
    }
    String text;
    GetCellTextForSearch(Column, text);
    CheckCellHitSearchPanelText(text, Accept);
}

void TCustomDBGridVz::GetCellTextForSearch(TColumnVz* Column, String& Text) { Text = Column->DisplayText(); }

void TCustomDBGridVz::CheckCellHitSearchPanelText(const String& Text, bool& Accept) {
    TDBGridSearchPanelVz* p = SearchPanel();
    String search = p->SearchingText();
    String cell = Text;
    if (cell.isEmpty() && !search.isEmpty()) {
        Accept = false;
        return;
    }
    if (!p->CaseSensitive()) {
        search = AnsiUpperCaseVz(search);
        cell = AnsiUpperCaseVz(cell);
    }
    if (search.isEmpty() && cell.isEmpty()) {
        Accept = true;
        return;
    }
    int pos;
    if (p->WholeWords()) pos = TextPosFuncVz ? TextPosFuncVz(search, cell, !p->CaseSensitive(), 1, true)
                                             : FindTextPosVz(search, cell, !p->CaseSensitive(), 1, true);
    else pos = int(cell.indexOf(search)) + 1;
    Accept = p->CellBeginsWithMode() ? pos == 1 : pos > 0;
}

// ---- the navigator's settings on the horizontal scroll bar's extra panel ----------------------

void TDBGridVzScrollBarPanel::SetNavigatorButtons(TNavButtonSetVz Value) {
    if (FNavigatorButtons == Value) return;
    FNavigatorButtons = Value;
    NavigatorSettingsChanged();
}

void TDBGridVzScrollBarPanel::SetVisibleItems(TGridSBItemsVz Value) {
    if (FVisibleItems == Value) return;
    FVisibleItems = Value;
    NavigatorSettingsChanged();
}

void TDBGridVzScrollBarPanel::NavigatorSettingsChanged() {
    if (IDBGridVzScrollBarExtraPanelVz* x = FGrid ? FGrid->ScrollBarExtraPanel() : nullptr)
        x->UpdateNavigatorItems(FNavigatorButtons, FVisibleItems);
}

void TDBGridSearchStateVz::PlaceControl() {
    TCustomDBGridVz* g = Grid;
    TWinControl* c = Control;
    IDBGridSearchPanelControlVz* pc = PanelControl();
    TDBGridSearchPanelVz* p = Settings.get();
    if (!c || !pc) return;
    const TRect oldBounds = c->BoundsRect();
    const bool oldVisible = c->Visible();
    const int oldIndent = g->OutBoundaryData()->TopIndent();
    auto hide = [&] {
        c->SetBounds(0, 0, 0, 0);
        c->SetVisible(false);
    };
    IDBGridVzScrollBarExtraPanelVz* extra = g->ScrollBarExtraPanel();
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
        // scroll-bar panel: the control does not show.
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
            const TRect r(0, 0, std::max(0, g->ClientWidth()), h);
            if (c->BoundsRect() != r) c->SetBounds(r.Left, r.Top, r.Width(), r.Height());
            c->SetVisible(true);
        }
    }
    g->UpdateTopIndent();  // the search panel's height, and the grouping panel's below it
    if (c->BoundsRect() != oldBounds || c->Visible() != oldVisible || g->OutBoundaryData()->TopIndent() != oldIndent)
        g->LayoutChanged();
}

void TCustomDBGridVz::UpdateSearchPanelBounds() { FSearch->PlaceControl(); }

void TCustomDBGridVz::DrawCellSearchHits(TColumnVz* Column, bool CurrentRow, TCanvas* ACanvas,
                                         const TCellTextLayoutVz& Layout) {
    DrawInplaceSearchText(Column, CurrentRow, ACanvas, Layout);
    TDBGridSearchPanelVz* p = SearchPanel();
    // The found text is painted while the panel is shown or searching.
    if (!(p->Visible() || p->Active())) return;
    const bool current = CurrentRow && Column->Index() == p->FoundColumnIndex() && p->Active();
    const TColor color = current ? p->GetCurrentFoundTextColor() : p->GetFoundTextColor();
    // The application may name the texts to highlight itself (each found as a part of a word).
    if (p->OnGetHighlightStrings.Assigned()) {
        TOwned<TStringList> strings = NewOwned<TStringList>();
        p->OnGetHighlightStrings(this, Column, strings.get());
        if (strings->Count() > 0)
            PaintSearchHighlights(Column, ACanvas, color, !p->CaseSensitive(), false, p->CellBeginsWithMode(),
                                  String(), Layout, strings.get());
        return;
    }
    const String& search = p->SearchingText();
    if (search.isEmpty()) return;
    if (p->SearchScope() == gssCurrentColumnVz && Column->Index() != SelectedIndex()) return;
    PaintSearchHighlights(Column, ACanvas, color, !p->CaseSensitive(), p->WholeWords(), p->CellBeginsWithMode(),
                          search, Layout);
}

bool TCustomDBGridVz::IsFindDialogShowAsModal() { return true; }

void TCustomDBGridVz::ShowFindDialog(const String& Text, bool Modal) {
    DBGridVzCenter()->ExecuteFindDialog(this, Text, String(), Modal);
}

String TCustomDBGridVz::FindDialogStartText() {
    if (IsEditorVisible() && InplaceEditor()) return InplaceEditor()->SelText();
    return String();
}

// ---- the search panel as the text search sees it --------------------------------------------------

bool TDBGridFilterHostVz::SearchPanelActive() { return FGrid->SearchPanel()->Active(); }
int TDBGridFilterHostVz::SearchPanelFoundColumnIndex() { return FGrid->SearchPanel()->FoundColumnIndex(); }
void TDBGridFilterHostVz::SetSearchPanelFoundColumnIndex(int Value) { FGrid->SearchPanel()->SetFoundColumnIndex(Value); }

bool TDBGridFilterHostVz::TakeEscapePending() {
    TMsg m;
    return PeekKeyDown(m, nullptr, VK_ESCAPE, PM_REMOVE);
}

bool TDBGridFilterHostVz::KeyPending() {
    TMsg m;
    return PeekKeyDown(m, nullptr, 0, PM_NOREMOVE);
}

// Out of line: each class's vtable and typeinfo have their home in this library.
IDBGridSearchPanelControlVz::~IDBGridSearchPanelControlVz() = default;
IDBGridVzScrollBarExtraPanelVz::~IDBGridVzScrollBarExtraPanelVz() = default;

// The grid's side of its search: the host it gives the search object, its members of the search
// that forward to that object, the navigator's settings on the horizontal scroll bar's extra panel,
// and the search panel as the behaviour centre's text search sees it.
#include "grid/dbgrid/dbgridfilterhostvz.h"
#include "grid/dbgrid/dbgridvz.h"
#include "grid/dbgrid/groupingviewvz.h"
#include "grid/dbgrid/gridcentervz.h"
#include "grid/dbgrid/gridnavvz.h"
#include "grid/dbgrid/groupsgridvz.h"
#include "grid/dbgrid/textsearchgridvz.h"
#include "grid/dbmodel/gridselectvz.h"
#include "grid/dbmodel/grouptreevz.h"
#include "grid/dbmodel/sumlistvz.h"
#include "grid/memtable/memtablevz.h"
#include "platform/gui/messages.h"

#include <algorithm>

// ---- the host the grid gives its search ----------------------------------------------------------

class TDBGridSearchHostVz final : public IDBGridSearchHostVz {
public:
    // The grid is held by reference and not owned, so this host must not be used once the grid is
    // destroyed.
    explicit TDBGridSearchHostVz(TCustomDBGridVz& Grid) : G(Grid) {}
    ~TDBGridSearchHostVz() override;

    TCustomDBAxisGridVz& Control() override { return G; }
    TCustomDBGridVz* Grid() override { return &G; }
    TDBGridColumnsVz* Columns() override { return G.Columns(); }
    TColumnsVzList VisibleColumns() override { return G.VisibleColumns(); }
    TColumnVz* FirstVisibleColumn() override { return G.FirstVisibleColumn(); }
    // With no selection object, or a selection of another type such as rows, the answer is an
    // empty list, so the caller needs no null check.
    std::vector<TColumnVz*> SelectedColumns() override {
        if (!G.Selection() || G.Selection()->SelectionType() != gstColumns) return {};
        return G.Selection()->Columns()->ListAs<TColumnVz>().Vector();
    }
    IMemTableVz* MemTable() override { return G.MemTableInt(); }
    IDBGridCenterHostVz* FilterModels() override { return G.FilterHost(); }
    IDBGridVzScrollBarExtraPanelVz* ScrollBarExtraPanel() override { return G.ScrollBarExtraPanel(); }
    TDBGridSearchPanelVz* CreateSearchPanel() override { return G.CreateSearchPanel(); }
    bool RowSelect() override { return G.Options().Contains(dgRowSelect); }
    bool AlwaysShowSelection() override { return G.Options().Contains(dgAlwaysShowSelection); }
    bool InplaceSearchAllowed() override { return G.OptionsVz().Contains(dghIncSearch); }
    bool FindDialogAllowed() override { return G.OptionsVz().Contains(dghDialogFind); }
    bool InplaceSearchPreferred() override { return G.OptionsVz().Contains(dghPreferIncSearch); }
    bool AlwaysShowEditor() override { return G.Options().Contains(dgAlwaysShowEditor); }
    int TopDataOffset() override { return G.TopDataOffset(); }
    // Left to right, a client 800 wide with a right indent of 10 and a scroll bar panel of 17
    // gives Left 0 and Right 773. Right to left, with the grid's client stopping at 780, Left is
    // 20 and Right 790.
    void TopPanelExtent(int& Left, int& Right) override {
        const int width = G.ClientWidth();
        Right = width - G.OutBoundaryData()->RightIndent();
        if (G.UseRightToLeftAlignment()) {
            Left = width - G.HorzAxis()->GridClientStop();
        } else {
            Left = 0;
            // The bar's width is taken off in this branch alone; right to left, Right keeps only
            // the indent.
            if (TWinControl* bar = G.VertScrollBarPanelControl()) Right -= bar->Width();
        }
        // In a very narrow client the subtractions can take Right below Left: a width of 20 less
        // 10 and 17 gives -7, raised here to Left, so the extent is empty and never negative.
        Right = std::max(Left, Right);
    }
    int TopIndent() override { return G.OutBoundaryData()->TopIndent(); }
    void UpdateTopIndent() override { G.UpdateTopIndent(); }
    // DataCol counts data columns, so it is converted to a grid column first; the row is the
    // grid's current one, which must already be the row wanted.
    void ScrollDataColIntoView(int DataCol) override {
        G.ScrollCellIntoView(TGridCoord{G.DataColToGridCol(DataCol), G.Row()}, true, false);
    }
    void ShowFoundRecord() override {
        // The current cell is synced before the top row is worked out below, since that
        // calculation reads G.Row().
        if (G.GroupingWorks() || G.MemTableRowMode()) G.SyncCurrentCellWithData(0);
        // Ungrouped only: the found row is put about halfway down. With row 50 and 20 visible rows
        // the top row becomes 40; with row 5 the result of -5 is raised to the fixed row count, so
        // the top never falls among the fixed rows.
        if (G.MemTableRowMode() && !G.GroupingWorks())
            G.SafeSetTopRow(std::max(G.FixedRowCount(), G.Row() - G.VisibleDataRowCount() / 2));
    }
    // The record found is the current row of a grouped grid too: its own row when it shows, not
    // the group or footer row that stood on it.
    void SyncGroupedRow() override {
        if (!G.GroupingWorks()) return;
        // Syncing the cell may end with the grid destroyed. G is a bare reference and cannot tell,
        // so a weak reference is taken before the call.
        const TWeakRef<TCustomDBGridVz> self(&G);
        G.SyncCurrentCellWithData(0);
        // The order matters: self is tested before G is touched. Grouping is asked again because
        // it may have been switched off during the sync.
        if (!self || !G.GroupingWorks()) return;
        TGroupDataTreeNodeVz* here = G.FGroupingView->CurNode();
        // A current node that is already a record needs no move; only a group or footer node goes
        // on to the lookup.
        if (!here || here->NodeType() == dntDataSetRecordVz) return;
        TGridGroupDataTreeVz* tree = G.DataGrouping()->GroupDataTree();
        // The node is looked up by the record the in-memory table is reading now, not by the
        // grid's row, which may still stand on a group or footer.
        TGroupDataTreeNodeVz* record = tree->GetNodeByRecordViewNo(G.MemTableInt()->GetInstantReadCurRow());
        // A record whose path is not visible, as under a collapsed group, is left alone and the
        // current node stays where it was.
        if (record && tree->GetPathVisible(record, true)) G.SetCurGroupDataNodeVisible(record, true);
    }
    void RestoreAutoEditor() override {
        // The option alone is not enough: the grid must also allow the editor to show by itself at
        // this moment.
        if (G.Options().Contains(dgAlwaysShowEditor) && G.AllowsAutoShowEditor()) G.ShowEditor();
    }
    void RecalcSums() override {
        if (G.SumList() && G.SumList()->Active()) G.SumList()->RecalcAll();
    }
    // This goes through the grid's member and not straight to the search object, so the
    // application's event and a descendant's override are both honoured.
    void CheckCellHit(TColumnVz* Column, bool& Accept) override { G.CheckCellHitSearchPanelData(Column, Accept); }
    void GetCellTextForSearch(TColumnVz* Column, String& Text) override { G.GetCellTextForSearch(Column, Text); }
    int PaintSearchHighlights(TColumnVz* Column, TCanvas* ACanvas, TColor HitColor, bool CaseInsensitive,
                              bool WholeWords, bool BeginsWith, const String& SearchingText,
                              const TCellTextLayoutVz& Layout, const TStrings* Strings) override {
        return G.PaintSearchHighlights(Column, ACanvas, HitColor, CaseInsensitive, WholeWords, BeginsWith,
                                       SearchingText, Layout, Strings);
    }
    void InplaceSearchTimeout() override { G.InplaceSearchTimeout(); }
    // The call passes through the grid's LocateText, which by default forwards to the search
    // object's own. That one must therefore not call back here, or the two would call each other
    // without end.
    bool LocateText(const String& FieldName, const String& Text, TLocateTextOptionsVz Options,
                    TLocateTextDirectionVz Direction, TLocateTextMatchingVz Matching,
                    TLocateTextTreeFindRangeVz TreeFindRange, int TimeOut,
                    const TLocateTextCheckCellVz& CheckCell) override {
        return G.LocateText(FieldName, Text, Options, Direction, Matching, TreeFindRange, TimeOut, CheckCell);
    }
    bool IsFindDialogShowAsModal() override { return G.IsFindDialogShowAsModal(); }
    void ShowFindDialog(const String& Text, bool Modal) override { G.ShowFindDialog(Text, Modal); }

private:
    TCustomDBGridVz& G;
};

// Out of line: the class's vtable has its home in this library.
TDBGridSearchHostVz::~TDBGridSearchHostVz() = default;

// The caller owns the returned host and must drop it no later than the grid.
std::unique_ptr<IDBGridSearchHostVz> NewDBGridSearchHostVz(TCustomDBGridVz& Grid) {
    return std::make_unique<TDBGridSearchHostVz>(Grid);
}

// ---- the grid's members of the search -------------------------------------------------------------

TDBGridSearchPanelVz* TCustomDBGridVz::SearchPanel() const { return FSearch->Settings(); }
// A borrowed pointer: FSearch keeps ownership, and the settings object that receives it must not
// outlive the search.
ISearchPanelGridVz* TCustomDBGridVz::SearchPanelHost() const { return FSearch.get(); }
// Created with no owner component, so no component frees it; it reaches the grid through the
// search object passed as its host.
TDBGridSearchPanelVz* TCustomDBGridVz::CreateSearchPanel() { return New<TDBGridSearchPanelVz>(nullptr, SearchPanelHost()); }
TWinControl* TCustomDBGridVz::SearchPanelControl() const { return FSearch->Control(); }
bool TCustomDBGridVz::SearchEditorMode() const { return FSearch->EditorMode(); }
void TCustomDBGridVz::SetSearchEditorMode(bool Value) { FSearch->SetEditorMode(Value); }
void TCustomDBGridVz::ApplySearchFilter(const String& Text) { FSearch->ApplySearchFilter(Text); }
void TCustomDBGridVz::ClearSearchFilter() { FSearch->ClearSearchFilter(); }

void TCustomDBGridVz::CheckCellHitSearchPanelData(TColumnVz* Column, bool& Accept) {
    // A handler replaces the default test altogether. If it leaves Accept untouched, the value the
    // caller passed in stands.
    if (SearchPanel()->OnCheckCellHitSearch) SearchPanel()->OnCheckCellHitSearch(this, Column, Accept);
    else DefaultCheckCellHitSearchPanelData(Column, Accept);
}

// Kept apart from the event dispatch above, so the built-in test can be run without raising the
// event again.
void TCustomDBGridVz::DefaultCheckCellHitSearchPanelData(TColumnVz* Column, bool& Accept) {
    FSearch->DefaultCheckCellHit(Column, Accept);
}
// The search compares the text the column displays, not the raw field value; an override can
// supply other text.
void TCustomDBGridVz::GetCellTextForSearch(TColumnVz* Column, String& Text) { Text = Column->DisplayText(); }
// Accept is overwritten whatever it held, so an earlier refusal by the caller is not kept.
void TCustomDBGridVz::CheckCellHitSearchPanelText(const String& Text, bool& Accept) { Accept = FSearch->TextHits(Text); }
void TCustomDBGridVz::UpdateSearchPanelBounds() { FSearch->PlaceControl(); }
bool TCustomDBGridVz::IsFindDialogShowAsModal() { return true; }

void TCustomDBGridVz::ShowFindDialog(const String& Text, bool Modal) {
    DBGridVzCenter()->ExecuteFindDialog(this, Text, String(), Modal);
}

bool TCustomDBGridVz::InplaceSearching() { return FSearch->InplaceSearching(); }

void TCustomDBGridVz::StartInplaceSearch(const String& S, int TimeOut, TLocateTextDirectionVz Direction) {
    FSearch->StartInplaceSearch(S, TimeOut, Direction);
}

void TCustomDBGridVz::StopInplaceSearch() { FSearch->StopInplaceSearch(); }

bool TCustomDBGridVz::LocateText(const String& FieldName, const String& Text, TLocateTextOptionsVz Options,
                                 TLocateTextDirectionVz Direction, TLocateTextMatchingVz Matching,
                                 TLocateTextTreeFindRangeVz TreeFindRange, int TimeOut,
                                 const TLocateTextCheckCellVz& CheckCell) {
    return FSearch->LocateText(FieldName, Text, Options, Direction, Matching, TreeFindRange, TimeOut, CheckCell);
}
// A timeout ends the in-place search just as an explicit stop does.
void TCustomDBGridVz::InplaceSearchTimeout() { StopInplaceSearch(); }

// ---- the navigator's settings on the horizontal scroll bar's extra panel ----------------------

void TDBGridVzScrollBarPanel::SetNavigatorButtons(TNavButtonSetVz Value) {
    // An unchanged set returns early, so the extra panel is not updated for nothing.
    if (FNavigatorButtons == Value) return;
    FNavigatorButtons = Value;
    NavigatorSettingsChanged();
}

void TDBGridVzScrollBarPanel::SetVisibleItems(TGridSBItemsVz Value) {
    if (FVisibleItems == Value) return;
    FVisibleItems = Value;
    NavigatorSettingsChanged();
}

// Both sets are passed whichever one changed, so the setters must store their field before calling
// this. Without a grid or an extra panel nothing is passed on, and the fields simply keep the
// settings.
void TDBGridVzScrollBarPanel::NavigatorSettingsChanged() {
    if (IDBGridVzScrollBarExtraPanelVz* x = FGrid ? FGrid->ScrollBarExtraPanel() : nullptr)
        x->UpdateNavigatorItems(FNavigatorButtons, FVisibleItems);
}

// ---- the search panel as the text search sees it --------------------------------------------------

bool TDBGridFilterHostVz::SearchPanelActive() { return FGrid->SearchPanel()->Active(); }
int TDBGridFilterHostVz::SearchPanelFoundColumnIndex() { return FGrid->SearchPanel()->FoundColumnIndex(); }
// The settings object shows the column before storing the index, and the column's enter and exit
// handlers may free the grid, so a caller must not assume the grid still exists afterwards.
void TDBGridFilterHostVz::SetSearchPanelFoundColumnIndex(int Value) { FGrid->SearchPanel()->SetFoundColumnIndex(Value); }

bool TDBGridFilterHostVz::TakeEscapePending() {
    TMsg m;
    // PM_REMOVE takes the Escape out of the queue, so the key that stops a search is not handled a
    // second time by the focused control.
    return PeekKeyDown(m, nullptr, VK_ESCAPE, PM_REMOVE);
}

bool TDBGridFilterHostVz::KeyPending() {
    TMsg m;
    // PM_NOREMOVE leaves the key in the queue: this only looks, and the key is still delivered as
    // usual later.
    return PeekKeyDown(m, nullptr, 0, PM_NOREMOVE);
}


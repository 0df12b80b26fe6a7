// The grid's side of the filter row: the host it gives the filter row object, its members that
// forward to that object, the row's count and height, the list's values, and the focus handed on
// to an open editor.
#include "grid/base/buttonpaintvz.h"
#include "grid/base/graphutilsvz.h"
#include "grid/base/toolsvz.h"
#include "grid/core/uitextsvz.h"
#include "grid/dbgrid/dbgridfiltervz.h"
#include "grid/dbgrid/dbgridfilterhostvz.h"
#include "grid/dbgrid/dbgridvz.h"
#include "grid/dbmodel/sumlistvz.h"
#include "grid/dbgrid/filterrowfeaturevz.h"
#include "grid/dbgrid/filterrowvz.h"
#include "grid/dbgrid/gridcentervz.h"
#include "grid/dbgrid/groupsgridvz.h"
#include "grid/dbgrid/gridparamsvz.h"
#include "grid/dbgrid/gridstylevz.h"
#include "grid/dbgrid/rowpanelvz.h"
#include "grid/dbmodel/groupsintfvz.h"
#include "platform/db/datasource.h"
#include "platform/gui/forms.h"
#include "platform/gui/menus.h"

#include <algorithm>

// ---- the host the grid gives its filter row ------------------------------------------------------

IDBGridFilterRowHostVz::~IDBGridFilterRowHostVz() = default;

// The grid's friend for the few parts of it that are its own (its title tree).
class TDBGridFilterRowHostVz final : public IDBGridFilterRowHostVz {
public:
    // Holds nothing but a reference to the grid, so each answer below is read from the grid when
    // it is asked for and no copy can go stale. The grid must stay alive as long as this object
    // does.
    explicit TDBGridFilterRowHostVz(TCustomDBGridVz& Grid) : G(Grid) {}
    ~TDBGridFilterRowHostVz() override;

    TCustomDBAxisGridVz& Control() override { return G; }
    TDBGridColumnsVz* Columns() override { return G.Columns(); }
    TSTDBGridVzFilter* Settings() override { return G.STFilter(); }
    IDBGridCenterHostVz* FilterModels() override { return G.FilterHost(); }
    bool RowSelect() override { return G.Options().Contains(dgRowSelect); }
    bool AlwaysShowEditor() override { return G.Options().Contains(dgAlwaysShowEditor); }
    bool TabsMove() override { return G.Options().Contains(dgTabs); }
    bool ClearsSelection() override { return G.OptionsVz().Contains(dghClearSelection); }
    TBookmarkListVz* SelectedRows() override { return G.SelectedRows(); }
    // The filter row adds this to a data column to get the grid column: with an offset of 1, data
    // column 3 is grid column 4.
    int IndicatorOffset() override { return G.IndicatorOffset(); }
    int TitleRowCount() override { return G.TitleRowCount(); }
    // Together with TitleRowCount this places the filter row, which is the last row before the
    // data. With one title row and one filter row, the filter row is row 1 and the data starts at
    // row 2.
    int FilterRowCount() override { return G.FilterRowCount(); }
    int GridColToDataCol(int ACol) override { return G.GridColToDataCol(ACol); }
    bool RowPanelMode() override { return G.RowPanelMode(); }
    TRect RowPanelFilterCellRect(int DataCol) override { return G.RowPanels()->RowPanelFilterCellRect(DataCol); }
    int RowPanelFilterColAt(int X, int Y) override { return G.RowPanels()->RowPanelFilterColAt(X, Y); }
    TDBGridVzStyle* Style() override { return G.Style(); }
    bool IsCellMultiSelected(int ACol, int ARow, int DataCol) override {
        return G.IsCellMultiSelected(ACol, ARow, DataCol);
    }
    void GetCellHighlightColors(int ACol, int ARow, TFont* AFont, TColor& AColor, bool Selected) override {
        G.GetCellHighlightColors(ACol, ARow, AFont, AColor, Selected);
    }
    bool IsTitleFillThemed() override { return G.IsTitleFillThemed(); }
    bool IsCellDraw3D(int ACol, int ARow, TGridDrawState State) override { return G.IsCellDraw3D(ACol, ARow, State); }
    TGridCellFillStyleVz TitleFillStyle() override { return G.TitleParams()->GetActualFillStyle(); }
    // Needs a grid with a style of its own: Style() is nil for a grid painted in the default one,
    // and it is dereferenced here, so the caller tests Style() first.
    void DrawFixedCellBackground(TCanvas* C, TDBGridDrawFixedStateVz& State, TGridDrawState DrawState,
                                 const TRect& ARect) override {
        // The style's call takes this rectangle as well, but the filter row gets nothing back from
        // it: it is dropped on return.
        TRect inside;
        G.Style()->DrawFixedCellBackground(&G, C, State, DrawState, inside, true, ARect);
    }
    TInplaceFilterEditVz* CreateFilterEditor() override { return G.CreateFilterEditor(); }
    void FillSTFilterListValues(TSTColumnFilterVz* Filter, TStrings* Items) override {
        G.FillSTFilterListValues(Filter, Items);
    }
    // Leads back into the feature's own ApplyFilter through the grid, so calling it from inside
    // ApplyFilter would recurse.
    void InternalApplyFilter() override { G.InternalApplyFilter(); }
    void DefaultApplyFilter() override { G.DefaultApplyFilter(); }
    // False means that no handler is set and the caller has to do the default filtering. True
    // means only that the handler ran: it replaces the default, whatever it did with the data.
    bool RunApplyFilterEvent() override {
        if (!G.OnApplyFilter) return false;
        G.OnApplyFilter(&G);
        return true;
    }
    void ClearFilter() override { G.ClearFilter(); }
    void SortMarkingChanged() override { G.SortMarkingChanged(); }
    // Does nothing on a grid without a sum list or with an inactive one, so the filter row can
    // call it without asking first.
    void RecalcSums() override {
        if (G.SumList() && G.SumList()->Active()) G.SumList()->RecalcAll();
    }
    bool ShowsTitles() override { return G.Options().Contains(dgTitles); }
    bool ColLines() override { return G.Options().Contains(dgColLines); }
    bool RowLines() override { return G.Options().Contains(dgRowLines); }
    bool Fixed3DTitles() override { return G.OptionsVz().Contains(dghFixed3D); }
    TColor TitleColor() override { return G.TitleParams()->Color(); }
    TDBGridMultiTitleNodeVz* ShownTitleLeaf(int DataCol) override { return G.FTitles->ShownLeaf(DataCol); }
    bool GetTitleFilterButtonRect(const TPoint& P, TRect CellRect, TRect& ButtonRect) override {
        return G.GetTitleFilterButtonRect(P, CellRect, ButtonRect);
    }
    TRect RowPanelTitleOrigin() override { return G.RowPanels()->RowPanelTitleOrigin(); }
    TColumnVz* GetColumnInRowPanelAtPos(const TPoint& InCellPos, bool IsTitleTypeCell) override {
        return G.GetColumnInRowPanelAtPos(InCellPos, IsTitleTypeCell);
    }
    TRect RowPanelClientRect(const TRect& R) override { return G.RowPanels()->RowPanelClientRect(R); }
    TRect RowPanelCellRect(TColumnVz* Column, const TRect& Panel, bool Data) override {
        return G.RowPanels()->RowPanelCellRect(Column, Panel, Data);
    }

private:
    TCustomDBGridVz& G;  // owns the filter row that owns this host
};

// Out of line: the class's vtable has its one home here.
TDBGridFilterRowHostVz::~TDBGridFilterRowHostVz() = default;

// The caller receives sole ownership, and sees only the interface. Grid is kept by reference, so
// it must outlive the result.
std::unique_ptr<IDBGridFilterRowHostVz> NewDBGridFilterRowHostVz(TCustomDBGridVz& Grid) {
    return std::make_unique<TDBGridFilterRowHostVz>(Grid);
}

// Gives 0 or 1, and 0 also while there is no filter object. A visible filter placed in the titles
// takes no row either, so row offsets built on this count must not test Visible() alone.
int TCustomDBGridVz::FilterRowCount() {
    return FSTFilter && FSTFilter->Visible() && FSTFilter->Location() == stflUnderTitleFilterVz ? 1 : 0;
}

// Unlike FilterRowCount, this needs FSTFilter to exist. Besides returning the height it updates
// the filter's button height, so it is not a plain query.
int TCustomDBGridVz::CalcFilterRowHeight() {
    TCanvas* c = GetScreenCanvasVz();
    // The font has to be set before measuring, or the text height would belong to whatever font
    // the canvas held last.
    c->Font()->Assign(FSTFilter->Font());
    const int th = c->TextHeight(u"Wg"_S);
    // The third argument is the text height plus a margin, 1 when flat and 3 otherwise: text 16
    // high gives 17 or 19.
    const int h = FSTFilter->RowFullRowHeight(th, FStdDefaultRowHeight, th + (Flat() ? 1 : 3), 0);
    // The button height follows h even in row panel mode, where the height returned below is a
    // different one.
    FSTFilter->UpdateInplaceEditorButtonHeight(h, TDBGridFilterRowVz::ButtonWidth(Flat()), Flat());
    return RowPanelMode() ? RowPanels()->RowPanelFilterRowHeight() : h;
}

// This and the plain forwarders after it call through FFilterRow without a nil test, so the
// feature must exist by then. GetActivePopupControl tests for it.
bool TCustomDBGridVz::CanEditColumnFilter(int Index) { return FFilterRow->CanEditColumnFilter(Index); }

String TCustomDBGridVz::GetColumnFilterText(int Index) { return FFilterRow->GetColumnFilterText(Index); }

void TCustomDBGridVz::SetFilterEditMode(bool Value) { FFilterRow->SetFilterEditMode(Value); }

// The grid is passed as the editor's owner, and the editor's Grid() depends on that: it finds the
// grid by casting Owner().
TInplaceFilterEditVz* TCustomDBGridVz::CreateFilterEditor() { return New<TInplaceFilterEditVz>(this); }

// Gives nil when the owner is not a TCustomDBGridVz.
TCustomDBGridVz* TInplaceFilterEditVz::Grid() const { return dynamic_cast<TCustomDBGridVz*>(Owner()); }

void TCustomDBGridVz::StartFilterEdit(int Index) { FFilterRow->StartFilterEdit(Index); }

void TCustomDBGridVz::StopFilterEdit() { FFilterRow->StopFilterEdit(); }

bool TCustomDBGridVz::IsFilterEditModeActive() { return FFilterRow->IsFilterEditModeActive(); }

void TCustomDBGridVz::UpdateFilterEditor(bool Activate) { FFilterRow->UpdateFilterEditor(Activate); }

void TCustomDBGridVz::InitFilterEditorForColumn(int Index) { FFilterRow->InitFilterEditorForColumn(Index); }

void TCustomDBGridVz::HideFilterEditor() { FFilterRow->HideFilterEditor(); }

void TCustomDBGridVz::CommitFilterEditorText(int Index) { FFilterRow->CommitFilterEditorText(Index); }

void TCustomDBGridVz::SetFocus() {
    // The inherited call is handed over as a function so that the feature can note where the focus
    // was before it moves. The class is named explicitly because a plain SetFocus() here would
    // call this method again.
    FFilterRow->TakingFocus([this] { TCustomDBAxisGridVz::SetFocus(); });
}

void TCustomDBGridVz::HostFocusIn() {
    // Asked before the inherited handler runs, since the answer depends on focus state that taking
    // the focus may change.
    const bool fromEditor = FFilterRow->FocusComesFromEditor();
    // In row select mode the whole current row is repainted, provided that Row() lies inside the
    // grid.
    if (FOptions.Contains(dgRowSelect) && Row() < RowCount()) RepaintRow(Row());
    TCustomDBAxisGridVz::HostFocusIn();
    // Comes last, once the grid has finished taking the focus, because the feature may pass it on
    // to the editor. With fromEditor true it stays on the grid; otherwise the two would hand it
    // back and forth.
    FFilterRow->GridFocused(fromEditor);
}

void TCustomDBGridVz::CommitCurrentFilterEditorText() { FFilterRow->CommitCurrentFilterEditorText(); }

// ---- the drop-down list ------------------------------------------------------------------------

void TCustomDBGridVz::FillSTFilterListValues(TSTColumnFilterVz* Filter, TStrings* Items) {
    // No filter, or a column of another class, gives nil. The handlers still run with that nil
    // column, while the default filling then adds nothing.
    auto* column = Filter ? dynamic_cast<TColumnVz*>(Filter->Column()) : nullptr;
    // One flag goes through both handlers. The grid's setting it does not stop the centre's from
    // running, and only its value after both decides: if the grid's handler sets true and the
    // centre's leaves it, the default filling is skipped.
    bool processed = false;
    // The handlers may free the grid (a window closed by them): the filling ends there.
    const TWeakRef<TCustomDBGridVz> alive(this);
    if (OnFillSTFilterListValues) OnFillSTFilterListValues(this, column, Items, processed);
    // Must stand before FilterHost(), which would already use the freed grid.
    if (!alive) return;
    TDBGridVzCenter* center = FilterHost()->STFilterCenter();
    if (center && center->OnFillSTFilterListValues) center->OnFillSTFilterListValues(FilterHost(), column, Items, processed);
    if (!alive) return;
    // Reached only with the grid still alive after both handlers, as the default filling uses its
    // members.
    if (!processed) DefaultFillSTFilterListValues(column, Items);
}

void TCustomDBGridVz::DefaultFillSTFilterListValues(TColumnVz* Column, TStrings* Items) {
    TDBGridVzCenter* center = FilterHost()->STFilterCenter();
    // Without a centre or a column, Items stays as the handlers left it.
    if (!center || !Column) return;
    // The title's form has its own command buttons: its list holds the values only.
    if (FSTFilter->Location() == stflUnderTitleFilterVz)
        center->DefaultFillSTFilterListCommandValues(FilterHost(), Column, Items);
    // Runs for both filter locations, and after the commands where those are added.
    center->DefaultFillSTFilterListDataValues(FilterHost(), Column, Items);
}

void TCustomDBGridVz::FilterEditorGetItemsList(TObject*) { FFilterRow->FilterEditorGetItemsList(); }

// Accept is passed by reference, so the feature can still change the outcome here;
// FilterEditorCloseUp then gets it by value, as settled.
void TCustomDBGridVz::FilterEditorClosingUp(TObject*, bool& Accept) { FFilterRow->FilterEditorClosingUp(Accept); }

void TCustomDBGridVz::FilterEditorCloseUp(TObject*, bool Accept) { FFilterRow->FilterEditorCloseUp(Accept); }

// ---- applying ----------------------------------------------------------------------------------

void TCustomDBGridVz::FilterEditorKeyPress(Char& Key, TShiftState Shift) { FFilterRow->FilterEditorKeyPress(Key, Shift); }

// The full route: the feature commits the edited text, then runs OnApplyFilter, and without a
// handler returns through the host to DefaultApplyFilter below.
void TCustomDBGridVz::InternalApplyFilter() { FFilterRow->ApplyFilter(); }

void TCustomDBGridVz::DefaultApplyFilter() { FFilterRow->DefaultApplyFilter(); }

// Empties the conditions only; a caller that wants the data filtered anew has to apply afterwards.
void TCustomDBGridVz::ClearFilter() { FFilterRow->ClearFilter(); }

// ---- painting ----------------------------------------------------------------------------------

void TCustomDBGridVz::DrawFilterRowCell(int ACol, int ARow, const TRect& ARect, TGridDrawState State) {
    FFilterRow->DrawCell(ACol, ARow, ARect, State);
}

// ---- the filter in the titles ------------------------------------------------------------------

int TCustomDBGridVz::TitleFilterButtonAtPos(int ACol, int ARow, const TPoint& P, TRect& ButtonRect,
                                            TColumnVz*& Column, TRect& ACellRect) {
    return FFilterRow->TitleFilterButtonAtPos(ACol, ARow, P, ButtonRect, Column, ACellRect);
}

void TCustomDBGridVz::ShowTitleFilterList(TColumnVz* Column) { FFilterRow->ShowTitleFilterList(Column); }

void TCustomDBGridVz::DropDownInTitleFilterList(TColumnVz* Column, const TRect& Rect) {
    FFilterRow->DropDownInTitleFilterList(Column, Rect);
}

void TCustomDBGridVz::InTitleFilterListClosed(TCustomForm* Form, bool Accept, TDynVarsVz* DynParams,
                                              TDropDownFormSysParams* SysParams) {
    FFilterRow->InTitleFilterListClosed(Form, Accept, DynParams, SysParams);
}

TWinControl* TCustomDBGridVz::GetActivePopupControl() {
    // Copes with a missing feature as well as with an editor not yet made; both give nil.
    TInplaceFilterEditVz* edit = FFilterRow ? FFilterRow->FilterEdit() : nullptr;
    // A closed list gives nil too, so the editor's popup counts as active only while it is
    // showing.
    return edit && edit->ListVisible() ? edit->PopupListControl() : nullptr;
}

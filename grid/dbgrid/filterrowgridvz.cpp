// The grid's side of the filter row: its members that forward to the filter row object, the list's
// values, applying and clearing the filters, the focus handed on to an open editor, and the
// painting of the row.
#include "grid/base/buttonpaintvz.h"
#include "grid/base/graphutilsvz.h"
#include "grid/base/toolsvz.h"
#include "grid/core/uitextsvz.h"
#include "grid/dbgrid/dbgridfiltervz.h"
#include "grid/dbgrid/dbgridfilterhostvz.h"
#include "grid/dbgrid/dbgridvz.h"
#include "grid/dbgrid/filterrowfeaturevz.h"
#include "grid/dbgrid/filterrowvz.h"
#include "grid/dbgrid/gridcentervz.h"
#include "grid/dbgrid/groupsgridvz.h"
#include "grid/dbmodel/groupsintfvz.h"
#include "platform/db/datasource.h"
#include "platform/gui/forms.h"
#include "platform/gui/menus.h"

#include <algorithm>

int TCustomDBGridVz::FilterRowCount() {
    return FSTFilter && FSTFilter->Visible() && FSTFilter->Location() == stflUnderTitleFilterVz ? 1 : 0;
}

int TCustomDBGridVz::CalcFilterRowHeight() {
    TCanvas* c = GetScreenCanvasVz();
    c->Font()->Assign(FSTFilter->Font());
    const int th = c->TextHeight(u"Wg"_S);
    const int h = FSTFilter->RowFullRowHeight(th, FStdDefaultRowHeight, th + (Flat() ? 1 : 3), 0);
    FSTFilter->UpdateInplaceEditorButtonHeight(h, TDBGridFilterRowVz::ButtonWidth(Flat()), Flat());
    return RowPanelMode() ? RowPanels()->RowPanelFilterRowHeight() : h;
}

bool TCustomDBGridVz::CanEditColumnFilter(int Index) {
    if (!FSTFilter || Index < 0 || !Columns() || Index >= Columns()->Count()) return false;
    TColumnVz* c = Columns()->Items(Index);
    return c->Visible() && c->STFilter() && c->STFilter()->Visible() &&
           FSTFilter->Location() == stflUnderTitleFilterVz;
}

String TCustomDBGridVz::GetColumnFilterText(int Index) {
    if (!Columns() || Index < 0 || Index >= Columns()->Count() || !Columns()->Items(Index)->STFilter()) return String();
    return Columns()->Items(Index)->STFilter()->ExpressionStr();
}

void TCustomDBGridVz::SetFilterEditMode(bool Value) { FFilterRow->SetFilterEditMode(Value); }

TInplaceFilterEditVz* TCustomDBGridVz::CreateFilterEditor() { return New<TInplaceFilterEditVz>(this); }

void TCustomDBGridVz::StartFilterEdit(int Index) { FFilterRow->StartFilterEdit(Index); }

void TCustomDBGridVz::StopFilterEdit() { FFilterRow->StopFilterEdit(); }

bool TCustomDBGridVz::IsFilterEditModeActive() { return FFilterRow->IsFilterEditModeActive(); }

void TCustomDBGridVz::UpdateFilterEditor(bool Activate) { FFilterRow->UpdateFilterEditor(Activate); }

void TCustomDBGridVz::InitFilterEditorForColumn(int Index) { FFilterRow->InitFilterEditorForColumn(Index); }

void TCustomDBGridVz::HideFilterEditor() { FFilterRow->HideFilterEditor(); }

void TCustomDBGridVz::CommitFilterEditorText(int Index) { FFilterRow->CommitFilterEditorText(Index); }

void TCustomDBGridVz::SetFocus() {
    FFilterRow->TakingFocus([this] { TCustomDBAxisGridVz::SetFocus(); });
}

void TCustomDBGridVz::HostFocusIn() {
    const bool fromEditor = FFilterRow->FocusComesFromEditor();
    if (FOptions.Contains(dgRowSelect) && Row() < RowCount()) RepaintRow(Row());
    TCustomDBAxisGridVz::HostFocusIn();
    FFilterRow->GridFocused(fromEditor);
}

void TCustomDBGridVz::CommitCurrentFilterEditorText() { FFilterRow->CommitCurrentFilterEditorText(); }

// ---- the drop-down list ------------------------------------------------------------------------

void TCustomDBGridVz::FillSTFilterListValues(TSTColumnFilterVz* Filter, TStrings* Items) {
    auto* column = Filter ? dynamic_cast<TColumnVz*>(Filter->Column()) : nullptr;
    bool processed = false;
    if (OnFillSTFilterListValues) OnFillSTFilterListValues(this, column, Items, processed);
    TDBGridVzCenter* center = FilterHost()->STFilterCenter();
    if (center && center->OnFillSTFilterListValues) center->OnFillSTFilterListValues(FilterHost(), column, Items, processed);
    if (!processed) DefaultFillSTFilterListValues(column, Items);
}

void TCustomDBGridVz::DefaultFillSTFilterListValues(TColumnVz* Column, TStrings* Items) {
    TDBGridVzCenter* center = FilterHost()->STFilterCenter();
    if (!center || !Column) return;
    // The title's form has its own command buttons: its list holds the values only.
    if (FSTFilter->Location() == stflUnderTitleFilterVz)
        center->DefaultFillSTFilterListCommandValues(FilterHost(), Column, Items);
    center->DefaultFillSTFilterListDataValues(FilterHost(), Column, Items);
}

void TCustomDBGridVz::FilterEditorGetItemsList(TObject*) { FFilterRow->FilterEditorGetItemsList(); }

void TCustomDBGridVz::FilterEditorClosingUp(TObject*, bool& Accept) { FFilterRow->FilterEditorClosingUp(Accept); }

void TCustomDBGridVz::FilterEditorCloseUp(TObject*, bool Accept) { FFilterRow->FilterEditorCloseUp(Accept); }

// ---- keys --------------------------------------------------------------------------------------

void TCustomDBGridVz::FilterEditorKeyPress(Char& Key, TShiftState Shift) {
    if (Key == u'\t') {
        Key = Char();
        return;
    }
    TSTColumnFilterVz* filter = FFilterRow->FilterEdit() ? FFilterRow->FilterEdit()->ColumnFilter() : nullptr;
    if (Key == u'\r') {
        Key = Char();
        InternalApplyFilter();
        return;
    }
    // Ctrl+Space on an open list runs the selected item and keeps the list open.
    if (Key == u' ' && filter && FFilterRow->FilterEdit()->ListVisible() && Shift.Contains(ssCtrl)) {
        TPopupListboxFormVz* list = FFilterRow->FilterEdit()->PopupListbox();
        const int index = list->ItemIndex();
        if (index >= 0 && index < FFilterRow->FilterEdit()->Items()->Count()) {
            if (auto* item = dynamic_cast<TPopupListboxItemVz*>(FFilterRow->FilterEdit()->Items()->Objects(index))) {
                if (!item->CloseOnExecute(list->ListGrid(), index))
                    item->Execute(list->ListGrid(), index, TPoint(-1, -1), Shift);
                filter->EnterNotClearData = true;
                list->SetItemIndex(index);
                Key = Char();
            }
        }
    }
}

// ---- applying ----------------------------------------------------------------------------------

void TCustomDBGridVz::InternalApplyFilter() {
    if (FFilterRow->FilterEdit() && FFilterRow->FilterEdit()->Visible() && FFilterRow->FilterCol() >= 0)
        CommitFilterEditorText(FFilterRow->FilterCol());
    const int left = LeftCol();
    TGroupFinallyVz after{[this, left] {
        if (ComponentState().Contains(csDestroying)) return;
        if (left >= FixedColCount() && left < ColCount() && left != LeftCol()) SetLeftCol(left);
        UpdateFilterEditor(false);
        Invalidate();
    }};
    if (OnApplyFilter) OnApplyFilter(this);
    else DefaultApplyFilter();
}

void TCustomDBGridVz::DefaultApplyFilter() {
    BeginUpdate();
    TGroupFinallyVz after{[this] {
        EndUpdate();
        if (ComponentState().Contains(csDestroying)) return;
        DataLinkDataChanged();
        Invalidate();
    }};
    if (TDBGridVzCenter* c = FilterHost()->STFilterCenter()) c->ApplyFilter(FilterHost());
}

void TCustomDBGridVz::ClearFilter() {
    StopFilterEdit();
    for (int i = 0; Columns() && i < Columns()->Count(); ++i)
        if (TSTColumnFilterVz* f = Columns()->Items(i)->STFilter()) f->Clear();
    Invalidate();
}

// ---- the filter cell's menu -------------------------------------------------------------------

// ---- the mouse --------------------------------------------------------------------------------

// ---- painting ----------------------------------------------------------------------------------

void TCustomDBGridVz::DrawFilterRowCell(int ACol, int ARow, const TRect& ARect, TGridDrawState State) {
    TCanvas* c = Canvas();
    const int dataCol = GridColToDataCol(ACol);
    TColumnVz* col = dataCol >= 0 && dataCol < Columns()->Count() ? Columns()->Items(dataCol) : nullptr;
    // A selected column (or everything) shows in its filter cell as in its title.
    const bool selected = IsCellMultiSelected(ACol, ARow, col ? dataCol : -1);
    if (!col || ACol < FIndicatorOffset || !IsFilterRow(ARow) || !CanEditColumnFilter(dataCol)) {
        TColor back = col && ACol >= FIndicatorOffset ? col->Title()->Color() : FixedColor();
        GetCellHighlightColors(ACol, ARow, c->Font(), back, selected);
        c->Brush()->SetColor(back);
        c->FillRect(ARect);
        return;
    }
    TSTColumnFilterVz* filter = col->STFilter();
    const bool flat = Flat();
    const int bw = TDBGridFilterRowVz::ButtonWidth(flat);
    TRect textRect = ARect;
    if (filter->IsDropDownButtonVisible()) textRect.Right -= bw + (flat ? 1 : 0);
    c->Font()->Assign(FSTFilter->Font());
    TColor back = FSTFilter->Color() == clDefault ? Color() : FSTFilter->Color();
    GetCellHighlightColors(ACol, ARow, c->Font(), back, selected);
    c->Brush()->SetColor(back);
    c->Brush()->SetStyle(bsSolid);
    if (!textRect.IsEmpty())
        WriteCellTextVz(c, textRect, true, 1, 1, filter->ExpressionStr(), col->Alignment(), tlCenter, false, false, 0, 0,
                        UseRightToLeftAlignment(), true);
    if (!filter->IsDropDownButtonVisible()) return;
    if (flat) c->FillRect(TRect(textRect.Right, ARect.Top, textRect.Right + 1, ARect.Bottom));
    const int left = flat ? textRect.Right + 1 : textRect.Right;
    const int bh = std::min(ARect.Height(), FSTFilter->InplaceEditorButtonHeight() > 0
                                                ? FSTFilter->InplaceEditorButtonHeight()
                                                : ARect.Height());
    const TRect button(left, ARect.Top, std::min(ARect.Right, left + bw), ARect.Top + bh);
    const TEditButtonDrawBackTimeVz backTime = FSTFilter->FilterButtonDrawBackTime(edbtAlwaysVz);
    const TDrawButtonControlStyleVz style = backTime == edbtAlwaysVz ? bcsDropDownVz : bcsAltDropDownVz;
    c->FillRect(button);
    PaintEditButtonVz(c, button, clNone, style, 0, flat, DataLink() && DataLink()->Active(), true, cbUnchecked, 1.0,
                      backTime == edbtAlwaysVz);
    if (button.Bottom < ARect.Bottom) c->FillRect(TRect(button.Left, button.Bottom, button.Right, ARect.Bottom));
    (void)State;
}

// ---- the filter row's state --------------------------------------------------------------------

TInplaceFilterEditVz* TCustomDBGridVz::FilterEdit() const { return FFilterRow->FilterEdit(); }

int TCustomDBGridVz::FilterCol() const { return FFilterRow->FilterCol(); }

bool TCustomDBGridVz::FilterEditMode() const { return FFilterRow->FilterEditMode(); }

TColumnVz* TCustomDBGridVz::InTitleFilterListboxColumn() const { return FFilterRow->TitleListColumn(); }

TGridDataGroupLevelVz* TCustomDBGridVz::InTitleFilterListboxGroupLevel() const {
    return FFilterRow->TitleListGroupLevel();
}

bool TCustomDBGridVz::InTitleFilterListboxVisible() const { return FFilterRow->TitleListVisible(); }

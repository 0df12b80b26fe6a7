// The filter row's editing: the editor over a filter cell, its text taken as
// the column's condition, and its drop-down list.
#include "grid/dbgrid/filterrowfeaturevz.h"

#include "grid/base/graphutilsvz.h"
#include "grid/base/toolsvz.h"
#include "grid/dbgrid/dbgridfilterhostvz.h"
#include "grid/dbgrid/dbgridfiltervz.h"
#include "grid/dbgrid/dbgridvz.h"
#include "grid/dbgrid/filterrowvz.h"
#include "grid/dbgrid/gridcentervz.h"
#include "platform/db/datasource.h"
#include "platform/gui/forms.h"
#include "platform/gui/menus.h"

#include <algorithm>

TDBGridFilterRowVz::TDBGridFilterRowVz(TCustomDBGridVz &Grid) : FGrid(Grid) {}

TDBGridFilterRowVz::~TDBGridFilterRowVz() = default;

void TDBGridFilterRowVz::GridDestroying() {
  if (FFilterEdit)
    FFilterEdit->Free();
  FFilterEdit = nullptr;
}

bool TDBGridFilterRowVz::FocusOnEditor() const {
  return FFilterEdit && FFilterEdit->Focused();
}

bool TDBGridFilterRowVz::FocusComesFromEditor() const {
    TCustomForm* form = GetParentForm(&FGrid);
    return FFocusFromFilterEdit || (FFilterEdit && form && form->ActiveControl() == FFilterEdit);
}

void TDBGridFilterRowVz::GridFocused(bool FromEditor) {
    if (!FromEditor && FFilterEditMode && FFilterEdit && FFilterEdit->Visible() && FFilterEdit->CanFocus())
        FFilterEdit->SetFocus();
}

void TDBGridFilterRowVz::SetTitleListOpen(TColumnVz *Column) {
  FTitleListColumn = Column;
  FTitleListVisible = Column != nullptr;
}

TPopupMenu *TDBGridFilterRowVz::CellMenu() {
  if (!FCellMenu)
    FCellMenu = New<TPopupMenu>(&FGrid);
  return FCellMenu;
}

void TDBGridFilterRowVz::SetFilterEditMode(bool Value) {
  if (Value == FFilterEditMode)
    return;
  if (Value)
    StartFilterEdit(FGrid.SelectedIndex());
  else
    StopFilterEdit();
}

void TDBGridFilterRowVz::StartFilterEdit(int Index) {
  if (!FGrid.FSTFilter || !FGrid.FSTFilter->Visible() ||
      !FGrid.CanEditColumnFilter(Index) ||
      FGrid.FSTFilter->Location() != stflUnderTitleFilterVz)
    return;
  if (FGrid.DataLink() && FGrid.DataLink()->Active() &&
      FGrid.DataLink()->DataSet())
    FGrid.DataLink()->DataSet()->CheckBrowseMode();
  if (!FFilterEdit) {
    FFilterEdit = FGrid.CreateFilterEditor();
    FFilterEdit->SetVisible(false);
    FFilterEdit->SetParent(&FGrid);
    FFilterEdit->SetBorderStyle(bsNone);
    FFilterEdit->SetFont(FGrid.FSTFilter->Font());
    FFilterEdit->SetColor(FGrid.FSTFilter->Color() == clDefault
                              ? FGrid.Color()
                              : FGrid.FSTFilter->Color());
    FFilterEdit->SetFlat(FGrid.Flat());
  }
  const TEditButtonDrawBackTimeVz back =
      FGrid.FSTFilter->FilterButtonDrawBackTime(edbtAlwaysVz);
  FFilterEdit->EditButton()->SetStyle(back == edbtAlwaysVz ? ebsDropDownVz
                                                           : ebsAltDropDownVz);
  if (FFilterCol != -1 && FFilterCol != Index && FFilterEdit->Visible())
    HideFilterEditor();
  FFilterCol = Index;
  FFilterEditMode = true;
  FGrid.HideInplaceEditor();
  // Bring the column into view; moving the current cell may end filter editing
  // on the way.
  if (TColumnVz *c = FGrid.Columns()->Items(Index); c->STFilter()->Visible()) {
    if (FGrid.FOptions.Contains(dgRowSelect)) {
      const int gc = FGrid.DataColToGridCol(Index);
      if (gc < FGrid.LeftCol())
        FGrid.SetLeftCol(std::max(FGrid.FixedColCount(), gc));
    } else if (FGrid.SelectedIndex() != Index) {
      FGrid.SetSelectedIndex(Index);
    }
    FFilterCol = Index;
    FFilterEditMode = true;
  }
  if (FGrid.HandleAllocated() && FGrid.FilterRowCount() > 0) {
    FGrid.RepaintRow(FGrid.TopDataOffset() - 1);
    if (FGrid.Row() < FGrid.RowCount())
      FGrid.RepaintRow(FGrid.Row());
  }
  UpdateFilterEditor(true);
}

void TDBGridFilterRowVz::MoveFilterEditTo(int Index) {
  if (Index == FFilterCol || Index < 0)
    return;
  StartFilterEdit(Index);
}

void TDBGridFilterRowVz::StopFilterEdit() {
  if (FGrid.FSTFilter && FGrid.FSTFilter->UpdateCount() > 0)
    return;
  if (FFilterEditMode) {
    FFilterEditMode = false;
    if (FGrid.HandleAllocated() && FGrid.FilterRowCount() > 0) {
      FGrid.RepaintRow(FGrid.TopDataOffset() - 1);
      if (FGrid.Row() < FGrid.RowCount())
        FGrid.RepaintRow(FGrid.Row());
    }
  }
  HideFilterEditor();
  // The cell editor comes back where the grid always shows it.
  if (!FGrid.FOptions.Contains(dgAlwaysShowEditor) || FFilterEditMode ||
      FGrid.ComponentState().Contains(csDestroying))
    FGrid.HideInplaceEditor();
  else
    FGrid.ShowEditor();
}

bool TDBGridFilterRowVz::IsFilterEditModeActive() const {
  if (!FFilterEditMode)
    return false;
  if (FGrid.FOptionsVz.Contains(dghClearSelection) && FGrid.FSelectedRows &&
      FGrid.FSelectedRows->Count() > 0)
    return false;
  return true;
}

void TDBGridFilterRowVz::UpdateFilterEditor(bool Activate) {
  if (!FGrid.FSTFilter || FGrid.FSTFilter->UpdateCount() > 0)
    return;
  if (!FGrid.FSTFilter->Visible() ||
      FGrid.FSTFilter->Location() != stflUnderTitleFilterVz ||
      !FGrid.CanEditColumnFilter(FFilterCol) || !FFilterEditMode) {
    SetFilterEditMode(false);
    return;
  }
  if (!FFilterEdit)
    return;
  TRect r = FGrid.RowPanelMode()
                ? FGrid.RowPanelFilterCellRect(FFilterCol)
                : FGrid.CellRect(FGrid.DataColToGridCol(FFilterCol),
                                 FGrid.TopDataOffset() - 1);
  if (!FGrid.RowPanelMode() &&
      FGrid.Columns()->Items(FFilterCol) == FGrid.FirstVisibleColumn())
    r.Left -= FGrid.ExtraFirstColumnWidth();
  r.Left += 1;
  TSTColumnFilterVz *filter = FGrid.Columns()->Items(FFilterCol)->STFilter();
  if (filter->InFilterListBox) {
    FFilterEdit->SetBoundsRect(r);
    return;
  }
  if (!IsFilterEditModeActive()) {
    HideFilterEditor();
    return;
  }
  if (FGrid.HandleAllocated() && FFilterEditMode &&
      (FGrid.Focused() ||
       (FGrid.IsEditorVisible() && FGrid.InplaceEditor()->Focused())) &&
      FFilterEdit->CanFocus())
    FFilterEdit->SetFocus();
  if (Activate) {
    InitFilterEditorForColumn(FFilterCol);
    if (FGrid.HandleAllocated())
      FFilterEdit->SelectAll();
  }
  if (FGrid.HandleAllocated()) {
    if (r.IsEmpty()) {
      FFilterEdit->SetVisible(false);
      return;
    }
    FFilterEdit->SetBoundsRect(r);
    FFilterEdit->SetVisible(true);
    if (FGrid.Focused() && FFilterEdit->CanFocus())
      FFilterEdit->SetFocus();
  }
}

void TDBGridFilterRowVz::InitFilterEditorForColumn(int Index) {
  if (!FFilterEdit)
    return;
  TColumnVz *col = FGrid.Columns()->Items(Index);
  TSTColumnFilterVz *filter = col->STFilter();
  // The editor's texts on the way (emptied, then the column's) are no
  // conditions typed.
  struct TInitializing {
    bool &Flag;
    const bool Was;
    explicit TInitializing(bool &F) : Flag(F), Was(F) { Flag = true; }
    ~TInitializing() { Flag = Was; }
  } initializing(FInitializingEditor);
  FFilterEdit->SetColumn(col);
  FFilterEdit->Items()->Clear();
  FFilterEdit->OnCloseUp = [this](TObject *, bool A) {
    FilterEditorCloseUp(A);
  };
  FFilterEdit->OnClosingUp = [this](TObject *, bool &A) {
    FilterEditorClosingUp(A);
  };
  FFilterEdit->OnGetItemsList = [this](TObject *) {
    FilterEditorGetItemsList();
  };
  FFilterEdit->Clear();
  FFilterEdit->EditButton()->SetVisible(true);
  FFilterEdit->DropDownBox()->SetSizable(true);
  FFilterEdit->SetText(filter->ExpressionStr());
  FFilterEdit->DropDownBox()->SetWidth(
      filter->DropDownListWidth() > 0 ? filter->DropDownListWidth() : 100);
  FFilterEdit->DropDownBox()->SetRows(
      filter->DropDownListRows() > 0 ? filter->DropDownListRows() : 17);
}

void TDBGridFilterRowVz::HideFilterEditor() {
  if (!FFilterEdit)
    return;
  FFilterEdit->SetColumn(nullptr);
  if (!FFilterEdit->Visible())
    return;
  if (FGrid.Visible() && FGrid.CanFocus() && FFilterEdit->Focused())
    FGrid.SetFocus();
  FFilterEdit->SetVisible(false);
  if (FFilterCol != -1) {
    CommitFilterEditorText(FFilterCol);
    if (FGrid.HandleAllocated() && FGrid.FilterRowCount() > 0)
      FGrid.RepaintRow(FGrid.TopDataOffset() - 1);
  }
}

void TDBGridFilterRowVz::CommitFilterEditorText(int Index) {
  if (!FFilterEdit || !FGrid.Columns() || Index < 0 ||
      Index >= FGrid.Columns()->Count())
    return;
  TColumnVz *col = FGrid.Columns()->Items(Index);
  if (col->FieldName().isEmpty() || !col->STFilter())
    return;
  if (FFilterEdit->Text() == col->STFilter()->ExpressionStr())
    return;
  col->STFilter()->ParseExpressionStr(FFilterEdit->Text());
}

void TDBGridFilterRowVz::CommitCurrentFilterEditorText() {
  if (FFilterEdit && FFilterEdit->Visible())
    CommitFilterEditorText(FFilterCol);
}

void TDBGridFilterRowVz::FilterEditorTextChanged() {
  TInplaceFilterEditVz *e = FFilterEdit;
  if (!e || !e->Column() || FFilterCol < 0 || FInitializingEditor ||
      FGrid.ComponentState().Contains(csDestroying))
    return;
  try {
    CommitFilterEditorText(FFilterCol);
  } catch (const Exception &) {
    // Half typed: the text is refused when the editor closes or applies, if it
    // still is.
  }
}

void TDBGridFilterRowVz::FilterEditorGetItemsList() {
  if (!FFilterEdit || !FGrid.CanEditColumnFilter(FFilterCol))
    return;
  TSTColumnFilterVz *filter = FGrid.Columns()->Items(FFilterCol)->STFilter();
  TStrings *items = FFilterEdit->Items();
  FGrid.FillSTFilterListValues(filter, items);
  // The list is as wide as its widest command with a check box's room and a
  // scroll bar.
  int width = FFilterEdit->DropDownBox()->Width();
  TCanvas *measure = GetScreenCanvasVz();
  measure->Font()->Assign(FFilterEdit->GetListFont());
  const int extra =
      CheckBoxSizeVz().cx + GetSystemMetrics(SM_CXVSCROLL) + 4 + 4;
  for (int i = 0; i < items->Count(); ++i) {
    auto *item =
        dynamic_cast<TDBGridFilterPopupListboxItemVz *>(items->Objects(i));
    if (item && !item->IsDataItem())
      width = std::max(width, measure->TextWidth(items->Strings(i)) + extra);
  }
  filter->PopupListboxDownIndex = -1;
  items->BeginUpdate();
  for (int i = 0; i < items->Count(); ++i)
    if (!items->Objects(i))
      items->SetObjects(i, STFilterListItemDataVz());
  items->EndUpdate();
  filter->ListValuesCheckingState.assign(size_t(items->Count()), false);
  FFilterEdit->DropDownBox()->SetWidth(width);
  filter->SetCheckedItemsFromExpression(items, filter->ListValuesCheckingState);
}

void TDBGridFilterRowVz::FilterEditorClosingUp(bool &Accept) {
  TSTColumnFilterVz *filter =
      FFilterEdit ? FFilterEdit->ColumnFilter() : nullptr;
  if (!filter)
    return;
  filter->PopupListboxDownIndex = -1;
  if (FFilterEdit->Visible()) {
    filter->SetDropDownListWidth(FFilterEdit->PopupListbox()->Width());
    filter->SetDropDownListRows(FFilterEdit->PopupListbox()->RowCount());
  }
  TPopupListboxFormVz *list = FFilterEdit->PopupListbox();
  const int index = list->ItemIndex();
  if (Accept && index >= 0 && index < FFilterEdit->Items()->Count()) {
    if (auto *item = dynamic_cast<TCustomListboxItemVz *>(
            FFilterEdit->Items()->Objects(index))) {
      item->Execute(list->ListGrid(), index, TPoint(-1, -1), TShiftState());
      Accept = false;
    }
  }
  filter->EnterNotClearData = false;
}

void TDBGridFilterRowVz::FilterEditorCloseUp(bool Accept) {
  TDBGridVzCenter *center = FGrid.FilterHost()->STFilterCenter();
  if (Accept && center && center->FilterEditCloseUpApplyFilter)
    FGrid.InternalApplyFilter();
}

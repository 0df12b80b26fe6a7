// The filter row's editing: the editor over a filter cell, its text taken as
// the column's condition, and its drop-down list.
#include "grid/dbgrid/filterrowfeaturevz.h"

#include "grid/base/graphutilsvz.h"
#include "grid/base/toolsvz.h"
#include "grid/core/uitextsvz.h"
#include "grid/dbgrid/dbgridfilterhostvz.h"
#include "grid/dbgrid/dbgridfiltervz.h"
#include "grid/dbgrid/dbgridvz.h"
#include "grid/dbgrid/filterrowvz.h"
#include "grid/dbgrid/gridcentervz.h"
#include "grid/dbmodel/groupsintfvz.h"
#include "platform/db/datasource.h"
#include "platform/gui/forms.h"
#include "platform/gui/menus.h"

#include <algorithm>

TDBGridFilterRowVz::TDBGridFilterRowVz(TCustomDBGridVz& Grid) : FGrid(Grid) {}

TDBGridFilterRowVz::~TDBGridFilterRowVz() = default;

void TDBGridFilterRowVz::GridDestroying() {
    if (FFilterEdit) FFilterEdit->Free();
    FFilterEdit = nullptr;
}

bool TDBGridFilterRowVz::FocusOnEditor() const { return FFilterEdit && FFilterEdit->Focused(); }

void TDBGridFilterRowVz::TakingFocus(const std::function<void()>& Run) {
    const bool was = FFocusFromFilterEdit;
    FFocusFromFilterEdit = FocusOnEditor();
    TGroupFinallyVz restore{[this, was] { FFocusFromFilterEdit = was; }};
    Run();
}

bool TDBGridFilterRowVz::FocusComesFromEditor() const {
    TCustomForm* form = GetParentForm(&FGrid);
    return FFocusFromFilterEdit || (FFilterEdit && form && form->ActiveControl() == FFilterEdit);
}

void TDBGridFilterRowVz::GridFocused(bool FromEditor) {
    if (!FromEditor && FFilterEditMode && FFilterEdit && FFilterEdit->Visible() && FFilterEdit->CanFocus())
        FFilterEdit->SetFocus();
}

void TDBGridFilterRowVz::SetTitleListOpen(TColumnVz* Column) {
    FTitleListColumn = Column;
    FTitleListVisible = Column != nullptr;
}

TPopupMenu* TDBGridFilterRowVz::CellMenu() {
    if (!FCellMenu) FCellMenu = New<TPopupMenu>(&FGrid);
    return FCellMenu;
}

void TDBGridFilterRowVz::SetFilterEditMode(bool Value) {
    if (Value == FFilterEditMode) return;
    if (Value)
        StartFilterEdit(FGrid.SelectedIndex());
    else
        StopFilterEdit();
}

void TDBGridFilterRowVz::StartFilterEdit(int Index) {
    if (!FGrid.FSTFilter || !FGrid.FSTFilter->Visible() || !FGrid.CanEditColumnFilter(Index) ||
        FGrid.FSTFilter->Location() != stflUnderTitleFilterVz)
        return;
    if (FGrid.DataLink() && FGrid.DataLink()->Active() && FGrid.DataLink()->DataSet())
        FGrid.DataLink()->DataSet()->CheckBrowseMode();
    if (!FFilterEdit) {
        FFilterEdit = FGrid.CreateFilterEditor();
        FFilterEdit->SetVisible(false);
        FFilterEdit->SetParent(&FGrid);
        FFilterEdit->SetBorderStyle(bsNone);
        FFilterEdit->SetFont(FGrid.FSTFilter->Font());
        FFilterEdit->SetColor(FGrid.FSTFilter->Color() == clDefault ? FGrid.Color() : FGrid.FSTFilter->Color());
        FFilterEdit->SetFlat(FGrid.Flat());
    }
    const TEditButtonDrawBackTimeVz back = FGrid.FSTFilter->FilterButtonDrawBackTime(edbtAlwaysVz);
    FFilterEdit->EditButton()->SetStyle(back == edbtAlwaysVz ? ebsDropDownVz : ebsAltDropDownVz);
    if (FFilterCol != -1 && FFilterCol != Index && FFilterEdit->Visible()) HideFilterEditor();
    FFilterCol = Index;
    FFilterEditMode = true;
    FGrid.HideInplaceEditor();
    // Bring the column into view; moving the current cell may end filter editing
    // on the way.
    if (TColumnVz* c = FGrid.Columns()->Items(Index); c->STFilter()->Visible()) {
        if (FGrid.FOptions.Contains(dgRowSelect)) {
            const int gc = FGrid.DataColToGridCol(Index);
            if (gc < FGrid.LeftCol()) FGrid.SetLeftCol(std::max(FGrid.FixedColCount(), gc));
        } else if (FGrid.SelectedIndex() != Index) {
            FGrid.SetSelectedIndex(Index);
        }
        FFilterCol = Index;
        FFilterEditMode = true;
    }
    if (FGrid.HandleAllocated() && FGrid.FilterRowCount() > 0) {
        FGrid.RepaintRow(FGrid.TopDataOffset() - 1);
        if (FGrid.Row() < FGrid.RowCount()) FGrid.RepaintRow(FGrid.Row());
    }
    UpdateFilterEditor(true);
}

void TDBGridFilterRowVz::MoveFilterEditTo(int Index) {
    if (Index == FFilterCol || Index < 0) return;
    StartFilterEdit(Index);
}

void TDBGridFilterRowVz::StopFilterEdit() {
    if (FGrid.FSTFilter && FGrid.FSTFilter->UpdateCount() > 0) return;
    if (FFilterEditMode) {
        FFilterEditMode = false;
        if (FGrid.HandleAllocated() && FGrid.FilterRowCount() > 0) {
            FGrid.RepaintRow(FGrid.TopDataOffset() - 1);
            if (FGrid.Row() < FGrid.RowCount()) FGrid.RepaintRow(FGrid.Row());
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
    if (!FFilterEditMode) return false;
    if (FGrid.FOptionsVz.Contains(dghClearSelection) && FGrid.FSelectedRows && FGrid.FSelectedRows->Count() > 0)
        return false;
    return true;
}

void TDBGridFilterRowVz::UpdateFilterEditor(bool Activate) {
    if (!FGrid.FSTFilter || FGrid.FSTFilter->UpdateCount() > 0) return;
    if (!FGrid.FSTFilter->Visible() || FGrid.FSTFilter->Location() != stflUnderTitleFilterVz ||
        !FGrid.CanEditColumnFilter(FFilterCol) || !FFilterEditMode) {
        SetFilterEditMode(false);
        return;
    }
    if (!FFilterEdit) return;
    TRect r = FGrid.RowPanelMode() ? FGrid.RowPanels()->RowPanelFilterCellRect(FFilterCol)
                                   : FGrid.CellRect(FGrid.DataColToGridCol(FFilterCol), FGrid.TopDataOffset() - 1);
    if (!FGrid.RowPanelMode() && FGrid.Columns()->Items(FFilterCol) == FGrid.FirstVisibleColumn())
        r.Left -= FGrid.ExtraFirstColumnWidth();
    r.Left += 1;
    TSTColumnFilterVz* filter = FGrid.Columns()->Items(FFilterCol)->STFilter();
    if (filter->InFilterListBox) {
        FFilterEdit->SetBoundsRect(r);
        return;
    }
    if (!IsFilterEditModeActive()) {
        HideFilterEditor();
        return;
    }
    if (FGrid.HandleAllocated() && FFilterEditMode &&
        (FGrid.Focused() || (FGrid.IsEditorVisible() && FGrid.InplaceEditor()->Focused())) && FFilterEdit->CanFocus())
        FFilterEdit->SetFocus();
    if (Activate) {
        InitFilterEditorForColumn(FFilterCol);
        if (FGrid.HandleAllocated()) FFilterEdit->SelectAll();
    }
    if (FGrid.HandleAllocated()) {
        if (r.IsEmpty()) {
            FFilterEdit->SetVisible(false);
            return;
        }
        FFilterEdit->SetBoundsRect(r);
        FFilterEdit->SetVisible(true);
        if (FGrid.Focused() && FFilterEdit->CanFocus()) FFilterEdit->SetFocus();
    }
}

void TDBGridFilterRowVz::InitFilterEditorForColumn(int Index) {
    if (!FFilterEdit) return;
    TColumnVz* col = FGrid.Columns()->Items(Index);
    TSTColumnFilterVz* filter = col->STFilter();
    // The editor's texts on the way (emptied, then the column's) are no
    // conditions typed.
    struct TInitializing {
        bool& Flag;
        const bool Was;
        explicit TInitializing(bool& F) : Flag(F), Was(F) { Flag = true; }
        ~TInitializing() { Flag = Was; }
    } initializing(FInitializingEditor);
    FFilterEdit->SetColumn(col);
    FFilterEdit->Items()->Clear();
    FFilterEdit->OnCloseUp = [this](TObject*, bool A) { FilterEditorCloseUp(A); };
    FFilterEdit->OnClosingUp = [this](TObject*, bool& A) { FilterEditorClosingUp(A); };
    FFilterEdit->OnGetItemsList = [this](TObject*) { FilterEditorGetItemsList(); };
    FFilterEdit->Clear();
    FFilterEdit->EditButton()->SetVisible(true);
    FFilterEdit->DropDownBox()->SetSizable(true);
    FFilterEdit->SetText(filter->ExpressionStr());
    FFilterEdit->DropDownBox()->SetWidth(filter->DropDownListWidth() > 0 ? filter->DropDownListWidth() : 100);
    FFilterEdit->DropDownBox()->SetRows(filter->DropDownListRows() > 0 ? filter->DropDownListRows() : 17);
}

void TDBGridFilterRowVz::HideFilterEditor() {
    if (!FFilterEdit) return;
    FFilterEdit->SetColumn(nullptr);
    if (!FFilterEdit->Visible()) return;
    if (FGrid.Visible() && FGrid.CanFocus() && FFilterEdit->Focused()) FGrid.SetFocus();
    FFilterEdit->SetVisible(false);
    if (FFilterCol != -1) {
        CommitFilterEditorText(FFilterCol);
        if (FGrid.HandleAllocated() && FGrid.FilterRowCount() > 0) FGrid.RepaintRow(FGrid.TopDataOffset() - 1);
    }
}

void TDBGridFilterRowVz::CommitFilterEditorText(int Index) {
    if (!FFilterEdit || !FGrid.Columns() || Index < 0 || Index >= FGrid.Columns()->Count()) return;
    TColumnVz* col = FGrid.Columns()->Items(Index);
    if (col->FieldName().isEmpty() || !col->STFilter()) return;
    if (FFilterEdit->Text() == col->STFilter()->ExpressionStr()) return;
    col->STFilter()->ParseExpressionStr(FFilterEdit->Text());
}

void TDBGridFilterRowVz::CommitCurrentFilterEditorText() {
    if (FFilterEdit && FFilterEdit->Visible()) CommitFilterEditorText(FFilterCol);
}

void TDBGridFilterRowVz::FilterEditorTextChanged() {
    TInplaceFilterEditVz* e = FFilterEdit;
    if (!e || !e->Column() || FFilterCol < 0 || FInitializingEditor || FGrid.ComponentState().Contains(csDestroying))
        return;
    try {
        CommitFilterEditorText(FFilterCol);
    } catch (const Exception&) {
        // Half typed: the text is refused when the editor closes or applies, if it
        // still is.
    }
}

void TDBGridFilterRowVz::FilterEditorGetItemsList() {
    if (!FFilterEdit || !FGrid.CanEditColumnFilter(FFilterCol)) return;
    TSTColumnFilterVz* filter = FGrid.Columns()->Items(FFilterCol)->STFilter();
    TStrings* items = FFilterEdit->Items();
    FGrid.FillSTFilterListValues(filter, items);
    // The list is as wide as its widest command with a check box's room and a
    // scroll bar.
    int width = FFilterEdit->DropDownBox()->Width();
    TCanvas* measure = GetScreenCanvasVz();
    measure->Font()->Assign(FFilterEdit->GetListFont());
    const int extra = CheckBoxSizeVz().cx + GetSystemMetrics(SM_CXVSCROLL) + 4 + 4;
    for (int i = 0; i < items->Count(); ++i) {
        auto* item = dynamic_cast<TDBGridFilterPopupListboxItemVz*>(items->Objects(i));
        if (item && !item->IsDataItem()) width = std::max(width, measure->TextWidth(items->Strings(i)) + extra);
    }
    filter->PopupListboxDownIndex = -1;
    items->BeginUpdate();
    for (int i = 0; i < items->Count(); ++i)
        if (!items->Objects(i)) items->SetObjects(i, STFilterListItemDataVz());
    items->EndUpdate();
    filter->ListValuesCheckingState.assign(size_t(items->Count()), false);
    FFilterEdit->DropDownBox()->SetWidth(width);
    filter->SetCheckedItemsFromExpression(items, filter->ListValuesCheckingState);
}

void TDBGridFilterRowVz::FilterEditorClosingUp(bool& Accept) {
    TSTColumnFilterVz* filter = FFilterEdit ? FFilterEdit->ColumnFilter() : nullptr;
    if (!filter) return;
    filter->PopupListboxDownIndex = -1;
    if (FFilterEdit->Visible()) {
        filter->SetDropDownListWidth(FFilterEdit->PopupListbox()->Width());
        filter->SetDropDownListRows(FFilterEdit->PopupListbox()->RowCount());
    }
    TPopupListboxFormVz* list = FFilterEdit->PopupListbox();
    const int index = list->ItemIndex();
    if (Accept && index >= 0 && index < FFilterEdit->Items()->Count()) {
        if (auto* item = dynamic_cast<TCustomListboxItemVz*>(FFilterEdit->Items()->Objects(index))) {
            item->Execute(list->ListGrid(), index, TPoint(-1, -1), TShiftState());
            Accept = false;
        }
    }
    filter->EnterNotClearData = false;
}

void TDBGridFilterRowVz::FilterEditorCloseUp(bool Accept) {
    TDBGridVzCenter* center = FGrid.FilterHost()->STFilterCenter();
    if (Accept && center && center->FilterEditCloseUpApplyFilter) FGrid.InternalApplyFilter();
}

int TDBGridFilterRowVz::ButtonWidth(bool Flat) {
    return Flat ? DefaultEditButtonWidthVz() : GetSystemMetrics(SM_CXVSCROLL);
}

// ---- keys, the mouse, the cell menu ------------------------------------------------------------

namespace {
// The operators of the filter row's language, as the menu offers them: the caption and the sign a
// condition starts with.
struct TFilterCellOperatorVz {
    TViZevLanguageConsts::TTextIndex Caption;
    const char16_t* Sign;
};
const TFilterCellOperatorVz FilterCellOperatorsVz[] = {
    {TViZevLanguageConsts::tiSimpFilter_equals, u"="},
    {TViZevLanguageConsts::tiSimpFilter_does_not_equal, u"<>"},
    {TViZevLanguageConsts::tiSimpFilter_is_greate_than, u">"},
    {TViZevLanguageConsts::tiSimpFilter_is_greate_than_or_equall_to, u">="},
    {TViZevLanguageConsts::tiSimpFilter_is_less_than, u"<"},
    {TViZevLanguageConsts::tiSimpFilter_is_less_than_or_equall_to, u"<="},
    {TViZevLanguageConsts::tiSimpFilter_like, u"~"},
    {TViZevLanguageConsts::tiSimpFilter_not_like, u"!~"},
    {TViZevLanguageConsts::tiSimpFilter_in_list, u"in "},
    {TViZevLanguageConsts::tiSimpFilter_not_in_list, u"!in "},
};

// Text without the operator it starts with (the longest sign that matches; words only before a
// blank or a bracket).
String StripFilterOperatorVz(const String& Text) {
    String t = Text.trimmed();
    for (const char16_t* w : {u"not in", u"!in", u"in"}) {
        const String word = String::fromUtf16(w);
        if (t.startsWith(word, Qt::CaseInsensitive) &&
            (t.size() == word.size() || t[word.size()] == u' ' || t[word.size()] == u'('))
            return t.mid(word.size()).trimmed();
    }
    for (const char16_t* s : {u"<>", u">=", u"<=", u"!~", u"=", u">", u"<", u"~"}) {
        const String sign = String::fromUtf16(s);
        if (t.startsWith(sign)) return t.mid(sign.size()).trimmed();
    }
    return t;
}
}  // namespace

void TDBGridFilterRowVz::FilterEditorKeyDown(Word& Key, TShiftState Shift) {
    if (!FFilterEdit || FFilterEdit->ListVisible()) return;
    if (FGrid.UseRightToLeftAlignment()) {
        if (Key == VK_LEFT)
            Key = VK_RIGHT;
        else if (Key == VK_RIGHT)
            Key = VK_LEFT;
    }
    const int count = FGrid.Columns()->Count();
    const bool ctrl = Shift.Contains(ssCtrl);
    const bool noShift = !Shift.Contains(ssShift) && !ctrl && !Shift.Contains(ssAlt);
    const String text = FFilterEdit->Text();
    const int selStart = FFilterEdit->SelStart();
    const int selLength = FFilterEdit->SelLength();
    const bool atEnd = selLength == 0 && selStart == text.size();
    const bool atStart = (selStart == 0 && selLength == 0) || (selLength == text.size() && selLength > 0);
    // The next editable filter cell from From in the direction Step (no wrapping), -1 when none.
    auto next = [&](int From, int Step) {
        for (int i = From; i >= 0 && i < count; i += Step)
            if (FGrid.CanEditColumnFilter(i)) return i;
        return -1;
    };
    auto moveTo = [&](int Index) {
        Key = 0;
        if (Index >= 0 && Index != FFilterCol) MoveFilterEditTo(Index);
    };
    switch (Key) {
        case VK_TAB:
            if (!FGrid.FOptions.Contains(dgTabs)) break;
            {
                const int step = Shift.Contains(ssShift) ? -1 : 1;
                int i = next(FFilterCol + step, step);
                if (i < 0) i = next(step > 0 ? 0 : count - 1, step);  // wraps past the ends
                moveTo(i);
            }
            break;
        case VK_END:
            if (ctrl || atEnd) moveTo(next(count - 1, -1));
            break;
        case VK_HOME:
            if (ctrl || atStart) moveTo(next(0, 1));
            break;
        case VK_LEFT:
            if (ctrl)
                moveTo(next(0, 1));
            else if (atStart)
                moveTo(next(FFilterCol - 1, -1));
            break;
        case VK_RIGHT:
            if (ctrl)
                moveTo(next(count - 1, -1));
            else if (atEnd)
                moveTo(next(FFilterCol + 1, 1));
            break;
        case VK_UP:
            if (noShift) Key = 0;
            break;
        case VK_DOWN:
            if ((noShift || (ctrl && !Shift.Contains(ssShift) && !Shift.Contains(ssAlt))) && FGrid.DataLink() &&
                FGrid.DataLink()->Active()) {
                Key = 0;
                const int col = FFilterCol;
                FGrid.SetSelectedIndex(col);
                if (noShift) FGrid.DataLink()->DataSet()->First();
                StopFilterEdit();
                if (FGrid.CanFocus()) FGrid.SetFocus();
            }
            break;
        case VK_F2:
            FFilterEdit->SetSelStart(int(text.size()));
            FFilterEdit->SetSelLength(0);
            Key = 0;
            break;
        default:
            break;
    }
}

void TDBGridFilterRowVz::ExecuteFilterListCommand(TColumnVz* Column, int CommandType) {
    if (!Column || !Column->STFilter()) return;
    TSTColumnFilterVz* filter = Column->STFilter();
    const auto type = static_cast<TPopupListboxItemVzSpecType>(CommandType);
    switch (type) {
        case ptFilterSpecItemClearFilter:
            FGrid.ClearFilter();
            break;
        case ptFilterSpecItemAll:
            filter->SetExpressionStr(String());
            break;
        case ptFilterSpecItemEmpties:
            filter->SetExpressionStr(u"=Null"_S);
            break;
        case ptFilterSpecItemNotEmties:
            filter->SetExpressionStr(u"<>Null"_S);
            break;
        case ptFilterSpecItemDialog:
            // The dialog starts from the edited text; it applies at once only with instant applying.
            CommitCurrentFilterEditorText();
            if (DBGridSimpleFilterDialogRoutine && DBGridSimpleFilterDialogRoutine(Column) &&
                FGrid.FSTFilter->InstantApply())
                FGrid.InternalApplyFilter();
            return;
        case ptFilterApply:
            FGrid.InternalApplyFilter();
            break;
    }
    TDBGridVzCenter* center = FGrid.FilterHost()->STFilterCenter();
    if (type == ptFilterSpecItemClearFilter || (center && center->FilterEditCloseUpApplyFilter) ||
        FGrid.FSTFilter->InstantApply())
        FGrid.InternalApplyFilter();
}

TPopupMenu* TDBGridFilterRowVz::FilterCellPopupMenu(const TGridCoord& Cell) {
    if (!FGrid.IsFilterRow(Cell.Y) || Cell.X < FGrid.FIndicatorOffset) return nullptr;
    const int dataCol = FGrid.GridColToDataCol(Cell.X);
    if (!FGrid.CanEditColumnFilter(dataCol)) return nullptr;
    TColumnVz* column = FGrid.Columns()->Items(dataCol);
    TPopupMenu* menu = CellMenu();
    TMenuItem* items = menu->Items();
    items->Clear();
    auto add = [&](const String& Caption, std::function<void()> Run) {
        TMenuItem* item = New<TMenuItem>(menu);
        item->SetCaption(Caption);
        if (Run) item->OnClick = [Run](TObject*) { Run(); };
        items->Add(item);
    };
    // The commands the cell's list starts with, run the way the list runs them.
    if (TDBGridVzCenter* center = FGrid.FilterHost()->STFilterCenter()) {
        TStringList commands;
        center->DefaultFillSTFilterListCommandValues(FGrid.FilterHost(), column, &commands);
        for (int i = 0; i < commands.Count(); ++i) {
            TObject* o = commands.Objects(i);
            if (dynamic_cast<TPopupListboxItemVzLine*>(o))
                add(u"-"_S, nullptr);
            else if (auto* sort = dynamic_cast<TPopupListboxItemVzSort*>(o)) {
                const TSortMarkerVz marker = sort->SortState();
                add(commands.Strings(i), [this, column, marker] {
                    column->Title()->SetSortMarker(marker);
                    FGrid.SortMarkingChanged();
                });
            } else if (auto* spec = dynamic_cast<TPopupListboxItemVzSpec*>(o)) {
                const int type = spec->Type();
                add(commands.Strings(i), [this, column, type] { ExecuteFilterListCommand(column, type); });
            }
        }
    }
    if (items->Count() > 0) add(u"-"_S, nullptr);
    const auto* texts = GetViZevLanguageConsts();
    for (const TFilterCellOperatorVz& op : FilterCellOperatorsVz) {
        const String sign = String::fromUtf16(op.Sign);
        add(texts->Text(op.Caption) + u" ("_S + sign.trimmed() + u')',
            [this, dataCol, sign] { SetFilterCellOperator(dataCol, sign); });
    }
    return menu;
}

void TDBGridFilterRowVz::SetFilterCellOperator(int DataCol, const String& Sign) {
    if (!FGrid.CanEditColumnFilter(DataCol)) return;
    TSTColumnFilterVz* filter = FGrid.Columns()->Items(DataCol)->STFilter();
    const bool editing = FFilterEdit && FFilterEdit->Visible() && FFilterCol == DataCol;
    const String text = editing ? FFilterEdit->Text() : filter->ExpressionStr();
    if (!editing) StartFilterEdit(DataCol);
    if (!FFilterEdit || FFilterCol != DataCol) return;
    // The operand the cell had stays; the condition is committed when the user leaves the cell.
    const String next = Sign + StripFilterOperatorVz(text);
    FFilterEdit->SetText(next);
    FFilterEdit->SetSelStart(int(next.size()));
    FFilterEdit->SetSelLength(0);
    if (FFilterEdit->Visible() && FFilterEdit->CanFocus()) FFilterEdit->SetFocus();
}

bool TDBGridFilterRowVz::FilterRowMouseDown(TMouseButton Button, TShiftState, int X, int Y) {
    if (FGrid.ComponentState().Contains(csDesigning)) return false;
    const TGridCoord cell = FGrid.MouseCoord(X, Y);
    if (Button == mbLeft && cell.Y == 0 && cell.X >= FGrid.FIndicatorOffset) {
        // A title's filter button drops the column's list down, unless it is open already.
        TRect button, box;
        TColumnVz* column = nullptr;
        if (FGrid.TitleFilterButtonAtPos(cell.X, cell.Y, TPoint(X, Y), button, column, box) == 8) {
            if (!(FTitleListVisible && FTitleListColumn == column)) FGrid.ShowTitleFilterList(column);
            if (FGrid.HandleAllocated() && FGrid.TitleRowCount() > 0) FGrid.RepaintRow(0);
            return true;
        }
    }
    if (FGrid.FilterRowCount() == 0) return false;
    const int dataCol = FGrid.RowPanelMode() ? FGrid.RowPanels()->RowPanelFilterColAt(X, Y) : FGrid.GridColToDataCol(cell.X);
    if (cell.Y != FGrid.TopDataOffset() - 1) {
        if (FFilterEditMode && cell.Y >= FGrid.TopDataOffset()) StopFilterEdit();
        return false;
    }
    if (dataCol < 0 || cell.X < FGrid.FIndicatorOffset || !FGrid.CanEditColumnFilter(dataCol) ||
        (Button != mbLeft && Button != mbRight))
        return false;
    if (FGrid.FSelectedRows) FGrid.FSelectedRows->Clear();
    StartFilterEdit(dataCol);
    if (Button == mbLeft && FFilterEdit && FFilterEdit->Visible()) {
        const TRect r = FGrid.RowPanelMode() ? FGrid.RowPanels()->RowPanelFilterCellRect(dataCol) : FGrid.CellRect(cell.X, cell.Y);
        if (FilterButtonAtPos(FGrid.DataColToGridCol(dataCol), X - r.Left, Y - r.Top))
            FFilterEdit->DropDown();
        else if (FFilterEdit->CanFocus())
            FFilterEdit->SetFocus();
    }
    return true;
}

bool TDBGridFilterRowVz::FilterRowUpKey(TShiftState Shift) {
    if (FGrid.FilterRowCount() == 0 || !FGrid.DataLink() || !FGrid.DataLink()->Active() || !FGrid.DataLink()->DataSet())
        return false;
    if (!FGrid.DataLink()->DataSet()->Bof() && !Shift.Contains(ssCtrl)) return false;
    const int count = FGrid.Columns()->Count();
    // With whole-row selection: the first editable filter cell from the last one edited onward.
    int index = FGrid.FOptions.Contains(dgRowSelect) ? std::max(FFilterCol, 0) : FGrid.SelectedIndex();
    if (!FGrid.CanEditColumnFilter(index)) {
        int found = -1;
        for (int i = std::max(index, 0); i < count && found < 0; ++i)
            if (FGrid.CanEditColumnFilter(i)) found = i;
        for (int i = std::max(0, FGrid.GridColToDataCol(FGrid.LeftCol())); i < count && found < 0; ++i)
            if (FGrid.CanEditColumnFilter(i)) found = i;
        index = found;
    }
    if (index >= 0) StartFilterEdit(index);
    return true;
}

bool TDBGridFilterRowVz::FilterButtonAtPos(int ACol, int X, int Y) {
    const int dataCol = FGrid.GridColToDataCol(ACol);
    if (!FGrid.CanEditColumnFilter(dataCol)) return false;
    const TRect cell =
        FGrid.RowPanelMode() ? FGrid.RowPanels()->RowPanelFilterCellRect(dataCol) : FGrid.CellRect(ACol, FGrid.TopDataOffset() - 1);
    const int bw = ButtonWidth(FGrid.Flat());
    const int bh = std::min(cell.Height(), FGrid.FSTFilter->InplaceEditorButtonHeight() > 0
                                               ? FGrid.FSTFilter->InplaceEditorButtonHeight()
                                               : cell.Height());
    return X >= cell.Width() - bw && X < cell.Width() && Y >= 0 && Y < bh;
}

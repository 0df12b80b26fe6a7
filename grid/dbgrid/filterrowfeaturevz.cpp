// The filter row's editing: the editor over a filter cell, its text taken as
// the column's condition, and its drop-down list.
#include "grid/dbgrid/filterrowfeaturevz.h"

#include "grid/axis/dbaxisgridvz.h"
#include "grid/base/buttonpaintvz.h"
#include "grid/base/graphutilsvz.h"
#include "grid/base/toolsvz.h"
#include "grid/core/uitextsvz.h"
#include "grid/dbgrid/columnsvz.h"
#include "grid/dbgrid/dbgridfiltervz.h"
#include "grid/dbgrid/filterrowvz.h"
#include "grid/dbgrid/gridcentervz.h"
#include "grid/dbgrid/gridparamsvz.h"
#include "grid/dbgrid/gridstylevz.h"
#include "grid/dbmodel/gridselectvz.h"
#include "grid/dbmodel/groupsintfvz.h"
#include "platform/db/datasource.h"
#include "platform/gui/forms.h"
#include "platform/gui/menus.h"

#include <algorithm>

TDBGridFilterRowVz::TDBGridFilterRowVz(std::unique_ptr<IDBGridFilterRowHostVz> Host) : FHost(std::move(Host)) {}

TDBGridFilterRowVz::~TDBGridFilterRowVz() = default;

void TDBGridFilterRowVz::GridDestroying() {
    if (FFilterEdit) FFilterEdit->Free();
    FFilterEdit = nullptr;
}

bool TDBGridFilterRowVz::FocusOnEditor() const { return FFilterEdit && FFilterEdit->Focused(); }

void TDBGridFilterRowVz::TakingFocus(const std::function<void()>& Run) {
    const bool was = FFocusFromFilterEdit;
    FFocusFromFilterEdit = FocusOnEditor();
    // The grid's OnEnter handler may free the grid, and this row with it (a window closed by it).
    const TWeakRef<TCustomDBAxisGridVz> alive(&Grid());
    TGroupFinallyVz restore{[this, was, &alive] {
        if (alive) FFocusFromFilterEdit = was;
    }};
    Run();
}

bool TDBGridFilterRowVz::FocusComesFromEditor() const {
    TCustomForm* form = GetParentForm(&Grid());
    return FFocusFromFilterEdit || (FFilterEdit && form && form->ActiveControl() == FFilterEdit);
}

void TDBGridFilterRowVz::GridFocused(bool FromEditor) {
    if (!FromEditor && FFilterEditMode && FFilterEdit && FFilterEdit->Visible() && FFilterEdit->CanFocus())
        FFilterEdit->SetFocus();
}

void TDBGridFilterRowVz::SetTitleListOpen(TColumnVz* Column) {
    FTitleListColumn = Column;
    FTitleListVisible = Column != nullptr;
    // A closed form belongs to no grouping box: the next one a title opens is the column's.
    if (!Column) FTitleListGroupLevel = nullptr;
}

TPopupMenu* TDBGridFilterRowVz::CellMenu() {
    if (!FCellMenu) FCellMenu = New<TPopupMenu>(&Grid());
    return FCellMenu;
}

bool TDBGridFilterRowVz::CanEditColumnFilter(int Index) const {
    TDBGridColumnsVz* columns = FHost->Columns();
    if (!Settings() || Index < 0 || !columns || Index >= columns->Count()) return false;
    TColumnVz* c = columns->Items(Index);
    return c->Visible() && c->STFilter() && c->STFilter()->Visible() &&
           Settings()->Location() == stflUnderTitleFilterVz;
}

String TDBGridFilterRowVz::GetColumnFilterText(int Index) const {
    TDBGridColumnsVz* columns = FHost->Columns();
    if (!columns || Index < 0 || Index >= columns->Count() || !columns->Items(Index)->STFilter()) return String();
    return columns->Items(Index)->STFilter()->ExpressionStr();
}

void TDBGridFilterRowVz::SetFilterEditMode(bool Value) {
    if (Value == FFilterEditMode) return;
    if (Value)
        StartFilterEdit(Grid().SelectedIndex());
    else
        StopFilterEdit();
}

void TDBGridFilterRowVz::StartFilterEdit(int Index) {
    if (!Settings() || !Settings()->Visible() || !CanEditColumnFilter(Index) ||
        Settings()->Location() != stflUnderTitleFilterVz)
        return;
    // The post of a record being typed and the move to the column run the application's handlers,
    // which may free the grid (a window closed by them), this row with it: the start ends there.
    const TWeakRef<TCustomDBAxisGridVz> alive(&Grid());
    if (Grid().DataLink() && Grid().DataLink()->Active() && Grid().DataLink()->DataSet())
        Grid().DataLink()->DataSet()->CheckBrowseMode();
    if (!alive) return;
    if (!FFilterEdit) {
        FFilterEdit = FHost->CreateFilterEditor();
        FFilterEdit->SetFilterRow(this);
        FFilterEdit->SetVisible(false);
        FFilterEdit->SetParent(&Grid());
        FFilterEdit->SetBorderStyle(bsNone);
        FFilterEdit->SetFont(Settings()->Font());
        FFilterEdit->SetColor(Settings()->GetColor());
        FFilterEdit->SetFlat(Grid().Flat());
    }
    const TEditButtonDrawBackTimeVz back = Settings()->FilterButtonDrawBackTime(edbtAlwaysVz);
    FFilterEdit->EditButton()->SetStyle(back == edbtAlwaysVz ? ebsDropDownVz : ebsAltDropDownVz);
    if (FFilterCol != -1 && FFilterCol != Index && FFilterEdit->Visible()) HideFilterEditor();
    FFilterCol = Index;
    FFilterEditMode = true;
    Grid().HideInplaceEditor();
    // Bring the column into view; moving the current cell may end filter editing
    // on the way.
    if (TColumnVz* c = FHost->Columns()->Items(Index); c->STFilter()->Visible()) {
        if (FHost->RowSelect()) {
            const int gc = DataColToGridCol(Index);
            if (gc < Grid().LeftCol()) Grid().SetLeftCol(std::max(Grid().FixedColCount(), gc));
        } else if (Grid().SelectedIndex() != Index) {
            Grid().SetSelectedIndex(Index);
            if (!alive) return;
        }
        FFilterCol = Index;
        FFilterEditMode = true;
    }
    if (Grid().HandleAllocated() && FHost->FilterRowCount() > 0) {
        Grid().RepaintRow(TopDataOffset() - 1);
        if (Grid().Row() < Grid().RowCount()) Grid().RepaintRow(Grid().Row());
    }
    UpdateFilterEditor(true);
}

void TDBGridFilterRowVz::MoveFilterEditTo(int Index) {
    if (Index == FFilterCol || Index < 0) return;
    StartFilterEdit(Index);
}

void TDBGridFilterRowVz::StopFilterEdit() {
    if (Settings() && Settings()->UpdateCount() > 0) return;
    if (FFilterEditMode) {
        FFilterEditMode = false;
        if (Grid().HandleAllocated() && FHost->FilterRowCount() > 0) {
            Grid().RepaintRow(TopDataOffset() - 1);
            if (Grid().Row() < Grid().RowCount()) Grid().RepaintRow(Grid().Row());
        }
    }
    // The focus given back to the grid runs the application's handlers, which may free the grid.
    const TWeakRef<TCustomDBAxisGridVz> alive(&Grid());
    HideFilterEditor();
    if (alive) UpdateEditorAfterFilterEdit();
}

void TDBGridFilterRowVz::UpdateEditorAfterFilterEdit() {
    if (!FHost->AlwaysShowEditor() || FFilterEditMode || Grid().ComponentState().Contains(csDestroying))
        Grid().HideInplaceEditor();
    else
        Grid().ShowEditor();
}

bool TDBGridFilterRowVz::IsFilterEditModeActive() const {
    if (!FFilterEditMode) return false;
    if (FHost->ClearsSelection() && FHost->SelectedRows() && FHost->SelectedRows()->Count() > 0)
        return false;
    return true;
}

void TDBGridFilterRowVz::UpdateFilterEditor(bool Activate) {
    if (!Settings() || Settings()->UpdateCount() > 0) return;
    if (!Settings()->Visible() || Settings()->Location() != stflUnderTitleFilterVz ||
        !CanEditColumnFilter(FFilterCol) || !FFilterEditMode) {
        SetFilterEditMode(false);
        return;
    }
    if (!FFilterEdit) return;
    // The whole filter cell: the first column's cell holds the group indent already, and the
    // filter cell shows no indent.
    TRect r = FHost->RowPanelMode() ? FHost->RowPanelFilterCellRect(FFilterCol)
                                   : Grid().CellRect(DataColToGridCol(FFilterCol), TopDataOffset() - 1);
    r.Left += 1;
    TSTColumnFilterVz* filter = FHost->Columns()->Items(FFilterCol)->STFilter();
    if (filter->InFilterListBox) {
        FFilterEdit->SetBoundsRect(r);
        return;
    }
    if (!IsFilterEditModeActive()) {
        HideFilterEditor();
        return;
    }
    if (Grid().HandleAllocated() && FFilterEditMode &&
        (Grid().Focused() || (Grid().IsEditorVisible() && Grid().InplaceEditor()->Focused())) && FFilterEdit->CanFocus())
        FFilterEdit->SetFocus();
    if (Activate) {
        InitFilterEditorForColumn(FFilterCol);
        if (Grid().HandleAllocated()) FFilterEdit->SelectAll();
    }
    if (Grid().HandleAllocated()) {
        if (r.IsEmpty()) {
            FFilterEdit->SetVisible(false);
            return;
        }
        FFilterEdit->SetBoundsRect(r);
        FFilterEdit->SetVisible(true);
        if (Grid().Focused() && FFilterEdit->CanFocus()) FFilterEdit->SetFocus();
    }
}

void TDBGridFilterRowVz::ColumnDeleting(TColumnVz* Column) {
    if (FTitleListVisible && FTitleListColumn == Column) CloseOpenTitleFilterList();
    if (!FFilterEdit || !Column || FFilterEdit->Column() != Column) return;
    FFilterCol = -1;  // no other column takes the text typed
    StopFilterEdit();
    FFilterEdit->SetColumn(nullptr);
    FFilterEditMode = false;
}

void TDBGridFilterRowVz::ColumnsLaidOut() {
    TColumnVz* column = FFilterEdit ? FFilterEdit->Column() : nullptr;
    if (!column) return;
    // Its column hidden: the editing ends and its list closes without taking a value, so that no
    // list or editor stays over a cell no longer shown.
    if (FFilterEditMode && !CanEditColumnFilter(column->Index())) {
        if (FFilterEdit->ListVisible()) FFilterEdit->CloseUp(false);
        FFilterCol = column->Index();
        StopFilterEdit();
        return;
    }
    // The column may have moved, and its cell may have moved or changed its size: the editor
    // follows it.
    FFilterCol = column->Index();
    UpdateFilterEditor(false);
}

void TDBGridFilterRowVz::InitFilterEditorForColumn(int Index) {
    if (!FFilterEdit) return;
    TColumnVz* col = FHost->Columns()->Items(Index);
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
    FFilterEdit->SetValueAndEditText(Null(), FFilterEdit->Text());
    FFilterEdit->OnButtonClick = nullptr;
    FFilterEdit->EditButton()->SetVisible(true);
    FFilterEdit->DropDownBox()->SetSizable(true);
    // Keys picked from a list are the editor's value under the texts the filter shows for them.
    if (!filter->CurrentKeyField().isEmpty())
        FFilterEdit->SetValueAndEditText(filter->KeyValues(), filter->ExpressionStr());
    else
        FFilterEdit->SetText(filter->ExpressionStr());
    FFilterEdit->DropDownBox()->SetWidth(filter->DropDownListWidth() > 0 ? filter->DropDownListWidth() : 100);
    FFilterEdit->DropDownBox()->SetRows(filter->DropDownListRows() > 0 ? filter->DropDownListRows() : 17);
}

void TDBGridFilterRowVz::HideFilterEditor() {
    if (!FFilterEdit) return;
    FFilterEdit->SetColumn(nullptr);
    if (!FFilterEdit->Visible()) return;
    if (Grid().Visible() && Grid().CanFocus() && FFilterEdit->Focused()) {
        const TWeakRef<TCustomDBAxisGridVz> alive(&Grid());
        Grid().SetFocus();
        if (!alive) return;
    }
    FFilterEdit->SetVisible(false);
    if (FFilterCol != -1) {
        CommitFilterEditorText(FFilterCol);
        if (Grid().HandleAllocated() && FHost->FilterRowCount() > 0) Grid().RepaintRow(TopDataOffset() - 1);
    }
}

void TDBGridFilterRowVz::CommitFilterEditorText(int Index) {
    if (!FFilterEdit || !FHost->Columns() || Index < 0 || Index >= FHost->Columns()->Count()) return;
    TColumnVz* col = FHost->Columns()->Items(Index);
    if (col->FieldName().isEmpty() || !col->STFilter()) return;
    if (FFilterEdit->Text() == col->STFilter()->ExpressionStr()) return;
    col->STFilter()->ParseExpressionStr(FFilterEdit->Text());
}

void TDBGridFilterRowVz::CommitCurrentFilterEditorText() {
    if (FFilterEdit && FFilterEdit->Visible()) CommitFilterEditorText(FFilterCol);
}

void TDBGridFilterRowVz::FilterEditorTextChanged() {
    TInplaceFilterEditVz* e = FFilterEdit;
    if (!e || !e->Column() || FFilterCol < 0 || FInitializingEditor || Grid().ComponentState().Contains(csDestroying))
        return;
    try {
        CommitFilterEditorText(FFilterCol);
    } catch (const Exception&) {
        // Half typed: the text is refused when the editor closes or applies, if it
        // still is.
    }
}

void TDBGridFilterRowVz::FilterEditorGetItemsList() {
    if (!FFilterEdit || !CanEditColumnFilter(FFilterCol)) return;
    TSTColumnFilterVz* filter = FHost->Columns()->Items(FFilterCol)->STFilter();
    TStrings* items = FFilterEdit->Items();
    int width = FFilterEdit->DropDownBox()->Width();
    // The list's filling handlers may free the grid, this row and its editor with it: the list is
    // left unopened then.
    const TWeakRef<TCustomDBAxisGridVz> alive(&Grid());
    PrepareFilterDropDownList(filter, items, width);
    if (!alive) return;
    FFilterEdit->DropDownBox()->SetWidth(width);
    filter->SetCheckedItemsFromExpression(items, filter->ListValuesCheckingState);
}

void TDBGridFilterRowVz::PrepareFilterDropDownList(TSTColumnFilterVz* Filter, TStrings* Items, int& Width) {
    const TWeakRef<TCustomDBAxisGridVz> alive(&Grid());
    FHost->FillSTFilterListValues(Filter, Items);
    // A filling handler that freed the grid freed this row, the editor and the list too.
    if (!alive) return;
    // The list is as wide as its widest command with a check box's room and a
    // scroll bar.
    TCanvas* measure = GetScreenCanvasVz();
    measure->Font()->Assign(FFilterEdit->GetListFont());
    const int extra = CheckBoxSizeVz().cx + GetSystemMetrics(SM_CXVSCROLL) + 4 + 4;
    for (int i = 0; i < Items->Count(); ++i) {
        auto* item = dynamic_cast<TDBGridFilterPopupListboxItemVz*>(Items->Objects(i));
        if (item && !item->IsDataItem()) Width = std::max(Width, measure->TextWidth(Items->Strings(i)) + extra);
    }
    Filter->PopupListboxDownIndex = -1;
    Items->BeginUpdate();
    for (int i = 0; i < Items->Count(); ++i)
        if (!Items->Objects(i)) Items->SetObjects(i, STFilterListItemDataVz());
    Items->EndUpdate();
    Filter->ListValuesCheckingState.assign(size_t(Items->Count()), false);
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
            Accept = false;
            // The item's command applies the filters: a handler of the apply may free the grid, this
            // row, the editor and the column with it.
            const TWeakRef<TCustomDBAxisGridVz> alive(&Grid());
            item->Execute(list->ListGrid(), index, TPoint(-1, -1), TShiftState());
            if (!alive) return;
        }
    }
    filter->EnterNotClearData = false;
}

void TDBGridFilterRowVz::FilterEditorCloseUp(bool Accept) {
    TDBGridVzCenter* center = FHost->FilterModels()->STFilterCenter();
    if (Accept && center && center->FilterEditCloseUpApplyFilter) FHost->InternalApplyFilter();
}

// ---- applying ----------------------------------------------------------------------------------

void TDBGridFilterRowVz::ApplyFilter() {
    if (FFilterEdit && FFilterEdit->Visible() && FFilterCol >= 0) CommitFilterEditorText(FFilterCol);
    TCustomDBAxisGridVz& grid = Grid();
    const int left = grid.LeftCol();
    // A handler run by applying (the grid's event, the data set's as it is filtered) may free the
    // grid, this row with it: applying ends there.
    const TWeakRef<TCustomDBAxisGridVz> alive(&grid);
    TGroupFinallyVz after{[this, &grid, left, &alive] {
        if (!alive || grid.ComponentState().Contains(csDestroying)) return;
        if (left >= grid.FixedColCount() && left < grid.ColCount() && left != grid.LeftCol()) grid.SetLeftCol(left);
        UpdateFilterEditor(false);
        // The footers' totals are of the records the filter leaves; the count's handlers may free
        // the grid too.
        FHost->RecalcSums();
        if (!alive) return;
        grid.Invalidate();
    }};
    if (!FHost->RunApplyFilterEvent()) FHost->DefaultApplyFilter();
}

void TDBGridFilterRowVz::DefaultApplyFilter() {
    TCustomDBAxisGridVz& grid = Grid();
    const TWeakRef<TCustomDBAxisGridVz> alive(&grid);
    grid.BeginUpdate();
    TGroupFinallyVz after{[&grid, &alive] {
        if (!alive) return;
        grid.EndUpdate();
        if (grid.ComponentState().Contains(csDestroying)) return;
        grid.DataLinkDataChanged();
        grid.Invalidate();
    }};
    if (TDBGridVzCenter* c = FHost->FilterModels()->STFilterCenter()) c->ApplyFilter(FHost->FilterModels());
}

void TDBGridFilterRowVz::ClearFilter() {
    StopFilterEdit();
    TDBGridColumnsVz* columns = FHost->Columns();
    for (int i = 0; columns && i < columns->Count(); ++i)
        if (TSTColumnFilterVz* f = columns->Items(i)->STFilter()) f->Clear();
    Grid().Invalidate();
}

void TDBGridFilterRowVz::FilterEditorKeyPress(Char& Key, TShiftState Shift) {
    if (Key == u'\t') {
        Key = Char();
        return;
    }
    TSTColumnFilterVz* filter = FFilterEdit ? FFilterEdit->ColumnFilter() : nullptr;
    if (Key == u'\r') {
        Key = Char();
        FHost->InternalApplyFilter();
        return;
    }
    // Ctrl+Space on an open list runs the selected item and keeps the list open.
    if (Key == u' ' && filter && FFilterEdit->ListVisible() && Shift.Contains(ssCtrl)) {
        TPopupListboxFormVz* list = FFilterEdit->PopupListbox();
        const int index = list->ItemIndex();
        if (index >= 0 && index < FFilterEdit->Items()->Count()) {
            if (auto* item = dynamic_cast<TPopupListboxItemVz*>(FFilterEdit->Items()->Objects(index))) {
                Key = Char();
                // Applied at once, the value's filter runs the apply's handlers, which may free the
                // grid, this row, the editor and its list.
                const TWeakRef<TCustomDBAxisGridVz> alive(&Grid());
                if (!item->CloseOnExecute(list->ListGrid(), index))
                    item->Execute(list->ListGrid(), index, TPoint(-1, -1), Shift);
                if (!alive) return;
                filter->EnterNotClearData = true;
                list->SetItemIndex(index);
            }
        }
    }
}

// ---- painting ----------------------------------------------------------------------------------

void TDBGridFilterRowVz::DrawCell(int ACol, int ARow, const TRect& ARect, TGridDrawState State) {
    TCustomDBAxisGridVz& grid = Grid();
    TCanvas* c = grid.Canvas();
    const int dataCol = FHost->GridColToDataCol(ACol);
    TDBGridColumnsVz* columns = FHost->Columns();
    TColumnVz* col = dataCol >= 0 && dataCol < columns->Count() ? columns->Items(dataCol) : nullptr;
    // A selected column (or everything) shows in its filter cell as in its title.
    const bool selected = FHost->IsCellMultiSelected(ACol, ARow, col ? dataCol : -1);
    if (!col || ACol < FHost->IndicatorOffset() || !IsFilterRow(ARow) || !CanEditColumnFilter(dataCol)) {
        TColor back = col && ACol >= FHost->IndicatorOffset() ? col->Title()->Color() : grid.FixedColor();
        FHost->GetCellHighlightColors(ACol, ARow, c->Font(), back, selected);
        c->Brush()->SetColor(back);
        TDBGridVzStyle* style = FHost->Style();
        if (!style || !FHost->IsTitleFillThemed()) {
            c->FillRect(ARect);
            return;
        }
        // Under a themed title fill the cell is a fixed cell of the titles' look.
        TDBGridDrawFixedStateVz st;
        st.The3DRect = FHost->IsCellDraw3D(ACol, ARow, State);
        st.FillStyle = FHost->TitleFillStyle();
        st.FillColor = IsCustomStyleActiveVz() ? grid.InternalFixedColor() : FHost->TitleColor();
        st.StartGradientColor = clDefault;
        st.EndGradientColor = clDefault;
        st.DrawByThemesOverLines = style->ThemeTitleFillElement() == gtfeSplitButtonVz;
        st.FontColor = c->Font()->Color();
        st.HorzLineColor = Settings() ? Settings()->GetHorzLineColor() : clNone;
        st.VertLineColor = Settings() ? Settings()->GetVertLineColor() : clNone;
        FHost->DrawFixedCellBackground(c, st, State, ARect);
        return;
    }
    TSTColumnFilterVz* filter = col->STFilter();
    const bool flat = grid.Flat();
    const int bw = ButtonWidth(flat);
    TRect textRect = ARect;
    if (filter->IsDropDownButtonVisible()) textRect.Right -= bw + (flat ? 1 : 0);
    c->Font()->Assign(Settings()->Font());
    TColor back = Settings()->GetColor();
    FHost->GetCellHighlightColors(ACol, ARow, c->Font(), back, selected);
    c->Brush()->SetColor(back);
    c->Brush()->SetStyle(bsSolid);
    // The condition stands where its editor shows it, from the left whatever the column's alignment.
    if (!textRect.IsEmpty())
        WriteCellTextVz(c, textRect, true, 1, 1, filter->ExpressionStr(), taLeftJustify, tlCenter, false, false, 0, 0,
                        grid.UseRightToLeftAlignment(), true);
    if (!filter->IsDropDownButtonVisible()) return;
    if (flat) c->FillRect(TRect(textRect.Right, ARect.Top, textRect.Right + 1, ARect.Bottom));
    const int left = flat ? textRect.Right + 1 : textRect.Right;
    const int bh = std::min(ARect.Height(), Settings()->InplaceEditorButtonHeight() > 0
                                                ? Settings()->InplaceEditorButtonHeight()
                                                : ARect.Height());
    const TRect button(left, ARect.Top, std::min(ARect.Right, left + bw), ARect.Top + bh);
    const TEditButtonDrawBackTimeVz backTime = Settings()->FilterButtonDrawBackTime(edbtAlwaysVz);
    const TDrawButtonControlStyleVz style = backTime == edbtAlwaysVz ? bcsDropDownVz : bcsAltDropDownVz;
    c->FillRect(button);
    PaintEditButtonVz(c, button, clNone, style, 0, flat, grid.DataLink() && grid.DataLink()->Active(), true,
                      cbUnchecked, 1.0, backTime == edbtAlwaysVz);
    if (button.Bottom < ARect.Bottom) c->FillRect(TRect(button.Left, button.Bottom, button.Right, ARect.Bottom));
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
    if (Grid().UseRightToLeftAlignment()) {
        if (Key == VK_LEFT)
            Key = VK_RIGHT;
        else if (Key == VK_RIGHT)
            Key = VK_LEFT;
    }
    const int count = FHost->Columns()->Count();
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
            if (CanEditColumnFilter(i)) return i;
        return -1;
    };
    auto moveTo = [&](int Index) {
        Key = 0;
        if (Index >= 0 && Index != FFilterCol) MoveFilterEditTo(Index);
    };
    switch (Key) {
        case VK_TAB:
            if (!FHost->TabsMove()) break;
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
            if ((noShift || (ctrl && !Shift.Contains(ssShift) && !Shift.Contains(ssAlt))) && Grid().DataLink() &&
                Grid().DataLink()->Active()) {
                Key = 0;
                const int col = FFilterCol;
                // The column's and the table's handlers may free the grid, this row with it: the
                // key ends there.
                const TWeakRef<TCustomDBAxisGridVz> alive(&Grid());
                Grid().SetSelectedIndex(col);
                if (!alive) return;
                if (noShift) Grid().DataLink()->DataSet()->First();
                if (!alive) return;
                StopFilterEdit();
                if (alive && Grid().CanFocus()) Grid().SetFocus();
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
    // Applying (and the dialog) runs the application's handlers, which may free the grid and this
    // row with it: the command ends there.
    const TWeakRef<TCustomDBAxisGridVz> alive(&Grid());
    switch (type) {
        case ptFilterSpecItemClearFilter:
            FHost->ClearFilter();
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
            if (DBGridSimpleFilterDialogRoutine && DBGridSimpleFilterDialogRoutine(Column) && alive &&
                Settings()->InstantApply())
                FHost->InternalApplyFilter();
            return;
        case ptFilterApply:
            FHost->InternalApplyFilter();
            break;
    }
    if (!alive) return;
    TDBGridVzCenter* center = FHost->FilterModels()->STFilterCenter();
    if (type == ptFilterSpecItemClearFilter || (center && center->FilterEditCloseUpApplyFilter) ||
        Settings()->InstantApply())
        FHost->InternalApplyFilter();
}

TPopupMenu* TDBGridFilterRowVz::FilterCellPopupMenu(const TGridCoord& Cell) {
    if (!IsFilterRow(Cell.Y) || Cell.X < FHost->IndicatorOffset()) return nullptr;
    const int dataCol = FHost->GridColToDataCol(Cell.X);
    if (!CanEditColumnFilter(dataCol)) return nullptr;
    TColumnVz* column = FHost->Columns()->Items(dataCol);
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
    if (TDBGridVzCenter* center = FHost->FilterModels()->STFilterCenter()) {
        TStringList commands;
        center->DefaultFillSTFilterListCommandValues(FHost->FilterModels(), column, &commands);
        for (int i = 0; i < commands.Count(); ++i) {
            TObject* o = commands.Objects(i);
            if (dynamic_cast<TPopupListboxItemVzLine*>(o))
                add(u"-"_S, nullptr);
            else if (auto* sort = dynamic_cast<TPopupListboxItemVzSort*>(o)) {
                const TSortMarkerVz marker = sort->SortState();
                add(commands.Strings(i), [this, column, marker] { SortColumn(column, marker); });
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

void TDBGridFilterRowVz::SortColumn(TColumnVz* Column, TSortMarkerVz Marker) {
    Column->Title()->SetSortMarker(Marker);
    FHost->SortMarkingChanged();
}

void TDBGridFilterRowVz::SetFilterCellOperator(int DataCol, const String& Sign) {
    if (!CanEditColumnFilter(DataCol)) return;
    TSTColumnFilterVz* filter = FHost->Columns()->Items(DataCol)->STFilter();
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
    if (Grid().ComponentState().Contains(csDesigning)) return false;
    const TGridCoord cell = Grid().MouseCoord(X, Y);
    if (Button == mbLeft && cell.Y == 0 && cell.X >= FHost->IndicatorOffset()) {
        // A title's filter button drops the column's list down, unless it is open already.
        TRect button, box;
        TColumnVz* column = nullptr;
        if (TitleFilterButtonAtPos(cell.X, cell.Y, TPoint(X, Y), button, column, box) == 8) {
            const TWeakRef<TCustomDBAxisGridVz> alive(&Grid());
            if (!(FTitleListVisible && FTitleListColumn == column)) ShowTitleFilterList(column);
            if (!alive) return true;
            if (Grid().HandleAllocated() && FHost->TitleRowCount() > 0) Grid().RepaintRow(0);
            return true;
        }
    }
    if (FHost->FilterRowCount() == 0) return false;
    const int dataCol = FHost->RowPanelMode() ? FHost->RowPanelFilterColAt(X, Y) : FHost->GridColToDataCol(cell.X);
    if (cell.Y != TopDataOffset() - 1) {
        if (FFilterEditMode && cell.Y >= TopDataOffset()) StopFilterEdit();
        return false;
    }
    if (dataCol < 0 || cell.X < FHost->IndicatorOffset() || !CanEditColumnFilter(dataCol) ||
        (Button != mbLeft && Button != mbRight))
        return false;
    if (FHost->SelectedRows()) {
        // Each mark that leaves is told to the application, whose handler may free the grid: the
        // press ends there.
        const TWeakRef<TCustomDBAxisGridVz> alive(&Grid());
        FHost->SelectedRows()->Clear();
        if (!alive) return true;
    }
    StartFilterEdit(dataCol);
    if (Button == mbLeft && FFilterEdit && FFilterEdit->Visible()) {
        const TRect r = FHost->RowPanelMode() ? FHost->RowPanelFilterCellRect(dataCol) : Grid().CellRect(cell.X, cell.Y);
        // Read right to left the cell is painted mirrored: its button stands at the cell's left end.
        const int inCellX = Grid().UseRightToLeftAlignment() ? r.Right - 1 - X : X - r.Left;
        if (FilterButtonAtPos(DataColToGridCol(dataCol), inCellX, Y - r.Top))
            FFilterEdit->DropDown();
        else if (FFilterEdit->CanFocus())
            FFilterEdit->SetFocus();
    }
    return true;
}

bool TDBGridFilterRowVz::FilterRowUpKey(TShiftState Shift, bool AtBeginning) {
    if (FHost->FilterRowCount() == 0 || !Grid().DataLink() || !Grid().DataLink()->Active() || !Grid().DataLink()->DataSet())
        return false;
    if (!AtBeginning && !Shift.Contains(ssCtrl)) return false;
    const int count = FHost->Columns()->Count();
    // With whole-row selection: the first editable filter cell from the last one edited onward.
    int index = FHost->RowSelect() ? std::max(FFilterCol, 0) : Grid().SelectedIndex();
    if (!CanEditColumnFilter(index)) {
        int found = -1;
        for (int i = std::max(index, 0); i < count && found < 0; ++i)
            if (CanEditColumnFilter(i)) found = i;
        for (int i = std::max(0, FHost->GridColToDataCol(Grid().LeftCol())); i < count && found < 0; ++i)
            if (CanEditColumnFilter(i)) found = i;
        index = found;
    }
    if (index >= 0) StartFilterEdit(index);
    return true;
}

bool TDBGridFilterRowVz::FilterButtonAtPos(int ACol, int X, int Y) {
    const int dataCol = FHost->GridColToDataCol(ACol);
    if (!CanEditColumnFilter(dataCol)) return false;
    const TRect cell =
        FHost->RowPanelMode() ? FHost->RowPanelFilterCellRect(dataCol) : Grid().CellRect(ACol, TopDataOffset() - 1);
    const int bw = ButtonWidth(Grid().Flat());
    const int bh = std::min(cell.Height(), Settings()->InplaceEditorButtonHeight() > 0
                                               ? Settings()->InplaceEditorButtonHeight()
                                               : cell.Height());
    return X >= cell.Width() - bw && X < cell.Width() && Y >= 0 && Y < bh;
}

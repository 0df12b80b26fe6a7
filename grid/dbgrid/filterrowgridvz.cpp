// The grid's side of the filter row: which filter cell is edited, the editor over it, the keys that
// move between filter cells, the drop-down list's contents, applying and clearing the filters, and
// the painting of the row.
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

namespace {
int FilterRowButtonWidthVz(bool Flat) { return Flat ? DefaultEditButtonWidthVz() : GetSystemMetrics(SM_CXVSCROLL); }
}  // namespace

int TCustomDBGridVz::FilterRowCount() {
    return FSTFilter && FSTFilter->Visible() && FSTFilter->Location() == stflUnderTitleFilterVz ? 1 : 0;
}

int TCustomDBGridVz::CalcFilterRowHeight() {
    TCanvas* c = GetScreenCanvasVz();
    c->Font()->Assign(FSTFilter->Font());
    const int th = c->TextHeight(u"Wg"_S);
    const int h = FSTFilter->RowFullRowHeight(th, FStdDefaultRowHeight, th + (Flat() ? 1 : 3), 0);
    FSTFilter->UpdateInplaceEditorButtonHeight(h, FilterRowButtonWidthVz(Flat()), Flat());
    return RowPanelMode() ? RowPanelFilterRowHeight() : h;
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

void TCustomDBGridVz::FilterEditorTextChanged() { FFilterRow->FilterEditorTextChanged(); }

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

void TCustomDBGridVz::FilterEditorKeyDown(Word& Key, TShiftState Shift) {
    if (!FFilterRow->FilterEdit() || FFilterRow->FilterEdit()->ListVisible()) return;
    if (UseRightToLeftAlignment()) {
        if (Key == VK_LEFT) Key = VK_RIGHT;
        else if (Key == VK_RIGHT) Key = VK_LEFT;
    }
    const int count = Columns()->Count();
    const bool ctrl = Shift.Contains(ssCtrl);
    const bool noShift = !Shift.Contains(ssShift) && !ctrl && !Shift.Contains(ssAlt);
    const String text = FFilterRow->FilterEdit()->Text();
    const int selStart = FFilterRow->FilterEdit()->SelStart();
    const int selLength = FFilterRow->FilterEdit()->SelLength();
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
        if (Index >= 0 && Index != FFilterRow->FilterCol()) FFilterRow->MoveFilterEditTo(Index);
    };
    switch (Key) {
        case VK_TAB:
            if (!FOptions.Contains(dgTabs)) break;
            {
                const int step = Shift.Contains(ssShift) ? -1 : 1;
                int i = next(FFilterRow->FilterCol() + step, step);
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
            if (ctrl) moveTo(next(0, 1));
            else if (atStart) moveTo(next(FFilterRow->FilterCol() - 1, -1));
            break;
        case VK_RIGHT:
            if (ctrl) moveTo(next(count - 1, -1));
            else if (atEnd) moveTo(next(FFilterRow->FilterCol() + 1, 1));
            break;
        case VK_UP:
            if (noShift) Key = 0;
            break;
        case VK_DOWN:
            if ((noShift || (ctrl && !Shift.Contains(ssShift) && !Shift.Contains(ssAlt))) && DataLink() &&
                DataLink()->Active()) {
                Key = 0;
                const int col = FFilterRow->FilterCol();
                SetSelectedIndex(col);
                if (noShift) DataLink()->DataSet()->First();
                StopFilterEdit();
                if (CanFocus()) SetFocus();
            }
            break;
        case VK_F2:
            FFilterRow->FilterEdit()->SetSelStart(int(text.size()));
            FFilterRow->FilterEdit()->SetSelLength(0);
            Key = 0;
            break;
        default:
            break;
    }
}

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

void TCustomDBGridVz::ExecuteFilterListCommand(TColumnVz* Column, int CommandType) {
    if (!Column || !Column->STFilter()) return;
    TSTColumnFilterVz* filter = Column->STFilter();
    const auto type = static_cast<TPopupListboxItemVzSpecType>(CommandType);
    switch (type) {
    case ptFilterSpecItemClearFilter: ClearFilter(); break;
    case ptFilterSpecItemAll: filter->SetExpressionStr(String()); break;
    case ptFilterSpecItemEmpties: filter->SetExpressionStr(u"=Null"_S); break;
    case ptFilterSpecItemNotEmties: filter->SetExpressionStr(u"<>Null"_S); break;
    case ptFilterSpecItemDialog:
        // The dialog starts from the edited text; it applies at once only with instant applying.
        CommitCurrentFilterEditorText();
        if (DBGridSimpleFilterDialogRoutine && DBGridSimpleFilterDialogRoutine(Column) && FSTFilter->InstantApply())
            InternalApplyFilter();
        return;
    case ptFilterApply: InternalApplyFilter(); break;
    }
    TDBGridVzCenter* center = FilterHost()->STFilterCenter();
    if (type == ptFilterSpecItemClearFilter || (center && center->FilterEditCloseUpApplyFilter) ||
        FSTFilter->InstantApply())
        InternalApplyFilter();
}

// ---- the filter cell's menu -------------------------------------------------------------------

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

TPopupMenu* TCustomDBGridVz::FilterCellPopupMenu(const TGridCoord& Cell) {
    if (!IsFilterRow(Cell.Y) || Cell.X < FIndicatorOffset) return nullptr;
    const int dataCol = GridColToDataCol(Cell.X);
    if (!CanEditColumnFilter(dataCol)) return nullptr;
    TColumnVz* column = Columns()->Items(dataCol);
    TPopupMenu* menu = FFilterRow->CellMenu();
    TMenuItem* items = menu->Items();
    items->Clear();
    auto add = [&](const String& Caption, std::function<void()> Run) {
        TMenuItem* item = New<TMenuItem>(menu);
        item->SetCaption(Caption);
        if (Run) item->OnClick = [Run](TObject*) { Run(); };
        items->Add(item);
    };
    // The commands the cell's list starts with, run the way the list runs them.
    if (TDBGridVzCenter* center = FilterHost()->STFilterCenter()) {
        TStringList commands;
        center->DefaultFillSTFilterListCommandValues(FilterHost(), column, &commands);
        for (int i = 0; i < commands.Count(); ++i) {
            TObject* o = commands.Objects(i);
            if (dynamic_cast<TPopupListboxItemVzLine*>(o)) add(u"-"_S, nullptr);
            else if (auto* sort = dynamic_cast<TPopupListboxItemVzSort*>(o)) {
                const TSortMarkerVz marker = sort->SortState();
                add(commands.Strings(i), [this, column, marker] {
                    column->Title()->SetSortMarker(marker);
                    SortMarkingChanged();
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

void TCustomDBGridVz::SetFilterCellOperator(int DataCol, const String& Sign) {
    if (!CanEditColumnFilter(DataCol)) return;
    TSTColumnFilterVz* filter = Columns()->Items(DataCol)->STFilter();
    const bool editing = FFilterRow->FilterEdit() && FFilterRow->FilterEdit()->Visible() && FFilterRow->FilterCol() == DataCol;
    const String text = editing ? FFilterRow->FilterEdit()->Text() : filter->ExpressionStr();
    if (!editing) StartFilterEdit(DataCol);
    if (!FFilterRow->FilterEdit() || FFilterRow->FilterCol() != DataCol) return;
    // The operand the cell had stays; the condition is committed when the user leaves the cell.
    const String next = Sign + StripFilterOperatorVz(text);
    FFilterRow->FilterEdit()->SetText(next);
    FFilterRow->FilterEdit()->SetSelStart(int(next.size()));
    FFilterRow->FilterEdit()->SetSelLength(0);
    if (FFilterRow->FilterEdit()->Visible() && FFilterRow->FilterEdit()->CanFocus()) FFilterRow->FilterEdit()->SetFocus();
}

// ---- the mouse --------------------------------------------------------------------------------

bool TCustomDBGridVz::FilterRowMouseDown(TMouseButton Button, TShiftState, int X, int Y) {
    if (ComponentState().Contains(csDesigning)) return false;
    const TGridCoord cell = MouseCoord(X, Y);
    if (Button == mbLeft && cell.Y == 0 && cell.X >= FIndicatorOffset) {
        // A title's filter button drops the column's list down, unless it is open already.
        TRect button, box;
        TColumnVz* column = nullptr;
        if (TitleFilterButtonAtPos(cell.X, cell.Y, TPoint(X, Y), button, column, box) == 8) {
            if (!(FFilterRow->TitleListVisible() && FFilterRow->TitleListColumn() == column)) ShowTitleFilterList(column);
            if (HandleAllocated() && TitleRowCount() > 0) RepaintRow(0);
            return true;
        }
    }
    if (FilterRowCount() == 0) return false;
    const int dataCol = RowPanelMode() ? RowPanelFilterColAt(X, Y) : GridColToDataCol(cell.X);
    if (cell.Y != TopDataOffset() - 1) {
        if (FFilterRow->FilterEditMode() && cell.Y >= TopDataOffset()) StopFilterEdit();
        return false;
    }
    if (dataCol < 0 || cell.X < FIndicatorOffset || !CanEditColumnFilter(dataCol) ||
        (Button != mbLeft && Button != mbRight))
        return false;
    if (FSelectedRows) FSelectedRows->Clear();
    StartFilterEdit(dataCol);
    if (Button == mbLeft && FFilterRow->FilterEdit() && FFilterRow->FilterEdit()->Visible()) {
        const TRect r = RowPanelMode() ? RowPanelFilterCellRect(dataCol) : CellRect(cell.X, cell.Y);
        if (FilterButtonAtPos(DataColToGridCol(dataCol), X - r.Left, Y - r.Top)) FFilterRow->FilterEdit()->DropDown();
        else if (FFilterRow->FilterEdit()->CanFocus()) FFilterRow->FilterEdit()->SetFocus();
    }
    return true;
}

bool TCustomDBGridVz::FilterRowUpKey(TShiftState Shift) {
    if (FilterRowCount() == 0 || !DataLink() || !DataLink()->Active() || !DataLink()->DataSet()) return false;
    if (!DataLink()->DataSet()->Bof() && !Shift.Contains(ssCtrl)) return false;
    const int count = Columns()->Count();
    // With whole-row selection: the first editable filter cell from the last one edited onward.
    int index = FOptions.Contains(dgRowSelect) ? std::max(FFilterRow->FilterCol(), 0) : SelectedIndex();
    if (!CanEditColumnFilter(index)) {
        int found = -1;
        for (int i = std::max(index, 0); i < count && found < 0; ++i)
            if (CanEditColumnFilter(i)) found = i;
        for (int i = std::max(0, GridColToDataCol(LeftCol())); i < count && found < 0; ++i)
            if (CanEditColumnFilter(i)) found = i;
        index = found;
    }
    if (index >= 0) StartFilterEdit(index);
    return true;
}

// ---- painting ----------------------------------------------------------------------------------

bool TCustomDBGridVz::FilterButtonAtPos(int ACol, int X, int Y) {
    const int dataCol = GridColToDataCol(ACol);
    if (!CanEditColumnFilter(dataCol)) return false;
    const TRect cell = RowPanelMode() ? RowPanelFilterCellRect(dataCol) : CellRect(ACol, TopDataOffset() - 1);
    const int bw = FilterRowButtonWidthVz(Flat());
    const int bh = std::min(cell.Height(), FSTFilter->InplaceEditorButtonHeight() > 0 ? FSTFilter->InplaceEditorButtonHeight()
                                                                                      : cell.Height());
    return X >= cell.Width() - bw && X < cell.Width() && Y >= 0 && Y < bh;
}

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
    const int bw = FilterRowButtonWidthVz(flat);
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

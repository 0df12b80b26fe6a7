/*
 * Supplies the entries of the filter editor's drop-down list (separator, sorting, commands, values
 * with check boxes) and the combo box editor that opens it. The entries are shared by all lists,
 * so they hold no list's state: they reach the editor through the list box's owners, and from it
 * the row, the column and the column's filter, where the checks and the drag in progress are kept.
 * The editor offers keys to the filter row first and handles what is left. Filling a list or
 * applying a filter may run handlers that free the grid, so code that goes on after such a call
 * tests a weak reference first.
 */
#include "grid/dbgrid/filterrowvz.h"

#include "grid/axis/dbaxisgridvz.h"
#include "grid/base/buttonpaintvz.h"
#include "grid/base/graphutilsvz.h"
#include "grid/core/uitextsvz.h"
#include "grid/dbgrid/columnsvz.h"
#include "grid/dbgrid/dbgridfiltervz.h"
#include "grid/dbgrid/filterrowfeaturevz.h"
#include "grid/dbgrid/gridcentervz.h"
#include "grid/dbgrid/gridstylevz.h"
#include "grid/dbmodel/groupsvz.h"

#include <QApplication>

#include <algorithm>

// ---- item objects ------------------------------------------------------------------------------

namespace {
// The filter editor a list belongs to: the list's form is owned by the editor.
TInplaceFilterEditVz* FilterEditOfListboxVz(TCustomListboxVz* Listbox) {
    // The walk starts at the list box itself and ends with null when no owner is a filter editor,
    // or when Listbox is null.
    for (TComponent* c = Listbox; c; c = c->Owner())
        if (auto* e = dynamic_cast<TInplaceFilterEditVz*>(c)) return e;
    return nullptr;
}

// Null also when the editor has no column at the moment; the value entries test for it before they
// use the filter.
TSTColumnFilterVz* ColumnFilterOfListboxVz(TCustomListboxVz* Listbox) {
    TInplaceFilterEditVz* e = FilterEditOfListboxVz(Listbox);
    return e ? e->ColumnFilter() : nullptr;
}

// The filter marked as set from its list while the checks are written into it. Applied at once,
// the written filter runs the apply's handlers, which may free the grid, and the editor, its list
// and the column's filter with it: the mark is left alone then.
class TInFilterListBoxVz {
public:
    TInFilterListBoxVz(TSTColumnFilterVz* AFilter, TCustomListboxVz* AList) : FFilter(AFilter), FList(AList) {
        // While this is set, TInplaceFilterEditVz::CloseUp refuses to close the list. The
        // destructor clears the mark instead of restoring it, so two of these must not be nested
        // on one filter.
        FFilter->InFilterListBox = true;
    }
    ~TInFilterListBoxVz() {
        if (FList) FFilter->InFilterListBox = false;
    }
    // A copy's destructor would clear the mark while the original is still writing.
    TInFilterListBoxVz(const TInFilterListBoxVz&) = delete;
    TInFilterListBoxVz& operator=(const TInFilterListBoxVz&) = delete;
    // The list, and the filter with it, outlived the writing.
    bool Alive() const { return FList; }

private:
    TSTColumnFilterVz* FFilter;  // for the call, while FList stands
    TWeakRef<TCustomListboxVz> FList;
};
}  // namespace

TDBGridFilterRowVz* TDBGridFilterPopupListboxItemVz::FilterRowOfListbox(TCustomListboxVz* Listbox) {
    TInplaceFilterEditVz* e = FilterEditOfListboxVz(Listbox);
    return e ? e->FilterRow() : nullptr;
}

TColumnVz* TDBGridFilterPopupListboxItemVz::GetColumn(TCustomListboxVz* Listbox) {
    TInplaceFilterEditVz* e = FilterEditOfListboxVz(Listbox);
    return e ? e->Column() : nullptr;
}

// With null here, TPopupListboxItemVzSort::Execute goes on to sort the column.
TGridDataGroupLevelVz* TDBGridFilterPopupListboxItemVz::GetGroupLevel(TCustomListboxVz*) { return nullptr; }

// The check box and two pixels of gap: a box 13 wide gives 15. Sort markers are centred in the
// same strip, so the texts of all entries line up.
int TDBGridFilterPopupListboxItemVz::LeftMargin() { return CheckBoxSizeVz().cx + 2; }

// Fills the whole entry, writes the text beside the margin and returns the margin, so callers must
// paint their check box or marker afterwards. With a margin of 15, an entry from 0 to 100 has its
// margin at 0 to 15 and its text at 15 to 100; right to left, the margin is 85 to 100 and the text
// 0 to 85.
TRect TDBGridFilterPopupListboxItemVz::DrawItemText(TCustomListboxVz* Sender, const TRect& ARect,
                                                    TGridDrawState State, const String& Text, bool Pressed) {
    TCanvas* c = Sender->Canvas();
    const bool rtl = Sender->UseRightToLeftAlignment();
    const bool selected = State.Contains(gdSelected) || Pressed;
    c->Font()->Assign(Sender->Font());
    c->Brush()->SetStyle(bsSolid);
    c->Brush()->SetColor(selected ? clHighlight : Sender->Color());
    c->Font()->SetColor(selected ? clHighlightText : Sender->Font()->Color());
    c->FillRect(ARect);
    const int m = LeftMargin();
    const TRect margin = rtl ? TRect(ARect.Right - m, ARect.Top, ARect.Right, ARect.Bottom)
                             : TRect(ARect.Left, ARect.Top, ARect.Left + m, ARect.Bottom);
    const TRect text = rtl ? TRect(ARect.Left, ARect.Top, margin.Left, ARect.Bottom)
                           : TRect(margin.Right, ARect.Top, ARect.Right, ARect.Bottom);
    WriteCellTextVz(c, text, false, 2, 0, Text, taLeftJustify, tlCenter, false, false, 0, 0, rtl, true);
    return margin;
}

// The draw state is ignored, so the separator shows no highlight when it is the selected entry.
void TPopupListboxItemVzLine::DrawItem(TCustomListboxVz* Sender, int, const TRect& ARect, TGridDrawState) {
    TCanvas* c = Sender->Canvas();
    c->Brush()->SetStyle(bsSolid);
    c->Brush()->SetColor(Sender->Color());
    c->FillRect(ARect);
    c->Pen()->SetColor(clBtnShadow);
    const int y = (ARect.Top + ARect.Bottom) / 2;
    c->MoveTo(ARect.Left, y);
    c->LineTo(ARect.Right, y);
}

// The marker goes on top of the background that DrawItemText has filled. The row's own style is
// preferred; the default one serves a list without a row or a row without a style.
void TPopupListboxItemVzSort::DrawItem(TCustomListboxVz* Sender, int Index, const TRect& ARect, TGridDrawState State) {
    const TRect margin = DrawItemText(Sender, ARect, State, Sender->GetDisplayItemText(Index));
    TDBGridVzStyle* style = DBGridVzDefaultStyle();
    if (TDBGridFilterRowVz* row = FilterRowOfListbox(Sender); row && row->Style()) style = row->Style();
    const TSortMarkerStyleVz ms = style->ResolveSortMarkerStyle(smstDefaultVz);
    const TSize sz = style->GetSortMarkerSize(ms);
    // Centred in the margin: a marker 9 wide in a margin of 15 starts 3 pixels in.
    const int x = margin.Left + (margin.Width() - sz.cx) / 2;
    const int y = margin.Top + (margin.Height() - sz.cy) / 2;
    Sender->Canvas()->Pen()->SetColor(clBtnShadow);
    style->DrawSortMarker(Sender->Canvas(), ms, TRect(x, y, x + sz.cx, y + sz.cy), State.Contains(gdSelected),
                          FSortState, clBtnShadow, clBtnHighlight);
}

void TPopupListboxItemVzSort::Execute(TCustomListboxVz* Sender, int, const TPoint&, TShiftState) {
    // Once there is a group level the column is left alone, even if FSortState is neither of the
    // two directions.
    if (TGridDataGroupLevelVz* level = GetGroupLevel(Sender)) {
        // A group level sorts the way the marker reads, as a column does.
        if (FSortState == smUpVz) level->SetSortOrder(soAscVz);
        else if (FSortState == smDownVz) level->SetSortOrder(soDescVz);
        return;
    }
    TColumnVz* column = GetColumn(Sender);
    TDBGridFilterRowVz* row = FilterRowOfListbox(Sender);
    if (!column || !row) return;
    row->SortColumn(column, FSortState);
}

void TPopupListboxItemVzSpec::DrawItem(TCustomListboxVz* Sender, int Index, const TRect& ARect, TGridDrawState State) {
    DrawItemText(Sender, ARect, State, Sender->GetDisplayItemText(Index));
}

// The entry knows only its command type; the row and the column are looked up at the moment of the
// click, because the same object serves every list.
void TPopupListboxItemVzSpec::Execute(TCustomListboxVz* Sender, int, const TPoint&, TShiftState) {
    if (TDBGridFilterRowVz* row = FilterRowOfListbox(Sender)) row->ExecuteFilterListCommand(GetColumn(Sender), FType);
}

// Only the display changes for an empty value: the item's text in the list stays empty.
String TPopupListboxItemVzData::GetDisplayText(TCustomListboxVz* Sender, int Index) {
    const String text = Sender->GetItemText(Index);
    return text.isEmpty() ? GetViZevLanguageConsts()->STFilterListItem_Empties() : text;
}

// The pressed look covers the range of a drag in either direction: pressed at 5 and now over 2,
// entries 2 to 5 are shown pressed. An index past the end of the checks counts as unchecked.
void TPopupListboxItemVzData::DrawItem(TCustomListboxVz* Sender, int Index, const TRect& ARect, TGridDrawState State) {
    TSTColumnFilterVz* filter = ColumnFilterOfListboxVz(Sender);
    bool pressed = false;
    bool checked = false;
    if (filter) {
        const int down = filter->PopupListboxDownIndex;
        const int hover = filter->PopupListboxDragHoverIndex;
        pressed = down >= 0 && Index >= std::min(down, hover) && Index <= std::max(down, hover);
        checked = Index < int(filter->ListValuesCheckingState.size()) && filter->ListValuesCheckingState[size_t(Index)];
    }
    const TRect margin = DrawItemText(Sender, ARect, State, GetDisplayText(Sender, Index), pressed);
    // The cast is unchecked, so value entries may be put only into lists derived from
    // TCustomPopupListboxVz.
    const bool hot = static_cast<TCustomPopupListboxVz*>(Sender)->MouseIndex() == Index;
    DrawCheckBoxVz(Sender->Canvas()->Handle(), margin, checked ? cbChecked : cbUnchecked, true, true, pressed, hot);
}

// Only notes where the press began; no check changes before MouseUp. A down index of -1 means that
// no press is in progress.
void TPopupListboxItemVzData::MouseDown(TCustomListboxVz* Sender, int Index, const TPoint&, TMouseButton Button,
                                        TShiftState) {
    TSTColumnFilterVz* filter = ColumnFilterOfListboxVz(Sender);
    if (!filter || Button != mbLeft) return;
    filter->PopupListboxDownIndex = Index;
    filter->PopupListboxDragHoverIndex = Index;
    Sender->InvalidateIndex(Index);
}

void TPopupListboxItemVzData::MouseMove(TCustomListboxVz* Sender, int Index, const TPoint&, TShiftState) {
    TSTColumnFilterVz* filter = ColumnFilterOfListboxVz(Sender);
    if (!filter || filter->PopupListboxDownIndex < 0 || filter->PopupListboxDragHoverIndex == Index) return;
    filter->PopupListboxDragHoverIndex = Index;
    // The whole list is repainted, since a quick move can add or drop several entries of the range
    // at once.
    Sender->Invalidate();
}

// Released on the pressed entry, it toggles that one value through Execute; released on another,
// it sets the whole range. Both ways write the filter and may lose the list, and the filter with
// it, so the drag state is reset only after that has been ruled out.
void TPopupListboxItemVzData::MouseUp(TCustomListboxVz* Sender, int Index, const TPoint&, TMouseButton Button,
                                      TShiftState Shift) {
    TSTColumnFilterVz* filter = ColumnFilterOfListboxVz(Sender);
    if (!filter || Button != mbLeft || filter->PopupListboxDownIndex < 0) return;
    const int down = filter->PopupListboxDownIndex;
    const TWeakRef<TCustomListboxVz> alive(Sender);
    if (Index == down) {
        // Makes Execute keep the other checks, so that a click adds or removes one value.
        filter->EnterNotClearData = true;
        Execute(Sender, Index, TPoint(-1, -1), Shift);
        if (!alive) return;
        Sender->SetItemIndex(Index);
    } else {
        // A drag sets every value from the pressed one to this one to the opposite of the
        // pressed value's former check, and the filter follows the checks.
        std::vector<bool>& checks = filter->ListValuesCheckingState;
        TStrings* items = Sender->Items();
        // With checks 1, 0, 1, 0, a drag from entry 0 to entry 2 takes the opposite of entry 0, so
        // all three become 0. The state is read before the loop, which overwrites the pressed
        // entry too. A pressed entry without a check yet counts as unchecked.
        const bool state = down < int(checks.size()) ? !checks[size_t(down)] : true;
        for (int i = std::min(down, Index); i <= std::max(down, Index) && i < int(checks.size()); ++i) {
            // The range may run over separators, sorting and command entries; only data entries
            // take the state.
            auto* item = items ? dynamic_cast<TCustomListboxItemVz*>(items->Objects(i)) : nullptr;
            if (item && item->IsDataItem()) checks[size_t(i)] = state;
        }
        TInFilterListBoxVz writing(filter, Sender);
        filter->SetExpressionFromCheckedItems(items, checks);
        if (!writing.Alive()) return;
    }
    // Ends the press, so later moves over the list change nothing until the next left button
    // press.
    filter->PopupListboxDownIndex = -1;
    filter->PopupListboxDragHoverIndex = -1;
    Sender->Invalidate();
}

void TPopupListboxItemVzData::ListboxMouseUp(TCustomListboxVz* Sender, int ItemIndex, bool& IsCloseListbox,
                                             TMouseButton Button, TShiftState Shift) {
    // The list stays open after a click on a value, so that several can be ticked in a row.
    IsCloseListbox = false;
    MouseUp(Sender, ItemIndex, TPoint(-1, -1), Button, Shift);
}

// Toggles one value and writes the checks into the filter as its expression. Without
// EnterNotClearData the others are cleared first, so the entry always ends up checked: from 0, 1,
// 1, running entry 1 gives 0, 1, 0. With it, the same call gives 0, 0, 1.
void TPopupListboxItemVzData::Execute(TCustomListboxVz* Sender, int Index, const TPoint&, TShiftState) {
    TSTColumnFilterVz* filter = ColumnFilterOfListboxVz(Sender);
    if (!filter) return;
    std::vector<bool>& checks = filter->ListValuesCheckingState;
    TStrings* items = Sender->Items();
    // The checks run parallel to the items; they are only lengthened here, and the new ones start
    // unchecked.
    if (items && int(checks.size()) < items->Count()) checks.resize(size_t(items->Count()), false);
    if (Index < 0 || Index >= int(checks.size())) return;
    {
        // The inner block ends the mark before the repaint.
        TInFilterListBoxVz writing(filter, Sender);
        if (!filter->EnterNotClearData) std::fill(checks.begin(), checks.end(), false);
        checks[size_t(Index)] = !checks[size_t(Index)];
        filter->SetExpressionFromCheckedItems(items, checks);
        if (!writing.Alive()) return;
    }
    Sender->Invalidate();
}

namespace {
// One object of each kind, made when first asked for and owned here. The lists get plain pointers
// and must not free them.
struct TSharedFilterListItemsVz {
    TOwned<TPopupListboxItemVzLine> Line;
    TOwned<TPopupListboxItemVzSort> Up, Down;
    // Indexed directly by the command type's number, so its values have to stay within 0 to 5.
    TOwned<TPopupListboxItemVzSpec> Spec[6];
    TOwned<TPopupListboxItemVzData> Data;
};
TSharedFilterListItemsVz& SharedFilterListItemsVz() {
    static TSharedFilterListItemsVz items;
    return items;
}
}  // namespace

TPopupListboxItemVzLine* STFilterListItemLineVz() {
    auto& s = SharedFilterListItemsVz();
    if (!s.Line) s.Line = NewOwned<TPopupListboxItemVzLine>();
    return s.Line.get();
}

// Any state other than smDownVz yields the ascending marker's entry.
TPopupListboxItemVzSort* STFilterListItemSortVz(TSortMarkerVz State) {
    auto& s = SharedFilterListItemsVz();
    auto& item = State == smDownVz ? s.Down : s.Up;
    if (!item) item = NewOwned<TPopupListboxItemVzSort>(State == smDownVz ? smDownVz : smUpVz);
    return item.get();
}

TPopupListboxItemVzSpec* STFilterListItemSpecVz(TPopupListboxItemVzSpecType Type) {
    auto& item = SharedFilterListItemsVz().Spec[int(Type)];
    if (!item) item = NewOwned<TPopupListboxItemVzSpec>(Type);
    return item.get();
}

TPopupListboxItemVzData* STFilterListItemDataVz() {
    auto& s = SharedFilterListItemsVz();
    if (!s.Data) s.Data = NewOwned<TPopupListboxItemVzData>();
    return s.Data.get();
}

// ---- the editor --------------------------------------------------------------------------------

TInplaceFilterEditVz::TInplaceFilterEditVz(TComponent* AOwner) : TDBComboBoxVz(AOwner) {}

TSTColumnFilterVz* TInplaceFilterEditVz::ColumnFilter() const { return FColumn ? FColumn->STFilter() : nullptr; }

// Colour and font of the list follow the grid, so it looks like the cells; without a row the
// editor's own are used.
TColor TInplaceFilterEditVz::GetListColor() { return FFilterRow ? FFilterRow->Grid().Color() : Color(); }

TFont* TInplaceFilterEditVz::GetListFont() { return FFilterRow ? FFilterRow->Grid().Font() : Font(); }

// Item objects are switched on before the list opens, because the entries draw and act through
// them.
void TInplaceFilterEditVz::DropDown(TEditButtonVz* AEditButton) {
    if (ListVisible()) return;
    TPopupListboxFormVz* list = PopupListbox();
    list->SetUseItemObjects(true);
    list->ListGrid()->SelectionDrawParams()->Assign(FFilterRow ? FFilterRow->Grid().SelectionDrawParams()
                                                               : nullptr);
    // The list's filling handlers may free the grid, and this editor with it.
    const TWeakRef<TInplaceFilterEditVz> self(this);
    TDBComboBoxVz::DropDown(AEditButton);
    if (!self) return;
    // Opens the list with no entry selected; it comes after the test, as list may be gone together
    // with the editor.
    list->SetItemIndex(-1);
}

void TInplaceFilterEditVz::CloseUp(bool Accept) {
    // A value toggled from the list keeps the list open.
    if (TSTColumnFilterVz* f = ColumnFilter(); f && f->InFilterListBox) return;
    TDBComboBoxVz::CloseUp(Accept);
}

// Puts the next or previous value of the list into the edit without opening it. Entries that are
// not values are skipped, and there is no wrapping: from the first value, going back finds only
// commands or the start and leaves the text alone.
void TInplaceFilterEditVz::SelectNextValue(bool IsPrior) {
    if (!EditCanModify()) return;
    const TWeakRef<TInplaceFilterEditVz> self(this);
    RequestItemsList();
    if (!self) return;
    TStrings* items = Items();
    const int from = items->IndexOf(Text());
    const int step = IsPrior ? -1 : 1;
    // A text that is not in the list starts the search at the near end: the last entry going back,
    // entry 0 going forward.
    int i = from < 0 ? (IsPrior ? items->Count() - 1 : 0) : from + step;
    for (; i >= 0 && i < items->Count(); i += step)
        if (dynamic_cast<TPopupListboxItemVzData*>(items->Objects(i))) break;
    if (i < 0 || i >= items->Count() || i == from) return;
    SetText(items->Strings(i));
    SelectAll();
}

void TInplaceFilterEditVz::KeyDown(Word& Key, TShiftState Shift) {
    // Ctrl+Space brings no character with it: the open list's item runs at the key itself.
    if (Key == VK_SPACE && Shift == TShiftState{ssCtrl} && ListVisible() && FFilterRow) {
        Char space(u' ');
        FFilterRow->FilterEditorKeyPress(space, Shift);
        // Run, the item's command may have freed the grid, and this editor with it.
        if (space.isNull()) {
            Key = 0;
            return;
        }
    }
    if (FFilterRow) FFilterRow->FilterEditorKeyDown(Key, Shift);
    // A zero key means the row has taken it; the combo box must not act on it a second time.
    if (Key == 0) return;
    TDBComboBoxVz::KeyDown(Key, Shift);
}

// With the list closed the row sees each character first. With it open only Ctrl+Space goes there,
// and the rest is left to the combo box. Key brings no shift state, so the Ctrl key is asked of
// Qt.
void TInplaceFilterEditVz::KeyPress(Char& Key) {
    if (!ListVisible() || (Key == u' ' && (QApplication::keyboardModifiers() & Qt::ControlModifier)))
        if (FFilterRow) {
            TShiftState shift;
            if (QApplication::keyboardModifiers() & Qt::ControlModifier) shift.Include(ssCtrl);
            FFilterRow->FilterEditorKeyPress(Key, shift);
        }
    if (Key.isNull()) return;
    TDBComboBoxVz::KeyPress(Key);
}

// Shows one thing and stands for another: with the value 7 and the text "Paris", InternalGetValue
// returns 7 until the text is changed by other means. A null value is not held, and the combo
// box's own value counts then.
void TInplaceFilterEditVz::SetValueAndEditText(const Variant& AValue, const String& AText) {
    FValueHeld = !VarIsNull(AValue);
    FValue = AValue;
    // Setting the text calls Change, which would drop the value just stored; the flag prevents
    // that. The former state is restored, not simply false, so a nested call does not end the
    // outer one's protection.
    const bool was = FSettingValue;
    FSettingValue = true;
    try {
        SetText(AText);
    } catch (...) {
        FSettingValue = was;
        throw;
    }
    FSettingValue = was;
}

Variant TInplaceFilterEditVz::InternalGetValue() const {
    return FValueHeld ? FValue : TDBComboBoxVz::InternalGetValue();
}

void TInplaceFilterEditVz::Change() {
    // A text typed or put in over the shown keys stands for itself.
    if (!FSettingValue) FValueHeld = false;
    TDBComboBoxVz::Change();
    // The row is told last, when the held value has been settled and the combo box has dealt with
    // the change.
    if (FFilterRow) FFilterRow->FilterEditorTextChanged();
}

// The combo box's answer is dropped: the wheel is reported as handled even if it changed nothing.
bool TInplaceFilterEditVz::DoMouseWheel(TShiftState Shift, int WheelDelta, TPoint MousePos) {
    TDBComboBoxVz::DoMouseWheel(Shift, WheelDelta, MousePos);
    return true;
}

// Answers the dialog-code query without asking the combo box. Arrows and characters always come to
// the editor; Tab does so only when it moves between cells, and otherwise keeps its usual job of
// moving the focus.
void TInplaceFilterEditVz::Dispatch(TMessage& Message) {
    if (Message.Msg == WM_GETDLGCODE) {
        Message.Result = DLGC_WANTARROWS | DLGC_WANTCHARS;
        if (FFilterRow && FFilterRow->TabsMove()) Message.Result |= DLGC_WANTTAB;
        return;
    }
    TDBComboBoxVz::Dispatch(Message);
}

// Out of line: each class's vtable and typeinfo have their home in this library.
IDBGridTitleFilterFormVz::~IDBGridTitleFilterFormVz() = default;

// The data grid's filter row as the user edits it: the editor that sits over a filter cell (a
// combo box whose list holds the column's commands and values with check boxes) and the item
// objects of that list. Which cell is edited and the keys that move between cells are the filter
// row object's (filterrowfeaturevz.h); applying and clearing are the grid's.
#pragma once

#include "grid/base/listboxvz.h"
#include "grid/dbmodel/columnfilterhostvz.h"
#include "grid/editors/dbcomboboxvz.h"

#include <functional>
#include <vector>

class TCustomDBGridVz;
class TDBGridFilterRowVz;
class TColumnVz;
class TGridDataGroupLevelVz;
enum TSortMarkerVz : int;

// An item of a filter list: it finds the column (and the group level) the list belongs to.
class TDBGridFilterPopupListboxItemVz : public TPopupListboxItemVz, public ISTFilterListItemVz {
    SDELKA_CLASS(TDBGridFilterPopupListboxItemVz, TPopupListboxItemVz)
protected:
    TDBGridFilterPopupListboxItemVz() = default;
    ~TDBGridFilterPopupListboxItemVz() override = default;

public:
    bool IsDataItem() override { return false; }
    bool IsDataItem() const override { return const_cast<TDBGridFilterPopupListboxItemVz*>(this)->IsDataItem(); }
    // The column whose filter list Listbox shows, nil when none.
    virtual TColumnVz* GetColumn(TCustomListboxVz* Listbox);
    // The group level whose title list Listbox shows, nil when none.
    virtual TGridDataGroupLevelVz* GetGroupLevel(TCustomListboxVz* Listbox);
    // The filter row the list belongs to, nil when none.
    static TDBGridFilterRowVz* FilterRowOfListbox(TCustomListboxVz* Listbox);

protected:
    // Room at the left of each item: a check box's width and 2 pixels.
    static int LeftMargin();
    // Fills the item and writes Text right of the left margin; answers the margin's rectangle.
    static TRect DrawItemText(TCustomListboxVz* Sender, const TRect& ARect, TGridDrawState State, const String& Text,
                              bool Pressed = false);
};

// A separator line.
class TPopupListboxItemVzLine : public TDBGridFilterPopupListboxItemVz {
    SDELKA_CLASS(TPopupListboxItemVzLine, TDBGridFilterPopupListboxItemVz)
protected:
    TPopupListboxItemVzLine() = default;
    ~TPopupListboxItemVzLine() override = default;

public:
    void DrawItem(TCustomListboxVz* Sender, int Index, const TRect& ARect, TGridDrawState State) override;
    bool CloseOnExecute(TCustomListboxVz*, int) override { return false; }
    void ListboxMouseUp(TCustomListboxVz*, int, bool& IsCloseListbox, TMouseButton, TShiftState) override {
        IsCloseListbox = false;
    }
};

// Sorts the column (or the group level) by its marker.
class TPopupListboxItemVzSort : public TDBGridFilterPopupListboxItemVz {
    SDELKA_CLASS(TPopupListboxItemVzSort, TDBGridFilterPopupListboxItemVz)
protected:
    explicit TPopupListboxItemVzSort(TSortMarkerVz ASortState) : FSortState(ASortState) {}
    ~TPopupListboxItemVzSort() override = default;

public:
    TSortMarkerVz SortState() const { return FSortState; }
    void DrawItem(TCustomListboxVz* Sender, int Index, const TRect& ARect, TGridDrawState State) override;
    void Execute(TCustomListboxVz* Sender, int Index, const TPoint& Pos, TShiftState Shift) override;

private:
    TSortMarkerVz FSortState;
};

enum TPopupListboxItemVzSpecType {
    ptFilterSpecItemClearFilter, ptFilterSpecItemAll, ptFilterSpecItemEmpties, ptFilterSpecItemNotEmties,
    ptFilterSpecItemDialog, ptFilterApply
};

// A command: clear the filters, all, empty, not empty, the condition dialog, apply.
class TPopupListboxItemVzSpec : public TDBGridFilterPopupListboxItemVz {
    SDELKA_CLASS(TPopupListboxItemVzSpec, TDBGridFilterPopupListboxItemVz)
protected:
    explicit TPopupListboxItemVzSpec(TPopupListboxItemVzSpecType AType) : FType(AType) {}
    ~TPopupListboxItemVzSpec() override = default;

public:
    TPopupListboxItemVzSpecType Type() const { return FType; }
    void DrawItem(TCustomListboxVz* Sender, int Index, const TRect& ARect, TGridDrawState State) override;
    void Execute(TCustomListboxVz* Sender, int Index, const TPoint& Pos, TShiftState Shift) override;

private:
    TPopupListboxItemVzSpecType FType;
};

// A value of the column: a click checks or unchecks it, a drag over several sets them all.
class TPopupListboxItemVzData : public TDBGridFilterPopupListboxItemVz {
    SDELKA_CLASS(TPopupListboxItemVzData, TDBGridFilterPopupListboxItemVz)
protected:
    TPopupListboxItemVzData() = default;
    ~TPopupListboxItemVzData() override = default;

public:
    bool IsDataItem() override { return true; }
    bool CloseOnExecute(TCustomListboxVz*, int) override { return false; }
    String GetDisplayText(TCustomListboxVz* Sender, int Index) override;
    void DrawItem(TCustomListboxVz* Sender, int Index, const TRect& ARect, TGridDrawState State) override;
    void MouseDown(TCustomListboxVz* Sender, int Index, const TPoint& Pos, TMouseButton Button,
                   TShiftState Shift) override;
    void MouseMove(TCustomListboxVz* Sender, int Index, const TPoint& Pos, TShiftState Shift) override;
    void MouseUp(TCustomListboxVz* Sender, int Index, const TPoint& Pos, TMouseButton Button,
                 TShiftState Shift) override;
    // The popup list hands its release here: the list stays open.
    void ListboxMouseUp(TCustomListboxVz* Sender, int ItemIndex, bool& IsCloseListbox, TMouseButton Button,
                        TShiftState Shift) override;
    void Execute(TCustomListboxVz* Sender, int Index, const TPoint& Pos, TShiftState Shift) override;
};

// The process's shared item objects (made on first use, freed at exit).
TPopupListboxItemVzLine* STFilterListItemLineVz();
TPopupListboxItemVzSort* STFilterListItemSortVz(TSortMarkerVz State);
TPopupListboxItemVzSpec* STFilterListItemSpecVz(TPopupListboxItemVzSpecType Type);
TPopupListboxItemVzData* STFilterListItemDataVz();

// The filter row's editor: a combo box over the filter cell of one column, owned by the grid.
class TInplaceFilterEditVz : public TDBComboBoxVz {
    SDELKA_CLASS(TInplaceFilterEditVz, TDBComboBoxVz)
protected:
    explicit TInplaceFilterEditVz(TComponent* AOwner);
    ~TInplaceFilterEditVz() override = default;

public:
    // The grid that owns the editor, nil under another owner (filterrowgridvz.cpp).
    TCustomDBGridVz* Grid() const;
    // The filter row the editor works for, given when the row makes it; nil before. The row's
    // grid owns the editor, and the row frees it before it goes.
    TDBGridFilterRowVz* FilterRow() const { return FFilterRow; }
    void SetFilterRow(TDBGridFilterRowVz* Value) { FFilterRow = Value; }
    TColumnVz* Column() const { return FColumn; }
    void SetColumn(TColumnVz* Value) { FColumn = Value; }
    void DropDown(TEditButtonVz* AEditButton = nullptr) override;
    void CloseUp(bool Accept) override;
    void SelectNextValue(bool IsPrior) override;
    // The filter's column, or nil when the column has none.
    TSTColumnFilterVz* ColumnFilter() const;
    // Sets the value and the text shown for it together: a filter on the keys of a list holds
    // the keys and shows their texts. A Null value holds nothing: the value is the
    // text again, as it is once the text is typed over.
    void SetValueAndEditText(const Variant& AValue, const String& AText);

    // The list takes the grid's colour and font.
    TColor GetListColor() override;
    TFont* GetListFont() override;

protected:
    Variant InternalGetValue() const override;
    bool ProcessSearchKey(const String&) override { return false; }
    void UpdateItemIndex() override {}
    void UpdateListItemIndex() override {}
    void KeyDown(Word& Key, TShiftState Shift) override;
    void KeyPress(Char& Key) override;
    // Each change of the text reaches the grid, which takes it as the column's condition.
    void Change() override;
    bool DoMouseWheel(TShiftState Shift, int WheelDelta, TPoint MousePos) override;
    // The editor keeps the arrows, and Tab when the grid moves by it.
    void Dispatch(TMessage& Message) override;

private:
    TColumnVz* FColumn = nullptr;
    TDBGridFilterRowVz* FFilterRow = nullptr;
    Variant FValue;
    bool FValueHeld = false;
    bool FSettingValue = false;
};

// The form a title's filter button opens, as the grid sees it: the grid hands it the column, fills
// its base list with the column's values and marks the ones the filter selects; OK makes the ticked
// values the column's filter. The grid add-ons make the form (it also offers the drop-down form
// protocol) and set the routine at start-up; without it the button opens nothing.
class IDBGridTitleFilterFormVz {
public:
    virtual ~IDBGridTitleFilterFormVz();
    virtual void SetTitleFilterColumn(TColumnVz* Column) = 0;
    virtual TStrings* TitleFilterBaseList() = 0;
    // Prepares the shown list from the base list (every tick cleared).
    virtual void TitleFilterInitList() = 0;
    virtual std::vector<bool>& TitleFilterChecks() = 0;
};
using TDBGridTitleFilterFormRoutineVz = std::function<TCustomForm*()>;
extern TDBGridTitleFilterFormRoutineVz& DBGridTitleFilterFormRoutine;

// The custom filter dialog of the add-ons for a column; true when it closed with OK. Set by the
// add-ons at start-up; unset, "(Условие...)" only keeps the edited text.
using TDBGridSimpleFilterDialogRoutineVz = std::function<bool(TColumnVz* Column)>;
extern TDBGridSimpleFilterDialogRoutineVz& DBGridSimpleFilterDialogRoutine;

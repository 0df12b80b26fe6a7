// The axis grid's in-place editor: loading from the bar, the edit style and its list, the pick list
// and the MRU list, keys, completion, the clipboard and the edit buttons.
#include "grid/axis/dbaxisgridinplacevz.h"
#include "grid/axis/columndropdownboxvz.h"

#include "grid/axis/axisbarsvz.h"
#include "grid/axis/axisgridroutinesvz.h"
#include "grid/axis/dbaxisgridvz.h"
#include "grid/base/buttonpaintvz.h"
#include "grid/base/dropdownparamsvz.h"
#include "grid/base/listboxvz.h"
#include "grid/base/mrulistvz.h"
#include "grid/base/popupformvz.h"
#include "grid/base/specrowvz.h"
#include "grid/base/toolsvz.h"
#include "grid/base/vizevmanagervz.h"
#include "grid/core/valueutilsvz.h"
#include "platform/db/datasource.h"
#include "platform/db/db.h"
#include "platform/db/fields.h"
#include "platform/gui/clipbrd.h"
#include "platform/gui/dialogs.h"
#include "platform/gui/forms.h"
#include "platform/gui/imaging.h"
#include "platform/gui/menus.h"
#include "platform/gui/messages.h"
#include "platform/gui/shortcuts.h"
#include "platform/rtl/dateutils.h"
#include "platform/rtl/formatsettings.h"
#include "platform/rtl/sysutils.h"

#include <QPlainTextEdit>
#include <QTextDocument>
#include <QTextOption>

#include <algorithm>

namespace {

bool IsListBarType(TAxisBarVzType T) {
    return T == ctPickList || T == ctLookupField || T == ctKeyPickList || T == ctDataList;
}

bool IsNumericField(TField* F) { return F && dynamic_cast<TNumericField*>(F); }

}  // namespace

// ================================================================================================
// The text control

TDBAxisGridnplaceEditCoreControl::TDBAxisGridnplaceEditCoreControl(TComponent* AOwner)
    : GridsVz::TInplaceEditCoreControl(AOwner) {}

TDBAxisGridInplaceEdit* TDBAxisGridnplaceEditCoreControl::ParentEdit() const {
    return static_cast<TDBAxisGridInplaceEdit*>(GridsVz::TInplaceEditCoreControl::ParentEdit());
}

TAxisBarVz* TDBAxisGridnplaceEditCoreControl::AxisBar() const {
    return ParentEdit() ? ParentEdit()->AxisBar() : nullptr;
}

bool TDBAxisGridnplaceEditCoreControl::RouteListKey(bool IsChar, Word& Key, TShiftState Shift) {
    TDBAxisGridInplaceEdit* e = ParentEdit();
    if (!e) return false;
    const TEditStyle st = e->FEditStyle;
    const bool listStyle = IsLookupEditStyleVz(st) || IsPickListEditStyleVz(st) || IsCalendarEditStyleVz(st);
    if (listStyle || e->IsCalculatorStyle()) {
        e->ListKeyDown(Key, IsChar ? TShiftState() : Shift);
        if (Key == 0) return true;
        if (IsChar && Key >= 32 && !e->FListVisible && AxisBar() && AxisBar()->AutoDropDown()) e->DropDown();
        // Keys that move in an open list go to the list; the text follows its selected item.
        const bool move = ((Key == VK_PRIOR || Key == VK_NEXT || Key == VK_UP || Key == VK_DOWN) &&
                           !Shift.Contains(ssShift)) ||
                          ((Key == VK_END || Key == VK_HOME) && Shift.Contains(ssCtrl));
        const bool dataList = e->FDataList && e->FActiveList == e->FDataList->ListControl();
        const bool pickList = e->FPickList && e->FActiveList == e->FPickList;
        if (!IsChar && move && e->FListVisible && (dataList || pickList)) {
            Word k = Key;
            String item;
            bool chosen = false;
            if (dataList) {
                e->FDataList->ListKeyDown(k, Shift);
                item = e->FDataList->SelectedItem();
                chosen = e->FDataList->KeySelected();
            } else {
                e->FPickList->ListGrid()->DoKeyDown(k, Shift);
                const int i = e->FPickList->ItemIndex();
                chosen = i >= 0 && i < e->FPickList->Items()->Count();
                if (chosen) item = e->FPickList->Items()->Strings(i);
            }
            if (chosen && item != Text()) {
                e->FInternalChange = true;
                try {
                    e->SetText(item);
                } catch (...) {
                    e->FInternalChange = false;
                    throw;
                }
                e->FInternalChange = false;
                e->SelectAll();
            }
            Key = 0;
            return true;
        }
    }
    TMRUListVz* mru = e->FMRUList;
    if (mru && mru->DroppedDown() && e->FMRUListControl) {
        if (!IsChar) {
            const bool move = ((Key == VK_PRIOR || Key == VK_NEXT || Key == VK_UP || Key == VK_DOWN) &&
                               !Shift.Contains(ssAlt)) ||
                              ((Key == VK_END || Key == VK_HOME) && Shift.Contains(ssCtrl));
            if (move) {
                Word k = Key;
                e->FMRUListControl->ListGrid()->DoKeyDown(k, Shift);
                Key = 0;
                return true;
            }
        } else if (Key == 13 || Key == 27) {
            e->CloseUpMRUList(Key == 13);
            Key = 0;
            return true;
        }
    }
    return false;
}

void TDBAxisGridnplaceEditCoreControl::KeyDown(Word& Key, TShiftState Shift) {
    FLastShift = Shift;
    FSwallowChar = false;
    // A list's or a button's handler the key reaches may close the grid's window, freeing the
    // grid and this control with it: the key ends there, taken.
    const TWeakRef<TDBAxisGridnplaceEditCoreControl> self(this);
    if (RouteListKey(false, Key, Shift)) {
        if (self) FSwallowChar = true;
        return;
    }
    if (TDBAxisGridInplaceEdit* e = ParentEdit()) {
        e->FKeyStaysInText = false;
        e->EditKeyDown(Key, Shift);
        if (!self) {
            Key = 0;
            return;
        }
        if (Key == 0) {
            FSwallowChar = true;
            return;
        }
        // An arrow between the lines of a wrapped text moves the caret, not the grid.
        if (e->FKeyStaysInText) {
            e->FKeyStaysInText = false;
            TCustomMaskEdit::KeyDown(Key, Shift);
            return;
        }
    }
    GridsVz::TInplaceEditCoreControl::KeyDown(Key, Shift);
}

void TDBAxisGridnplaceEditCoreControl::SetTextAlignment(TAlignment Value) {
    FTextAlignment = Value;
    ApplyTextAlignment();
}

void TDBAxisGridnplaceEditCoreControl::InitWidget() {
    GridsVz::TInplaceEditCoreControl::InitWidget();
    ApplyTextAlignment();
}

void TDBAxisGridnplaceEditCoreControl::ApplyTextAlignment() {
    const TAlignment Value = FTextAlignment;
    QPlainTextEdit* m = PlainWidget();
    if (!m) return;
    QTextOption o = m->document()->defaultTextOption();
    o.setAlignment(Value == taCenter ? Qt::AlignHCenter : Value == taRightJustify ? Qt::AlignRight : Qt::AlignLeft);
    m->document()->setDefaultTextOption(o);
}

void TDBAxisGridnplaceEditCoreControl::KeyPress(Char& Key) {
    // The character of a key that a list or the editor took at its press goes no further.
    if (FSwallowChar && Key.unicode() < 32) {
        FSwallowChar = false;
        Key = Char();
        return;
    }
    FSwallowChar = false;
    Word k = Key.unicode();
    if (RouteListKey(true, k, FLastShift)) {
        Key = Char();
        return;
    }
    TDBAxisGridInplaceEdit* e = ParentEdit();
    if (e) {
        // An edit handler run as the character puts the record in edit may free the grid, and
        // this edit with it (a window closed by it): the character ends there, taken.
        const TWeakRef<TDBAxisGridnplaceEditCoreControl> self(this);
        e->EditKeyPress(Key);
        if (!self) Key = Char();
        if (Key.isNull()) return;
    }
    const bool backspaceOnEmpty = Key == Char(8) && Text().isEmpty();
    GridsVz::TInplaceEditCoreControl::KeyPress(Key);
    if (e && backspaceOnEmpty && e->FMRUList && e->FMRUList->Active() && e->Visible() && !e->FDroppedDown)
        e->DropDownMRUList();
}

void TDBAxisGridnplaceEditCoreControl::KeyUp(Word& Key, TShiftState Shift) {
    // The grid's key handler may free the grid, and this edit with it: the release ends there.
    const TWeakRef<TDBAxisGridnplaceEditCoreControl> self(this);
    GridsVz::TInplaceEditCoreControl::KeyUp(Key, Shift);
    if (!self) return;
    // The focus stays here while the data list is open: titles clicked in it with Ctrl held are
    // sorted by when Ctrl is let go, which only the editor hears.
    TDBAxisGridInplaceEdit* e = ParentEdit();
    if (e && Key == VK_CONTROL && IsLookupEditStyleVz(e->FEditStyle) && e->FListVisible && e->FDataList &&
        e->FActiveList == e->FDataList->ListControl())
        e->FDataList->ListKeyUp(Key, Shift);
}

void TDBAxisGridnplaceEditCoreControl::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
    // The grid's double-click handler may free the grid, and this edit with it: the press ends there.
    const TWeakRef<TDBAxisGridnplaceEditCoreControl> self(this);
    GridsVz::TInplaceEditCoreControl::MouseDown(Button, Shift, X, Y);
    if (!self) return;
    TAxisBarVz* bar = AxisBar();
    if (bar && Button == mbLeft && Shift.Contains(ssDouble) && bar->DblClickNextVal())
        bar->SetNextFieldValue(Shift.Contains(ssShift) ? -1 : 1);
}

bool TDBAxisGridnplaceEditCoreControl::DoMouseWheel(TShiftState Shift, int WheelDelta, TPoint MousePos) {
    TDBAxisGridInplaceEdit* e = ParentEdit();
    if (e && e->FDroppedDown && e->FActiveList) return e->ListMouseWheel(Shift, WheelDelta, MousePos);
    if (e && e->FListVisible) return true;
    return GridsVz::TInplaceEditCoreControl::DoMouseWheel(Shift, WheelDelta, MousePos);
}

void TDBAxisGridnplaceEditCoreControl::Change() {
    TDBAxisGridInplaceEdit* e = ParentEdit();
    // A text taken from an open list is not the grid's text until the list closes accepting it.
    if (e && e->FInternalChange) {
        TCustomMaskEdit::Change();
        return;
    }
    GridsVz::TInplaceEditCoreControl::Change();
    if (!e || e->InternalTextSetting()) return;
    e->UserTextChange();
    e->CheckUserTextChanged();
}

// ================================================================================================
// The editor

TDBAxisGridInplaceEdit::TDBAxisGridInplaceEdit(TComponent* AOwner) : GridsVz::TInplaceEdit(AOwner) {}

TDBAxisGridInplaceEdit::~TDBAxisGridInplaceEdit() = default;

void TDBAxisGridInplaceEdit::AfterConstruction() { GridsVz::TInplaceEdit::AfterConstruction(); }

GridsVz::TInplaceEditCoreControl* TDBAxisGridInplaceEdit::CreateEditCoreControl() {
    return New<TDBAxisGridnplaceEditCoreControl>(this);
}

TDBAxisGridnplaceEditCoreControl* TDBAxisGridInplaceEdit::Core() const {
    return static_cast<TDBAxisGridnplaceEditCoreControl*>(EditCoreControl());
}

TCustomDBAxisGridVz* TDBAxisGridInplaceEdit::AxisGrid() const { return dynamic_cast<TCustomDBAxisGridVz*>(Grid()); }

TAxisBarVz* TDBAxisGridInplaceEdit::AxisBar() const {
    TCustomDBAxisGridVz* g = AxisGrid();
    return g ? g->SelectedBar() : nullptr;
}

bool TDBAxisGridInplaceEdit::IsCalculatorStyle() {
    if (FEditStyle != esDropDown && FEditStyle != esAltDropDown) return false;
    TAxisBarVz* bar = AxisBar();
    return bar && IsNumericField(bar->Field());
}

void TDBAxisGridInplaceEdit::SetWordWrap(bool Value) {
    if (FWordWrap == Value) return;
    FWordWrap = Value;
    // The text control becomes a multi-line one (a new window) and back.
    const bool hadFocus = EditCoreControl()->Focused();
    EditCoreControl()->SetMultiLine(Value);
    if (hadFocus && Visible()) EditCoreControl()->SetFocus();
    Invalidate();
}

// ---- loading ------------------------------------------------------------------------------------

void TDBAxisGridInplaceEdit::UpdateContents() {
    FFixedDownButton = -1;
    TCustomDBAxisGridVz* g = AxisGrid();
    TAxisBarVz* bar = AxisBar();
    if (!g || !bar) {
        SetEditButtonStyle(esSimple);
        FMRUList = nullptr;
        GridsVz::TInplaceEdit::UpdateContents();
        return;
    }
    SetEditButtonStyle(GetAxisBarEditStyleVz(bar));
    SetFont(bar->Font());
    const bool canModify = bar->CanModify(false);
    FLoadedCanModify = canModify;
    TAxisColCellParamsVz* p = g->GetColCellParamsVz();
    bar->FillColCellParams(p);
    g->LoadInplaceEditText(bar);
    // The text loaded (and then typed) belongs to this bar.
    g->RememberInplaceEditBar(bar);
    p->FBackground = bar->Color();
    p->FFont = Font();
    p->FState = TGridDrawState{gdFocused};
    p->FText = g->EditText();
    p->FReadOnly = !canModify;
    g->GetCellParams(bar, Font(), p->FState, p->FBackground);
    if (!g->ComponentState().Contains(csLoading)) bar->GetColCellParams(true, p);
    SetColor(p->FBackground);
    EditCoreControl()->SetColor(p->FBackground);
    FImageIndex = p->FImageIndex;
    // The bar's answer already went through the cell's hooks, so the two differ unless a hook
    // answers differently now: the editor's read-only state is then the cell's, and it decides the
    // cell's editing (the grid may set the text control's own state afterwards).
    FCellReadOnly = p->FReadOnly;
    if (p->FReadOnly != canModify) {
        SetReadOnly(p->FReadOnly);
        FReadOnlyStored = true;
    } else FReadOnlyStored = false;
    SetWordWrap(bar->CurLineWordWrap(g->Row() >= 0 && g->Row() < g->FullRowCount() ? g->RowHeights(g->Row()) : 0));
    // A wrapped text lines up as the cell draws it.
    if (FWordWrap) Core()->SetTextAlignment(p->FAlignment);
    const String text = p->FText;
    SetText(String());
    SetEditMask(bar->GetActualEditMask());
    // The text control cuts a text to its limit: the previous cell's limit must not cut this text.
    SetMaxLength(0);
    SetText(text);
    SetMaxLength(g->GetCellEditMaxLength(g->Col(), g->Row()));
    FMRUList = bar->MRUList();
    // A button held down for a list lets go. One the mouse holds is left as it is: the reload that
    // follows an up-down button's step would make it forget the half it is held on, and its repeat
    // would step the other way.
    if (GetMainButtonAlwaysDown()) SetMainButtonAlwaysDown(false);
    UpdateEditButtons();
    UpdateEditButtonsState();
}

void TDBAxisGridInplaceEdit::SetEditButtonStyle(TEditStyle Value) {
    FEditButtonStyle = Value;
    UpdateEditStyle();
    Invalidate();
}

void TDBAxisGridInplaceEdit::Notification(TComponent* AComponent, TOperation Operation) {
    GridsVz::TInplaceEdit::Notification(AComponent, Operation);
    // The bar that owned the data list went, and its box with it.
    if (Operation == opRemove && FDataList && AComponent == FDataList->ListControl()) {
        if (FActiveList == AComponent) {
            FActiveList = nullptr;
            FListVisible = false;
            FDroppedDown = false;
        }
        FDataList = nullptr;
    }
}

void TDBAxisGridInplaceEdit::UpdateEditStyle() {
    TAxisBarVz* bar = AxisBar();
    if (FEditButtonStyle != esSimple) FEditStyle = FEditButtonStyle;
    else {
        const int first = FirstVisibleButtonIndex();
        if (first < 0) FEditStyle = esSimple;
        else if (bar) {
            TField* f = bar->Field();
            switch (FButtons[first].EditButton->Style()) {
            case ebsDropDownVz:
            case ebsAltDropDownVz:
                if (!f) break;
                if (bar->LookupParams()->LookupIsSetUp()) {
                    TCustomDBAxisGridVz* g = AxisGrid();
                    std::vector<TField*> keys = bar->LookupParams()->KeyFields();
                    bool ok = !keys.empty() && g && !g->ReadOnly() && g->DataLink()->Active() &&
                              !g->DataLink()->ReadOnly() &&
                              (!bar->ReadOnly() || !bar->AssignedValues().Contains(cvReadOnly));
                    for (TField* k : keys) ok = ok && k->CanModify();
                    if (ok) FEditStyle = esLookupDataList;
                } else if (bar->HasPickListItems() && !bar->ReadOnly()) FEditStyle = esPickList;
                else if ((f->DataType() == ftDate || f->DataType() == ftDateTime || f->DataType() == ftTimeStamp ||
                          f->DataType() == ftTime) &&
                         !bar->ReadOnly())
                    FEditStyle = esDateCalendar;
                else FEditStyle = esSimple;
                break;
            case ebsEllipsisVz: FEditStyle = esEllipsis; break;
            case ebsUpDownVz: FEditStyle = esUpDown; break;
            case ebsAltUpDownVz: FEditStyle = esAltUpDown; break;
            default: break;
            }
        }
    }
    // The list of the style: the pick list is the editor's own; the data list, the calendar and the
    // calculator come from the layers above, through their registrations.
    if (IsLookupEditStyleVz(FEditStyle)) {
        // The bar's own list box: the one a program reaches through the bar. An open list stays
        // the one it is.
        IAxisGridDataListVz* list = bar ? bar->DataListBox() : nullptr;
        if (list != FDataList && !FListVisible) {
            if (FDataList) {
                FDataList->OnMouseCloseUp = nullptr;
                FDataList->OnDataGone = nullptr;
                FDataList->ListControl()->RemoveFreeNotification(this);
            }
            FDataList = list;
            if (FDataList) {
                FDataList->ListControl()->SetVisible(false);
                // The bar's list box may outlive the editor: the handler goes with the editor.
                FDataList->OnMouseCloseUp = BoundTo(this, [this](bool Accept) { CloseUp(Accept); });
                FDataList->OnDataGone = BoundTo(this, [this] { CloseUp(false); });
                FDataList->ListControl()->FreeNotification(this);
            }
        }
        FActiveList = FDataList ? FDataList->ListControl() : nullptr;
    } else if (IsCalendarEditStyleVz(FEditStyle)) {
        TWinControlClass cls = GetViZevManager()->PopupDateTimePickerClass();
        if (FPopupMonthCalendar && FPopupMonthCalendar->ClassType() != cls && !FListVisible) {
            TWinControl* old = FPopupMonthCalendar;
            FPopupMonthCalendar = nullptr;
            old->Free();
        }
        if (!FPopupMonthCalendar && cls) FPopupMonthCalendar = static_cast<TWinControl*>(cls->CreateComponent(this));
        FActiveList = Picker() ? FPopupMonthCalendar : nullptr;
    } else if (IsCalculatorStyle()) {
        FActiveList = GetPopupCalculator() ? FPopupCalculator : nullptr;
    } else if (IsPickListEditStyleVz(FEditStyle)) {
        if (!FPickList) {
            FPickList = New<TPopupListboxFormVz>(this);
            FPickList->SetVisible(false);
            FPickList->OnMouseUp = [this](TObject* S, TMouseButton B, TShiftState Sh, int X, int Y) {
                PickListMouseUp(S, B, Sh, X, Y);
            };
            FPickList->ListGrid()->SetCtl3D(true);
        }
        FPickList->ListGrid()->SetImageList(bar ? bar->ImageList() : nullptr);
        FActiveList = FPickList;
    } else FActiveList = nullptr;
}

TRect TDBAxisGridInplaceEdit::CalcEditRect() {
    TCustomDBAxisGridVz* g = AxisGrid();
    TAxisBarVz* bar = AxisBar();
    const bool flat = g && g->Flat();
    TRect r(g ? g->GetCellEditorLeftOffset() : 2, flat ? 1 : 2, Width() - 2, flat ? Height() - 1 : Height());
    if (r.Bottom > Height() - 2 && r.Bottom - r.Top > 4) r.Bottom = Height() - 2;
    // A wrapped text breaks its lines where the cell does: the cell's text runs to its right edge.
    if (FWordWrap) r.Right = Width();
    if (FButtonsWidth > 0) {
        if (g && g->UseRightToLeftAlignment()) r.Left += FButtonsWidth;
        else r.Right -= FButtonsWidth;
    }
    if (bar && bar->ImageList() && bar->ShowImageAndText()) {
        if (g && g->UseRightToLeftAlignment()) r.Right -= bar->ImageList()->Width() + 5;
        else r.Left += bar->ImageList()->Width() + 5;
    }
    if (r.Right < r.Left) r.Right = r.Left;
    return r;
}

TRect TDBAxisGridInplaceEdit::GetEditCoreRect() { return CalcEditRect(); }

void TDBAxisGridInplaceEdit::BoundsChangedCore() {
    // The buttons first: the text's rectangle leaves their width free.
    UpdateEditButtons();
    UpdateEditButtonsState();
    UpdateEditStyle();
    GridsVz::TInplaceEdit::BoundsChangedCore();
}

void TDBAxisGridInplaceEdit::Paint() {
    GridsVz::TInplaceEdit::Paint();
    TAxisBarVz* bar = AxisBar();
    if (!bar || !bar->ImageList() || !bar->ShowImageAndText() || FImageIndex < 0) return;
    const int w = bar->ImageList()->Width();
    TCustomDBAxisGridVz* g = AxisGrid();
    const int x = g && g->UseRightToLeftAlignment() ? ClientWidth() - w - 2 : 2;
    DrawImageCenteredVz(Canvas(), TRect(x, 0, x + w, ClientHeight()), bar->ImageList(), FImageIndex, false);
}

void TDBAxisGridInplaceEdit::UpdateImageIndex() {
    TAxisBarVz* bar = AxisBar();
    if (!bar || !bar->ImageList()) return;
    int i = -1;
    TField* f = bar->Field();
    if (!bar->HasPickListItems()) i = GetFieldIntegerValueVz(f, -1);
    else i = bar->PickList()->IndexOf(Text());
    if (i == -1) i = bar->NotInKeyListIndex();
    if (i != FImageIndex) {
        FImageIndex = i;
        Invalidate();
    }
}

void TDBAxisGridInplaceEdit::Hide() {
    CloseUp(false);
    CloseUpMRUList(false);
    GridsVz::TInplaceEdit::Hide();
}

void TDBAxisGridInplaceEdit::EditCoreKillFocus() {
    GridsVz::TInplaceEdit::EditCoreKillFocus();
    TCustomDBAxisGridVz* g = AxisGrid();
    if (!g) return;
    if (g->ContainsFocus() != g->FSelectionActive) g->SelectionActiveChanged();
    // The lists never take the focus: losing it closes them.
    if (!g->InternalFocusResetting() && FListVisible && !FVisibleListWantFocus) CloseUp(false);
    if (FMRUList && FMRUList->DroppedDown()) CloseUpMRUList(false);
}

void TDBAxisGridInplaceEdit::Dispatch(TMessage& Message) {
    if (Message.Msg == CM_CANCELMODE) {
        GridsVz::TInplaceEdit::Dispatch(Message);
        auto* sender = reinterpret_cast<TControl*>(Message.LParam);
        auto within = [](TControl* C, TWinControl* Parent) {
            for (TControl* c = C; c; c = c->Parent())
                if (c == Parent) return true;
            return false;
        };
        if (sender && !within(sender, this)) {
            if (FActiveList && !within(sender, FActiveList)) CloseUp(false);
            if (FMRUListControl && !within(sender, FMRUListControl)) CloseUpMRUList(false);
        }
        return;
    }
    GridsVz::TInplaceEdit::Dispatch(Message);
}

void TDBAxisGridInplaceEdit::GetEditorValue(Variant& Value) { Value = Variant(Text()); }

void TDBAxisGridInplaceEdit::SetEditorValue(const Variant& Value) {
    SetText(VarToStr(Value));
    if (TAxisBarVz* bar = AxisBar()) bar->SetValueAsText(Text());
}

void TDBAxisGridInplaceEdit::UserTextChange() {
    FUserTextChanged = true;
    UpdateImageIndex();
}

bool TDBAxisGridInplaceEdit::ListMouseWheel(TShiftState Shift, int WheelDelta, TPoint MousePos) {
    if (!FActiveList) return false;
    if (FActiveList == FPickList) return FPickList->ListGrid()->WheelFromOwner(Shift, WheelDelta, MousePos);
    return false;
}

// ---- the lists ----------------------------------------------------------------------------------

IPopupDateTimePickerVz* TDBAxisGridInplaceEdit::Picker() const {
    return dynamic_cast<IPopupDateTimePickerVz*>(FPopupMonthCalendar);
}

IPopupCalculatorVz* TDBAxisGridInplaceEdit::GetPopupCalculator() {
    if (!FPopupCalculator)
        if (TWinControlClass cls = GetViZevManager()->PopupCalculatorClass())
            FPopupCalculator = static_cast<TWinControl*>(cls->CreateComponent(this));
    return dynamic_cast<IPopupCalculatorVz*>(FPopupCalculator);
}

void TDBAxisGridInplaceEdit::DropDown() {
    if (FListVisible || !FActiveList) return;
    TCustomDBAxisGridVz* g = AxisGrid();
    TAxisBarVz* bar = AxisBar();
    if (!g || !bar) return;
    FVisibleListWantFocus = false;
    const TDropDownAlign align = UseRightToLeftAlignment() ? daRight : daLeft;
    if (FDataList && FActiveList == FDataList->ListControl()) {
        TDataSet* list = bar->ListDataSet();
        if (!list || !list->Active()) return;  // a closed list has nothing to choose from
        TAxisGridDataListSetupVz setup;
        setup.ListDataSet = list;
        if (FEditStyle == esDataList || FEditStyle == esAltDataList) {
            // A data list offers the values of its list field: the key is the text itself.
            setup.KeyFieldNames = bar->GetDropDownBoxListField();
            const String shown = bar->DropDownBox()->ListFieldNames();
            setup.ListFieldNames = shown.isEmpty() ? setup.KeyFieldNames : shown;
        } else {
            // The bar's display fields are the list's columns (the lookup's display field until set).
            setup.KeyFieldNames = bar->LookupParams()->LookupKeyFieldNames();
            setup.ListFieldNames = bar->LookupDisplayFields();
        }
        setup.KeyValue = g->EditKeyValue();
        setup.SpecRow = bar->DropDownSpecRow();
        setup.Font = Font();
        setup.Color = Color();
        int rows = static_cast<int>(bar->DropDownRows());
        if (list->IsSequenced() && list->RecordCount() > 0) rows = std::min(rows, list->RecordCount());
        setup.Rows = std::max(1, rows);
        setup.ShowTitles = bar->DropDownShowTitles();
        setup.SizeGripAlwaysShow = bar->DropDownSizing();
        setup.Box = bar->DropDownBox();
        // -1: as wide as the columns need; 0: the editor's width; never narrower than the editor.
        setup.Width = std::max(Width(), bar->DropDownWidth());
        setup.FitColumns = bar->DropDownWidth() == -1;
        FDataList->Prepare(setup);
        TWinControl* l = FActiveList;
        const TPoint pos = CalcDropDownPosForControlVz(this, l, align);
        l->SetBounds(pos.X, pos.Y, l->Width(), l->Height());
        l->Show();
    } else if (FPopupMonthCalendar && FActiveList == FPopupMonthCalendar) {
        IPopupDateTimePickerVz* picker = Picker();
        TField* f = bar->Field();
        picker->SetTimeUnits(GetBarDateTimeElementsVz(bar));
        picker->SetPickerFont(Font());
        FVisibleListWantFocus = picker->GetWantFocus();
        FPopupMonthCalendar->HandleNeeded();
        picker->UpdatePickerSize();
        const TDateTime start = !f || f->IsNull() ? Date() : f->AsDateTime();
        const TPoint pos = CalcDropDownPosForControlVz(this, FPopupMonthCalendar, align);
        FListVisible = true;
        FDroppedDown = true;
        picker->ShowPicker(
            pos, [this](TObject*, bool Accept, TObject*) { CloseUpFromPopup(Accept); }, this, start);
    } else if (FPopupCalculator && FActiveList == FPopupCalculator) {
        IPopupCalculatorVz* calc = GetPopupCalculator();
        // A text that is not yet a number ("-", "1e") starts the calculator at 0.
        calc->SetValue(Variant(CalculatorStartValueVz(Text())));
        calc->SetFlat(g->Flat());
        SetSelLength(0);
        FPopupCalculator->HandleNeeded();
        calc->SetFlat(g->Flat());
        calc->SetCurTextHeight(Variant(GetFontTextHeightVz(nullptr, Font(), true)));
        FVisibleListWantFocus = calc->WantFocus();
        const TPoint pos = CalcDropDownPosForControlVz(this, FPopupCalculator, align);
        FListVisible = true;
        FDroppedDown = true;
        calc->Show(pos, [this](TObject*, bool Accept) { CloseUpFromPopup(Accept); });
    } else if (FActiveList == FPickList) {
        TPopupListboxFormVz* l = FPickList;
        l->SetInternalResizing(true);
        l->SetColor(Color());
        l->SetFont(Font());
        l->ListGrid()->SetColor(Color());
        l->ListGrid()->SetFont(Font());
        const int h = l->GetTextHeight();
        l->SetItemHeight(h);
        TStrings* items = l->Items();
        items->Clear();
        TStrings* pick = bar->PickList();
        FPickListKeyed = bar->HasKeyListItems();
        const int n = FPickListKeyed ? std::min(bar->KeyList()->Count(), pick->Count()) : pick->Count();
        for (int i = 0; i < n; ++i) items->AddObject(pick->Strings(i), pick->Objects(i));
        const int rows = std::max(1, std::min(n, static_cast<int>(bar->DropDownRows())));
        int width = bar->DropDownWidth() > 0 ? bar->DropDownWidth() : Width();
        TCanvas* measure = g->AxisGridCanvas();
        measure->Font()->Assign(Font());
        int widest = 0;
        for (int i = 0; i < n; ++i) widest = std::max(widest, measure->TextWidth(items->Strings(i)));
        width = std::max(width, widest + 4 + l->GetBorderSize());
        l->SetBounds(l->Left(), l->Top(), width, rows * h + l->GetBorderSize());
        int sel;
        TField* f = bar->Field();
        if (f && f->IsNull()) sel = -1;
        else if (bar->HasKeyListItems()) sel = bar->KeyList()->IndexOf(VarToStr(g->EditKeyValue()));
        else sel = items->IndexOf(Text());
        l->SetItemIndex(sel < n ? sel : -1);
        const TPoint pos = CalcDropDownPosForControlVz(this, l, UseRightToLeftAlignment() ? daRight : daLeft);
        l->SetBounds(pos.X, pos.Y, l->Width(), l->Height());
        l->Show();
        // The bar lets the user size its list by a grip shown even without scroll bars.
        l->ListGrid()->SetSizeGripAlwaysShow(bar->DropDownSizing());
        l->SetInternalResizing(false);
        l->SetSizeGripResized(false);
    }
    CloseUpMRUList(false);
    FListVisible = true;
    g->NoteEditorRecord();
    Invalidate();
    if (!FVisibleListWantFocus && g->Focused() == false && Focused() == false && g->CanFocus()) {
        // The grid's OnEnter handler may free the grid, and this editor with it: the drop-down
        // ends there.
        const TWeakRef<TDBAxisGridInplaceEdit> self(this);
        g->InternalSetFocus(EditCoreControl());
        if (!self) return;
    }
    const int first = FirstVisibleButtonIndex();
    if (first >= 0) FButtons[first].Control->SetAlwaysDown(true);
    FDroppedDown = true;
}

// The calendar or the calculator closes itself: the value it hands back is written, and a handler
// of that write (or of the record's edit) may free the grid, and this editor with it.
void TDBAxisGridInplaceEdit::CloseUpFromPopup(bool Accept) {
    const TWeakRef<TDBAxisGridInplaceEdit> self(this);
    FClosingFromPopup = true;
    try {
        CloseUp(Accept);
    } catch (...) {
        if (self) FClosingFromPopup = false;
        throw;
    }
    if (self) FClosingFromPopup = false;
}

void TDBAxisGridInplaceEdit::CloseUp(bool Accept) {
    if (!FListVisible || !FDroppedDown) return;
    TCustomDBAxisGridVz* g = AxisGrid();
    TAxisBarVz* bar = AxisBar();
    if (!g || !bar) return;
    // The grid reloads the editor under an open list: the list stays open, its button held and
    // the next close-up (a key, a click) closing it.
    if (FLockCloseList) return;
    Variant key = Variant::Null();
    FDroppedDown = false;
    const int first = FirstVisibleButtonIndex();
    if (first >= 0) FButtons[first].Control->SetAlwaysDown(false);
    const bool dataList = FDataList && FActiveList == FDataList->ListControl();
    const bool calendar = FPopupMonthCalendar && FActiveList == FPopupMonthCalendar;
    const bool calculator = FPopupCalculator && FActiveList == FPopupCalculator;
    bool selected = false;
    bool pickKeyed = false;
    bool pickRefused = false;
    String item;
    if (dataList) {
        key = FDataList->KeyValue();
        selected = FDataList->KeySelected();
        item = FDataList->SelectedItem();
        int rows = 0, width = 0;
        if (FDataList->Resized(rows, width)) {
            bar->SetDropDownRows(static_cast<unsigned>(std::max(1, rows)));
            bar->SetDropDownWidth(width);
        }
        String cells;
        if (FDataList->SpecRowCellsMoved(cells)) bar->DropDownSpecRow()->SetCellsText(cells);
    } else if ((calendar || calculator) && !FClosingFromPopup) {
        // Told to close from here (a key, the focus gone): the popup's own close-up comes back in
        // with FDroppedDown already cleared and does nothing.
        if (calendar) Picker()->ClosePicker();
        else GetPopupCalculator()->Hide();
    }
    if (FActiveList == FPickList && FPickList) {
        const int i = FPickList->ItemIndex();
        pickKeyed = bar->HasKeyListItems();
        // The list shows the items as they were when it opened: once its bar's lists changed, an
        // item that stood for a key, or is to stand for one, may name another key or none, and
        // nothing is taken. A plain text is taken as it is.
        const bool plain = !pickKeyed && !FPickListKeyed;
        if (i >= 0 && i < FPickList->Items()->Count()) {
            if (plain) key = Variant(FPickList->Items()->Strings(i));
            else if (PickItemIsCurrent(i)) key = Variant(bar->KeyList()->Strings(i));
            else pickRefused = true;
        }
        if (FPickList->SizeGripResized() && FPickList->ItemHeight() > 0) {
            bar->SetDropDownRows(static_cast<unsigned>(FPickList->ClientHeight() / FPickList->ItemHeight()));
            bar->SetDropDownWidth(FPickList->Width());
        }
    }
    if (FActiveList) FActiveList->SetVisible(false);
    FListVisible = false;
    if (dataList) FDataList->Release();
    Invalidate();
    if (!Accept || pickRefused) {
        // The text the grid held before the list opened.
        if (FActiveList == FPickList || dataList) SetText(g->EditText());
        if (dataList) ApplyListAutoFilter(String());
        return;
    }
    if (dataList) {
        // A handler the write reaches may close the grid's window, freeing the grid and this
        // editor with it.
        const TWeakRef<TDBAxisGridInplaceEdit> self(this);
        try {
            AcceptDataList(key, selected, item);
        } catch (...) {
            if (self) ApplyListAutoFilter(String());
            throw;
        }
        if (self) ApplyListAutoFilter(String());
        return;
    }
    if (calendar) {
        AcceptCalendar();
        return;
    }
    if (calculator) {
        AcceptCalculator();
        return;
    }
    if (FActiveList != FPickList || !FPickList || VarIsNull(key)) return;
    // An item the field refuses takes back the edit the choice began, and leaves the grid holding
    // what it held before: nothing of the refused item is pending for the record's post.
    TBarWriteScopeVz scope(g->DataLink() ? g->DataLink()->DataSet() : nullptr, g->DataLink(), g);
    const TWeakRef<TComponent> grid(g);
    const Variant heldKey = g->EditKeyValue();
    const String heldText = g->EditText();
    if (!g->TryEditSelectedField()) return;
    const int i = FPickList->ItemIndex();
    if (!pickKeyed) {
        SetText(VarToStr(key));
        g->EditText() = Text();
    } else {
        SetText(FPickList->Items()->Strings(i));
        g->EditText() = Text();
        g->EditKeyValue() = key;
    }
    UpdateImageIndex();
    // A write handler may free the grid, and this editor with it.
    const TWeakRef<TDBAxisGridInplaceEdit> self(this);
    try {
        g->UpdateData();
    } catch (...) {
        if (grid) {
            g->EditKeyValue() = heldKey;
            g->EditText() = heldText;
        }
        scope.TakeBack();
        throw;
    }
    if (self) SelectAll();
}

bool TDBAxisGridInplaceEdit::PickListIsCurrent() {
    TAxisBarVz* bar = AxisBar();
    if (!FPickList || !bar || !IsPickListEditStyleVz(GetAxisBarEditStyleVz(bar)) || !bar->HasPickListItems()) return false;
    TStrings* pick = bar->PickList();
    const int n = bar->HasKeyListItems() ? std::min(bar->KeyList()->Count(), pick->Count()) : pick->Count();
    TStrings* items = FPickList->Items();
    if (items->Count() != n) return false;
    for (int i = 0; i < n; ++i)
        if (items->Strings(i) != pick->Strings(i)) return false;
    return true;
}

bool TDBAxisGridInplaceEdit::PickItemIsCurrent(int I) {
    TAxisBarVz* bar = AxisBar();
    if (!FPickList || !bar || I < 0 || I >= FPickList->Items()->Count()) return false;
    if (!IsPickListEditStyleVz(GetAxisBarEditStyleVz(bar)) || !bar->HasPickListItems()) return false;
    if (bar->HasKeyListItems() != FPickListKeyed) return false;
    TStrings* pick = bar->PickList();
    const int n = FPickListKeyed ? std::min(bar->KeyList()->Count(), pick->Count()) : pick->Count();
    return I < n && pick->Strings(I) == FPickList->Items()->Strings(I);
}

bool TDBAxisGridInplaceEdit::TypedNameLeftToNotInList() {
    TAxisBarVz* bar = AxisBar();
    if (!bar || !bar->OnNotInList || !FDataList || FActiveList != FDataList->ListControl()) return false;
    TDBLookupDataVz* lookup = bar->LookupParams();
    const String display = lookup->LookupDisplayFieldName();
    TDataSet* list = bar->ListDataSet();
    if (!lookup->Active() || display.isEmpty() || !list || !list->Active() || !list->FindField(display)) return false;
    return !list->Locate(display, Variant(Text()), TLocateOptions{loCaseInsensitive});
}

void TDBAxisGridInplaceEdit::CloseStalePickList() {
    if (!FListVisible || !FPickList || FActiveList != FPickList || FLockCloseList) return;
    if (!PickListIsCurrent()) CloseUp(false);
}

void TDBAxisGridInplaceEdit::AcceptDataList(const Variant& Key, bool Selected, const String& Item) {
    TCustomDBAxisGridVz* g = AxisGrid();
    TAxisBarVz* bar = AxisBar();
    // A key the data set refuses takes back the edit the choice began, and leaves the grid holding
    // what it held before: nothing of the refused choice is pending for the record's post.
    TBarWriteScopeVz scope(g->DataLink() ? g->DataLink()->DataSet() : nullptr, g->DataLink(), g);
    const TWeakRef<TComponent> grid(g);
    const Variant heldKey = g->EditKeyValue();
    const String heldText = g->EditText();
    if (!FieldsArrayCanModifyVz(bar->LookupParams()->KeyFields()) || !g->TryEditSelectedField() || !bar->CanModify(true))
        return;
    // A key the data set refuses leaves the editor showing what the field still holds, not the
    // item that was not written. A write handler may free the grid, the bar and this editor.
    const TWeakRef<TDBAxisGridInplaceEdit> self(this);
    const std::shared_ptr<bool> barAlive = bar->AliveFlag();
    try {
        if (EditThroughLink()) {
            g->EditKeyValue() = Key;
            if (Selected) g->EditText() = Item;
        }
        if (!self) return;
        if (Selected) SetText(Item);
        SelectAll();
        g->UpdateData();
    } catch (...) {
        if (self && *barAlive) SetText(bar->Field() ? bar->Field()->Text() + u' ' : String(u" "_S));
        if (grid) {
            g->EditKeyValue() = heldKey;
            g->EditText() = heldText;
        }
        scope.TakeBack();
        throw;
    }
}

void TDBAxisGridInplaceEdit::AcceptCalendar() {
    TCustomDBAxisGridVz* g = AxisGrid();
    TAxisBarVz* bar = AxisBar();
    IPopupDateTimePickerVz* picker = Picker();
    if (!picker || !bar->CanModify(true) || !g->TryEditSelectedField()) return;
    if (!EditThroughLink()) return;
    const TDateTime v = picker->GetDateTime();
    const String text = DateTimeToStr(v);
    // A write handler may take the bar away, or free the grid and this editor with it.
    const std::shared_ptr<bool> alive = bar->AliveFlag();
    bar->UpdateDataValues(text, VarFromDateTime(v), false);
    if (!*alive) return;
    SetText(bar->Field() ? bar->Field()->Text() : text);
    g->EditText() = Text();
    SelectAll();
}

void TDBAxisGridInplaceEdit::AcceptCalculator() {
    TCustomDBAxisGridVz* g = AxisGrid();
    TAxisBarVz* bar = AxisBar();
    IPopupCalculatorVz* calc = GetPopupCalculator();
    if (!calc || !bar->CanModify(true) || !g->TryEditSelectedField()) return;
    const Variant v = calc->GetValue();
    switch (v.VType()) {
    case varSmallint: case varInteger: case varSingle: case varDouble: case varCurrency:
        SetText(FloatToStr(v.AsDouble()));
        g->EditText() = Text();
        SelectAll();
        g->UpdateData();
        break;
    default: break;  // the calculator shows "Error": nothing to take back
    }
}

void TDBAxisGridInplaceEdit::PickListMouseUp(TObject*, TMouseButton Button, TShiftState, int X, int Y) {
    if (Button != mbLeft || !FPickList) return;
    const TRect r = FPickList->ListGrid()->ClientRect();
    CloseUp(X >= r.Left && X < r.Right && Y >= r.Top && Y < r.Bottom);
}

// ---- the MRU list -------------------------------------------------------------------------------

TMRUListboxVz* TDBAxisGridInplaceEdit::CreateMRUListControl() {
    TMRUListboxVz* l = New<TMRUListboxVz>(this);
    l->SetVisible(false);
    l->ListGrid()->SetCtl3D(false);
    l->ListGrid()->SetSorted(true);
    l->OnMouseUp = [this](TObject* S, TMouseButton B, TShiftState Sh, int X, int Y) { MRUListMouseUp(S, B, Sh, X, Y); };
    return l;
}

TMRUListboxVz* TDBAxisGridInplaceEdit::GetMRUListControl() {
    if (!FMRUListControl) FMRUListControl = CreateMRUListControl();
    return FMRUListControl;
}

void TDBAxisGridInplaceEdit::FilterMRUItem(const String& Text, bool& Accept) {
    const String typed = this->Text();
    const String head = Text.left(typed.size());
    const bool cs = FMRUList && FMRUList->CaseSensitive();
    Accept = cs ? AnsiCompareStr(head, typed) == 0 : AnsiCompareText(head, typed) == 0;
    // The list's handler hears of the item in the bar's name.
    if (FMRUList && FMRUList->OnFilterItem) FMRUList->OnFilterItem(AxisBar(), Accept);
}

void TDBAxisGridInplaceEdit::DropDownMRUList() {
    if (!FMRUList) return;
    // The list's handlers (filling its items, filtering them, hearing it close up) may free the
    // grid, and this editor and the list with it: the drop-down ends there.
    const TWeakRef<TDBAxisGridInplaceEdit> self(this);
    TMRUListboxVz* l = GetMRUListControl();
    if (!FMRUList->DroppedDown()) FMRUList->PrepareActiveItems();
    if (!self || !FMRUList) return;
    // Filtered into a list of its own, which outlives a handler that frees the editor.
    TStringList filtered;
    FMRUList->FilterItemsTo(&filtered, Text(), [this, &self](const String& Item, bool& Accept) {
        if (self) FilterMRUItem(Item, Accept);
    });
    if (!self || !FMRUList) return;
    l->SetInternalResizing(true);
    l->Items()->Assign(&filtered);
    const int count = l->Items()->Count();
    l->SetItemHeight(l->GetTextHeight());
    const int rows = std::max(1, std::min(count, FMRUList->Rows()));
    TRect tr = CalcEditRect();
    tr = TRect(ClientToScreen(tr.TopLeft()), ClientToScreen(tr.BottomRight()));
    if (FMRUList->DroppedDown()) {
        if (count == 0) {
            l->SetInternalResizing(false);
            CloseUpMRUList(false);
            return;
        }
        l->SetBounds(l->Left(), l->Top(), l->Width(), rows * l->ItemHeight() + l->GetBorderSize());
        const TPoint pos = CalcDropDownPosForRectVz(tr, l, daLeft);
        l->SetBounds(pos.X, pos.Y, l->Width(), l->Height());
    } else if (count > 0) {
        l->SetColor(Color());
        l->SetFont(Font());
        l->SetItemIndex(-1);
        const int w = FMRUList->Width() > 0 && FMRUList->Width() > tr.Width() ? FMRUList->Width() : tr.Width();
        l->SetBounds(l->Left(), l->Top(), w, rows * l->ItemHeight() + l->GetBorderSize());
        const TPoint pos = CalcDropDownPosForRectVz(tr, l, daLeft);
        l->SetBounds(pos.X, pos.Y, l->Width(), l->Height());
        l->Show();
        FMRUList->SetDroppedDown(true);
        if (TCustomDBAxisGridVz* g = AxisGrid()) g->NoteEditorRecord();
        l->SetSizeGripResized(false);
    } else {
        l->SetInternalResizing(false);
        FMRUList->CloseUp(false);
        return;
    }
    l->SetInternalResizing(false);
}

void TDBAxisGridInplaceEdit::AxisBarDeleting(TAxisBarVz* Bar) {
    if (!Bar) return;
    // The open list shows the going bar's values: none of them may be taken into another bar.
    if (FListVisible && AxisGrid() && AxisGrid()->FInplaceEditBar == Bar) DropListOfGoneBar();
    // The button controls stay for the next bar; the bar's buttons go.
    if (!FButtons.empty() && FButtons[0].EditButton == Bar->EditButton())
        for (TButtonEntry& e : FButtons) e.EditButton = nullptr;
    if (FMRUList && FMRUList == Bar->MRUList()) {
        if (FMRUListControl) FMRUListControl->SetVisible(false);
        FMRUList = nullptr;
    }
}

void TDBAxisGridInplaceEdit::DropListOfGoneBar() {
    FDroppedDown = false;
    const int first = FirstVisibleButtonIndex();
    if (first >= 0) FButtons[first].Control->SetAlwaysDown(false);
    const bool dataList = FDataList && FActiveList == FDataList->ListControl();
    // Told to close from here: the popup's own close-up comes back with the list already down.
    if (FPopupMonthCalendar && FActiveList == FPopupMonthCalendar) Picker()->ClosePicker();
    else if (FPopupCalculator && FActiveList == FPopupCalculator) GetPopupCalculator()->Hide();
    if (FActiveList) FActiveList->SetVisible(false);
    FListVisible = false;
    if (dataList) FDataList->Release();
    ReleaseFilteredList(false);
    if (TCustomDBAxisGridVz* g = AxisGrid(); g && (FActiveList == FPickList || dataList)) SetText(g->EditText());
    FActiveList = nullptr;
    Invalidate();
}

void TDBAxisGridInplaceEdit::CloseUpMRUList(bool Accept) {
    if (!FMRUList || !FMRUList->DroppedDown() || !FMRUListControl) return;
    TMRUListboxVz* l = FMRUListControl;
    l->SetVisible(false);
    if (l->SizeGripResized()) {
        FMRUList->SetRows(l->ResizedRowCount());
        FMRUList->SetWidth(l->ResizedWidth());
    }
    FMRUList->SetDroppedDown(false);
    const int i = l->ItemIndex();
    TCustomDBAxisGridVz* g = AxisGrid();
    if (Accept && g && !ReadOnly() && i >= 0 && i < l->Items()->Count() && EditThroughLink()) {
        SetText(l->Items()->Strings(i));
        g->EditText() = Text();
        // A column that writes a key writes the key of the text taken, not the one it had.
        TAxisBarVz* bar = AxisBar();
        if (IsLookupEditStyleVz(FEditStyle)) UpdateEditKeyValue();
        else if (bar && bar->GetBarType() == ctKeyPickList) {
            const int k = bar->LocatePickList(Text(), false);
            g->EditKeyValue() = k >= 0 && k < bar->KeyList()->Count() ? Variant(bar->KeyList()->Strings(k)) : Variant::Null();
        }
        SyncListToEditKey();
        if (Focused()) SelectAll();
    }
}

void TDBAxisGridInplaceEdit::MRUListMouseUp(TObject*, TMouseButton Button, TShiftState, int X, int Y) {
    if (Button != mbLeft || !FMRUListControl) return;
    const TRect r = FMRUListControl->ListGrid()->ClientRect();
    CloseUpMRUList(X >= r.Left && X < r.Right && Y >= r.Top && Y < r.Bottom);
}

void TDBAxisGridInplaceEdit::CheckUserTextChanged() {
    if (!FUserTextChanged || !FMRUList) return;
    FUserTextChanged = false;
    const String empty;
    if (FMRUList->DroppedDown() && Text() == empty) CloseUpMRUList(false);
    else if (FMRUList->Active() && Visible() && !FDroppedDown && Text() != empty) DropDownMRUList();
}

// ---- values -------------------------------------------------------------------------------------

bool TDBAxisGridInplaceEdit::EditThroughLink() {
    TCustomDBAxisGridVz* g = AxisGrid();
    if (!g || !g->DataLink()->Active()) return false;
    // An edit handler may close the grid's window, freeing the grid and this editor with it.
    const TWeakRef<TCustomDBAxisGridVz> grid(g);
    g->DataLink()->Edit();
    if (!grid || !g->DataLink()->Editing()) return false;
    g->DataLink()->SetModified();
    return true;
}

bool TDBAxisGridInplaceEdit::LocateInList(const String& Typed, String& Display, Variant& Key) {
    TAxisBarVz* bar = AxisBar();
    TDataSet* list = bar ? bar->ListDataSet() : nullptr;
    const String field = bar ? bar->GetDropDownBoxListField() : String();
    if (!list || !list->Active() || field.isEmpty()) return false;
    bool found = list->Locate(field, Variant(Typed), TLocateOptions{loPartialKey});
    if (!found && bar->CaseInsensitiveTextSearch())
        found = list->Locate(field, Variant(Typed), TLocateOptions{loPartialKey, loCaseInsensitive});
    if (!found) return false;
    Display = list->FieldByName(field)->AsString();
    Key = bar->GetBarType() == ctDataList ? list->FieldByName(field)->Value()
                                          : list->FieldValues(bar->LookupParams()->LookupKeyFieldNames());
    return true;
}

void TDBAxisGridInplaceEdit::SetTextSelectingCompletion(const String& Text, int TypedLength, bool Found) {
    SetText(Text);
    const int len = static_cast<int>(Text.size());
    if (Found && TypedLength < len) SetSel(TypedLength, len - TypedLength);
    else SetSel(len, 0);
}

void TDBAxisGridInplaceEdit::UpdateEditKeyValue() {
    TCustomDBAxisGridVz* g = AxisGrid();
    TAxisBarVz* bar = AxisBar();
    if (!g || !bar || !bar->CanModify(true)) return;
    g->EditText() = Text();
    if (!IsLookupEditStyleVz(FEditStyle)) return;
    TDataSet* list = bar->ListDataSet();
    TDBLookupDataVz* lookup = bar->LookupParams();
    if (list && list->Active() && !lookup->LookupDisplayFieldName().isEmpty() &&
        list->Locate(lookup->LookupDisplayFieldName(), Variant(Text()), TLocateOptions{loCaseInsensitive}))
        g->EditKeyValue() = list->FieldValues(lookup->LookupKeyFieldNames());
    else g->EditKeyValue() = Variant::Null();
}

void TDBAxisGridInplaceEdit::SyncListToEditKey() {
    TCustomDBAxisGridVz* g = AxisGrid();
    TAxisBarVz* bar = AxisBar();
    if (!g || !bar) return;
    if (FPickList && FActiveList == FPickList) {
        // The list shows only the items that have a key: a text beyond them is no item of it.
        const int i = bar->LocatePickList(g->EditText(), false);
        FPickList->SetItemIndex(i < FPickList->Items()->Count() ? i : -1);
    }
    // An open data list shows the row of the key the text now names (none for a text it lacks).
    else if (FListVisible && FDataList && FActiveList == FDataList->ListControl()) FDataList->SetKeyValue(g->EditKeyValue());
}

String TDBAxisGridInplaceEdit::GetTextWithoutSelection() {
    const String t = Text();
    return t.left(SelStart()) + t.mid(SelStart() + SelLength());
}

// ---- keys ---------------------------------------------------------------------------------------

void TDBAxisGridInplaceEdit::ListKeyDown(Word& Key, TShiftState Shift) {
    const bool alt = Shift.Contains(ssAlt);
    if (Key == VK_RETURN || Key == VK_ESCAPE) {
        if (FListVisible) {
            if (!alt && !IsCalculatorStyle()) {
                // A name the list lacks is the not-in-list handler's, on the way out of the cell:
                // the row the list shows for the empty key it left (its "none" row) is not taken.
                const bool accept = Key == VK_RETURN && !TypedNameLeftToNotInList();
                CloseUp(accept);
                Key = 0;
            }
        } else if (Key == VK_RETURN && Shift == TShiftState{ssCtrl}) {
            DropDown();
            Key = 0;
        }
        return;
    }
    if ((Key == VK_UP || Key == VK_DOWN) && alt) {
        if (FListVisible) CloseUp(true);
        else DropDown();
        Key = 0;
    }
}

void TDBAxisGridInplaceEdit::EditKeyDown(Word& Key, TShiftState Shift) {
    TCustomDBAxisGridVz* g = AxisGrid();
    TAxisBarVz* bar = AxisBar();
    if (!g || !bar) return;
    const TAxisBarVzType type = bar->GetBarType();
    // Ctrl+Enter runs the editor's button.
    if (Key == VK_RETURN && Shift == TShiftState{ssCtrl} && (FEditStyle == esEllipsis || FEditStyle == esDropDown)) {
        g->DoEditButtonClick();
        Key = 0;
        return;
    }
    const bool limitedPick = type == ctPickList && bar->LimitTextToListValues();
    // The record goes into edit below: an edit handler may close the grid's window, freeing the
    // grid, the bar and this editor with it. The key ends there, taken.
    const TWeakRef<TDBAxisGridInplaceEdit> self(this);
    auto editing = [&](bool& Gone) {
        const bool r = bar->CanModify(true);
        Gone = !self;
        if (Gone) Key = 0;
        return r && !Gone;
    };
    bool gone = false;
    if (Key == VK_DELETE && Shift.Empty() && (type == ctLookupField || type == ctKeyPickList || limitedPick) &&
        bar->CanModify(false)) {
        const int len = GetTextLen();
        if (SelStart() == 0 && SelLength() == len && editing(gone)) {
            if (IsLookupEditStyleVz(FEditStyle)) {
                if (FieldsArrayCanModifyVz(bar->LookupParams()->KeyFields()) && EditThroughLink()) {
                    SetText(String());
                    g->EditKeyValue() = Variant::Null();
                    g->EditText() = String();
                    SyncListToEditKey();
                    if (FListVisible && ListAutoFilterActive()) ApplyListAutoFilter(String());
                }
            } else if (IsPickListEditStyleVz(FEditStyle) && type == ctKeyPickList) {
                SetText(String());
                g->EditText() = Text();
                g->EditKeyValue() = Variant::Null();
                SyncListToEditKey();
            }
        } else if (!gone && bar->OnNotInList && editing(gone)) {
            const int start = SelStart();
            SetText(GetTextWithoutSelection());
            SetSel(start, 0);
            UpdateEditKeyValue();
            SyncListToEditKey();
        }
        Key = 0;
        return;
    }
    if (Key == VK_BACK && IsListBarType(type)) {
        if (bar->LimitTextToListValues()) {
            const int start = SelStart();
            SetSel(start > 0 ? start - 1 : 0, 0);
            Key = 0;
            return;
        }
        if (type == ctPickList) return;  // the text control deletes as usual
        if (editing(gone)) {
            EditThroughLink();
            const int start = SelStart();
            String t = GetTextWithoutSelection();
            if (start > 0) t.remove(start - 1, 1);
            SetText(t);
            SetSel(std::max(0, start - 1), 0);
            UpdateEditKeyValue();
            SyncListToEditKey();
        }
        Key = 0;
        return;
    }
    // In a wrapped text the arrows move between its lines; the grid moves on from the first line
    // up, from the last line down, or when the whole text is selected.
    if ((Key == VK_UP || Key == VK_DOWN) && FWordWrap && g->Options().Contains(goAlwaysShowEditorVz)) {
        const int len = GetTextLen();
        const bool allSelected = len > 0 && SelStart() == 0 && SelLength() == len;
        const int line = Core()->CaretLine();
        const bool leaves = allSelected || (Key == VK_UP && line == 0) || (Key == VK_DOWN && line >= Core()->LineCount() - 1);
        if (!leaves) FKeyStaysInText = true;
        return;
    }
    TSpecRowVz* spec = bar->DropDownSpecRow();
    if (spec && spec->Visible() && IsLookupEditStyleVz(FEditStyle) && spec->ShortCut() != 0 &&
        ShortCut(Key, Shift) == spec->ShortCut() && bar->CanModify(false)) {
        if (bar->CanModify(true)) {
            SetText(spec->GetCellText(0));
            g->EditText() = Text();
            g->EditKeyValue() = spec->Value();
            // An open list moves to it too: Enter takes the list's key.
            SyncListToEditKey();
            SelectAll();
        }
        Key = 0;
        return;
    }
    if (TEditButtonVz* b = FindEditButtonByShortCut(ShortCut(Key, Shift))) {
        TEditButtonControlVz* control = nullptr;
        for (const TButtonEntry& e : FButtons)
            if (e.EditButton == b) control = e.Control;
        if (control) {
            bool autoRepeat = false, handled = false;
            const TWeakRef<TDBAxisGridInplaceEdit> self(this);
            EditButtonDown(control, false, autoRepeat, handled);
            // The press may have taken the button away, or freed the grid and this editor with
            // it: then there is nothing to click.
            if (self && ButtonStillShown(bar, b, control)) EditButtonClick(control);
        }
        Key = 0;
    }
}

void TDBAxisGridInplaceEdit::EditKeyUp(Word&, TShiftState) {}

void TDBAxisGridInplaceEdit::EditKeyPress(Char& Key) {
    TAxisBarVz* bar = AxisBar();
    // The decimal separator belongs to a number typed for the field; a bar that shows a list's
    // names for its number (key) field is typed a name, whose points stay points.
    if (bar && IsNumericField(bar->Field()) && !bar->LookupParams()->Active() &&
        (Key == u'.' || Key == u','))
        Key = FormatSettings.DecimalSeparator;
    // A character the cell refuses (a letter in a number column) goes no further than a beep: the
    // completion from a pick list would put the record in edit for it first.
    TCustomDBAxisGridVz* g = AxisGrid();
    if (Key.unicode() > 31 && g && !g->CanEditAcceptKey(Key)) {
        MessageBeep(0);
        Key = Char();
        return;
    }
    const TWeakRef<TDBAxisGridInplaceEdit> self(this);
    ProcessCharKey(Key);
    if (!self) return;
    if (Key == Char(10)) {
        // A line break is typed text in a wrapped cell: the cell must take it like any character.
        if (!FWordWrap) {
            if (Core()->FLastShift == TShiftState{ssCtrl}) Key = Char();
        } else if (Grid() && !Grid()->CanModifyCellText()) Key = Char();
    }
}

void TDBAxisGridInplaceEdit::ProcessCharKey(Char& Key) {
    FCharKeyStr = String(Key);
    // An edit handler run as the record goes into edit may free the grid, and this editor with
    // it: the character is taken then.
    const TWeakRef<TDBAxisGridInplaceEdit> self(this);
    AutoCompleteText(FCharKeyStr);
    if (!self || FCharKeyStr.isEmpty()) Key = Char();
}

bool TDBAxisGridInplaceEdit::ListAutoFilterActive() {
    TAxisBarVz* bar = AxisBar();
    TColumnDropDownBoxVz* box = bar ? bar->DropDownBox() : nullptr;
    return box && box->ListSourceAutoFilter() && box->ListSource() && box->ListSource()->DataSet();
}

void TDBAxisGridInplaceEdit::ApplyListAutoFilter(const String& Text) {
    TAxisBarVz* bar = AxisBar();
    TDataSource* src = bar && ListAutoFilterActive() ? bar->DropDownBox()->ListSource() : nullptr;
    TDataSet* list = src ? src->DataSet() : nullptr;
    // The list filtered before is another data set now (the source switched, the filtering turned
    // off): it is not left showing only the rows of the typed text.
    if (FFilteredList && FFilteredList != list) ReleaseFilteredList(true);
    if (!list) return;
    bar->DropDownBoxApplyTextFilter(list, bar->GetDropDownBoxListField(), bar->DropDownBox()->ListSourceAutoFilterType(),
                                    Text);
    FFilteredList = Text.isEmpty() ? nullptr : list;
}

void TDBAxisGridInplaceEdit::ReleaseFilteredList(bool ThroughBar) {
    TDataSet* list = FFilteredList;
    FFilteredList = nullptr;
    if (!list) return;
    TAxisBarVz* bar = ThroughBar ? AxisBar() : nullptr;
    if (bar)
        bar->DropDownBoxApplyTextFilter(list, bar->GetDropDownBoxListField(),
                                        bar->DropDownBox()->ListSourceAutoFilterType(), String());
    else list->SetFilter(String());
}

namespace {
TDataSet* ListSourceDataSetVz(TAxisBarVz* Bar) {
    TDataSource* src = Bar ? Bar->DropDownBox()->ListSource() : nullptr;
    return src ? src->DataSet() : nullptr;
}
}  // namespace

void TDBAxisGridInplaceEdit::DisableListControls() {
    if (FSuspendedList) return;
    TDataSet* list = ListSourceDataSetVz(AxisBar());
    if (!list) return;
    list->DisableControls();
    FSuspendedList = list;
}

// The data set that was suspended, even when the bar took another list meanwhile.
void TDBAxisGridInplaceEdit::EnableListControls() {
    TDataSet* list = FSuspendedList;
    FSuspendedList = nullptr;
    if (list) list->EnableControls();
}

void TDBAxisGridInplaceEdit::AutoCompleteText(String& Text) {
    TCustomDBAxisGridVz* g = AxisGrid();
    TAxisBarVz* bar = AxisBar();
    if (!g || !bar || Text.isEmpty()) return;
    const bool backspace = Text == String(Char(8));
    if (Text.size() == 1 && Text[0].unicode() < 32 && !backspace) return;
    const String before = this->Text().left(SelStart());
    const String typed = before + Text;
    const TAxisBarVzType type = bar->GetBarType();
    const TWeakRef<TDBAxisGridInplaceEdit> self(this);
    if (IsLookupEditStyleVz(FEditStyle) && g->TryEditSelectedField() && g->OperationsAllowEdit() &&
        bar->ListDataSet()) {
        // An open list filtered by the typed text shows the rows it could still become.
        const bool filter = FListVisible && ListAutoFilterActive();
        if (backspace) {
            if (filter) ApplyListAutoFilter(this->Text().left(SelStart()));
            if (IsListBarType(type)) Text.clear();
            return;
        }
        String display;
        Variant key;
        // The open list shows only the outcome: the list data set's controls wait meanwhile.
        if (filter) DisableListControls();
        try {
            if (filter) ApplyListAutoFilter(String());  // the completion is looked for in the whole list
            const bool found = LocateInList(typed, display, key);
            if (found || !bar->LimitTextToListValues()) {
                if (EditThroughLink()) {
                    SetTextSelectingCompletion(found ? display : typed, static_cast<int>(typed.size()), found);
                    g->EditKeyValue() = found ? key : Variant::Null();
                    g->EditText() = this->Text();
                    // An open list shows the key too (none for a text it lacks): Enter takes it.
                    if (FListVisible && FDataList && FActiveList == FDataList->ListControl())
                        FDataList->SetKeyValue(g->EditKeyValue());
                }
            }
            if (filter) ApplyListAutoFilter(this->Text().left(SelStart()));
        } catch (...) {
            EnableListControls();
            throw;
        }
        EnableListControls();
        Text.clear();
        return;
    }
    // The try above may have freed the grid (an edit handler closing its window), this editor
    // and the text with it.
    if (!self) return;
    if ((type == ctPickList || type == ctKeyPickList) && g->TryEditSelectedField()) {
        if (backspace) {
            if (bar->LimitTextToListValues() || type == ctKeyPickList) Text.clear();
            return;
        }
        const int i = bar->LocatePickList(typed, true);
        if (i < 0) {
            if (bar->LimitTextToListValues()) Text.clear();
            return;
        }
        Text.clear();
        EditThroughLink();
        SetTextSelectingCompletion(bar->PickList()->Strings(i), static_cast<int>(typed.size()), true);
        g->EditText() = this->Text();
        if (bar->HasKeyListItems() && i < bar->KeyList()->Count())
            g->EditKeyValue() = Variant(bar->KeyList()->Strings(i));
        if (FPickList && i < FPickList->Items()->Count()) FPickList->SetItemIndex(i);
    }
}

// ---- the clipboard ------------------------------------------------------------------------------

bool TDBAxisGridInplaceEdit::HandlePaste() {
    TCustomDBAxisGridVz* g = AxisGrid();
    TAxisBarVz* bar = AxisBar();
    if (!g || !bar) return false;
    if (!g->OperationsAllowEdit() || !bar->CanModify(false)) return true;
    const TAxisBarVzType type = bar->GetBarType();
    const bool limit = bar->LimitTextToListValues();
    const bool listBound =
        type == ctLookupField || type == ctKeyPickList || ((type == ctPickList || type == ctDataList) && limit);
    const String text = Text();
    const int ss = SelStart(), sl = SelLength();
    if (!listBound) {
        if (!EditCanModify() ||
            !(Clipboard()->HasFormat(CF_TEXT) || Clipboard()->HasFormat(CF_OEMTEXT) ||
              Clipboard()->HasFormat(CF_UNICODETEXT)))
            return false;
        String clip = bar->GetAcceptableEditText(Clipboard()->AsText());
        const int max = MaxLength();
        const int len = static_cast<int>(text.size());
        if (max > 0 && len + static_cast<int>(clip.size()) - sl > max) clip = clip.left(std::max(0, max + sl - len));
        const String fresh = text.left(ss) + clip + text.mid(ss + sl);
        if (EditThroughLink()) {
            SetText(fresh);
            SetSel(ss + static_cast<int>(clip.size()), 0);
            g->EditText() = Text();
        }
        return true;
    }
    if (!Clipboard()->HasFormat(CF_TEXT)) return true;
    const String fresh = text.left(ss) + Clipboard()->AsText() + text.mid(ss + sl);
    const int freshLen = static_cast<int>(fresh.size());
    if ((type == ctLookupField || type == ctDataList) && bar->ListDataSet()) {
        String display;
        Variant key;
        const bool found = LocateInList(fresh, display, key);
        if (!found && limit) return true;
        if (EditThroughLink()) {
            SetTextSelectingCompletion(found ? display : fresh, freshLen, found);
            g->EditKeyValue() = found ? key : Variant::Null();
            g->EditText() = Text();
            SyncListToEditKey();
        }
        return true;
    }
    const int i = bar->LocatePickList(fresh, true);
    // An edit handler may close the grid's window, freeing the grid and this editor with it: the
    // paste ends there.
    const TWeakRef<TDBAxisGridInplaceEdit> self(this);
    const bool found = i >= 0 && g->TryEditSelectedField();
    if (!self || (!found && limit)) return true;
    // A text that names no item keeps the key the cell had.
    const Variant oldKey = g->EditKeyValue();
    EditThroughLink();
    if (!self) return true;
    SetTextSelectingCompletion(found ? bar->PickList()->Strings(i) : fresh, freshLen, found);
    g->EditText() = Text();
    if (found && bar->HasKeyListItems() && i < bar->KeyList()->Count())
        g->EditKeyValue() = Variant(bar->KeyList()->Strings(i));
    else g->EditKeyValue() = oldKey;
    // An open pick list selects the item pasted (none for another text): Enter takes its item.
    SyncListToEditKey();
    return true;
}

bool TDBAxisGridInplaceEdit::HandleCut() {
    TAxisBarVz* bar = AxisBar();
    if (bar && bar->LimitTextToListValues()) return !(SelStart() == 0 && SelLength() == GetTextLen());
    return GridsVz::TInplaceEdit::HandleCut();
}

bool TDBAxisGridInplaceEdit::HandleClear() {
    TAxisBarVz* bar = AxisBar();
    if (bar && bar->LimitTextToListValues()) return !(SelStart() == 0 && SelLength() == GetTextLen());
    return GridsVz::TInplaceEdit::HandleClear();
}

// ---- edit buttons -------------------------------------------------------------------------------

void TDBAxisGridInplaceEdit::UpdateEditButtons() {
    TAxisBarVz* bar = AxisBar();
    TCustomDBAxisGridVz* g = AxisGrid();
    const int count = bar ? 1 + bar->EditButtons()->Count() : 0;
    while (static_cast<int>(FButtons.size()) > count) {
        FButtons.back().Control->Free();
        FButtons.pop_back();
    }
    while (static_cast<int>(FButtons.size()) < count) {
        TEditButtonControlVz* c = New<TEditButtonControlVz>(this);
        c->SetBounds(0, 0, 10, 17);
        c->SetParent(this);
        c->SetTag(static_cast<int>(FButtons.size()));
        c->OnDown = [this](TObject* S, bool Top, bool& AutoRepeat, bool& Handled) {
            EditButtonDown(S, Top, AutoRepeat, Handled);
        };
        c->OnClick = [this](TObject* S) { EditButtonClick(S); };
        c->OnMouseUp = [this](TObject* S, TMouseButton B, TShiftState Sh, int X, int Y) {
            EditButtonMouseUp(S, B, Sh, X, Y);
        };
        c->OnMouseMove = [this](TObject* S, TShiftState Sh, int X, int Y) { EditButtonMouseMove(S, Sh, X, Y); };
        FButtons.push_back(TButtonEntry{c, nullptr});
    }
    FButtonsWidth = 0;
    if (!bar) return;
    for (int i = 0; i < count; ++i) {
        TEditButtonVz* b = i == 0 ? static_cast<TEditButtonVz*>(bar->EditButton()) : bar->EditButtons()->Items(i - 1);
        FButtons[i].EditButton = b;
        TEditButtonControlVz* c = FButtons[i].Control;
        c->SetStyle(b->Style());
        c->SetExternalEditButtonImages(b->Images());
        c->SetVisible(b->Visible());
        if (b->Visible()) FButtonsWidth += bar->EditButtonWidth(b);
    }
    // Left to right at the right edge (right to left at the left edge for a mirrored grid).
    const bool rtl = g && g->UseRightToLeftAlignment();
    int x = rtl ? FButtonsWidth : Width() - FButtonsWidth;
    for (const TButtonEntry& e : FButtons) {
        if (!e.EditButton->Visible()) continue;
        const int w = bar->EditButtonWidth(e.EditButton);
        if (rtl) x -= w;
        e.Control->SetBounds(x, 0, w, Height());
        if (!rtl) x += w;
    }
}

void TDBAxisGridInplaceEdit::UpdateEditButtonsState() {
    TAxisBarVz* bar = AxisBar();
    bool given = false;
    for (size_t i = 0; i < FButtons.size(); ++i) {
        TEditButtonVz* b = FButtons[i].EditButton;
        if (!b) continue;
        FButtons[i].Control->SetEnabled(b->Enabled() && Enabled());
        bool mine;
        if (i == 0) {
            auto* main = static_cast<TAxisBarMainEditButtonVz*>(b);
            mine = b->Visible() && !main->OnEditButtonClick && !main->OnEditButtonDown;
        } else mine = !given && !b->OnClick && !b->OnDown;
        if (given && i > 0) mine = false;
        b->SetParentDefinedDefaultAction(mine);
        given = given || mine;
    }
    (void)bar;
}

int TDBAxisGridInplaceEdit::FirstVisibleButtonIndex() const {
    for (size_t i = 0; i < FButtons.size(); ++i)
        if (FButtons[i].EditButton && FButtons[i].EditButton->Visible()) return static_cast<int>(i);
    return -1;
}

TEditButtonVz* TDBAxisGridInplaceEdit::ButtonOfControl(TEditButtonControlVz* Control) const {
    for (const TButtonEntry& e : FButtons)
        if (e.Control == Control) return e.EditButton;
    return nullptr;
}

bool TDBAxisGridInplaceEdit::ButtonStillShown(TAxisBarVz* Bar, TEditButtonVz* Button,
                                              TEditButtonControlVz* Control) const {
    if (!Bar || !Button || AxisBar() != Bar) return false;
    for (const TButtonEntry& e : FButtons)
        if (e.Control == Control) return e.EditButton == Button;
    return false;
}

TEditButtonVz* TDBAxisGridInplaceEdit::FindEditButtonByShortCut(TShortCut Value) {
    TAxisBarVz* bar = AxisBar();
    if (!bar || Value == 0) return nullptr;
    // A hidden or disabled button is none to press (a hidden one keeps its Alt+Down by default).
    for (int i = 0; i < bar->EditButtons()->Count(); ++i) {
        TEditButtonVz* b = bar->EditButtons()->Items(i);
        if (b->ShortCut() == Value && b->Visible() && b->Enabled()) return b;
    }
    return nullptr;
}

bool TDBAxisGridInplaceEdit::GetMainButtonAlwaysDown() const {
    return !FButtons.empty() && FButtons[0].Control->AlwaysDown();
}

void TDBAxisGridInplaceEdit::SetMainButtonAlwaysDown(bool Value) {
    if (!FButtons.empty()) FButtons[0].Control->SetAlwaysDown(Value);
}

bool TDBAxisGridInplaceEdit::CloseUpMessagePending(TEditButtonControlVz* Control, TEditButtonVz* EditButton) {
    if (Control && Control->AlwaysDown()) return false;
    if (!HandleAllocated()) return false;
    TMsg m;
    if (!PeekMessage(m, Handle(), WM_USER, WM_USER, PM_NOREMOVE)) return false;
    const TObject* expected = EditButton ? static_cast<TObject*>(EditButton) : static_cast<TObject*>(this);
    return m.wParam == reinterpret_cast<WPARAM>(Handle()) && m.lParam == reinterpret_cast<LPARAM>(expected);
}

void TDBAxisGridInplaceEdit::EditButtonClick(TObject* Sender) {
    auto* control = dynamic_cast<TEditButtonControlVz*>(Sender);
    TCustomDBAxisGridVz* g = AxisGrid();
    TAxisBarVz* bar = AxisBar();
    TEditButtonVz* b = ButtonOfControl(control);
    if (!g || !bar || !b) return;
    const bool main = b == bar->EditButton();
    // Every handler below may take the button, its control or the bar away, or free the grid and
    // this editor with it (a window closed while a routine's modal window was open): what they
    // leave is checked before it is read again.
    const TWeakRef<TDBAxisGridInplaceEdit> self(this);
    auto gone = [&] { return !self || !ButtonStillShown(bar, b, control); };
    if (main && (FEditStyle == esEllipsis || FEditStyle == esDropDown || FEditStyle == esAltDropDown)) {
        g->DoEditButtonClick();
        if (gone()) return;
    }
    bool handled = false;
    if (main) {
        if (bar->EditButton()->OnEditButtonClick) bar->EditButton()->OnEditButtonClick(control, handled);
    } else b->Click(control, handled);
    if (gone()) return;
    if (!handled && b->DefaultAction()) {
        g->EditButtonDefaultAction(bar, b, control, false, handled);
        if (gone()) return;
    }
    const int first = FirstVisibleButtonIndex();
    if (!handled && FDroppedDown && !FNoClickCloseUp && (main || (first >= 0 && FButtons[first].Control == control)))
        CloseUp(false);
    FNoClickCloseUp = false;
}

void TDBAxisGridInplaceEdit::ShowEditButtonDropDownForm(TEditButtonVz* EditButton, TEditButtonControlVz* Control,
                                                        bool& Handled) {
    TCustomDBAxisGridVz* g = AxisGrid();
    TAxisBarVz* bar = AxisBar();
    TDropDownFormCallParamsVz* p = EditButton->DropDownFormParams();
    if (!g || !bar || !p || (!p->DropDownForm() && p->DropDownFormClassName().isEmpty())) return;
    p->FEditButtonControl = Control;
    p->FEditButton = EditButton;
    p->FDataLink = g->DataLink();
    p->FField = bar->Field();
    p->FOnGetActualDropDownFormProc = {};
    p->FEditControl = this;
    p->FEditControlScreenRect = TRect();
    p->FOnGetVarValueProc = [this](Variant& V) { GetEditorValue(V); };
    p->FOnSetVarValueProc = [this](const Variant& V) { SetEditorValue(V); };
    p->CheckShowDropDownForm(Handled);
}

void TDBAxisGridInplaceEdit::EditButtonDown(TObject* Sender, bool TopButton, bool& AutoRepeat, bool& Handled) {
    auto* control = dynamic_cast<TEditButtonControlVz*>(Sender);
    TCustomDBAxisGridVz* g = AxisGrid();
    TAxisBarVz* bar = AxisBar();
    // A handler that took the button, its control or the bar away, or freed the grid and this
    // editor with it (the grid's OnEnter as the press brings the focus), has handled the press.
    const TWeakRef<TDBAxisGridInplaceEdit> self(this);
    SetFocus();
    if (!self) {
        Handled = true;
        return;
    }
    Handled = false;
    TEditButtonVz* b = ButtonOfControl(control);
    if (!g || !bar || !b) return;
    // A press (not the repeat of a held button) notes the record it acts on.
    if (control && !(control->RepeatTimer() && control->RepeatTimer()->Enabled())) g->NoteEditorRecord();
    TAxisBarMainEditButtonVz* main = bar->EditButton();
    TEditButtonControlVz* mainControl = FButtons.empty() ? nullptr : FButtons[0].Control;
    auto gone = [&] { return !self || !ButtonStillShown(bar, b, control); };
    if (b == main) {
        if (main->OnEditButtonDown) main->OnEditButtonDown(control, TopButton, AutoRepeat, Handled);
    } else if (b->OnDown) b->OnDown(control, TopButton, AutoRepeat, Handled);
    if (gone()) {
        Handled = true;
        return;
    }
    if (!Handled && !CloseUpMessagePending(mainControl, b)) ShowEditButtonDropDownForm(b, control, Handled);
    if (gone()) {
        Handled = true;
        return;
    }
    if (!Handled && b->DropdownMenu() && control) {
        TPopupMenu* m = b->DropdownMenu();
        const TPoint pt = control->ClientToScreen(TPoint(0, control->Height()));
        m->Popup(pt.X, pt.Y);
        Handled = true;
    }
    if (!Handled && b->DefaultAction()) {
        DoEditButtonDefaultAction(!TopButton, Handled);
        if (gone()) {
            Handled = true;
            return;
        }
    }
    if (!Handled && FEditStyle != esEllipsis && b->DefaultAction() && !CloseUpMessagePending(mainControl, main))
        g->EditButtonDefaultAction(bar, main, mainControl, true, Handled);
}

TControl* TDBAxisGridInplaceEdit::ListDragTarget(TRect& Area) {
    if (FPickList && FActiveList == FPickList) {
        Area = FPickList->ListGrid()->ClientRect();
        return FPickList->ListGrid();
    }
    if (FDataList && FActiveList == FDataList->ListControl()) return FDataList->DragTarget(Area);
    return nullptr;
}

bool TDBAxisGridInplaceEdit::EditButtonMouseMove(TObject* Sender, TShiftState Shift, int X, int Y) {
    auto* control = dynamic_cast<TEditButtonControlVz*>(Sender);
    if (!control || FButtons.empty() || control != FButtons[0].Control) return false;
    if (FDragListTarget) {
        // The list has the drag: it follows the pointer.
        if (!FListVisible) {
            FDragListTarget = nullptr;
            return false;
        }
        const TPoint p = FDragListTarget->ScreenToClient(control->ClientToScreen(TPoint(X, Y)));
        FDragListTarget->DoMouseMove(Shift, p.X, p.Y);
        return true;
    }
    // Moves with the button held come to the control that was pressed.
    if (!FListVisible || !FActiveList || !Shift.Contains(ssLeft)) return false;
    TRect area;
    TControl* target = ListDragTarget(area);
    if (!target || !target->Visible()) return false;
    const TPoint p = target->ScreenToClient(control->ClientToScreen(TPoint(X, Y)));
    if (p.X < area.Left || p.X >= area.Right || p.Y < area.Top || p.Y >= area.Bottom) return false;
    FDragListTarget = target;
    target->DoMouseDown(mbLeft, Shift, p.X, p.Y);
    return true;
}

void TDBAxisGridInplaceEdit::EditButtonMouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y) {
    auto* control = dynamic_cast<TControl*>(Sender);
    if (!control) return;
    if (TControl* target = FDragListTarget) {
        // The release ends the drag in the list: on an item it chooses it. The item's write may
        // free the grid, and this editor with its button (a window closed by a handler).
        FDragListTarget = nullptr;
        if (FListVisible) {
            const TPoint p = target->ScreenToClient(control->ClientToScreen(TPoint(X, Y)));
            const TWeakRef<TDBAxisGridInplaceEdit> self(this);
            target->DoMouseUp(Button, Shift, p.X, p.Y);
            if (!self) return;
        }
    }
    const TRect r = control->ClientRect();
    if (X < r.Left || X >= r.Right || Y < r.Top || Y >= r.Bottom) FNoClickCloseUp = false;
}

void TDBAxisGridInplaceEdit::DoEditButtonDefaultAction(bool Down, bool& Handled) {
    if (FEditStyle == esUpDown || FEditStyle == esAltUpDown) {
        SpinValue(Down);
        Handled = true;
        return;
    }
    if (FDroppedDown) return;
    // A handler run as the list drops down may free the grid, and this editor with it.
    const TWeakRef<TDBAxisGridInplaceEdit> self(this);
    DropDown();
    if (!self) {
        Handled = true;
        return;
    }
    Handled = FDroppedDown;
    FNoClickCloseUp = true;
}

void TDBAxisGridInplaceEdit::SpinValue(bool Down) {
    TCustomDBAxisGridVz* g = AxisGrid();
    TAxisBarVz* bar = AxisBar();
    if (!g || !bar || !bar->CanModify(true)) return;
    const String typed = Text();
    // The key the grid holds for the typed text (none for a text typed and not yet looked up):
    // preparing the record's own text below puts the record's key in its place.
    const Variant typedKey = g->EditText() == typed ? g->EditKeyValue() : Variant::Null();
    bar->PrepareEditText();
    if (typed != g->EditText()) {
        // A write handler may take the bar away, or free the grid and this editor with it.
        const std::shared_ptr<bool> alive = bar->AliveFlag();
        g->EditText() = typed;
        g->EditKeyValue() = typedKey;
        g->UpdateData();
        if (!*alive) return;
    }
    const Extended inc = bar->Increment();
    const bool common = bar->GetBarType() == ctCommon;
    bar->SetNextFieldValue((Down == common) ? -inc : inc);
}

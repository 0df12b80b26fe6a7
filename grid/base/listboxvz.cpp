/*
 * Shows a string list, or a list counted by its owner, as a one-column grid, and builds the popup
 * lists on that. Drawing starts in DrawCellData, passes through DrawItem to an item object if
 * there is one, and ends in DefaultDrawItem; mouse and key events reach item objects beside the
 * grid's own handling. FRowSeleced tells a chosen item from the grid's current row, which exists
 * even when nothing is selected. The popup classes add hover selection, heights snapped to whole
 * items and a flag telling the owner whether a release closes the list. Handlers can free the
 * list, so code after them checks a weak reference first.
 */
#include "grid/base/listboxvz.h"

#include "grid/base/buttonpaintvz.h"
#include "grid/base/graphutilsvz.h"
#include "platform/gui/drawtext.h"
#include "platform/gui/imaging.h"
#include "platform/gui/popupwnd.h"

#include <algorithm>

// ================================================================================================
// item objects

String TCustomListboxItemVz::GetDisplayText(TCustomListboxVz* Sender, int Index) { return Sender->GetItemText(Index); }

// Falls back to the list's standard drawing, which asks GetDisplayItemText for the text and so
// comes back to this object's GetDisplayText. An item that only changes its text therefore need
// not override the drawing.
void TCustomListboxItemVz::DrawItem(TCustomListboxVz* Sender, int Index, const TRect& ARect, TGridDrawState State) {
    Sender->DefaultDrawItem(Index, ARect, State);
}

// The answer goes into the flag passed in by TCustomPopupListboxVz::MouseUp, so it is what the
// owner later reads from IsMouseUpCloseListbox. An item that should keep the list open overrides
// CloseOnExecute to return false.
void TPopupListboxItemVz::ListboxMouseUp(TCustomListboxVz* Sender, int ItemIndex, bool& IsCloseListbox, TMouseButton,
                                         TShiftState) {
    IsCloseListbox = CloseOnExecute(Sender, ItemIndex);
}

namespace {
TOwned<TPopupListboxItemVz>& SharedPopupItem() {
    // Being local to the function, the holder exists from its first use and is destroyed at
    // process exit.
    static TOwned<TPopupListboxItemVz> item;
    return item;
}
}  // namespace

// The item is created on the first call and later calls return the same one. The pointer is
// borrowed: the static holder keeps the ownership, so callers must not free it.
TPopupListboxItemVz* GetPopupListboxItemVz() {
    auto& item = SharedPopupItem();
    if (!item) item = NewOwned<TPopupListboxItemVz>();
    return item.get();
}

// ================================================================================================
// TCustomListboxVz

TCustomListboxVz::TCustomListboxVz(TComponent* AOwner) : TCustomGridVz(AOwner), FItems(NewOwned<TStringList>()) {}

TCustomListboxVz::~TCustomListboxVz() = default;

void TCustomListboxVz::AfterConstruction() {
    TCustomGridVz::AfterConstruction();
    // The grid's options are replaced as a whole here, leaving the focus drawn on the selected row
    // as the one option set.
    SetOptions(TGridOptionsVz{goDrawFocusSelectedVz});
    // From here on a change of the list's own strings brings the grid's rows up to date through
    // ItemsChange.
    FItems->OnChange = [this](TObject* S) { ItemsChange(S); };
    SetFixedColCount(0);
    SetColCount(1);
    SetFixedRowCount(0);
    // The call names the grid's class because in the popup classes SetRowCount sets the window's
    // height instead. The grid keeps one row even while the list is empty.
    TCustomGridVz::SetRowCount(1);
    // Remembered before an item height can replace it, so that SetItemHeight(0) can bring it back.
    FGridRowHeight = DefaultRowHeight();
    HorzScrollBar()->SetVisibleMode(sbNeverShowVz);
    SetSizeGripAlwaysShow(true);
    UpdateColWidth();
}

TStrings* TCustomListboxVz::GetItems() { return FItems.get(); }

// The strings are copied into the list's own object, so the caller keeps its list; the change then
// arrives in ItemsChange.
void TCustomListboxVz::SetItems(TStrings* Value) { FItems->Assign(Value); }

String TCustomListboxVz::GetItemText(int Index) {
    TStrings* items = GetItems();
    return items && Index >= 0 && Index < items->Count() ? items->Strings(Index) : String();
}

// Gives nullptr for an index out of range, for an entry without an object and for one whose object
// is of another class, so Objects may also hold unrelated data. The lookup goes through GetItems,
// and a popup list showing outside strings thus finds the objects stored there.
TCustomListboxItemVz* TCustomListboxVz::ItemObject(int Index) {
    if (!FUseItemObjects || Index < 0) return nullptr;
    TStrings* items = GetItems();
    if (!items || Index >= items->Count()) return nullptr;
    return dynamic_cast<TCustomListboxItemVz*>(items->Objects(Index));
}

String TCustomListboxVz::GetDisplayItemText(int Index) {
    if (TCustomListboxItemVz* o = ItemObject(Index)) return o->GetDisplayText(this, Index);
    return GetItemText(Index);
}

void TCustomListboxVz::DrawItem(int Index, const TRect& Rect, TGridDrawState State) {
    if (TCustomListboxItemVz* o = ItemObject(Index)) o->DrawItem(this, Index, Rect, State);
    else DefaultDrawItem(Index, Rect, State);
}

int TCustomListboxVz::Count() {
    if (FVirtualItems) return FVirtualRowCount;
    TStrings* items = GetItems();
    return items ? items->Count() : 0;
}

void TCustomListboxVz::SetCount(int Value) {
    if (!FVirtualItems) throw Exception(QStringLiteral("Can't assign Count when list is not virtual"));
    FVirtualRowCount = Value;
    // The new count is turned into grid rows at once; a smaller count also drops the rows beyond
    // it.
    UpdateRowCount();
}

void TCustomListboxVz::UpdateRowCount() {
    // An emptied list selects nothing, and the items that come later are not selected by it.
    if (Count() == 0) FRowSeleced = false;
    const int h = DefaultRowHeight();
    // Rows the count adds come at the default height; the rows there already are walked only when
    // that height changed since the last pass, so a list filled item by item stays linear.
    const int from = h == FRowsHeight ? FullRowCount() : 0;
    // A count of 0 still leaves one grid row, which DrawCellData paints blank and ItemIndex never
    // reports.
    TCustomGridVz::SetRowCount(std::max(1, Count()));
    // With an unchanged height, growing from 5 items to 8 visits rows 5 to 7 only; shrinking from
    // 5 to 3 gives min(5, 3) = 3 and visits none. After a height change the start is 0 and each
    // row is checked.
    for (int i = std::min(from, FullRowCount()); i < FullRowCount(); ++i)
        if (RowHeights(i) != h) SetRowHeights(i, h);
    // Stored only after the walk, since the test above compares against the height of the previous
    // pass. It starts at -1, which makes the first pass visit every row.
    FRowsHeight = h;
}

void TCustomListboxVz::ItemsChange(TObject*) {
    // In virtual mode the count comes from SetCount, so changes to the own strings do not touch
    // the rows.
    if (FVirtualItems) return;
    UpdateRowCount();
    Invalidate();
}

// The one row of a list without items is no item: it is never the selected one.
int TCustomListboxVz::ItemIndex() const {
    // Count is not const because it asks the virtual GetItems, hence the cast; nothing is changed
    // by it.
    return FRowSeleced && Row() < const_cast<TCustomListboxVz*>(this)->Count() ? Row() : -1;
}

// Selects an item, or with -1 clears the selection. Values below -1 and values past the last item
// are ignored without an error.
void TCustomListboxVz::SetItemIndex(int Value) {
    if (Value >= 0) {
        // The current row alone is not enough to return early: in a fresh list Row() is 0 with
        // nothing selected, and selecting item 0 must still go through.
        if (FRowSeleced && Value == Row()) return;
        // The second test matters for an empty list, whose grid still has one row: 0 passes the
        // first test and is stopped by Count() being 0.
        if (Value >= FullRowCount() || Value >= Count()) return;
        MoveFocusToCell(0, Value, true);
        FRowSeleced = true;
        InvalidateIndex(Value);
    } else if (Value == -1 && FRowSeleced) {
        MoveFocusToCell(0, 0, true);
        // Must follow the move to row 0, because MoveFocusToCell marks the row as selected
        // whenever the list has items.
        FRowSeleced = false;
        Invalidate();
    }
}

void TCustomListboxVz::MoveFocusToCell(int ACol, int ARow, bool MoveAnchor) {
    TCustomGridVz::MoveFocusToCell(ACol, ARow, MoveAnchor);
    // Moving the current cell, by key, mouse or code, counts as selecting an item, except in a
    // list without items.
    FRowSeleced = Count() > 0;
}

// The reference is weak and does not own the images: once they are freed it is empty, and items
// are drawn as text only.
void TCustomListboxVz::SetImageList(TCustomImageList* Value) { FImageList = Value; }

void TCustomListboxVz::SetItemHeight(int Value) {
    if (Value == FItemHeight) return;
    FItemHeight = Value;
    // Items of no height of their own take the grid's row height, as a new list box has.
    SetDefaultRowHeight(Value > 0 ? Value : FGridRowHeight);
    // The changed default height no longer equals FRowsHeight, so this pass gives the new height
    // to the existing rows too.
    UpdateRowCount();
}

void TCustomListboxVz::SetVirtualItems(bool Value) {
    if (Value == FVirtualItems) return;
    FVirtualItems = Value;
    UpdateRowCount();
}

void TCustomListboxVz::SetTopIndex(int Value) {
    if (Value >= 0 && Value < FullRowCount()) SafeSetTopRow(Value);
}

// The second parameter has no influence: a point below the last row gives -1 whatever it says.
int TCustomListboxVz::ItemAtPos(const TPoint& Pos, bool) { return MouseCoord(Pos.X, Pos.Y).Y; }

void TCustomListboxVz::InvalidateIndex(int AItemIndex) {
    if (AItemIndex < 0 || AItemIndex >= FullRowCount()) return;
    RepaintCell(0, AItemIndex);
}

int TCustomListboxVz::StrictIndexToClient(int X, int Y) {
    // The rows lie inside the grid's margins (a popup list draws its border there): a point
    // outside them is taken to the nearest row.
    TGridOutBoundaryDataVz* m = OutBoundaryData();
    const int bottom = ClientHeight() - m->BottomIndent();
    // The list has one column, so the row depends on Y alone; X only has to be moved to where a
    // cell can be hit.
    if (X < m->LeftIndent() || X >= ClientWidth() - m->RightIndent()) X = m->LeftIndent();
    if (Y < m->TopIndent()) return TopIndex();
    // With a client height of 100 and a bottom margin of 2, bottom is 98, and a Y of 120 is looked
    // up at 97. When the rows end above that point the result can still be -1, so callers test it.
    if (Y >= bottom) Y = bottom - 1;
    return MouseCoord(X, Y).Y;
}

// Serves as the item height of the popup lists while ItemHeight is 0. The sum of the three metrics
// is used: 16, 0 and 3 give 19 pixels. The measuring is done on the shared screen canvas, whose
// font is left changed.
int TCustomListboxVz::GetTextHeight() {
    TCanvas* c = GetScreenCanvasVz();
    c->Font()->Assign(Font());
    TTextMetric tm;
    GetTextMetricsVz(c, tm);
    return tm.tmHeight + tm.tmExternalLeading + tm.tmInternalLeading;
}

// Keeps the single column as wide as the client area. Before the window exists there is no client
// width to ask for, so the control's width less one pixel stands in. Widths of 0 or less are left
// alone, and an unchanged width is not set again.
void TCustomListboxVz::UpdateColWidth() {
    if (FullColCount() < 1) return;
    const int w = HandleAllocated() ? ClientWidth() : Width() - 1;
    if (w > 0 && ColWidths(0) != w) SetColWidths(0, w);
}

void TCustomListboxVz::Resize() {
    // The resize handler may close the window the list stands in (freeing the list).
    const TWeakRef<TCustomListboxVz> self(this);
    TCustomGridVz::Resize();
    if (self) UpdateColWidth();
}

void TCustomListboxVz::DrawCellData(int ACol, int ARow, TGridDrawState State, TRect ARect) {
    if (ACol != 0) return;
    if (Count() == 0) {
        Canvas()->FillRect(ARect);
        return;
    }
    // The grid marks its current row whether or not an item was chosen; taking these states out
    // keeps row 0 of a fresh list from looking selected.
    if (!FRowSeleced) {
        State.Exclude(gdSelected);
        State.Exclude(gdFocused);
        State.Exclude(gdCurrent);
    }
    DrawItem(ARow, ARect, State);
}

// Draws one item in the list's font. The classic selection style colours the font and brush before
// the fill; other styles fill with the plain colour and lay the themed selection over it. The text
// comes last in both, otherwise the fill or the selection would cover it.
void TCustomListboxVz::DefaultDrawItem(int Index, const TRect& ARect, TGridDrawState State) {
    TCanvas* c = Canvas();
    const bool classic = SelectionDrawParams()->GetActualSelectionStyle() == gsdsClassicVz;
    const bool rtl = UseRightToLeftAlignment();
    c->Font()->Assign(Font());
    c->Brush()->SetStyle(bsSolid);
    if (!FImageList) {
        const String text = GetDisplayItemText(Index);
        if (classic && ((FRowSeleced && Index == ItemIndex()) || State.Contains(gdSelected))) {
            c->Font()->SetColor(clHighlightText);
            c->Brush()->SetColor(clHighlight);
        } else {
            c->Font()->SetColor(Font()->Color());
            c->Brush()->SetColor(Color());
        }
        c->FillRect(ARect);
        if (!classic) DrawThemedSelection(0, Index, State, ARect);
        WriteCellTextVz(c, ARect, false, 2, 0, text, FItemAlignment, tlTop, false, false, 0, 0, rtl, true);
        return;
    }
    // An item with an image is laid out on the screen's own terms: on a canvas mirrored for right
    // to left the row is taken back to them, and the image stands at the row's right edge.
    TRect row = ARect;
    // Converts row in place and tells whether the canvas was mirrored. Only then must it be turned
    // back, on the exception path as well, or later cells would be drawn with the wrong
    // orientation.
    const bool mirrored = UnreflectCanvasForRect(row);
    try {
        DrawImageItem(Index, row, State, classic, rtl);
    } catch (...) {
        if (mirrored) ReflectCanvasForRect(row);
        throw;
    }
    if (mirrored) ReflectCanvasForRect(row);
}

void TCustomListboxVz::DrawImageItem(int Index, const TRect& ARect, TGridDrawState State, bool Classic, bool Rtl) {
    TCanvas* c = Canvas();
    if (Classic && State.Contains(gdSelected)) {
        c->Font()->SetColor(clHighlightText);
        c->Brush()->SetColor(clHighlight);
    } else {
        c->Font()->SetColor(Font()->Color());
        c->Brush()->SetColor(Color());
    }
    // The image gets 4 pixels more than its width. For a 16 pixel image in a row from 0 to 100 the
    // image part is 0 to 20 and the text part 20 to 100; right to left they become 80 to 100 and 0
    // to 80.
    const int iw = FImageList->Width() + 4;
    TRect imageRect = Rtl ? TRect(ARect.Right - iw, ARect.Top, ARect.Right, ARect.Bottom)
                          : TRect(ARect.Left, ARect.Top, ARect.Left + iw, ARect.Bottom);
    TRect textRect = Rtl ? TRect(ARect.Left, ARect.Top, imageRect.Left, ARect.Bottom)
                         : TRect(imageRect.Right, ARect.Top, ARect.Right, ARect.Bottom);
    // Without a handler item n shows image n; the handler receives that number and may replace it.
    int imageIndex = Index;
    if (OnGetImageIndex) OnGetImageIndex(Owner(), Index, imageIndex);
    c->FillRect(imageRect);
    c->FillRect(textRect);
    // The themed selection covers the text part only; the image shows its selected state through
    // the last argument of its own drawing call.
    if (State.Contains(gdSelected) && !Classic) DrawThemedSelection(0, Index, State, textRect);
    DrawImageCenteredVz(c, imageRect, FImageList, imageIndex, State.Contains(gdSelected));
    TStrings* items = GetItems();
    // Text is drawn only for an index the string list really holds, so an entry known by the
    // virtual count alone shows just its image.
    if (items && Index < items->Count())
        WriteCellTextVz(c, textRect, false, 2, 0, GetDisplayItemText(Index), FItemAlignment, tlTop, false, false, 0, 0,
                        Rtl, true);
}

void TCustomListboxVz::KeyDown(Word& Key, TShiftState Shift) {
    // A plain Down in a list with nothing selected picks item 0. Left to the grid, the key would
    // start from current row 0 and skip the first item. The key is also taken when the list is
    // empty, where SetItemIndex does nothing.
    if (Key == VK_DOWN && !Shift.Contains(ssShift) && !Shift.Contains(ssAlt) && !Shift.Contains(ssCtrl) &&
        !FRowSeleced) {
        SetItemIndex(0);
        return;
    }
    TCustomGridVz::KeyDown(Key, Shift);
}

// The handlers of the press, the move, the release and the key (the list's own and its items')
// may free the list, the window it serves closed by them: what the list does after them ends there.
void TCustomListboxVz::KeyPress(Char& Key) {
    if (FRowSeleced) {
        if (TCustomListboxItemVz* o = ItemObject(ItemIndex())) {
            bool close = false;
            const TWeakRef<TCustomListboxVz> self(this);
            // The item sees the key before the grid does and gets it by reference, so it can
            // change what the grid then handles. The shift state is fetched separately because a
            // key press does not carry it.
            o->KeyPress(this, ItemIndex(), Key, GetAsyncShiftState(), close);
            if (!self) return;
        }
    }
    TCustomGridVz::KeyPress(Key);
}

void TCustomListboxVz::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
    const TWeakRef<TCustomListboxVz> self(this);
    // The grid goes first so that the current row is already the pressed one when the test below
    // compares it and the item is told.
    TCustomGridVz::MouseDown(Button, Shift, X, Y);
    if (!self) return;
    const int row = ItemAtPos(TPoint(X, Y));
    // A press that moved the current cell onto an item selects it.
    if (row >= 0 && row == Row() && row < Count() && Button == mbLeft) FRowSeleced = true;
    if (row >= 0)
        if (TCustomListboxItemVz* o = ItemObject(row)) o->MouseDown(this, row, TPoint(X, Y), Button, Shift);
}

void TCustomListboxVz::MouseMove(TShiftState Shift, int X, int Y) {
    const TWeakRef<TCustomListboxVz> self(this);
    TCustomGridVz::MouseMove(Shift, X, Y);
    if (!self) return;
    const int row = ItemAtPos(TPoint(X, Y));
    if (row >= 0)
        if (TCustomListboxItemVz* o = ItemObject(row)) o->MouseMove(this, row, TPoint(X, Y), Shift);
}

void TCustomListboxVz::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
    int row = ItemAtPos(TPoint(X, Y));
    // A release outside the rows, for example after dragging off the list, goes to the item
    // nearest to the point.
    if (row < 0) row = StrictIndexToClient(X, Y);
    if (row >= 0)
        if (TCustomListboxItemVz* o = ItemObject(row)) {
            const TWeakRef<TCustomListboxVz> self(this);
            // On a release the item comes before the grid, the reverse of the order in MouseDown.
            o->MouseUp(this, row, TPoint(X, Y), Button, Shift);
            if (!self) return;
        }
    TCustomGridVz::MouseUp(Button, Shift, X, Y);
}

// ================================================================================================
// TCustomPopupListboxVz

TCustomPopupListboxVz::TCustomPopupListboxVz(TComponent* AOwner) : TCustomListboxVz(AOwner) {
    FControlStyle.Include(csReplicatable);
}

void TCustomPopupListboxVz::AfterConstruction() {
    TCustomListboxVz::AfterConstruction();
    // The lambda calls the virtual GetExtItemObject, so a derived class can change the answer by
    // overriding it.
    OnDataObject = [this](TWinControl* C, int I, TObject*& O) { GetExtItemObject(C, I, O); };
    SetShowHint(true);
    UpdateBorderWidth();
}

void TCustomPopupListboxVz::UpdateBorderWidth() {}

void TCustomPopupListboxVz::InitWidget() {
    TCustomListboxVz::InitWidget();
    SetWindowTakesNoFocus(this);
}

void TCustomPopupListboxVz::SetCtl3D(bool Value) {
    if (Value == FCtl3D) return;
    FCtl3D = Value;
    UpdateBorderWidth();
}

int TCustomPopupListboxVz::GetBorderSize() { return 2 * FBorderWidth; }

// Sets the height for that many whole items, not the number of grid rows. A value below 1 counts
// as 1.
void TCustomPopupListboxVz::SetRowCount(int Value) {
    const int h = ItemHeight() > 0 ? ItemHeight() : GetTextHeight();
    SetHeight(std::max(1, Value) * h + GetBorderSize());
}

// Only the pointer is kept, so the outside list must live as long as it is shown here. It also
// switches to virtual mode, in which Count() is what SetCount last stored: the owner has to call
// SetCount for a new list and again whenever its number of entries changes. Passing nullptr
// returns to the own strings and their count.
void TCustomPopupListboxVz::SetExtItems(TStrings* Value) {
    if (Value == FExtItems) return;
    FExtItems = Value;
    SetVirtualItems(Value != nullptr);
}

TStrings* TCustomPopupListboxVz::GetItems() { return FExtItems ? FExtItems : TCustomListboxVz::GetItems(); }

String TCustomPopupListboxVz::GetItemText(int Index) {
    if (FExtItems) return Index >= 0 && Index < FExtItems->Count() ? FExtItems->Strings(Index) : String();
    return TCustomListboxVz::GetItemText(Index);
}

// While an outside list is shown the strings are written into that list, so its owner sees the
// change.
void TCustomPopupListboxVz::SetItems(TStrings* Value) {
    if (FExtItems) FExtItems->Assign(Value);
    else TCustomListboxVz::SetItems(Value);
}

// For an index out of range, or without an outside list, DataObject keeps the value the caller
// gave it.
void TCustomPopupListboxVz::GetExtItemObject(TWinControl*, int Index, TObject*& DataObject) {
    if (FExtItems && Index >= 0 && Index < FExtItems->Count()) DataObject = FExtItems->Objects(Index);
}

void TCustomPopupListboxVz::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
    // Each press and each release starts from closing; only a popup item can turn this to false,
    // in its ListboxMouseUp.
    FIsMouseUpCloseListbox = true;
    TCustomListboxVz::MouseDown(Button, Shift, X, Y);
}

void TCustomPopupListboxVz::MouseMove(TShiftState Shift, int X, int Y) {
    const TWeakRef<TCustomPopupListboxVz> self(this);
    TCustomListboxVz::MouseMove(Shift, X, Y);
    if (!self) return;
    int row = ItemAtPos(TPoint(X, Y));
    if (row < 0) row = StrictIndexToClient(X, Y);
    const TPoint p(X, Y);
    // A move reported at an unchanged position is dropped here, so it cannot take back a selection
    // made meanwhile with the keys.
    if (p == FMousePos) return;
    if (row >= 0) SetItemIndex(row);
    const bool buttons = Shift.Contains(ssLeft) || Shift.Contains(ssRight) || Shift.Contains(ssMiddle);
    if (!buttons && row != FMouseIndex) {
        // The old index may lie past the end if the list shrank since the last move;
        // InvalidateIndex ignores the initial -1.
        if (FMouseIndex < Count()) InvalidateIndex(FMouseIndex);
        InvalidateIndex(row);
        FMouseIndex = row;
    }
    FMousePos = p;
}

void TCustomPopupListboxVz::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
    FIsMouseUpCloseListbox = true;
    int row = ItemAtPos(TPoint(X, Y));
    if (row < 0) row = StrictIndexToClient(X, Y);
    auto* item = row >= 0 ? dynamic_cast<TPopupListboxItemVz*>(ItemObject(row)) : nullptr;
    if (!item) {
        TCustomListboxVz::MouseUp(Button, Shift, X, Y);
        return;
    }
    // The item's action may free the list (the window it serves closed): the release ends there.
    const TWeakRef<TCustomPopupListboxVz> self(this);
    // The item decides the closing flag here, before OnMouseUp runs, so a handler reading
    // IsMouseUpCloseListbox gets this item's answer.
    item->ListboxMouseUp(this, row, FIsMouseUpCloseListbox, Button, Shift);
    if (!self) return;
    // This path does not run the inherited MouseUp, so the press begun in MouseDown is ended here
    // and OnMouseUp is raised by hand afterwards.
    CancelMode();
    if (OnMouseUp) OnMouseUp(this, Button, Shift, X, Y);
}

bool TCustomPopupListboxVz::DoMouseWheel(TShiftState Shift, int WheelDelta, TPoint MousePos) {
    // The wheel's handler may close the list (freeing it): the turn ends there.
    const TWeakRef<TCustomPopupListboxVz> self(this);
    if (TCustomListboxVz::DoMouseWheel(Shift, WheelDelta, MousePos) || !self) return true;
    // A turn sideways (a tilt wheel, a touchpad) is no turn up or down.
    if (WheelDelta == 0) return false;
    // Each turn scrolls one row whatever the size of WheelDelta. SetTopIndex ignores a row before
    // the first or past the last, and the turn still counts as handled.
    SetTopIndex(TopIndex() + (WheelDelta < 0 ? 1 : -1));
    return true;
}

void TCustomPopupListboxVz::Resize() {
    const TWeakRef<TCustomPopupListboxVz> self(this);
    TCustomListboxVz::Resize();
    if (!self) return;
    // Only a size change of the window counts (not the bounds set before it exists).
    if (!FInternalResizing && HandleAllocated()) {
        // Remembers the size for the owner to read back. FRowCount already belongs to the new
        // size, as TPopupListboxVz::SetBounds stores it before passing the bounds on. An owner
        // that sizes the list itself sets InternalResizing meanwhile, so its own sizing is not
        // remembered.
        FResizedRowCount = FRowCount;
        FResizedWidth = Width();
        FSizeGripResized = true;
    }
    if (UseRightToLeftAlignment()) Invalidate();
}

void TCustomPopupListboxVz::Dispatch(TMessage& Message) {
    if (Message.Msg == CM_SIZEGRIPCHANGEPOSITIONVz) {
        SetSizeGripPostion(
            ChangeSizeGripPositionVz(SizeGripPostion(), static_cast<TSizeGripChangePosition>(Message.WParam)));
        return;
    }
    TCustomListboxVz::Dispatch(Message);
}

void TCustomPopupListboxVz::CMMouseEnter(TMessage& Message) {
    // The handler of the mouse coming or going may close the list (freeing it).
    const TWeakRef<TCustomPopupListboxVz> self(this);
    TCustomListboxVz::CMMouseEnter(Message);
    // Repaints the selected item when the mouse comes or goes; with nothing selected the index is
    // -1 and nothing happens.
    if (self) InvalidateIndex(ItemIndex());
}

void TCustomPopupListboxVz::CMMouseLeave(TMessage& Message) {
    const TWeakRef<TCustomPopupListboxVz> self(this);
    TCustomListboxVz::CMMouseLeave(Message);
    if (self) InvalidateIndex(ItemIndex());
}

// ================================================================================================
// TPopupListboxVz

TPopupListboxVz::TPopupListboxVz(TComponent* AOwner) : TCustomPopupListboxVz(AOwner) { FVisible = false; }

void TPopupListboxVz::AfterConstruction() {
    TCustomPopupListboxVz::AfterConstruction();
    UpdateBorderWidth();
}

// Sets both parts of the border first, as GetBorderSize adds them up for the margins. A single
// border with the 3-D look and no custom style gives 2 + 0, so the margins are 2; without the 3-D
// look it is 0 + 1, so they are 1.
void TPopupListboxVz::UpdateBorderWidth() {
    FBorderWidth = FCtl3D && BorderStyle() == bsSingle ? 2 : 0;
    FLineFrame = !FCtl3D || IsCustomStyleActiveVz() ? 1 : 0;
    // The border is drawn in the grid's margins.
    const int indent = GetBorderSize() / 2;
    TGridOutBoundaryDataVz* m = OutBoundaryData();
    m->SetLeftIndent(indent);
    m->SetTopIndent(indent);
    m->SetRightIndent(indent);
    m->SetBottomIndent(indent);
    if (HandleAllocated()) Invalidate();
}

int TPopupListboxVz::GetBorderSize() {
    // A style of the program's own draws no 3-D border.
    const int edge = IsCustomStyleActiveVz() ? 0 : FBorderWidth;
    return 2 * (edge + FLineFrame);
}

namespace {
// The smallest a popup list gets (its grip dragged past the other edge): a vertical scroll bar
// wide and its arrow high.
void KeepPopupListMinSize(int& AWidth, int& AHeight) {
    AWidth = std::max(AWidth, GetSystemMetrics(SM_CXVSCROLL));
    AHeight = std::max(AHeight, GetSystemMetrics(SM_CYVSCROLL));
}
}  // namespace

void TPopupListboxVz::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
    KeepPopupListMinSize(AWidth, AHeight);
    const int B = GetBorderSize();
    const int H = ItemHeight() > 0 ? ItemHeight() : GetTextHeight();
    // With a border of 4, items of 17 and a requested height of 100, (100 - 4) / 17 gives 5 items
    // and the height becomes 4 + 85 = 89. The rest is cut off, so the height never ends inside an
    // item.
    const int rows = H > 0 ? std::max(1, (AHeight - B) / H) : 1;
    // Must be stored before the inherited call, since the Resize that may follow from it copies
    // this value.
    FRowCount = rows;
    TCustomPopupListboxVz::SetBounds(ALeft, ATop, AWidth, B + H * rows);
}

void TPopupListboxVz::SetRowCount(int Value) {
    // Items of no height of their own are as high as a line of the font (as in SetBounds).
    const int h = ItemHeight() > 0 ? ItemHeight() : GetTextHeight();
    SetHeight(std::max(1, Value) * h + GetBorderSize());
}

void TPopupListboxVz::InitWidget() {
    TCustomPopupListboxVz::InitWidget();
    // Only a list without a parent is a window of its own; placed inside a parent it behaves as an
    // ordinary child, and the placing and showing below make the same distinction.
    if (!Parent()) MakePopupWindow(this);
}

void TPopupListboxVz::BoundsChanged() {
    TCustomPopupListboxVz::BoundsChanged();
    if (!Parent()) PlacePopupWindow(this);
}

void TPopupListboxVz::VisibleChanged() {
    if (Parent()) {
        TCustomPopupListboxVz::VisibleChanged();
        return;
    }
    if (FVisible) ShowPopupWindow(this);
    else HidePopupWindow(this);
}

void TPopupListboxVz::Show() { SetVisible(true); }

void TPopupListboxVz::Hide() { SetVisible(false); }

void TPopupListboxVz::Paint() {
    TCustomPopupListboxVz::Paint();
    // The border comes after the cells and lies in the margins that UpdateBorderWidth reserved, so
    // it covers no item.
    DrawBorder();
}

void TPopupListboxVz::DrawBorder() {
    TRect r(0, 0, Width(), Height());
    if (FLineFrame > 0) {
        Canvas()->Brush()->SetColor(clWindowFrame);
        Canvas()->FrameRect(r);
        // Shrinks the rectangle so that a 3-D edge would be drawn inside the line and not over it.
        r.Inflate(-1, -1);
    }
    if (!FCtl3D || FBorderWidth == 0 || IsCustomStyleActiveVz()) return;
    HDC dc = Canvas()->Handle();
    // The raised edge is two rings of one pixel, the outer one first, which together fill the
    // FBorderWidth of 2.
    DrawEdge(dc, r, BDR_RAISEDOUTER, BF_RECT);
    r.Inflate(-1, -1);
    DrawEdge(dc, r, BDR_RAISEDINNER, BF_RECT);
}

// ================================================================================================
// TPopupListboxGridVz

TPopupListboxGridVz::TPopupListboxGridVz(TComponent* AOwner) : TCustomPopupListboxVz(AOwner) {}

void TPopupListboxGridVz::UpdateBorderWidth() {
    // The frame is 0 without a border, 2 with the 3-D look and 1 otherwise. Paint chooses between
    // line and sunken edge by this number, and GetBorderSize doubles it for both sides.
    FFrameWidth = BorderStyle() != bsSingle ? 0 : FCtl3D ? 2 : 1;
    TGridOutBoundaryDataVz* m = OutBoundaryData();
    m->SetLeftIndent(FFrameWidth);
    m->SetTopIndent(FFrameWidth);
    m->SetRightIndent(FFrameWidth);
    m->SetBottomIndent(FFrameWidth);
    if (HandleAllocated()) Invalidate();
}

void TPopupListboxGridVz::Paint() {
    TCustomPopupListboxVz::Paint();
    if (FFrameWidth == 0) return;
    TRect r(0, 0, Width(), Height());
    if (FFrameWidth == 1) {
        Canvas()->Brush()->SetColor(clWindowFrame);
        Canvas()->FrameRect(r);
        return;
    }
    DrawEdge(Canvas()->Handle(), r, EDGE_SUNKEN, BF_RECT);
}

// ================================================================================================
// TPopupListboxFormVz

TPopupListboxFormVz::TPopupListboxFormVz(TComponent* AOwner) : TPopupInactiveFormVz(AOwner) {
    FControlStyle.Include(csReplicatable);
    // The form is the list's owner and frees it; FListGrid is only a weak reference that empties
    // if the list goes first, which is why the methods below test it.
    FListGrid = New<TPopupListboxGridVz>(this);
    FListGrid->SetParent(this);
    FListGrid->SetAlign(alClient);
    FListGrid->OnMouseUp = [this](TObject* S, TMouseButton B, TShiftState Sh, int X, int Y) {
        ListMouseUp(S, B, Sh, X, Y);
    };
    SetMasterActionsControl(FListGrid);
}

void TPopupListboxFormVz::HandleNeeded() {
    TPopupInactiveFormVz::HandleNeeded();
    if (FListGrid) FListGrid->HandleNeeded();
}

void TPopupListboxFormVz::ListMouseUp(TObject*, TMouseButton Button, TShiftState Shift, int X, int Y) {
    // The handler gets the form as its sender, not the inner list, with the point still in the
    // list's coordinates. The inner list has settled its closing flag by then.
    if (OnMouseUp) OnMouseUp(this, Button, Shift, X, Y);
}

void TPopupListboxFormVz::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
    // Without the inner list there is no item height to snap to, so the bounds are taken as given.
    if (!FListGrid) {
        TPopupInactiveFormVz::SetBounds(ALeft, ATop, AWidth, AHeight);
        return;
    }
    KeepPopupListMinSize(AWidth, AHeight);
    const int B = FListGrid->GetBorderSize();
    const int W = BorderWidth();
    const int H = FListGrid->ItemHeight() > 0 ? FListGrid->ItemHeight() : FListGrid->GetTextHeight();
    // Like the popup list's sizing, with the form's own border added on both sides: height 100,
    // list border 4, form border 1 and items of 17 give 94 / 17 = 5 items and a final height of 2
    // + 4 + 85 = 91.
    const int rows = H > 0 ? std::max(1, (AHeight - B - 2 * W) / H) : 1;
    FRowCount = rows;
    TPopupInactiveFormVz::SetBounds(ALeft, ATop, AWidth, 2 * W + B + H * rows);
}

void TPopupListboxFormVz::SetRowCount(int Value) {
    if (!FListGrid) return;
    const int h = FListGrid->ItemHeight() > 0 ? FListGrid->ItemHeight() : FListGrid->GetTextHeight();
    SetHeight(std::max(1, Value) * h + FListGrid->GetBorderSize() + 2 * BorderWidth());
}

void TPopupListboxFormVz::Resize() {
    // The resize handler may close the form (freeing it): nothing is remembered on it then.
    const TWeakRef<TPopupListboxFormVz> self(this);
    TPopupInactiveFormVz::Resize();
    if (self && !FInternalResizing && HandleAllocated()) {
        FResizedRowCount = FRowCount;
        FResizedWidth = Width();
        FSizeGripResized = true;
    }
}

bool TPopupListboxFormVz::DoMouseWheel(TShiftState Shift, int WheelDelta, TPoint MousePos) {
    // The wheel's handler may close the form (freeing it): the turn ends there.
    const TWeakRef<TPopupListboxFormVz> self(this);
    if (TPopupInactiveFormVz::DoMouseWheel(Shift, WheelDelta, MousePos) || !self) return true;
    // A turn the form did not handle itself is handed to the inner list, which scrolls by one row.
    return FListGrid && FListGrid->WheelFromOwner(Shift, WheelDelta, MousePos);
}

// Out of line: each class's vtable and typeinfo have their home in this library.
TMRUListboxVz::~TMRUListboxVz() = default;

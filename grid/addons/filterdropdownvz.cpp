/*
 * Drops down a column's values with check boxes, a search edit and, for the data grid, sorting and
 * filter commands. The base list holds the values, with one tick for each; the list box shows
 * those that match the search text, and a row finds its tick through ListRefCheckingState. Shared
 * item objects draw the rows and answer clicks, drags and the space key. A long list is filled in
 * parts, carried on by a posted message. The base list must be filled and InitDataForBaseList run
 * before InitForm builds the rows; the ticks are turned into the filter expression when applied.
 */
#include "grid/addons/filterdropdownvz.h"

#include "grid/addons/gridglyphsvz.h"
#include "grid/addons/simplefiltervz.h"
#include "grid/base/buttonsvz.h"
#include "grid/base/buttonpaintvz.h"
#include "grid/base/dragwinvz.h"
#include "grid/base/graphutilsvz.h"
#include "grid/core/gridenvvz.h"
#include "grid/core/uitextsvz.h"
#include "grid/dbgrid/dbgridfiltervz.h"
#include "grid/dbgrid/dbgridvz.h"
#include "grid/dbgrid/filterrowfeaturevz.h"
#include "grid/dbgrid/groupsgridvz.h"
#include "grid/dbgrid/gridcentervz.h"
#include "grid/dbgrid/gridstylevz.h"
#include "grid/dbgrid/gridparamsvz.h"
#include "grid/editors/dbeditvz.h"
#include "platform/gui/canvas.h"
#include "platform/gui/forms.h"
#include "platform/gui/messages.h"

#include <chrono>

namespace {

// Asks the form to fill its list again once the keys queued before this message are handled.
constexpr UINT CM_REFILLFILTERLISTVz = CM_BASE + 0x7F0;
// A TColor holds blue in its high byte and red in its low one, so 0x96FFFF is blue 150 with green
// and red at 255.
constexpr TColor SearchMatchColorVz = TColor(0x96FFFF);  // RGB(255, 255, 150)


// The list box of the form: its key presses go to the form first, and it knows the row under the
// mouse, whose check box is drawn hot.
class TFilterListboxVz : public TCustomListboxVz {
    SDELKA_CLASS(TFilterListboxVz, TCustomListboxVz)
public:
    explicit TFilterListboxVz(TComponent* AOwner) : TCustomListboxVz(AOwner) {}
    TFilterDropDownForm* Form = nullptr;  // owner
    // The row painted hot, -1 for none. It outlives a hiding of the form, so InitForm resets it.
    int HotRow = -1;
    // On a canvas mirrored for right to left, R goes over to the screen's own mapping (for what
    // must not be mirrored) and back.
    bool Unreflect(TRect& R) { return UnreflectCanvasForRect(R); }
    void Reflect(TRect& R) { ReflectCanvasForRect(R); }

protected:
    ~TFilterListboxVz() override = default;
    void KeyPress(Char& Key) override {
        // The form may consume the key by setting it to zero, as it does with the space that
        // toggles a tick; the list box must not act on such a key a second time.
        if (Form) Form->FilterListKeyPress(Key);
        if (Key != Char()) TCustomListboxVz::KeyPress(Key);
    }
    void MouseMove(TShiftState Shift, int X, int Y) override {
        TCustomListboxVz::MouseMove(Shift, X, Y);
        // Under the last row ItemAtPos answers a negative index, which leaves no row hot.
        SetHotRow(ItemAtPos(TPoint(X, Y)));
    }
    void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override {
        // A release in the empty space under the last row counts as one on the nearest row, the
        // last, so that the press ends there too: a row left pressed would paint the range of a
        // drag under a mouse that holds no button.
        if (Form && Form->PopupListboxDownIndex >= 0 && Count() > 0 && ItemAtPos(TPoint(X, Y)) < 0 &&
            StrictIndexToClient(X, Y) < 0)
            if (TCustomListboxItemVz* o = ItemObject(Count() - 1)) o->MouseUp(this, Count() - 1, TPoint(X, Y), Button, Shift);
        TCustomListboxVz::MouseUp(Button, Shift, X, Y);
        // The row's own MouseUp normally ends the press. If a left press is still open after it,
        // it is dropped here without touching a tick, and the whole list is repainted because the
        // range painted as dragged may span many rows.
        if (Form && Button == mbLeft && Form->PopupListboxDownIndex >= 0) {
            Form->PopupListboxDownIndex = -1;
            Invalidate();
        }
    }
    void CMMouseLeave(TMessage& Message) override {
        TCustomListboxVz::CMMouseLeave(Message);
        SetHotRow(-1);
    }

private:
    // Repaints just the row that loses the hot look and the row that gains it, and nothing while
    // the mouse stays within one row.
    void SetHotRow(int Row) {
        if (Row == HotRow) return;
        InvalidateIndex(HotRow);
        HotRow = Row;
        InvalidateIndex(HotRow);
    }
};

// The rows between the pressed one and the one last hovered, both included, in either direction:
// pressed on 5 and dragged up to 2 gives rows 2 to 5. With no row pressed (a negative down index)
// the range is empty.
bool InDragRange(TFilterDropDownForm* F, int Index) {
    const int down = F->PopupListboxDownIndex, hover = F->PopupListboxDragHoverIndex;
    if (down < 0) return false;
    return (Index >= down && Index <= hover) || (Index <= down && Index >= hover);
}

// Steps 1 to 3 of drawing a row: background, the check box in its cell, the text after it; the
// answer is the text's rectangle.
TRect DrawCheckRow(TCustomListboxVz* Sender, int Index, const TRect& ARect, TGridDrawState State,
                   TCheckBoxState Check) {
    TFilterDropDownForm* f = TDDFormFilterPopupListboxItemVz::FormOf(Sender);
    TCanvas* c = Sender->Canvas();
    const bool dragged = f && InDragRange(f, Index);
    c->Brush()->SetStyle(bsSolid);
    c->Brush()->SetColor(dragged ? clHighlight : Sender->Color());
    // The canvas is shared by the rows, so the font is taken afresh for each one; otherwise the
    // highlight colour set for a dragged row would carry over to the next.
    c->Font()->Assign(Sender->Font());
    if (dragged) {
        c->Font()->SetColor(clHighlightText);
        State.Include(gdSelected);
    }
    // The check box at the row's start: on a canvas mirrored for right to left that is its right
    // end already, and the box is drawn unmirrored there; otherwise right to left moves it there.
    auto* list = dynamic_cast<TFilterListboxVz*>(Sender);
    TRect box = ARect;
    box.Right = box.Left + CheckBoxSizeVz().cx + 2;
    // A successful Unreflect changes both the canvas mapping and the rectangle, so each one must
    // be paired with a Reflect before anything else is drawn or measured.
    const bool unreflected = list && list->Unreflect(box);
    const bool atRight = !unreflected && Sender->UseRightToLeftAlignment();
    if (atRight) {
        box.Right = ARect.Right;
        box.Left = ARect.Right - (CheckBoxSizeVz().cx + 2);
    }
    c->FillRect(box);
    // hot under the mouse while no row is pressed
    const bool hot = f && list && list->HotRow == Index && f->PopupListboxDownIndex < 0;
    DrawCheckBoxVz(c->Handle(), box, Check, true, true, dragged, hot);
    // Undone before the text rectangle is worked out: the rest of the row is measured from this
    // box, so both must be in the same coordinates.
    if (unreflected) list->Reflect(box);
    TRect rest = ARect;
    // The text gets what the box leaves free. For a row from 0 to 200 with a box 15 wide, that is
    // 15 to 200, or 0 to 185 when the box stands at the right.
    if (atRight) rest.Right = box.Left;
    else rest.Left = box.Right;
    Sender->DefaultDrawItem(Index, rest, State);
    return rest;
}

}  // namespace

// ================================================================================================
// item objects

TFilterDropDownForm* TDDFormFilterPopupListboxItemVz::FormOf(TCustomListboxVz* Sender) {
    // The item objects hold no pointer to a form; they find it as the owner of the list box. The
    // answer is null for a list box owned by anything else, and the callers must allow for that.
    return Sender ? dynamic_cast<TFilterDropDownForm*>(Sender->Owner()) : nullptr;
}

// The label for an empty value is for display only. The search in FillFilterListPart runs over the
// stored text, so an empty value drops out as soon as something is typed, even when its label
// contains the typed letters.
String TDDFormListboxItemVzData::GetDisplayText(TCustomListboxVz* Sender, int Index) {
    const String t = Sender->GetItemText(Index);
    return t.isEmpty() ? GetViZevLanguageConsts()->STFilterListItem_Empties() : t;
}

void TDDFormListboxItemVzData::DrawItem(TCustomListboxVz* Sender, int Index, const TRect& ARect,
                                        TGridDrawState State) {
    TFilterDropDownForm* f = FormOf(Sender);
    if (!f) return;
    // Two steps lead from a row to its tick: the row gives the index of its value, the index gives
    // the tick. If a search leaves only values 4 and 9, the references are -1, 4, 9, and row 2
    // shows the tick of value 9. Both steps are range checked, and a row without a value is drawn
    // unticked.
    const int ref = Index < int(f->ListRefCheckingState().size()) ? f->ListRefCheckingState()[size_t(Index)] : -1;
    const bool ticked = ref >= 0 && ref < int(f->ListValuesCheckingState().size()) && f->ListValuesCheckingState()[size_t(ref)];
    TRect rest = DrawCheckRow(Sender, Index, ARect, State, ticked ? cbChecked : cbUnchecked);
    const String search = f->SearchEdit()->Text();
    if (!search.isEmpty()) {
        // Over the text as it stands on the screen: right to left it ends at the row's right.
        auto* list = dynamic_cast<TFilterListboxVz*>(Sender);
        const bool unreflected = list && list->Unreflect(rest);
        int hidden = 0;
        PaintSearchMatchesVz(Sender->Canvas(), rest, 2, 1, GetDisplayText(Sender, Index),
                             Sender->UseRightToLeftAlignment() ? taRightJustify : taLeftJustify, true, false, search,
                             true, false, false, SearchMatchColorVz, hidden);
        if (unreflected) list->Reflect(rest);
    }
}

void TDDFormListboxItemVzData::MouseDown(TCustomListboxVz* Sender, int Index, const TPoint&, TMouseButton Button,
                                         TShiftState) {
    if (Button != mbLeft) return;
    TFilterDropDownForm* f = FormOf(Sender);
    if (!f) return;
    // Nothing is ticked yet: the press only opens a range of one row. Whether it was a click or a
    // drag is decided in MouseUp by the row the button is released on.
    f->PopupListboxDownIndex = Index;
    f->PopupListboxDragHoverIndex = Index;
    Sender->InvalidateIndex(Index);
}

void TDDFormListboxItemVzData::MouseMove(TCustomListboxVz* Sender, int Index, const TPoint&, TShiftState) {
    TFilterDropDownForm* f = FormOf(Sender);
    if (!f || f->PopupListboxDownIndex < 0 || Index == f->PopupListboxDragHoverIndex) return;
    Sender->InvalidateIndex(f->PopupListboxDownIndex);
    f->PopupListboxDragHoverIndex = Index;
    // The mouse may jump several rows between two messages, so the rows entering or leaving the
    // range are not just the old and the new one; the whole list is repainted.
    Sender->Invalidate();
}

void TDDFormListboxItemVzData::MouseUp(TCustomListboxVz* Sender, int Index, const TPoint& Pos, TMouseButton,
                                       TShiftState Shift) {
    TFilterDropDownForm* f = FormOf(Sender);
    if (!f) return;
    const int down = f->PopupListboxDownIndex;
    // Released on the pressed row, also after a drag that came back to it: this is a click and
    // toggles that one row.
    if (down >= 0 && down == Index) {
        Execute(Sender, Index, Pos, Shift);
        Sender->SetItemIndex(Sender->ItemAtPos(Pos));
    } else if (down >= 0) {
        // A drag: every row it went over takes the opposite of the pressed row's tick.
        const std::vector<int>& refs = f->ListRefCheckingState();
        std::vector<bool>& ticks = f->ListValuesCheckingState();
        // Row 0 is the "select all" row and has no tick of its own, so a drag that began there
        // takes its direction from row 1.
        const int first = std::max(down, 1);
        const int pressedRef = first < int(refs.size()) ? refs[size_t(first)] : -1;
        // One new state is worked out for the whole range rather than toggling row by row. Pressed
        // on an unticked row 2 and released on row 4, rows 2, 3 and 4 all end ticked, whatever 3
        // and 4 were before.
        const bool tick = pressedRef >= 0 ? !ticks[size_t(pressedRef)] : true;
        const int hover = f->PopupListboxDragHoverIndex;
        // Row 0 and rows without a value are skipped. The ticks are written by value index, so
        // they stay with their values when the search text changes the rows.
        for (int r = std::min(down, hover); r <= std::max(down, hover); ++r)
            if (r > 0 && r < int(refs.size()) && refs[size_t(r)] >= 0) ticks[size_t(refs[size_t(r)])] = tick;
        f->ListValuesCheckingStateChanged();
    }
    f->PopupListboxDownIndex = -1;
    Sender->Invalidate();
}

void TDDFormListboxItemVzData::Execute(TCustomListboxVz* Sender, int Index, const TPoint&, TShiftState) {
    TFilterDropDownForm* f = FormOf(Sender);
    if (!f || Index < 0 || Index >= int(f->ListRefCheckingState().size())) return;
    const int ref = f->ListRefCheckingState()[size_t(Index)];
    // A row with no value behind it has nothing to toggle. The index check above also turns away
    // the -1 that a menu command passes as its row.
    if (ref < 0) return;
    f->ListValuesCheckingState()[size_t(ref)] = !f->ListValuesCheckingState()[size_t(ref)];
    f->ListValuesCheckingStateChanged();
    Sender->Invalidate();
}

void TDDFormListboxItemVzSelectAll::DrawItem(TCustomListboxVz* Sender, int Index, const TRect& ARect,
                                             TGridDrawState State) {
    TFilterDropDownForm* f = FormOf(Sender);
    // The box shows the state kept in the form, which UpdateSelectAllState counts up; it is not
    // counted again at each painting.
    DrawCheckRow(Sender, Index, ARect, State, f ? f->SelectAllState() : cbUnchecked);
}

void TDDFormListboxItemVzSelectAll::MouseUp(TCustomListboxVz* Sender, int Index, const TPoint& Pos, TMouseButton,
                                            TShiftState Shift) {
    TFilterDropDownForm* f = FormOf(Sender);
    if (!f) return;
    // Acts only when press and release are both on this row. A drag from a value row that ends
    // here is dropped without changing ticks, unlike one that ends on a value row.
    if (f->PopupListboxDownIndex >= 0 && f->PopupListboxDownIndex == Index) {
        Execute(Sender, Index, Pos, Shift);
        Sender->SetItemIndex(Sender->ItemAtPos(Pos));
    }
    f->PopupListboxDownIndex = -1;
    Sender->Invalidate();
}

void TDDFormListboxItemVzSelectAll::Execute(TCustomListboxVz* Sender, int, const TPoint&, TShiftState) {
    TFilterDropDownForm* f = FormOf(Sender);
    if (!f) return;
    // Only a wholly unticked list gets ticked. From the grey state the first click clears the
    // shown values and the second ticks them all: with 1 of 3 ticked, it goes to 0 and then to 3.
    const bool tick = f->SelectAllState() == cbUnchecked;
    f->SetSelectAllState(tick ? cbChecked : cbUnchecked);
    f->CheckShownValues(tick);
    Sender->Invalidate();
}

// One object serves the value rows of every list, so it must keep nothing about a row or a form;
// both come in with each call as the index and the sender.
TDDFormListboxItemVzData* FilterListDataItemVz() {
    static TDDFormListboxItemVzData* item = New<TDDFormListboxItemVzData>();
    return item;
}

TDDFormListboxItemVzSelectAll* FilterListSelectAllItemVz() {
    static TDDFormListboxItemVzSelectAll* item = New<TDDFormListboxItemVzSelectAll>();
    return item;
}

// ================================================================================================
// TMenuButtonVz

TMenuButtonVz::TMenuButtonVz(TComponent* AOwner) : TCustomControl(AOwner) {}

void TMenuButtonVz::CMMouseEnter(TMessage& Message) {
    TCustomControl::CMMouseEnter(Message);
    if (!FMouseInControl) {
        FMouseInControl = true;
        Invalidate();
    }
}

void TMenuButtonVz::CMMouseLeave(TMessage& Message) {
    TCustomControl::CMMouseLeave(Message);
    if (FMouseInControl) {
        FMouseInControl = false;
        Invalidate();
    }
}

// Drops the hot look without a mouse message, for a button whose form was hidden under the mouse
// and may have received no leave message.
void TMenuButtonVz::ForgetMouse() {
    if (!FMouseInControl) return;
    FMouseInControl = false;
    Invalidate();
}

void TMenuButtonVz::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
    TCustomControl::MouseUp(Button, Shift, X, Y);
    // The click counts on release and only inside the control, so moving off the button before
    // letting go cancels the command. OnClick comes last because its handler may close the form.
    if (Button == mbLeft && Enabled() && X >= 0 && Y >= 0 && X < Width() && Y < Height() && OnClick) OnClick(this);
}

void TMenuButtonVz::Paint() {
    TCanvas* c = Canvas();
    const TRect r = ClientRect();
    c->Font()->Assign(Font());
    c->Brush()->SetStyle(bsSolid);
    c->Brush()->SetColor(Parent() ? Parent()->Color() : clBtnFace);
    c->FillRect(r);
    // A separator is a single line at half height (y = 2 for a height of 5) and takes neither the
    // highlight nor a caption.
    if (IsLine()) {
        c->Pen()->SetColor(clBtnShadow);
        const int y = (r.Top + r.Bottom) / 2;
        c->MoveTo(r.Left + FCaptionMargin, y);
        c->LineTo(r.Right - 2, y);
        return;
    }
    // Keyboard focus is shown the same way as the mouse, so a button reached by the keyboard
    // stands out too.
    if (FMouseInControl || Focused()) {
        c->Brush()->SetColor(clHighlight);
        c->FillRect(r);
        c->Font()->SetColor(clHighlightText);
    }
    TRect t = r;
    // The caption margin goes to the side where reading starts. In the data grid's form that strip
    // also holds the sort marker.
    const bool rtl = Parent() && Parent()->UseRightToLeftAlignment();
    if (rtl) t.Right -= FCaptionMargin;
    else t.Left += FCaptionMargin;
    WriteCellTextVz(c, t, false, 2, 0, Caption(), rtl ? taRightJustify : taLeftJustify, tlCenter, false, false, 0, 0,
                    rtl, true);
}

// ================================================================================================
// TFilterDropDownForm

TFilterDropDownForm* GetFilterDropDownForm() {
    auto& shared = GridEnvironmentVz().Part<TSharedInstancePartVz<TFilterDropDownForm>>();
    // Made at the first request and then used again for each showing, so whatever one showing
    // leaves behind must be reset in InitForm.
    if (!shared.Instance()) shared.SetInstance(New<TFilterDropDownForm>(Application));
    return shared.Instance();
}

TFilterDropDownForm::TFilterDropDownForm(TComponent* AOwner)
    : TCustomDropDownFormVz(AOwner), FBaseList(NewOwned<TStringList>()) {
    // With key preview the form sees a key before the focused control does; KeyDown relies on this
    // to close on Escape from the list and the search edit alike.
    SetKeyPreview(true);
    SetDropDownMode(true);
    SetFormElements({ddfeLeftGripVz, ddfeRightGripVz});
    SetParentFont(true);
    SetClientWidth(273);
    SetClientHeight(320);
    FMenuItemHeight = GetSystemMetrics(SM_CYMENU) + 2;
    // The margin equals a menu row's height, which leaves a square at the start of each command,
    // where the data grid's buttons draw their sort marker.
    FLeftMargin = FMenuItemHeight;

    Panel1 = New<TPanel>(this);
    Panel1->SetParent(this);
    Panel1->SetBevelOuter(bvNone);
    Panel1->SetHeight(41);
    Panel1->SetAlign(alBottom);
    bOk = New<TButton>(this);
    bOk->SetParent(Panel1);
    bOk->SetBounds(101, 10, 75, 22);
    bOk->SetDefault(true);
    bOk->SetModalResult(mrOk);
    bOk->SetAnchors({akTop, akRight});
    bCancel = New<TButton>(this);
    bCancel->SetParent(Panel1);
    bCancel->SetBounds(182, 10, 75, 22);
    bCancel->SetModalResult(mrCancel);
    bCancel->SetAnchors({akTop, akRight});
    bOk->OnClick = TNotifyEvent(this, &TFilterDropDownForm::bOkClick);
    bCancel->OnClick = TNotifyEvent(this, &TFilterDropDownForm::bCancelClick);
    bOk->SetCaption(GetViZevLanguageConsts()->OKButtonVz());
    bCancel->SetCaption(GetViZevLanguageConsts()->CancelButtonVz());

    FSearchEdit = New<TDBEditVz>(this);
    FSearchEdit->SetParent(this);
    FSearchEdit->SetBounds(FLeftMargin, 0, ClientWidth() - FLeftMargin - 5, 21);
    FSearchEdit->SetAnchors({akLeft, akTop, akRight});
    FSearchEdit->SetFlat(true);
    // Every refill caused by typing starts here, and so does the one after the cross empties the
    // edit.
    FSearchEdit->OnChange = TNotifyEvent(this, &TFilterDropDownForm::SearchEditChange);
    TEditButtonVz* b = FSearchEdit->EditButtons()->Add();
    b->SetStyle(ebsGlyphVz);
    // the cross of the grid's 10-pixel glyphs in every state (greyed by the button when disabled)
    TEditButtonImagesVz* images = b->Images();
    images->SetNormalImages(GetSearchPanelIMList10Vz());
    images->SetHotImages(GetSearchPanelIMList10Vz());
    images->SetPressedImages(GetSearchPanelIMList10Vz());
    images->SetDisabledImages(GetSearchPanelIMList10Vz());
    images->SetNormalIndex(10);
    images->SetHotIndex(10);
    images->SetPressedIndex(10);
    images->SetDisabledIndex(10);
    // The cross has nothing to clear while the edit is empty; SearchEditChange enables and
    // disables it with the text.
    b->SetEnabled(false);
    b->OnClick = TButtonClickEventVz(this, &TFilterDropDownForm::SearchButtonClick);

    auto* list = New<TFilterListboxVz>(this);
    // The list box must know its form before it gets a key or a mouse release, since both handlers
    // consult it.
    list->Form = this;
    FFilterList = list;
    FFilterList->SetParent(this);
    FFilterList->SetUseItemObjects(true);
    FFilterList->SetBounds(FLeftMargin, FSearchEdit->Top() + FSearchEdit->Height() + 5,
                           ClientWidth() - FLeftMargin - 5, 200);
    FFilterList->SetAnchors({akLeft, akTop, akRight, akBottom});
}

TFilterDropDownForm::~TFilterDropDownForm() = default;

// To be called after the base list is filled and before any tick is set: it sizes the ticks to the
// list and clears them. Objects already given to a value are kept.
void TFilterDropDownForm::InitDataForBaseList() {
    FBaseList->BeginUpdate();
    for (int i = 0; i < FBaseList->Count(); ++i)
        if (!FBaseList->Objects(i)) FBaseList->SetObjects(i, FilterListDataItemVz());
    FBaseList->EndUpdate();
    FListValuesCheckingState.assign(size_t(FBaseList->Count()), false);
    // One entry more than there are values, for the "select all" row at the top. Until the list is
    // filled, each row refers to no value.
    FListRefCheckingState.assign(size_t(FBaseList->Count() + 1), -1);
}

// Starts the fill from nothing and drops any part still waiting. The search text is taken once, in
// upper case, so that all later parts compare with the same text even if the edit changes in
// between.
void TFilterDropDownForm::UpdateFilterList() {
    FRefillPending = false;
    FRefillContinues = false;
    FRefillSearch = FSearchEdit->Text().toUpper();
    TStrings* items = FFilterList->Items();
    items->BeginUpdate();
    FListRefCheckingState.assign(size_t(FBaseList->Count() + 1), -1);
    items->Clear();
    items->AddObject(GetViZevLanguageConsts()->STFilterListItem_SelectAll(), FilterListSelectAllItemVz());
    items->EndUpdate();
    FRefillFrom = 0;
    // Row 0 is taken by the "select all" item added above, so the values start at row 1.
    FRefillRows = 1;
    FillFilterListPart();
}

// Adds matching values from FRefillFrom on until the list ends, a key waits or the time is up. It
// expects FRefillPending to be false on entry and sets it again if it stops early.
void TFilterDropDownForm::FillFilterListPart() {
    TStrings* items = FFilterList->Items();
    // A key pressed on the keyboard during this turn is seen at once, not at the next turn.
    TKeyWatch watch;
    items->BeginUpdate();
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(15);
    int i = FRefillFrom;
    for (; i < FBaseList->Count(); ++i) {
        TMsg msg;
        // The handle is asked for only when the window exists, since reading it would create one.
        // The key is looked at but left in the queue, so the edit still receives it.
        if (FSearchEdit->HandleAllocated() && PeekKeyDown(msg, FSearchEdit->Handle(), 0, PM_NOREMOVE)) {
            // Typing goes on: stop here, and fill again after the waiting key.
            FRefillPending = true;
            // The waiting key will probably change the search text, so the rows filled so far are
            // not carried on: the posted message leads to UpdateFilterList, not to a further part.
            FRefillContinues = false;
            PostMessage(Handle(), CM_REFILLFILTERLISTVz, 0, 0);
            break;
        }
        // The clock is read only at every 128th value, as reading it for each would slow the fill.
        // The test for being past the start ensures that a continued turn handles at least 128
        // values before it stops for time, so the fill gets on.
        if (i > FRefillFrom && ((i - FRefillFrom) & 127) == 0 && std::chrono::steady_clock::now() > until) {
            // A long list goes on in the next turn; a key the window gets meanwhile is handled
            // first (a changed search text starts the fill anew).
            FRefillPending = true;
            FRefillContinues = true;
            PostMessage(Handle(), CM_REFILLFILTERLISTVz, 0, 0);
            break;
        }
        const String text = FBaseList->Strings(i);
        if (!FRefillSearch.isEmpty() && !text.toUpper().contains(FRefillSearch)) continue;
        items->AddObject(text, FilterListDataItemVz());
        // Row and value index part as soon as something is filtered out. For the values Lyon,
        // Rome, Oslo and the search "os", only Oslo is added: it becomes row 1 and the entry there
        // is 2.
        FListRefCheckingState[size_t(FRefillRows++)] = i;
    }
    // On an early stop this is the first value not yet tested, where the next part goes on;
    // CheckShownValues reads it too.
    FRefillFrom = i;
    // While a part is pending the array keeps its full length, so later parts can write without
    // growing it; the unused entries are -1 and are skipped by the loops over it.
    if (!FRefillPending) FListRefCheckingState.resize(size_t(FRefillRows));
    items->EndUpdate();
}

void TFilterDropDownForm::Dispatch(TMessage& Message) {
    if (Message.Msg == CM_REFILLFILTERLISTVz) {
        // A message may arrive after its fill was replaced or completed, for instance when the
        // search text changed meanwhile. The flag tells such a late one apart, and it is
        // swallowed.
        if (FRefillPending) {
            FRefillPending = false;
            // A base list now shorter than the point reached cannot be carried on from there, so
            // the fill starts anew.
            if (FRefillContinues && FRefillFrom <= FBaseList->Count()) FillFilterListPart();
            else UpdateFilterList();
            // Each part may add ticked or unticked rows, so the "select all" box is counted again
            // after it.
            UpdateSelectAllState();
            FFilterList->Invalidate();
        }
        return;
    }
    TCustomDropDownFormVz::Dispatch(Message);
}

void TFilterDropDownForm::CheckShownValues(bool Tick) {
    // Only the shown values: those hidden by the search text keep their ticks.
    for (int ref : FListRefCheckingState)
        if (ref >= 0) FListValuesCheckingState[size_t(ref)] = Tick;
    // With a long list still being filled, the values that match but have no row yet must take the
    // tick as well. If the fill has reached value 500, those from 500 on are tested here with the
    // same search text.
    if (!FRefillPending || !FRefillContinues) return;
    for (int i = FRefillFrom; i < FBaseList->Count(); ++i)
        if (FRefillSearch.isEmpty() || FBaseList->Strings(i).toUpper().contains(FRefillSearch))
            FListValuesCheckingState[size_t(i)] = Tick;
}

void TFilterDropDownForm::UpdateSelectAllState() {
    int rows = 0, ticked = 0;
    for (int ref : FListRefCheckingState)
        if (ref >= 0) {
            ++rows;
            if (FListValuesCheckingState[size_t(ref)]) ++ticked;
        }
    // Counted over the filled rows only: none ticked gives unchecked, all gives checked, 1 of 3
    // gives grey. Testing for none first makes a list without values unchecked rather than
    // checked.
    FSelectAllState = ticked == 0 ? cbUnchecked : ticked == rows ? cbChecked : cbGrayed;
}

void TFilterDropDownForm::SearchEditChange(TObject*) {
    UpdateFilterList();
    // Must follow the refill, because the state depends on which values now have rows.
    UpdateSelectAllState();
    if (FSearchEdit->EditButtons()->Count() > 0)
        FSearchEdit->EditButtons()->Items(0)->SetEnabled(!FSearchEdit->Text().isEmpty());
    FFilterList->Invalidate();
}

void TFilterDropDownForm::SearchButtonClick(TObject*, bool& Handled) {
    SearchEditButtonClick();
    Handled = true;
}

// Only the text is changed; the edit's OnChange then refills the list and disables the cross.
void TFilterDropDownForm::SearchEditButtonClick() { FSearchEdit->SetText(String()); }

void TFilterDropDownForm::FilterListKeyPress(Char& Key) {
    if (Key != u' ') return;
    const int i = FFilterList->ItemIndex();
    // The row's own item object decides what the space does, so it toggles a value or acts on
    // "select all". There is no mouse position to pass, hence the point (-1, -1).
    if (i >= 0)
        if (TCustomListboxItemVz* o = FFilterList->ItemObject(i))
            o->Execute(FFilterList, i, TPoint(-1, -1), GetAsyncShiftState());
    // Marks the key as used, so that the list box does not handle it after the form.
    Key = Char();
}

void TFilterDropDownForm::Init() {
    if (FFilterList->CanFocus()) SetActiveControl(FFilterList);
    FSearchEdit->SetText(String());
}

void TFilterDropDownForm::DoShow() {
    TCustomDropDownFormVz::DoShow();
    // Init runs while the form is hidden, when no control of it can take the keyboard: shown, the
    // list is the control the keys go to, not the one that had them when the form last closed.
    if (FFilterList->CanFocus()) SetActiveControl(FFilterList);
}

void TFilterDropDownForm::RealignControls() {
    const bool rtl = UseRightToLeftAlignment();
    // the list and the search edit read the way the form does
    FFilterList->SetBiDiMode(BiDiMode());
    FSearchEdit->SetBiDiMode(BiDiMode());
    const TAnchors side = rtl ? TAnchors{akTop, akLeft} : TAnchors{akTop, akRight};
    const bool okLeft = bOk->Left() < bCancel->Left();
    // The buttons' present order tells whether they are already mirrored, so repeated calls do not
    // flip them back. In a panel 273 wide, OK at 101 moves to 273 - 101 - 75 = 97 and Cancel at
    // 182 to 16, which puts OK on the right.
    if (okLeft == rtl) {  // the panel's buttons stand mirrored for this direction
        const int w = Panel1->ClientWidth();
        for (TButton* b : {bOk, bCancel}) b->SetLeft(w - b->Left() - b->Width());
    }
    bOk->SetAnchors(side);
    bCancel->SetAnchors(side);
    // The wide margin lies where reading starts and the 5 pixels at the other end; the width is
    // the same in both directions.
    const int editLeft = rtl ? 5 : FLeftMargin;
    const int width = ClientWidth() - FLeftMargin - 5;
    FSearchEdit->SetBounds(editLeft, 5, width, FSearchEdit->Height());
    const int top = FSearchEdit->Top() + FSearchEdit->Height() + 5;
    FFilterList->SetBounds(editLeft, top, width, Panel1->Top() - top);
}

void TFilterDropDownForm::InitForm(TComponent* Host, TDynVarsVz* DynParams) {
    TCustomDropDownFormVz::InitForm(Host, DynParams);
    // The row height follows the font in use at this showing, so it is set each time the form
    // opens.
    FFilterList->SetItemHeight(FFilterList->GetTextHeight() + 1);
    UpdateFilterList();
    // A press that was open when the form was hidden must not go on as a drag in the new showing.
    PopupListboxDownIndex = -1;
    // The form was hidden with the mouse over a row or a command: neither is under it any more.
    if (auto* list = dynamic_cast<TFilterListboxVz*>(FFilterList)) list->HotRow = -1;
    for (int i = 0; i < ControlCount(); ++i)
        if (auto* b = dynamic_cast<TMenuButtonVz*>(Controls(i))) b->ForgetMouse();
    // Needs the rows UpdateFilterList has just made. If that fill stopped early, the state covers
    // the rows so far and Dispatch corrects it later.
    UpdateSelectAllState();
    RealignControls();
    Init();
}

void TFilterDropDownForm::KeyDown(Word& Key, TShiftState Shift) {
    // Escape together with a modifier key is left to the inherited handler. The key is set to zero
    // so that no control acts on it after the form has closed.
    if (Key == VK_ESCAPE && Shift.Empty()) {
        SetModalResult(mrCancel);
        Close();
        Key = 0;
        return;
    }
    TCustomDropDownFormVz::KeyDown(Key, Shift);
}

void TFilterDropDownForm::bOkClick(TObject*) { Close(); }

void TFilterDropDownForm::bCancelClick(TObject*) {
    SetModalResult(mrCancel);
    Close();
}

void TFilterDropDownForm::DrawBorder() { TCustomDropDownFormVz::DrawBorder(); }

// ================================================================================================
// the data grid's variant

TColumnVz* TDDFormGridFilterPopupListboxItemVz::ColumnOf(TCustomListboxVz* Sender) {
    auto* f = dynamic_cast<TDBGridFilterDropDownForm*>(FormOf(Sender));
    return f ? f->Column() : nullptr;
}

namespace {
// The grouping level whose box in the grouping panel opened the grid's title filter form over
// Column, nil when a title opened it (or the level is gone).
TGridDataGroupLevelVz* TitleListGroupLevelVz(TColumnVz* Column) {
    TCustomDBGridVz* g = Column->Grid();
    TDBGridFilterRowVz* row = g->FilterRow();
    // The remembered level counts only while the title list is open.
    TGridDataGroupLevelVz* level = row && row->TitleListVisible() ? row->TitleListGroupLevel() : nullptr;
    if (!level || !g->DataGrouping()) return nullptr;
    TGridDataGroupLevelsVz* levels = g->DataGrouping()->GroupLevels();
    // The level may be gone, so its pointer is first only compared with the levels that exist now
    // and is read after a match. It must also group by this very column.
    for (int i = 0; i < levels->Count(); ++i)
        if (levels->Items(i) == level) return level->Column() == Column ? level : nullptr;
    return nullptr;
}
}  // namespace

void TDDFormListboxItemVzSort::Execute(TCustomListboxVz* Sender, int, const TPoint&, TShiftState) {
    TColumnVz* col = ColumnOf(Sender);
    if (!col || !col->Grid()) return;
    // From a grouping box the level's groups take the order, read as a title's marker reads.
    if (TGridDataGroupLevelVz* level = TitleListGroupLevelVz(col)) {
        if (FSortState == smUpVz) level->SetSortOrder(soAscVz);
        else if (FSortState == smDownVz) level->SetSortOrder(soDescVz);
        // The groups' order is set on the level itself, so the title's sort marker is left alone.
        return;
    }
    col->Title()->SetSortMarker(FSortState);
    // The marker is set first, as the grid is then told to act on the markers as they stand.
    col->Grid()->SortMarkingChanged();
}

void TDDFormListboxItemVzSpec::Execute(TCustomListboxVz* Sender, int, const TPoint&, TShiftState) {
    TColumnVz* col = ColumnOf(Sender);
    TCustomDBGridVz* g = col ? col->Grid() : nullptr;
    if (!g) return;
    // A case that ends in break goes on to the common apply at the end; one that returns has
    // either applied the filter itself, must not apply it, or has lost the grid.
    switch (FType) {
    case ddsClearFilterVz: g->ClearFilter(); break;
    case ddsClearColumnFilterVz: col->STFilter()->SetExpressionStr(String()); break;
    case ddsDialogVz: {
        // the grid may go while the modal dialog is open
        const TWeakRef<TCustomDBGridVz> grid(g);
        const bool ok = ShowSimpleFilterDialog(col);
        if (!grid) return;
        // The dialog applies only when it was confirmed and the grid applies at once; otherwise
        // the expression stays set and waits for a later apply.
        if (ok && grid->STFilter()->InstantApply()) grid->FilterHost()->STFilterApply();
        // and its applying handler may free it
        if (grid && grid->CanFocus()) grid->SetFocus();
        return;
    }
    case ddsApplyVz: {
        auto* f = dynamic_cast<TFilterDropDownForm*>(FormOf(Sender));
        if (!f) break;
        // Instant applying applies the ticked values itself, and its handler may free the grid.
        const TWeakRef<TCustomDBGridVz> grid(g);
        // Read beforehand, because after the next call the grid may no longer be there to ask.
        const bool instant = g->STFilter()->InstantApply();
        col->STFilter()->SetExpressionFromCheckedItems(f->BaseList(), f->ListValuesCheckingState());
        if (instant || !grid) return;
        break;
    }
    }
    g->FilterHost()->STFilterApply();
}

namespace {

TDDFormListboxItemVzSort* SortUpItem() {
    static auto* i = New<TDDFormListboxItemVzSort>(smUpVz);
    return i;
}
TDDFormListboxItemVzSort* SortDownItem() {
    static auto* i = New<TDDFormListboxItemVzSort>(smDownVz);
    return i;
}
TDDFormListboxItemVzSpec* SpecItem(TDDFormSpecItemTypeVz T) {
    // Indexed directly by the enum value, so the order here must be that of TDDFormSpecItemTypeVz;
    // a new kind of command needs its entry in the same place.
    static TDDFormListboxItemVzSpec* items[] = {New<TDDFormListboxItemVzSpec>(ddsClearFilterVz),
                                                New<TDDFormListboxItemVzSpec>(ddsClearColumnFilterVz),
                                                New<TDDFormListboxItemVzSpec>(ddsDialogVz),
                                                New<TDDFormListboxItemVzSpec>(ddsApplyVz)};
    return items[T];
}

// A text that already starts with a bracket is left as it is, so "Clear" and "(Clear)" both show
// as "(Clear)".
String Bracketed(const String& S) { return S.startsWith(u'(') ? S : u'(' + S + u')'; }

}  // namespace

TDBGridFilterDropDownForm* GetDBGridFilterDropDownForm() {
    auto& shared = GridEnvironmentVz().Part<TSharedInstancePartVz<TDBGridFilterDropDownForm>>();
    if (!shared.Instance()) shared.SetInstance(New<TDBGridFilterDropDownForm>(Application));
    return shared.Instance();
}

void RegisterDBGridFilterFormsVz() {
    // Only the routine is handed over here; the form itself is made when the routine is first
    // called.
    DBGridTitleFilterFormRoutine = []() -> TCustomForm* { return GetDBGridFilterDropDownForm(); };
    DBGridSimpleFilterDialogRoutine = [](TColumnVz* Column) { return ShowSimpleFilterDialog(Column); };
}

TDBGridMenuButtonVz* TDBGridFilterDropDownForm::MakeButton(const String& Caption, TCustomListboxItemVz* Item,
                                                           TSortMarkerVz Sort) {
    auto* b = New<TDBGridMenuButtonVz>(this);
    b->SetParent(this);
    b->SetCaption(Caption);
    b->SetCaptionMargin(LeftMargin());
    b->SetDropDownForm(this);
    b->SetSortState(Sort);
    // Without an item the button is a separator: 5 pixels high, disabled and with no click
    // handler.
    b->SetBounds(0, 0, ClientWidth(), Item ? MenuItemHeight() : 5);
    b->SetAnchors({akLeft, akTop, akRight});
    if (Item) {
        b->SetActionItem(Item);
        b->OnClick = TNotifyEvent(this, &TDBGridFilterDropDownForm::MenuButtonClick);
    } else {
        b->SetEnabled(false);
    }
    return b;
}

TDBGridFilterDropDownForm::TDBGridFilterDropDownForm(TComponent* AOwner) : TFilterDropDownForm(AOwner) {
    const auto* t = GetViZevLanguageConsts();
    SortButton1 = MakeButton(Bracketed(t->STFilterListItem_SortingByAscend()), SortUpItem(), smUpVz);
    SortButton2 = MakeButton(Bracketed(t->STFilterListItem_SortingByDescend()), SortDownItem(), smDownVz);
    LineMenuButton1 = MakeButton(u"-"_S, nullptr, smNoneVz);
    ClearFilterButton = MakeButton(Bracketed(t->STFilterListItem_ClearFilter()), SpecItem(ddsClearFilterVz),
                                   smNoneVz);
    ClearColumnFilterButton = MakeButton(Bracketed(t->STFilterListItem_ClearFilterInColumn()),
                                         SpecItem(ddsClearColumnFilterVz), smNoneVz);
    CustomFilterButton = MakeButton(Bracketed(t->STFilterListItem_CustomFilter()), SpecItem(ddsDialogVz),
                                    smNoneVz);
    LineMenuButton2 = MakeButton(u"-"_S, nullptr, smNoneVz);
}

void TDBGridFilterDropDownForm::MenuButtonClick(TObject* Sender) {
    auto* b = dynamic_cast<TMenuButtonVz*>(Sender);
    if (!b || !b->ActionItem()) return;
    // The command is answered however it ends: its error reaches the user with the form closed.
    try {
        // The item finds the form through its sender's owner, so the filter list is passed
        // although no row was clicked; -1 stands for no row.
        b->ActionItem()->Execute(FilterList(), -1, TPoint(0, 0), TShiftState());
    } catch (...) {
        // The form is closed before the exception goes on, so that the message does not appear
        // over an open drop-down.
        SetModalResult(mrCancel);
        Close();
        throw;
    }
    // The command has already done its work, so the form closes with the cancel result as it would
    // without a choice.
    SetModalResult(mrCancel);
    Close();
}

void TDBGridFilterDropDownForm::RealignControls() {
    // The inherited pass sets the reading direction and mirrors the OK and Cancel buttons; its
    // places for the edit and the list are replaced below, under the commands.
    TFilterDropDownForm::RealignControls();
    TColumnVz* column = Column();
    TCustomDBGridVz* g = column ? column->Grid() : nullptr;
    // The sorting commands are offered only where a title click could sort as well: the grid marks
    // sorting itself and this column's title acts as a button.
    const bool sorts = g && g->OptionsVz().Contains(dghAutoSortMarking) && column->Title()->TitleButton();
    int top = 0;
    for (TDBGridMenuButtonVz* b : {SortButton1, SortButton2, LineMenuButton1}) {
        b->SetVisible(sorts);
        if (sorts) {
            b->SetBounds(0, top, ClientWidth(), b->Height());
            top += b->Height();
        }
    }
    // These follow directly on whatever is visible above. With commands 22 high and separators 5,
    // the sorting part takes 49 and this part 71, so the edit stands at 125, or at 76 without
    // sorting.
    for (TDBGridMenuButtonVz* b : {ClearFilterButton, ClearColumnFilterButton, CustomFilterButton, LineMenuButton2}) {
        b->SetBounds(0, top, ClientWidth(), b->Height());
        top += b->Height();
    }
    const int editLeft = UseRightToLeftAlignment() ? 5 : LeftMargin();
    const int width = ClientWidth() - LeftMargin() - 5;
    SearchEdit()->SetBounds(editLeft, top + 5, width, SearchEdit()->Height());
    const int listTop = SearchEdit()->Top() + SearchEdit()->Height() + 5;
    FilterList()->SetBounds(editLeft, listTop, width, Panel1->Top() - listTop);
}

TColumnVz* TDBGridFilterDropDownForm::Column() const {
    TCustomDBGridVz* g = FColumnGrid;
    // The column is looked up by its ID at each call instead of being kept as a pointer, so one
    // deleted while the form is open comes back as null; callers must test for that.
    return g ? static_cast<TColumnVz*>(g->Columns()->FindItemID(FColumnID)) : nullptr;
}

void TDBGridFilterDropDownForm::SetColumn(TColumnVz* Value) {
    FColumnGrid = Value ? Value->Grid() : nullptr;
    FColumnID = FColumnGrid ? Value->ID() : -1;
}

void TDBGridFilterDropDownForm::FillForColumn(TColumnVz* AColumn) {
    SetColumn(AColumn);
    BaseList()->Clear();
    TCustomDBGridVz* g = AColumn->Grid();
    // The grid's own filter centre fills the list if it has one, otherwise the common one does.
    TDBGridVzCenter* center = g->FilterHost()->STFilterCenter();
    (center ? center : DBGridVzCenter())->StandardFillSTFilterListDataValues(g->FilterHost(), AColumn, BaseList());
    InitDataForBaseList();
    // Comes after InitDataForBaseList, which would clear these ticks. The values the column's
    // present expression names are ticked in the list.
    AColumn->STFilter()->SetCheckedItemsFromExpression(BaseList(), ListValuesCheckingState());
}

void TDBGridFilterDropDownForm::ApplyCheckedValues() {
    TColumnVz* column = Column();
    // With the column gone there is nothing to filter, and the ticks are dropped.
    if (!column) return;
    // Instant applying applies the ticked values itself, and its handler may free the grid.
    const TWeakRef<TCustomDBGridVz> grid(column->Grid());
    const bool instant = grid->STFilter()->InstantApply();
    column->STFilter()->SetExpressionFromCheckedItems(BaseList(), ListValuesCheckingState());
    if (!instant && grid) grid->FilterHost()->STFilterApply();
}

void TDBGridMenuButtonVz::Paint() {
    TMenuButtonVz::Paint();
    if (FSortState == smNoneVz) return;
    const int h = Height();
    const bool rtl = Parent() && Parent()->UseRightToLeftAlignment();
    // The square on the reading side, as wide as the button is high, which is the margin the
    // caption leaves free.
    DrawSortMarker(rtl ? TRect(Width() - h, 0, Width(), h) : TRect(0, 0, h, h));
}

void TDBGridMenuButtonVz::DrawSortMarker(const TRect& ARect) {
    if (FSortState != smDownVz && FSortState != smUpVz) return;
    // The marker the column's grid draws in its titles: its style's shape in the titles' marker
    // style, in the grid lines' colours, centred in the square.
    auto* form = dynamic_cast<TDBGridFilterDropDownForm*>(DropDownForm());
    TColumnVz* column = form ? form->Column() : nullptr;
    TCustomDBGridVz* g = column ? column->Grid() : nullptr;
    // Without a column and its grid there is no style to draw with, so the button shows its
    // caption alone.
    if (!g) return;
    TDBGridVzStyle* style = g->Style() ? g->Style() : DBGridVzDefaultStyle();
    const TSortMarkerStyleVz markerStyle = g->TitleParams()->SortMarkerStyle();
    const TSize sz = style->GetSortMarkerSize(markerStyle);
    // Half of the free space goes before the marker: one 8 wide in a square of 22 starts 7 pixels
    // in.
    const int x = ARect.Left + (ARect.Width() - sz.cx) / 2, y = ARect.Top + (ARect.Height() - sz.cy) / 2;
    Canvas()->Pen()->SetColor(g->GridLineColors()->GetDarkColor());
    style->DrawSortMarker(Canvas(), markerStyle, TRect(x, y, x + sz.cx, y + sz.cy), false, FSortState,
                          g->GridLineColors()->GetDarkColor(), g->GridLineColors()->GetBrightColor());
}

// Out of line: each class's vtable and typeinfo have their home in this library.
TDDFormFilterPopupListboxItemVz::~TDDFormFilterPopupListboxItemVz() = default;
TDDFormGridFilterPopupListboxItemVz::~TDDFormGridFilterPopupListboxItemVz() = default;

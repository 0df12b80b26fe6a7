/*
 * Runs a strip of data set buttons with record and selection info panels and room for a search
 * control, laid side by side in one panel. Data set events come in through TNavDataLinkVz and end
 * as button states. A click goes from BtnClick to NavBtnClick, past the application's and the
 * grid's handlers, and last to the data set. UpdateButtons sets the visibility flags that
 * OptimalWidth and LayoutItems both go by, so the width is fitted after them. Handlers may free
 * the panel in mid-click, which is why weak references are taken before such calls.
 */
#include "grid/addons/navigatorvz.h"
#include "grid/addons/clipboardexchangevz.h"
#include "grid/addons/gridglyphsvz.h"
#include "grid/addons/searchpanelvz.h"
#include "grid/base/gridtoolctrlsvz.h"

#include "grid/base/buttonpaintvz.h"
#include "grid/core/uitextsvz.h"
#include "grid/dbgrid/dbgridvz.h"
#include "grid/dbmodel/gridselectvz.h"
#include "grid/dbgrid/groupsgridvz.h"
#include "grid/dbmodel/grouptreevz.h"
#include "grid/dbgrid/textsearchgridvz.h"
#include "platform/db/db.h"
#include "platform/gui/dialogs.h"
#include "platform/gui/imaging.h"
#include "platform/gui/messages.h"
#include "platform/gui/stdctrls.h"

#include <algorithm>

// ---- TNavButtonVz

TNavButtonVz::TNavButtonVz(TComponent* AOwner) : TSpeedButton(AOwner) { SetColor(clMenu); }

TNavButtonVz::~TNavButtonVz() = default;

void TNavButtonVz::SetImageIndex(int Value) {
    if (FImageIndex == Value) return;
    FImageIndex = Value;
    Invalidate();
}

void TNavButtonVz::Paint() {
    // A paint handler replaces the whole drawing, glyph and focus frame included. The dividers and
    // info panels are made from this same class and draw themselves this way.
    if (OnPaint) {
        OnPaint(this);
        return;
    }
    TSpeedButton::Paint();
    TRect r = ClientRect();
    if (State() == bsDown) r.Offset(1, 1);
    DrawGlyph(r, Enabled());
    // The button the navigator's keys act on, while the navigator holds the focus.
    auto* nav = dynamic_cast<TDBGridVzNavigatorPanel*>(Parent());
    if (nav && nav->Focused() && nav->FocusedButton() == FIndex) {
        TRect f = ClientRect();
        f.Inflate(-3, -3);
        if (State() == bsDown) f.Offset(1, 1);
        Canvas()->DrawFocusRect(f);
    }
}

// The glyph of the button: its image in the navigator's list (the disabled list's when disabled),
// centred.
void TNavButtonVz::DrawGlyph(const TRect& R, bool IsEnabled) {
    auto* nav = dynamic_cast<TDBGridVzNavigatorPanel*>(Parent());
    TCustomImageList* list = nav ? (IsEnabled ? nav->Images() : nav->DisabledImages()) : nullptr;
    // A button whose parent is not a navigator still gets a glyph from the shared default lists.
    if (!list) list = IsEnabled ? GetDBGridIMList10Vz() : GetDBGridIMList10DisabledVz();
    // An index outside the list draws nothing. Otherwise the image is centred: a 16 pixel image in
    // a 24 pixel wide button starts 4 pixels from its left edge.
    if (FImageIndex < 0 || FImageIndex >= list->Count()) return;
    list->Draw(Canvas(), R.Left + (R.Width() - list->Width()) / 2, R.Top + (R.Height() - list->Height()) / 2,
               FImageIndex, true);
}

void TNavButtonVz::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
    // the press handler may free the panel, and the button with it
    const TWeakRef<TNavButtonVz> self(this);
    TSpeedButton::MouseDown(Button, Shift, X, Y);
    if (!self || !FAllowTimer) return;
    if (!FRepeatTimer) {
        // Made at the first press of a repeating button, owned by the button and kept for later
        // presses.
        FRepeatTimer = New<TTimer>(this);
        FRepeatTimer->OnTimer = TNotifyEvent(this, &TNavButtonVz::TimerExpired);
    }
    // Set at each press, because TimerExpired leaves the interval at 100: the first repeat comes
    // after 400 ms, the following ones every 100 ms.
    FRepeatTimer->SetInterval(400);
    FRepeatTimer->SetEnabled(true);
}

void TNavButtonVz::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
    TSpeedButton::MouseUp(Button, Shift, X, Y);
    if (FRepeatTimer) FRepeatTimer->SetEnabled(false);
}

void TNavButtonVz::TimerExpired(TObject*) {
    FRepeatTimer->SetInterval(100);
    // The release went elsewhere (a window the click opened took the mouse): the repeat ends, and
    // the button comes up without a click.
    if (!GetAsyncShiftState().Contains(ssLeft)) {
        FRepeatTimer->SetEnabled(false);
        TSpeedButton::MouseUp(mbLeft, TShiftState(), -1, -1);
        return;
    }
    // The timer is left running while the button is not down, so the repeat goes on if it comes
    // down again under the same press.
    if (State() != bsDown) return;
    // the click may free the panel, and the button with it
    const TWeakRef<TNavButtonVz> self(this);
    try {
        Click();
    } catch (...) {
        // A click that failed must not be tried again at the next tick, which would raise the same
        // error ten times a second. The timer is a member, so it is touched only if the button
        // still exists.
        if (self) FRepeatTimer->SetEnabled(false);
        throw;
    }
}

// ---- TNavDataLinkVz

TNavDataLinkVz::TNavDataLinkVz(TDBGridVzNavigatorPanel* ANavigator) : FNavigator(ANavigator) {
    SetVisualControl(true);
}

TNavDataLinkVz::~TNavDataLinkVz() { FNavigator = nullptr; }

void TNavDataLinkVz::EditingChanged() {
    if (FNavigator) FNavigator->RefreshEditState();
}

void TNavDataLinkVz::DataSetChanged() {
    if (FNavigator) FNavigator->UpdateButtonStates();
}

// A move of the cursor takes the shorter path: it sets the button states but leaves out
// UpdateInfoPanels, which DataSetChanged also runs.
void TNavDataLinkVz::DataSetScrolled(int) {
    if (FNavigator) FNavigator->UpdatePositionStates();
}

void TNavDataLinkVz::ActiveChanged() {
    if (FNavigator) FNavigator->RefreshActiveState();
}

// ---- TDBGridVzNavigatorPanel

TDBGridVzNavigatorPanel::TDBGridVzNavigatorPanel(TComponent* AOwner)
    : TCustomControl(AOwner),
      FDataLink(NewOwned<TNavDataLinkVz>(this)),
      FHints(NewOwned<TStringList>()),
      FDefHints(NewOwned<TStringList>()) {
    // The two visibility sets are filled before InitButtons, which reads FVisibleButtons. The
    // order of the calls below matters too: the hints are handed to buttons that exist,
    // UpdateButtons works on the finished controls, and the enabled states come last.
    for (int i = 0; i < NavButtonCountVz; ++i) FVisibleButtons.Include(static_cast<TNavigateBtnVz>(i));
    FVisibleItems = {gsbiRecordsInfoVz, gsbiNavigator, gsbiSelAggregationInfoVz};
    FHints->OnChange = [this](TObject*) { InitHints(); };
    SetTabStop(true);
    InitButtons();
    InitHints();
    UpdateButtons();
    RefreshActiveState();
}

TDBGridVzNavigatorPanel::~TDBGridVzNavigatorPanel() {
    // Set before the link is taken apart: clearing the data source can still raise link events,
    // and the state methods return at once when they see this flag.
    FDestroying = true;
    FDataLink->Detach();
    FDataLink->SetDataSource(nullptr);
}

// Makes the child controls once. The panel owns them, so the pointers kept here need no freeing.
// They start with empty bounds and get their place from LayoutItems.
void TDBGridVzNavigatorPanel::InitButtons() {
    auto make = [this](TNotifyEvent Paint) {
        auto* b = New<TNavButtonVz>(this);
        b->SetParent(this);
        b->SetFlat(FFlat);
        b->SetBounds(0, 0, 0, 0);
        b->OnPaint = Paint;
        return b;
    };
    FRecordsInfoPanel = make(TNotifyEvent(this, &TDBGridVzNavigatorPanel::PaintInfoPanel));
    FNavButtonsDivider = make(TNotifyEvent(this, &TDBGridVzNavigatorPanel::PaintDivider));
    for (int i = 0; i < NavButtonCountVz; ++i) {
        TNavButtonVz* b = make(nullptr);
        b->SetIndex(static_cast<TNavigateBtnVz>(i));
        // The image number is the button's own number, so a list given to SetImages must hold its
        // images in the order of TNavigateBtnVz.
        b->SetImageIndex(i);
        b->SetVisible(FVisibleButtons.Contains(static_cast<TNavigateBtnVz>(i)));
        b->OnClick = TNotifyEvent(this, &TDBGridVzNavigatorPanel::BtnClick);
        b->OnMouseDown = TMouseEvent(this, &TDBGridVzNavigatorPanel::BtnMouseDown);
        // Only the steps to the prior and the next record repeat while held down; repeating an
        // action such as a delete would be harmful.
        b->SetAllowTimer(i == nbPriorVz || i == nbNextVz);
        b->SetShowHint(true);
        FNavButtons[static_cast<std::size_t>(i)] = b;
    }
    FFindEditDivider = make(TNotifyEvent(this, &TDBGridVzNavigatorPanel::PaintDivider));
    FSelectionInfoDivider = make(TNotifyEvent(this, &TDBGridVzNavigatorPanel::PaintDivider));
    FSelectionInfoDivider->SetWidth(DividerWidth());
    FSelectionInfoPanel = make(TNotifyEvent(this, &TDBGridVzNavigatorPanel::PaintInfoPanel));
    FSelectionInfoPanel->OnMouseUp = TMouseEvent(this, &TDBGridVzNavigatorPanel::SelectionInfoPanelMouseUp);
}

void TDBGridVzNavigatorPanel::InitHints() {
    const auto* t = GetViZevLanguageConsts();
    FDefHints->Clear();
    // The order of these texts is the order of the buttons, since the loop below pairs them by
    // index.
    for (const String& h : {t->FirstRecordVz(), t->PriorRecordVz(), t->NextRecordVz(), t->LastRecordVz(),
                            t->InsertRecordVz(), t->DeleteRecordVz(), t->EditRecordVz(), t->PostEditVz(),
                            t->CancelEditVz(), t->RefreshRecordVz()})
        FDefHints->Add(h);
    for (int i = 0; i < NavButtonCountVz; ++i) {
        String hint = FDefHints->Strings(i);
        // An empty or absent line keeps the default text. With the lines "" and "Back", button 0
        // shows its default, button 1 shows "Back" and the rest show their defaults.
        if (i < FHints->Count() && !FHints->Strings(i).isEmpty()) hint = FHints->Strings(i);
        if (FNavButtons[static_cast<std::size_t>(i)]) FNavButtons[static_cast<std::size_t>(i)]->SetHint(hint);
    }
}

void TDBGridVzNavigatorPanel::SetHints(TStrings* Value) {
    // Texts equal to the defaults are kept as an empty list, not as a copy, so the buttons go on
    // taking the texts of the language constants whenever InitHints runs.
    if (Value && Value->Text() == FDefHints->Text()) FHints->Clear();
    else if (Value) FHints->Assign(Value);
    else FHints->Clear();
}

void TDBGridVzNavigatorPanel::SetGrid(TCustomDBGridVz* Value) {
    if (FGrid == Value) return;
    FGrid = Value;
    UpdateButtonStates();
}

void TDBGridVzNavigatorPanel::SetDataSource(TDataSource* Value) {
    FDataLink->SetDataSource(Value);
    // Asks for word of the source's destruction; Notification then clears the link, which would
    // otherwise keep a pointer to a source that is gone.
    if (Value) Value->FreeNotification(this);
    RefreshActiveState();
}

void TDBGridVzNavigatorPanel::Notification(TComponent* AComponent, TOperation Operation) {
    TCustomControl::Notification(AComponent, Operation);
    if (Operation != opRemove) return;
    if (FDataLink && AComponent == FDataLink->DataSource()) FDataLink->SetDataSource(nullptr);
}

void TDBGridVzNavigatorPanel::SetSearchPanelControl(TSearchPanelControlVz* Value) {
    if (FSearchPanelControl == Value) return;
    // The former control is only taken off the panel, not destroyed: it stays with whoever made
    // it.
    if (FSearchPanelControl) FSearchPanelControl->SetParent(nullptr);
    FSearchPanelControl = Value;
    if (Value) Value->SetParent(this);
    UpdateButtons();
}

void TDBGridVzNavigatorPanel::SetVisibleButtons(TNavButtonSetVz Value) {
    FVisibleButtons = Value;
    UpdateButtons();
}

void TDBGridVzNavigatorPanel::SetVisibleItems(TGridSBItemsVz Value) {
    FVisibleItems = Value;
    UpdateButtons();
    if (FGrid) FGrid->Invalidate();
}

void TDBGridVzNavigatorPanel::SetBorderColor(TColor Value) {
    FBorderColor = Value;
    Invalidate();
}

void TDBGridVzNavigatorPanel::SetFlat(bool Value) {
    FFlat = Value;
    // The dividers and info panels are left out because their paint handlers draw them without the
    // speed button's look.
    for (TNavButtonVz* b : FNavButtons) b->SetFlat(Value);
}

TCustomImageList* TDBGridVzNavigatorPanel::Images() const { return FImages ? FImages : GetDBGridIMList10Vz(); }

void TDBGridVzNavigatorPanel::SetImages(TCustomImageList* Value) {
    if (FImages == Value) return;
    FImages = Value;
    UpdateButtons();
}

TCustomImageList* TDBGridVzNavigatorPanel::DisabledImages() const {
    return FDisabledImages ? FDisabledImages : GetDBGridIMList10DisabledVz();
}

void TDBGridVzNavigatorPanel::SetDisabledImages(TCustomImageList* Value) {
    if (FDisabledImages == Value) return;
    FDisabledImages = Value;
    UpdateButtons();
}

void TDBGridVzNavigatorPanel::UpdateButtons() {
    FRecordsInfoPanel->SetVisible(FVisibleItems.Contains(gsbiRecordsInfoVz));
    FNavButtonsDivider->SetVisible(false);
    for (int i = 0; i < NavButtonCountVz; ++i) {
        TNavButtonVz* b = FNavButtons[static_cast<std::size_t>(i)];
        // A button needs both its own flag and the navigator item, so taking gsbiNavigator out
        // hides all of them without losing the choice of buttons.
        b->SetVisible(FVisibleButtons.Contains(static_cast<TNavigateBtnVz>(i)) &&
                      FVisibleItems.Contains(gsbiNavigator));
        // The divider parts the record info from the buttons, so it shows only when there is
        // something on both sides of it.
        if (FRecordsInfoPanel->Visible() && b->Visible()) FNavButtonsDivider->SetVisible(true);
    }
    // A focused button that is hidden hands the focus to the first one shown: the keys act on the
    // button the user sees framed, never on a hidden one.
    if (!NavButtons(FFocusedButton)->Visible())
        for (int i = 0; i < NavButtonCountVz; ++i)
            if (NavButtons(i)->Visible()) {
                FFocusedButton = static_cast<TNavigateBtnVz>(i);
                NavButtons(i)->Invalidate();
                break;
            }
    bool anyItem = FRecordsInfoPanel->Visible();
    for (TNavButtonVz* b : FNavButtons) anyItem = anyItem || b->Visible();
    FFindEditDivider->SetVisible(FSearchPanelControl && anyItem);
    UpdateInfoPanels();
    // The fitting has to follow the flags set above: OptimalWidth adds up only the controls that
    // are visible, and LayoutItems places only those.
    ResetWidth();
    // The scroll-bar panel gives the bar what the navigator no longer takes (or takes it back).
    if (auto* owner = dynamic_cast<IDBGridVzScrollBarExtraPanelVz*>(Parent())) owner->ResetExtraPanelWidth();
    Invalidate();
}

bool TDBGridVzNavigatorPanel::DataActive() {
    return Enabled() && FDataLink->Active() && FDataLink->DataSet();
}

void TDBGridVzNavigatorPanel::UpdateButtonStates() {
    if (FDestroying) return;
    UpdatePositionStates();
    UpdateInfoPanels();
}

void TDBGridVzNavigatorPanel::UpdatePositionStates() {
    if (FDestroying) return;
    // May be null. It is read below only behind the test of active, which DataActive grants only
    // to an enabled panel with an open data set.
    TDataSet* ds = FDataLink->DataSet();
    const bool active = DataActive();
    const bool bof = active && ds->Bof();
    const bool eof = active && ds->Eof();
    const bool readOnly = FGrid && FGrid->ReadOnly();
    const TDBGridVzAllowedOperations ops =
        FGrid ? FGrid->AllowedOperations()
              : TDBGridVzAllowedOperations{alopInsertVz, alopUpdateVz, alopDeleteVz, alopAppendVz};
    const bool groupRow = OnGroupRow();
    const bool canModify = active && ds->CanModify() && !readOnly;
    auto set = [this](TNavigateBtnVz B, bool E) { FNavButtons[static_cast<std::size_t>(B)]->SetEnabled(E); };
    set(nbFirstVz, active && !bof);
    set(nbPriorVz, active && !bof);
    set(nbNextVz, active && !eof);
    set(nbLastVz, active && !eof);
    // Adding is possible if either inserting or appending is allowed. The states below follow from
    // it: Delete needs a record, as Bof and Eof together mean an empty set, and Edit on an empty
    // set needs the right to add. A read-only grid makes canModify false, which turns off Insert,
    // Delete, Edit, Post and Cancel while the four moves still follow Bof and Eof.
    const bool insert = canModify && (ops.Contains(alopInsertVz) || ops.Contains(alopAppendVz));
    set(nbInsertVz, insert && !groupRow);
    set(nbDeleteVz, canModify && ops.Contains(alopDeleteVz) && !(bof && eof) && !groupRow);
    set(nbEditVz, canModify && ops.Contains(alopUpdateVz) && !FDataLink->Editing() && (insert || !ds->IsEmpty()) &&
                      !groupRow);
    set(nbPostVz, canModify && FDataLink->Editing());
    set(nbCancelVz, canModify && FDataLink->Editing());
    set(nbRefreshVz, true);
}

void TDBGridVzNavigatorPanel::RefreshActiveState() {
    if (FDestroying) return;
    if (Enabled() && FDataLink->Active()) {
        UpdateButtonStates();
    } else {
        // Refresh goes off here with the others. UpdatePositionStates turns that button on without
        // any test, so it cannot serve for a closed set or a disabled panel.
        for (TNavButtonVz* b : FNavButtons) b->SetEnabled(false);
        UpdateInfoPanels();
    }
}

// A group or footer row of a grouped grid stands for a group, not for the record the data set is
// on: inserting, editing and deleting there would act on a record the user does not see.
bool TDBGridVzNavigatorPanel::OnGroupRow() const {
    // With no grid, grouping not in effect or no current node the answer is false, and the record
    // actions stay open.
    TGroupDataTreeNodeVz* node = FGrid && FGrid->GroupingWorks() ? FGrid->DataGrouping()->CurDataNode() : nullptr;
    return node && node->NodeType() != dntDataSetRecordVz;
}

// The question is an option of the grid, so a navigator without a grid deletes without asking.
bool TDBGridVzNavigatorPanel::CheckConfirmDelete() { return FGrid && FGrid->Options().Contains(dgConfirmDelete); }

void TDBGridVzNavigatorPanel::BtnClick(TObject* Sender) { NavBtnClick(static_cast<TNavButtonVz*>(Sender)->Index()); }

void TDBGridVzNavigatorPanel::NavBtnClick(TNavigateBtnVz Index) {
    // Every handler on the way (the panel's, the grid's, the data set's own events, the delete
    // question) may free the panel, its grid, the data source or the data set: each is read again
    // after a call that may run one, and the click ends quietly once the panel is gone.
    const TWeakRef<TDBGridVzNavigatorPanel> self(this);
    // Looks the data set up afresh through the source at each call and counts an inactive one as
    // none, so no pointer is trusted across a handler.
    auto dataSet = [this]() -> TDataSet* {
        TDataSource* src = DataSource();
        TDataSet* ds = src ? src->DataSet() : nullptr;
        return ds && ds->State() != dsInactive ? ds : nullptr;
    };
    if (dataSet()) {
        if (BeforeAction) BeforeAction(this, Index);
        if (!self) return;
        bool handled = false;
        // The application's handler has the first say and the grid the second, which is asked only
        // if the first did not handle the click. The data set acts only when neither did.
        if (OnGridButtonClick) OnGridButtonClick(this, Index, handled);
        if (!self) return;
        if (!handled && FGrid) FGrid->NavigatorPanelButtonClick(Index, handled);
        if (!self) return;
        TDataSet* ds = dataSet();
        const bool recordAction = Index == nbInsertVz || Index == nbDeleteVz || Index == nbEditVz;
        // Tested again although the buttons were enabled by the same rules: a handler may have
        // closed the set or moved the grid to a group row since. The default action is then
        // dropped, but OnNavClick still runs.
        if (!ds || (recordAction && OnGroupRow())) handled = true;
        if (!handled) switch (Index) {
            case nbFirstVz: ds->First(); break;
            case nbPriorVz: ds->Prior(); break;
            case nbNextVz: ds->Next(); break;
            case nbLastVz: ds->Last(); break;
            case nbInsertVz:
                // Through the grid, which gives a record inserted in a group that group's keys.
                if (!FGrid) ds->Insert();
                else if (FGrid->AllowedOperations().Contains(alopInsertVz)) FGrid->DataInsert();
                else FGrid->DataAppend();
                break;
            case nbDeleteVz: {
                // Marked records, or all of them, go as the grid's Delete takes them: with the
                // question that names how many.
                const TDBGridVzSelectionType kind = FGrid ? FGrid->Selection()->SelectionType() : gstNon;
                if (kind == gstRecordBookmarks || kind == gstAll) {
                    DeleteGridSelection(FGrid, false);
                    break;
                }
                // only an OK deletes: a box closed without an answer keeps the record
                if (CheckConfirmDelete()) {
                    const TWeakRef<TDataSet> asked(ds);
                    const TBookmark mark = ds->Bookmark();  // the record the question is about
                    // A refusal leaves by break and so still reaches OnNavClick, while the returns
                    // below end the click without it. If the question was about record 5 and the
                    // cursor stands on record 8 when OK comes, the bookmarks differ and the cursor
                    // goes back to 5 before the delete.
                    if (MessageDlg(u"Delete record?"_S, mtConfirmation, {mbOK, mbCancel}, 0) != mrOk) break;
                    // the window, or the table, may have gone while the question was open
                    if (!self || !asked || dataSet() != ds) return;
                    // and the cursor may have moved: the record asked about goes, or none when it
                    // is gone already
                    if (ds->CompareBookmarks(ds->Bookmark(), mark) != 0) {
                        if (mark.empty() || !ds->BookmarkValid(mark)) return;
                        ds->GotoBookmark(mark);
                        // the way back runs the table's scroll handler, which may free it or the window
                        if (!self || !asked || dataSet() != ds) return;
                    }
                }
                ds->Delete();
                break;
            }
            case nbEditVz: ds->Edit(); break;
            case nbPostVz: ds->Post(); break;
            case nbCancelVz: ds->Cancel(); break;
            case nbRefreshVz: ds->Refresh(); break;
            }
        if (!self) return;
    }
    // Runs even when there is no active data set. It is the last step and no member is used after
    // it, so the handler may free the panel without a further check.
    if (OnNavClick) OnNavClick(this, Index);
}

void TDBGridVzNavigatorPanel::BtnMouseDown(TObject* Sender, TMouseButton, TShiftState, int, int) {
    const TNavigateBtnVz old = FFocusedButton;
    // the grid's entry handler may free the panel: the press ends there
    const TWeakRef<TDBGridVzNavigatorPanel> self(this);
    // A press gives the focus to the grid, not to the navigator. The pressed button is only
    // remembered as the one the keys will act on once the navigator has the focus.
    if (FGrid && FGrid->CanFocus()) FGrid->SetFocus();
    if (!self) return;
    FFocusedButton = static_cast<TNavButtonVz*>(Sender)->Index();
    if (old != FFocusedButton) {
        NavButtons(old)->Invalidate();
        NavButtons(FFocusedButton)->Invalidate();
    }
}

void TDBGridVzNavigatorPanel::MoveFocus(int Step) {
    int i = FFocusedButton + Step;
    while (i >= 0 && i < NavButtonCountVz && !NavButtons(i)->Visible()) i += Step;
    // Past either end the focus stays where it was, without wrapping round. With buttons 0, 1 and
    // 4 shown, a step right from 1 skips 2 and 3 and lands on 4; another step right changes
    // nothing. Disabled buttons are not skipped.
    if (i < 0 || i >= NavButtonCountVz) return;
    const TNavigateBtnVz old = FFocusedButton;
    FFocusedButton = static_cast<TNavigateBtnVz>(i);
    NavButtons(old)->Invalidate();
    NavButtons(i)->Invalidate();
}

void TDBGridVzNavigatorPanel::KeyDown(Word& Key, TShiftState Shift) {
    switch (Key) {
    case VK_LEFT: MoveFocus(-1); break;
    case VK_RIGHT: MoveFocus(1); break;
    case VK_SPACE:
        if (NavButtons(FFocusedButton)->Visible() && NavButtons(FFocusedButton)->Enabled())
            NavButtons(FFocusedButton)->Click();
        break;
    default: TCustomControl::KeyDown(Key, Shift); return;
    }
    // The key counts as used even when the space bar met a disabled button. Key belongs to the
    // caller, so setting it is valid even if the click freed the panel.
    Key = 0;
}

void TDBGridVzNavigatorPanel::Dispatch(TMessage& Message) {
    TCustomControl::Dispatch(Message);
    // Asks for the arrow keys, which dialog navigation would otherwise take to move between
    // controls, so that KeyDown gets them. The flag is added after the inherited call to keep the
    // other bits of its answer.
    if (Message.Msg == WM_GETDLGCODE) Message.Result |= DLGC_WANTARROWS;
}

// Lays the visible items out in a row from the reading side. W is only a result, the width used;
// its value on entry is not read. H is the height of the items and also the width of a button,
// which makes the buttons square.
void TDBGridVzNavigatorPanel::LayoutItems(int& W, int H) {
    FButtonWidth = H;
    const bool rtl = UseRightToLeftAlignment();
    int x = rtl ? ClientWidth() : 0;
    auto place = [&](TControl* C, int Width) {
        if (rtl) {
            x -= Width;
            C->SetBounds(x, 0, Width, H);
        } else {
            C->SetBounds(x, 0, Width, H);
            x += Width;
        }
    };
    auto hide = [](TControl* C) { C->SetBounds(0, 0, 0, 0); };
    if (FRecordsInfoPanel->Visible()) place(FRecordsInfoPanel, CalcRecordsInfoWidth());
    else hide(FRecordsInfoPanel);
    if (FNavButtonsDivider->Visible()) place(FNavButtonsDivider, DividerWidth());
    else hide(FNavButtonsDivider);
    static constexpr int ltr[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    // From right to left the first item placed is the rightmost, so the four moves are taken in
    // reverse to keep their usual order on screen. In a client width of 300 with H 20 and only
    // buttons shown, button 3 lands at 280 and button 0 at 220. Each table needs an entry for
    // every button.
    static constexpr int rtlOrder[] = {3, 2, 1, 0, 4, 5, 6, 7, 8, 9};
    for (int k = 0; k < NavButtonCountVz; ++k) {
        TNavButtonVz* b = NavButtons(rtl ? rtlOrder[k] : ltr[k]);
        // A hidden button keeps its size and is parked just beyond the panel's right edge.
        if (b->Visible()) place(b, FButtonWidth);
        else b->SetBounds(Width() + 1, 0, FButtonWidth, Height());
    }
    if (FSearchPanelControl) {
        if (FSearchPanelControl->Visible()) place(FSearchPanelControl, FSearchPanelControl->CalcAutoWidthForHeight(H));
        else hide(FSearchPanelControl);
    }
    // The divider's flag decides for the info panel too, whereas OptimalWidth goes by the panel's
    // flag. The two must be shown and hidden together, or the width measured would not fit the
    // row.
    if (FSelectionInfoDivider->Visible()) {
        place(FSelectionInfoDivider, DividerWidth());
        place(FSelectionInfoPanel, CalcSelectionInfoWidth());
    } else {
        hide(FSelectionInfoDivider);
        hide(FSelectionInfoPanel);
    }
    W = rtl ? ClientWidth() - x : x;
}

int TDBGridVzNavigatorPanel::OptimalWidth() {
    int w = 0;
    if (FRecordsInfoPanel->Visible()) w += CalcRecordsInfoWidth();
    if (FNavButtonsDivider->Visible()) w += DividerWidth();
    for (TNavButtonVz* b : FNavButtons)
        if (b->Visible()) w += ClientHeight();
    if (FSelectionInfoPanel->Visible()) w += DividerWidth() + CalcSelectionInfoWidth();
    if (FSearchPanelControl && FSearchPanelControl->Visible()) {
        const int sw = FSearchPanelControl->CalcAutoWidthForHeight(ClientHeight());
        // Measuring also sizes the search control, which keeps its left edge until LayoutItems
        // places it.
        FSearchPanelControl->SetBounds(FSearchPanelControl->Left(), 0, sw, ClientHeight());
        w += sw;
    }
    // The sum is a client width; what the control has besides its client area is added to get the
    // outer width that SetWidth takes.
    return w + (Width() - ClientWidth());
}

void TDBGridVzNavigatorPanel::ResetWidth() {
    int w = OptimalWidth();
    // Inside a scroll bar panel the navigator may not outgrow its share: if the items need 340 and
    // the limit is 250, the width becomes 250 and the items at the end of the row are cut off.
    if (auto* sb = dynamic_cast<TGridScrollBarPanelControlVz*>(Parent())) w = std::min(w, sb->MaxSizeForExtraPanel());
    w = std::max(0, w);
    if (w != Width()) SetWidth(w);
    int lw = Width() - 1;
    // Called directly because an unchanged width brings no resize, though the set of visible items
    // may have changed.
    LayoutItems(lw, Height() - 1);
}

void TDBGridVzNavigatorPanel::EnabledChanged() {
    TCustomControl::EnabledChanged();
    // The buttons carry enabled states of their own, so they must be set again when the panel's
    // changes. While the component is loading this is put off.
    if (!ComponentState().Contains(csLoading)) RefreshActiveState();
}

void TDBGridVzNavigatorPanel::Resize() {
    TCustomControl::Resize();
    int w = Width() - 1;
    // Only places the items in the width given. Fitting the width from here would set the size
    // again from within a resize.
    LayoutItems(w, Height() - 1);
}

void TDBGridVzNavigatorPanel::Paint() {
    TCanvas* c = Canvas();
    const TRect r = ClientRect();
    if (FGrid && FGrid->Flat()) {
        // A flat grid's panel runs from the grid's own colour down to its fixed colour.
        FGrid->UpdateInternalColors();
        FillGradientVz(c, r, FGrid->InternalColor(), FGrid->InternalFixedColor());
    } else {
        c->Brush()->SetStyle(bsSolid);
        c->Brush()->SetColor(Color());
        c->FillRect(r);
        if (FGrid && IsCustomStyleActiveVz()) {
            c->Brush()->SetColor(FGrid->InternalColor());
            c->FillRect(r);
        }
    }
    c->Pen()->SetColor(FBorderColor);
    c->MoveTo(0, 0);
    c->LineTo(r.Right, 0);
    // The side line stands at the end of the row, opposite the edge where the layout starts: at
    // 199 in a width of 200, or at 0 from right to left. LineTo leaves out its end point, so the
    // lines may run to Right and Bottom.
    const int x = UseRightToLeftAlignment() ? 0 : r.Right - 1;
    c->MoveTo(x, 0);
    c->LineTo(x, r.Bottom);
}

// The focused button shows or loses its focus frame with the navigator's focus.
void TDBGridVzNavigatorPanel::DoEnter() {
    TCustomControl::DoEnter();
    NavButtons(FFocusedButton)->Invalidate();
}

void TDBGridVzNavigatorPanel::DoExit() {
    TCustomControl::DoExit();
    NavButtons(FFocusedButton)->Invalidate();
}

void TDBGridVzNavigatorPanel::PaintDivider(TObject* Sender) {
    auto* d = static_cast<TNavButtonVz*>(Sender);
    TCanvas* c = d->Canvas();
    c->Pen()->SetColor(FBorderColor);
    // The coordinates are the divider's own: the line takes its first pixel column, and the rest
    // of its width is left as a gap.
    c->MoveTo(0, 0);
    c->LineTo(0, d->Height());
}

void TDBGridVzNavigatorPanel::CMParentFontChanged(TMessage& Message) {
    TCustomControl::CMParentFontChanged(Message);
    if (!FGrid || !FSearchPanelControl || !FSearchPanelControl->FindEditor()) return;
    TFont* font = FSearchPanelControl->FindEditor()->Font();
    // Only the face and the character set follow the grid's font; the size, style and colour of
    // the search editor stay its own.
    font->SetName(FGrid->Font()->Name());
    font->SetCharset(FGrid->Font()->Charset());
}

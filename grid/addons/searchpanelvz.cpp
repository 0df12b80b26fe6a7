/*
 * A strip with a find editor and five buttons that drives the search of a grid. Keys, typed text
 * and clicks go from the editor and the buttons to TSearchPanelControlVz, which decides what they
 * mean and asks the searched control through virtual hooks; TDBGridSearchPanelControlVz answers
 * these for a data grid. The editor's TextAppliedAsFilter flag decides whether the filter button
 * applies or cancels, so a change of it is followed by UpdateModified. Handlers called on the way
 * may free the grid and the panel with it, which is why weak references are tested before members
 * are touched again.
 */
#include "grid/addons/searchpanelvz.h"

#include "grid/addons/gridglyphsvz.h"
#include "grid/addons/hitcountvz.h"
#include "grid/axis/axisgridroutinesvz.h"
#include "grid/base/buttonpaintvz.h"
#include "grid/base/dragwinvz.h"
#include "grid/base/graphutilsvz.h"
#include "grid/base/toolsvz.h"
#include "grid/core/gridenvvz.h"
#include "grid/dbgrid/dbgridvz.h"
#include "grid/dbgrid/gridcentervz.h"
#include "platform/gui/forms.h"
#include "platform/gui/imaging.h"
#include "platform/gui/menus.h"
#include "platform/gui/messages.h"

#include <QLineEdit>

namespace {

// Asks the panel to count the matches again (posted, so that a run of changed records asks once).
constexpr UINT CM_RECOUNTSEARCHHITSVz = CM_BASE + 0x7F1;

// Hints of the panel's buttons.
const String SearchPanelApplyFilterTextVz = QStringLiteral("Показать все записи, которые содержат текст");
// The filter button takes this hint or the one above it, depending on whether the text stands
// applied as a filter.
const String SearchPanelCancelFilterTextVz = QStringLiteral("Отменить фильтр и очистить строку поиска");
const String SearchPanelFindNextTextVz = QStringLiteral("Искать следующее совпадение");
const String SearchPanelFindPrevTextVz = QStringLiteral("Искать предыдущее совпадение");
const String SearchPanelOptionsTextVz = QStringLiteral("Показать опции поиска");
const String SearchPanelEditorPromptTextVz = QStringLiteral("Поиск...");

// The options menu the search panels share, a part of the grid environment of its own (the data
// grids' shared menu is another).
class TSearchPanelOptionsMenuPartVz : public TSharedInstancePartVz<TPopupMenu> {};

}  // namespace

// ---- the buttons ------------------------------------------------------------------------------

TNavFindButtonVz::TNavFindButtonVz(TComponent* AOwner) : TSpeedButton(AOwner) {}

// Takes a value outside the image list too; DrawGlyph then draws nothing.
void TNavFindButtonVz::SetGlyphIndex(int Value) {
    if (FGlyphIndex == Value) return;
    FGlyphIndex = Value;
    Invalidate();
}

// OnPostMouseDown comes after the base class has handled the press, and it is how the panel's
// ButtonMouseDown hears of it.
void TNavFindButtonVz::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
    // the press handler may free the panel, and the button with it
    const TWeakRef<TNavFindButtonVz> self(this);
    TSpeedButton::MouseDown(Button, Shift, X, Y);
    if (self && OnPostMouseDown) OnPostMouseDown(this, Button, Shift, X, Y);
}

// The info box is a button in the panel's row but is painted as plain text, without the button's
// frame or a glyph.
void TNavFindButtonVz::Paint() {
    if (FIndex == gnfbSearchInfoBoxVz) {
        // The info box: the count only, grey, centred, on the panel's own fill.
        if (auto* p = dynamic_cast<TSearchPanelControlVz*>(Owner())) {
            TCanvas* c = Canvas();
            c->Font()->Assign(p->Font());
            c->Font()->SetColor(clGrayText);
            // A clear brush leaves the gradient the panel painted beneath visible behind the text.
            c->Brush()->SetStyle(bsClear);
            WriteCellTextVz(c, ClientRect(), false, 0, 0, p->GetFoundInfoText(), taCenter, tlCenter, false, false, 0,
                            0, false, true);
        }
        return;
    }
    TSpeedButton::Paint();
    DrawGlyph(ClientRect());
}

// The glyph: its image in the search panel's 10-pixel list (the disabled list's when disabled),
// centred.
void TNavFindButtonVz::DrawGlyph(const TRect& R) {
    TCustomImageList* list = Enabled() ? GetSearchPanelIMList10Vz() : GetSearchPanelIMList10DisabledVz();
    if (FGlyphIndex < 0 || FGlyphIndex >= list->Count()) return;
    // Half the spare room goes before the image: 10 pixels wide in a button of 22, it starts 6
    // pixels in.
    list->Draw(Canvas(), R.Left + (R.Width() - list->Width()) / 2, R.Top + (R.Height() - list->Height()) / 2,
               FGlyphIndex, true);
}

// ---- the find editor --------------------------------------------------------------------------

TSearchPanelTextEditVz::TSearchPanelTextEditVz(TComponent* AOwner) : TDBComboBoxVz(AOwner) {}

// Null when the owner is not a search panel, so the callers test it; the editor then works as a
// plain combo box.
TSearchPanelControlVz* TSearchPanelTextEditVz::SearchPanelControl() const {
    return dynamic_cast<TSearchPanelControlVz*>(Owner());
}

void TSearchPanelTextEditVz::ApplySearchFilter() {
    if (auto* p = SearchPanelControl()) p->ApplySearchFilter();
}

void TSearchPanelTextEditVz::ClearSearchFilter() {
    if (auto* p = SearchPanelControl()) p->ClearSearchFilter();
}

void TSearchPanelTextEditVz::CancelSearchEditorMode() {
    if (auto* p = SearchPanelControl()) p->CancelSearch();
}

void TSearchPanelTextEditVz::CancelFilter() {
    SetTextUnmodified(String());
    SetModified(false);
    FTextAppliedAsFilter = true;
    UpdateModified();
}

// Sets the text without its counting as typed: while FInternalChanging is up, UserTextChanged
// returns before it tells the panel, so no search or filter starts.
void TSearchPanelTextEditVz::SetTextUnmodified(const String& Value) {
    // The earlier value is kept and put back, also after an exception, so a call nested inside
    // another internal change does not end that one too early.
    const bool was = FInternalChanging;
    FInternalChanging = true;
    try {
        SetText(Value);
        SetModified(false);
        UpdateModified();
    } catch (...) {
        FInternalChanging = was;
        throw;
    }
    FInternalChanging = was;
}

// The panel listens through FindEditorUpdateModified and refreshes its buttons, so this is called
// after the text or the applied flag has changed.
void TSearchPanelTextEditVz::UpdateModified() {
    if (OnUpdateModified) OnUpdateModified(this);
}

// A text height of 16 gives 21 pixels, or 19 in the compact form used beside the scroll bar.
int TSearchPanelTextEditVz::CalcEditorHeight() {
    return GetFontTextHeightVz(GetScreenCanvasVz(), Font(), false) + (FMiniHeight ? 3 : 5);
}

TColor TSearchPanelTextEditVz::GetEditorBorderColor() {
    auto* p = SearchPanelControl();
    return p ? p->GetFindEditorBorderColor() : clBtnShadow;
}

// The panel handles the new text first. The applied flag is lowered after that, and UpdateModified
// turns the filter button to its apply state.
void TSearchPanelTextEditVz::UserTextChanged() {
    TDBComboBoxVz::UserTextChanged();
    if (FInternalChanging) return;
    // The grid's handlers of the typed text and keys may free the grid and this editor with it (a
    // window closed by them): the change or key ends there.
    const TWeakRef<TSearchPanelTextEditVz> self(this);
    if (auto* p = SearchPanelControl()) p->FindEditorUserChanged();
    if (!self) return;
    FTextAppliedAsFilter = false;
    UpdateModified();
}

// The panel sees the key before the combo box does. A key it sets to 0 counts as used and does not
// reach the base class.
void TSearchPanelTextEditVz::KeyDown(Word& Key, TShiftState Shift) {
    // Kept because KeyPress carries no shift state: FindEditorKeyPress reads it to tell
    // Shift+Enter from Enter.
    FLastKeyShift = Shift;
    const TWeakRef<TSearchPanelTextEditVz> self(this);
    if (auto* p = SearchPanelControl()) p->FindEditorKeyDown(Key, Shift);
    if (self && Key != 0) TDBComboBoxVz::KeyDown(Key, Shift);
}

// As with KeyDown, a character cleared by the panel or by a handler of the grid stops here.
void TSearchPanelTextEditVz::KeyPress(Char& Key) {
    const TWeakRef<TSearchPanelTextEditVz> self(this);
    if (auto* p = SearchPanelControl()) p->FindEditorKeyPress(Key);
    if (self && !Key.isNull()) TDBComboBoxVz::KeyPress(Key);
}

void TSearchPanelTextEditVz::KeyUp(Word& Key, TShiftState Shift) {
    const TWeakRef<TSearchPanelTextEditVz> self(this);
    if (auto* p = SearchPanelControl()) p->FindEditorKeyUp(Key, Shift);
    if (self && Key != 0) TDBComboBoxVz::KeyUp(Key, Shift);
}

// The grid is put into search mode before the base class handles the press.
void TSearchPanelTextEditVz::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
    if (Button == mbLeft && CanFocus())
        if (auto* p = SearchPanelControl()) p->SetMasterControlSearchEditMode(true);
    TDBComboBoxVz::MouseDown(Button, Shift, X, Y);
}

void TSearchPanelTextEditVz::DoEnter() {
    SetColor(clWindow);
    Font()->SetColor(clWindowText);
    PaintFlatBorder();
    // The empty state means the text shown is not a search text, so it is cleared on entry,
    // without being taken for typing.
    if (FIsEmptyState) SetTextUnmodified(String());
    TDBComboBoxVz::DoEnter();
}

// The empty state is worked out from the text left behind and decides what the next DoEnter does.
void TSearchPanelTextEditVz::DoExit() {
    SetColor(RestingColor());
    PaintFlatBorder();
    FIsEmptyState = Text().isEmpty();
    TDBComboBoxVz::DoExit();
}

// The colour of the editor at rest, mixed from its parent's and the window's; without a parent
// there is nothing to mix and the window colour is used.
TColor TSearchPanelTextEditVz::RestingColor() {
    return Parent() ? BlendColorsVz(Parent()->Color(), clWindow, 170) : TColor(clWindow);
}

// An editor that already has the focus keeps the colour DoEnter gave it.
void TSearchPanelTextEditVz::InitWidget() {
    if (!Focused()) SetColor(RestingColor());
    TDBComboBoxVz::InitWidget();
}

void TSearchPanelTextEditVz::CMMouseEnter(TMessage& Message) {
    TDBComboBoxVz::CMMouseEnter(Message);
    SetColor(clWindow);
    PaintFlatBorder();
}

void TSearchPanelTextEditVz::CMMouseLeave(TMessage& Message) {
    TDBComboBoxVz::CMMouseLeave(Message);
    // Leaving with the mouse does not dim an editor that is still being typed in.
    if (Focused()) return;
    SetColor(RestingColor());
    PaintFlatBorder();
}

// The style sheet holds the colours as they are at this moment, so it has to be built again after
// each change of them, as the focus and mouse handlers do.
void TSearchPanelTextEditVz::PaintFlatBorder() {
    auto* line = qobject_cast<QLineEdit*>(Handle());
    // Handle may be missing or be another kind of widget; then there is no frame to draw.
    if (!line) return;
    const auto name = [](TColor C) { return ColorToQColor(C).name(); };
    // The text keeps two pixels from the frame at the sides, one above and below unless compact.
    line->setStyleSheet(
        QStringLiteral("QLineEdit { border: 1px solid %1; background: %2; color: %3; padding: %4px 2px; }")
            .arg(name(GetEditorBorderColor()), name(ColorToRGB(Color())), name(ColorToRGB(Font()->Color())),
                 QString::number(FMiniHeight ? 0 : 1)));
}

// Drops the undo history once a text has been searched or applied, while cursor, selection, text
// and modified flag stay as the user left them.
void TSearchPanelTextEditVz::ClearUndo() {
    auto* line = qobject_cast<QLineEdit*>(Handle());
    if (!line || (!line->isUndoAvailable() && !line->isRedoAvailable())) return;
    // QLineEdit's setText moves the cursor to the end and drops the selection, so both are noted
    // beforehand.
    const int pos = line->cursorPosition(), selStart = line->selectionStart(), selLength = line->selectionLength();
    const bool modified = Modified();
    const bool was = FInternalChanging;
    // Keeps the renewed text from being handled as typing, which would start the search again.
    FInternalChanging = true;
    try {
        // Setting the text anew is what empties the line's undo history.
        line->setText(line->text());
    } catch (...) {
        FInternalChanging = was;
        throw;
    }
    FInternalChanging = was;
    // Qt reports a selection start of -1 when nothing is selected; then the cursor alone is put
    // back.
    if (selStart >= 0) line->setSelection(selStart, selLength);
    else line->setCursorPosition(pos);
    SetModified(modified);
}

// The base class answers first and the Tab flag is added to its result, so the other keys it asked
// for are kept.
void TSearchPanelTextEditVz::Dispatch(TMessage& Message) {
    TDBComboBoxVz::Dispatch(Message);
    // Tab reaches the panel, which leaves the search with it.
    if (Message.Msg == WM_GETDLGCODE) Message.Result |= DLGC_WANTTAB;
}

// ---- the panel --------------------------------------------------------------------------------

TSearchPanelControlVz::TSearchPanelControlVz(TComponent* AOwner) : TCustomControl(AOwner) {
}

// The parts are made here and not in the constructor because InitItems calls virtual hooks such as
// CreateFindEditor, which during the base constructor would not reach a derived class.
void TSearchPanelControlVz::AfterConstruction() {
    TCustomControl::AfterConstruction();
    InitItems();
}

// The find editor and the five buttons.
void TSearchPanelControlVz::InitItems() {
    // The editor comes first, as the layout and UpdateLanguageVars work with it.
    FFindEditor = CreateFindEditor();
    FFindEditor->SetFlat(true);
    FFindEditor->SetAutoSize(false);
    FFindEditor->SetBounds(0, 1, 100, 9);
    FFindEditor->SetTabStop(false);
    FFindEditor->SetParent(this);
    FFindEditor->SetIsEmptyState(true);
    FFindEditor->Font()->SetColor(clGrayText);
    FFindEditor->OnUpdateModified = TNotifyEvent(this, &TSearchPanelControlVz::FindEditorUpdateModified);
    if (FFindEditor->EditButton()) FFindEditor->EditButton()->SetVisible(false);
    // The loop number is at once the button's index, its slot in FindButtons and, from 9 up, its
    // first glyph. The bounds, from 85 in steps of 10, hold until LayoutControls places the
    // buttons.
    for (int i = 0; i < 5; ++i) {
        auto* b = New<TNavFindButtonVz>(this);
        b->SetFlat(true);
        b->SetIndex(static_cast<TDBGridVzNavigatorFindBtn>(i));
        b->SetGlyphIndex(9 + i);
        b->SetBounds(85 + 10 * i, 0, MinBtnSize.X, MinBtnSize.Y);
        b->OnClick = TNotifyEvent(this, &TSearchPanelControlVz::FindButtonClick);
        b->OnPostMouseDown = TPostMouseEventVz(this, &TSearchPanelControlVz::ButtonMouseDown);
        b->SetParent(this);
        FindButtons[size_t(i)] = b;
    }
    // Has to follow the loop: it reaches into FindButtons for visibility and hints.
    UpdateLanguageVars();
    // Setting the editor up may have made its window before the panel has one; it is made again
    // inside the panel's window when that comes.
    if (FFindEditor->HandleAllocated() && !HandleAllocated()) FFindEditor->DestroyHandle();
}

// Throws without returning, which is why the hooks with a result below need no return statement.
void TSearchPanelControlVz::NotImplemented(const char* Operation) {
    throw Exception(QStringLiteral("Method TSearchPanelControlVz.%1 is not implemented.").arg(QLatin1String(Operation)));
}

// The hooks from here on throw until a derived class overrides them. MasterControlFilterEnabled is
// already asked while the panel is set up, so a class without it cannot even be constructed.
bool TSearchPanelControlVz::CancelSearchFilterEnable() { NotImplemented("CancelSearchFilterEnable"); }
// Has a working default, unlike its neighbours; a derived class overrides it to put its own kind
// of editor into the panel.
TSearchPanelTextEditVz* TSearchPanelControlVz::CreateFindEditor() { return New<TSearchPanelTextEditVz>(this); }
bool TSearchPanelControlVz::GetMasterControlSearchEditMode() { NotImplemented("GetMasterControlSearchEditMode"); }
bool TSearchPanelControlVz::MasterControlFilterEnabled() { NotImplemented("MasterControlFilterEnabled"); }
void TSearchPanelControlVz::AcquireMasterControlFocus() { NotImplemented("AcquireMasterControlFocus"); }
void TSearchPanelControlVz::MasterControlApplySearchFilter() { NotImplemented("MasterControlApplySearchFilter"); }
void TSearchPanelControlVz::MasterControlCancelSearchEditorMode() {
    NotImplemented("MasterControlCancelSearchEditorMode");
}
void TSearchPanelControlVz::MasterControlFindNext() { NotImplemented("MasterControlFindNext"); }
void TSearchPanelControlVz::MasterControlFindPrev() { NotImplemented("MasterControlFindPrev"); }
void TSearchPanelControlVz::MasterControlProcessFindEditorKeyDown(Word&, TShiftState) {
    NotImplemented("MasterControlProcessFindEditorKeyDown");
}
void TSearchPanelControlVz::ProcessMasterControlSearchPanelFindEditorKeyPress(Char&) {
    NotImplemented("ProcessMasterControlSearchPanelFindEditorKeyPress");
}
void TSearchPanelControlVz::SetMasterControlSearchEditMode(bool) { NotImplemented("SetMasterControlSearchEditMode"); }
bool TSearchPanelControlVz::CanPerformSearchActionInMasterControl() {
    NotImplemented("CanPerformSearchActionInMasterControl");
}
TColor TSearchPanelControlVz::GetFindEditorBorderColor() { NotImplemented("GetFindEditorBorderColor"); }
TColor TSearchPanelControlVz::GetBorderColor() { NotImplemented("GetBorderColor"); }
bool TSearchPanelControlVz::FilterOnTyping() { NotImplemented("FilterOnTyping"); }
bool TSearchPanelControlVz::FilterEnabled() { NotImplemented("FilterEnabled"); }
void TSearchPanelControlVz::GetPaintColors(TColor&, TColor&, TColor&) { NotImplemented("GetPaintColors"); }

void TSearchPanelControlVz::SetLocation(TSearchPanelLocationVz Value) {
    FLocation = Value;
    // The location may be set before InitItems has made the editor.
    if (FFindEditor) FFindEditor->SetMiniHeight(Value == splHorzScrollBarExtraPanelVz);
}

// The 7 extra pixels are those LayoutControls takes off again at the top of the grid: an editor
// height of 21 gives a panel of 28, and the editor there gets 28 - 7 = 21.
int TSearchPanelControlVz::CalcAutoHeight() { return FFindEditor->CalcEditorHeight() + 7; }
String TSearchPanelControlVz::GetSearchingText() { return FFindEditor->Text(); }
// A text alone is not enough: the editor must also have the focus.
bool TSearchPanelControlVz::IsSearchingState() { return FFindEditor->Focused() && !FFindEditor->Text().isEmpty(); }

// Brings the buttons' visibility and hints in line with the searched control's settings; called at
// set-up, it can be called again whenever those settings change.
void TSearchPanelControlVz::ResetVisibleControls() {
    TNavFindButtonVz* filter = FindButtons[gnfbCancelSearchFilterVz];
    const bool filterEnabled = MasterControlFilterEnabled();
    // Hiding or showing the filter button gives or takes room from the editor, so the strip is
    // laid out anew.
    if (filterEnabled != filter->Visible()) {
        filter->SetVisible(filterEnabled);
        LayoutControls(Width(), Height());
    }
    // Filtering switched off takes the applied filter off with it: the text no longer stands
    // applied, and the button offers to apply it once filtering is back.
    if (!filterEnabled && FFindEditor->TextAppliedAsFilter()) {
        FFindEditor->SetTextAppliedAsFilter(false);
        FFindEditor->UpdateModified();
    }
    // IsOptionsButtonVisible may have changed the row as well, and the RealignControls at the end
    // takes that in.
    FindButtons[gnfbOptionsVz]->SetVisible(IsOptionsButtonVisible());
    filter->SetHint(FFindEditor->TextAppliedAsFilter() ? SearchPanelCancelFilterTextVz : SearchPanelApplyFilterTextVz);
    FindButtons[gnfbFindNextVz]->SetHint(SearchPanelFindNextTextVz);
    FindButtons[gnfbFindPrevVz]->SetHint(SearchPanelFindPrevTextVz);
    FindButtons[gnfbOptionsVz]->SetHint(SearchPanelOptionsTextVz);
    RealignControls();
}

// Without a window there is nothing to lay out yet.
void TSearchPanelControlVz::RealignControls() {
    if (HandleAllocated()) LayoutControls(Width(), Height());
}

void TSearchPanelControlVz::UpdateLanguageVars() {
    ResetVisibleControls();
    FFindEditor->EmptyDataInfo()->SetText(SearchPanelEditorPromptTextVz);
}

void TSearchPanelControlVz::Resize() {
    TCustomControl::Resize();
    RealignControls();
}

// Places the buttons from the outer edge inwards and gives the editor what is left. For a width of
// 300, a height of 25 and two visible 24-pixel buttons, x goes from 297 to 273 to 249, and the
// editor takes 3 to 248.
void TSearchPanelControlVz::LayoutControls(int AWidth, int AHeight) {
    if (ComponentState().Contains(csLoading) || !HandleAllocated() || !FFindEditor) return;
    // One pixel less than the height leaves room for the line Paint draws along the bottom.
    ButtonWidth = AHeight - 1;
    const bool rtl = UseRightToLeftAlignment();
    int x = rtl ? 3 : AWidth - 3;
    // Runs from the last button to the first, so that from left to right the lower index stands
    // further left; from right to left the order is mirrored.
    for (int i = 4; i >= 0; --i) {
        TNavFindButtonVz* b = FindButtons[size_t(i)];
        if (!b->Visible()) {
            // A hidden button takes no room, since x is left where it was.
            b->SetBounds(0, 0, 0, 0);
            continue;
        }
        // The info box is as wide as its count needs; the others are square.
        const int w = i == gnfbSearchInfoBoxVz ? CalcFoundInfoWidth() : ButtonWidth;
        if (!rtl) {
            b->SetBounds(x - w, 0, w, ButtonWidth);
            x -= w;
        } else {
            x += w;
            b->SetBounds(x - w, 0, w, ButtonWidth);
        }
    }
    int h, t;
    // At the top of the grid the editor fills the height but for 7 pixels; elsewhere it keeps its
    // own height and is centred, so 19 in 25 starts at 3.
    if (FLocation == splGridTopVz) {
        h = AHeight - 7;
        t = 3;
    } else {
        h = FFindEditor->CalcEditorHeight();
        t = h < AHeight ? (AHeight - h) / 2 : 0;
    }
    // From right to left x is the right edge of the innermost button. Both cases end the editor 4
    // pixels before the panel's right edge: x + 1 + AWidth - x - 5 and x + AWidth - x - 4 are both
    // AWidth - 4.
    int l, w;
    if (!rtl) {
        l = 3;
        w = x - 4;
    } else if (FLocation == splGridTopVz) {
        l = x + 1;
        w = AWidth - x - 5;
    } else {
        l = x;
        w = AWidth - x - 4;
    }
    // In a panel too narrow for its buttons the width would come out negative, so it stops at 0.
    FFindEditor->SetBounds(l, t, std::max(0, w), std::max(0, h));
}

// Called through the editor's OnUpdateModified; sets the filter button to cancel or apply and lets
// the next and previous buttons act only when there is a text to find.
void TSearchPanelControlVz::FindEditorUpdateModified(TObject*) {
    if (!Parent()) return;
    TNavFindButtonVz* filter = FindButtons[gnfbCancelSearchFilterVz];
    if (FFindEditor->TextAppliedAsFilter()) {
        filter->SetGlyphIndex(10);
        // Cancelling depends on the searched control, while applying, in the other branch, is open
        // at once.
        filter->SetEnabled(CancelSearchFilterEnable());
        // With the history gone, undo cannot bring back a text other than the one applied.
        FFindEditor->ClearUndo();
        filter->SetHint(SearchPanelCancelFilterTextVz);
    } else {
        filter->SetGlyphIndex(14);
        filter->SetEnabled(true);
        filter->SetHint(SearchPanelApplyFilterTextVz);
    }
    const bool any = !FFindEditor->Text().isEmpty();
    for (auto i : {gnfbFindNextVz, gnfbFindPrevVz}) {
        FindButtons[i]->SetVisible(true);
        FindButtons[i]->SetEnabled(any);
    }
}

void TSearchPanelControlVz::Paint() {
    TColor from, to, highlight = clHighlight;
    GetPaintColors(from, to, highlight);
    TRect r = ClientRect();
    // The bottom row of pixels is left out of the gradient for the border line drawn below.
    if (FLocation == splGridTopVz) r.Bottom -= 1;
    // Without themes both ends of the gradient are the same, which gives a plain fill.
    if (!ThemesEnabledVz()) from = to;
    FillGradientVz(Canvas(), r, from, to);
    if (FLocation == splGridTopVz) {
        Canvas()->Pen()->SetColor(GetBorderColor());
        Canvas()->Polyline({TPoint(r.Left, r.Bottom), TPoint(r.Right - 1, r.Bottom), TPoint(r.Right - 1, r.Top - 1)});
    }
}

// ---- keys and buttons -------------------------------------------------------------------------

void TSearchPanelControlVz::DoFindNext() {
    const TWeakRef<TSearchPanelControlVz> self(this);
    // The search may scroll the grid and run its handlers, hence the test of self before the
    // editor is used.
    MasterControlFindNext();
    if (!self) return;
    FFindEditor->SetModified(false);
    FFindEditor->ClearUndo();
}

void TSearchPanelControlVz::DoFindPrev() {
    const TWeakRef<TSearchPanelControlVz> self(this);
    MasterControlFindPrev();
    if (!self) return;
    FFindEditor->SetModified(false);
    FFindEditor->ClearUndo();
}

// The searched control's handler sees the key first and may change it: a Key it set to 0 matches
// none of the branches below.
void TSearchPanelControlVz::FindEditorKeyDown(Word& Key, TShiftState Shift) {
    const TWeakRef<TSearchPanelControlVz> self(this);
    MasterControlProcessFindEditorKeyDown(Key, Shift);
    // Keys with a modifier held are left to the editor.
    if (!self || !Shift.Empty()) return;
    if (Key == VK_DOWN) {
        Key = 0;
        DoFindNext();
    } else if (Key == VK_UP) {
        Key = 0;
        DoFindPrev();
    } else if (Key == VK_TAB) {
        // Tab arrives here because the editor asks for it in its Dispatch; it is used up, so the
        // combo box does not see it.
        Key = 0;
        SetMasterControlSearchEditMode(false);
    }
}

// Escape cancels. Enter with an empty text cancels too; otherwise it applies the filter if
// filtering is enabled, and failing that searches on, backwards with Shift.
void TSearchPanelControlVz::FindEditorKeyPress(Char& Key) {
    const TWeakRef<TSearchPanelControlVz> self(this);
    ProcessMasterControlSearchPanelFindEditorKeyPress(Key);
    // While the drop-down list is open, Enter and Escape belong to the list.
    if (!self || FFindEditor->ListVisible()) return;
    if (Key == Char(VK_ESCAPE)) {
        // The character is cleared before acting, so the editor does not handle it as well once
        // this returns.
        Key = Char();
        CancelSearch();
    } else if (Key == Char(VK_RETURN)) {
        Key = Char();
        if (FFindEditor->Text().isEmpty()) CancelSearch();
        else if (MasterControlFilterEnabled()) ApplySearchFilter();
        else if (FFindEditor->LastKeyShift().Contains(ssShift)) DoFindPrev();
        else DoFindNext();
    }
}

void TSearchPanelControlVz::FindEditorKeyUp(Word& Key, TShiftState Shift) { MasterControlProcessFindEditorKeyUp(Key, Shift); }

// Runs on the press, ahead of the click: focus goes to the searched control and then, if the panel
// is a tab stop, to the panel itself.
void TSearchPanelControlVz::ButtonMouseDown(TObject* Sender, TMouseButton Button, TShiftState, int, int) {
    // the focus's handlers may free the grid, and the panel with it
    const TWeakRef<TSearchPanelControlVz> self(this);
    AcquireMasterControlFocus();
    if (!self) return;
    if (TabStop() && !Focused() && CanFocus()) {
        SetFocus();
        // SetFocus runs handlers of its own, so self is tested again; a focus that did not arrive
        // ends the press.
        if (!self || !Focused()) return;
    }
    // The options menu opens on the press, while the filter, next and previous buttons act on the
    // click in FindButtonClick.
    if (Sender == FindButtons[gnfbOptionsVz]) ShowOptionsPopupMenu(FindButtons[gnfbOptionsVz], Button);
}

// Made at the first use and then shared by the panels. Screen owns it, so it does not go with the
// panel that happened to ask first.
TPopupMenu* TSearchPanelControlVz::SearchPanelOptionsPopupMenu() {
    auto& shared = GridEnvironmentVz().Part<TSearchPanelOptionsMenuPartVz>();
    if (!shared.Instance()) {
        shared.SetInstance(New<TPopupMenu>(Screen));
        shared.Instance()->SetStayOpenItems(true);
    }
    return shared.Instance();
}

// The menu may still hold the items of the panel that used it last, so it is emptied before it is
// filled.
void TSearchPanelControlVz::BuildOptionsPopupMenu(TPopupMenu*& PopupMenu) {
    PopupMenu = SearchPanelOptionsPopupMenu();
    while (PopupMenu->Items()->Count() > 0) PopupMenu->Items()->Remove(PopupMenu->Items()->Items(0));
    // The item is owned by this panel and made once; later calls add the same one again.
    if (!FTestMenuItem) {
        FTestMenuItem = New<TMenuItem>(this);
        FTestMenuItem->SetCaption(u"Test"_S);
    }
    PopupMenu->Items()->Add(FTestMenuItem);
}

void TSearchPanelControlVz::ShowOptionsPopupMenu(TNavFindButtonVz* Button, TMouseButton MouseButton) {
    if (MouseButton != mbLeft) return;
    TPopupMenu* menu = nullptr;
    // The hook hands the menu back through its argument; no menu or an empty one means nothing
    // opens.
    BuildOptionsPopupMenu(menu);
    if (!menu || menu->Items()->Count() == 0) return;
    // The button is painted before Popup, which holds up this method until the menu closes.
    Button->Repaint();
    // The menu hangs from the button's lower left corner, or the lower right one when the layout
    // runs from right to left.
    const TPoint p = Button->ClientToScreen(TPoint(UseRightToLeftAlignment() ? Button->Width() : 0, Button->Height()));
    // the window may close while the menu is open (an item's handler, a timer), freeing the grid
    // and the panel and its buttons with it
    const TWeakRef<TNavFindButtonVz> buttonAlive(Button);
    menu->Popup(p.X, p.Y);
    if (!buttonAlive) return;
    // The press that opened the menu leaves no click behind, nor a button held down.
    RemoveQueuedClickOnControlVz(Button);
    Button->Perform(WM_LBUTTONUP, 0, 0);
}

void TSearchPanelControlVz::FindButtonClick(TObject* Sender) {
    // The sender's own index picks the action, so one handler serves all five buttons.
    if (auto* b = dynamic_cast<TNavFindButtonVz*>(Sender)) FindButtonAction(b->Index());
}

void TSearchPanelControlVz::FindButtonAction(TDBGridVzNavigatorFindBtn Index) {
    // With nothing to search in, the click is ignored before it can change the search mode.
    if (!CanPerformSearchActionInMasterControl()) return;
    // The mode comes first, as the cancel state of the filter button depends on it for a data
    // grid.
    if (!GetMasterControlSearchEditMode()) SetMasterControlSearchEditMode(true);
    switch (Index) {
    case gnfbCancelSearchFilterVz:
        // One button does both: with the text applied it cancels, otherwise it applies.
        if (FFindEditor->TextAppliedAsFilter()) CancelSearch();
        else ApplySearchFilter();
        break;
    case gnfbFindNextVz: DoFindNext(); break;
    case gnfbFindPrevVz: DoFindPrev(); break;
    // The info box and the options button have no action on a click.
    default: break;
    }
}

void TSearchPanelControlVz::ApplySearchFilter() {
    // the table's handlers run as it filters may free the master control, and the panel with it
    const TWeakRef<TSearchPanelControlVz> self(this);
    MasterControlApplySearchFilter();
    if (!self) return;
    // The flags are set after the filter has run, and UpdateModified comes last so that the button
    // is drawn from the new state.
    FFindEditor->SetModified(false);
    FFindEditor->SetTextAppliedAsFilter(true);
    FFindEditor->UpdateModified();
}

void TSearchPanelControlVz::CancelSearch() {
    // Emptied before the hook is called, because the data grid's version stores the editor's text
    // as the grid's searching text.
    FFindEditor->SetTextUnmodified(String());
    const TWeakRef<TSearchPanelControlVz> self(this);
    MasterControlCancelSearchEditorMode();
    if (!self) return;
    FFindEditor->SetModified(false);
    // With no text left, nothing stands applied, and the button goes back to offering the filter.
    FFindEditor->SetTextAppliedAsFilter(false);
    FFindEditor->UpdateModified();
}

// ---- bound to a data grid ---------------------------------------------------------------------

TDBGridSearchPanelControlVz::TDBGridSearchPanelControlVz(TComponent* AOwner) : TSearchPanelControlVz(AOwner) {}

TDBGridSearchPanelControlVz::~TDBGridSearchPanelControlVz() = default;

// The counting thread is ended while the panel is still whole, before the base class begins to
// take it apart.
void TDBGridSearchPanelControlVz::BeforeDestruction() {
    FreeSearchResultThread();
    TSearchPanelControlVz::BeforeDestruction();
}

// The grid is the panel's owner. The cast gives null for another owner, and the hooks below then
// do nothing or answer with a default.
TCustomDBGridVz* TDBGridSearchPanelControlVz::Grid() const { return dynamic_cast<TCustomDBGridVz*>(Owner()); }

TSearchPanelTextEditVz* TDBGridSearchPanelControlVz::CreateFindEditor() {
    return New<TDBGridSearchPanelTextEditVz>(this);
}

// Both answers are the grid's search mode: a filter can be cancelled from the button just while
// the grid is in it.
bool TDBGridSearchPanelControlVz::CancelSearchFilterEnable() { return Grid() && Grid()->SearchEditorMode(); }
bool TDBGridSearchPanelControlVz::GetMasterControlSearchEditMode() { return Grid() && Grid()->SearchEditorMode(); }

// An options button whose menu would have no items is not shown.
bool TDBGridSearchPanelControlVz::IsOptionsButtonVisible() {
    return Grid() && !Grid()->SearchPanel()->OptionsPopupMenuItems().Empty();
}

bool TDBGridSearchPanelControlVz::MasterControlFilterEnabled() { return Grid() && Grid()->SearchPanel()->FilterEnabled(); }
bool TDBGridSearchPanelControlVz::FilterEnabled() { return MasterControlFilterEnabled(); }
bool TDBGridSearchPanelControlVz::FilterOnTyping() { return Grid() && Grid()->SearchPanel()->FilterOnTyping(); }

void TDBGridSearchPanelControlVz::AcquireMasterControlFocus() {
    if (Grid()) Grid()->AcquireFocus();
}

// The base class's own item is removed again and the grid centre fills the shared menu. Without a
// grid it stays empty, and ShowOptionsPopupMenu does not open it.
void TDBGridSearchPanelControlVz::BuildOptionsPopupMenu(TPopupMenu*& PopupMenu) {
    TSearchPanelControlVz::BuildOptionsPopupMenu(PopupMenu);
    while (PopupMenu->Items()->Count() > 0) PopupMenu->Items()->Remove(PopupMenu->Items()->Items(0));
    if (Grid()) DBGridVzCenter()->BuildSearchPanelOptionsPopupMenu(Grid()->SearchPanel(), PopupMenu);
}

// Carries a typed text to the grid: the grid's handler, the stored text, the filter if it follows
// typing, the search from the start, and last the count. Each step may free the panel, so self is
// tested between them.
void TDBGridSearchPanelControlVz::FindEditorUserChanged() {
    TCustomDBGridVz* g = Grid();
    if (!g) return;
    TDBGridSearchPanelVz* p = g->SearchPanel();
    const TWeakRef<TDBGridSearchPanelControlVz> self(this);
    if (p->OnSearchEditChange) p->OnSearchEditChange(g, FFindEditor);
    if (!self) return;
    // Read after the handler has run, so a text it changed is the one searched for.
    const String text = FFindEditor->Text();
    // Stored before the filter and the search run, so the grid's searching text is already the new
    // one when they do.
    p->StoreSearchingText(text);
    if (!text.isEmpty()) {
        FFindEditor->Invalidate();
        if (FilterEnabled() && FilterOnTyping()) g->ApplySearchFilter(text);
        if (!self) return;
        p->RestartFind(0);
        if (!self) return;
        UpdateFoundInfo();
    } else {
        // An emptied text takes the filter off instead of applying an empty one.
        if (FilterEnabled() && FilterOnTyping()) ClearSearchFilter();
        if (!self) return;
        UpdateFoundInfo();
    }
    g->Invalidate();
}

void TDBGridSearchPanelControlVz::SearchOptionsChanged() {
    // The box shows the count of the cells the search highlights, which the options decide.
    if (!FFindEditor->Text().isEmpty()) UpdateFoundInfo();
}

// Asks for a new count after records changed. Without a text there is nothing to count.
void TDBGridSearchPanelControlVz::SearchRecordsChanged() {
    if (FFindEditor->Text().isEmpty()) return;
    if (!HandleAllocated()) {
        // No window shows a count: the one made is given up rather than counted again per record.
        FreeSearchResultThread();
        // -1 stands for no count made, unlike 0, which is a count that found nothing.
        FoundCells = -1;
        FSearchResultFinished = false;
        return;
    }
    // A loop that edits or adds many records asks once: the count runs when the loop is over.
    if (FRecountPending) return;
    // The flag stays up until Dispatch handles the message: with 1000 changes in a loop, the first
    // posts and the other 999 return above. If posting fails, the count is made at once.
    FRecountPending = PostMessage(Handle(), CM_RECOUNTSEARCHHITSVz, 0, 0);
    if (!FRecountPending) UpdateFoundInfo();
}

// Clears what belonged to the table shown before, first the applied state and then the count, and
// asks for a new count when the grid has a table again.
void TDBGridSearchPanelControlVz::SearchTableChanged() {
    TCustomDBGridVz* g = Grid();
    if (ComponentState().Contains(csDestroying) || !g || g->ComponentState().Contains(csDestroying)) return;
    // The search filter went with the table it was applied to: the text stands to be applied again.
    if (FFindEditor->TextAppliedAsFilter()) {
        FFindEditor->SetTextAppliedAsFilter(false);
        FFindEditor->UpdateModified();
    }
    // The count, ended or running, was made over the table the grid showed: it goes (a running
    // one given up) rather than stand as the count of the table shown now, which is counted while
    // a text is searched.
    FreeSearchResultThread();
    // Skipped when no count was shown, which spares the strip a layout; otherwise the info box may
    // change its width, so the row is placed again.
    if (FoundCells != -1) {
        FoundCells = -1;
        FSearchResultFinished = false;
        RealignControls();
        FindButtons[gnfbSearchInfoBoxVz]->Invalidate();
    }
    // Has to come last: the count it asks for would otherwise be thrown away by the steps above.
    if (g->MemTableInt()) SearchRecordsChanged();
}

void TDBGridSearchPanelControlVz::SearchEditorModeChanged() {
    // The filter button in its cancel state acts only while the grid searches.
    if (ComponentState().Contains(csDestroying) || !FFindEditor->TextAppliedAsFilter()) return;
    // Only the enabled state is refreshed, as the glyph and hint depend on the applied flag, which
    // has not changed.
    FindButtons[gnfbCancelSearchFilterVz]->SetEnabled(CancelSearchFilterEnable());
}

// Serves a filter removed by the grid itself as well as by the panel; if the flag is already down,
// nothing is left to do.
void TDBGridSearchPanelControlVz::SearchFilterCleared() {
    // Taken off however it was, the filter leaves the text to be applied again.
    if (ComponentState().Contains(csDestroying) || !FFindEditor->TextAppliedAsFilter()) return;
    FFindEditor->SetTextAppliedAsFilter(false);
    FFindEditor->UpdateModified();
}

// The base class makes the window first, since the message needs its handle.
void TDBGridSearchPanelControlVz::CreateWnd() {
    TSearchPanelControlVz::CreateWnd();
    // A count asked for through the window before is lost with it: the new one is asked.
    if (FRecountPending) FRecountPending = PostMessage(Handle(), CM_RECOUNTSEARCHHITSVz, 0, 0);
}

void TDBGridSearchPanelControlVz::Dispatch(TMessage& Message) {
    if (Message.Msg == CM_RECOUNTSEARCHHITSVz) {
        // The text may have been emptied since the message was posted. Then nothing is counted,
        // but the flag is still lowered, so later changes can ask again.
        if (FRecountPending && !FFindEditor->Text().isEmpty()) UpdateFoundInfo();
        FRecountPending = false;
        return;
    }
    TSearchPanelControlVz::Dispatch(Message);
}

void TDBGridSearchPanelControlVz::MasterControlApplySearchFilter() {
    if (Grid()) Grid()->ApplySearchFilter(FFindEditor->Text());
}

// CancelSearch has emptied the editor by now, so an empty searching text is stored. The grid then
// leaves the search mode, and the filter is taken off last.
void TDBGridSearchPanelControlVz::MasterControlCancelSearchEditorMode() {
    TCustomDBGridVz* g = Grid();
    if (!g) return;
    g->SearchPanel()->StoreSearchingText(FFindEditor->Text());
    SetMasterControlSearchEditMode(false);
    ClearSearchFilter();
}

void TDBGridSearchPanelControlVz::MasterControlFindNext() {
    if (Grid()) Grid()->SearchPanel()->FindNext();
}

void TDBGridSearchPanelControlVz::MasterControlFindPrev() {
    if (Grid()) Grid()->SearchPanel()->FindPrev();
}

// The grid's handler gets Key by reference, so it can replace the key or set it to 0, which the
// callers take as used. The key-press and key-up hooks work the same way.
void TDBGridSearchPanelControlVz::MasterControlProcessFindEditorKeyDown(Word& Key, TShiftState Shift) {
    TCustomDBGridVz* g = Grid();
    if (g && g->SearchPanel()->OnSearchEditKeyDown) g->SearchPanel()->OnSearchEditKeyDown(g, FFindEditor, Key, Shift);
}

void TDBGridSearchPanelControlVz::ProcessMasterControlSearchPanelFindEditorKeyPress(Char& Key) {
    TCustomDBGridVz* g = Grid();
    if (g && g->SearchPanel()->OnSearchEditKeyPress) g->SearchPanel()->OnSearchEditKeyPress(g, FFindEditor, Key);
}

void TDBGridSearchPanelControlVz::MasterControlProcessFindEditorKeyUp(Word& Key, TShiftState Shift) {
    TCustomDBGridVz* g = Grid();
    if (g && g->SearchPanel()->OnSearchEditKeyUp) g->SearchPanel()->OnSearchEditKeyUp(g, FFindEditor, Key, Shift);
}

void TDBGridSearchPanelControlVz::MasterControlRestartFind() {
    if (Grid()) Grid()->SearchPanel()->RestartFind(0);
}

void TDBGridSearchPanelControlVz::SetMasterControlSearchEditMode(bool Value) {
    if (Grid()) Grid()->SetSearchEditorMode(Value);
}

// A grid without a data source, or with an inactive one, has no records to search or filter, and
// FindButtonAction then ignores the click.
bool TDBGridSearchPanelControlVz::CanPerformSearchActionInMasterControl() {
    TCustomDBGridVz* g = Grid();
    return g && g->DataSource() && g->DataSource()->State() != dsInactive;
}

// The editor's frame and, through GetBorderColor, the panel's border take the grid's dark line
// colour, so both match its lines.
TColor TDBGridSearchPanelControlVz::GetFindEditorBorderColor() {
    return Grid() ? Grid()->GridLineColors()->GetDarkColor() : clBtnShadow;
}

TColor TDBGridSearchPanelControlVz::GetBorderColor() { return GetFindEditorBorderColor(); }

void TDBGridSearchPanelControlVz::ClearSearchFilter() {
    const TWeakRef<TDBGridSearchPanelControlVz> self(this);
    if (Grid()) Grid()->ClearSearchFilter();
    // Taking the filter off brings records back, so the number of matches is found anew.
    if (self) UpdateFoundInfo();
}

void TDBGridSearchPanelControlVz::GetPaintColors(TColor& FromColor, TColor& ToColor, TColor& HighlightColor) {
    TCustomDBGridVz* g = Grid();
    // The grid works its colours out on request, so they are refreshed before being read.
    if (g) g->UpdateInternalColors();
    FromColor = g ? g->InternalColor() : clWindow;
    ToColor = g ? g->InternalFixedColor() : clBtnFace;
    if (FFindEditor->Focused()) {
        // A flat strip of the grid's colour lightly tinted with the highlight.
        HighlightColor = clHighlight;
        // The same value at both ends makes Paint's gradient a flat fill. HighlightColor is set
        // here alone, so a caller gives it a value beforehand, as Paint does.
        FromColor = ToColor = MixAndLightenColor(ColorToRGB(FromColor), ColorToRGB(HighlightColor), true);
    }
}

bool TDBGridSearchPanelControlVz::FindEditorFocused() { return FFindEditor->Visible() && FFindEditor->Focused(); }

void TDBGridSearchPanelControlVz::FocusFindEditor() {
    // Setting the focus on an editor that is hidden or disabled is avoided by asking first.
    if (FFindEditor->CanFocus()) FFindEditor->SetFocus();
}

// Puts in a text from the grid without starting a search. With Empty set, the next DoEnter clears
// the text again.
void TDBGridSearchPanelControlVz::SetFindEditorText(const String& Text, bool Empty) {
    FFindEditor->SetTextUnmodified(Text);
    FFindEditor->SetIsEmptyState(Empty);
}

void RegisterDBGridSearchPanelControlVz() {
    // The grid is passed as the owner, which is what Grid() later casts back to reach it.
    DBGridVzCreateSearchPanelControlProc = [](TCustomDBGridVz* Grid) -> TWinControl* {
        return New<TDBGridSearchPanelControlVz>(Grid);
    };
}

// Out of line: each class's vtable and typeinfo have their home in this library.
TDBGridSearchPanelTextEditVz::~TDBGridSearchPanelTextEditVz() = default;

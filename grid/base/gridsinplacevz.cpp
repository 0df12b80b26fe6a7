// The base grid's side of editing and its in-place editor.
#include "grid/base/gridsvz.h"
#include "grid/base/gridsvzimpl.h"

#include "grid/base/dragwinvz.h"

#include "grid/base/buttonpaintvz.h"
#include "grid/base/graphutilsvz.h"
#include "platform/gui/dialogs.h"
#include "platform/gui/forms.h"
#include "platform/gui/imaging.h"
#include "platform/gui/messages.h"
#include "platform/gui/themes.h"
#include "platform/rtl/filer.h"

#include "platform/gui/clipbrd.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>

#include <algorithm>
#include <limits>

using namespace GridsVzImpl;
using GridsVz::TInplaceEdit;
using GridsVz::TInplaceEditCoreControl;

// ================================================================================================
// Editing, grid side

bool TCustomGridVz::CanShowInplaceEditor() {
    return FOptions.Contains(goEditingVz) && !FOptions.Contains(goRowSelectVz) && FEditorMode &&
           !ComponentState().Contains(csDesigning) && HandleAllocated() &&
           (FOptions.Contains(goAlwaysShowEditorVz) || IsActiveControl());
}

bool TCustomGridVz::EnsureInplaceEdit() {
    if (FInplaceEdit) return false;
    FInplaceEdit = CreateEditor();
    FInplaceEdit->SetGrid(this);
    FInplaceEdit->SetParent(this);
    FInplaceEdit->SetAutoSelect(false);
    FInplaceEdit->SetFont(Font());
    return true;
}

void TCustomGridVz::ShowEditor() {
    FEditorMode = true;
    RefreshInplaceEditor();
}

void TCustomGridVz::HideInplaceEditor() {
    if (!FEditorMode) return;
    FEditorMode = false;
    HideEdit();
}

void TCustomGridVz::SetEditorMode(bool Value) {
    if (Value) {
        // Showing may write the text of the cell edited before back first, which may free the grid.
        const TWeakRef<TCustomGridVz> self(this);
        ShowEditor();
        if (self && FInplaceEdit) FInplaceEdit->Deselect();
    } else HideInplaceEditor();
}

void TCustomGridVz::ShowEditorChar(Char Ch) {
    const TWeakRef<TCustomGridVz> self(this);
    ShowEditor();
    if (self && FInplaceEdit && FInplaceEdit->Visible()) FInplaceEdit->TypeChar(Ch);
}

void TCustomGridVz::RefreshInplaceEditor() {
    if (ComponentState().Contains(csDestroying)) return;
    if (!CanShowInplaceEditor()) {
        HideEdit();
        return;
    }
    auto load = [this] {
        FInplaceCol = FCurCell.X;
        FInplaceRow = FCurCell.Y;
        try {
            FInplaceEdit->UpdateContents();
        } catch (...) {
            // The cell could not be read: the editor, still holding what it showed before, holds
            // no cell, so none of that is written into this one.
            FInplaceCol = FInplaceRow = -1;
            throw;
        }
        FCanEditModify = FInplaceEdit->MaxLength() != -1;
        FInplaceEdit->SetReadOnly(!FCanEditModify);
        FInplaceEdit->SelectAll();
    };
    if (EnsureInplaceEdit()) load();
    else if (FCurCell.X != FInplaceCol || FCurCell.Y != FInplaceRow) {
        // The text of the cell edited before goes back first; its writing may free the grid (a
        // handler of the cell's data closing the window) or take the cell away.
        const TWeakRef<TCustomGridVz> self(this);
        HideEdit();
        if (!self) return;
        if (!CanShowInplaceEditor()) return;
        load();
    }
    if (CanShowInplaceEditor()) FInplaceEdit->Move(CellDataRect(FCurCell.X, FCurCell.Y));
}

void TCustomGridVz::HideEdit() {
    if (!FInplaceEdit) return;
    // Writing the text back may free the grid, and the editor with it (a handler of the cell's
    // data closing the window): the closing ends there.
    const TWeakRef<TCustomGridVz> self(this);
    try {
        UpdateText();
    } catch (...) {
        if (!self) throw;
        FInplaceCol = FInplaceRow = -1;
        FEditorScrolledOut = false;
        FInplaceEdit->Hide();
        throw;
    }
    if (!self) return;
    FInplaceCol = FInplaceRow = -1;
    FEditorScrolledOut = false;
    FInplaceEdit->Hide();
}

void TCustomGridVz::UpdateText() {
    if (FInplaceEdit && FInplaceCol != -1 && FInplaceRow != -1)
        SetCellEditText(FInplaceCol, FInplaceRow, FInplaceEdit->Text());
}

void TCustomGridVz::RepaintInplaceEditor() {
    FInplaceCol = FInplaceRow = -1;
    RefreshInplaceEditor();
}

bool TCustomGridVz::GridHandlesEditorKey(Word Key, TShiftState Shift) {
    const bool ctrl = Shift.Contains(ssCtrl);
    const bool always = FOptions.Contains(goAlwaysShowEditorVz);
    switch (Key) {
    case VK_TAB: return !Shift.Contains(ssAlt);
    case VK_ESCAPE:
    case VK_PRIOR:
    case VK_NEXT:
    case VK_UP:
    case VK_DOWN: return true;
    case VK_INSERT: return Shift.Empty();
    case VK_DELETE: return ctrl;
    default: break;
    }
    if (!always || !FInplaceEdit) return false;
    const int len = FInplaceEdit->GetTextLen();
    const int caret = GetCharIndexAtCaretVz(FInplaceEdit->EditCoreControl()), sl = FInplaceEdit->SelLength();
    const bool allSelected = sl == len && len > 0;
    switch (Key) {
    case VK_END:
    case VK_RIGHT: return ctrl || (caret == len && sl == 0) || allSelected;
    case VK_HOME:
    case VK_LEFT: return ctrl || (caret == 0 && sl == 0) || allSelected;
    default: return false;
    }
}

void TCustomGridVz::GridKeyPress(Char& Key) {
    const bool old = FKeyFromEditor;
    FKeyFromEditor = true;
    // The handler may free the grid (a window closed by it).
    const TWeakRef<TCustomGridVz> self(this);
    try {
        KeyPress(Key);
    } catch (...) {
        if (self) FKeyFromEditor = old;
        throw;
    }
    if (self) FKeyFromEditor = old;
}

// ================================================================================================
// The in-place editor

namespace GridsVz {

TInplaceEdit::TInplaceEdit(TComponent* AOwner) : TCustomControl(AOwner) {
    FTabStop = false;
    FVisible = false;
    FParentColor = false;
    FColor = clWindow;
}

void TInplaceEdit::AfterConstruction() {
    TCustomControl::AfterConstruction();
    FEditCoreControl = CreateEditCoreControl();
    FEditCoreControl->FParentEdit = this;
    FEditCoreControl->SetParent(this);
    FEditCoreControl->SetVisible(true);
    FEditCoreControl->SetParentColor(true);
}

TInplaceEditCoreControl* TInplaceEdit::CreateEditCoreControl() { return New<TInplaceEditCoreControl>(this); }

void TInplaceEdit::DispatchKeyMessage(TMessage& Message) {
    // The editor's own handlers (and its OnKey events); the form's key preview has its turn once,
    // with the core's.
    const TShiftState shift = TShiftState::FromBits(static_cast<std::uint64_t>(Message.LParam));
    switch (Message.Msg) {
    case WM_KEYDOWN:
    case WM_KEYUP: {
        Word key = static_cast<Word>(Message.WParam);
        if (Message.Msg == WM_KEYDOWN) KeyDown(key, shift);
        else KeyUp(key, shift);
        if (key == 0) Message.Result = 1;
        break;
    }
    case WM_CHAR: {
        Char ch(static_cast<char16_t>(Message.WParam));
        KeyPress(ch);
        if (ch.isNull()) Message.Result = 1;
        break;
    }
    default: break;
    }
}

void TInplaceEdit::DblClick() {
    if (FGrid) FGrid->DblClick();
    else TCustomControl::DblClick();
}

bool TInplaceEdit::Visible() const { return TControl::Visible() && HandleAllocated(); }

bool TInplaceEdit::Focused() const {
    if (TCustomControl::Focused() || (FEditCoreControl && FEditCoreControl->Focused())) return true;
    // The text box holding the keyboard names the grid the form's focused control: the editor has
    // the focus all the same.
    const QWidget* w = QApplication::focusWidget();
    return w && FHandle && (w == FHandle || FHandle->isAncestorOf(w));
}

void TInplaceEdit::SetFocus() {
    if (Visible() && FEditCoreControl) FEditCoreControl->SetFocus();
}

void TInplaceEdit::Reset() { FEditCoreControl->Reset(); }

void TInplaceEdit::Hide() {
    if (!HandleAllocated() || !TControl::Visible()) return;
    // The keyboard goes back to the grid when the editor had it, unless the focus is on its way out
    // of the grid (the form names another control already).
    bool hadFocus = Focused();
    if (TCustomForm* f = GetParentForm(this); hadFocus && f && f->ActiveControl() && FGrid &&
                                              !FGrid->ContainsControl(f->ActiveControl()))
        hadFocus = false;
    Invalidate();
    SetVisible(false);
    if (hadFocus && FGrid && FGrid->CanFocus()) FGrid->InternalSetFocus(FGrid);
}

void TInplaceEdit::InternalMove(const TRect& Loc, bool Redraw) {
    if (Loc.IsEmpty()) {
        Hide();
        return;
    }
    HandleNeeded();
    SetBoundsRect(Loc);
    SetVisible(true);
    BringToFront();
    if (Redraw) Invalidate();
    BoundsChangedCore();
    if (FGrid && FGrid->Focused()) FGrid->InternalSetFocus(FEditCoreControl);
}

TRect TInplaceEdit::GetEditCoreRect() {
    TRect r = ClientRect();
    return TRect(r.Left + 2, r.Top + 2, r.Right - 2, r.Bottom - 2);
}

void TInplaceEdit::BoundsChangedCore() {
    if (FEditCoreControl) FEditCoreControl->SetBoundsRect(GetEditCoreRect());
}

bool TInplaceEdit::EditCanModify() { return FEditCoreControl->EditCanModify(); }

void TInplaceEdit::UpdateContents() {
    if (!FGrid) return;
    const int c = FGrid->Col(), r = FGrid->Row();
    SetEditMask(FGrid->GetCellEditMask(c, r));
    // The text comes in whole, not cut to the limit of the cell held before: what the editor holds
    // is written back to the cell when it closes.
    SetMaxLength(0);
    SetText(FGrid->GetCellEditText(c, r));
    SetMaxLength(FGrid->GetCellEditMaxLength(c, r));
}

void TInplaceEdit::TypeChar(Char Key) {
    TInplaceEditCoreControl* e = FEditCoreControl;
    Char k = Key;
    // The key handlers may free the grid, and the editor with it: the character ends there.
    const TWeakRef<TInplaceEditCoreControl> alive(e);
    e->KeyPress(k);
    if (!alive || k.isNull() || e->IsMasked()) return;
    if (k == Char(8)) {
        if (e->SelLength() > 0) e->SetSelText(String());
        else if (e->SelStart() > 0) {
            e->SetSelStart(e->SelStart() - 1);
            e->SetSelLength(1);
            e->SetSelText(String());
        }
        return;
    }
    const int max = e->CellMaxLength();
    if (max > 0 && static_cast<int>(e->Text().size()) - e->SelLength() >= max) return;
    e->SetSelText(String(k));
}

int TInplaceEdit::MaxLength() const { return FEditCoreControl->CellMaxLength(); }
void TInplaceEdit::SetMaxLength(int Value) { FEditCoreControl->SetCellMaxLength(Value); }
bool TInplaceEdit::ReadOnly() const { return FEditCoreControl->ReadOnly(); }
void TInplaceEdit::SetReadOnly(bool Value) { FEditCoreControl->SetReadOnly(Value); }
String TInplaceEdit::SelText() const { return FEditCoreControl->SelText(); }
void TInplaceEdit::SetSelText(const String& Value) { FEditCoreControl->SetSelText(Value); }
String TInplaceEdit::Text() const { return FEditCoreControl->Text(); }
void TInplaceEdit::SetText(const String& Value) {
    FInternalTextSetting = true;
    try {
        FEditCoreControl->SetText(Value);
    } catch (...) {
        FInternalTextSetting = false;
        throw;
    }
    FInternalTextSetting = false;
}
int TInplaceEdit::SelLength() const { return FEditCoreControl->SelLength(); }
void TInplaceEdit::SetSelLength(int Value) { FEditCoreControl->SetSelLength(Value); }
int TInplaceEdit::SelStart() const { return FEditCoreControl->SelStart(); }
void TInplaceEdit::SetSelStart(int Value) { FEditCoreControl->SetSelStart(Value); }
String TInplaceEdit::EditMask() const { return FEditCoreControl->EditMask(); }
void TInplaceEdit::SetEditMask(const String& Value) { FEditCoreControl->SetEditMask(Value); }
bool TInplaceEdit::IsMasked() const { return FEditCoreControl->IsMasked(); }
String TInplaceEdit::EditText() const { return FEditCoreControl->EditText(); }
void TInplaceEdit::SetEditText(const String& Value) { FEditCoreControl->SetEditText(Value); }
bool TInplaceEdit::Modified() const { return FEditCoreControl->Modified(); }
void TInplaceEdit::SetModified(bool Value) { FEditCoreControl->SetModified(Value); }
bool TInplaceEdit::AutoSelect() const { return FEditCoreControl->AutoSelect(); }
void TInplaceEdit::SetAutoSelect(bool Value) { FEditCoreControl->SetAutoSelect(Value); }
void TInplaceEdit::SelectAll() { FEditCoreControl->SelectAll(); }
void TInplaceEdit::SetSel(int Start, int Length) {
    FEditCoreControl->SetSelStart(Start);
    FEditCoreControl->SetSelLength(Length);
}

void TInplaceEdit::Paint() {
    // The core covers the host; what shows around it is the editor's own colour.
    Canvas()->Brush()->SetStyle(bsSolid);
    Canvas()->Brush()->SetColor(FEditCoreControl ? FEditCoreControl->Color() : Color());
    Canvas()->FillRect(ClientRect());
}

void TInplaceEdit::Dispatch(TMessage& Message) {
    if (Message.Msg == WM_GETDLGCODE) {
        Message.Result = DLGC_WANTARROWS | DLGC_WANTCHARS;
        if (FGrid && FGrid->Options().Contains(goTabsVz)) Message.Result |= DLGC_WANTTAB;
        return;
    }
    if (Message.Msg == CM_SHOWINGCHANGED) return;
    TCustomControl::Dispatch(Message);
}

// ---- the core edit -----------------------------------------------------------------------------

TInplaceEditCoreControl::TInplaceEditCoreControl(TComponent* AOwner) : TCustomMaskEdit(AOwner) { FTabStop = false; }

void TInplaceEditCoreControl::InitWidget() {
    TCustomMaskEdit::InitWidget();
    if (QLineEdit* line = LineWidget()) line->setFrame(false);
}

TCustomGridVz* TInplaceEditCoreControl::Grid() const { return FParentEdit ? FParentEdit->Grid() : nullptr; }

void TInplaceEditCoreControl::Deselect() {
    SetSelStart(0);
    SetSelLength(0);
}

void TInplaceEditCoreControl::UpdateContents() {
    TCustomGridVz* g = Grid();
    if (!g) return;
    SetEditMask(g->GetCellEditMask(g->Col(), g->Row()));
    SetCellMaxLength(0);
    SetText(g->GetCellEditText(g->Col(), g->Row()));
    SetCellMaxLength(g->GetCellEditMaxLength(g->Col(), g->Row()));
}

void TInplaceEditCoreControl::SetCellMaxLength(int Value) {
    FCellMaxLength = Value;
    // A text already longer than the limit stays whole (the edit would cut it); typing does not
    // make it longer.
    int limit = std::max(0, Value);
    if (limit > 0 && !IsMasked()) limit = std::max(limit, static_cast<int>(Text().size()));
    SetMaxLength(limit);
}

bool TInplaceEditCoreControl::EditCanModify() {
    TCustomGridVz* g = Grid();
    return g ? g->CanModifyCellText() : true;
}

void TInplaceEditCoreControl::Change() {
    TCustomMaskEdit::Change();
    TCustomGridVz* g = Grid();
    // The text written into the cell may free the grid, and this edit with it.
    const TWeakRef<TInplaceEditCoreControl> self(this);
    if (g && FParentEdit->Visible()) g->UpdateText();
    if (self && FParentEdit) FParentEdit->EditCoreChange();
}

void TInplaceEditCoreControl::KeyDown(Word& Key, TShiftState Shift) {
    // The editor's and the grid's handlers may free the grid, and this edit with it (a window
    // closed by them): the key ends there.
    const TWeakRef<TInplaceEditCoreControl> self(this);
    if (FParentEdit) {
        TMessage m{WM_KEYDOWN, Key, static_cast<LPARAM>(Shift.ToBits()), 0};
        FParentEdit->DispatchKeyMessage(m);
        if (!self || m.Result != 0) {
            Key = 0;
            return;
        }
    }
    TCustomGridVz* g = Grid();
    if (!g) {
        TCustomMaskEdit::KeyDown(Key, Shift);
        return;
    }
    if (g->GridHandlesEditorKey(Key, Shift)) {
        g->GridKeyDown(Key, Shift);
        Key = 0;
        return;
    }
    const bool onlyShift = Shift.Contains(ssShift) && !Shift.Contains(ssCtrl) && !Shift.Contains(ssAlt);
    const bool onlyCtrl = Shift.Contains(ssCtrl) && !Shift.Contains(ssShift) && !Shift.Contains(ssAlt);
    // Clipboard and deleting commands: refused on a read-only cell, offered to the host first.
    const bool paste = (Key == VK_INSERT && onlyShift) || (Key == 'V' && onlyCtrl);
    const bool cut = (Key == VK_DELETE && onlyShift) || (Key == 'X' && onlyCtrl);
    const bool clear = Key == VK_DELETE && Shift.Empty();
    if ((paste && OfferEditCommand(TEditCommand::Paste)) || (cut && OfferEditCommand(TEditCommand::Cut)) ||
        (clear && !EditCanModify()) || (clear && SelLength() > 0 && OfferEditCommand(TEditCommand::Clear))) {
        Key = 0;
        return;
    }
    if (Key == 'A' && onlyCtrl) {
        SelectAll();
        Key = 0;
        return;
    }
    if (Key == VK_F2) {
        if (g->OnKeyDown) g->OnKeyDown(g, Key, Shift);
        if (!self) return;
        if (Key == VK_F2) {
            Deselect();
            Key = 0;
        }
        return;
    }
    if (g->OnKeyDown) g->OnKeyDown(g, Key, Shift);
    if (!self || Key == 0) return;
    TCustomMaskEdit::KeyDown(Key, Shift);
}

void TInplaceEditCoreControl::KeyPress(Char& Key) {
    // The editor's and the grid's handlers may free the grid, and this edit with it (a window
    // closed by them): the character ends there, taken.
    const TWeakRef<TInplaceEditCoreControl> self(this);
    if (FParentEdit) {
        TMessage m{WM_CHAR, Key.unicode(), 0, 0};
        FParentEdit->DispatchKeyMessage(m);
        if (!self || m.Result != 0) {
            Key = Char();
            return;
        }
    }
    TCustomGridVz* g = Grid();
    if (g) {
        g->GridKeyPress(Key);
        if (!self) Key = Char();
        if (Key.isNull()) return;
        if (Key.unicode() > 31 && !g->CanEditAcceptKey(Key)) {
            MessageBeep(0);
            Key = Char();
            return;
        }
    }
    const ushort k = Key.unicode();
    if (k == 13) {
        const int len = static_cast<int>(Text().size());
        if (SelStart() != 0) SelectAll();
        else if (SelStart() + SelLength() == len) Deselect();
        else SelectAll();
        Key = Char();
        return;
    }
    if (k == 9 || k == 27) {
        Key = Char();
        return;
    }
    const bool passes = k <= 7 || (k >= 10 && k <= 12) || (k >= 14 && k <= 21) || k == 23 || k == 25 || k == 26 ||
                        (k >= 28 && k <= 31);
    if (!passes && g && !g->CanModifyCellText()) {
        Key = Char();
        return;
    }
    TCustomMaskEdit::KeyPress(Key);
}

void TInplaceEditCoreControl::KeyUp(Word& Key, TShiftState Shift) {
    // The handlers may free the grid, and this edit with it: the release ends there.
    const TWeakRef<TInplaceEditCoreControl> self(this);
    if (FParentEdit) {
        TMessage m{WM_KEYUP, Key, static_cast<LPARAM>(Shift.ToBits()), 0};
        FParentEdit->DispatchKeyMessage(m);
        if (!self || m.Result != 0) {
            Key = 0;
            return;
        }
    }
    TCustomMaskEdit::KeyUp(Key, Shift);
    if (self && Key != 0)
        if (TCustomGridVz* g = Grid()) g->DoKeyUp(Key, Shift);
}

void TInplaceEditCoreControl::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
    // A press that closely follows the press on the grid that opened the editor is its second click.
    if (Button == mbLeft && FParentEdit && FParentEdit->ClickTime() != 0) {
        const unsigned now = static_cast<unsigned>(GetTickCountVz());
        const bool dbl = now - FParentEdit->ClickTime() < GetDoubleClickTime();
        FParentEdit->SetClickTime(0);
        if (dbl) {
            // The double click's handler may free the grid, and this edit with it: the press
            // ends there.
            const TWeakRef<TInplaceEditCoreControl> self(this);
            DblClick();
            if (!self) return;
            Shift.Include(ssDouble);
        }
    }
    TCustomMaskEdit::MouseDown(Button, Shift, X, Y);
}

void TInplaceEditCoreControl::DblClick() {
    if (FParentEdit) FParentEdit->DblClick();
    else TCustomMaskEdit::DblClick();
}

bool TInplaceEditCoreControl::DoMouseWheel(TShiftState Shift, int WheelDelta, TPoint MousePos) {
    if (TCustomGridVz* g = Grid()) return g->DoMouseWheel(Shift, WheelDelta, MousePos);
    return false;
}

void TInplaceEditCoreControl::Dispatch(TMessage& Message) {
    if (Message.Msg == WM_GETDLGCODE) {
        TCustomMaskEdit::Dispatch(Message);
        Message.Result |= DLGC_WANTARROWS | DLGC_WANTCHARS;
        if (TCustomGridVz* g = Grid(); g && g->Options().Contains(goTabsVz)) Message.Result |= DLGC_WANTTAB;
        return;
    }
    if (Message.Msg == CM_WANTSPECIALKEY && (Message.WParam == VK_RETURN || Message.WParam == VK_ESCAPE)) {
        Message.Result = 1;
        return;
    }
    TCustomMaskEdit::Dispatch(Message);
}

void TInplaceEditCoreControl::SetFocus() {
    TCustomGridVz* g = Grid();
    TCustomForm* f = GetParentForm(this);
    if (!g || !f || !CanFocus()) {
        TCustomMaskEdit::SetFocus();
        return;
    }
    // As the focus coming in here says: the grid is the form's focused control while its editor
    // types (the form inactive, it would otherwise name the text box until the keyboard arrives).
    f->FocusControl(g);
    if (f->ActiveControl() == g && HandleAllocated() && !Handle()->hasFocus()) Handle()->setFocus(Qt::OtherFocusReason);
}

void TInplaceEditCoreControl::HostFocusIn() {
    // The grid stays the form's active control while its editor holds the keyboard focus.
    TCustomGridVz* g = Grid();
    TCustomForm* f = GetParentForm(this);
    if (g && f) {
        f->SetFocusedControl(g);
        return;
    }
    TCustomMaskEdit::HostFocusIn();
}

bool TInplaceEditCoreControl::OfferEditCommand(TEditCommand Command) {
    if (!EditCanModify()) return true;
    if (!FParentEdit) return false;
    switch (Command) {
    case TEditCommand::Paste: return FParentEdit->HandlePaste();
    case TEditCommand::Cut: return FParentEdit->HandleCut();
    case TEditCommand::Clear: return FParentEdit->HandleClear();
    }
    return false;
}

void TInplaceEditCoreControl::DefaultEditCommand(TEditCommand Command) {
    if (IsMasked()) {
        // A masked text changes only through its mask: the command goes in as its key.
        Word key = Command == TEditCommand::Paste ? Word('V') : Command == TEditCommand::Cut ? Word('X') : Word(VK_DELETE);
        TCustomMaskEdit::KeyDown(key, Command == TEditCommand::Clear ? TShiftState() : TShiftState{ssCtrl});
        return;
    }
    QLineEdit* line = LineWidget();
    if (!line) return;
    switch (Command) {
    case TEditCommand::Paste: line->paste(); break;
    case TEditCommand::Cut: line->cut(); break;
    case TEditCommand::Clear: line->del(); break;
    }
}

bool TInplaceEditCoreControl::HostEvent(QEvent* Event) {
    if (Event->type() == QEvent::ContextMenu && LineWidget()) {
        ShowContextMenu(TPoint::FromQPoint(static_cast<QContextMenuEvent*>(Event)->globalPos()));
        return true;
    }
    if (Event->type() == QEvent::Drop && LineWidget() && DropText(static_cast<QDropEvent*>(Event))) return true;
    return TCustomMaskEdit::HostEvent(Event);
}

bool TInplaceEditCoreControl::DropText(QDropEvent* Drop) {
    QLineEdit* line = LineWidget();
    const QMimeData* mime = Drop->mimeData();
    // Text moved within the editor is its own; only text from elsewhere comes in as a paste.
    if (!mime || !mime->hasText() || Drop->source() == line) return false;
    if (!EditCanModify()) {
        Drop->ignore();
        return true;
    }
    line->deselect();
    line->setCursorPosition(line->cursorPositionAt(Drop->position().toPoint()));
    // The paste hooks read the clipboard: for their while the dropped text is the clipboard's,
    // and the user's own clipboard comes back untouched.
    Clipboard();
    TOwned<TClipboard> dropped(New<TClipboard>());
    dropped->Open();  // never closed: what it holds is never published
    dropped->SetAsText(mime->text());
    TClipboard* own = SetClipboard(dropped.release());
    bool taken = false;
    try {
        taken = OfferEditCommand(TEditCommand::Paste);
    } catch (...) {
        dropped.reset(SetClipboard(own));
        throw;
    }
    dropped.reset(SetClipboard(own));
    if (!taken) return false;  // the edit's own drop puts the text in at the point
    Drop->setDropAction(Qt::CopyAction);
    Drop->accept();
    return true;
}

void TInplaceEditCoreControl::ShowContextMenu(const TPoint& ScreenPos) {
    QLineEdit* line = LineWidget();
    QMenu* menu = line->createStandardContextMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The standard cut, paste and delete would change the text behind the cell's back; they are
    // the same commands as the keys instead.
    const std::pair<QString, TEditCommand> commands[] = {{QLineEdit::tr("Cu&t"), TEditCommand::Cut},
                                                         {QLineEdit::tr("&Paste"), TEditCommand::Paste},
                                                         {QLineEdit::tr("Delete"), TEditCommand::Clear}};
    TWeakRef<TInplaceEditCoreControl> self(this);
    for (QAction* a : menu->actions()) {
        const QString text = a->text().section(u'\t', 0, 0);
        for (const auto& [caption, command] : commands) {
            if (text != caption) continue;
            QObject::disconnect(a, &QAction::triggered, nullptr, nullptr);
            if (!EditCanModify()) a->setEnabled(false);
            QObject::connect(a, &QAction::triggered, line, [self, command] {
                if (TInplaceEditCoreControl* c = self)
                    GuardedCall(c, [c, command] {
                        if (!c->OfferEditCommand(command)) c->DefaultEditCommand(command);
                    });
            });
        }
    }
    menu->popup(ScreenPos.ToQPoint());
}

void TInplaceEditCoreControl::DoExit() {
    TCustomMaskEdit::DoExit();
    if (FParentEdit) FParentEdit->EditCoreKillFocus();
}

}  // namespace GridsVz

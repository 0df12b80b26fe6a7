/*
 * Implements a multi-line memo over QPlainTextEdit, a list view of its lines, and a single-line
 * edit driven by a mask engine. Memo text is kept with "\n" breaks, in the widget while a window
 * exists and in FPlain otherwise, and is converted to CR LF on the way out. TMemoStrings holds no
 * text: it works out line offsets from the current plain text and writes back through the memo.
 * For a masked edit FEngine owns the text: the key and drop handlers pull the widget's selection
 * into the engine, let it act, then push text and caret back with SyncWidget. FSyncing is a
 * nesting counter that mutes change reports while the code itself updates the text.
 */
#include "platform/gui/memo.h"
#include "platform/gui/qthost.h"

#include "platform/gui/listctrls.h"

#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

namespace {
// CR LF, a lone CR or a lone LF become "\n".
String ToPlainBreaks(const String& S) {
    String r = S;
    // Pairs go first: if lone CRs were replaced before them, "a\r\nb" would become "a\n\nb" and
    // gain a line.
    r.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    r.replace(u'\r', u'\n');
    return r;
}
// Expects "\n" breaks alone; a CR LF passed in would come out as CR CR LF.
String ToFrameworkBreaks(const String& S) {
    String r = S;
    r.replace(u'\n', QStringLiteral("\r\n"));
    return r;
}
}  // namespace

// ================================================================================================
// TMemoStrings

std::vector<int> TMemoStrings::LineStarts(const String& Plain) const {
    // The result is the start of each line plus an end mark, so line i spans starts[i] to starts[i
    // + 1]. "ab\ncd" gives {0, 3, 5}, two lines; "ab\n" gives {0, 3}, one line; empty text gives
    // {0}, no lines.
    std::vector<int> starts{0};
    for (int i = 0; i < Plain.size(); ++i)
        if (Plain[i] == u'\n') starts.push_back(i + 1);
    // The last line is a line only when it has characters.
    if (starts.back() == Plain.size()) starts.pop_back();
    starts.push_back(static_cast<int>(Plain.size()));
    return starts;
}

int TMemoStrings::GetCount() const { return static_cast<int>(LineStarts(FMemo->PlainText()).size()) - 1; }

String TMemoStrings::Get(int Index) const {
    String plain = FMemo->PlainText();
    auto st = LineStarts(plain);
    // The last entry of st is the end mark, so valid indexes stop one before it; in an empty memo
    // no index is valid.
    if (Index < 0 || Index >= static_cast<int>(st.size()) - 1) Error(QStringLiteral("List index out of bounds (%d)"), Index);
    int from = st[static_cast<size_t>(Index)], to = st[static_cast<size_t>(Index) + 1];
    if (to > from && plain[to - 1] == u'\n') --to;
    return plain.mid(from, to - from);
}

void TMemoStrings::Put(int Index, const String& S) {
    String plain = FMemo->PlainText();
    auto st = LineStarts(plain);
    if (Index < 0 || Index >= static_cast<int>(st.size()) - 1) Error(QStringLiteral("List index out of bounds (%d)"), Index);
    int from = st[static_cast<size_t>(Index)], to = st[static_cast<size_t>(Index) + 1];
    // The break stays outside the replaced range; otherwise the next line would be joined to this
    // one.
    if (to > from && plain[to - 1] == u'\n') --to;
    FMemo->ReplacePlain(from, to, ToPlainBreaks(S));
}

void TMemoStrings::Insert(int Index, const String& S) {
    String plain = FMemo->PlainText();
    auto st = LineStarts(plain);
    int count = static_cast<int>(st.size()) - 1;
    // Unlike in Get, Put and Delete, Index may equal the count, which appends.
    if (Index < 0 || Index > count) Error(QStringLiteral("List index out of bounds (%d)"), Index);
    String s = ToPlainBreaks(S);
    if (Index < count) {
        // An empty range at the line's start makes this a pure insertion; the added break pushes
        // the old line down.
        FMemo->ReplacePlain(st[static_cast<size_t>(Index)], st[static_cast<size_t>(Index)], s + u'\n');
    } else if (plain.isEmpty() || plain.endsWith(u'\n')) {
        // The trailing break makes an added empty line count: "ab\n" becomes "ab\n\n", which
        // LineStarts reads as two lines.
        FMemo->ReplacePlain(static_cast<int>(plain.size()), static_cast<int>(plain.size()), s + u'\n');
    } else {
        // The last line has no break yet: the new line goes after one.
        FMemo->ReplacePlain(static_cast<int>(plain.size()), static_cast<int>(plain.size()), u'\n' + s);
    }
}

void TMemoStrings::Delete(int Index) {
    String plain = FMemo->PlainText();
    auto st = LineStarts(plain);
    if (Index < 0 || Index >= static_cast<int>(st.size()) - 1) Error(QStringLiteral("List index out of bounds (%d)"), Index);
    FMemo->ReplacePlain(st[static_cast<size_t>(Index)], st[static_cast<size_t>(Index) + 1], String());
}

void TMemoStrings::Clear() { FMemo->SetText(String()); }

String TMemoStrings::GetTextStr() const { return FMemo->Text(); }
void TMemoStrings::SetTextStr(const String& Value) { FMemo->SetText(Value); }

// ================================================================================================
// TCustomMemo

TCustomMemo::TCustomMemo(TComponent* AOwner) : TWinControl(AOwner), FLines(New<TMemoStrings>(this)) {
    FControlStyle = {csClickEvents, csSetCaption, csDoubleClicks};
    FWidth = 185;
    FHeight = 89;
    FTabStop = true;
    FColor = clWindow;
    FParentColor = false;
}

TCustomMemo::~TCustomMemo() = default;

// The downcast relies on CreateWidget building its host on QPlainTextEdit. The result is null
// while there is no window.
QPlainTextEdit* TCustomMemo::Memo() const { return static_cast<QPlainTextEdit*>(FHandle); }

QWidget* TCustomMemo::CreateWidget(QWidget* ParentWidget) {
    auto* w = new TQtHost<QPlainTextEdit>(this, ParentWidget);
    // QPlainTextEdit is a scroll area, so the mouse events over its text arrive at the viewport, a
    // child widget, and have to be routed from there.
    RouteViewportMouse(w, w->viewport(), this);
    return w;
}

void TCustomMemo::ApplyOptions() {
    // Without a window the fields just hold the settings; InitWidget applies them once the widget
    // exists.
    if (!FHandle) return;
    QPlainTextEdit* m = Memo();
    m->setReadOnly(FReadOnly);
    m->setLineWrapMode(FWordWrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    bool h = FScrollBars == ssHorizontal || FScrollBars == ssBoth;
    bool v = FScrollBars == ssVertical || FScrollBars == ssBoth;
    // The bars are either permanently shown or hidden, as FScrollBars says; they do not come and
    // go with the length of the text.
    m->setHorizontalScrollBarPolicy(h ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    m->setVerticalScrollBarPolicy(v ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    m->setTabChangesFocus(!FWantTabs);
    // The current option is read and changed, not built afresh, so its other settings survive. As
    // the document's default it governs all paragraphs.
    QTextOption opt = m->document()->defaultTextOption();
    opt.setAlignment(FAlignment == taCenter ? Qt::AlignHCenter : FAlignment == taRightJustify ? Qt::AlignRight : Qt::AlignLeft);
    m->document()->setDefaultTextOption(opt);
}

void TCustomMemo::InitWidget() {
    QPlainTextEdit* m = Memo();
    ++FSyncing;
    m->setPlainText(FPlain);
    QTextCursor c = m->textCursor();
    // Edits made without a window can shorten FPlain and leave the stored selection alone, so both
    // ends are cut to the text: a start of 5 in a text of 3 characters becomes 3.
    c.setPosition(std::min<int>(FSelStart, static_cast<int>(FPlain.size())));
    c.setPosition(std::min<int>(FSelStart + FSelLength, static_cast<int>(FPlain.size())), QTextCursor::KeepAnchor);
    m->setTextCursor(c);
    --FSyncing;
    ApplyOptions();
    TWinControl::InitWidget();
    // Connected after the text is loaded, so filling a new window does not count as a change. With
    // m as context the connection ends with the widget.
    QObject::connect(m, &QPlainTextEdit::textChanged, m, [this] {
        if (FSyncing) return;
        // An OnChange that frees the memo leaves the window, still sending this, to go later.
        const THostDepthScope depth;
        GuardedCall(this, [this] { Change(); });
    });
}

// Text and selection are saved before the base class destroys the widget; InitWidget puts them
// into the next window.
void TCustomMemo::DestroyWnd() {
    QPlainTextEdit* m = Memo();
    FPlain = m->toPlainText();
    QTextCursor c = m->textCursor();
    FSelStart = c.selectionStart();
    FSelLength = c.selectionEnd() - c.selectionStart();
    TWinControl::DestroyWnd();
}

// While a window exists FPlain may be stale, since edits go to the widget and are copied back in
// DestroyWnd. Reads therefore go through here.
String TCustomMemo::PlainText() const { return FHandle ? Memo()->toPlainText() : FPlain; }

String TCustomMemo::GetText() const { return ToFrameworkBreaks(PlainText()); }

void TCustomMemo::SetTextValue(const String& Value) {
    String plain = ToPlainBreaks(Value);
    const TWeakRef<TCustomMemo> self(this);  // OnChange may free the memo
    if (FHandle) {
        Memo()->setPlainText(plain);  // textChanged fires Change
    } else {
        FPlain = plain;
        // Offsets into the old text mean nothing in the new one.
        FSelStart = FSelLength = 0;
        Change();
    }
    // Change has just set the flag, so it is cleared last: an assigned text counts as unmodified
    // although OnChange ran.
    if (self) FModified = false;
}

// From and To are offsets into the "\n" form, not framework positions; equal values insert. With a
// window the edit goes through a separate cursor, which keeps the undo history that setPlainText
// would discard.
void TCustomMemo::ReplacePlain(int From, int To, const String& S) {
    if (!FHandle) {
        FPlain.replace(From, To - From, S);
        Change();
        return;
    }
    QTextCursor c(Memo()->document());
    c.setPosition(From);
    c.setPosition(To, QTextCursor::KeepAnchor);
    c.insertText(S);  // textChanged fires Change
}

int TCustomMemo::ToPlainPos(int Pos) const {
    // Framework positions count two characters per break; a position inside a CR LF pair goes
    // to the break.
    String plain = PlainText();
    // In "ab\ncd" position 4 gives 3, the "c", because the break takes two. Position 3 lies inside
    // the pair and gives 2, the break itself. A position past the end gives the text's length.
    int fw = 0, i = 0;
    for (; i < plain.size(); ++i) {
        int w = plain[i] == u'\n' ? 2 : 1;
        if (fw + w > Pos) break;
        fw += w;
    }
    return i;
}

int TCustomMemo::FromPlainPos(int Pos) const {
    String plain = PlainText();
    Pos = std::clamp(Pos, 0, static_cast<int>(plain.size()));
    // The reverse of ToPlainPos: one extra for each break before Pos, so plain 3 in "ab\ncd"
    // becomes 4.
    return Pos + static_cast<int>(plain.left(Pos).count(u'\n'));
}

int TCustomMemo::SelStart() const {
    if (!FHandle) return FromPlainPos(FSelStart);
    return FromPlainPos(Memo()->textCursor().selectionStart());
}

int TCustomMemo::SelLength() const {
    // Both ends are converted before subtracting, so a selected break counts as two: plain 1 to 4
    // of "ab\ncd" gives 5 - 1 = 4.
    if (!FHandle) return FromPlainPos(FSelStart + FSelLength) - FromPlainPos(FSelStart);
    QTextCursor c = Memo()->textCursor();
    return FromPlainPos(c.selectionEnd()) - FromPlainPos(c.selectionStart());
}

// This also drops the selection, so a caller setting both must set the start before the length.
void TCustomMemo::SetSelStart(int Value) {
    int p = ToPlainPos(std::max(0, Value));
    if (!FHandle) {
        FSelStart = p;
        FSelLength = 0;
        return;
    }
    QTextCursor c = Memo()->textCursor();
    c.setPosition(p);
    Memo()->setTextCursor(c);
}

void TCustomMemo::SetSelLength(int Value) {
    int start = SelStart();
    // The end is converted as a position, because the plain length depends on the breaks inside
    // the range. With start 1 and Value 4 in "ab\ncd" the end is ToPlainPos(5) = 4, three plain
    // characters.
    int endPlain = ToPlainPos(start + std::max(0, Value));
    int startPlain = ToPlainPos(start);
    if (!FHandle) {
        FSelLength = endPlain - startPlain;
        return;
    }
    QTextCursor c = Memo()->textCursor();
    c.setPosition(startPlain);
    c.setPosition(endPlain, QTextCursor::KeepAnchor);
    Memo()->setTextCursor(c);
}

String TCustomMemo::SelText() const {
    // Cut from the plain text, since QTextCursor::selectedText returns breaks as U+2029 instead of
    // "\n".
    String plain = PlainText();
    int a, b;
    if (FHandle) {
        QTextCursor c = Memo()->textCursor();
        a = c.selectionStart();
        b = c.selectionEnd();
    } else {
        a = FSelStart;
        b = FSelStart + FSelLength;
    }
    return ToFrameworkBreaks(plain.mid(a, b - a));
}

void TCustomMemo::SetSelText(const String& Value) {
    String s = ToPlainBreaks(Value);
    if (!FHandle) {
        FPlain.replace(FSelStart, FSelLength, s);
        // The caret lands after the inserted text, as it does in the widget.
        FSelStart += static_cast<int>(s.size());
        FSelLength = 0;
        Change();
        return;
    }
    // textCursor() returns a copy, but insertText edits the shared document, so no setTextCursor
    // is needed; textChanged then reports the change.
    Memo()->textCursor().insertText(s);
}

void TCustomMemo::SelectAll() {
    if (FHandle) Memo()->selectAll();
    else {
        FSelStart = 0;
        FSelLength = static_cast<int>(FPlain.size());
    }
}

// Deletes the selected text by replacing it with nothing; it does not merely deselect.
void TCustomMemo::ClearSelection() { SetSelText(String()); }

void TCustomMemo::CopyToClipboard() {
    // An empty selection leaves the clipboard as it was.
    if (SelLength() > 0) QApplication::clipboard()->setText(SelText());
}

void TCustomMemo::CutToClipboard() {
    // Checked here because SetSelText does not look at FReadOnly, and edits through a text cursor
    // ignore the widget's read-only state.
    if (FReadOnly) return;
    CopyToClipboard();
    ClearSelection();
}

void TCustomMemo::PasteFromClipboard() {
    if (FReadOnly) return;
    SetSelText(QApplication::clipboard()->text());
}

TPoint TCustomMemo::CaretPos() const {
    if (!FHandle) {
        String before = FPlain.left(FSelStart);
        int line = static_cast<int>(before.count(u'\n'));
        return TPoint(static_cast<int>(before.size() - before.lastIndexOf(u'\n') - 1), line);
    }
    QTextCursor c = Memo()->textCursor();
    // Blocks are the lines between breaks, so word wrapping does not alter the line number.
    return TPoint(c.positionInBlock(), c.blockNumber());
}

void TCustomMemo::SetReadOnly(bool Value) {
    FReadOnly = Value;
    ApplyOptions();
}

void TCustomMemo::SetWordWrap(bool Value) {
    FWordWrap = Value;
    ApplyOptions();
}

void TCustomMemo::SetScrollBars(TScrollStyle Value) {
    FScrollBars = Value;
    ApplyOptions();
}

void TCustomMemo::SetWantTabs(bool Value) {
    FWantTabs = Value;
    ApplyOptions();
}

void TCustomMemo::SetAlignment(TAlignment Value) {
    FAlignment = Value;
    ApplyOptions();
}

void TCustomMemo::Dispatch(TMessage& Message) {
    if (Message.Msg == WM_GETDLGCODE) {
        // Arrows and characters are claimed in any case; Tab depends on FWantTabs, and the
        // all-keys flag, which covers Enter, on FWantReturns. Unclaimed keys stay available for
        // dialog navigation.
        Message.Result = DLGC_WANTARROWS | DLGC_WANTCHARS;
        if (FWantTabs) Message.Result |= DLGC_WANTTAB;
        if (FWantReturns) Message.Result |= DLGC_WANTALLKEYS;
        return;
    }
    TWinControl::Dispatch(Message);
}

void TCustomMemo::KeyPress(Char& Key) {
    // The base class goes first, so a key it clears is not examined further.
    TWinControl::KeyPress(Key);
    if (Key == Char(13) && !FWantReturns) Key = Char();
    if (Key.isNull() || FReadOnly || FMaxLength <= 0) return;
    // Control characters such as Backspace add no text and must get through even when the memo is
    // full.
    bool typing = Key == Char(13) || Key.unicode() >= 32;
    if (!typing) return;
    // The length after the key: the selection will be replaced, and Enter adds two as a CR LF.
    // With a limit of 10 and 9 characters present, a letter fits (10) and Enter is refused (11).
    int len = static_cast<int>(Text().size()) - SelLength() + (Key == Char(13) ? 2 : 1);
    if (len > FMaxLength) Key = Char();
}

void TCustomMemo::Change() {
    // Set before the event so that a handler sees it. Nothing follows the call, since the handler
    // may free the memo.
    FModified = true;
    if (OnChange) OnChange(this);
}

// ================================================================================================
// TCustomMaskEdit

TCustomMaskEdit::TCustomMaskEdit(TComponent* AOwner) : TEdit(AOwner) {
    FEngine.OnChange = [this] { EngineChanged(); };
}

// Null without a window and also when the window is the multi-line kind; SetEditMask uses this to
// tell which kind is present.
QLineEdit* TCustomMaskEdit::Line() const { return LineWidget(); }

bool TCustomMaskEdit::WantsMultiLineWindow() const { return TEdit::WantsMultiLineWindow() && !IsMasked(); }

void TCustomMaskEdit::InitWidget() {
    TEdit::InitWidget();
    if (!IsMasked() || !Line()) return;
    ++FSyncing;
    // The limit has to be in place before SyncWidget writes the text, because QLineEdit cuts text
    // to it. It is at least 1 even for a mask without positions.
    Line()->setMaxLength(std::max(1, FEngine.MaxChars()));
    --FSyncing;
    SyncWidget();
    // A masked text changes only through the engine; anything else (a drop, the context menu's
    // paste) is put back.
    QObject::connect(Line(), &QLineEdit::textEdited, Line(), [this](const QString&) {
        // textEdited is sent for user edits and not for setText, so putting the engine's text back
        // does not trigger this again.
        if (IsMasked() && !FSyncing) SyncWidget();
    });
}

void TCustomMaskEdit::SetEditMask(const String& Value) {
    if (Value == FEngine.EditMask()) return;
    if (!IsMasked()) {
        // An unmasked text lives in TEdit, so the engine receives it first and can then format it
        // by the new mask. Going from one mask to another, the engine already has it.
        ++FSyncing;
        FEngine.SetEditText(TEdit::GetText());
        --FSyncing;
    }
    ++FSyncing;
    FEngine.SetEditMask(Value);
    --FSyncing;
    // A masked text is edited on one line: the window follows the mask.
    if (FHandle && WantsMultiLineWindow() != (Line() == nullptr)) {
        // The window kind has to change. If the mask was removed, the text moves back to TEdit
        // before the window is rebuilt; the SyncWidget after it does nothing for an unmasked edit.
        if (!IsMasked()) {
            ++FSyncing;
            TEdit::SetTextValue(FEngine.EditText());
            --FSyncing;
        }
        RecreateWnd();
        SyncWidget();
    } else if (FHandle && Line()) {
        ++FSyncing;
        // The limit is changed before the text, or a longer text would be cut by the old one. A
        // MaxLength of 0 means no limit, expressed as QLineEdit's default of 32767.
        Line()->setMaxLength(IsMasked() ? std::max(1, FEngine.MaxChars()) : (MaxLength() > 0 ? MaxLength() : 32767));
        Line()->setText(FEngine.EditText());
        --FSyncing;
        SyncWidget();
    } else if (!IsMasked()) {
        // With the mask removed and no window, TEdit becomes the holder of the text again. In the
        // opposite case nothing is needed, since the engine holds it.
        ++FSyncing;
        TEdit::SetTextValue(FEngine.EditText());
        --FSyncing;
    }
}

void TCustomMaskEdit::SyncWidget() {
    if (!Line() || !IsMasked()) return;
    ++FSyncing;
    QLineEdit* e = Line();
    // An equal text is not set again, as setText would needlessly reset the undo history and the
    // caret.
    if (e->text() != FEngine.EditText()) {
        const TWeakRef<TCustomMaskEdit> self(this);  // the window's change may free the edit
        e->setText(FEngine.EditText());
        if (!self) return;
    }
    // The caret on a masked position is a one-character selection, so it is shown as one; a plain
    // cursor position stands for the empty selection at the end.
    if (FEngine.SelLength() > 0) e->setSelection(FEngine.SelStart(), FEngine.SelLength());
    else e->setCursorPosition(FEngine.SelStart());
    --FSyncing;
}

// The user can move the caret in the widget without the engine knowing, so this must run before
// the engine handles a key, paste or drop. Without a selection, SetCursor turns the caret into the
// engine's form.
void TCustomMaskEdit::PullSelection() {
    if (!Line()) return;
    QLineEdit* e = Line();
    if (e->hasSelectedText()) FEngine.SetSel(e->selectionStart(), static_cast<int>(e->selectedText().size()));
    else FEngine.SetCursor(e->cursorPosition());
    FEngine.SetReadOnly(ReadOnly());
}

void TCustomMaskEdit::EngineChanged() {
    if (FSyncing) return;
    const TWeakRef<TCustomMaskEdit> self(this);  // OnChange may free the edit
    // The window is updated before the event is raised, so a handler finds text, caret and
    // modified state in agreement.
    SyncWidget();
    if (!self) return;
    SetModified(FEngine.Modified());
    TEdit::Change();
}

String TCustomMaskEdit::EditText() const { return IsMasked() ? FEngine.EditText() : TEdit::GetText(); }

void TCustomMaskEdit::SetEditText(const String& Value) {
    if (!IsMasked()) {
        SetText(Value);
        return;
    }
    const TWeakRef<TCustomMaskEdit> self(this);  // OnChange may free the edit
    FEngine.SetEditText(Value);
    if (self) SyncWidget();
}

String TCustomMaskEdit::GetText() const { return IsMasked() ? FEngine.Text() : TEdit::GetText(); }

void TCustomMaskEdit::SetTextValue(const String& Value) {
    if (!IsMasked()) {
        TEdit::SetTextValue(Value);
        return;
    }
    const TWeakRef<TCustomMaskEdit> self(this);  // OnChange may free the edit
    FEngine.SetText(Value);
    if (self) SyncWidget();
}

void TCustomMaskEdit::ValidateEdit() {
    if (!IsMasked()) return;
    try {
        FEngine.ValidateEdit();
    } catch (...) {
        // The engine has already moved its caret to the offending position; this shows it before
        // the exception travels on.
        SyncWidget();
        throw;
    }
}

void TCustomMaskEdit::Reset() {
    FEngine.Reset();
    SyncWidget();
}

void TCustomMaskEdit::KeyDown(Word& Key, TShiftState Shift) {
    TEdit::KeyDown(Key, Shift);
    if (Key == 0 || !IsMasked()) return;
    PullSelection();
    bool ctrl = Shift.Contains(ssCtrl), shift = Shift.Contains(ssShift);
    // Clipboard keys are sorted out before the engine sees the key: it would take Shift+Delete as
    // a plain Delete, which blanks without copying.
    bool paste = (ctrl && Key == 'V') || (shift && Key == VK_INSERT);
    bool cut = (ctrl && Key == 'X') || (shift && Key == VK_DELETE);
    if (paste || cut) {
        if (!ReadOnly()) {
            if (cut) {
                // What is copied is the shown text, literals and blanks included. ClearSelection
                // then blanks the positions, so the text keeps its length.
                QApplication::clipboard()->setText(FEngine.EditText().mid(FEngine.SelStart(), FEngine.SelLength()));
                FEngine.ClearSelection();
            } else {
                FEngine.Paste(QApplication::clipboard()->text());
            }
        }
        // The key is eaten in a read-only edit too, so it is not handled a second time.
        Key = 0;
    } else {
        FEngine.KeyDown(Key, Shift);
    }
    SyncWidget();
}

void TCustomMaskEdit::PasteText(const String& Value) {
    if (!IsMasked()) {
        SetSelText(Value);
        return;
    }
    PullSelection();
    FEngine.Paste(Value);
    SyncWidget();
}

void TCustomMaskEdit::KeyPress(Char& Key) {
    TEdit::KeyPress(Key);
    if (Key.isNull() || !IsMasked()) return;
    PullSelection();
    try {
        FEngine.KeyPress(Key);
    } catch (...) {
        // Enter validates and may raise after moving the caret, so the window is updated on this
        // path as well.
        SyncWidget();
        throw;
    }
    SyncWidget();
}

bool TCustomMaskEdit::HostEvent(QEvent* Event) {
    if (Event->type() == QEvent::FocusIn && IsMasked()) FEngine.Enter();
    // Text dropped on a masked edit goes in through the mask where it falls, as a paste does (the
    // window by itself would take it as it is).
    if (Event->type() == QEvent::Drop && IsMasked() && Line()) {
        auto* drop = static_cast<QDropEvent*>(Event);
        const QMimeData* mime = drop->mimeData();
        if (mime && mime->hasText()) {
            if (ReadOnly()) {
                drop->ignore();
                // Returning true ends the handling here, so the line edit does not insert the text
                // itself.
                return true;
            }
            QLineEdit* e = Line();
            // The old selection is dropped first so that the paste starts at the drop point
            // instead of replacing what was selected elsewhere.
            e->deselect();
            e->setCursorPosition(e->cursorPositionAt(drop->position().toPoint()));
            PullSelection();
            FEngine.Paste(mime->text());
            SyncWidget();
            // Reported as a copy, so a source that offered a move does not delete its own text.
            drop->setDropAction(Qt::CopyAction);
            drop->accept();
            return true;
        }
    }
    return TEdit::HostEvent(Event);
}

void TCustomMaskEdit::Change() {
    // A masked text reports its changes through the engine.
    if (FSyncing || IsMasked()) return;
    TEdit::Change();
}

// Out of line: each class's vtable and typeinfo have their home in this library.
TMaskEdit::~TMaskEdit() = default;
TMemo::~TMemo() = default;

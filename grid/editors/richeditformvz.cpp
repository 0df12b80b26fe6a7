/*
 * Provides a rich text window that serves as a drop-down editor for a value and as a small file
 * editor, with helpers that move RTF in and out of a rich edit. InitForm loads the passed value
 * into the one shared window, and ReturnParams or GetOutDynParams writes the edited text back.
 * State flows two ways: SelectionChange copies the selection's attributes to the tool bar and
 * ruler, while the button, box and marker handlers write to the editor. FUpdating marks the first
 * direction so that the tool bar handlers stay quiet during it. The ruler code depends on matching
 * formulas for drawing a marker and reading it back.
 */
#include "grid/editors/richeditformvz.h"

#include "grid/base/dragwinvz.h"
#include "grid/core/dynvarsvz.h"
#include "grid/core/gridenvvz.h"
#include "grid/core/uitextsvz.h"
#include "platform/gui/comctrls.h"
#include "platform/gui/dialogs.h"
#include "platform/gui/extctrls.h"
#include "platform/gui/fontfiles.h"
#include "platform/gui/listctrls.h"
#include "platform/gui/messages.h"
#include "platform/gui/richedit.h"
#include "platform/gui/stdctrls.h"
#include "platform/rtl/fileutils.h"
#include "platform/rtl/rtlmath.h"
#include "platform/gui/forms.h"

#include <cmath>

namespace {

// Registers the window class under its name unless that name is taken already, so a second
// registration is avoided.
struct TRichEditFormsUnitVz {
    TRichEditFormsUnitVz() {
        if (!GetClass(u"TRichEditWinVz"_S)) RegisterClass(TRichEditWinVz::StaticClass());
        // The function is stored and not called here, so no window is created during static
        // initialisation. The window comes into being when GetGlobalRef first runs.
        TCustomDropDownFormVz::RegisterGlobalRef(TRichEditWinVz::StaticClass(), [] {
            return static_cast<TCustomForm*>(TRichEditWinVz::GetGlobalRef());
        });
    }
} RichEditFormsUnitVz;

// The ruler: pixels per indent unit, and the gutter at its left.
constexpr double RulerScaleVz = 4.0 / 3.0;
constexpr int RulerGutterVz = 6;

const char16_t* const RichEditFontSizesVz[] = {u"8",  u"9",  u"10", u"11", u"12", u"14", u"16", u"18",
                                               u"20", u"22", u"24", u"26", u"28", u"36", u"48", u"72"};

}  // namespace

namespace {
// The framework's default font size in points (its height is in pixels of the screen).
int DefaultFontPointsVz() { return -MulDiv(DefFontHeight, 72, Screen->PixelsPerInch()); }
}  // namespace

// ---- RTF in and out of a rich edit ------------------------------------------------------------------

String GetRichEditRtfTextVz(TCustomRichEdit* RichEdit) {
    const bool plain = RichEdit->PlainText();
    // With PlainText on, the lines would be streamed without formatting. It is switched off for
    // the save, and the editor's own setting is put back afterwards.
    RichEdit->SetPlainText(false);
    TMemoryStream s;
    RichEdit->Lines()->SaveToStream(&s);
    RichEdit->SetPlainText(plain);
    // RTF is 7-bit text: other characters are written as escapes.
    return String::fromLatin1(static_cast<const char*>(s.Memory()), static_cast<int>(s.Size()));
}

void SetRichEditRtfTextVz(TCustomRichEdit* RichEdit, const String& Text) {
    // The edit's OnChange may free it as the text goes in: nothing of it is touched afterwards.
    const TWeakRef<TCustomRichEdit> edit(RichEdit);
    // The choice rests on the first five characters, compared with case. Text with a space before
    // the header counts as plain text, and so does an empty string, which clears the editor.
    if (Text.startsWith(u"{\\rtf"_S) || Text.startsWith(u"{urtf"_S)) {
        const bool plain = RichEdit->PlainText();
        RichEdit->SetPlainText(false);
        // Some writers begin with "{urtf": the reader takes it as the usual header.
        RichEdit->LoadText(Text.startsWith(u"{urtf"_S) ? u"{\\rtf"_S + Text.mid(5) : Text);
        // Loading has already run the change handlers by now, so the setting is restored if the
        // edit still exists.
        if (edit) RichEdit->SetPlainText(plain);
    } else {
        // Anything else is plain text, even when it holds RTF further on.
        const bool plain = RichEdit->PlainText();
        RichEdit->SetPlainText(true);
        RichEdit->SetText(Text);
        if (edit) RichEdit->SetPlainText(plain);
    }
}

// The last four characters are compared without regard to case: "notes" becomes "notes.rtf", while
// "notes.Rtf" stays as it is. Names shorter than four characters simply fail the comparison and
// get the extension.
String RichEditSaveFileNameVz(const String& FileName) {
    if (FileName.right(4).toUpper() != u".RTF"_S) return FileName + u".rtf"_S;
    return FileName;
}

// ---- the window ---------------------------------------------------------------------------------------

TRichEditWinVz* TRichEditWinVz::GetGlobalRef() {
    auto& shared = GridEnvironmentVz().Part<TSharedInstancePartVz<TRichEditWinVz>>();
    // The application owns the window, so it does not go away with the editor that first asked for
    // it. Later callers get the same instance, which is why InitForm must replace all text left in
    // it.
    if (!shared.Instance()) shared.SetInstance(New<TRichEditWinVz>(Application));
    return shared.Instance();
}

// FToolBar must exist before the first call, since it becomes the button's parent. The form is the
// owner and frees the button.
TToolButton* TRichEditWinVz::AddButton(const char16_t* Name, const char16_t* Caption, const char16_t* Hint,
                                       void (TRichEditWinVz::*Click)(TObject*)) {
    TToolButton* b = New<TToolButton>(this);
    b->SetName(String::fromUtf16(Name));
    b->SetCaption(String::fromUtf16(Caption));
    b->SetHint(String::fromUtf16(Hint));
    b->SetParent(FToolBar);
    if (Click) b->OnClick = TNotifyEvent(this, Click);
    return b;
}

void TRichEditWinVz::AddSeparator() {
    TToolButton* b = New<TToolButton>(this);
    b->SetStyle(tbsSeparator);
    b->SetWidth(8);
    b->SetParent(FToolBar);
}

TRichEditWinVz::TRichEditWinVz(TComponent* AOwner) : TCustomDropDownFormVz(AOwner) {
    SetCaption(u"Rich Editor"_S);
    SetBorderIcons({});
    SetPosition(poScreenCenter);
    SetFormElements({ddfeLeftGripVz, ddfeRightGripVz});
    SetClientWidth(771);
    SetClientHeight(408);

    FStatusBar = New<TStatusBar>(this);
    FStatusBar->SetParent(this);
    FStatusBar->SetAlign(alBottom);
    // Panel 1 (120 wide) takes the line and column from UpdateCursorPos, and panel 2 (60 wide,
    // centred) the text from UpdateModified. Both address the panels by index, so a new panel put
    // before them would shift their output.
    for (int w : {20, 120, 60, 50}) {
        auto* p = static_cast<TStatusPanel*>(FStatusBar->Panels()->Add());
        p->SetWidth(w);
        if (w == 60) p->SetAlignment(taCenter);
    }

    FPanel1 = New<TPanel>(this);
    FPanel1->SetParent(this);
    FPanel1->SetAlign(alBottom);
    FPanel1->SetHeight(41);
    FPanel1->SetBevelOuter(bvNone);
    FPanel1->SetCaption(String());
    TPanel* buttons = New<TPanel>(this);
    buttons->SetParent(FPanel1);
    buttons->SetAlign(alRight);
    buttons->SetWidth(185);
    buttons->SetBevelOuter(bvNone);
    buttons->SetCaption(String());
    FOKButton = New<TButton>(this);
    FOKButton->SetName(u"OKButton"_S);
    FOKButton->SetParent(buttons);
    FOKButton->SetBounds(8, 8, 80, 25);
    FOKButton->SetCaption(u"&OK"_S);
    FOKButton->SetDefault(true);
    FOKButton->SetModalResult(mrOk);
    FOKButton->OnClick = TNotifyEvent(this, &TRichEditWinVz::OKButtonClick);
    FCancelButton = New<TButton>(this);
    FCancelButton->SetName(u"CancelButton"_S);
    FCancelButton->SetParent(buttons);
    FCancelButton->SetBounds(96, 8, 80, 25);
    FCancelButton->SetCaption(u"Cancel"_S);
    FCancelButton->SetCancel(true);
    FCancelButton->SetModalResult(mrCancel);
    FCancelButton->OnClick = TNotifyEvent(this, &TRichEditWinVz::CancelButtonClick);

    FToolBar = New<TToolBar>(this);
    FToolBar->SetName(u"StandardToolBar"_S);
    FToolBar->SetParent(this);
    FToolBar->SetAlign(alTop);
    FToolBar->SetShowCaptions(true);
    FToolBar->SetFlat(true);
    FToolBar->SetShowHint(true);
    FToolBar->SetButtonWidth(44);
    FOpenButton = AddButton(u"OpenButton", u"Откр.", u"Open an existing file", &TRichEditWinVz::OpenClick);
    FSaveButton = AddButton(u"SaveButton", u"Сохр.", u"Save current file", &TRichEditWinVz::SaveClick);
    FPrintButton = AddButton(u"PrintButton", u"Печ.", u"Print current file", &TRichEditWinVz::PrintClick);
    AddSeparator();
    FCutButton = AddButton(u"CutButton", u"Выр.", u"Delete selected item", &TRichEditWinVz::CutClick);
    FCopyButton = AddButton(u"CopyButton", u"Коп.", u"Copy selected item to clipboard", &TRichEditWinVz::CopyClick);
    FPasteButton = AddButton(u"PasteButton", u"Вст.", u"Paste contents of clipboard", &TRichEditWinVz::PasteClick);
    FUndoButton = AddButton(u"UndoButton", u"Отм.", u"Undo the last action", &TRichEditWinVz::UndoClick);
    AddSeparator();
    FBoldButton = AddButton(u"BoldButton", u"Ж", u"Bold", &TRichEditWinVz::BoldClick);
    FItalicButton = AddButton(u"ItalicButton", u"К", u"Italic", &TRichEditWinVz::ItalicClick);
    FUnderlineButton = AddButton(u"UnderlineButton", u"Ч", u"Underline", &TRichEditWinVz::UnderlineClick);
    // A check button has already changed its Down state when its click handler runs, so the
    // handlers read Down as the state wanted.
    for (TToolButton* b : {FBoldButton, FItalicButton, FUnderlineButton}) b->SetStyle(tbsCheck);
    AddSeparator();
    FLeftAlign = AddButton(u"LeftAlign", u"Л", u"Align Left", &TRichEditWinVz::AlignClick);
    FCenterAlign = AddButton(u"CenterAlign", u"Ц", u"Center", &TRichEditWinVz::AlignClick);
    FRightAlign = AddButton(u"RightAlign", u"П", u"Align Right", &TRichEditWinVz::AlignClick);
    // AlignClick tells the three buttons apart by these tags: 0 left, 1 right, 2 centre.
    FLeftAlign->SetTag(0);
    FCenterAlign->SetTag(2);
    FRightAlign->SetTag(1);
    // Grouping releases the other two buttons when one goes down. SelectionChange relies on it, as
    // it presses one button and releases none.
    for (TToolButton* b : {FLeftAlign, FCenterAlign, FRightAlign}) {
        b->SetStyle(tbsCheck);
        b->SetGrouped(true);
    }
    AddSeparator();
    FBulletsButton = AddButton(u"BulletsButton", u"•", u"Bullets|Enter bullet mode", &TRichEditWinVz::BulletsClick);
    FBulletsButton->SetStyle(tbsCheck);
    AddSeparator();
    FSelectFontButton = AddButton(u"tbSelectFont", u"Шрифт", u"Select font", &TRichEditWinVz::SelectFontClick);
    // The buttons need their final places before the loop below measures them, because they may
    // wrap into several rows.
    FToolBar->ArrangeButtons();
    int bottom = 0;
    for (int i = 0; i < FToolBar->ButtonCount(); ++i)
        bottom = std::max(bottom, FToolBar->Buttons(i)->Top() + FToolBar->Buttons(i)->Height());
    // Makes room for the font boxes under the lowest button. If the buttons end at 22, the bar is
    // 50 high and the 22-pixel boxes run from 24 to 46.
    FToolBar->SetHeight(bottom + 28);
    FFontName = New<TComboBox>(this);
    FFontName->SetName(u"FontName"_S);
    FFontName->SetParent(FToolBar);
    FFontName->SetBounds(4, bottom + 2, 173, 22);
    FFontName->SetDropDownCount(10);
    FFontName->SetHint(u"Font Name|Select font name"_S);
    FFontName->OnChange = TNotifyEvent(this, &TRichEditWinVz::FontNameChange);
    FFontSize = New<TComboBox>(this);
    FFontSize->SetName(u"FontSize"_S);
    FFontSize->SetParent(FToolBar);
    FFontSize->SetBounds(181, bottom + 2, 55, 22);
    // Equals the number of entries in the size list, so the whole list opens without scrolling.
    FFontSize->SetDropDownCount(16);
    for (const char16_t* s : RichEditFontSizesVz) FFontSize->Items()->Add(String::fromUtf16(s));
    FFontSize->OnChange = TNotifyEvent(this, &TRichEditWinVz::FontSizeChange);

    FRuler = New<TPanel>(this);
    FRuler->SetName(u"Ruler"_S);
    FRuler->SetParent(this);
    FRuler->SetAlign(alTop);
    FRuler->SetHeight(26);
    FRuler->SetBevelOuter(bvNone);
    FRuler->SetAlignment(taLeftJustify);
    FRuler->Font()->SetName(u"Arial"_S);
    // The scale: a tick mark at every tab stop.
    String ticks;
    for (int i = 0; i < 100; ++i) ticks += u"\t|"_S;
    FRuler->SetCaption(ticks);
    FRulerLine = New<TBevel>(this);
    FRulerLine->SetParent(FRuler);
    // Leaves 4 pixels free at both ends; Resize keeps the same margin when the ruler changes
    // width.
    FRulerLine->SetBounds(4, 12, FRuler->ClientWidth() - 8, 2);
    // The three markers share the handlers for pressing and moving, but each gets its own mouse-up
    // handler below, because each sets a different indent. Automatic sizing is off so that the
    // width stays 10, from which the drag offset is worked out.
    auto marker = [&](const char16_t* Name, const char16_t* Caption, int Left, int Top, int W, int H) {
        TLabel* l = New<TLabel>(this);
        l->SetName(String::fromUtf16(Name));
        l->SetParent(FRuler);
        l->SetAutoSize(false);
        l->SetBounds(Left, Top, W, H);
        l->SetCaption(String::fromUtf16(Caption));
        l->OnMouseDown = TMouseEvent(this, &TRichEditWinVz::RulerItemMouseDown);
        l->OnMouseMove = TMouseMoveEvent(this, &TRichEditWinVz::RulerItemMouseMove);
        return l;
    };
    // The markers: a downward triangle for the first line, an upward one for the other lines.
    FFirstInd = marker(u"FirstInd", u"▼", 2, 2, 10, 9);
    FLeftInd = marker(u"LeftInd", u"▲", 2, 12, 10, 11);
    FRightInd = marker(u"RightInd", u"▲", 575, 14, 10, 11);
    FFirstInd->OnMouseUp = TMouseEvent(this, &TRichEditWinVz::FirstIndMouseUp);
    FLeftInd->OnMouseUp = TMouseEvent(this, &TRichEditWinVz::LeftIndMouseUp);
    FRightInd->OnMouseUp = TMouseEvent(this, &TRichEditWinVz::RightIndMouseUp);

    // The ruler lies under the tool bar.
    FRuler->SetTop(FToolBar->Top() + FToolBar->Height());

    FEditor = New<TRichEdit>(this);
    FEditor->SetName(u"Editor"_S);
    FEditor->SetParent(this);
    FEditor->SetAlign(alClient);
    FEditor->Font()->SetName(u"Courier New"_S);
    FEditor->Font()->SetHeight(-11);
    // Keeps the selection visible when the focus moves to the font boxes, so the user sees which
    // text a new font will apply to.
    FEditor->SetHideSelection(false);
    FEditor->SetScrollBars(ssVertical);
    // The Tab key then types a tab in the text and does not move the focus to another control.
    FEditor->SetWantTabs(true);
    FEditor->OnSelectionChange = TNotifyEvent(this, &TRichEditWinVz::SelectionChange);
    FEditor->OnChange = TNotifyEvent(this, &TRichEditWinVz::EditorChange);
    FEditor->OnKeyDown = TKeyEvent(this, &TRichEditWinVz::EditorKeyDown);

    FOpenDialog = New<TOpenDialog>(this);
    // Lets files be dropped on the window; they arrive in WndProc as WM_DROPFILES.
    DragAcceptFiles(true);
    FSaveDialog = New<TSaveDialog>(this);
    for (TOpenDialog* d : {FOpenDialog, static_cast<TOpenDialog*>(FSaveDialog)})
        d->SetFilter(u"Rich Text Files (*.RTF)|*.RTF|Text Files (*.TXT)|*.TXT"_S);
    FPrintDialog = New<TPrintDialog>(this);
    FFontDialog = New<TFontDialog>(this);

    // The font names of the screen, sorted; the selection starts in the framework's default font.
    TOwned<TStringList> fonts = NewOwned<TStringList>();
    GetScreenFontNames(fonts.get());
    fonts->Sort();
    FFontName->Items()->Assign(fonts.get());
    FEditor->SelAttributes()->SetName(DefFontName);
    // The size is worked out from the font height in pixels: a height of -11 at 96 pixels per inch
    // gives 11 * 72 / 96 = 8.25, rounded to 8 points.
    FEditor->SelAttributes()->SetSize(DefaultFontPointsVz());
    // Comes last because it reads the editor and writes to the ruler markers, tool bar, font boxes
    // and status bar, all of which must exist.
    SelectionChange(this);
}

void TRichEditWinVz::DoShow() {
    // New text in an empty window is written in the framework's default font; in a window that
    // holds text, in the font of the selection.
    TTextAttributes* def = FEditor->DefAttributes();
    // The defaults are taken from the selection as it stands at showing, so text typed later
    // matches what is around the caret.
    if (!FEditor->Text().isEmpty()) {
        def->SetName(FEditor->SelAttributes()->Name());
        def->SetSize(FEditor->SelAttributes()->Size());
    } else {
        def->SetName(DefFontName);
        def->SetSize(DefaultFontPointsVz());
    }
    UpdateCursorPos();
    DragAcceptFiles(true);
    UpdateModified();
    // What the user types goes into the text, not into the tool bar's font boxes.
    SetActiveControl(FEditor);
    TCustomDropDownFormVz::DoShow();
}

// ---- values in and out

void TRichEditWinVz::SetInDynParams(TDynVarsVz* DynParams) {
    TCustomDropDownFormVz::SetInDynParams(DynParams);
    // The text travels in the first parameter. With a null or empty list the editor keeps its
    // content, unlike in InitForm, which clears it.
    if (DynParams && DynParams->Count() > 0) SetRichEditRtfTextVz(FEditor, DynParams->GetItem(0)->AsString());
}

void TRichEditWinVz::GetOutDynParams(TDynVarsVz*& DynParams) {
    // The base class takes the pointer by reference and may set it, so the list is tested after
    // this call and not before.
    TCustomDropDownFormVz::GetOutDynParams(DynParams);
    if (DynParams && DynParams->Count() > 0) DynParams->GetItem(0)->SetValue(Variant(GetRichEditRtfTextVz(FEditor)));
}

void TRichEditWinVz::InitForm(TComponent* Host, TDynVarsVz* DynParams) {
    const int count = DynParams ? DynParams->Count() : 0;
    // The number of values decides how the result goes back: none means by field names, one means
    // the value of a single field, two or more mean the values of a record. It is set before the
    // base class runs.
    FPassParams = count == 0 ? pspByFieldNamesVz : count == 1 ? pspFieldValueVz : pspRecordValuesVz;
    // A window shared by every editor must not show the previous editor's text.
    SetRichEditRtfTextVz(FEditor, count > 0 ? DynParams->GetItem(0)->AsString() : String());
    // Putting the text in is not a change by the user, so the flag is cleared after loading; done
    // earlier, the load could set it again.
    FEditor->SetModified(false);
    // For a read-only value the text can be looked at and the window cancelled, but not confirmed
    // with OK.
    FOKButton->SetEnabled(!ReadOnly());
    FEditor->SetReadOnly(ReadOnly());
    UpdateModified();
    TCustomDropDownFormVz::InitForm(Host, DynParams);
    // Brings the tool bar, ruler and cursor position in line with the new text, as they may still
    // show the state of the previous one.
    SelectionChange(this);
}

void TRichEditWinVz::ReturnParams(TComponent* Host, TDynVarsVz* DynParams) {
    // Only a value that was passed in goes back.
    if (DynParams && DynParams->Count() > 0) DynParams->GetItem(0)->SetValue(Variant(GetRichEditRtfTextVz(FEditor)));
    // Runs after the value is stored, so the list it receives already holds the edited text.
    TCustomDropDownFormVz::ReturnParams(Host, DynParams);
}

// In a modal run the modal result ends the loop by itself. A dropped-down window has no such loop
// and has to be closed explicitly; the result tells how it was closed.
void TRichEditWinVz::OKButtonClick(TObject*) {
    SetModalResult(mrOk);
    if (DropDownMode()) Close();
}

void TRichEditWinVz::CancelButtonClick(TObject*) {
    SetModalResult(mrCancel);
    if (DropDownMode()) Close();
}

void TRichEditWinVz::EditorKeyDown(TObject*, Word& Key, TShiftState) {
    if (Key == VK_ESCAPE) {
        // Clearing the key marks it as handled, so the editor does not process Escape as well.
        Key = 0;
        SetModalResult(mrCancel);
        Close();
    }
}

// ---- following the selection

void TRichEditWinVz::SelectionChange(TObject*) {
    // Setting the controls below may fire their own change events. While this flag is set, the
    // tool bar handlers return at once; otherwise showing the size or font of a mixed selection
    // could write that one value over all of it.
    FUpdating = true;
    try {
        TParaAttributes* para = FEditor->Paragraph();
        const int first = para->FirstIndent();
        const int left = para->LeftIndent();
        const int right = para->RightIndent();
        // A first-line indent of 30 gives 30 * 4/3 = 40, plus 2, so the marker stands at 42.
        // FirstIndMouseUp does the reverse, and the two must be changed together.
        FFirstInd->SetLeft(static_cast<int>(std::trunc(first * RulerScaleVz)) + 2);
        // The left indent counts from the first line's indent, so the two are added before
        // scaling: 15 + 30 = 45 puts the marker at 60 + 2 = 62.
        FLeftInd->SetLeft(static_cast<int>(std::trunc((left + first) * RulerScaleVz)) + 2);
        // Measured from the right edge. On a ruler 771 wide, a right indent of 30 gives (30 + 6) *
        // 4/3 = 48 and a marker at 771 - 6 - 48 = 717.
        FRightInd->SetLeft(FRuler->ClientWidth() - RulerGutterVz -
                           static_cast<int>(std::trunc((right + RulerGutterVz) * RulerScaleVz)));
        const TFontStyles style = FEditor->SelAttributes()->Style();
        FBoldButton->SetDown(style.Contains(fsBold));
        FItalicButton->SetDown(style.Contains(fsItalic));
        FUnderlineButton->SetDown(style.Contains(fsUnderline));
        FBulletsButton->SetDown(para->Numbering() == nsBullet);
        FFontSize->SetText(IntToStr(FEditor->SelAttributes()->Size()));
        FFontName->SetText(FEditor->SelAttributes()->Name());
        // Any alignment other than right or centre shows as left, so one of the three buttons is
        // down after each call.
        switch (para->Alignment()) {
        case taRightJustify: FRightAlign->SetDown(true); break;
        case taCenter: FCenterAlign->SetDown(true); break;
        default: FLeftAlign->SetDown(true); break;
        }
        UpdateCursorPos();
    } catch (...) {
        // If the flag stayed set after an exception, the tool bar would stop acting on the text
        // until the next successful update.
        FUpdating = false;
        throw;
    }
    FUpdating = false;
}

void TRichEditWinVz::UpdateCursorPos() {
    // The message returns a line number counted from zero, hence the + 1 when it is shown.
    const int line = static_cast<int>(FEditor->Perform(EM_EXLINEFROMCHAR, 0, FEditor->SelStart()));
    // EM_LINEINDEX gives the position of the line's first character. With the selection starting
    // at 25 on a line that begins at 20, the column is 25 - 20 + 1 = 6.
    const int column = FEditor->SelStart() - static_cast<int>(FEditor->Perform(EM_LINEINDEX, line, 0)) + 1;
    FStatusBar->Panels()->Items(1)->SetText(Format(u"Line: %3d   Col: %3d"_S, {line + 1, column}));
    // Copy and Cut have nothing to work on without a selection, so they are enabled by its length.
    const bool selected = FEditor->SelLength() > 0;
    FCopyButton->SetEnabled(selected);
    FCutButton->SetEnabled(selected);
}

void TRichEditWinVz::EditorChange(TObject*) { UpdateModified(); }

// The panel does not follow the editor's Modified flag by itself, so code that sets the flag has
// to call this afterwards.
void TRichEditWinVz::UpdateModified() {
    FStatusBar->Panels()->Items(2)->SetText(FEditor->Modified() ? u"Modified"_S : String());
}

void TRichEditWinVz::Resize() {
    TCustomDropDownFormVz::Resize();
    // Sizing the form in the constructor can bring a resize before the ruler is made; such a call
    // has nothing to lay out yet.
    if (!FRuler) return;
    FRulerLine->SetWidth(FRuler->ClientWidth() - 2 * FRulerLine->Left());
    // The text area keeps 6 pixels free at the left and right: a client width of 400 gives text
    // from 6 to 394. The rectangle is fixed once set, so it is computed again at each resize.
    const TRect r(6, 0, FEditor->ClientWidth() - 6, FEditor->ClientHeight());
    FEditor->Perform(EM_SETRECT, 0, reinterpret_cast<LPARAM>(&r));
    // The right marker is placed from the ruler's width and has to move along with it.
    SelectionChange(this);
}

// ---- tool bar commands

void TRichEditWinVz::SetStyle(TFontStyle Style, bool On) {
    // Starts from the styles already in force and changes a single one, so turning on bold keeps
    // italic and underline.
    TFontStyles s = FEditor->SelAttributes()->Style();
    if (On)
        s.Include(Style);
    else
        s.Exclude(Style);
    FEditor->SelAttributes()->SetStyle(s);
}

void TRichEditWinVz::BoldClick(TObject*) {
    if (!FUpdating) SetStyle(fsBold, FBoldButton->Down());
}

void TRichEditWinVz::ItalicClick(TObject*) {
    if (!FUpdating) SetStyle(fsItalic, FItalicButton->Down());
}

void TRichEditWinVz::UnderlineClick(TObject*) {
    if (!FUpdating) SetStyle(fsUnderline, FUnderlineButton->Down());
}

void TRichEditWinVz::AlignClick(TObject* Sender) {
    if (FUpdating) return;
    // One handler serves the three alignment buttons. The tag set in the constructor picks the
    // alignment, and a tag other than 1 or 2 means left.
    const int tag = static_cast<TComponent*>(Sender)->Tag();
    FEditor->Paragraph()->SetAlignment(tag == 1 ? taRightJustify : tag == 2 ? taCenter : taLeftJustify);
}

void TRichEditWinVz::BulletsClick(TObject*) {
    if (!FUpdating) FEditor->Paragraph()->SetNumbering(FBulletsButton->Down() ? nsBullet : nsNone);
}

void TRichEditWinVz::FontNameChange(TObject*) {
    // An empty box is ignored, since it is no font name; this happens while the user deletes the
    // old name to type another.
    if (!FUpdating && !FFontName->Text().isEmpty()) FEditor->SelAttributes()->SetName(FFontName->Text());
}

void TRichEditWinVz::FontSizeChange(TObject*) {
    if (!FUpdating) FEditor->SelAttributes()->SetSize(StrToInt(FFontSize->Text()));
}

void TRichEditWinVz::SelectFontClick(TObject*) {
    // Asks the window to stay visible while the font dialog is open. Both ways out, normal and by
    // exception, take the request back, otherwise it would outlast this command.
    SetKeepFormVisible(true);
    try {
        FFontDialog->Font()->Assign(FEditor->SelAttributes());
        // Cancelling the font dialog leaves the selection's attributes alone. The font assigned
        // just above makes the dialog open with the current choice.
        if (FFontDialog->Execute()) FEditor->SelAttributes()->Assign(FFontDialog->Font());
        SelectionChange(this);
        if (FEditor->CanFocus()) FEditor->SetFocus();
    } catch (...) {
        SetKeepFormVisible(false);
        throw;
    }
    SetKeepFormVisible(false);
}

void TRichEditWinVz::UndoClick(TObject*) { FEditor->Undo(); }
void TRichEditWinVz::CutClick(TObject*) { FEditor->CutToClipboard(); }
void TRichEditWinVz::CopyClick(TObject*) { FEditor->CopyToClipboard(); }
void TRichEditWinVz::PasteClick(TObject*) { FEditor->PasteFromClipboard(); }

// ---- files

void TRichEditWinVz::OpenFile(const String& FileName, bool ReadOnly) {
    FEditor->Lines()->LoadFromFile(FileName);
    if (FEditor->CanFocus()) FEditor->SetFocus();
    // Loading replaces the text and may count as a change, so the flag is cleared after it and the
    // status bar refreshed from the cleared flag.
    FEditor->SetModified(false);
    UpdateModified();
    FEditor->SetReadOnly(ReadOnly);
}

void TRichEditWinVz::SaveFile(const String& FileName) {
    // The extension is added before the existence check, so the question to the user names the
    // file that is really written. For "notes" the check looks for "notes.rtf".
    const String name = RichEditSaveFileNameVz(FileName);
    if (FileExists(name) &&
        MessageDlg(Format(u"OK to overwrite %s"_S, {name}), mtConfirmation, {mbYes, mbNo, mbCancel}, 0) != mrYes)
        return;
    // The Modified flag is cleared after the write. If saving raises an exception, the text still
    // counts as modified.
    FEditor->Lines()->SaveToFile(name);
    FEditor->SetModified(false);
    UpdateModified();
}

void TRichEditWinVz::WndProc(TMessage& Message) {
    if (Message.Msg == WM_DROPFILES) {
        // The first file dropped, whatever the length of its name.
        const auto* drop = reinterpret_cast<const TDropFiles*>(Message.WParam);
        // Further files of the same drop are ignored, because the window holds one text. An empty
        // list does nothing, and the message is not passed on to the base class in either case.
        if (drop && !drop->Files.empty()) OpenFile(drop->Files.front(), false);
        return;
    }
    TCustomDropDownFormVz::WndProc(Message);
}

void TRichEditWinVz::OpenClick(TObject*) {
    // The read-only choice made in the open dialog decides whether the loaded text can be edited.
    if (FOpenDialog->Execute()) OpenFile(FOpenDialog->FileName(), FOpenDialog->Options().Contains(ofReadOnly));
}

void TRichEditWinVz::SaveClick(TObject*) {
    if (FSaveDialog->Execute()) SaveFile(FSaveDialog->FileName());
}

void TRichEditWinVz::PrintClick(TObject*) {
    if (FPrintDialog->Execute()) FEditor->Print(FFileName);
}

// ---- ruler

void TRichEditWinVz::RulerItemMouseDown(TObject* Sender, TMouseButton, TShiftState, int X, int) {
    auto* marker = static_cast<TLabel*>(Sender);
    // Half the marker's width, 10 / 2 = 5, is the distance from its left edge to its middle. The
    // mouse-up handlers add it again to find the middle, so it must stay unchanged during the
    // drag.
    FDragOfs = marker->Width() / 2;
    // X counts from the marker's own left edge, so adding Left turns it into a ruler position. A
    // marker at 42 pressed at X = 8 moves to 45, and its middle is then under the pointer at 50.
    marker->SetLeft(X + marker->Left() - FDragOfs);
    FDragging = true;
}

void TRichEditWinVz::RulerItemMouseMove(TObject* Sender, TShiftState, int X, int) {
    // Mouse moves also arrive with no button pressed; without this test the marker would follow
    // the pointer across the ruler.
    if (!FDragging) return;
    auto* marker = static_cast<TLabel*>(Sender);
    marker->SetLeft(X + marker->Left() - FDragOfs);
}

void TRichEditWinVz::FirstIndMouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y) {
    FDragging = false;
    // Reverses the placing in SelectionChange: a marker at 42 gives 42 + 5 - 6 = 41, divided by
    // 4/3 is 30.75, cut to 30. The extra fraction keeps a marker that was not moved from losing a
    // unit.
    FEditor->Paragraph()->SetFirstIndent(
        static_cast<int>(std::trunc((FFirstInd->Left() + FDragOfs - RulerGutterVz) / RulerScaleVz)));
    // The left indent is stored relative to the first line, so a new first-line indent would shift
    // the other lines. Setting it again from the unmoved left marker prevents this: with that
    // marker at 45 units and the first line going from 30 to 20, the left indent goes from 15 to
    // 25.
    LeftIndMouseUp(Sender, Button, Shift, X, Y);
}

void TRichEditWinVz::LeftIndMouseUp(TObject*, TMouseButton, TShiftState, int, int) {
    FDragging = false;
    // The marker shows the sum of both indents, so the first-line indent is subtracted: 62 + 5 - 6
    // = 61 gives 45, less 30 leaves 15. FirstIndMouseUp must therefore store the first-line indent
    // before it calls this.
    FEditor->Paragraph()->SetLeftIndent(
        static_cast<int>(std::trunc((FLeftInd->Left() + FDragOfs - RulerGutterVz) / RulerScaleVz)) -
        FEditor->Paragraph()->FirstIndent());
    // Moves the markers to the places of the indents now in force, since the dropped position was
    // cut to whole units.
    SelectionChange(this);
}

void TRichEditWinVz::RightIndMouseUp(TObject*, TMouseButton, TShiftState, int, int) {
    FDragging = false;
    // Undoes the right marker's formula in SelectionChange. On a ruler 771 wide, a marker at 717
    // gives 771 - 717 + 5 - 2 = 57, which scales to 42.75, is cut to 42, and less 12 is 30. The 12
    // makes up for the two gutter amounts and the rounding margin, so it has to change with them.
    FEditor->Paragraph()->SetRightIndent(
        static_cast<int>(std::trunc((FRuler->ClientWidth() - FRightInd->Left() + FDragOfs - 2) / RulerScaleVz)) - 12);
    SelectionChange(this);
}

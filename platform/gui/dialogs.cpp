/*
 * Shows message boxes, text prompts and the common dialogs, all through one replaceable responder.
 * The free functions pack their arguments into a TMessageRequest, and TCommonDialog::Execute hands
 * over the dialog object itself; both go to whatever Responder() returns at that moment. The Qt
 * responder builds the matching Qt dialog, runs it in a nested event loop through RunDialog, and
 * copies the choices of a common dialog back only after it was accepted. The print dialogs also
 * start from the application-wide printer object and write the result back to it.
 */
#include "platform/gui/dialogs.h"

#include "platform/gui/forms.h"
#include "platform/gui/imaging.h"
#include "platform/gui/printers.h"
#include "platform/gui/qthost.h"
#include "platform/rtl/lists.h"

#include <QEventLoop>
#include <QFileDialog>
#include <QColorDialog>
#include <QFontDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPrintDialog>
#include <QScreen>
#include <QApplication>
#include <QGuiApplication>
#include <QPrinter>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QStandardPaths>
#include <QClipboard>
#include <QGuiApplication>

namespace {

TQtResponder gQtResponder;
// Null means that the Qt responder answers. The pointer is only borrowed, so whoever sets a
// responder keeps it alive until another takes its place.
TResponder* gResponder = nullptr;

}  // namespace

TResponder* Responder() { return gResponder ? gResponder : &gQtResponder; }

// Returns the earlier override, or nullptr if the Qt responder was in force. Passing that value
// back later restores the earlier state in both cases.
TResponder* SetResponder(TResponder* R) {
    TResponder* old = gResponder;
    gResponder = R;
    return old;
}

// ---- buttons and requests ----------------------------------------------------------------------

int ButtonResult(TMsgDlgBtn Button) {
    switch (Button) {
    case mbYes: return mrYes;
    case mbNo: return mrNo;
    case mbOK: return mrOk;
    case mbCancel: return mrCancel;
    case mbAbort: return mrAbort;
    case mbRetry: return mrRetry;
    case mbIgnore: return mrIgnore;
    case mbAll: return mrAll;
    case mbNoToAll: return mrNoToAll;
    case mbYesToAll: return mrYesToAll;
    case mbHelp: return mrHelp;
    case mbClose: return mrClose;
    }
    // Reached only by a value that is none of the cases above.
    return mrNone;
}

// A set has no order of its own, so this list gives one: a set of mbCancel and mbYes comes out as
// mbYes, mbCancel. TQtResponder::Message adds its buttons in this order.
std::vector<TMsgDlgBtn> ButtonsInOrder(TMsgDlgButtons Buttons) {
    std::vector<TMsgDlgBtn> v;
    for (TMsgDlgBtn b : {mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore, mbAll, mbNoToAll,
                         mbYesToAll, mbHelp, mbClose})
        if (Buttons.Contains(b)) v.push_back(b);
    return v;
}

String MsgDlgCaption(TMsgDlgType DlgType) {
    switch (DlgType) {
    case mtWarning: return u"Предупреждение"_S;
    case mtError: return u"Ошибка"_S;
    case mtInformation: return u"Информация"_S;
    case mtConfirmation: return u"Подтверждение"_S;
    // A box of any other type carries the program's title, or an empty caption while there is no
    // Application.
    default: return Application ? Application->Title() : String();
    }
}

// Splits the window system's packed flags into the fields of a request: the icon bits choose the
// type, the type bits the buttons, and the default bits a position among those buttons. Icon bits
// that match no case give mtCustom, unknown type bits a single OK.
TMessageRequest MessageBoxRequest(const String& Text, const String& Caption, unsigned Flags) {
    TMessageRequest r;
    r.Text = Text;
    r.Caption = Caption;
    switch (Flags & MB_ICONMASK) {
    case MB_ICONHAND: r.DlgType = mtError; break;
    case MB_ICONQUESTION: r.DlgType = mtConfirmation; break;
    case MB_ICONEXCLAMATION: r.DlgType = mtWarning; break;
    case MB_ICONASTERISK: r.DlgType = mtInformation; break;
    default: r.DlgType = mtCustom; break;
    }
    // Kept as a list beside the set in the request, because the default button is given by
    // position and the set can't tell which button is second.
    std::vector<TMsgDlgBtn> order;
    switch (Flags & MB_TYPEMASK) {
    case MB_OKCANCEL: order = {mbOK, mbCancel}; break;
    case MB_ABORTRETRYIGNORE: order = {mbAbort, mbRetry, mbIgnore}; break;
    case MB_YESNOCANCEL: order = {mbYes, mbNo, mbCancel}; break;
    case MB_YESNO: order = {mbYes, mbNo}; break;
    case MB_RETRYCANCEL: order = {mbRetry, mbCancel}; break;
    default: order = {mbOK}; break;
    }
    r.Buttons = TMsgDlgButtons();
    for (TMsgDlgBtn b : order) r.Buttons.Include(b);
    // The shift turns the default bits into an index from 0. With MB_YESNO, 0x100 gives 1 and so
    // mbNo; 0x200 gives 2, which is past the two buttons, and the first one, mbYes, is taken.
    size_t def = (Flags & MB_DEFMASK) >> 8;
    r.DefaultButton = order[def < order.size() ? def : 0];
    return r;
}

// The first button of this list that is in the set wins, agreeing answers before refusing ones:
// mbYes, mbNo and mbCancel together give mbYes. An empty set gives mbOK, which is also the button
// MessageDlg puts into an empty request.
static TMsgDlgBtn DefaultDlgButton(TMsgDlgButtons Buttons) {
    for (TMsgDlgBtn b : {mbOK, mbYes, mbYesToAll, mbAll, mbRetry, mbAbort, mbIgnore, mbNo, mbNoToAll, mbCancel, mbClose, mbHelp})
        if (Buttons.Contains(b)) return b;
    return mbOK;
}

// ---- the framework's calls ---------------------------------------------------------------------

static int gMessageBoxDepth = 0;

int ShowMessageRequest(const TMessageRequest& Request) {
    // A count and not a flag, since a second box can open from the nested loop of the first;
    // MessageBoxShowing must stay true until the outer one is answered too.
    ++gMessageBoxDepth;
    struct TDone {
        // Done in a destructor so that the count also drops when the responder throws. It runs
        // after Message has returned, so the whole call is counted.
        ~TDone() { --gMessageBoxDepth; }
    } done;
    return Responder()->Message(Request);
}

bool MessageBoxShowing() { return gMessageBoxDepth > 0; }

int MessageBox(HWND, const String& Text, const String& Caption, unsigned Flags) {
    return ShowMessageRequest(MessageBoxRequest(Text, Caption, Flags));
}

int MessageDlg(const String& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int HelpCtx) {
    return MessageDlg(Msg, DlgType, Buttons, HelpCtx, DefaultDlgButton(Buttons));
}

int MessageDlg(const String& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int, TMsgDlgBtn DefaultButton) {
    TMessageRequest r;
    r.Caption = MsgDlgCaption(DlgType);
    r.Text = Msg;
    r.DlgType = DlgType;
    // A box without buttons could not be answered, so an empty set becomes a single OK.
    r.Buttons = Buttons.Empty() ? TMsgDlgButtons{mbOK} : Buttons;
    // The default has to be one of the buttons shown. If the caller asks for mbCancel in a box of
    // mbYes and mbNo, the choice falls back to mbYes.
    r.DefaultButton = r.Buttons.Contains(DefaultButton) ? DefaultButton : DefaultDlgButton(r.Buttons);
    return ShowMessageRequest(r);
}

void ShowMessage(const String& Msg) {
    TMessageRequest r;
    r.Caption = Application ? Application->Title() : String();
    r.Text = Msg;
    // Type and buttons are not set here, so the request keeps the values TMessageRequest starts
    // with.
    ShowMessageRequest(r);
}

bool InputQuery(const String& Caption, const String& Prompt, String& Value) {
    return Responder()->InputQuery(Caption, Prompt, Value);
}

// A cancelled prompt and one accepted unchanged both return Default; a caller that must tell them
// apart needs InputQuery.
String InputBox(const String& Caption, const String& Prompt, const String& Default) {
    String v = Default;
    if (!InputQuery(Caption, Prompt, v)) return Default;
    return v;
}

// ---- common dialogs ----------------------------------------------------------------------------

bool TCommonDialog::Execute() {
    // OnShow runs before the responder is called, so a handler can still change the properties the
    // dialog is built from. OnClose runs after a cancelled dialog as well as an accepted one, when
    // the choices are already stored.
    if (OnShow) OnShow(this);
    bool ok = Responder()->ExecuteDialog(this);
    if (OnClose) OnClose(this);
    return ok;
}

String TOpenDialog::QtFilter() const {
    QStringList parts = FFilter.split(QLatin1Char('|'));
    QStringList out;
    // Takes descriptions and patterns in pairs; a last description without a pattern is dropped,
    // and an empty filter gives an empty string.
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        // a description that shows its patterns already ("Книга Excel (*.xlsx)") shows them once
        QString description = parts[i];
        // Compared while the patterns still have their semicolons, as the description would show
        // them; after the replacement below, a description ending in "(*.txt;*.log)" would no
        // longer match.
        const QString shown = QStringLiteral("(") + patterns + QLatin1Char(')');
        if (description.endsWith(shown)) description = description.chopped(shown.size()).trimmed();
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        out << description + QStringLiteral(" (") + patterns + QLatin1Char(')');
    }
    return out.join(QStringLiteral(";;"));
}

TOpenPictureDialog::TOpenPictureDialog(TComponent* AOwner) : TOpenDialog(AOwner) {
    SetFilter(TPicture::GraphicFilter());
}

TFontDialog::TFontDialog(TComponent* AOwner) : TCommonDialog(AOwner), FFont(New<TFont>()) {}
TFontDialog::~TFontDialog() = default;

// ---- the Qt responder --------------------------------------------------------------------------

String MsgDlgButtonCaption(TMsgDlgBtn B) {
    // The ampersand marks the access key of a button; TQtResponder::Message takes it out again
    // when it copies the box as text.
    switch (B) {
    case mbYes: return u"&Да"_S;
    case mbNo: return u"&Нет"_S;
    case mbOK: return u"OK"_S;
    case mbCancel: return u"Отмена"_S;
    case mbAbort: return u"&Прервать"_S;
    case mbRetry: return u"П&овторить"_S;
    case mbIgnore: return u"П&ропустить"_S;
    case mbAll: return u"&Все"_S;
    case mbNoToAll: return u"Нет для &всех"_S;
    case mbYesToAll: return u"Да для &всех"_S;
    case mbHelp: return u"&Справка"_S;
    case mbClose: return u"&Закрыть"_S;
    }
    return String();
}

namespace {

// The role tells Qt where the platform's layout places the button, so the order on screen may
// differ from ButtonsInOrder. It doesn't decide the answer, which Message finds by the button
// itself.
QMessageBox::ButtonRole ButtonRole(TMsgDlgBtn B) {
    switch (B) {
    case mbYes:
    case mbYesToAll:
    case mbAll: return QMessageBox::YesRole;
    case mbNo:
    case mbNoToAll: return QMessageBox::NoRole;
    case mbCancel:
    case mbClose: return QMessageBox::RejectRole;
    case mbHelp: return QMessageBox::HelpRole;
    default: return QMessageBox::AcceptRole;
    }
}

// Runs a dialog in a nested loop that Terminate ends; true when it finished by itself.
// Where a dialog of the given frame size stands in the middle of the free area across and a third
// of the free height down.
QPoint ScreenThirdDownPlace(const QRect& Free, const QSize& Frame) {
    // In a free area of 1920 by 1040 at 0,0, a frame of 400 by 240 goes to x = 1520 / 2 = 760 and
    // y = 800 / 3 = 266. Adding the left and top edges keeps it right on a screen that doesn't
    // start at 0,0.
    return QPoint(Free.left() + (Free.width() - Frame.width()) / 2, Free.top() + (Free.height() - Frame.height()) / 3);
}

// A true result doesn't mean the dialog was accepted: finished is also emitted when it is
// rejected, so callers check result() as well.
bool RunDialog(QDialog& Dialog, bool ScreenThirdDown = false) {
    QEventLoop loop;
    bool finished = false;
    // The lambda holds references to locals. With the loop as its receiver, the connection ends
    // with this call, and a later finished signal can't reach them.
    QObject::connect(&Dialog, &QDialog::finished, &loop, [&] {
        finished = true;
        loop.exit(0);
    });
    // Modal to the whole application, as the framework's boxes are: no other window takes input
    // until it is answered (open() would make it modal to its parent window only, and a box has
    // none, so it blocked nothing).
    Dialog.setWindowModality(Qt::ApplicationModal);
    // A guarded pointer, because the nested loop runs other code that may destroy the owner
    // window; it then reads as null in the test at the end.
    const QPointer<QWidget> owner = AttachToOwnerWindow(&Dialog, true);
    if (ScreenThirdDown) {
        // The size must be settled before the place is worked out from it, and both before show(),
        // so that the dialog doesn't appear elsewhere and jump.
        Dialog.adjustSize();
        const QScreen* Screen = Dialog.screen() ? Dialog.screen() : QGuiApplication::primaryScreen();
        if (Screen) Dialog.move(ScreenThirdDownPlace(Screen->availableGeometry(), Dialog.frameGeometry().size()));
    }
    Dialog.show();
    Application->ExecLoop(loop);
    // The loop was ended from outside with the dialog still open, so it is taken off the screen
    // here.
    if (!finished) Dialog.hide();
    // The dialog gone, the application holds the activation but no window of it has it until the
    // window manager hands it on (or the hidden dialog is still taken for the active window): the
    // window that opened the dialog takes it back at once. So a modal form closed right after its
    // box (a value refused, then the form given up) sees itself active and gives the activation
    // back to the window beneath it in turn, instead of leaving it to nobody.
    QWidget* const active = QApplication::activeWindow();
    // Activation is taken only when no other window of the program has it and the program itself
    // is in front; otherwise this would pull the user away from a window or program chosen
    // meanwhile.
    if (owner && owner->isVisible() && (!active || active == &Dialog) &&
        QGuiApplication::applicationState() == Qt::ApplicationActive) {
        QApplication::setActiveWindow(owner);
        owner->activateWindow();
    }
    return finished;
}

}  // namespace

int TQtResponder::Message(const TMessageRequest& Request) {
    QMessageBox box;
    box.setWindowTitle(Request.Caption);
    box.setText(Request.Text);
    switch (Request.DlgType) {
    case mtWarning: box.setIcon(QMessageBox::Warning); break;
    case mtError: box.setIcon(QMessageBox::Critical); break;
    case mtInformation: box.setIcon(QMessageBox::Information); break;
    case mtConfirmation: box.setIcon(QMessageBox::Question); break;
    default: break;
    }
    // Pairs each Qt button with its modal result, so that the clicked one can be looked up by
    // pointer, whatever its caption or role.
    std::vector<std::pair<QAbstractButton*, int>> buttons;
    for (TMsgDlgBtn b : ButtonsInOrder(Request.Buttons)) {
        QPushButton* pb = box.addButton(MsgDlgButtonCaption(b), ButtonRole(b));
        buttons.emplace_back(pb, ButtonResult(b));
        if (b == Request.DefaultButton) box.setDefaultButton(pb);
        // Escape answers Cancel where there is one; otherwise No or OK takes its place. A box of
        // mbYes and mbNo gives mbNo on Escape, and a box with only mbOK can be closed with it.
        if (b == mbCancel || (b == mbNo && !Request.Buttons.Contains(mbCancel)) ||
            (b == mbOK && !Request.Buttons.Contains(mbCancel)))
            box.setEscapeButton(pb);
    }
    // Ctrl+C copies the box as the system's message box does: caption, text and buttons between rules.
    QShortcut copy(QKeySequence::Copy, &box);
    // The references stay valid because the box, the list and the shortcut all live until Message
    // returns, after the nested loop has ended.
    QObject::connect(&copy, &QShortcut::activated, &box, [&box, &buttons] {
        const QString rule = QStringLiteral("---------------------------\n");
        QString text = rule + box.windowTitle() + u'\n' + rule + box.text() + u'\n' + rule;
        // text() returns a copy, so the access key mark is removed from the copied text and not
        // from the button on screen.
        for (auto& [pb, result] : buttons) text += pb->text().remove(u'&') + QStringLiteral("   ");
        QGuiApplication::clipboard()->setText(text + u'\n' + rule);
    });
    // Nobody answered: the loop was ended from outside, and mrNone keeps that apart from a real
    // choice.
    if (!RunDialog(box)) return mrNone;
    for (auto& [pb, result] : buttons)
        if (box.clickedButton() == pb) return result;
    // The box finished, but none of its listed buttons was the clicked one. That counts as Cancel
    // if Cancel was offered.
    return Request.Buttons.Contains(mbCancel) ? mrCancel : mrNone;
}

// The form runs its own loop; going through the responder lets a replacement answer for a modal
// form as it does for a box.
void TQtResponder::ShowModal(TCustomForm* Form) { Form->RunModalLoop(); }

bool TQtResponder::InputQuery(const String& Caption, const String& Prompt, String& Value) {
    QInputDialog dlg;
    dlg.setWindowTitle(Caption);
    dlg.setLabelText(Prompt);
    dlg.setTextValue(Value);
    dlg.setOkButtonText(u"OK"_S);
    dlg.setCancelButtonText(u"Отмена"_S);
    // Value is written only past this line, so it keeps its old text both on Cancel and when the
    // loop was ended from outside.
    if (!RunDialog(dlg) || dlg.result() != QDialog::Accepted) return false;
    Value = dlg.textValue();
    return true;
}

// The common print dialog starts from the application-wide printer object and brings the chosen
// device, file, copies and orientation back to it.
static void PrinterToQt(QPrinter& Q) {
    TPrinter* p = Printer();
    const TPrinterDevice* d = p->Device();
    // With no current device, the QPrinter keeps all of Qt's own defaults, copies and orientation
    // included.
    if (!d) return;
    // A device that writes a file has no printer behind it that Qt could find by name, so it is
    // expressed as PDF output with a file name.
    if (d->WritesFile) {
        Q.setOutputFormat(QPrinter::PdfFormat);
        Q.setOutputFileName(p->FileName());
    } else {
        Q.setPrinterName(d->Name);
    }
    Q.setCopyCount(p->Copies());
    Q.setPageOrientation(p->Orientation() == poLandscape ? QPageLayout::Landscape : QPageLayout::Portrait);
}

static void QtToPrinter(const QPrinter& Q) {
    TPrinter* p = Printer();
    const bool toFile = Q.outputFormat() == QPrinter::PdfFormat;
    // The way back from PrinterToQt: PDF output is listed under the name PdfFilePrinterName()
    // gives, a real printer under its Qt name.
    const int index = p->Printers()->IndexOf(toFile ? PdfFilePrinterName() : Q.printerName());
    // A name that isn't in the list gives a negative index and leaves the current device as it is;
    // copies and orientation are still taken over.
    if (index >= 0 && index != p->PrinterIndex()) p->SetPrinterIndex(index);
    if (toFile) p->SetFileName(Q.outputFileName());
    p->SetCopies(Q.copyCount());
    p->SetOrientation(Q.pageLayout().orientation() == QPageLayout::Landscape ? poLandscape : poPortrait);
}

// Chooses the Qt dialog by the class of the framework's one. A class that matches no branch
// returns false, just as a cancelled dialog does, and in each branch the object is written to only
// after the dialog was accepted.
bool TQtResponder::ExecuteDialog(TCommonDialog* Dialog) {
    if (auto* od = dynamic_cast<TOpenDialog*>(Dialog)) {
        QFileDialog dlg;
        if (!od->Title().isEmpty()) dlg.setWindowTitle(od->Title());  // else Qt's own: "Открыть", "Сохранить как"
        dlg.setNameFilter(od->QtFilter());
        // Split back into the entries Qt shows, so that positions can be matched. FilterIndex
        // counts from 1: the value 2 selects filters[1], and an index outside the list leaves Qt's
        // own choice.
        QStringList filters = od->QtFilter().split(QStringLiteral(";;"));
        if (od->FilterIndex() >= 1 && od->FilterIndex() <= filters.size())
            dlg.selectNameFilter(filters[od->FilterIndex() - 1]);
        // A dialog that names no folder opens in the user's documents, not at the computer's top.
        String dir = od->InitialDir();
        // A file name that already has a folder in it keeps the documents folder from being set.
        if (dir.isEmpty() && !od->FileName().contains(u'/')) dir = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        dlg.setDirectory(dir);
        if (!od->DefaultExt().isEmpty()) dlg.setDefaultSuffix(od->DefaultExt());
        if (od->IsSaveDialog()) {
            dlg.setAcceptMode(QFileDialog::AcceptSave);
            dlg.setFileMode(QFileDialog::AnyFile);
            // Qt asks before overwriting unless told not to, so the option is needed only where
            // the framework's one is absent.
            if (!od->Options().Contains(ofOverwritePrompt)) dlg.setOption(QFileDialog::DontConfirmOverwrite);
        } else {
            dlg.setFileMode(od->Options().Contains(ofAllowMultiSelect) ? QFileDialog::ExistingFiles
                                                                       : QFileDialog::ExistingFile);
        }
        if (!od->FileName().isEmpty()) dlg.selectFile(od->FileName());
        if (!RunDialog(dlg) || dlg.result() != QDialog::Accepted) return false;
        QStringList files = dlg.selectedFiles();
        if (files.isEmpty()) return false;
        od->SetFiles(std::vector<String>(files.begin(), files.end()));
        // With several files chosen, FileName holds the first and the full list is in Files.
        od->SetFileName(files.first());
        int idx = filters.indexOf(dlg.selectedNameFilter());
        // Back to counting from 1; a filter that isn't found leaves FilterIndex unchanged.
        if (idx >= 0) od->SetFilterIndex(idx + 1);
        return true;
    }
    if (auto* cd = dynamic_cast<TColorDialog*>(Dialog)) {
        QColorDialog dlg(ColorToQColor(cd->Color()));
        if (!cd->Title().isEmpty()) dlg.setWindowTitle(cd->Title());
        if (!RunDialog(dlg) || dlg.result() != QDialog::Accepted) return false;
        QColor c = dlg.selectedColor();
        // Only red, green and blue are carried over, so a system colour the dialog started from
        // comes back as a plain colour value.
        cd->SetColor(static_cast<TColor>(RGB(c.red(), c.green(), c.blue())));
        return true;
    }
    if (auto* fd = dynamic_cast<TFontDialog*>(Dialog)) {
        QFontDialog dlg(fd->Font()->QtFont());
        if (!fd->Title().isEmpty()) dlg.setWindowTitle(fd->Title());
        if (!RunDialog(dlg) || dlg.result() != QDialog::Accepted) return false;
        QFont f = dlg.selectedFont();
        fd->Font()->SetName(f.family());
        // Qt gives -1 as the point size of a font that was sized in pixels; the old size is kept
        // then.
        fd->Font()->SetSize(f.pointSize() > 0 ? f.pointSize() : fd->Font()->Size());
        // Built from an empty set, so that a style the user switched off really goes away.
        TFontStyles st;
        if (f.bold()) st.Include(fsBold);
        if (f.italic()) st.Include(fsItalic);
        if (f.underline()) st.Include(fsUnderline);
        if (f.strikeOut()) st.Include(fsStrikeOut);
        fd->Font()->SetStyle(st);
        return true;
    }
    if (auto* pd = dynamic_cast<TPrintDialog*>(Dialog)) {
        QPrinter printer;
        PrinterToQt(printer);
        QPrintDialog dlg(&printer);
        if (!pd->Title().isEmpty()) dlg.setWindowTitle(pd->Title());
        if (pd->MaxPage() > 0) dlg.setMinMax(pd->MinPage(), pd->MaxPage());
        if (pd->Options().Contains(poPageNums)) dlg.setOption(QAbstractPrintDialog::PrintPageRange);
        if (pd->Options().Contains(poSelection)) dlg.setOption(QAbstractPrintDialog::PrintSelection);
        // The file choice has to be switched off explicitly. It stays only with poPrintToFile set
        // and poDisablePrintToFile not set; when both are set, the second wins.
        if (!pd->Options().Contains(poPrintToFile) || pd->Options().Contains(poDisablePrintToFile))
            dlg.setOption(QAbstractPrintDialog::PrintToFile, false);
        // Comes after PrinterToQt on purpose: the dialog object's own number of copies replaces
        // the one taken from the shared printer.
        printer.setCopyCount(pd->Copies());
        if (pd->FromPage() > 0) printer.setFromTo(pd->FromPage(), pd->ToPage());
        // Printing to a file is Qt's PDF output.
        if (pd->PrintToFile()) printer.setOutputFormat(QPrinter::PdfFormat);
        if (!RunDialog(dlg, pd->ScreenThirdDown()) || dlg.result() != QDialog::Accepted) return false;
        // The shared printer takes the choice first, then the dialog object gets its own copy, so
        // that code reading either of them sees the same number of copies.
        QtToPrinter(printer);
        pd->SetCopies(printer.copyCount());
        pd->SetCollate(printer.collateCopies());
        pd->SetPrintToFile(printer.outputFormat() == QPrinter::PdfFormat || !printer.outputFileName().isEmpty());
        // The page numbers are written back only for a page range; with the other answers FromPage
        // and ToPage keep their earlier values.
        switch (printer.printRange()) {
        case QPrinter::PageRange:
            pd->SetPrintRange(prPageNums);
            pd->SetFromPage(printer.fromPage());
            pd->SetToPage(printer.toPage());
            break;
        case QPrinter::Selection: pd->SetPrintRange(prSelection); break;
        default: pd->SetPrintRange(prAllPages); break;
        }
        return true;
    }
    // Uses the same Qt dialog as printing, but the choices go only to the shared printer; nothing
    // is stored on the dialog object.
    if (dynamic_cast<TPrinterSetupDialog*>(Dialog)) {
        QPrinter printer;
        PrinterToQt(printer);
        QPrintDialog dlg(&printer);
        if (!Dialog->Title().isEmpty()) dlg.setWindowTitle(Dialog->Title());
        if (!RunDialog(dlg) || dlg.result() != QDialog::Accepted) return false;
        QtToPrinter(printer);
        return true;
    }
    return false;
}

// Reuses the save branch of ExecuteDialog, so the filter, suffix and starting folder work as in
// other save dialogs. With the default suffix, a typed "report" comes back as "report.pdf".
// FileName is left alone when the user cancels.
bool TQtResponder::PrintFileName(const String& Title, String& FileName) {
    TOwned<TSaveDialog> dlg = NewOwned<TSaveDialog>(nullptr);
    dlg->SetFilter(QStringLiteral("PDF (*.pdf)|*.pdf"));
    dlg->SetDefaultExt(QStringLiteral("pdf"));
    dlg->SetFileName(FileName);
    if (!ExecuteDialog(dlg.get())) return false;
    FileName = dlg->FileName();
    return true;
}

// Out of line: each class's vtable and typeinfo have their home in this library.
TOpenDialog::~TOpenDialog() = default;
TOpenPictureDialog::~TOpenPictureDialog() = default;
TPrintDialog::~TPrintDialog() = default;
TResponder::~TResponder() = default;

// The sound is made in the base class, so a responder that replaces the Qt one still beeps unless
// it overrides this.
void TResponder::Beep() { QApplication::beep(); }

// The kind of sound asked for is ignored; each call gives the same beep.
void MessageBeep(unsigned) { Responder()->Beep(); }
TSaveDialog::~TSaveDialog() = default;
TSavePictureDialog::~TSavePictureDialog() = default;

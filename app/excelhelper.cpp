/*
 * Drives a spreadsheet application through its automation objects: obtains the application, opens
 * or adds a workbook, writes cells one by one and shows the result. The order is open, write,
 * show; the overloads without an application argument share ExcelApp. An Exception raised while
 * opening or writing is caught here and becomes a message and -1. While a TExcelWriteReport is
 * active, failed cells are gathered in it through CurrentReport instead of stopping the user with
 * a box for each.
 */
#include "app/excelhelper.h"

#include "app/startup.h"

#include "platform/gui/dialogs.h"
#include "platform/gui/forms.h"
#include "platform/rtl/fileutils.h"

#include <chrono>
#include <functional>
#include <thread>

TExcelApplicationRef ExcelApp;
TExcelApplicationRef SheetExcelApp;

namespace {

const String ExcelClass = QStringLiteral("Excel.Application");
const String ErrorCaption = QStringLiteral("Ошибка");

// With Apply false the other three flags are ignored, so a default-constructed value means a plain
// write.
struct TCellFormat {
    bool Apply = false;  // the short routine leaves the format alone
    bool AsText = false;
    bool AutoFit = false;
    bool Bold = false;
};

// Not owned: the active report sets it in its constructor and clears it in its destructor. Null
// means that each failed cell shows its own message box.
TExcelWriteReport* CurrentReport = nullptr;

void CellFailed(const String& Text, const String& Caption) {
    // Add takes the caption first, the reverse of this function's own order.
    if (CurrentReport) CurrentReport->Add(Caption, Text);
    else MessageBox(nullptr, Text, Caption, MB_OK | MB_ICONERROR);
}

int WriteCell(TExcelApplicationRef& App, int Sheet, int Col, int Row, const String& Text, const TCellFormat& Format) {
    // Empty text leaves the cell's old value and format alone and counts as success, even when App
    // is null.
    if (Text.isEmpty()) return 1;
    const String Error = QStringLiteral("Ошибка при записи: лист %1, столбец %2, строка %3").arg(Sheet).arg(Col).arg(Row);
    TExcelWorksheet* WorkSheet = nullptr;
    // The sheet is looked up in a try of its own so that a wrong sheet number gets its own
    // caption; a null App takes the same path.
    try {
        if (!App) throw EOleError(QStringLiteral("Variant is not an automation object"));
        WorkSheet = App->Worksheets(Sheet);
    } catch (const Exception&) {
        CellFailed(Error, QStringLiteral("Ошибочный номер листа Microsoft Excel"));
        return -1;
    }
    try {
        TExcelRange Cell = WorkSheet->Cells(Row, Col);
        // The text format has to precede the value: Excel converts on entry, so "00123" would
        // become 123 and a later format would not bring the zeros back.
        if (Format.Apply && Format.AsText) Cell.SetNumberFormat(QStringLiteral("@"));
        Cell.SetValue(Text);
        if (Format.Apply) {
            if (Format.AutoFit) WorkSheet->Columns(Col).AutoFit();
            // Runs for false too, so a formatted write removes bold that the cell already had.
            Cell.Font().SetBold(Format.Bold);
        }
    } catch (const Exception&) {
        // A formatting step that fails also ends here, after the value was set, so -1 does not
        // prove the cell unchanged.
        CellFailed(Error, QStringLiteral("Ошибка Microsoft Excel"));
        return -1;
    }
    return 1;
}

// Tells the user where each workbook just shown lies and what opened it; one that nothing on this
// computer can open is first offered for saving where the user wants it (a cancel writes nothing).
void TellWhereShown(TExcelApplication* App) {
    const String caption = QStringLiteral("Книга");
    for (TExcelWorkbook* Book : App->LastShown()) {
        const String file = Book->ShownFileName();
        if (Book->ShownFileOpened()) {
            const String program = Book->ShownProgram();
            // what is known is that the program took the file (it may still be starting)
            MessageBox(nullptr,
                       program.isEmpty() ? QStringLiteral("Книга записана в файл:\n%1\nи передана для открытия.").arg(file)
                                         : QStringLiteral("Книга записана в файл:\n%1\nи передана программе «%2».").arg(file, program),
                       caption, MB_OK | MB_ICONINFORMATION);
            continue;
        }
        if (Book->ShownFileWritten()) {
            const String program = ExcelDesktopSpreadsheetProgram();
            MessageBox(nullptr,
                       program.isEmpty()
                           ? QStringLiteral("Книгу не удалось открыть. Она записана в файл:\n%1").arg(file)
                           : QStringLiteral("Программа «%2» не запустилась, книга не открыта. Она записана в файл:\n%1")
                                 .arg(file, program),
                       caption, MB_OK | MB_ICONWARNING);
            continue;
        }
        // Reached only when the file was neither opened nor written; its name then serves just to
        // suggest a folder and file name.
        TOwned<TSaveDialog> dialog = NewOwned<TSaveDialog>(nullptr);
        dialog->SetTitle(QStringLiteral("Книгу нечем открыть. Сохранить книгу как"));
        dialog->SetFilter(QStringLiteral("Книга Excel (*.xlsx)|*.xlsx"));
        dialog->SetDefaultExt(QStringLiteral("xlsx"));
        dialog->SetInitialDir(ExtractFileDir(file));
        dialog->SetFileName(ExtractFileName(file));
        dialog->SetOptions({ofOverwritePrompt, ofHideReadOnly, ofPathMustExist, ofEnableSizing});
        if (!dialog->Execute()) continue;
        const String target = dialog->FileName();
        // Caught for each workbook, so one failed save does not keep the following ones from being
        // handled.
        try {
            Book->SaveAs(target);
            MessageBox(nullptr, QStringLiteral("Книга сохранена в файл:\n%1").arg(target), caption, MB_OK | MB_ICONINFORMATION);
        } catch (const Exception& E) {
            // what the file system said goes to the log
            WriteToLog(QStringLiteral("workbook %1: ").arg(target) + E.Message());
            MessageBox(nullptr, QStringLiteral("Книгу не удалось сохранить в файл %1: выберите другую папку или имя.").arg(target),
                       ErrorCaption, MB_OK | MB_ICONERROR);
        }
    }
}

// While the application writes a workbook on a thread of its own, the windows repaint and answer
// (an exporting window keeps its commands at rest until its export is done).
void RunEventLoopUntil(const std::function<bool()>& Done) {
    while (!Done()) {
        Application->ProcessMessages();
        // Done is asked again after the messages are handled, to skip a needless sleep; it must
        // therefore bear repeated calls. The short sleep keeps the loop from occupying a processor
        // core.
        if (!Done()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// A workbook is named after the window it was exported from.
void NameNewWorkbooks(TExcelApplication* App) {
    TCustomForm* form = Screen ? Screen->ActiveForm() : nullptr;
    if (!form || form->Caption().isEmpty()) return;
    TExcelWorkbooks* books = App->Workbooks();
    // The collection counts from 1. A title equal to the name is taken as not yet set; a workbook
    // titled otherwise keeps its title.
    for (int i = 1; i <= books->Count(); ++i)
        if (books->Item(i)->Title() == books->Item(i)->Name()) books->Item(i)->SetTitle(form->Caption());
}

}  // namespace

TExcelWriteReport::TExcelWriteReport() {
    // Only the outermost report becomes active. One created inside its lifetime receives no
    // failures from CellFailed, and they go on counting in the outer one.
    if (CurrentReport) return;
    CurrentReport = this;
    FActive = true;
}

TExcelWriteReport::~TExcelWriteReport() {
    if (FActive) CurrentReport = nullptr;
}

void TExcelWriteReport::Add(const String& Caption, const String& Text) {
    // The old count is compared, so only the first failure's texts are kept: after three failed
    // cells Show gives the first cell's message and the number 3.
    if (FFailed++ == 0) {
        FCaption = Caption;
        FText = Text;
    }
}

// The destructor does not call this, so the owner must, once the writing is over. The count is not
// reset, and a second call repeats the message.
void TExcelWriteReport::Show() {
    if (FFailed == 0) return;
    MessageBox(nullptr, FText + QStringLiteral("\nНе записано ячеек: %1.").arg(FFailed), FCaption, MB_OK | MB_ICONERROR);
}

// Prefers an instance already running and creates one only when that lookup raises. The result
// tells of the workbook step alone: 1 when a workbook was opened or added, otherwise -1.
int ExcelOpen(TExcelApplicationRef& App, const String& FileName) {
    try {
        App = GetActiveOleObject(ExcelClass);
    } catch (const Exception&) {
        try {
            App = CreateOleObject(ExcelClass);
        } catch (const Exception&) {
            // The previous object, if any, stays: the workbook step below runs against it.
            MessageBox(nullptr, QStringLiteral("Невозможно открыть Microsoft Excel."), ErrorCaption, MB_OK | MB_ICONERROR);
        }
    }
    try {
        if (!App) throw EOleError(QStringLiteral("Variant is not an automation object"));
        TExcelWorkbooks* Books = App->Workbooks();
        if (!FileName.isEmpty())
            Books->Open(FileName);
        else
            Books->Add();
    } catch (const Exception&) {
        MessageBox(nullptr, QStringLiteral("Ошибка открытия файла Microsoft Excel."), ErrorCaption, MB_OK | MB_ICONERROR);
        return -1;
    }
    return 1;
}

int ExcelShow(TExcelApplicationRef& App, bool Visible) {
    if (!App) return 1;
    if (Visible) NameNewWorkbooks(App.get());
    // The wait callback must be in place before SetVisible, and new workbooks are titled before it
    // too; LastShown is read only afterwards, by TellWhereShown.
    App->SetWorkWait(&RunEventLoopUntil);
    App->SetVisible(Visible);
    if (Visible) TellWhereShown(App.get());
    return 1;
}

int ExcelWriteCellFormatted(TExcelApplicationRef& App, int Sheet, int Col, int Row, const String& Text, bool AsText,
                            bool AutoFit, bool Bold) {
    return WriteCell(App, Sheet, Col, Row, Text, TCellFormat{true, AsText, AutoFit, Bold});
}

int ExcelOpen(const String& FileName) { return ExcelOpen(ExcelApp, FileName); }

int ExcelShow(bool Visible) { return ExcelShow(ExcelApp, Visible); }

int ExcelWriteCell(int Sheet, int Col, int Row, const String& Text) {
    return WriteCell(ExcelApp, Sheet, Col, Row, Text, TCellFormat{});
}

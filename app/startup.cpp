#include "app/startup.h"

#include "app/cards.h"
#include "app/datamodule.h"
#include "app/directories.h"
#include "app/excelhelper.h"
#include "app/form1.h"
#include "app/form23.h"
#include "app/longwork.h"
#include "app/sqlrun.h"
#include "app/timesheets.h"
#include "grid/addons/registeraddonsvz.h"
#include "grid/dbgrid/lookuprowreadervz.h"
#include "platform/ado/adodb.h"
#include "platform/ado/pgclient.h"
#include "platform/db/db.h"
#include "platform/gui/dialogs.h"
#include "platform/gui/forms.h"
#include "report/export/rpexportfilters.h"
#include "report/rpprev.h"
#include "platform/rtl/dateutils.h"

#include <cstdio>

namespace {

bool IsRussianLine(const String& Line) {
    for (const QChar c : Line)
        if (c.unicode() >= 0x0400 && c.unicode() <= 0x04FF) return true;  // Cyrillic
    return false;
}

// What the user sees of an error that ended an action.
void ShowActionError(TObject*, const Exception& E) { ReportActionError(E); }

// What the user is told once the server has said what became of a commit given up.
void TellOutcome(bool Committed) {
    Application->MessageBox(Committed ? QStringLiteral("Прерванное ранее действие сервер выполнил: оно записано.")
                                      : QStringLiteral("Прерванное ранее действие сервер не выполнил: ничего не записано, "
                                                       "его можно повторить."),
                            QStringLiteral("Сделка"), MB_OK | MB_ICONINFORMATION);
}

}  // namespace

String UserErrorText(const Exception& E) {
    QStringList russian;
    for (const String& line : E.Message().split(u'\n'))
        if (IsRussianLine(line)) russian << line;
    if (!russian.isEmpty()) return russian.join(u'\n');
    return dynamic_cast<const EDatabaseError*>(&E) ? DatabaseErrorLead : ActionErrorLead;
}

void WriteToLog(const String& Text) {
    const QByteArray line = (FormatDateTime(QStringLiteral("yyyy-mm-dd hh:nn:ss"), Now()) +
                             QStringLiteral(" sdelka: ") + String(Text).replace(u'\n', QStringLiteral(" | ")))
                                .toUtf8();
    std::fprintf(stderr, "%s\n", line.constData());
    std::fflush(stderr);
}

void ReportActionError(const Exception& E, const String& Lead) {
    WriteToLog(E.ClassName() + QStringLiteral(": ") + E.Message());
    const String text = UserErrorText(E);
    Application->MessageBox(Lead.isEmpty() ? text : Lead + u'\n' + text, QStringLiteral("Ошибка"), MB_OK | MB_ICONERROR);
}

void ReportListNotReadAgain(const Exception& E, const String& Done, const String& Hint) {
    WriteToLog(QStringLiteral("list not read again after a written action: ") + E.ClassName() + QStringLiteral(": ") +
               E.Message());
    Application->MessageBox(Done + u'\n' + Hint, QStringLiteral("Ошибка"), MB_OK | MB_ICONERROR);
}

bool ListShownElseRead(TDataSet* List, TObject* Sender) {
    if (!List) return false;
    if (List->Active()) return true;
    try {
        List->Open();
    } catch (...) {
        Application->HandleException(Sender);
    }
    return false;
}

void CreateApplicationForms(const StartupOptions& Options) {
    Application->OnException = TExceptionEvent(&ShowActionError);
    SetOutcomeReport(&TellOutcome);
    // the preview's save command offers every export filter
    RpRegisterExportFilters();
    // Отмена of long database work cancels its statement on the server
    SetStatementCanceller([](TADOConnection* Connection) {
        PgCancelRunningStatement();
        if (Connection) Connection->Client().Cancel();
    });
    // reports preview in the standard preview window
    RpInstallStandardPreview();
    // the grids' add-ons: clipboard and exchange formats, search panel, find dialog, title filters
    RegisterGridAddOnsVz();
    // lookup columns read their texts for rows other than the current one
    RegisterLookupRowReaderVz();
    Application->CreateForm(Form1);
    Application->CreateForm(Form2);
    Application->CreateForm(Form3);
    Application->CreateForm(Form4);
    Application->CreateForm(Form5);
    Application->CreateForm(Form7);
    Application->CreateForm(Form8);
    Application->CreateForm(Form9);
    Application->CreateForm(Form10);
    Application->CreateForm(Form11);
    Application->CreateForm(Form12);
    Application->CreateForm(Form13);
    Application->CreateForm(Form18);
    Application->CreateForm(Form19);
    if (Options.ReportLayoutForms) {
        Application->CreateForm(Form21);
        Application->CreateForm(Form15);
        Application->CreateForm(Form16);
        Application->CreateForm(Form17);
        Application->CreateForm(Form20);
    }
    Application->CreateForm(Form22);
    Application->CreateForm(Form14);
    Application->CreateForm(Form24);
    Application->CreateForm(Form25);
    Application->CreateForm(Form26);
    Application->CreateForm(Form27);
    Application->CreateForm(Form28);
    Application->CreateForm(Form29);
    Application->CreateForm(Form31);
    Application->CreateForm(Form30);
    Application->CreateForm(Form132);
}

namespace {

template <class T>
void FreeForm(T*& Reference) {
    FreeAndNil(Reference);
}

}  // namespace

void FreeApplicationForms() {
    // The reverse of the creation order; the data module goes after the windows that use its
    // connection.
    FreeForm(Form132);
    FreeForm(Form30);
    FreeForm(Form31);
    FreeForm(Form29);
    FreeForm(Form28);
    FreeForm(Form27);
    FreeForm(Form26);
    FreeForm(Form25);
    FreeForm(Form24);
    FreeForm(Form14);
    FreeForm(Form22);
    FreeForm(Form20);
    FreeForm(Form17);
    FreeForm(Form16);
    FreeForm(Form15);
    FreeForm(Form21);
    FreeForm(Form19);
    FreeForm(Form18);
    FreeForm(Form13);
    FreeForm(Form12);
    FreeForm(Form11);
    FreeForm(Form10);
    FreeForm(Form9);
    FreeForm(Form8);
    FreeForm(Form7);
    FreeForm(Form5);
    FreeForm(Form4);
    FreeForm(Form3);
    FreeForm(Form2);
    FreeForm(Form23);
    FreeForm(Form1);
    FreeForm(DataModule6);
    // the program lets go of the spreadsheet application it kept between exports
    ExcelApp.reset();
    SheetExcelApp.reset();
    Application->OnException = nullptr;
    SetOutcomeReport(nullptr);
}

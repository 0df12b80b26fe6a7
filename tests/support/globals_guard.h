// The process-wide settings a test may replace, saved when a test starts and put back when it
// ends, so no test sees what another one left behind: the format settings, the clock and the C and
// Qt locales; in the executables with windows the modal responder, the system metrics, the
// double-click time, the hint pause, the screen's work area, the printer backend, the application's
// printer object (freed, so the next test that prints starts from a fresh one), the clipboard
// (the object and what it holds) and the modifier keys Qt takes as held (without a window system
// Qt keeps those of the last key press sent to a widget: a test that sent Alt+Down would leave
// Alt held for the next one); where the office library is linked, the spreadsheet opener and
// whether the spreadsheet application is available and the folder shown workbooks are written to
// (an empty one of the test's own, so that a name a test expects is not taken by another's file);
// where the grid library is linked, its whole environment (routine variables, the data grid's
// behaviour centre and draw style, registries, shared settings: grid/core/gridenvvz.h). The test
// entry point keeps one guard around every test; a test that changes a setting for part of its body may keep one of its own.
//
// LeftOpen() names the windows a test left showing (a form: its class, name and caption; another
// window: its class and title) and hides them, so that the entry point can fail the test.
#pragma once

#include "platform/rtl/dateutils.h"
#include "platform/rtl/formatsettings.h"

#include <QLocale>
#include <QStringList>
#include <clocale>
#include <string>
#ifdef SDELKA_TEST_WINDOWS
#include "platform/gui/clipbrd.h"
#include "platform/gui/dialogs.h"
#include "platform/gui/forms.h"
#include "platform/gui/hints.h"
#include "platform/gui/messages.h"
#include "platform/gui/printers.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMimeData>
#include <QWidget>
#include <memory>
#endif
#ifdef SDELKA_TEST_OFFICE
#include "platform/office/excel.h"

#include <QTemporaryDir>
#endif
#ifdef SDELKA_TEST_GRID
#include "grid/core/gridenvvz.h"
#endif

namespace sdelka::test {

class TGlobalsGuard {
public:
    TGlobalsGuard()
        : FFormat(FormatSettings), FLocale(), FCLocale(std::setlocale(LC_ALL, nullptr))
#ifdef SDELKA_TEST_WINDOWS
        , FResponder(Responder()), FDoubleClickTime(GetDoubleClickTime()), FHintHidePause(HintHidePause()),
          FPrinterBackend(PrinterBackend()), FClipboard(Clipboard())
#endif
    {
#ifdef SDELKA_TEST_WINDOWS
        FClipboardData = CopyOf(QApplication::clipboard()->mimeData());
        ReleaseHeldModifiers();
#endif
#ifdef SDELKA_TEST_GRID
        FGridEnvironment = GridEnvironmentVz().Save();
#endif
#ifdef SDELKA_TEST_OFFICE
        FExcelOpener = SetExcelFileOpener(nullptr);
        SetExcelFileOpener(FExcelOpener);
        FExcelAvailable = SetExcelAvailable(true);
        SetExcelAvailable(FExcelAvailable);
        FExcelShowFolder = SetExcelShowFolder(FShowFolder.path());
#endif
    }
    ~TGlobalsGuard() {
        FormatSettings = FFormat;
        SetClock(nullptr);
        if (QLocale() != FLocale) QLocale::setDefault(FLocale);
        if (FCLocale != std::setlocale(LC_ALL, nullptr)) std::setlocale(LC_ALL, FCLocale.c_str());
#ifdef SDELKA_TEST_WINDOWS
        SetResponder(FResponder);
        ResetSystemMetrics();
        SetDoubleClickTime(FDoubleClickTime);
        SetHintHidePause(FHintHidePause);
        if (Screen) Screen->ResetWorkAreaRect();
        if (Screen) Screen->ResetMonitorRects();
        SetPrinter(nullptr);
        SetPrinterBackend(FPrinterBackend == QtPrinterBackend() ? nullptr : FPrinterBackend);
        ReleaseHeldModifiers();
        // a clipboard object the test put in place is the test's to free
        SetClipboard(FClipboard);
        QClipboard* Board = QApplication::clipboard();
        if (!SameData(Board->mimeData(), FClipboardData.get())) {
            if (FClipboardData) Board->setMimeData(FClipboardData.release());
            else Board->clear();
        }
#endif
#ifdef SDELKA_TEST_OFFICE
        SetExcelFileOpener(FExcelOpener);
        SetExcelAvailable(FExcelAvailable);
        SetExcelShowFolder(FExcelShowFolder);
#endif
#ifdef SDELKA_TEST_GRID
        GridEnvironmentVz().Restore(FGridEnvironment);
#endif
    }
    TGlobalsGuard(const TGlobalsGuard&) = delete;
    TGlobalsGuard& operator=(const TGlobalsGuard&) = delete;

#ifdef SDELKA_TEST_WINDOWS
    // Lets go of the modifier keys, as a user does after a shortcut: Qt takes the modifiers of a
    // key press sent to a widget as held until the next press, so a press of no key with none
    // goes to a widget of no control (nobody handles it).
    static void ReleaseHeldModifiers() {
        if (QGuiApplication::keyboardModifiers() == Qt::NoModifier) return;
        QWidget Nobody;
        QKeyEvent Press(QEvent::KeyPress, 0, Qt::NoModifier);
        QCoreApplication::sendEvent(&Nobody, &Press);
    }
#endif

    // The windows left showing, hidden now ("" when none). A form that released itself goes
    // first (its release is a posted message).
    static std::string LeftOpen() {
        QStringList Names;
#ifdef SDELKA_TEST_WINDOWS
        DispatchPostedMessages();
        for (int i = 0; Screen && i < Screen->FormCount(); ++i) {
            TCustomForm* F = Screen->Forms(i);
            if (!F->Visible()) continue;
            Names << QStringLiteral("%1 \"%2\" (%3)").arg(F->ClassName(), F->Name(), F->Caption());
            F->Hide();
        }
        for (QWidget* W : QApplication::topLevelWidgets()) {
            if (!W->isVisible()) continue;
            Names << QStringLiteral("%1 \"%2\" (%3)")
                         .arg(QString::fromLatin1(W->metaObject()->className()), W->objectName(), W->windowTitle());
            W->hide();
        }
#endif
        return Names.join(QStringLiteral(", ")).toStdString();
    }

private:
#ifdef SDELKA_TEST_WINDOWS
    static std::unique_ptr<QMimeData> CopyOf(const QMimeData* Data) {
        if (!Data || Data->formats().isEmpty()) return nullptr;
        auto Copy = std::make_unique<QMimeData>();
        for (const QString& F : Data->formats()) Copy->setData(F, Data->data(F));
        return Copy;
    }
    static bool SameData(const QMimeData* A, const QMimeData* B) {
        const QStringList FA = A ? A->formats() : QStringList(), FB = B ? B->formats() : QStringList();
        if (FA != FB) return false;
        for (const QString& F : FA)
            if (A->data(F) != B->data(F)) return false;
        return true;
    }
#endif

    TFormatSettings FFormat;
    QLocale FLocale;
    std::string FCLocale;
#ifdef SDELKA_TEST_WINDOWS
    TResponder* FResponder;
    unsigned FDoubleClickTime;
    int FHintHidePause;
    TPrinterBackend* FPrinterBackend;
    TClipboard* FClipboard;
    std::unique_ptr<QMimeData> FClipboardData;
#endif
#ifdef SDELKA_TEST_OFFICE
    TExcelFileOpener FExcelOpener;
    bool FExcelAvailable = true;
    QTemporaryDir FShowFolder;
    String FExcelShowFolder;
#endif
#ifdef SDELKA_TEST_GRID
    TGridEnvironmentVz::TSavedVz FGridEnvironment;
#endif
};

}  // namespace sdelka::test

// Start-up of the client: the long-lived windows in their fixed order, and their end.
#pragma once

#include "platform/rtl/system.h"

class TDataSet;

// The message of a database error that reaches the user without a Russian line of its own (the
// server's own message goes to the log).
inline const String DatabaseErrorLead = QStringLiteral("Ошибка базы данных: действие не выполнено, ничего не записано.");
// The same for any other error without one.
inline const String ActionErrorLead = QStringLiteral("Действие не выполнено: ошибка программы.");

// What the user reads of an error: its lines in Russian, which say what became of the action and
// what to do; the lines of the libraries (the server's, the connection's text in English) are not
// for the box. An error without a Russian line reads as DatabaseErrorLead (a database error) or
// ActionErrorLead.
String UserErrorText(const Exception& E);
// Writes a line to the client's log (its standard error), with the date and time.
void WriteToLog(const String& Text);
// Shows an error that ended an action in a box captioned "Ошибка": Lead (when given) and the
// error's UserErrorText; the whole message goes to the log.
void ReportActionError(const Exception& E, const String& Lead = String());
// Shows, in a box captioned "Ошибка", that an action is written (Done says what the database now
// holds) although the list showing it could not be read again afterwards, with Hint on how the
// list comes back: the read's own error, which says that its action was not done, goes only to
// the log.
inline const String ListNotReadAgainMessage =
    QStringLiteral("Список не удалось прочитать заново: нажмите «Обновить», чтобы увидеть его.");
// The hint of a window without "Обновить", whose commands read its list first.
inline const String ListReadAtNextCommandMessage =
    QStringLiteral("Список не удалось прочитать заново: он будет прочитан при следующем действии в окне.");
void ReportListNotReadAgain(const Exception& E, const String& Done, const String& Hint = ListNotReadAgainMessage);
// For a command of a window without "Обновить" that acts on a row of List: true when List is shown;
// otherwise List is read now (with the parameters it was last asked with) and the answer is false,
// so that the user chooses from it first: no row is taken for one the user has not seen, and the
// list is not taken for an empty one. A read that fails again is said (Sender: the window).
bool ListShownElseRead(TDataSet* List, TObject* Sender);

// What start-up makes. The client makes everything; the start-up benchmark also measures it
// without the five windows that carry report layouts (the printed monthly timesheet and the four
// period reports: Form15, Form16, Form17, Form20, Form21), which then stay null.
struct StartupOptions {
    bool ReportLayoutForms = true;
};

// Creates the 30 windows through the application's create-form call, main work window first
// (whose creation makes the data module, connects and makes the login window, which thereby
// becomes the application's main window). Errors that escape an action are shown from then on
// through ReportActionError, and what became of a commit given up earlier is told once known.
void CreateApplicationForms(const StartupOptions& Options = {});
// Frees every window and the data module and clears their global references.
void FreeApplicationForms();

// Database work that may take longer than a window may stand still (a period report's query, a
// timesheet's opening query, a month's rebuild). It runs on a thread of its own while the UI thread
// keeps its event loop: a small window with the work's caption and "Отмена" shows from the start,
// the windows take no input meanwhile, and Escape, "Отмена" or the small window's own close asks
// the data layer to cancel the statement on the server (through the canceller installed below).
// Cancelled work leaves everything as it was (a dataset it opened stays closed, a transaction it
// began is rolled back by its own scope) and says nothing; any other error is raised again on the
// UI thread.
//
// The work must touch no window: it opens datasets that no control watches (RunLongOpen) and runs
// statements. While it runs, the connection belongs to it: LongWorkRunning tells the UI
// thread's own timers to leave the database alone.
#pragma once

#include "platform/rtl/system.h"

#include <functional>
#include <initializer_list>
#include <vector>

class TADOConnection;
class TDataSet;

// Cancels the statement running on a connection, from the UI thread while another thread waits
// for it; the waiting call then fails.
using TStatementCanceller = std::function<void(TADOConnection* Connection)>;
// Installs the data layer's cancel; returns the previous one. Without one, "Отмена" only stops
// the waiting once the statement has ended, and the work's result is dropped.
TStatementCanceller SetStatementCanceller(TStatementCanceller Canceller);

// Runs Work as above; true when it ran to its end, false when the user cancelled it.
// Work that counts its steps reports them with LongWorkProgress.
bool RunLongWork(TADOConnection* Connection, const String& Caption, const std::function<void()>& Work);

// Opens a dataset as long work, its data sources (and so its controls) let go of it while it
// opens and given it back after; a cancelled open leaves it closed. True when it is open.
bool RunLongOpen(TDataSet* Data, TADOConnection* Connection, const String& Caption);
// Opens several datasets in turn as one long work (one small window, one thread), each let go of
// by its data sources meanwhile as above. The first that fails or is cancelled ends the work: it
// and those after it stay closed, those before it stay open (a failure is raised after; a cancel
// after the last came in closes the last). Answers how many are open, from the first.
int RunLongOpen(std::initializer_list<TDataSet*> Data, TADOConnection* Connection, const String& Caption);
int RunLongOpen(const std::vector<TDataSet*>& Data, TADOConnection* Connection, const String& Caption);

// Runs a rebuild as long work, then Reopen, which opens again (as long work too) the lists that
// were open before it. When the rebuild fails the lists are opened all the same and the rebuild's
// own error is the one raised; when it was cancelled, a failure to open them again says nothing
// (the cancel may have cost the connection). True when the rebuild ran to its end, false when it
// was cancelled; a cancel that met the rebuild's COMMIT raises its EOutcomeUnknown after the lists.
bool RunLongRebuild(TADOConnection* Connection, const String& Caption, const std::function<void()>& Rebuild,
                    const std::function<void()>& Reopen);

// Reports, from the work's thread, Done of Total steps of the running long work: the small window
// shows them after its caption as "(Done из Total)", paced as app/pacedprogress.h paces an export
// (the first report, then at most every 100 ms, and the last step), until the user cancels.
void LongWorkProgress(int Done, int Total);

// Whether long work runs (its connection is taken).
bool LongWorkRunning();

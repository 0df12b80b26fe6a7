// The events of an ADO connection (TADOConnection, adodb.h), apart so that a header that hands
// them on needs no more than these.
#pragma once

#include "platform/rtl/events.h"
#include "platform/rtl/system.h"

// What a connection's event handler answers (and is told): esCancel from a handler of a step
// that is about to happen (WillConnect, WillExecute) stops it; esUnwantedEvent asks for the
// event no more; the others only report.
enum TEventStatus { esOK, esErrorsOccured, esCantDeny, esCancel, esUnwantedEvent };
enum TConnectOption { coConnectUnspecified, coAsyncConnect };

class TADOConnection;
// The events of a connection as ADO raises them. Error is the server's (or the client's) message
// of a step that failed, empty when it went well; the status is then esErrorsOccured.
using TDisconnectEvent = TEvent<void(TADOConnection* Connection, TEventStatus& EventStatus)>;
using TInfoMessageEvent = TEvent<void(TADOConnection* Connection, const String& Error, TEventStatus& EventStatus)>;
using TBeginTransCompleteEvent =
    TEvent<void(TADOConnection* Connection, int TransactionLevel, const String& Error, TEventStatus& EventStatus)>;
using TConnectErrorEvent = TEvent<void(TADOConnection* Connection, const String& Error, TEventStatus& EventStatus)>;
using TWillConnectEvent = TEvent<void(TADOConnection* Connection, String& ConnectionString, String& UserID,
                                      String& Password, TConnectOption& ConnectOptions, TEventStatus& EventStatus)>;
using TWillExecuteEvent = TEvent<void(TADOConnection* Connection, String& CommandText, TEventStatus& EventStatus)>;
using TExecuteCompleteEvent =
    TEvent<void(TADOConnection* Connection, int RecordsAffected, const String& Error, TEventStatus& EventStatus)>;

/*
 * Storage for the application hooks; each starts null, so callers must test before calling.
 */
#include "platform/rtl/apphooks.h"

void (*ApplicationHandleException)(TObject* Sender) = nullptr;
void (*ApplicationBroadcastToForms)(unsigned Msg) = nullptr;
void (*LongWaitBegin)() = nullptr;
bool (*LongWaitPoll)() = nullptr;
void (*LongWaitEnd)() = nullptr;
unsigned long long (*UserInputSerial)() = nullptr;

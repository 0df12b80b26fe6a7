// The report engine's exception class: a plain exception with a message.
#pragma once

#include "platform/rtl/exceptions.h"

SDELKA_EXCEPTION(ERpError, Exception)

// Raised inside a run whose report was freed meanwhile (by one of its events, or with its form
// while the run let the window system in); the operation that began the run ends quietly on it,
// and should it reach the application it is an abort, which shows nothing.
SDELKA_EXCEPTION(ERpReportFreed, EAbort)

// Raised inside a member report's run whose composite report was freed meanwhile: the member puts
// itself right and stays usable, and the composite's operation ends quietly on it.
SDELKA_EXCEPTION(ERpCompositeFreed, EAbort)

// Raised inside a run by a printable that its own OnPrint freed: the band passes over it and goes
// on with the printables after it.
SDELKA_EXCEPTION(ERpPrintableFreed, EAbort)

/*
 * Keeps an exception's message twice, as a String for Message() and as UTF-8 bytes for what(), so
 * that what() can hand out a pointer without converting anything. A formatted message is built by
 * Format and then passed to the plain constructor. Each macro line below supplies the ClassName
 * body of one class.
 */
#include "platform/rtl/exceptions.h"

String Format(const String& fmt, TVarRecs args);  // format.cpp

Exception::Exception(const String& msg) : FMessage(msg), FUtf8(msg.toStdString()) {}

Exception::Exception(const String& fmt, TVarRecs args) : Exception(Format(fmt, args)) {}

Exception::~Exception() = default;

// Both copies change together, or Message() and what() would disagree. A pointer obtained from
// what() before this call must not be used after it.
void Exception::SetMessage(const String& m) {
    FMessage = m;
    FUtf8 = m.toStdString();
}

void Abort() { throw EAbort(QStringLiteral("Operation aborted")); }

SDELKA_EXCEPTION_DEFINE(EAbort)
SDELKA_EXCEPTION_DEFINE(EConvertError)
SDELKA_EXCEPTION_DEFINE(EListError)
SDELKA_EXCEPTION_DEFINE(EStringListError)
SDELKA_EXCEPTION_DEFINE(EStreamError)
SDELKA_EXCEPTION_DEFINE(EFilerError)
SDELKA_EXCEPTION_DEFINE(EReadError)
SDELKA_EXCEPTION_DEFINE(EWriteError)
SDELKA_EXCEPTION_DEFINE(EClassNotFound)
SDELKA_EXCEPTION_DEFINE(EFOpenError)
SDELKA_EXCEPTION_DEFINE(EFCreateError)
SDELKA_EXCEPTION_DEFINE(EInvalidOperation)
SDELKA_EXCEPTION_DEFINE(EInvalidPointer)
SDELKA_EXCEPTION_DEFINE(EInvalidCast)
SDELKA_EXCEPTION_DEFINE(EComponentError)
SDELKA_EXCEPTION_DEFINE(EOutOfMemory)
SDELKA_EXCEPTION_DEFINE(EIntError)
SDELKA_EXCEPTION_DEFINE(EIntOverflow)
SDELKA_EXCEPTION_DEFINE(EDivByZero)
SDELKA_EXCEPTION_DEFINE(ERangeError)
SDELKA_EXCEPTION_DEFINE(EMathError)
SDELKA_EXCEPTION_DEFINE(EZeroDivide)
SDELKA_EXCEPTION_DEFINE(EOverflow)
SDELKA_EXCEPTION_DEFINE(EInvalidOp)
SDELKA_EXCEPTION_DEFINE(ENotSupportedException)
SDELKA_EXCEPTION_DEFINE(EArgumentException)
SDELKA_EXCEPTION_DEFINE(EArgumentOutOfRangeException)
SDELKA_EXCEPTION_DEFINE(EOSError)

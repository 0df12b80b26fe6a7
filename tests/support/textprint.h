// Texts in GoogleTest's failure messages as text rather than as bytes. GoogleTest finds PrintTo by
// argument-dependent lookup, so it stands at the global scope with QString.
#pragma once

#include <QString>

#include <ostream>

inline void PrintTo(const QString& S, std::ostream* Os) { *Os << '"' << S.toStdString() << '"'; }

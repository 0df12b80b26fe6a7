// Colour properties in component streams: a colour is written by its name where it has one
// (P.Integer("Color", ...).Idents(ColorIntToIdent, IdentToColorInt)) and read back by name or number.
#pragma once

#include "platform/rtl/sysutils.h"

bool ColorIntToIdent(Int64 Value, String& Ident);
bool IdentToColorInt(const String& Ident, Int64& Value);

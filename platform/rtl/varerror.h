// The error Variant: a Variant of type varError that carries an error code in place of a value
// (a calculator that shows "Error" answers one). Reading it as a number or a text raises
// EVariantTypeCastError, as for any value that is not one.
#pragma once

#include "platform/rtl/variant.h"

Variant VarAsError(int Code);
bool VarIsError(const Variant& V);
// True, with the error code, for an error Variant.
bool VarIsError(const Variant& V, int& Code);

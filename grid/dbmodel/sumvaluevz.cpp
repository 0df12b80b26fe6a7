/*
 * Turns field values and variants into totals, and adds, subtracts and divides them. Values within
 * the money type's range enter as scaled 64-bit integers; larger ones enter as floating, and
 * infinities and not-a-number values as counts beside the finite part. Addition stays in integers
 * until one side is floating or the result overflows, and later additions do not bring a floating
 * total back to exact.
 */
#include "grid/dbmodel/sumvaluevz.h"

#include "platform/db/fields.h"
#include "platform/rtl/variant.h"

#include <cmath>
#include <limits>

namespace {

// The largest whole number the money type holds.
constexpr Int64 MaxWholeCurrencyVz = INT64_MAX / Currency::Scale;

// These types are read as 64-bit integers, which keeps digits a double would lose beyond 2^53. A
// null Field counts as ftUnknown and gives false.
bool SumWholeFieldVz(TField* Field) {
    switch (Field ? Field->DataType() : ftUnknown) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
    case ftLargeint:
    case ftLongWord:
    case ftShortint:
    case ftByte: return true;
    default: return false;
    }
}

// With a scale of 10 000 the bound is 922337203685477; a larger whole number would overflow once
// scaled, so it goes floating.
TSumValueVz SumWholeVz(Int64 Value) {
    if (Value >= -MaxWholeCurrencyVz && Value <= MaxWholeCurrencyVz) return TSumValueVz(Currency(Value));
    return TSumValueVz::FromFloat(static_cast<double>(Value));
}

}  // namespace

TSumValueVz TSumValueVz::FromFloat(double Value) {
    TSumValueVz r;
    r.FExact = false;
    // A special value leaves FFinite at 0, because an infinity added there could not be taken off
    // again: infinity minus infinity is not a number.
    if (std::isnan(Value)) r.FNaN = 1;
    else if (std::isinf(Value)) (Value > 0 ? r.FPosInf : r.FNegInf) = 1;
    else r.FFinite = Value;
    return r;
}

TSumValueVz TSumValueVz::FromExactFloat(double Value) {
    // Well inside the range, so that rounding to four decimals cannot leave it.
    if (std::isfinite(Value) && std::fabs(Value) < static_cast<double>(MaxWholeCurrencyVz)) return TSumValueVz(Currency(Value));
    return FromFloat(Value);
}

TSumValueVz TSumValueVz::OfField(TField* Field) {
    if (!Field || Field->IsNull()) return TSumValueVz();
    if (SumWholeFieldVz(Field)) return SumWholeVz(Field->AsLargeInt());
    return FromExactFloat(Field->AsFloat());
}

TSumValueVz TSumValueVz::OfVariant(const Variant& Value) {
    if (VarIsNullish(Value)) return TSumValueVz();
    switch (VarType(Value) & varTypeMask) {
    case varCurrency: return TSumValueVz(Value.AsCurrency());
    case varSmallint:
    case varInteger:
    case varShortInt:
    case varByte:
    case varWord:
    case varLongWord:
    case varInt64: return SumWholeVz(Value.AsInt64());
    default: break;
    }
    return FromExactFloat(static_cast<double>(Value.AsExtended()));
}

Extended TSumValueVz::ToExtended() const {
    if (FExact) return static_cast<Extended>(FRaw) / Currency::Scale;
    if (FNaN != 0 || (FPosInf != 0 && FNegInf != 0)) return std::numeric_limits<Extended>::quiet_NaN();
    if (FPosInf != 0) return std::numeric_limits<Extended>::infinity();
    if (FNegInf != 0) return -std::numeric_limits<Extended>::infinity();
    return static_cast<Extended>(FFinite);
}

Variant TSumValueVz::AsVariant() const {
    if (FExact) return Variant(Currency::FromRaw(FRaw));
    return Variant(ToDouble());
}

TSumValueVz TSumValueVz::DividedBy(int Count) const {
    if (Count == 0) return TSumValueVz();
    // The quotient is cut back to four decimals, so 10 divided by 3 gives 3.3333 and stays exact
    // in kind.
    if (FExact) return TSumValueVz(Currency(static_cast<Extended>(FRaw) / Currency::Scale / Count));
    return FromFloat(static_cast<double>(ToExtended() / Count));
}

void TSumValueVz::MakeFloat() {
    if (!FExact) return;
    FFinite = static_cast<long double>(FRaw) / Currency::Scale;
    FRaw = 0;
    FExact = false;
}

TSumValueVz& TSumValueVz::Add(const TSumValueVz& Other, int Sign) {
    if (FExact && Other.FExact) {
        Int64 r;
        // The result goes to r first, so on overflow FRaw still holds the old total for MakeFloat
        // to convert.
        const bool over = Sign > 0 ? __builtin_add_overflow(FRaw, Other.FRaw, &r) : __builtin_sub_overflow(FRaw, Other.FRaw, &r);
        if (!over) {
            FRaw = r;
            return *this;
        }
    }
    MakeFloat();
    TSumValueVz o = Other;
    o.MakeFloat();
    FFinite += Sign * o.FFinite;
    // A value taken off is one added before (a record's old share): an infinity or a
    // not-a-number value among them leaves the total with it.
    FPosInf += Sign * o.FPosInf;
    FNegInf += Sign * o.FNegInf;
    FNaN += Sign * o.FNaN;
    return *this;
}

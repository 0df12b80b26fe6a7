// A total kept by the sum list and the footers: in the money type (four decimals, exact) while its
// values fit it, a float field's as well, and a floating number once a value or the total outgrows
// it or a value is no finite number. Infinities and not-a-number values are
// counted apart from the finite part, so that taking off again a value added before (a record
// edited or deleted) gives back the total it was, and nothing here ever raises.
#pragma once

#include "platform/rtl/currency.h"

class TField;
class Variant;

class TSumValueVz {
public:
    constexpr TSumValueVz() = default;
    // An exact value.
    TSumValueVz(Currency Value) : FRaw(Value.Raw()) {}
    // A floating value.
    static TSumValueVz FromFloat(double Value);
    // A float's value taken as exact, when it is finite and the money type holds it (rounded to
    // its four decimals); else as a floating value.
    static TSumValueVz FromExactFloat(double Value);
    // A field's value as the sum list adds it: in the money type while it fits, else floating;
    // 0 for Null.
    static TSumValueVz OfField(TField* Field);
    // An aggregate's result as the sum list adds a field's value; 0 for Null.
    static TSumValueVz OfVariant(const Variant& Value);

    bool IsExact() const { return FExact; }
    // The exact value (0 for a floating one).
    Currency Exact() const { return FExact ? Currency::FromRaw(FRaw) : Currency(); }
    Extended ToExtended() const;
    double ToDouble() const { return static_cast<double>(ToExtended()); }
    // A Currency for an exact value, a double for a floating one.
    Variant AsVariant() const;
    // The value divided by Count (an average; 0 when Count is 0), of the same kind.
    TSumValueVz DividedBy(int Count) const;

    TSumValueVz& operator+=(const TSumValueVz& Other) { return Add(Other, 1); }
    TSumValueVz& operator-=(const TSumValueVz& Other) { return Add(Other, -1); }
    friend TSumValueVz operator+(TSumValueVz A, const TSumValueVz& B) { return A += B; }
    friend TSumValueVz operator-(TSumValueVz A, const TSumValueVz& B) { return A -= B; }

private:
    TSumValueVz& Add(const TSumValueVz& Other, int Sign);
    void MakeFloat();
    bool FExact = true;
    Int64 FRaw = 0;            // exact: the value times 10 000
    long double FFinite = 0;   // floating: the finite values' total
    int FPosInf = 0;           // floating: how many infinities and not-a-number values it holds
    int FNegInf = 0;
    int FNaN = 0;
};

// The values the group footers read, taken from every record while the group tree is built (the
// build reads each record once for its keys; the footers then need not read it again). Private
// to the group tree's building and footer summing.
#pragma once

#include "grid/dbmodel/grouptreememvz.h"
#include "platform/rtl/variant.h"

#include <vector>

class TField;
class TGridDataGroupsVz;

// The kind of the values of one field over all records (Null aside).
enum TFooterSlotKindVz { fskNoneVz, fskIntVz, fskInt64Vz, fskCurrencyVz, fskDoubleVz, fskOtherVz };

struct TGroupFooterRowsVz {
    // The fields that items summing, averaging, counting or taking extremes look at.
    std::vector<TField*> Fields;
    std::vector<TFooterSlotKindVz> Kind;
    // Per record (by view number) and field: the number (money as its raw count of
    // ten-thousandths, a real number as its bits), and whether it is Null.
    TGroupTreeArrayVz<long long> Raw;
    TGroupTreeArrayVz<unsigned char> Null;
    // Per field: whether it holds money (FooterMoneyFieldVz).
    std::vector<unsigned char> Money;

    // Lists the fields from the footers' definitions; false when there is nothing to read.
    bool Prepare(TGridDataGroupsVz* G, std::size_t Rows);
    // Reads the current (instant-read) record as record Row.
    void ReadRow(std::size_t Row);
    // Field S of record Row from its value read otherwise (as its AsVariant gives it) ...
    void Put(std::size_t Row, std::size_t S, const Variant& Value);
    // ... or from that value's kind (varNull for Null) and number: Int for an integer kind, Float
    // for a real number or a date, or, with MoneyCount, Int for a real number kept as money (its
    // count of ten-thousandths); any other kind is neither summed nor compared here.
    void Put(std::size_t Row, std::size_t S, TVarType Type, long long Int, double Float, bool MoneyCount = false);
    int IndexOf(TField* F) const;
};

TFooterSlotKindVz FooterSlotKindOfVz(TVarType T);
// The value a footer reads from a field of the current record: a money field (a real-number field
// of the money type, or one that shows money) as money, so that its sums are kept in exact
// ten-thousandths and never drift the way sums of real numbers do; any other field as its value.
Variant FooterFieldValueVz(TField* F);
// The same of a value read from the field: Money as FooterMoneyFieldVz answers for it.
Variant FooterFieldValueVz(bool Money, Variant V);
bool FooterMoneyFieldVz(TField* F);
// One value into its kind and number; false when it is Null.
bool FooterSlotNumberVz(const Variant& X, TFooterSlotKindVz& Kind, long long& Raw);

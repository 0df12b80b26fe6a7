/*
 * Converts packed TBcd values to and from text, doubles, integers and Currency, and does decimal
 * arithmetic on them. An operation unpacks its operands with FromBcd into a Dec, works on digit
 * strings that may grow past 64 digits, and usually packs the result through ToBcd, which rounds
 * it to fit or throws. NormalizeBcd packs with the precision and scale its caller asks for
 * instead. Operands are unpacked before the result is assigned, so an output may be the same
 * variable as an input.
 */
#include "platform/rtl/bcd.h"

#include "platform/rtl/sysutils.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

// currency.cpp: exact decimal digits * 10^exp10 to a raw Currency, ties to even.
bool CurrencyDecimalToRaw(bool negative, const std::string& digits, int exp10, Int64& raw);

namespace {

constexpr int MaxDigits = 64;
constexpr int MaxPlaces = 63;  // six bits of SignSpecialPlaces

// A decimal as digits (ASCII, most significant first, no leading zeros; "0" for zero) and the
// number of them that are decimals (digits may be shorter than scale: "5" scale 2 is 0.05).
struct Dec {
    // Kept false for zero, so no negative zero is packed or printed.
    bool neg = false;
    std::string digits = "0";
    int scale = 0;
};

// Leaves at least one digit: "007" becomes "7", while "000" and an empty string become "0", the
// only form IsZero recognises.
void StripLeading(std::string& d) {
    std::size_t nz = d.find_first_not_of('0');
    d = nz == std::string::npos ? std::string("0") : d.substr(nz);
}

bool IsZero(const Dec& d) { return d.digits == "0"; }

// Precision is capped at 64 and a nibble above 9 reads as 9, so a malformed value can neither
// index past Fraction nor produce a non-digit character. Digits 005 with two decimals become "5",
// scale 2.
Dec FromBcd(const TBcd& b) {
    Dec d;
    const int prec = std::min<int>(b.Precision, MaxDigits);
    d.digits.clear();
    for (int i = 0; i < prec; ++i) d.digits += char('0' + std::min(b.Digit(i), 9));
    StripLeading(d.digits);
    d.scale = std::min(b.Places(), prec);
    d.neg = b.IsNegative() && !IsZero(d);
    return d;
}

// Integer digits of a value (without leading zeros; 0 for values below one).
int IntDigits(const Dec& d) {
    // "12345" with scale 2 has 3 integer digits; "5" with scale 2 gives -1, reported as 0.
    int n = int(d.digits.size()) - d.scale;
    return n > 0 && !IsZero(d) ? n : 0;
}

// Rounds (half away from zero) or pads to exactly newScale decimals.
Dec Rescale(const Dec& d, int newScale) {
    Dec r = d;
    if (newScale >= d.scale) {
        // Zero stays the single digit "0" at every scale, because IsZero compares the string.
        if (!IsZero(r)) r.digits.append(std::size_t(newScale - d.scale), '0');
        r.scale = newScale;
        return r;
    }
    // When more digits are dropped than exist, the first dropped digit is an implied zero and the
    // result is 0: 0.07 to no decimals. When exactly all are dropped, the leading digit decides:
    // 0.7 gives 1.
    const int drop = d.scale - newScale;
    std::string kept;
    int first = 0;
    if (drop < int(d.digits.size())) {
        kept = d.digits.substr(0, d.digits.size() - drop);
        first = d.digits[d.digits.size() - drop] - '0';
    } else if (drop == int(d.digits.size())) {
        first = d.digits[0] - '0';
    }
    if (kept.empty()) kept = "0";
    if (first >= 5) {
        // The carry turns trailing nines into zeros and may add a digit in front: 9.996 to two
        // decimals keeps "999", which becomes "1000", that is 10.00.
        int i = int(kept.size()) - 1;
        while (i >= 0 && kept[i] == '9') kept[i--] = '0';
        if (i >= 0) ++kept[i];
        else kept.insert(kept.begin(), '1');
    }
    StripLeading(kept);
    r.digits = kept;
    r.scale = newScale;
    if (IsZero(r)) r.neg = false;
    return r;
}

Dec StripTrailingDecimals(Dec d) {
    // Stopping at scale 0 protects the zeros of the integer part: 120.0 becomes 120, not 12.
    while (d.scale > 0 && d.digits.size() > 1 && d.digits.back() == '0') {
        d.digits.pop_back();
        --d.scale;
    }
    if (IsZero(d)) d.scale = 0;
    return d;
}

// Fits the value into 64 digits and 63 decimals (rounding decimals away); false when the integer
// part alone is too long.
bool Fit(Dec& d) {
    const int intDigits = IntDigits(d);
    if (intDigits > MaxDigits) return false;
    // Integer digits take priority over decimals: 10 of them leave room for 54 decimals, and a
    // value below one is held to 63.
    int maxScale = std::min(MaxPlaces, MaxDigits - intDigits);
    if (d.scale > maxScale) {
        d = Rescale(d, maxScale);
        // Rounding 64 integer digits can carry into a 65th, so the length is tested again.
        if (IntDigits(d) > MaxDigits) return false;
        if (IntDigits(d) + d.scale > MaxDigits) d = Rescale(d, d.scale - 1);  // 99.99 -> 100.0
    }
    return true;
}

// The value as a TBcd with exactly prec digits (leading zeros added as needed).
TBcd Pack(const Dec& d, int prec) {
    // Writes the last prec digits, so callers must make prec large enough or leading digits would
    // be lost. -1.25 at prec 3 gives Fraction 0x12, 0x50 and SignSpecialPlaces 0x82.
    TBcd b;
    std::string digits = d.digits;
    if (IsZero(d)) digits = "0";
    if (int(digits.size()) < prec) digits.insert(0, std::size_t(prec - int(digits.size())), '0');
    b.Precision = Byte(prec);
    b.SignSpecialPlaces = Byte((d.neg ? 0x80 : 0) | (d.scale & 0x3F));
    for (int i = 0; i < prec; ++i) {
        int v = digits[digits.size() - prec + i] - '0';
        if (i % 2) b.Fraction[i / 2] |= Byte(v);
        else b.Fraction[i / 2] |= Byte(v << 4);
    }
    return b;
}

// Minimal precision: the integer digits plus the decimals, at least one digit.
TBcd ToBcd(Dec d) {
    if (!Fit(d)) throw EBcdOverflowException(QStringLiteral("BCD overflow"));
    if (IsZero(d)) d.neg = false;
    // The decimals count even where the digit string is shorter, so 0.05 gets precision 2; zero
    // without decimals still needs one digit.
    return Pack(d, std::max(1, IntDigits(d) + d.scale));
}

// ---- unsigned digit-string arithmetic ----------------------------------------------------------

int CmpAbs(const std::string& a, const std::string& b) {
    // Needs both strings free of leading zeros: then the longer one is larger, and equal lengths
    // compare as text in numeric order.
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    int c = a.compare(b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

std::string AddAbs(const std::string& a, const std::string& b) {
    std::string r;
    int carry = 0;
    for (int i = int(a.size()) - 1, j = int(b.size()) - 1; i >= 0 || j >= 0 || carry; --i, --j) {
        int s = carry + (i >= 0 ? a[i] - '0' : 0) + (j >= 0 ? b[j] - '0' : 0);
        r += char('0' + s % 10);
        carry = s / 10;
    }
    std::reverse(r.begin(), r.end());
    StripLeading(r);
    return r;
}

// a - b with a >= b.
std::string SubAbs(const std::string& a, const std::string& b) {
    std::string r;
    int borrow = 0;
    for (int i = int(a.size()) - 1, j = int(b.size()) - 1; i >= 0; --i, --j) {
        int s = (a[i] - '0') - borrow - (j >= 0 ? b[j] - '0' : 0);
        borrow = s < 0;
        // s lies between -10 and 9, so adding 10 before the remainder gives a valid digit: 0 - 1 -
        // 9 is -10, which writes 0 and borrows.
        r += char('0' + (s + 10) % 10);
    }
    std::reverse(r.begin(), r.end());
    StripLeading(r);
    return r;
}

std::string MulAbs(const std::string& a, const std::string& b) {
    // Column sums are gathered first and carried afterwards. 12 * 34 gives 0, 3, 10, 8, which the
    // carry pass turns into 0, 4, 0, 8, that is 408.
    std::vector<int> acc(a.size() + b.size(), 0);
    for (int i = int(a.size()) - 1; i >= 0; --i)
        for (int j = int(b.size()) - 1; j >= 0; --j) acc[i + j + 1] += (a[i] - '0') * (b[j] - '0');
    for (int k = int(acc.size()) - 1; k > 0; --k) {
        acc[k - 1] += acc[k] / 10;
        acc[k] %= 10;
    }
    std::string r;
    for (int v : acc) r += char('0' + v);
    StripLeading(r);
    return r;
}

// Long division: quotient of a / b (b != 0), truncated.
std::string DivAbs(const std::string& a, const std::string& b) {
    std::string q, rem = "0";
    for (char c : a) {
        // A zero remainder is replaced, not extended, so that rem keeps the form without leading
        // zeros that CmpAbs needs.
        rem = rem == "0" ? std::string(1, c) : rem + c;
        StripLeading(rem);
        int digit = 0;
        // rem was below b before the new digit came in, so this runs at most 9 times. For 157 / 12
        // the digits are 0, 1, 3.
        while (CmpAbs(rem, b) >= 0) {
            rem = SubAbs(rem, b);
            ++digit;
        }
        q += char('0' + digit);
    }
    StripLeading(q);
    return q;
}

// Going to the larger scale only pads with zeros, so nothing is rounded.
void Align(Dec& a, Dec& b) {
    const int s = std::max(a.scale, b.scale);
    a = Rescale(a, s);
    b = Rescale(b, s);
}

// With unlike signs the smaller magnitude is taken from the larger, as SubAbs requires, and the
// larger one's sign wins: 1.5 + -2.25 aligns to 150 and 225 and gives -0.75.
Dec Add(Dec a, Dec b) {
    Align(a, b);
    Dec r;
    r.scale = a.scale;
    if (a.neg == b.neg) {
        r.digits = AddAbs(a.digits, b.digits);
        r.neg = a.neg;
    } else if (CmpAbs(a.digits, b.digits) >= 0) {
        r.digits = SubAbs(a.digits, b.digits);
        r.neg = a.neg;
    } else {
        r.digits = SubAbs(b.digits, a.digits);
        r.neg = b.neg;
    }
    if (IsZero(r)) r.neg = false;
    return r;
}

int Compare(Dec a, Dec b) {
    if (IsZero(a)) a.neg = false;
    if (IsZero(b)) b.neg = false;
    if (a.neg != b.neg) return a.neg ? -1 : 1;
    Align(a, b);
    int c = CmpAbs(a.digits, b.digits);
    // Between two negative values the larger magnitude is the smaller number.
    return a.neg ? -c : c;
}

// Parses "[+-]digits[sep digits]" (and an exponent when allowed).
bool Parse(const String& text, QChar sep, bool allowExponent, Dec& out) {
    const String s = Trim(text);
    int i = 0, n = int(s.size());
    Dec d;
    d.digits.clear();
    if (i < n && (s[i] == u'+' || s[i] == u'-')) d.neg = s[i++] == u'-';
    auto isDigit = [&](int k) { return k < n && s[k].unicode() >= '0' && s[k].unicode() <= '9'; };
    bool any = false;
    while (isDigit(i)) { d.digits += char(s[i++].unicode()); any = true; }
    if (i < n && s[i] == sep) {
        ++i;
        while (isDigit(i)) { d.digits += char(s[i++].unicode()); ++d.scale; any = true; }
    }
    // Digits on one side of the separator are enough, so "5," and ",5" pass while a lone sign or
    // separator fails.
    if (!any) return false;
    if (allowExponent && i < n && (s[i] == u'e' || s[i] == u'E')) {
        ++i;
        bool eneg = false;
        if (i < n && (s[i] == u'+' || s[i] == u'-')) eneg = s[i++] == u'-';
        if (!isDigit(i)) return false;
        int e = 0;
        // The guard stops e growing past 99999, so a long exponent cannot overflow; its further
        // digits are still consumed.
        while (isDigit(i)) { if (e < 10000) e = e * 10 + (s[i].unicode() - '0'); ++i; }
        d.scale += eneg ? e : -e;
    }
    if (i != n) return false;
    StripLeading(d.digits);
    // An exponent can push the scale below zero, which becomes trailing zeros: 1.5e3 is "15" with
    // scale -2, then "1500" with scale 0.
    if (d.scale < 0) {
        if (!IsZero(d)) d.digits.append(std::size_t(-d.scale), '0');
        d.scale = 0;
    }
    if (IsZero(d)) d.neg = false;
    // Written only on success, so a refused text leaves out as it was.
    out = d;
    return true;
}

}  // namespace

// ---- text ----------------------------------------------------------------------------------------

String BcdToStr(const TBcd& Bcd) { return BcdToStr(Bcd, FormatSettings); }

String BcdToStr(const TBcd& Bcd, const TFormatSettings& AFormatSettings) {
    Dec d = StripTrailingDecimals(FromBcd(Bcd));
    std::string digits = d.digits;
    // Pads until one digit stands before the separator: "5" with scale 2 becomes "005", shown as 0
    // and 05.
    if (int(digits.size()) <= d.scale) digits.insert(0, std::size_t(d.scale - int(digits.size()) + 1), '0');
    String s;
    if (d.neg) s += u'-';
    s += QString::fromLatin1(digits.substr(0, digits.size() - d.scale).c_str());
    if (d.scale > 0) {
        s += AFormatSettings.DecimalSeparator;
        s += QString::fromLatin1(digits.substr(digits.size() - d.scale).c_str());
    }
    return s;
}

String FormatBcd(const String& Format, const TBcd& Bcd) { return FormatBcd(Format, Bcd, FormatSettings); }

String FormatBcd(const String& Format, const TBcd& Bcd, const TFormatSettings& AFormatSettings) {
    const Dec d = FromBcd(Bcd);
    return FormatDecimal(Format, d.neg, d.digits, d.scale, AFormatSettings);
}

bool TryStrToBcd(const String& AValue, TBcd& Bcd) { return TryStrToBcd(AValue, Bcd, FormatSettings); }

bool TryStrToBcd(const String& AValue, TBcd& Bcd, const TFormatSettings& AFormatSettings) {
    Dec d;
    if (!Parse(AValue, AFormatSettings.DecimalSeparator, false, d)) return false;
    // Fitting here turns an overflow into false; ToBcd would throw. Its own Fit then finds nothing
    // left to change.
    if (!Fit(d)) return false;
    Bcd = ToBcd(d);
    return true;
}

TBcd StrToBcd(const String& AValue) { return StrToBcd(AValue, FormatSettings); }

TBcd StrToBcd(const String& AValue, const TFormatSettings& AFormatSettings) {
    Dec d;
    if (!Parse(AValue, AFormatSettings.DecimalSeparator, false, d))
        throw EBcdException(QStringLiteral("'%1' is not a valid BCD value").arg(AValue));
    return ToBcd(d);
}

// ---- numbers -------------------------------------------------------------------------------------

double BcdToDouble(const TBcd& Bcd) {
    Dec d = FromBcd(Bcd);
    // Writing 12.34 as "1234e-2" keeps a decimal point out of the text, so strtod does not depend
    // on the locale's separator.
    std::string text = (d.neg ? "-" : "") + d.digits + "e-" + std::to_string(d.scale);
    return std::strtod(text.c_str(), nullptr);
}

void DoubleToBcd(double Value, TBcd& Bcd) { Bcd = DoubleToBcd(Value); }

TBcd DoubleToBcd(double Value) {
    // NaN and the infinities have no decimal digits to convert.
    if (!std::isfinite(Value)) throw EBcdOverflowException(QStringLiteral("BCD overflow"));
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.14e", Value);  // 15 significant digits
    Dec d;
    Parse(QString::fromLatin1(buf), QChar(u'.'), true, d);
    // 0.1 prints as 1 and fourteen zeros with exponent -1, so it parses to scale 15; stripping
    // brings it back to scale 1.
    return ToBcd(StripTrailingDecimals(d));
}

TBcd IntegerToBcd(Int64 Value) {
    Dec d;
    // Negating as unsigned also gives the lowest Int64 its magnitude, where signed negation would
    // overflow.
    UInt64 mag = Value < 0 ? UInt64(0) - UInt64(Value) : UInt64(Value);
    d.digits = std::to_string(mag);
    d.neg = Value < 0;
    return ToBcd(d);
}

bool CurrToBCD(Currency Curr, TBcd& BCD, int Precision, int Decimals) {
    Dec d;
    const Int64 raw = Curr.Raw();
    d.digits = std::to_string(raw < 0 ? UInt64(0) - UInt64(raw) : UInt64(raw));
    d.neg = raw < 0;
    // A raw Currency counts ten-thousandths: 15000 is 1.5.
    d.scale = 4;
    // Clamping comes before the cast to Word, where a negative argument would wrap to a large
    // number. Decimals above Precision still returns false.
    return NormalizeBcd(ToBcd(d), BCD, Word(std::clamp(Precision, 1, MaxDigits)),
                        Word(std::clamp(Decimals, 0, MaxPlaces)));
}

TBcd CurrToBCD(Currency Curr) {
    TBcd b;
    // The result can be ignored: the defaults leave 28 integer digits, more than a 64-bit raw
    // value can need.
    CurrToBCD(Curr, b);
    return b;
}

bool BCDToCurr(const TBcd& BCD, Currency& Curr) {
    Dec d = FromBcd(BCD);
    Int64 raw;
    // On failure Curr keeps its old value.
    if (!CurrencyDecimalToRaw(d.neg, d.digits, -d.scale, raw)) return false;
    Curr = Currency::FromRaw(raw);
    return true;
}

Currency BcdToCurrency(const TBcd& BCD) {
    Currency c;
    if (!BCDToCurr(BCD, c)) throw EBcdOverflowException(QStringLiteral("BCD overflow"));
    return c;
}

Int64 BcdToInt64(const TBcd& Bcd) {
    Dec d = FromBcd(Bcd);
    // Cutting the decimals off the digits truncates towards zero: -12.99 gives -12.
    std::string ip = int(d.digits.size()) > d.scale ? d.digits.substr(0, d.digits.size() - d.scale) : "0";
    // The negative range reaches one further. This test also keeps ip within 19 digits, so stoull
    // cannot throw.
    const std::string limit = d.neg ? "9223372036854775808" : "9223372036854775807";
    if (CmpAbs(ip, limit) > 0) throw EBcdOverflowException(QStringLiteral("BCD overflow"));
    UInt64 mag = std::stoull(ip);
    return d.neg ? Int64(UInt64(0) - mag) : Int64(mag);
}

// ---- normalising, comparing, arithmetic ---------------------------------------------------------

bool NormalizeBcd(const TBcd& InBcd, TBcd& OutBcd, Word Prec, Word Scale) {
    if (Prec < 1 || Prec > MaxDigits || Scale > Prec || Scale > MaxPlaces) return false;
    Dec d = Rescale(FromBcd(InBcd), Scale);
    // Tested after rounding, since a carry can add an integer digit: with Prec 3 and Scale 1,
    // 99.94 fits as 99.9 but 99.96 becomes 100.0 and is refused.
    if (IntDigits(d) > Prec - Scale) return false;
    OutBcd = Pack(d, Prec);
    return true;
}

int BcdCompare(const TBcd& bcd1, const TBcd& bcd2) { return Compare(FromBcd(bcd1), FromBcd(bcd2)); }

void BcdAdd(const TBcd& bcdIn1, const TBcd& bcdIn2, TBcd& bcdOut) {
    bcdOut = ToBcd(Add(FromBcd(bcdIn1), FromBcd(bcdIn2)));
}

void BcdSubtract(const TBcd& bcdIn1, const TBcd& bcdIn2, TBcd& bcdOut) {
    Dec b = FromBcd(bcdIn2);
    // Subtraction is addition of the negated operand; zero keeps its sign clear.
    if (!IsZero(b)) b.neg = !b.neg;
    bcdOut = ToBcd(Add(FromBcd(bcdIn1), b));
}

void BcdMultiply(const TBcd& bcdIn1, const TBcd& bcdIn2, TBcd& bcdOut) {
    Dec a = FromBcd(bcdIn1), b = FromBcd(bcdIn2), r;
    r.digits = MulAbs(a.digits, b.digits);
    // Scales add up: 1.5 * 0.25 is 15 * 25 = 375 with scale 3. Up to 126 decimals can arise, which
    // ToBcd rounds to fit.
    r.scale = a.scale + b.scale;
    r.neg = a.neg != b.neg && !IsZero(r);
    bcdOut = ToBcd(r);
}

void BcdDivide(const TBcd& Dividend, const TBcd& Divisor, TBcd& bcdOut) {
    Dec a = FromBcd(Dividend), b = FromBcd(Divisor);
    if (IsZero(b)) throw EZeroDivide(QStringLiteral("Division by zero"));
    // a/b = (A * 10^k / B) * 10^-(sa - sb + k); the quotient is taken with 65 decimals (one more
    // than can be kept) and then rounded to fit.
    constexpr int ResultScale = MaxDigits + 1;
    const int k = ResultScale - a.scale + b.scale;  // >= 2 since scales are at most 63
    Dec r;
    // For 1.5 / 0.25, k is 66 and 15 * 10^66 / 25 is 6 * 10^65, which at scale 65 is 6. The
    // truncated remainder cannot affect the rounding, which looks only at the first dropped digit.
    r.digits = DivAbs(a.digits + std::string(std::size_t(k), '0'), b.digits);
    r.scale = ResultScale;
    r.neg = a.neg != b.neg && !IsZero(r);
    if (!Fit(r)) throw EBcdOverflowException(QStringLiteral("BCD overflow"));
    // Stripping follows Fit, so zeros produced by its rounding go too.
    bcdOut = ToBcd(StripTrailingDecimals(r));
}

Word BcdPrecision(const TBcd& Bcd) {
    Dec d = FromBcd(Bcd);
    // Trailing decimal zeros count, so 1.50 has precision 3.
    return Word(std::max(1, IntDigits(d) + d.scale));
}

Word BcdScale(const TBcd& Bcd) { return Word(Bcd.Places()); }

// A sign bit stored on a zero value is ignored.
bool IsBcdNegative(const TBcd& Bcd) { return Bcd.IsNegative() && !IsZero(FromBcd(Bcd)); }

SDELKA_EXCEPTION_DEFINE(EBcdException)
SDELKA_EXCEPTION_DEFINE(EBcdOverflowException)

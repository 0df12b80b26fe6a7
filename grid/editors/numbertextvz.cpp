/*
 * Turns typed text into a number and back into grouped text, and derives an edit format from a
 * display format. The routines work on plain strings and values; those without separator arguments
 * read the process's format settings at each call. Ambiguity has to be tested on the raw text,
 * because cleaning removes the repeated separators that reveal it. Cleaning comes before
 * conversion, since the conversion refuses spaces and grouping characters.
 */
#include "grid/editors/numbertextvz.h"

#include "grid/base/vizevmanagervz.h"
#include "platform/rtl/rtlmath.h"

#include <cmath>

// With ',' as decimal, a space as thousand and '.' as alternative separator, "1.5" becomes "1,5".
// "1.5.2" has two alternatives, so neither counts and the result is "152".
String CleanNumberText(const String& Text, Char DecimalSeparator, Char ThousandSeparator, Char AltSeparator) {
    const bool altCounts = !Text.contains(DecimalSeparator) && Text.count(AltSeparator) == 1;
    String r;
    bool digitSeen = false, signSeen = false, expSeen = false;
    for (Char c : Text) {
        if (c == DecimalSeparator || (altCounts && c == AltSeparator)) {
            // The code limit keeps out digits of other scripts, which isDigit accepts too.
            r += c;
        } else if (c.isDigit() && c.unicode() < 128) {
            digitSeen = true;
            r += c;
        } else if ((c == u'+' || c == u'-') && !digitSeen && !signSeen && !expSeen) {
            signSeen = true;
            r += c;
        } else if ((c == u'E' || c == u'e') && !expSeen) {
            expSeen = true;
            r += c;
        }
    }
    // This matters when the thousand separator is also the alternative one: the loop kept it, and
    // it is grouping here, not a decimal point. With '.' as decimal and ',' for both others,
    // "1,234" gives "1234".
    if (ThousandSeparator != DecimalSeparator) r.remove(ThousandSeparator);
    if (altCounts && AltSeparator != DecimalSeparator && AltSeparator != ThousandSeparator)
        r.replace(AltSeparator, DecimalSeparator);
    return r;
}

String CleanNumberText(const String& Text) {
    return CleanNumberText(Text, FormatSettings.DecimalSeparator, FormatSettings.ThousandSeparator,
                             GetViZevManager()->AltDecimalSeparator());
}

bool NumberTextIsAmbiguousVz(const String& Text, Char DecimalSeparator, Char AltSeparator) {
    const int decimals = static_cast<int>(Text.count(DecimalSeparator));
    if (decimals > 1) return true;
    return decimals == 0 && AltSeparator != DecimalSeparator && Text.count(AltSeparator) > 1;
}

bool NumberTextIsAmbiguousVz(const String& Text) {
    return NumberTextIsAmbiguousVz(Text, FormatSettings.DecimalSeparator, GetViZevManager()->AltDecimalSeparator());
}

// With MinValue 5 and MaxValue 0 only the lower limit holds, so 3 becomes 5. With MinValue 0 and
// MaxValue -5 only the upper one holds. Reversed limits that are both non-zero change nothing.
Extended ClampAndRoundNumberVz(Extended X, Extended MinValue, Extended MaxValue, unsigned DecimalPlaces) {
    if (MinValue != MaxValue) {
        if (MaxValue > MinValue) {
            if (X < MinValue) X = MinValue;
            if (X > MaxValue) X = MaxValue;
        } else if (MaxValue == 0) {
            if (X < MinValue) X = MinValue;
        } else if (MinValue == 0) {
            if (X > MaxValue) X = MaxValue;
        }
    }
    if (DecimalPlaces > 37) return X;
    Extended p = 1;
    for (unsigned i = 0; i < DecimalPlaces; ++i) p *= 10;
    // Beyond a 64-bit integer the scaled value has no fraction left to round (and would not fit).
    if (!(std::fabs(X * p) < 9.2e18)) return X;
    // For 0.125 and two places the scaled value is 12.5, which rounds to the even 12 and gives
    // 0.12.
    return static_cast<Extended>(Round(X * p)) / p;
}

// The loop checks only which characters occur, not their order; TextToFloat judges the structure,
// and an empty text as well.
bool TryNumberTextToFloatVz(const String& Text, Extended& Value) {
    const Char decimal = FormatSettings.DecimalSeparator;
    for (Char c : Text)
        if (!(c == u'+' || c == u'-' || (c.isDigit() && c.unicode() < 128) || c == u'E' || c == u'e' || c == decimal))
            return false;
    if (Text == u"+"_S || Text == u"-"_S) {
        Value = 0;
        return true;
    }
    return TextToFloat(Text.left(127), Value);
}

// "-1234567.89" has start 1 and end 8, so seven digits are grouped, with separators before the
// second and the fifth: "-1,234,567.89". The text must not be grouped already, because old
// separators would be counted as digits.
String InsertThousandSeparatorsVz(const String& Text, bool UseSeparators) {
    if (!UseSeparators) return Text;
    int end = static_cast<int>(Text.size());
    for (int i = 0; i < static_cast<int>(Text.size()); ++i)
        if (Text[i] == FormatSettings.DecimalSeparator || Text[i] == u'E' || Text[i] == u'e') {
            end = i;
            break;
        }
    int start = 0;
    if (end > 0 && (Text[0] == u'+' || Text[0] == u'-')) start = 1;
    const String digits = Text.mid(start, end - start);
    String grouped;
    const int n = static_cast<int>(digits.size());
    for (int i = 0; i < n; ++i) {
        // The test for i > 0 keeps a separator from leading the number when the digit count is a
        // multiple of three, as in "123456".
        if (i > 0 && (n - i) % 3 == 0) grouped += FormatSettings.ThousandSeparator;
        grouped += digits[i];
    }
    return Text.left(start) + grouped + Text.mid(end);
}

String DefaultCurrencyFormatVz() { return u",#."_S + String(FormatSettings.CurrencyDecimals, u'0'); }

String EditFormatFromDisplayFormat(const String& DisplayFormat, bool Currency) {
    if (DisplayFormat.isEmpty() && Currency) return DefaultCurrencyFormatVz();
    String r;
    int droppedZeros = 0;
    bool exponent = false;
    const int n = static_cast<int>(DisplayFormat.size());
    for (int i = 0; i < n; ++i) {
        const Char c = DisplayFormat[i];
        // Later sections of the format are ignored: "#,##0.00;(0)" gives "#,##0.00".
        if (c == u';') break;
        if (c == u'\'' || c == u'"') {
            // Jumping to the closing quote skips placeholders inside quoted text. A quote that is
            // never closed ends the scan with what was gathered so far.
            const int close = static_cast<int>(DisplayFormat.indexOf(c, i + 1));
            if (close < 0) break;
            i = close;
        } else if ((c == u'E' || c == u'e') && i + 1 < n && DisplayFormat[i + 1] == u'+') {
            exponent = true;
            ++i;
        } else if (exponent && c == u'0') {
            // The exponent's digits are not edited.
            exponent = false;
            if (++droppedZeros >= 5) break;
        } else if (c == u'#' || c == u',' || c == u'.' || c == u'0') {
            r += c;
        }
    }
    return r;
}

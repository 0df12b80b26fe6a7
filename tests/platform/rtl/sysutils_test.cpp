/*
 * Pins the string, number and Format routines of the runtime library to exact results, mostly
 * through tables of inputs and expected texts. Expected texts are UTF-8: U and Q convert between
 * them and String, Nb puts in the thousands separator, and Ru supplies the settings that most
 * float tests pass explicitly. Conversion errors are turned into comparable text by
 * ConvertErrorText. Two randomised tests work below the level of text and compare the digits of
 * FloatToDecimal with those printed by the C library. One test changes the global FormatSettings
 * and has to put it back, because calls without explicit settings read that object.
 */
#include "platform/rtl/exceptions.h"
#include "platform/rtl/sysutils.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

// Texts compared as UTF-8 so failures print readably.
std::string U(const String& s) { return s.toStdString(); }
// Decodes explicitly as UTF-8, so Cyrillic literals reach the tested routine as characters and not
// as single bytes.
String Q(const char* utf8) { return QString::fromUtf8(utf8); }

// Kept as a string because U+00A0 takes two bytes in UTF-8 and does not fit into one char.
const char* const NB = "\u00A0";  // the Russian thousands separator
std::string Nb(const std::string& s) {  // "1 234" with the separator written as a blank
    std::string r;
    // Going byte by byte is enough, since a blank's code never occurs inside a multi-byte UTF-8
    // sequence. Each blank is replaced, so a text that also needs a real blank, like the one
    // before the ₽ sign, must add that part outside the call.
    for (char c : s) r += c == ' ' ? std::string(NB) : std::string(1, c);
    return r;
}

// The expectations below rest on what Create gives without arguments: a decimal comma, a no-break
// space between thousands, and the ₽ sign behind the amount after a blank.
TFormatSettings Ru() { return TFormatSettings::Create(); }

// Runs f and returns the EConvertError message, or "<no error>".
template <class F>
std::string ConvertErrorText(F f) {
    // Another exception type is not caught here and fails the running test. A normal return yields
    // a marker text, so a missing exception shows up as a readable mismatch.
    try {
        f();
    } catch (const EConvertError& e) {
        return U(e.Message());
    }
    return "<no error>";
}

// ---- strings ------------------------------------------------------------------------------------

TEST(SysUtilsStrings, CopyPosDeleteInsertAreOneBased) {
    // Index and count are in characters: the six letters of this word take twelve bytes in UTF-8,
    // and counting those would cut a letter in half.
    EXPECT_EQ(U(Copy(Q("Привет"), 2, 3)), "рив");
    EXPECT_EQ(U(Copy("abc", 0, 2)), "ab");    // index below 1 counts from 1
    EXPECT_EQ(U(Copy("abc", 2, 100)), "bc");
    // A start just behind the end and a negative count both give an empty text and no error.
    EXPECT_EQ(U(Copy("abc", 4, 1)), "");
    EXPECT_EQ(U(Copy("abc", 1, -1)), "");
    EXPECT_EQ(U(Copy("abcdef", 3)), "cdef");

    // Positions start at 1, which leaves 0 free for "not found". An empty search text also answers
    // 0.
    EXPECT_EQ(Pos(Q("в"), Q("Привет")), 4);
    EXPECT_EQ(Pos("", "abc"), 0);
    EXPECT_EQ(Pos("x", "abc"), 0);
    // The search includes the start position: from 3 in "banana" the next "a" is at 4. A start
    // behind the end (7) or below 1 finds nothing and is not moved into range.
    EXPECT_EQ(PosEx("a", "banana", 3), 4);
    EXPECT_EQ(PosEx("a", "banana", 7), 0);
    EXPECT_EQ(PosEx("a", "banana", 0), 0);

    String s = "abcdef";
    Delete(s, 2, 3);
    EXPECT_EQ(U(s), "aef");
    s = "abcdef";
    // Unlike Copy, Delete does not move an index below 1 up to 1: the text stays as it was. A
    // count that is too large just stops at the end.
    Delete(s, 0, 2);
    EXPECT_EQ(U(s), "abcdef");
    Delete(s, 5, 100);
    EXPECT_EQ(U(s), "abcd");
    // The text has four characters by now, so index 5 lies behind its end and nothing is removed.
    Delete(s, 5, 1);
    EXPECT_EQ(U(s), "abcd");

    s = "abc";
    Insert("XY", s, 2);
    EXPECT_EQ(U(s), "aXYbc");
    // Insert moves an index outside the text to the nearer end: 100 appends and 0 puts the new
    // text in front.
    Insert("!", s, 100);
    EXPECT_EQ(U(s), "aXYbc!");
    Insert(">", s, 0);
    EXPECT_EQ(U(s), ">aXYbc!");
}

TEST(SysUtilsStrings, TrimRemovesControlCharactersButNotNoBreakSpace) {
    EXPECT_EQ(U(Trim(Q("\t  a b \r\n"))), "a b");
    EXPECT_EQ(U(TrimLeft(Q("\x01 a "))), "a ");
    EXPECT_EQ(U(TrimRight(Q(" a \x1F"))), " a");
    // QString::trimmed would not do as an implementation: it counts U+00A0 as white space and
    // would strip it, while leaving \x01 and \x1F in place.
    EXPECT_EQ(U(Trim(Q("\u00A0a\u00A0"))), "\u00A0a\u00A0");
    EXPECT_EQ(U(Trim("   ")), "");
}

TEST(SysUtilsStrings, CaseMapping) {
    // The plain pair maps ASCII letters and leaves Cyrillic alone; the Ansi pair maps both. The
    // letter ё is worth its own check because its code lies outside the unbroken range а to я.
    EXPECT_EQ(U(UpperCase(Q("abcЖж"))), "ABCЖж");
    EXPECT_EQ(U(LowerCase(Q("ABCЖж"))), "abcЖж");
    EXPECT_EQ(U(AnsiUpperCase(Q("абвёж abc"))), "АБВЁЖ ABC");
    EXPECT_EQ(U(AnsiLowerCase(Q("ЁЛКА"))), "ёлка");
}

TEST(SysUtilsStrings, OrdinalComparison) {
    EXPECT_GT(CompareStr("a", "B"), 0);  // code units: 'a' > 'B'
    EXPECT_LT(CompareText("a", "B"), 0);
    EXPECT_GT(CompareText("_", "a"), 0);  // letters fold to upper case: '_' > 'A'
    EXPECT_EQ(CompareText("abc", "ABC"), 0);
    EXPECT_TRUE(SameText("Hello", "hELLO"));
    EXPECT_FALSE(SameText(Q("Ж"), Q("ж")));  // ASCII only
    EXPECT_LT(CompareStr("ab", "abc"), 0);
}

TEST(SysUtilsStrings, RussianCollation) {
    // ё sorts with е, not after я as its code does.
    EXPECT_GT(CompareStr(Q("ёлка"), Q("ель")), 0);
    EXPECT_LT(AnsiCompareText(Q("ёлка"), Q("ель")), 0);
    EXPECT_LT(AnsiCompareStr(Q("ё"), Q("ж")), 0);
    EXPECT_LT(AnsiCompareStr("a", "B"), 0);
    EXPECT_LT(AnsiCompareStr(Q("а"), Q("А")), 0);  // lower case first
    EXPECT_NE(AnsiCompareStr(Q("Привет"), Q("привет")), 0);
    EXPECT_EQ(AnsiCompareText(Q("Привет"), Q("ПРИВЕТ")), 0);
    EXPECT_TRUE(AnsiSameText(Q("Ёлка"), Q("ёЛКА")));
    // Sorting next to each other does not make ё and е equal: ignoring case still keeps the two
    // letters apart.
    EXPECT_FALSE(AnsiSameText(Q("ёж"), Q("еж")));
    EXPECT_FALSE(AnsiSameStr(Q("Ёж"), Q("ёж")));
    EXPECT_GT(AnsiCompareText(Q("ЯБЛОКО"), Q("арбуз")), 0);

    QStringList words{Q("яблоко"), Q("Арбуз"), Q("ёж"), Q("еда"), Q("Жук"), Q("вишня")};
    // std::sort needs a strict ordering, so the predicate asks for "less than zero"; accepting
    // zero as well would break its contract for equal texts.
    std::sort(words.begin(), words.end(), [](const String& a, const String& b) { return AnsiCompareText(a, b) < 0; });
    EXPECT_EQ(U(words.join(',')), "Арбуз,вишня,еда,ёж,Жук,яблоко");
}

TEST(SysUtilsStrings, WordSortOrder) {
    // s1 < s2 by both comparisons (case-sensitive and not), and the reverse answers the opposite.
    struct { const char* s1; const char* s2; } less[] = {
        {"Zeta", "Альфа"}, {"alpha", "Zeta"}, {"zzz", "ааа"}, {"Петрова", "Петров-Водкин"},
        {"coop", "co-op"}, {"co-op", "coopa"}, {"Д-240", "Д-241"}, {"Д240", "Д-240"}, {"Д-240", "Д241"},
        {"Д-240а", "ДТ-75"}, {"O'Neil", "Oneill"}, {"Oneil", "O'Neil"}, {"еда", "ёж"}, {"ёлка", "ель"},
        {"е", "ё"}, {"ёж", "жук"}, {"ѐ", "ж"}, {"1", "a"}, {"10a", "9"}, {" x", "!x"}, {"!", "0"},
        {"a", "b"}, {"resume", "résumé"}, {"résumé", "resumes"}, {"и", "й"}, {"й", "к"},
        {"Иванов", "Иванова"}, {"Иванов Пётр", "Иванова"}, {"ь", "э"}, {"", "-"}, {"", "a"},
        {"ab-c", "abc-"}, {"a'b", "a-b"},
    };
    // Hyphens and apostrophes count only when the other characters tie, which gives the order
    // coop, co-op, coopa. Петрова precedes Петров-Водкин because, with the hyphen skipped, а is
    // compared with В. Accents break ties in the same way: resume, résumé, resumes. A blank does
    // count, so Иванов Пётр comes before Иванова.
    for (const auto& c : less) {
        const String a = Q(c.s1), b = Q(c.s2);
        EXPECT_LT(AnsiCompareText(a, b), 0) << c.s1 << " < " << c.s2;
        // The swapped call guards against a comparison whose sign depends on argument order, which
        // would make sorting unpredictable.
        EXPECT_GT(AnsiCompareText(b, a), 0) << c.s2 << " > " << c.s1;
        EXPECT_LT(AnsiCompareStr(a, b), 0) << c.s1 << " < " << c.s2;
        EXPECT_GT(AnsiCompareStr(b, a), 0) << c.s2 << " > " << c.s1;
    }
    // Case: ignored by the text comparison, lower case first in the other; letters decide first.
    struct { const char* s1; const char* s2; } caseOnly[] = {
        {"abc", "ABC"}, {"иванов", "Иванов"}, {"ёлка", "Ёлка"}, {"д-240", "Д-240"}, {"résumé", "RÉSUMÉ"},
    };
    // These pairs differ in case alone, so the text comparison must give exactly zero, while the
    // case-sensitive one must still order them, and consistently in both directions.
    for (const auto& c : caseOnly) {
        EXPECT_EQ(AnsiCompareText(Q(c.s1), Q(c.s2)), 0) << c.s1;
        EXPECT_LT(AnsiCompareStr(Q(c.s1), Q(c.s2)), 0) << c.s1;
        EXPECT_GT(AnsiCompareStr(Q(c.s2), Q(c.s1)), 0) << c.s2;
    }
    EXPECT_LT(AnsiCompareStr(Q("Ab"), Q("ac")), 0);  // the letter outranks the case before it
    EXPECT_LT(AnsiCompareText(Q("Ёж"), Q("ежи")), 0);
    // Texts that differ are never equal by the case-sensitive comparison.
    EXPECT_NE(AnsiCompareStr(Q("a\u00A0b"), Q("a b")), 0);
    EXPECT_EQ(AnsiCompareStr(Q("Д-240"), Q("Д-240")), 0);

    QStringList names{Q("Петров-Водкин"), Q("Zeta"), Q("Петрова"), Q("alpha"), Q("Петров"), Q("Ёлкин"),
                      Q("Елисеев"), Q("Д-240"), Q("ДТ-75"), Q("Альфа"), Q("D-240"), Q("Ельцов")};
    // The expected list combines the rules: Latin goes before Cyrillic, and Д-240 before ДТ-75
    // since a digit precedes a letter once the hyphen is skipped. Елисеев, Ёлкин, Ельцов are
    // ordered by their third letters и, к, ь, as Ё first counts as Е.
    std::sort(names.begin(), names.end(), [](const String& a, const String& b) { return AnsiCompareText(a, b) < 0; });
    EXPECT_EQ(U(names.join(',')),
              "alpha,D-240,Zeta,Альфа,Д-240,ДТ-75,Елисеев,Ёлкин,Ельцов,Петров,Петрова,Петров-Водкин");
}

TEST(SysUtilsStrings, Quoting) {
    EXPECT_EQ(U(QuotedStr("it's")), "'it''s'");
    EXPECT_EQ(U(QuotedStr("")), "''");
    EXPECT_EQ(U(AnsiQuotedStr("a\"b", u'"')), "\"a\"\"b\"");

    String src = "'it''s' rest";
    // The source is passed by reference and moves on behind the closing quote, so a caller can go
    // on parsing the rest. A text that does not begin with the quote gives an empty result and is
    // not consumed.
    EXPECT_EQ(U(AnsiExtractQuotedStr(src, u'\'')), "it's");
    EXPECT_EQ(U(src), " rest");
    src = "abc";
    EXPECT_EQ(U(AnsiExtractQuotedStr(src, u'\'')), "");
    EXPECT_EQ(U(src), "abc");
    src = "'open";
    // Without a closing quote the whole rest is taken and the source ends up empty.
    EXPECT_EQ(U(AnsiExtractQuotedStr(src, u'\'')), "open");
    EXPECT_EQ(U(src), "");

    struct { const char* in; const char* out; } cases[] = {
        {"'abc'", "abc"}, {"abc", "abc"}, {"'abc", "'abc"}, {"''", ""}, {"", ""},
        {"'a''b'", "a'b"}, {"'ab'c", "ab"},  // the framework keeps the quoted head here
    };
    // An unclosed quote is handled differently from AnsiExtractQuotedStr: "'abc" comes back
    // unchanged with its quote, where the extracting routine would return abc.
    for (const auto& c : cases) EXPECT_EQ(U(AnsiDequotedStr(c.in, u'\'')), c.out) << c.in;
}

TEST(SysUtilsStrings, StringReplaceAndStringOfChar) {
    EXPECT_EQ(U(StringReplace("a-b-c", "-", "+")), "a+b-c");
    EXPECT_EQ(U(StringReplace("a-b-c", "-", "+", {rfReplaceAll})), "a+b+c");
    // Without rfIgnoreCase the two words in other cases stay, and only the last one is replaced.
    EXPECT_EQ(U(StringReplace(Q("Привет ПРИВЕТ привет"), Q("привет"), "x", {rfReplaceAll})), "Привет ПРИВЕТ x");
    EXPECT_EQ(U(StringReplace(Q("Привет ПРИВЕТ"), Q("привет"), "x", {rfReplaceAll, rfIgnoreCase})), "x x");
    EXPECT_EQ(U(StringReplace("aa", "a", "aa", {rfReplaceAll})), "aaaa");  // no rescanning of the new text
    // An empty search text must return the input as it is; a plain search loop would match it at
    // each position without ever advancing.
    EXPECT_EQ(U(StringReplace("abc", "", "x", {rfReplaceAll})), "abc");
    EXPECT_EQ(U(StringOfChar(u'-', 3)), "---");
    EXPECT_EQ(U(StringOfChar(u'-', 0)), "");
    EXPECT_EQ(U(StringOfChar(u'-', -2)), "");
}

// ---- integers -----------------------------------------------------------------------------------

TEST(SysUtilsIntegers, ToText) {
    EXPECT_EQ(U(IntToStr(-5)), "-5");
    EXPECT_EQ(U(IntToStr(Int64(1) << 40)), "1099511627776");
    // This value has no positive counterpart in Int64, so a conversion that negates first and
    // prints afterwards would overflow here.
    EXPECT_EQ(U(IntToStr(std::numeric_limits<Int64>::min())), "-9223372036854775808");
    EXPECT_EQ(U(IntToStr(qint64(-3))), "-3");
    // The unsigned overloads must not read the top bit as a sign, or this value would print as -1.
    EXPECT_EQ(U(IntToStr(4294967295u)), "4294967295");
    EXPECT_EQ(U(IntToStr(std::numeric_limits<UInt64>::max())), "18446744073709551615");
    // The second argument is a minimum: 255 is padded to 00FF, but -1 with 2 still shows eight
    // digits. The full length follows the argument's type, eight digits for a 32-bit value and
    // sixteen for Int64.
    EXPECT_EQ(U(IntToHex(255, 4)), "00FF");
    EXPECT_EQ(U(IntToHex(0, 0)), "0");
    EXPECT_EQ(U(IntToHex(-1, 2)), "FFFFFFFF");
    EXPECT_EQ(U(IntToHex(Int64(-1), 0)), "FFFFFFFFFFFFFFFF");
    // By default the result is numeric, with -1 for true; passing true as the second argument asks
    // for words.
    EXPECT_EQ(U(BoolToStr(true)), "-1");
    EXPECT_EQ(U(BoolToStr(false, true)), "False");
}

TEST(SysUtilsIntegers, StrToIntAcceptsDecimalAndHex) {
    struct { const char* in; Integer out; } ok[] = {
        {"123", 123}, {" 42", 42}, {"-17", -17}, {"+8", 8}, {"$1F", 31}, {"0x1f", 31}, {"-$10", -16},
        {"$FFFFFFFF", -1}, {"2147483647", 2147483647}, {"-2147483648", std::numeric_limits<Integer>::min()},
        {"007", 7},
    };
    // Hexadecimal input fills the 32 bits directly, so $FFFFFFFF reads as -1, while a minus in
    // front negates the value read: -$10 gives -16. Leading zeros do not switch to octal.
    for (const auto& c : ok) EXPECT_EQ(StrToInt(c.in), c.out) << c.in;

    // The list holds the nearest values outside the decimal range on both sides and a hexadecimal
    // number of 33 bits. A leading blank is accepted above, yet a trailing one is refused here.
    for (const char* bad : {"", " ", "12 ", "2147483648", "-2147483649", "1.5", "abc", "$", "-", "0x", "$100000000", "1 000"}) {
        EXPECT_EQ(ConvertErrorText([&] { StrToInt(bad); }), "'" + std::string(bad) + "' is not a valid integer value") << bad;
        // The value 99 is a marker: it must still be there after a failure, so callers can put
        // their default into the variable beforehand.
        Integer v = 99;
        EXPECT_FALSE(TryStrToInt(bad, v)) << bad;
        EXPECT_EQ(v, 99) << bad;
    }
    EXPECT_EQ(StrToIntDef("x", 5), 5);

    EXPECT_EQ(StrToInt64("9223372036854775807"), std::numeric_limits<Int64>::max());
    EXPECT_EQ(StrToInt64("-9223372036854775808"), std::numeric_limits<Int64>::min());
    // The same bit-pattern reading as for 32 bits, here with sixteen digits.
    EXPECT_EQ(StrToInt64("$FFFFFFFFFFFFFFFF"), -1);
    EXPECT_EQ(StrToInt64("4294967296"), Int64(1) << 32);
    // One more than the largest Int64, so the default is returned and the value does not wrap to a
    // negative number.
    EXPECT_EQ(StrToInt64Def("9223372036854775808", 3), 3);
}

TEST(SysUtilsIntegers, StrToBool) {
    // Words are accepted in either case, and numbers as well: 0 is false, -1 is true. Other words
    // such as "yes" raise the conversion error.
    EXPECT_TRUE(StrToBool("true"));
    EXPECT_FALSE(StrToBool("FALSE"));
    EXPECT_FALSE(StrToBool("0"));
    EXPECT_TRUE(StrToBool("-1"));
    EXPECT_EQ(ConvertErrorText([] { StrToBool("yes"); }), "'yes' is not a valid boolean value");
    EXPECT_TRUE(StrToBoolDef("?", true));
}

// ---- FloatToStr / FloatToStrF -------------------------------------------------------------------

TEST(SysUtilsFloat, FloatToStrGeneralFormat) {
    const auto ru = Ru();
    struct { Extended v; const char* out; } cases[] = {
        {0.1 + 0.2, "0,3"},
        {1e15, "1E15"},
        {999999999999999.0, "999999999999999"},
        {123456789012345678.0, "1,23456789012346E17"},
        {0.0001, "0,0001"},
        {0.00001, "1E-5"},
        {0.00012345, "0,00012345"},
        {-1.5, "-1,5"},
        {0.0, "0"},
        {-0.0, "0"},
        {1.0 / 3, "0,333333333333333"},
        {2.0 / 3, "0,666666666666667"},
        {100, "100"},
        {123.456, "123,456"},
        {1e-300, "1E-300"},
        {1.7976931348623157e308, "1,79769313486232E308"},
        {-2.5e-7, "-2,5E-7"},
        {std::numeric_limits<Extended>::infinity(), "INF"},
        {-std::numeric_limits<Extended>::infinity(), "-INF"},
        {std::numeric_limits<Extended>::quiet_NaN(), "NAN"},
    };
    // The value is shown with at most fifteen significant digits and without trailing zeros. The
    // double sum 0.1 + 0.2 is slightly above 0.3, about 4e-17, and so prints as 0,3. Exponent
    // notation starts at 1E15 and below 0,0001: 999999999999999 and 0,0001 are the last plain
    // forms.
    for (const auto& c : cases) EXPECT_EQ(U(FloatToStr(c.v, ru)), c.out) << static_cast<double>(c.v);
    EXPECT_EQ(U(FloatToStr(1.5L, TFormatSettings::Invariant())), "1.5");
}

TEST(SysUtilsFloat, FloatToStrUsesGlobalSettings) {
    // The copy is put back by hand below. The checks in between are EXPECT and not ASSERT, so a
    // failure does not return early and leave the point as separator for later tests.
    const TFormatSettings saved = FormatSettings;
    FormatSettings.DecimalSeparator = u'.';
    EXPECT_EQ(U(FloatToStr(2.25)), "2.25");
    EXPECT_EQ(U(FormatFloat("0.0", 2.25)), "2.3");
    FormatSettings = saved;
    EXPECT_EQ(U(FloatToStr(2.25)), "2,25");
}

TEST(SysUtilsFloat, FloatToStrF) {
    const auto ru = Ru();
    struct { Extended v; TFloatFormat f; int prec, digits; std::string out; } cases[] = {
        {1234.5, ffExponent, 4, 2, "1,235E+03"},
        {1, ffExponent, 4, 2, "1,000E+00"},
        {0, ffExponent, 3, 2, "0,00E+00"},
        {-0.000123, ffExponent, 2, 0, "-1,2E-4"},
        {1234.5, ffGeneral, 3, 0, "1,23E3"},
        {0.00001234, ffGeneral, 15, 2, "1,234E-05"},
        {1234567.891, ffFixed, 15, 2, "1234567,89"},
        {1234567.891, ffNumber, 15, 2, Nb("1 234 567,89")},
        {-1234567.891, ffNumber, 15, 0, Nb("-1 234 568")},
        {0.125, ffFixed, 15, 2, "0,13"},    // exact tie: half away from zero
        {-0.125, ffFixed, 15, 2, "-0,13"},
        {2.5, ffFixed, 15, 0, "3"},
        {-0.001, ffFixed, 15, 2, "0,00"},   // never "-0,00"
        {0.5, ffFixed, 15, 3, "0,500"},
        {1e20, ffFixed, 15, 2, "1E20"},     // more integer digits than the precision
        {123.456, ffFixed, 4, 2, "123,50"},  // precision caps the significant digits
        {999.999, ffNumber, 15, 2, Nb("1 000,00")},
        {1234.5, ffCurrency, 15, 2, Nb("1 234,50") + " ₽"},
        {-1234.5, ffCurrency, 15, 2, Nb("-1 234,50") + " ₽"},
        {0.004, ffCurrency, 15, 2, "0,00 ₽"},
    };
    // The precision limits significant digits in all formats. The other number means decimals for
    // fixed, number and currency output, but the least count of exponent digits for ffExponent and
    // ffGeneral: 0.00001234 with 2 ends in E-05. With precision 4, 123.456 is first cut to 123.5
    // and then padded to 123,50.
    for (const auto& c : cases)
        EXPECT_EQ(U(FloatToStrF(c.v, c.f, c.prec, c.digits, ru)), c.out) << static_cast<double>(c.v) << " format " << c.f;
}

TEST(SysUtilsFloat, CurrencyFormatsFollowSettings) {
    // A local copy, so the separators and currency formats set here do not reach other tests.
    auto fs = Ru();
    fs.CurrencyString = "$";
    fs.ThousandSeparator = u',';
    fs.DecimalSeparator = u'.';
    const char* pos[] = {"$1,234.50", "1,234.50$", "$ 1,234.50", "1,234.50 $"};
    // The position in the array is the CurrencyFormat value: 0 and 1 put the symbol before or
    // behind the amount, 2 and 3 do the same with a blank between.
    for (int i = 0; i < 4; ++i) {
        fs.CurrencyFormat = static_cast<Byte>(i);
        EXPECT_EQ(U(FloatToStrF(1234.5, ffCurrency, 15, 2, fs)), pos[i]) << i;
    }
    const char* neg[] = {"($1.50)", "-$1.50", "$-1.50", "$1.50-", "(1.50$)", "-1.50$", "1.50-$", "1.50$-",
                         "-1.50 $", "-$ 1.50", "1.50 $-", "$ 1.50-", "$ -1.50", "1.50- $", "($ 1.50)", "(1.50 $)"};
    // Here too the position is the setting's value, so the entries must not be reordered: 0 means
    // brackets with the symbol in front, 5 a leading minus with the symbol behind.
    for (int i = 0; i < 16; ++i) {
        fs.NegCurrFormat = static_cast<Byte>(i);
        EXPECT_EQ(U(FloatToStrF(-1.5, ffCurrency, 15, 2, fs)), neg[i]) << i;
    }
}

// The C library's eighteen correctly rounded digits of |D| (trailing zeros kept) and the exponent
// of the value as 0.digits * 10^Exp; Text is the C library's own text of them.
std::string LibraryDigits(double D, int& Exp, std::string& Text) {
    char Buf[64];
    // One digit before the point and seventeen after it make eighteen. Widening a double to long
    // double is exact, so these are the digits of D itself. The copying loop skips only '.', so
    // the C numeric locale must use a point.
    std::snprintf(Buf, sizeof Buf, "%.17Le", std::fabs(static_cast<long double>(D)));
    Text = Buf;
    std::string Digits;
    const char* P = Buf;
    for (; *P != 'e'; ++P)
        if (*P != '.') Digits += *P;
    // printf puts one digit before the point, whereas the wanted form is 0.digits, so the exponent
    // is one higher: 1234.5 prints as 1.2345...e+03 and gives 4.
    Exp = std::atoi(P + 1) + 1;
    return Digits;
}

// Doubles take a quicker road to their digits than long doubles; both must give the C library's
// correctly rounded eighteen digits, whatever the magnitude and wherever the rounding stops.
TEST(SysUtilsFloat, FloatToDecimalOfDoublesAgreesWithTheCLibrary) {
    // A fixed seed gives the same values on each run, so a failure can be repeated.
    std::mt19937_64 Random(46);
    std::vector<double> Values = {1.005, 0.1, 1e-310, 5e-324, 1.7976931348623157e308, 123456789012345678.0,
                                  99999999999999999.0, 0.999999999999999999, 1234.5678, 2.5, 0.5};
    for (int i = 0; i < 20000; ++i) {
        // Reading random bits as a double spreads the values over the whole exponent range, from
        // subnormals to the largest. Infinities, NaN and zero have no digits to compare and are
        // left out.
        const std::uint64_t Bits = Random();
        double D;
        std::memcpy(&D, &Bits, sizeof D);
        if (std::isfinite(D) && D != 0) Values.push_back(D);
        // Adding 1 keeps zero out, so the amounts run from 0.01 to 1000000.00 in whole hundredths.
        Values.push_back(double(Random() % 100000000 + 1) / 100);  // money-like values
    }
    for (const double D : Values) {
        int Exp = 0;
        std::string Buf;
        // The library text keeps its trailing zeros while TFloatRec drops them, so they are
        // stripped before comparing.
        std::string Digits = LibraryDigits(D, Exp, Buf);
        while (!Digits.empty() && Digits.back() == '0') Digits.pop_back();
        TFloatRec R;
        // With 9999 decimals the decimal limit never takes effect, even for 5e-324, and the
        // eighteen digits of precision alone decide where rounding stops.
        FloatToDecimal(R, D, 18, 9999);
        ASSERT_EQ(std::string(R.Digits), Digits) << Buf;
        ASSERT_EQ(R.Exponent, Exp) << Buf;
        ASSERT_EQ(R.Negative, std::signbit(D)) << Buf;
    }
}

// Rounded to fewer digits (a mask's decimals, a precision), a double takes its digits from the
// shortest ones that read back as it where they round alike: the result is still the C library's
// eighteen digits rounded half away from zero, also on values whose shortest digits end in a five
// (1.005, 2.675, 0.125) and where the digits kept reach the sixteenth.
TEST(SysUtilsFloat, FloatToDecimalRoundsAsItsEighteenDigitsDo) {
    std::mt19937_64 Random(98);
    std::vector<double> Values = {1.005, 2.675, 0.125, 1.15, 0.5, 2.5, 0.045, 1e15 + 0.5, 123456789.125,
                                  999999.995, 0.0049999999999999, 9.9996, 1e-5, 5e-7, 4503599627370496.5};
    for (int i = 0; i < 20000; ++i) {
        // This draw can be zero. The digits are then all stripped, and the exponent and sign are
        // not compared below.
        Values.push_back(double(Random() % 10000000000ull) / 1000);  // amounts of three decimals: halves of cents
        Values.push_back(double(Random() % 100000000 + 1) / 100);
        const std::uint64_t Bits = Random();
        double D;
        std::memcpy(&D, &Bits, sizeof D);
        if (std::isfinite(D) && D != 0 && std::fabs(D) < 1e30 && std::fabs(D) > 1e-30) Values.push_back(D);
    }
    // Each pair is a precision and a number of decimals. 9999 leaves the limit to the precision,
    // 18 leaves it mostly to the decimals, and {4, 2} lets either one take effect depending on the
    // magnitude.
    const std::pair<int, int> Roundings[] = {{18, 0}, {18, 2}, {18, 3}, {15, 9999}, {18, 12}, {7, 9999},
                                             {4, 2},  {1, 9999}, {16, 9999}, {18, 14}};
    for (const double V : Values)
        for (const double D : {V, -V}) {
            // Both signs go through the same expectation, because rounding half away from zero
            // must give the same digits for V and -V.
            int Exp = 0;
            std::string Buf;
            const std::string Digits = LibraryDigits(D, Exp, Buf);
            for (const auto& [Precision, Decimals] : Roundings) {
                // the eighteen digits rounded half away from zero to the digits kept
                const int Kept = std::min(Exp + Decimals, Precision);
                std::string Want = Digits;
                int WantExp = Exp;
                // Below zero even the first digit stands behind the place that decides the
                // rounding, so nothing can round up and the result is empty. Zero is different:
                // 0.005 still rounds up to 0.01.
                if (Kept < 0) {
                    Want.clear();
                } else if (Kept < int(Want.size())) {
                    // The first dropped digit must be read before the string is shortened. It
                    // decides alone, since half and anything above it both go away from zero.
                    const bool Up = Want[size_t(Kept)] >= '5';
                    Want.resize(size_t(Kept));
                    if (Up) {
                        // Carries through trailing nines, turning each into a zero, until a digit
                        // below nine takes the extra one. If there is none, k ends at -1.
                        int k = Kept - 1;
                        while (k >= 0 && Want[size_t(k)] == '9') Want[size_t(k--)] = '0';
                        if (k >= 0) {
                            ++Want[size_t(k)];
                        } else {
                            // All kept digits were nines. 9.9996 kept to four digits goes from
                            // 9999 to 0000, then 10000, then 1000 after the pop, and the exponent
                            // rises from 1 to 2, which reads 10.00. When no digit was kept, the
                            // pop removes the new 1 again, so it is put back.
                            Want.insert(Want.begin(), '1');
                            Want.pop_back();
                            if (Want.empty()) Want = "1";
                            ++WantExp;
                        }
                    }
                }
                while (!Want.empty() && Want.back() == '0') Want.pop_back();
                TFloatRec R;
                FloatToDecimal(R, D, Precision, Decimals);
                ASSERT_EQ(std::string(R.Digits), Want) << Buf << " precision " << Precision << " decimals " << Decimals;
                // A value rounded to zero has no digits, and its exponent and sign then carry no
                // meaning: the result for a negative input is not marked negative.
                if (!Want.empty()) {
                    ASSERT_EQ(R.Exponent, WantExp) << Buf << " precision " << Precision << " decimals " << Decimals;
                    ASSERT_EQ(R.Negative, D < 0) << Buf;
                }
            }
        }
}

TEST(SysUtilsFloat, FloatToDecimalRoundsFromEighteenDigits) {
    TFloatRec r;
    FloatToDecimal(r, 1.005, 18, 2);  // the double is 1.00499999999999989...
    // The third decimal is a 4, so the value becomes 1.00; its zeros are dropped, and 0.1 * 10^1
    // is 1.
    EXPECT_STREQ(r.Digits, "1");
    EXPECT_EQ(r.Exponent, 1);
    FloatToDecimal(r, 9.9996, 4, 9999);
    EXPECT_STREQ(r.Digits, "1");
    EXPECT_EQ(r.Exponent, 2);
    // Rounding leaves nothing, and the sign goes with it. This is what keeps "-0,00" out of the
    // formatted texts.
    FloatToDecimal(r, -0.0049, 18, 2);
    EXPECT_STREQ(r.Digits, "");
    EXPECT_FALSE(r.Negative);
    FloatToDecimal(r, -0.005, 18, 2);  // 0.005000000000000000104 in binary
    EXPECT_STREQ(r.Digits, "1");
    EXPECT_EQ(r.Exponent, -1);
    EXPECT_TRUE(r.Negative);
    // The raw value counts ten-thousandths. It is rounded on the integer, with no floating-point
    // step that could shift a tie.
    CurrToDecimal(r, 12345678, 2);  // 1234.5678
    EXPECT_STREQ(r.Digits, "123457");
    EXPECT_EQ(r.Exponent, 4);
    // All nineteen digits must survive, one more than the floating-point tests ask for. The point
    // belongs after fifteen of them, giving 922337203685477.5808.
    CurrToDecimal(r, std::numeric_limits<Int64>::min(), 4);
    EXPECT_STREQ(r.Digits, "9223372036854775808");
    EXPECT_EQ(r.Exponent, 15);
}

// ---- FormatFloat ---------------------------------------------------------------------------------

TEST(SysUtilsFormatFloat, Masks) {
    // A 0 always shows a digit and a # only a significant one, so "#.##" turns 0.5 into ",5" and 0
    // into an empty text. A comma anywhere among the placeholders switches grouping on. Surplus
    // integer digits go out at the first placeholder and literals keep their place counted from
    // the right: "0-00" makes 123-45 of 12345.
    const auto ru = Ru();
    struct { const char* mask; Extended v; std::string out; } cases[] = {
        {"0.00", 1234.5, "1234,50"},
        {"#,##0.00", 1234567.891, Nb("1 234 567,89")},
        {"#,##0.00", -1234.5, Nb("-1 234,50")},
        {"#,##0", 999.5, Nb("1 000")},
        {"#,##0", 12, "12"},
        {",0", 1234567, Nb("1 234 567")},
        {"0.##", 1, "1"},
        {"0.##", 1.5, "1,5"},
        {"0.##", 1.005, "1"},
        {"0.00", 1.005, "1,00"},     // binary value below the tie
        {"0.00", 0.125, "0,13"},     // exact tie: away from zero
        {"0.00", -0.125, "-0,13"},
        {"0.00", 2.675, "2,67"},
        {"0", 0.5, "1"},
        {"0", 1.5, "2"},
        {"0", 2.5, "3"},
        {"0", -2.5, "-3"},
        {"0", -0.4, "0"},            // no "-0"
        {"0.000", -0.0004, "0,000"},
        {"#.##", 0.5, ",5"},
        {"#.##", 0, ""},
        {"0.#0", 1.5, "1,50"},       // placeholders up to the last 0 always show
        {"#0.0#", 0.25, "0,25"},
        {"00000", 42, "00042"},
        {"0-00", 12345, "123-45"},
        {"0.", 3.7, "4"},
        {"\"$\"#,##0.00", 1234.5, Nb("$1 234,50")},
        {"'Итого: '0.00' руб.'", 5, "Итого: 5,00 руб."},
        {"'Итого: '0.00", -5, "-Итого: 5,00"},  // the minus of a one-section mask leads the text
        {"0 '#0.0'", 7, "7 #0.0"},
        {"0", 1e20, "1E20"},         // too many digits for a mask: general format
        {"", 1.5, "1,5"},
        {"0.00", std::numeric_limits<Extended>::infinity(), "INF"},
    };
    // Ties are judged on the binary value: 2.675 is stored slightly below that number and gives
    // 2,67, while 0.125 is exact and goes up to 0,13.
    for (const auto& c : cases)
        EXPECT_EQ(U(FormatFloat(Q(c.mask), c.v, ru)), c.out) << c.mask << " / " << static_cast<double>(c.v);
    // Comma and point in a mask are fixed symbols; the characters written come from the settings,
    // so one mask serves both conventions.
    EXPECT_EQ(U(FormatFloat("#,##0.00", 1234.5, TFormatSettings::Invariant())), "1,234.50");
}

TEST(SysUtilsFormatFloat, Sections) {
    // The sections stand for positive, negative and zero. The negative one receives the value
    // without its sign and must write its own, here as brackets. The choice is made after
    // rounding, which is why -0.01 with one decimal counts as zero.
    const auto ru = Ru();
    struct { const char* mask; Extended v; const char* out; } cases[] = {
        {"0.0;(0.0);'ноль'", 1.25, "1,3"},
        {"0.0;(0.0);'ноль'", -1.25, "(1,3)"},
        {"0.0;(0.0);'ноль'", 0, "ноль"},
        {"0.0;(0.0);'ноль'", -0.01, "ноль"},  // rounds to zero: the zero section
        {"0.0;(0.0)", -0.01, "0,0"},           // no zero section: the first, without minus
        {"0.0;;'ноль'", -2, "-2,0"},           // empty negative section: the first with minus
        {"0.0;(0.0);", 0, "0,0"},              // empty zero section: the first
        {"'a;b' 0;-0", -3, "-3"},              // ';' inside quotes does not split
        {"'a;b' 0;-0", 3, "a;b 3"},
    };
    for (const auto& c : cases) EXPECT_EQ(U(FormatFloat(Q(c.mask), c.v, ru)), c.out) << c.mask << " / " << static_cast<double>(c.v);
}

TEST(SysUtilsFormatFloat, Exponents) {
    // The placeholders before the point set the size of the mantissa, so "00.0" shows 0.0012345 as
    // 12,3E-4. E+ writes the sign in both directions and E- only a minus, and the zeros behind it
    // give the least number of exponent digits. Rounding can raise the exponent: 9.7 without
    // decimals becomes 1E+1.
    const auto ru = Ru();
    struct { const char* mask; Extended v; const char* out; } cases[] = {
        {"0.00E+00", 12345, "1,23E+04"},
        {"0.00E-00", 12345, "1,23E04"},
        {"0.00e-0", 0.00012345, "1,23e-4"},
        {"0.00E+00", -12355, "-1,24E+04"},
        {"00.0E+0", 0.0012345, "12,3E-4"},
        {"0.00E+00", 0, "0,00E+00"},
        {"0.###E+0", 1.5, "1,5E+0"},
        {"0E+0", 9.7, "1E+1"},
    };
    for (const auto& c : cases) EXPECT_EQ(U(FormatFloat(Q(c.mask), c.v, ru)), c.out) << c.mask << " / " << static_cast<double>(c.v);
}

TEST(SysUtilsFormatFloat, CurrencyValuesAreExact) {
    const auto ru = Ru();
    // Raw 50 is fifty ten-thousandths, an exact tie, whereas 49 just below it rounds to zero.
    EXPECT_EQ(U(FormatCurrRaw("0.00", 50, ru)), "0,01");  // 0.005 exactly: away from zero
    EXPECT_EQ(U(FormatCurrRaw("0.00", -50, ru)), "-0,01");
    EXPECT_EQ(U(FormatCurrRaw("0.00", 49, ru)), "0,00");
    // This number is not representable as a double; going through one would change the last
    // digits.
    EXPECT_EQ(U(FormatCurrRaw("#,##0.0000", 9223372036854775807, ru)), Nb("922 337 203 685 477,5807"));
    EXPECT_EQ(U(CurrRawToStrF(12345678, ffFixed, 2, ru)), "1234,57");
    EXPECT_EQ(U(CurrRawToStrF(12345678, ffCurrency, 2, ru)), Nb("1 234,57") + " ₽");
    // In general format the zero for digits does not cut the decimals: all four are kept, and
    // trailing zeros would go.
    EXPECT_EQ(U(CurrRawToStrF(-12345678, ffGeneral, 0, ru)), "-1234,5678");
    EXPECT_EQ(U(CurrRawToStrF(0, ffGeneral, 0, ru)), "0");
}

// ---- StrToFloat ----------------------------------------------------------------------------------

TEST(SysUtilsStrToFloat, Accepts) {
    const auto ru = Ru();
    struct { const char* in; Extended out; } cases[] = {
        {"1,5", 1.5L}, {" 1,5 ", 1.5L}, {"-1,5E3", -1500.0L}, {"1,5e-3", 0.0015L}, {"+2", 2.0L},
        {",5", 0.5L}, {"5,", 5.0L}, {"1E+2", 100.0L}, {"0", 0.0L}, {"1E400", 1e400L},
        {"0,1", 0.1L},
    };
    // The expected values are long double literals because the comparison is exact: 0.1 written as
    // a double can differ from the parsed Extended. Blanks are accepted on both sides, and digits
    // may be missing on one side of the comma, but not on both.
    for (const auto& c : cases) EXPECT_EQ(StrToFloat(c.in, ru), c.out) << c.in;
    EXPECT_EQ(StrToFloat("1.5", TFormatSettings::Invariant()), 1.5L);
    EXPECT_TRUE(std::isinf(StrToFloat("-INF", ru)));
    EXPECT_TRUE(std::isnan(StrToFloat("nan", ru)));
}

TEST(SysUtilsStrToFloat, RejectsMalformedText) {
    const auto ru = Ru();
    // The decimal character must be the one from the settings, and thousands separators are not
    // skipped. Hexadecimal is refused here although StrToInt takes it. 1E5000 is too large even
    // for Extended, while 1E400 above still fits.
    for (const char* bad : {"", "  ", "1.5", "1 000", "1,5E", "E5", "1,5x", ",", "-", "1,2,3", "1E5000", "0x10", "1e+"}) {
        EXPECT_EQ(ConvertErrorText([&] { StrToFloat(bad, ru); }), "'" + std::string(bad) + "' is not a valid floating point value") << bad;
        Extended v = 7;
        EXPECT_FALSE(TryStrToFloat(bad, v, ru)) << bad;
        EXPECT_EQ(v, 7) << bad;
    }
    EXPECT_EQ(StrToFloatDef("x", 7, ru), 7);
}

TEST(SysUtilsStrToFloat, DoubleOverloadRefusesOutOfRange) {
    const auto ru = Ru();
    double d = 1;
    // The variable's type picks the overload. The text is valid and fits Extended, but it exceeds
    // the double range, so the call reports failure and leaves the old value.
    EXPECT_FALSE(TryStrToFloat("1E400", d, ru));
    EXPECT_EQ(d, 1);
    EXPECT_TRUE(TryStrToFloat("0,1", d, ru));
    EXPECT_EQ(d, 0.1);  // correctly rounded to the nearest double
}

TEST(SysUtilsStrToFloat, RoundTripsFifteenDigits) {
    const auto ru = Ru();
    for (double v : {0.1, 1.0 / 3, 123456.789, 1e-10, 6.02214076e23, -42.0, 0.3}) {
        // Fifteen digits do not always identify a double: 1.0 / 3 reads back as a neighbour of
        // itself. So the texts must match exactly, but the values only to a relative 1e-14.
        const double back = static_cast<double>(StrToFloat(FloatToStr(v, ru), ru));
        EXPECT_EQ(FloatToStr(back, ru), FloatToStr(v, ru)) << v;
        EXPECT_NEAR(back, v, std::fabs(v) * 1e-14) << v;
    }
}

// ---- Format --------------------------------------------------------------------------------------

TEST(SysUtilsFormat, Integers) {
    const auto ru = Ru();
    // The argument keeps its own type inside TVarRec, and the output depends on it: -1 with %x
    // gives eight digits as an Integer and sixteen as an Int64. Precision pads with zeros behind
    // the sign, so %.3d turns -5 into -005.
    struct { const char* fmt; TVarRec arg; const char* out; } cases[] = {
        {"%d", 42, "42"},
        {"%5d|", 42, "   42|"},
        {"%-5d|", 42, "42   |"},
        {"%.3d", -5, "-005"},
        {"%d", Int64(1) << 40, "1099511627776"},
        {"%u", -1, "4294967295"},
        {"%x", 255, "FF"},
        {"%.4x", 255, "00FF"},
        {"%x", -1, "FFFFFFFF"},
        {"%x", Int64(-1), "FFFFFFFFFFFFFFFF"},
        {"%D", 7, "7"},
        {"%2d", 12345, "12345"},  // width never truncates
    };
    for (const auto& c : cases) EXPECT_EQ(U(Format(c.fmt, {c.arg}, ru)), c.out) << c.fmt;
}

TEST(SysUtilsFormat, StringsIndexesAndStars) {
    const auto ru = Ru();
    EXPECT_EQ(U(Format("%s и %s", {"a", Q("б")}, ru)), "a и б");
    EXPECT_EQ(U(Format("%1:s %0:s", {"a", "b"}, ru)), "b a");
    // After %1:s the cursor stands at argument 2, so the plain %s takes "c" and not "a".
    EXPECT_EQ(U(Format("%1:s %s %0:s", {"a", "b", "c"}, ru)), "b c a");  // an index moves the cursor
    // For strings the precision cuts and the width pads, on the right when a minus is given.
    EXPECT_EQ(U(Format("%.2s|%-4s|%4s", {"abcdef", "x", "y"}, ru)), "ab|x   |   y");
    EXPECT_EQ(U(Format("%*d", {5, 42}, ru)), "   42");
    EXPECT_EQ(U(Format("%-*.*f|", {8, 1, 2.25}, ru)), "2,3     |");
    EXPECT_EQ(U(Format("%s%s", {'c', QChar(u'ж')}, ru)), "cж");
    EXPECT_EQ(U(Format("100%%", {}, ru)), "100%");
    EXPECT_EQ(U(Format("%p", {nullptr}, ru)), "0000000000000000");
}

TEST(SysUtilsFormat, Floats) {
    const auto ru = Ru();
    struct { const char* fmt; TVarRec arg; std::string out; } cases[] = {
        {"%f", 1234.5, "1234,50"},
        {"%.0f", 2.5, "3"},
        {"%.3f", -0.0001, "0,000"},
        {"%n", 1234567.891, Nb("1 234 567,89")},
        {"%.0n", 1234567.891, Nb("1 234 568")},
        {"%m", 1234.5, Nb("1 234,50") + " ₽"},
        {"%m", -5.0, "-5,00 ₽"},
        {"%.0m", 5.0, "5 ₽"},
        {"%e", 1234.5, "1,23450000000000E+003"},
        {"%.3e", 1234.5, "1,23E+003"},
        {"%g", 0.1 + 0.2, "0,3"},
        {"%g", 1e20, "1E020"},
        {"%.3g", 1234.5, "1,23E003"},
        {"%8.2f|", 3.14159, "    3,14|"},
        {"%m", TVarRec::FromCurrencyRaw(12345678), Nb("1 234,57") + " ₽"},
        {"%.4f", TVarRec::FromCurrencyRaw(12345678), "1234,5678"},
        {"%f", TVarRec::FromCurrencyRaw(50), "0,01"},
    };
    // %f, %n and %m show two decimals unless told otherwise. For %e the precision counts all
    // mantissa digits, so %.3e gives 1,23E+003. Currency arguments are rounded from their raw
    // value, which makes raw 50 print as 0,01.
    for (const auto& c : cases) EXPECT_EQ(U(Format(c.fmt, {c.arg}, ru)), c.out) << c.fmt;
    EXPECT_EQ(U(Format("%.2f", {1.5}, TFormatSettings::Invariant())), "1.50");
}

TEST(SysUtilsFormat, MismatchRaisesConvertError) {
    const auto ru = Ru();
    // The message quotes the whole format text, not just the part that failed.
    auto invalid = [](const char* fmt) { return "Format '" + std::string(fmt) + "' invalid or incompatible with argument"; };
    EXPECT_EQ(ConvertErrorText([&] { Format("%d", {"x"}, ru); }), invalid("%d"));
    // No conversion is made between kinds: %d refuses a currency value even when it is whole, and
    // %f refuses an integer.
    EXPECT_EQ(ConvertErrorText([&] { Format("%d", {1.5}, ru); }), invalid("%d"));
    EXPECT_EQ(ConvertErrorText([&] { Format("%d", {TVarRec::FromCurrencyRaw(10000)}, ru); }), invalid("%d"));
    EXPECT_EQ(ConvertErrorText([&] { Format("%s", {1}, ru); }), invalid("%s"));
    EXPECT_EQ(ConvertErrorText([&] { Format("%f", {1}, ru); }), invalid("%f"));
    EXPECT_EQ(ConvertErrorText([&] { Format("%x", {true}, ru); }), invalid("%x"));
    EXPECT_EQ(ConvertErrorText([&] { Format("%z", {1}, ru); }), invalid("%z"));
    // The format ends before a conversion letter arrives, right after the percent sign here and
    // after a width in the next line.
    EXPECT_EQ(ConvertErrorText([&] { Format("a %", {1}, ru); }), invalid("a %"));
    EXPECT_EQ(ConvertErrorText([&] { Format("%5", {1}, ru); }), invalid("%5"));
    // A star needs an integer; the text "5" is not converted.
    EXPECT_EQ(ConvertErrorText([&] { Format("%*d", {"5", 1}, ru); }), invalid("%*d"));
    // Running out of arguments has its own message. Explicit indexes count from 0, so %2:d asks
    // for a third argument.
    EXPECT_EQ(ConvertErrorText([&] { Format("%d %d", {1}, ru); }), "No argument for format '%d %d'");
    EXPECT_EQ(ConvertErrorText([&] { Format("%2:d", {1, 2}, ru); }), "No argument for format '%2:d'");
}

TEST(SysUtilsFormat, ExceptionCreateFmtUsesFormat) {
    // The argument list makes the constructor build its message as Format would; no settings are
    // passed.
    const Exception e(Q("'%s' не найдено в строке %d"), {Q("Цех"), 3});
    EXPECT_EQ(U(e.Message()), "'Цех' не найдено в строке 3");
}

}  // namespace

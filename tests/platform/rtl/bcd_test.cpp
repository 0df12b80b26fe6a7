/*
 * Checks decimal numbers of up to 64 digits: conversion from and to text, masks, rounding to a
 * given precision and scale, comparison, arithmetic, and conversion to doubles, integers and
 * Currency. Most cases go in as text through B and come out through S, so the parser and the text
 * output take part in nearly every result. Text output drops trailing zeros, which is why scale
 * and precision are checked separately where they matter. Both helpers depend on the global
 * FormatSettings, with a comma as decimal separator.
 */
#include "platform/rtl/bcd.h"

#include "platform/rtl/formatsettings.h"
#include "platform/rtl/sysutils.h"

#include <gtest/gtest.h>

namespace {

// Resets the global settings before each test. The helpers read the comma from there, and the mask
// test changes the thousands separator, which must not reach the next test.
class BcdTest : public ::testing::Test {
protected:
    // the entry point's guard puts the settings back after each test
    void SetUp() override { FormatSettings = TFormatSettings::Create(); }
};

TBcd B(const char* s) { return StrToBcd(QString::fromUtf8(s)); }
String S(const TBcd& b) { return BcdToStr(b); }

TEST_F(BcdTest, TextRoundTripKeepsEveryDigit) {
    const char* texts[] = {
        "0", "-0,5", "123,45", "1", "-1",
        "12345678901234567890123456789012345678901234567890,12345678901234",  // 64 digits
    };
    for (const char* t : texts) EXPECT_EQ(S(B(t)), QString::fromUtf8(t)) << t;
    const String widest[] = {
        u'-' + QString(64, u'9'),                       // 64 integer digits
        QStringLiteral("0,") + QString(62, u'0') + u'1',  // 63 decimals
    };
    for (const String& t : widest) EXPECT_EQ(S(StrToBcd(t)), t) << t.toStdString();

    TBcd big = B("12345678901234567890123456789012345678901234567890,12345678901234");
    EXPECT_EQ(big.Precision, 64);
    EXPECT_EQ(BcdScale(big), 14);
    EXPECT_EQ(big.Digit(0), 1);
    // Two digits share a byte, the earlier one in the high half. All 64 digits therefore fill
    // bytes 0 to 31, and the last byte holds the final 3 and 4.
    EXPECT_EQ(big.Fraction[0], 0x12);
    EXPECT_EQ(big.Fraction[31], 0x34);
}

TEST_F(BcdTest, TextShapes) {
    TBcd b = B(" 000123,4500 ");
    EXPECT_EQ(S(b), QStringLiteral("123,45"));
    // The scale keeps the typed zeros of ",4500" although the text drops them. Leading zeros do
    // not count, so the precision is 3 + 4 = 7.
    EXPECT_EQ(BcdScale(b), 4);
    EXPECT_EQ(BcdPrecision(b), 7);
    EXPECT_EQ(BcdPrecision(B("0,05")), 2);
    EXPECT_FALSE(IsBcdNegative(B("-0")));
    EXPECT_EQ(S(B("-0,000")), QStringLiteral("0"));

    // "1.5" fails because the separator is a comma here, and "1 000" because blanks are accepted
    // around a number but not inside it.
    const char* bad[] = {"", "abc", "1,2,3", "1.5", "--1", "1e5", "1 000", ","};
    for (const char* t : bad) {
        TBcd out;
        EXPECT_FALSE(TryStrToBcd(QString::fromUtf8(t), out)) << t;
    }
    try {
        B("abc");
        FAIL();
    } catch (const EBcdException& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("'abc' is not a valid BCD value"));
    }
    // 65 integer digits do not fit; decimals beyond 64 digits are rounded away.
    const String tooLong = QString(65, u'9');
    TBcd out;
    EXPECT_FALSE(TryStrToBcd(tooLong, out));
    EXPECT_THROW(StrToBcd(tooLong), EBcdOverflowException);
    // 1 integer digit leaves room for 63 decimals: the 64th and 65th round half away from zero.
    EXPECT_EQ(S(StrToBcd(QStringLiteral("1,") + QString(62, u'0') + QStringLiteral("151"))),
              QStringLiteral("1,") + QString(62, u'0') + u'2');

    TFormatSettings dot = TFormatSettings::Create();
    dot.DecimalSeparator = u'.';
    EXPECT_EQ(BcdToStr(StrToBcd(QStringLiteral("-7.25"), dot), dot), QStringLiteral("-7.25"));
}

// FormatFloat's masks over every digit of the value: decimals the mask drops round half away
// from zero (a carry runs through the integer digits), sections and the thousands separator as
// FormatFloat has them; a value a float cannot hold keeps its digits.
TEST_F(BcdTest, FormatBcdAppliesTheFloatMasksToTheExactValue) {
    FormatSettings.ThousandSeparator = u' ';
    // The long values have 19 digits, more than a double can keep. A section is chosen after
    // rounding: -0,004 becomes 0,00 under the first mask section and so prints the zero section,
    // not the one in parentheses.
    struct Case {
        const char* Format;
        const char* Value;
        const char* Text;
    } cases[] = {
        {"0.00", "12345678901234567,89", "12345678901234567,89"},
        {"#,##0.00", "12345678901234567,89", "12 345 678 901 234 567,89"},
        {"0.00", "0,995", "1,00"},
        {"0.00", "-9999,995", "-10000,00"},
        {"0.00", "0,004", "0,00"},
        {"0.00;(0.00);'zero'", "-0,004", "zero"},
        {"0.00;(0.00)", "-1,5", "(1,50)"},
        {"#.##", "0,05", ",05"},
        {"0.###", "1,5", "1,5"},
        {"00000", "12", "00012"},
        {"", "-12,50", "-12,5"},
        {"0.00E+00", "1234,5", "1,23E+03"},
        {"0.0000000000000000000000000000", "1,0000000000000000000000000001", "1,0000000000000000000000000001"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatBcd(QString::fromUtf8(c.Format), B(c.Value)), QString::fromUtf8(c.Text)) << c.Format << " " << c.Value;
    // the masks as FormatFloat reads them, for values a double holds exactly
    for (const char* f : {"0.00", "#,##0.###", "0.0;-0.0;'-'", "000.0"})
        for (const char* v : {"1,5", "-2,25", "0", "1234,125", "0,5"})
            EXPECT_EQ(FormatBcd(QString::fromUtf8(f), B(v)), FormatFloat(QString::fromUtf8(f), BcdToDouble(B(v)))) << f << " " << v;
}

TEST_F(BcdTest, NormalizeRoundsHalfAwayFromZero) {
    // The limits apply after rounding: 99,95 at scale 1 becomes 100,0, which needs four digits, so
    // precision 4 holds it and precision 3 does not. 2,5 giving 3 rules out rounding ties to even.
    struct Case { const char* in; Word prec, scale; bool ok; const char* out; };
    const Case cases[] = {
        {"1,2345", 5, 3, true, "1,235"},   {"-1,2345", 5, 3, true, "-1,235"},
        {"1,2344", 5, 3, true, "1,234"},   {"2,5", 2, 0, true, "3"},
        {"-2,5", 2, 0, true, "-3"},        {"3,5", 2, 0, true, "4"},
        {"99,95", 4, 1, true, "100"},      {"99,95", 3, 1, false, ""},
        {"0,0049", 3, 2, true, "0"},       {"1,5", 10, 4, true, "1,5"},
        {"12345", 4, 0, false, ""},        {"-0,004", 3, 2, true, "0"},
    };
    for (const auto& c : cases) {
        // A known value goes in first, to show that a failed call leaves the output untouched.
        TBcd out = B("42");
        EXPECT_EQ(NormalizeBcd(B(c.in), out, c.prec, c.scale), c.ok) << c.in;
        if (!c.ok) {
            EXPECT_EQ(S(out), QStringLiteral("42")) << c.in;
            continue;
        }
        EXPECT_EQ(S(out), QString::fromUtf8(c.out)) << c.in;
        // The result takes the requested precision, not the digits it needs: 1,5 at 10 and 4 keeps
        // precision 10.
        EXPECT_EQ(out.Precision, c.prec) << c.in;
        EXPECT_EQ(BcdScale(out), c.scale) << c.in;
    }
    TBcd padded;
    ASSERT_TRUE(NormalizeBcd(B("1,5"), padded, 6, 3));
    // Scale 3 out of precision 6 leaves three integer places, so 1,5 is laid out as 001 and 500.
    const int digits[] = {0, 0, 1, 5, 0, 0};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(padded.Digit(i), digits[i]) << i;
}

TEST_F(BcdTest, CompareAndArithmetic) {
    EXPECT_EQ(BcdCompare(B("1,50"), B("1,5")), 0);
    EXPECT_EQ(BcdCompare(B("-1"), B("0,5")), -1);
    EXPECT_EQ(BcdCompare(B("-0"), B("0")), 0);
    EXPECT_EQ(BcdCompare(B("10"), B("9,99")), 1);
    EXPECT_EQ(BcdCompare(B("-10"), B("-9,99")), -1);

    TBcd r;
    BcdAdd(B("0,1"), B("0,2"), r);
    EXPECT_EQ(S(r), QStringLiteral("0,3"));
    // The carry from the last decimal runs through all the nines and adds an integer digit.
    BcdAdd(B("99999999999999999999999999999999,9999"), B("0,0001"), r);
    EXPECT_EQ(S(r), QStringLiteral("100000000000000000000000000000000"));
    BcdSubtract(B("1"), B("1,5"), r);
    EXPECT_EQ(S(r), QStringLiteral("-0,5"));
    BcdSubtract(B("-2"), B("-2"), r);
    EXPECT_EQ(S(r), QStringLiteral("0"));
    // The text "0" alone would not prove that the sign was cleared as well.
    EXPECT_FALSE(IsBcdNegative(r));
    BcdMultiply(B("1,5"), B("-2,25"), r);
    EXPECT_EQ(S(r), QStringLiteral("-3,375"));
    EXPECT_EQ(BcdScale(r), 3);
    BcdMultiply(B("123456789012345678901234567890"), B("987654321098765432109876543210"), r);
    EXPECT_EQ(S(r), QStringLiteral("121932631137021795226185032733622923332237463801111263526900"));
    BcdDivide(B("10"), B("4"), r);
    EXPECT_EQ(S(r), QStringLiteral("2,5"));
    // The leading 0 takes one of the 64 digits, which leaves 63 decimals. In -2/3 below, the last
    // of them is rounded up to 7.
    BcdDivide(B("1"), B("3"), r);
    EXPECT_EQ(S(r), QStringLiteral("0,") + QString(63, u'3'));
    BcdDivide(B("-2"), B("3"), r);
    EXPECT_EQ(S(r), QStringLiteral("-0,") + QString(62, u'6') + u'7');
    EXPECT_THROW(BcdDivide(B("1"), B("0,00"), r), EZeroDivide);
    // 40 digits times 30 digits gives a product of 70, beyond the 64 available.
    EXPECT_THROW(BcdMultiply(B(QString(40, u'9').toLatin1().constData()), B(QString(30, u'9').toLatin1().constData()), r),
                 EBcdOverflowException);
}

TEST_F(BcdTest, NumbersAndCurrency) {
    // Expects the short decimal 0,1 and not the long binary expansion of the double nearest to it.
    EXPECT_EQ(S(DoubleToBcd(0.1)), QStringLiteral("0,1"));
    EXPECT_EQ(S(DoubleToBcd(1e20)), QStringLiteral("100000000000000000000"));
    EXPECT_EQ(S(DoubleToBcd(-1.5e-5)), QStringLiteral("-0,000015"));
    EXPECT_EQ(S(DoubleToBcd(0)), QStringLiteral("0"));
    EXPECT_DOUBLE_EQ(BcdToDouble(B("123,456")), 123.456);
    EXPECT_DOUBLE_EQ(BcdToDouble(B("-0,001")), -0.001);
    // The magnitude of INT64_MIN is one more than INT64_MAX, so it cannot be negated within 64
    // bits.
    EXPECT_EQ(S(IntegerToBcd(INT64_MIN)), QStringLiteral("-9223372036854775808"));
    // The fraction is cut off towards zero; rounding would give -13.
    EXPECT_EQ(BcdToInt64(B("-12,9")), -12);
    EXPECT_THROW(BcdToInt64(B("9223372036854775808")), EBcdOverflowException);

    TBcd c;
    ASSERT_TRUE(CurrToBCD(Currency(12.3456), c));
    EXPECT_EQ(S(c), QStringLiteral("12,3456"));
    EXPECT_EQ(c.Precision, 32);
    EXPECT_EQ(BcdScale(c), 4);
    EXPECT_EQ(S(CurrToBCD(MinCurrency)), QStringLiteral("-922337203685477,5808"));

    Currency cur;
    // Currency counts ten-thousandths, and ties go to the even count, unlike in NormalizeBcd:
    // 10000.5 becomes 10000, and -10001.5 below becomes -10002.
    ASSERT_TRUE(BCDToCurr(B("1,00005"), cur));
    EXPECT_EQ(cur.Raw(), 10000);  // tie to even
    ASSERT_TRUE(BCDToCurr(B("-1,00015"), cur));
    EXPECT_EQ(cur.Raw(), -10002);
    // Scaled by 10000 this is 10^19, above the 64-bit limit of about 9.22 * 10^18.
    EXPECT_FALSE(BCDToCurr(B("1000000000000000"), cur));
}

}  // namespace

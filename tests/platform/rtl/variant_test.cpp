/*
 * Pins down how Variant behaves: which kind a value gets, how it converts, compares and computes,
 * and how arrays, objects, timestamps and BCD numbers live inside it. Much of the work is done by
 * tables of rows run through one loop, with failures checked by exception class and sometimes by
 * exact message. Expected texts such as "1,5" and "15.03.2024" depend on the global
 * FormatSettings, which the fixture resets before a test runs. Describe turns a Variant into text
 * so that the copy and move test can compare kinds that have no common equality.
 */
#include "platform/rtl/variant.h"

#include "platform/rtl/classes.h"
#include "platform/rtl/dateutils.h"
#include "platform/rtl/formatsettings.h"
#include "platform/rtl/sysutils.h"
#include "platform/rtl/varerror.h"
#include "support/testutil.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

namespace {

using sdelka::test::MessageOf;

// Shared fixture of the tests here. It rebuilds the global FormatSettings first, so a test that
// changes the decimal separator cannot disturb the comma decimals that later tests expect.
class VariantTest : public ::testing::Test {
protected:
    // the entry point's guard puts the settings back after each test
    void SetUp() override { FormatSettings = TFormatSettings::Create(); }
};

// The C++ type of the argument alone decides the kind, so the literals are cast with care:
// short(1) and 1 hold the same number but must give varSmallint and varInteger. A long double has
// no kind of its own and becomes varDouble, and a single character becomes a text.
TEST_F(VariantTest, ConstructionPicksTheFrameworkKinds) {
    struct Case { Variant v; TVarType type; };
    const Case cases[] = {
        {Variant(), varEmpty},
        {Variant::Null(), varNull},
        {Variant(true), varBoolean},
        {Variant(static_cast<signed char>(1)), varShortInt},
        {Variant(static_cast<unsigned char>(1)), varByte},
        {Variant(short(1)), varSmallint},
        {Variant(static_cast<unsigned short>(1)), varWord},
        {Variant(1), varInteger},
        {Variant(1u), varLongWord},
        {Variant(Int64(1)), varInt64},
        {Variant(1LL), varInt64},
        {Variant(UInt64(1)), varUInt64},
        {Variant(1.5f), varSingle},
        {Variant(1.5), varDouble},
        {Variant(1.5L), varDouble},
        {Variant(Currency(1.5)), varCurrency},
        {Variant(StrToBcd(QStringLiteral("1,5"))), varFMTBcd},
        {Variant(QStringLiteral("x")), varUString},
        {Variant("x"), varUString},
        {Variant(u"ж"), varUString},
        {Variant(QChar(u'ж')), varUString},
        {Variant(u'ж'), varUString},
        {VarFromDateTime(45000.5), varDate},
        {VarSQLTimeStampCreate(45000.5), varSQLTimeStamp},
        {VarSQLTimeStampOffsetCreate(45000.5), varSQLTimeStampOffset},
        {VarFMTBcdCreate(1.25), varFMTBcd},
        {VarArrayOf({1, 2}), TVarType(varArray | varVariant)},
    };
    // Compares the kind and not the value, since equality between Variants looks past the kind:
    // 1.0f equals 1 in EqualityTable.
    for (const auto& c : cases) EXPECT_EQ(VarType(c.v), c.type) << VarTypeAsText(c.type).toStdString();
    EXPECT_EQ(VarType(Unassigned()), varEmpty);
    EXPECT_EQ(VarType(Null()), varNull);
}

// Two sorts of "no value" that callers must not swap: Empty acts as a zero, an empty text or False
// when read, while Null refuses to be read as a number or a text.
TEST_F(VariantTest, EmptyAndNullStayApart) {
    const Variant e, n = Null();
    EXPECT_TRUE(VarIsEmpty(e));
    EXPECT_FALSE(VarIsNull(e));
    EXPECT_TRUE(VarIsClear(e));
    EXPECT_TRUE(VarIsNull(n));
    EXPECT_FALSE(VarIsEmpty(n));
    EXPECT_FALSE(VarIsClear(n));
    EXPECT_FALSE(e == n);
    // VarCompareValue has a result of its own for pairs without an order, so the answer here is
    // vrNotEqual and not less or greater.
    EXPECT_EQ(VarCompareValue(e, n), vrNotEqual);
    EXPECT_FALSE(VarSameValue(e, n));
    EXPECT_TRUE(VarSameValue(n, Null()));
    // Copies keep the kind.
    Variant copy = n;
    EXPECT_TRUE(VarIsNull(copy));
    Variant moved = std::move(copy);
    EXPECT_TRUE(VarIsNull(moved));
    // Empty converts to the default of a type; Null converts to nothing.
    EXPECT_EQ(e.AsInteger(), 0);
    // Qt treats a null QString and an empty one as equal, so this holds for either.
    EXPECT_EQ(e.AsString(), QString());
    EXPECT_FALSE(e.AsBoolean());
    EXPECT_THROW(n.AsInteger(), EVariantTypeCastError);
    EXPECT_THROW(n.AsString(), EVariantTypeCastError);
    // A text taken from a Variant about to go leaves the copies sharing it as they were.
    Variant text(QStringLiteral("ёлка"));
    const Variant sharing = text;
    // The call on an rvalue may take the text out of the Variant instead of copying it. That must
    // not empty the storage that `sharing` still reads, which the next line checks.
    EXPECT_EQ(std::move(text).AsString(), QStringLiteral("ёлка"));
    EXPECT_EQ(sharing.AsString(), QStringLiteral("ёлка"));
    EXPECT_EQ(Variant(12).AsString(), QStringLiteral("12"));
    // VarToStr is the lenient way to text: Null gives an empty string here, where AsString throws.
    EXPECT_EQ(VarToStr(n), QString());
    EXPECT_EQ(VarToStrDef(n, QStringLiteral("-")), QStringLiteral("-"));
    // The default stands in for Null alone. Empty has a text already, the empty one, so "-" is not
    // used.
    EXPECT_EQ(VarToStrDef(e, QStringLiteral("-")), QString());
    // A cast of Null to varNull or varEmpty goes through, unlike the reads as number or text
    // above.
    EXPECT_TRUE(VarIsNull(VarAsType(n, varNull)));
    EXPECT_TRUE(VarIsEmpty(VarAsType(n, varEmpty)));
}

// An error Variant keeps its code through copies and is no value of any kind.
TEST_F(VariantTest, AnErrorVariantCarriesItsCodeAndNoValue) {
    // The code -1 is also an ordinary integer, so the kind has to tell an error from a number; the
    // check against Variant(-1) below relies on that.
    const Variant e = VarAsError(-1);
    EXPECT_EQ(VarType(e), varError);
    int code = 0;
    const Variant copy = e;
    EXPECT_TRUE(VarIsError(copy, code));
    EXPECT_EQ(code, -1);
    // An error is a third state beside Empty and Null: code that skips nullish values will not
    // skip it, and reading it as a number or text throws.
    EXPECT_FALSE(VarIsNullish(e));
    EXPECT_FALSE(VarIsNumeric(e));
    EXPECT_FALSE(VarIsError(Null()) || VarIsError(Variant(-1)));
    EXPECT_THROW(e.AsDouble(), EVariantTypeCastError);
    EXPECT_THROW(e.AsString(), EVariantTypeCastError);
}

TEST_F(VariantTest, TypeInspection) {
    // Booleans and Currency count as numeric.
    EXPECT_TRUE(VarIsNumeric(Variant(1)) && VarIsNumeric(Variant(true)) && VarIsNumeric(Variant(Currency(1))));
    EXPECT_TRUE(VarIsNumeric(VarFMTBcdCreate(1.0)));
    // The kind decides and not the content: the text "1" is not numeric although it converts to 1,
    // and a date is not numeric although it is built from a plain number.
    EXPECT_FALSE(VarIsNumeric(Variant("1")) || VarIsNumeric(VarFromDateTime(1)) || VarIsNumeric(Null()));
    EXPECT_TRUE(VarIsOrdinal(Variant(UInt64(1))) && VarIsOrdinal(Variant(false)));
    EXPECT_FALSE(VarIsOrdinal(Variant(1.0)));
    // Currency belongs with the floats here although its raw form is a scaled integer.
    EXPECT_TRUE(VarIsFloat(Variant(1.0)) && VarIsFloat(Variant(1.0f)) && VarIsFloat(Variant(Currency(1))));
    EXPECT_FALSE(VarIsFloat(Variant(1)));
    // There is more than one text kind, so code that looks for text should ask VarIsStr instead of
    // comparing with varUString.
    EXPECT_TRUE(VarIsStr(Variant("a")) && VarIsStr(VarAsType(Variant(1), varOleStr)));
    EXPECT_TRUE(VarIsType(Variant(1), {varSmallint, varInteger}));
    EXPECT_FALSE(VarIsType(Variant(1), varInt64));
    EXPECT_EQ(VarTypeAsText(varUString), QStringLiteral("UnicodeString"));
    EXPECT_EQ(VarTypeAsText(varArray | varVariant), QStringLiteral("Array Variant"));
    EXPECT_EQ(VarTypeAsText(varFMTBcd), QStringLiteral("FMTBcdVariantType"));
}

// Each row is a source, a target kind and the expected result. Conversions go through VarAsType,
// and the typed getters are checked separately after the loop.
TEST_F(VariantTest, ConversionTable) {
    struct Case { Variant v; TVarType to; Variant expected; };
    // True becomes -1, not 1, in integers and in Double alike. Currency keeps four decimals as an
    // integer scaled by 10,000: "1,23456" scales to 12345.6 and rounds to raw 12346, and 0.00015
    // scales to 1.5 and rounds to raw 2. The value 1e19 is past the Int64 range but still fits
    // UInt64.
    const Case cases[] = {
        {Variant("12"), varInteger, Variant(12)},
        {Variant(" 12 "), varInteger, Variant(12)},
        {Variant("2,5"), varInteger, Variant(2)},      // ties to even
        {Variant("3,5"), varInteger, Variant(4)},
        {Variant(2.5), varInteger, Variant(2)},
        {Variant(-2.5), varInteger, Variant(-2)},
        {Variant(Currency(1.5)), varInteger, Variant(2)},
        {Variant(true), varInteger, Variant(-1)},
        {Variant(false), varInteger, Variant(0)},
        {Variant("True"), varInteger, Variant(-1)},
        {Variant(), varInteger, Variant(0)},
        {Variant("1,5"), varDouble, Variant(1.5)},
        {Variant("-1,5E2"), varDouble, Variant(-150.0)},
        {Variant(true), varDouble, Variant(-1.0)},
        {Variant("1,23456"), varCurrency, Variant(Currency::FromRaw(12346))},
        {Variant(0.00015), varCurrency, Variant(Currency::FromRaw(2))},
        {Variant(2), varBoolean, Variant(true)},
        {Variant(0.0), varBoolean, Variant(false)},
        {Variant("false"), varBoolean, Variant(false)},
        {Variant("0"), varBoolean, Variant(false)},
        {Variant(true), varUString, Variant("True")},
        {Variant(false), varOleStr, Variant("False")},
        {Variant(1.5), varUString, Variant("1,5")},
        {Variant(-7), varUString, Variant("-7")},
        {Variant(Currency(2.5)), varUString, Variant("2,5")},
        {Variant(StrToBcd(QStringLiteral("-3,25"))), varUString, Variant("-3,25")},
        {Variant("12,345"), varFMTBcd, Variant(StrToBcd(QStringLiteral("12,345")))},
        {Variant(200), varByte, Variant(static_cast<unsigned char>(200))},
        {Variant("9000000000"), varInt64, Variant(Int64(9000000000LL))},
        {Variant(1e19), varUInt64, Variant(UInt64(10000000000000000000ULL))},
    };
    // Kind and value are checked apart, because a right number of the wrong kind could still
    // compare as equal.
    for (const auto& c : cases) {
        Variant r = VarAsType(c.v, c.to);
        EXPECT_EQ(VarType(r), c.to) << VarToStr(c.v).toStdString();
        EXPECT_TRUE(VarSameValue(r, c.expected)) << VarToStr(c.v).toStdString() << " -> " << VarToStr(r).toStdString();
    }
    EXPECT_EQ(Variant("42").AsInt64(), 42);
    EXPECT_DOUBLE_EQ(Variant("0,25").AsDouble(), 0.25);
    // An exact comparison: the text has to be read at long double precision. Where long double is
    // wider than double, going through a double 0.1 would give a slightly different number.
    EXPECT_EQ(Variant("0,1").AsExtended(), 0.1L);
    EXPECT_EQ(Variant(1.25).AsCurrency(), Currency(1.25));
    EXPECT_EQ(BcdToStr(Variant(Currency(7.5)).AsBcd()), QStringLiteral("7,5"));
    // The largest UInt64 shows up wrong turns: through Int64 it would print as -1, and through
    // Double it would lose its last digits.
    EXPECT_EQ(VarToStr(Variant(UInt64(18446744073709551615ULL))), QStringLiteral("18446744073709551615"));
}

TEST_F(VariantTest, TextUsesTheGlobalDecimalSeparator) {
    // The separator is looked up when a conversion runs, so the change works at once and in both
    // directions: reading text and writing it. The comma form that other tests use now fails
    // instead of being read as 1 or 15.
    FormatSettings.DecimalSeparator = u'.';
    EXPECT_DOUBLE_EQ(Variant("1.5").AsDouble(), 1.5);
    EXPECT_THROW(Variant("1,5").AsDouble(), EVariantTypeCastError);
    EXPECT_EQ(VarToStr(Variant(0.5)), QStringLiteral("0.5"));
    EXPECT_EQ(VarToStr(Variant(Currency(0.5))), QStringLiteral("0.5"));
}

TEST_F(VariantTest, DatesAndTimeStamps) {
    // 10:30 is 0.4375 of a day, which binary floating point holds exactly, so the round trips
    // below can use exact equality. Seconds and milliseconds are zero, so a text form without
    // milliseconds loses nothing.
    const TDateTime dt = EncodeDateTime(2024, 3, 15, 10, 30, 0, 0);
    Variant d = VarFromDateTime(dt);
    EXPECT_EQ(VarToStr(d), DateTimeToStr(dt));
    EXPECT_EQ(VarToDateTime(d), dt);
    EXPECT_EQ(Variant(DateTimeToStr(dt)).AsDateTime(), dt);
    // A plain number reads as a date serial, with the fraction as the time of day: .25 is 06:00.
    EXPECT_EQ(VarToDateTime(Variant(45000.25)), 45000.25);
    // VarToDateTimeVariant changes the kind and not just the value: the text goes in as varUString
    // and comes out as varDate.
    EXPECT_EQ(VarType(VarToDateTimeVariant(Variant("15.03.2024"))), varDate);

    Variant ts = VarSQLTimeStampCreate(dt);
    TSQLTimeStamp st = VarToSQLTimeStamp(ts);
    EXPECT_EQ(st.Year, 2024);
    EXPECT_EQ(st.Month, 3);
    EXPECT_EQ(st.Day, 15);
    EXPECT_EQ(st.Hour, 10);
    EXPECT_EQ(st.Minute, 30);
    EXPECT_EQ(VarToDateTime(ts), dt);
    // A timestamp and a date of different kinds compare by the moment they stand for.
    EXPECT_TRUE(ts == d);
    EXPECT_EQ(VarToDateTime(VarAsType(d, varSQLTimeStamp)), dt);
    // A default timestamp has no real month or day, yet it is accepted as the zero date; a filled
    // one with an impossible day, February 30 below, is refused.
    EXPECT_EQ(SQLTimeStampToDateTime(TSQLTimeStamp()), 0.0);
    EXPECT_THROW(SQLTimeStampToDateTime(TSQLTimeStamp{2024, 2, 30, 0, 0, 0, 0}), EConvertError);

    // Goes from date to timestamp with offset and back; attaching the offset must not shift the
    // local time.
    Variant off = VarSQLTimeStampOffsetCreate(VarToSQLTimeStampOffset(VarFromDateTime(dt)));
    EXPECT_EQ(VarToDateTime(off), dt);
    // Creating a timestamp from bad text raises EConvertError, while Variant conversions raise
    // EVariantTypeCastError. Callers that catch just one of them will miss the other.
    EXPECT_THROW(VarSQLTimeStampCreate(QStringLiteral("not a date")), EConvertError);
}

// The messages name the source kind first and the target second, in the spelling of VarTypeAsText.
// MessageOf runs the lambda and hands back the message of the expected exception class, so a row
// checks both class and wording.
TEST_F(VariantTest, TheThreeFailuresCarryTheFrameworkMessages) {
    EXPECT_EQ(MessageOf<EVariantTypeCastError>([] { (void)Null().AsInteger(); }),
              QStringLiteral("Could not convert variant of type (Null) into type (Integer)"));
    EXPECT_EQ(MessageOf<EVariantTypeCastError>([] { (void)Variant("abc").AsInteger(); }),
              QStringLiteral("Could not convert variant of type (UnicodeString) into type (Integer)"));
    EXPECT_EQ(MessageOf<EVariantTypeCastError>([] { (void)Variant("abc").AsDouble(); }),
              QStringLiteral("Could not convert variant of type (UnicodeString) into type (Double)"));
    EXPECT_EQ(MessageOf<EVariantTypeCastError>([] { (void)Variant("yesterday").AsDateTime(); }),
              QStringLiteral("Could not convert variant of type (UnicodeString) into type (Date)"));
    EXPECT_EQ(MessageOf<EVariantTypeCastError>([] { (void)Variant("maybe").AsBoolean(); }),
              QStringLiteral("Could not convert variant of type (UnicodeString) into type (Boolean)"));
    EXPECT_EQ(MessageOf<EVariantTypeCastError>([] { (void)Null().AsString(); }),
              QStringLiteral("Could not convert variant of type (Null) into type (UnicodeString)"));
    // VarToStr forgives Null but not arrays: they have no text form, so it throws as AsString does
    // on Null.
    EXPECT_EQ(MessageOf<EVariantTypeCastError>([] { (void)VarToStr(VarArrayOf({1})); }),
              QStringLiteral("Could not convert variant of type (Array Variant) into type (UnicodeString)"));
    // Array kinds are flags joined by "or", and the target name is put together from both parts:
    // "Array" and "OleStr".
    EXPECT_EQ(MessageOf<EVariantTypeCastError>([] { (void)VarAsType(Variant(1), varOleStr | varArray); }),
              QStringLiteral("Could not convert variant of type (Integer) into type (Array OleStr)"));

    // Overflow is a separate class from a failed cast: the source does read as a number but lies
    // outside the target range. Here 1e10 is past the Integer limit of 2147483647.
    EXPECT_EQ(MessageOf<EVariantOverflowError>([] { (void)Variant(1e10).AsInteger(); }),
              QStringLiteral("Overflow while converting variant of type (Double) into type (Integer)"));
    EXPECT_EQ(MessageOf<EVariantOverflowError>([] { (void)Variant(Int64(1) << 40).AsInteger(); }),
              QStringLiteral("Overflow while converting variant of type (Int64) into type (Integer)"));
    EXPECT_EQ(MessageOf<EVariantOverflowError>([] { (void)VarAsType(Variant(300), varByte); }),
              QStringLiteral("Overflow while converting variant of type (Integer) into type (Byte)"));
    // A negative number has no place in an unsigned kind; it is reported as overflow and not
    // wrapped to 4294967295.
    EXPECT_EQ(MessageOf<EVariantOverflowError>([] { (void)VarAsType(Variant(-1), varLongWord); }),
              QStringLiteral("Overflow while converting variant of type (Integer) into type (LongWord)"));
    EXPECT_EQ(MessageOf<EVariantOverflowError>([] { (void)Variant(1e300).AsCurrency(); }),
              QStringLiteral("Overflow while converting variant of type (Double) into type (Currency)"));
    EXPECT_EQ(MessageOf<EVariantOverflowError>([] { (void)Variant("1e300").AsCurrency(); }),
              QStringLiteral("Overflow while converting variant of type (UnicodeString) into type (Currency)"));
    // Text falls into either class depending on its content: "abc" above is a cast error, while
    // these digits read well and are just too large.
    EXPECT_EQ(MessageOf<EVariantOverflowError>([] { (void)Variant("99999999999").AsInteger(); }),
              QStringLiteral("Overflow while converting variant of type (UnicodeString) into type (Integer)"));

    // Both derive from EVariantError; the object kind refuses numbers.
    EXPECT_THROW(Variant("abc").AsInt64(), EVariantError);
    // Even a nil object refuses, so it is not treated like Empty, which would read as 0.
    EXPECT_THROW(VarFromObject(nullptr).AsInteger(), EVariantTypeCastError);
}

// Empty takes the default of the other side, so it equals 0, an empty text and False, while Null
// equals nothing but Null. As a result equality is not transitive across kinds: Empty equals both
// 0 and an empty text, but that text is not a number.
TEST_F(VariantTest, EqualityTable) {
    struct Case { Variant a, b; bool equal; };
    // Some rows guard the choice of the common type. Int64 -1 and the largest UInt64 have the same
    // bits and must still differ. Currency 1.5 against a Smallint 1 must not be rounded to the
    // smaller kind first. True equals -1 and therefore not 1.
    const Case cases[] = {
        {Variant(), Variant(0), true},
        {Variant(), Variant(""), true},
        {Variant(), Variant(false), true},
        {Variant(), Variant(), true},
        {Variant(), Variant(1), false},
        {Variant(), Variant("x"), false},
        {Null(), Null(), true},
        {Null(), Variant(0), false},
        {Null(), Variant(), false},
        {Null(), Variant(""), false},
        {Variant("10"), Variant(10), true},
        {Variant("10,0"), Variant(10), true},
        {Variant("1,5"), Variant(1.5), true},
        {Variant("abc"), Variant("abc"), true},
        {Variant("abc"), Variant("ABC"), false},
        {Variant(true), Variant(-1), true},
        {Variant(true), Variant(1), false},
        {Variant(false), Variant(0), true},
        {Variant("True"), Variant(true), true},
        {Variant("false"), Variant(true), false},
        {Variant(Currency(1.5)), Variant(1.5), true},
        {Variant(Currency(1.5)), Variant(short(1)), false},
        {Variant(StrToBcd(QStringLiteral("1,50"))), Variant(1.5), true},
        {Variant(StrToBcd(QStringLiteral("1,50"))), Variant(Currency(1.5)), true},
        {Variant(Int64(-1)), Variant(UInt64(18446744073709551615ULL)), false},
        {Variant(1.0f), Variant(1), true},
        {VarFromDateTime(45000), Variant(45000), true},
        {VarFromDateTime(EncodeDate(2024, 3, 15)), Variant("15.03.2024"), true},
    };
    // Each row runs in both orders, since the common type must not depend on which side comes
    // first, and != must be the exact opposite of ==.
    for (const auto& c : cases) {
        EXPECT_EQ(c.a == c.b, c.equal) << VarToStr(c.a).toStdString() << " = " << VarToStr(c.b).toStdString();
        EXPECT_EQ(c.b == c.a, c.equal) << VarToStr(c.b).toStdString() << " = " << VarToStr(c.a).toStdString();
        EXPECT_EQ(c.a != c.b, !c.equal);
    }
}

TEST_F(VariantTest, OrderingTable) {
    struct Case { Variant a, b; TVariantRelationship rel; };
    // Several rows sit where Double runs out of digits. 9007199254740993 is 2^53 + 1, which a
    // Double would round to 2^53 and call equal. The two 21-digit decimals differ in the last
    // digit alone, so they must be compared as BCD, also when one side is text.
    const Case cases[] = {
        {Variant(1), Variant(2), vrLessThan},
        {Variant(2.5), Variant(2), vrGreaterThan},
        {Variant("10"), Variant(9), vrGreaterThan},       // as numbers, not as text
        {Variant("b"), Variant("a"), vrGreaterThan},
        {Variant("а"), Variant("б"), vrLessThan},         // Cyrillic
        {Variant("Zeta"), Variant(QStringLiteral("Альфа")), vrLessThan},  // the word sort: Latin first,
        {Variant(QStringLiteral("Петрова")), Variant(QStringLiteral("Петров-Водкин")), vrLessThan},  // the hyphen light
        {Variant(true), Variant(0), vrLessThan},          // True is -1
        {Variant(Currency(-0.0001)), Variant(0), vrLessThan},
        {Variant(UInt64(18446744073709551615ULL)), Variant(Int64(-1)), vrGreaterThan},
        {Variant(Int64(9007199254740993LL)), Variant(9007199254740992.0), vrGreaterThan},
        {Variant(StrToBcd(QStringLiteral("12345678901234567890,1"))), Variant(StrToBcd(QStringLiteral("12345678901234567890,2"))), vrLessThan},
        {Variant(3), Variant("3"), vrEqual},
        {Variant("12345678901234567890,1"), Variant(StrToBcd(QStringLiteral("12345678901234567890,2"))), vrLessThan},
        // VarCompareValue: Null or Empty against anything else is "not equal".
        {Variant(), Variant(0), vrNotEqual},
        {Variant(0), Variant(), vrNotEqual},
        {Variant(), Variant(), vrEqual},
        {Null(), Null(), vrEqual},
        {Null(), Variant(1), vrNotEqual},
        {Variant(1), Null(), vrNotEqual},
    };
    // VarToStr is used for the failure text because rows hold Null, on which AsString would throw.
    for (const auto& c : cases)
        EXPECT_EQ(VarCompareValue(c.a, c.b), c.rel) << VarToStr(c.a).toStdString() << " ? " << VarToStr(c.b).toStdString();

    EXPECT_TRUE(Variant(1) < Variant(2));
    EXPECT_TRUE(Variant(2) >= Variant(2));
    EXPECT_TRUE(Variant("9") < Variant(10));
    EXPECT_TRUE(Variant("9") > Variant("10"));  // text against text stays text
    // Null orders before every other value and equals only Null.
    EXPECT_TRUE(Null() < Variant(-1000));
    // The operators do give Null a place in the order, whereas VarCompareValue answers vrNotEqual
    // for Null against another value. Sorting code has to know which of the two it uses.
    EXPECT_TRUE(Null() < Variant());
    EXPECT_FALSE(Variant(-1000) < Null());
    EXPECT_TRUE(Null() <= Null());
    EXPECT_FALSE(Null() < Null());
    // Arrays do not compare.
    EXPECT_THROW((void)(VarArrayOf({1}) == VarArrayOf({1})), EVariantInvalidOpError);
}

// Text that does not read as the other value's kind cannot be compared with it, as in the
// framework; the grid library's comparison answers "not equal" for such keys instead.
TEST_F(VariantTest, TextThatIsNotANumberDoesNotCompareWithANumber) {
    struct Case { Variant a, b; };
    // Digits inside a text do not make it a number ("Д-240"), and the shape of a date is not
    // enough either: "32.13.2024" has no valid day or month.
    const Case cases[] = {
        {Variant("abc"), Variant(1)},
        {Variant(QStringLiteral("Д-240")), Variant(240.5)},
        {Variant("maybe"), Variant(true)},
        {Variant("32.13.2024"), VarFromDateTime(45000)},
        {Variant("x"), Variant(Currency(1.5))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(VarToStr(c.a).toStdString());
        EXPECT_THROW((void)(c.a == c.b), EVariantTypeCastError);
        // The sides are swapped and the operator changed, so the failure does not hang on the text
        // being on the left or on the test for equality.
        EXPECT_THROW((void)(c.b < c.a), EVariantTypeCastError);
        EXPECT_THROW(VarCompareValue(c.a, c.b), EVariantTypeCastError);
    }
    try {
        (void)(Variant("abc") == Variant(1));
    } catch (const EVariantTypeCastError& e) {
        // Just the start is compared, so the check does not tie itself to the target kind that the
        // message goes on to name.
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Could not convert variant of type ("))) << e.Message().toStdString();
    }
    // Text against text and Null against anything stay comparable.
    EXPECT_FALSE(Variant("abc") == Null());
    EXPECT_TRUE(Variant("abc") > Variant("ab"));
}

// Follows the kind of a result as closely as its value: integers widen when they must, Null
// spreads, and text, Currency, BCD and dates each have their own rule.
TEST_F(VariantTest, Arithmetic) {
    Variant r = Variant(1) + Variant(2);
    EXPECT_EQ(VarType(r), varInteger);
    EXPECT_EQ(r.AsInteger(), 3);
    // Integer sums widen instead of wrapping: 2147483647 + 1 is 2147483648, which needs Int64.
    r = Variant(INT32_MAX) + Variant(1);
    EXPECT_EQ(VarType(r), varInt64);
    EXPECT_EQ(r.AsInt64(), Int64(INT32_MAX) + 1);
    // Widening stops at 64 bits; a result that fits neither Int64 nor UInt64 raises EIntOverflow
    // and does not drift into Double.
    EXPECT_THROW(Variant(INT64_MAX) * Variant(INT64_MAX), EIntOverflow);
    // Products past even 128 bits raise the same (they once wrapped unchecked).
    EXPECT_THROW(Variant(UINT64_MAX) * Variant(UINT64_MAX), EIntOverflow);
    // The product is negative, so UInt64 cannot take it, and it lies far below the smallest Int64.
    EXPECT_THROW(Variant(UINT64_MAX) * Variant(INT64_MIN), EIntOverflow);
    // 2^32 times 2^31 is 2^63, one more than the largest Int64.
    r = Variant(UInt64(1) << 32) * Variant(UInt64(1) << 31);  // past Int64: UInt64
    EXPECT_EQ(VarType(r), varUInt64);
    EXPECT_EQ(r.AsUInt64(), UInt64(1) << 63);

    // Plus on two texts joins them, even where both hold digits; one number among the operands is
    // enough to turn it into a sum.
    r = Variant("a") + Variant("b");
    EXPECT_EQ(VarType(r), varUString);
    EXPECT_EQ(r.AsString(), QStringLiteral("ab"));
    r = Variant("1") + Variant(2);  // text in arithmetic counts as Double
    EXPECT_EQ(VarType(r), varDouble);
    EXPECT_EQ(r.AsInteger(), 3);
    r = Variant("1,5") + Variant(1);
    EXPECT_EQ(VarType(r), varDouble);
    EXPECT_DOUBLE_EQ(r.AsDouble(), 2.5);
    // Minus has no meaning for text, so here two texts are both read as numbers: 3 - 1.5.
    EXPECT_DOUBLE_EQ((Variant("3") - Variant("1,5")).AsDouble(), 1.5);
    EXPECT_THROW(Variant("abc") + Variant(1), EVariantTypeCastError);

    // Null is looked at before anything else. That is why "x" + Null raises no cast error, and why
    // Null / 0 gives Null and no division error.
    EXPECT_TRUE(VarIsNull(Null() + Variant(1)));
    EXPECT_TRUE(VarIsNull(Variant("x") + Null()));
    EXPECT_TRUE(VarIsNull(Null() / Variant(0)));
    EXPECT_TRUE(VarIsNull(-Null()));
    EXPECT_EQ((Variant() + Variant(1)).AsInteger(), 1);
    EXPECT_EQ((Variant() + Variant("x")).AsString(), QStringLiteral("x"));

    // The slash gives a Double even when the division comes out even, as 6 / 3 does; VarIntDiv is
    // the way to an integer result.
    r = Variant(6) / Variant(3);
    EXPECT_EQ(VarType(r), varDouble);
    EXPECT_DOUBLE_EQ((Variant(7) / Variant(2)).AsDouble(), 3.5);
    // The two divisions raise different classes on zero: EZeroDivide here and EDivByZero for
    // VarIntDiv and VarMod.
    EXPECT_THROW(Variant(1) / Variant(0), EZeroDivide);
    EXPECT_EQ(VarIntDiv(Variant(7), Variant(2)).AsInteger(), 3);
    // Integer division cuts toward zero, so -3.5 becomes -3 and not -4. The remainder matches it
    // and takes the sign of the dividend: -7 = -2 * 3 - 1.
    EXPECT_EQ(VarIntDiv(Variant(-7), Variant(2)).AsInteger(), -3);
    EXPECT_EQ(VarMod(Variant(7), Variant(3)).AsInteger(), 1);
    EXPECT_EQ((Variant(-7) % Variant(3)).AsInteger(), -1);
    EXPECT_THROW(VarIntDiv(Variant(1), Variant(0)), EDivByZero);
    EXPECT_THROW(VarMod(Variant(1), Variant(0)), EDivByZero);

    // The raw values are 3 and 5000. Their product 15000 is divided by the scale of 10,000, giving
    // 1.5, which rounds to raw 2, or 0.0002.
    r = Variant(Currency(0.0003)) * Variant(Currency(0.5));
    EXPECT_EQ(VarType(r), varCurrency);
    EXPECT_EQ(r.AsCurrency().Raw(), 2);
    r = Variant(Currency(1.5)) * Variant(2);
    EXPECT_EQ(VarType(r), varCurrency);
    EXPECT_EQ(r.AsCurrency(), Currency(3));
    // BCD adds in decimal, so the sum is exactly 0,3, where Doubles would give
    // 0.30000000000000004.
    r = Variant(StrToBcd(QStringLiteral("0,1"))) + Variant(StrToBcd(QStringLiteral("0,2")));
    EXPECT_EQ(VarType(r), varFMTBcd);
    EXPECT_EQ(VarToStr(r), QStringLiteral("0,3"));

    // A date plus a number stays a date and moves by days, but the difference of two dates is a
    // span, so it comes back as a Double in days.
    r = VarFromDateTime(45000.5) + Variant(1);
    EXPECT_EQ(VarType(r), varDate);
    EXPECT_DOUBLE_EQ(r.AsDateTime(), 45001.5);
    r = VarFromDateTime(45001) - VarFromDateTime(45000.5);
    EXPECT_EQ(VarType(r), varDouble);
    EXPECT_DOUBLE_EQ(r.AsDouble(), 0.5);

    r = -Variant(5);
    EXPECT_EQ(r.AsInteger(), -5);
    // The positive counterpart of INT32_MIN is 2147483648, which does not fit Integer, so negation
    // widens as addition does.
    EXPECT_EQ(VarType(-Variant(INT32_MIN)), varInt64);
    EXPECT_DOUBLE_EQ((-Variant("2,5")).AsDouble(), -2.5);

    Variant acc = 1;
    acc += 2;
    acc *= Variant("3");
    EXPECT_EQ(acc.AsInteger(), 9);
}

// The operand kinds decide the meaning: two Booleans give a Boolean, and a number on either side
// makes the operation bitwise.
TEST_F(VariantTest, Logic) {
    Variant r = VarAnd(true, false);
    EXPECT_EQ(VarType(r), varBoolean);
    EXPECT_FALSE(r.AsBoolean());
    EXPECT_TRUE(VarOr(false, true).AsBoolean());
    EXPECT_TRUE(VarXor(true, false).AsBoolean());
    EXPECT_TRUE(VarAnd(Variant("True"), true).AsBoolean());
    // In bits 6 is 110 and 3 is 011, so and gives 010, or gives 111 and xor gives 101.
    EXPECT_EQ((Variant(6) & Variant(3)).AsInteger(), 2);
    EXPECT_EQ((Variant(6) | Variant(3)).AsInteger(), 7);
    EXPECT_EQ((Variant(6) ^ Variant(3)).AsInteger(), 5);
    EXPECT_EQ(VarAnd(true, Variant(6)).AsInteger(), 6);  // True is all bits set
    EXPECT_FALSE(VarNot(true).AsBoolean());
    EXPECT_EQ(VarNot(0).AsInteger(), -1);
    // Null wins even where the other side would settle the answer: Null or True is Null, not True.
    EXPECT_TRUE(VarIsNull(VarOr(Null(), true)));
    EXPECT_TRUE(VarIsNull(VarNot(Null())));
}

TEST_F(VariantTest, ArraysWithBounds) {
    // Bounds come as low and high pairs, one pair per dimension, so this array has elements 1 to 3
    // and index 0 is out of range. New elements hold the default of the element type, 0 here.
    Variant a = VarArrayCreate({1, 3}, varInteger);
    EXPECT_TRUE(VarIsArray(a));
    EXPECT_EQ(VarType(a), varArray | varInteger);
    EXPECT_EQ(VarArrayDimCount(a), 1);
    EXPECT_EQ(VarArrayLowBound(a, 1), 1);
    EXPECT_EQ(VarArrayHighBound(a, 1), 3);
    EXPECT_EQ(VarType(a.GetElement(1)), varInteger);
    EXPECT_EQ(a.GetElement(1).AsInteger(), 0);
    a.PutElement(2, Variant("5"));  // converted to the element type
    EXPECT_EQ(VarType(a.GetElement(2)), varInteger);
    EXPECT_EQ(a.GetElement(2).AsInteger(), 5);
    EXPECT_THROW(a.PutElement(3, Variant("x")), EVariantTypeCastError);
    EXPECT_THROW(a.GetElement(0), EVariantBadIndexError);
    EXPECT_THROW(a.GetElement(4), EVariantBadIndexError);
    // Dimensions count from 1, and asking for one the array does not have is a bad index too.
    EXPECT_THROW(VarArrayLowBound(a, 2), EVariantBadIndexError);

    // The second argument is the new high bound and not a count. Elements that stay in range keep
    // their values and added ones start at the default.
    VarArrayRedim(a, 5);
    EXPECT_EQ(VarArrayHighBound(a, 1), 5);
    EXPECT_EQ(a.GetElement(2).AsInteger(), 5);
    EXPECT_EQ(a.GetElement(5).AsInteger(), 0);
    // Shrinking drops the elements beyond the new bound, so index 2 is now refused.
    VarArrayRedim(a, 1);
    EXPECT_THROW(a.GetElement(2), EVariantBadIndexError);

    // Copies are values of their own.
    Variant b = VarArrayOf({1, "a", Null()});
    Variant c = b;
    c.PutElement(0, Variant(99));
    EXPECT_EQ(b.GetElement(0).AsInteger(), 1);
    EXPECT_EQ(VarType(b.GetElement(1)), varUString);
    EXPECT_TRUE(VarIsNull(b.GetElement(2)));
    // VarArrayOf counts from 0, so three elements end at index 2.
    EXPECT_EQ(VarArrayHighBound(b, 1), 2);

    // Two dimensions, 0 to 1 and 10 to 12. The element type is Variant, so a text and a number can
    // sit side by side and untouched cells read as Empty.
    Variant m = VarArrayCreate({0, 1, 10, 12}, varVariant);
    EXPECT_EQ(VarArrayDimCount(m), 2);
    EXPECT_EQ(VarArrayLowBound(m, 2), 10);
    VarArrayPut(m, Variant("x"), {1, 11});
    VarArrayPut(m, Variant(7), {0, 12});
    EXPECT_EQ(VarToStr(VarArrayGet(m, {1, 11})), QStringLiteral("x"));
    EXPECT_EQ(VarArrayGet(m, {0, 12}).AsInteger(), 7);
    EXPECT_TRUE(VarIsEmpty(VarArrayGet(m, {0, 11})));
    // The number of indexes must match the number of dimensions; one index does not select a row.
    EXPECT_THROW(VarArrayGet(m, {1}), EVariantBadIndexError);

    Variant empty = VarArrayOf({});
    // With a high bound of -1, a loop from 0 up to the high bound does not run at all.
    EXPECT_EQ(VarArrayHighBound(empty, 1), -1);

    EXPECT_THROW(Variant(1).GetElement(0), EVariantNotAnArrayError);
    // Asking for the dimension count works on a plain value and answers 0, while element access on
    // it throws.
    EXPECT_EQ(VarArrayDimCount(Variant(1)), 0);
    // A lone bound has no partner, and in the next case the high bound lies below the low one;
    // both are refused when the array is created.
    EXPECT_THROW(VarArrayCreate({1}, varInteger), EVariantArrayCreateError);
    EXPECT_THROW(VarArrayCreate({5, 1}, varInteger), EVariantArrayCreateError);
}

TEST_F(VariantTest, ByteArraysForBlobsAndBookmarks) {
    Variant a = VarArrayCreate({0, 3}, varByte);
    // The lock hands out a pointer to the elements themselves, so writes through p change the
    // array. Resizing is refused until VarArrayUnlock, as it could leave p pointing at old
    // storage.
    auto* p = static_cast<Byte*>(VarArrayLock(a));
    // The length is given outright because the last byte is zero; functions that look for the end
    // of a string would miss it.
    std::memcpy(p, "\x01\x02\xFE\x00", 4);
    EXPECT_THROW(VarArrayRedim(a, 10), EVariantArrayLockedError);
    VarArrayUnlock(a);
    EXPECT_EQ(VarByteArrayToBytes(a), QByteArray("\x01\x02\xFE\x00", 4));
    EXPECT_EQ(VarType(a.GetElement(2)), varByte);
    // Bytes are unsigned: 0xFE reads as 254, not as -2.
    EXPECT_EQ(a.GetElement(2).AsInteger(), 254);
    EXPECT_THROW(a.PutElement(0, Variant(256)), EVariantOverflowError);
    VarArrayRedim(a, 5);
    // A high bound of 5 means six bytes, and the two added ones are zero.
    EXPECT_EQ(VarByteArrayToBytes(a), QByteArray("\x01\x02\xFE\x00\x00\x00", 6));

    // A zero in the middle must not end the data: all nine bytes have to come back, which puts the
    // high bound at 8.
    const QByteArray blob("blob\0data", 9);
    Variant v = VarByteArrayOf(blob);
    EXPECT_EQ(VarType(v), varArray | varByte);
    EXPECT_EQ(VarArrayHighBound(v, 1), 8);
    EXPECT_EQ(VarByteArrayToBytes(v), blob);
    EXPECT_EQ(VarByteArrayToBytes(VarByteArrayOf(QByteArray())), QByteArray());
    Variant vi = VarArrayOf({1, 2});
    // Here the elements are Variants and not plain bytes, so there is no raw block to hand out and
    // the lock is refused.
    EXPECT_THROW(VarArrayLock(vi), EVariantInvalidArgError);
}

// What a Variant holds, as text: kind, value, and for arrays their bounds and elements.
String Describe(const Variant& v) {
    String s = VarTypeAsText(VarType(v));
    if (VarIsArray(v)) {
        // Reads the first dimension alone, which is enough for the one-dimensional arrays it is
        // given. Elements go through Describe again, so nested arrays are written out too.
        s += QStringLiteral(" %1..%2:").arg(VarArrayLowBound(v, 1)).arg(VarArrayHighBound(v, 1));
        for (int i = VarArrayLowBound(v, 1); i <= VarArrayHighBound(v, 1); ++i) s += u' ' + Describe(v.GetElement(i));
    } else if (VarIsSQLTimeStampOffset(v)) {
        const TSQLTimeStampOffset t = VarToSQLTimeStampOffset(v);
        // Offset and fraction are added by hand so that a copy that lost one of them yields a
        // different text.
        s += QStringLiteral(" %1 %2:%3 %4").arg(VarToStr(v)).arg(t.TimeZoneHour).arg(t.TimeZoneMinute).arg(t.Fractions);
    } else if (VarType(v) == varObject) {
        s += v.AsObject() ? QStringLiteral(" object") : QStringLiteral(" nil");
    } else {
        // VarToStr gives an empty text for both Empty and Null; the kind name at the front keeps
        // them apart.
        s += u' ' + VarToStr(v);
    }
    return s;
}

// Every kind of payload (in place, a shared text, a block of its own) survives being copied,
// moved and assigned over every other kind, and the source of a move is left Empty.
TEST_F(VariantTest, CopiesMovesAndAssignmentsKeepEveryKindWhole) {
    // The component has no owner to free it, so the test does so at the end. The Variants made
    // from it just refer to it and come and go many times before that.
    TComponent* owner = New<TComponent>(nullptr);
    TSQLTimeStampOffset stamp{2024, 3, 15, 10, 20, 30, 456, 3, 30};
    // Makers and not ready values, because moves empty their source and a fresh one is needed at
    // each step. Seventeen makers paired with each other give 289 combinations, including a kind
    // over itself.
    const std::vector<std::function<Variant()>> makers = {
        [] { return Variant(); },
        [] { return Null(); },
        [] { return Variant(true); },
        [] { return Variant(-7); },
        [] { return Variant(UInt64(18446744073709551615ULL)); },
        [] { return Variant(2.5f); },
        [] { return Variant(1e300); },
        [] { return Variant(Currency(12.3456)); },
        [] { return VarFromDateTime(EncodeDate(2024, 2, 29)); },
        [owner] { return VarFromObject(owner); },
        [] { return VarSQLTimeStampCreate(TSQLTimeStamp{1999, 12, 31, 23, 59, 58, 999}); },
        [stamp] { return VarSQLTimeStampOffsetCreate(stamp); },
        [] { return Variant(String(1000, u'ж')); },  // a text on the heap, shared by copies
        [] { return Variant(""); },
        [] { return VarFMTBcdCreate(QStringLiteral("-12345678901234567890,123"), 32, 3); },
        [] { return VarArrayOf({1, "a", Null(), VarArrayOf({2.5})}); },
        [] { return VarByteArrayOf(QByteArray("\x01\xFF", 2)); },
    };
    for (const auto& makeA : makers) {
        const String a = Describe(makeA());
        for (const auto& makeB : makers) {
            // The expected text comes from a separate fresh value, so it cannot be spoiled by the
            // assignments under test.
            const String b = Describe(makeB());
            SCOPED_TRACE((a + QStringLiteral(" <- ") + b).toStdString());
            Variant x = makeA(), y = makeB();
            // The old payload of x has to be released and one of another kind put in its place,
            // while y stays whole for the move below.
            x = y;  // copy over
            EXPECT_EQ(Describe(x), b);
            EXPECT_EQ(Describe(y), b);
            Variant z = makeA();
            z = std::move(y);  // move over
            EXPECT_EQ(Describe(z), b);
            EXPECT_TRUE(VarIsEmpty(y));
            Variant w(std::move(z));
            EXPECT_EQ(Describe(w), b);
            EXPECT_TRUE(VarIsEmpty(z));
            Variant copy(w);
            EXPECT_EQ(Describe(copy), b);
        }
        Variant self = makeA();
        const Variant& alias = self;
        // Copying onto itself goes wrong if the old payload is released before the source is read;
        // the value must survive.
        self = alias;
        EXPECT_EQ(Describe(self), a);
        // Moving a Variant onto itself is the exception to the rule that the source ends up Empty:
        // it must keep its value.
        self = std::move(self);
        EXPECT_EQ(Describe(self), a);
    }

    // A copy's text and number are the copy's own: changing the source leaves it be.
    Variant text("abc"), bcd = VarFMTBcdCreate(QStringLiteral("1,5"), 10, 2);
    Variant textCopy = text, bcdCopy = bcd;
    // Text storage may be shared between copies, so appending has to split it off before writing,
    // or textCopy would change as well.
    text += Variant("def");
    bcd = bcd * Variant(2);
    EXPECT_EQ(VarToStr(textCopy), QStringLiteral("abc"));
    EXPECT_EQ(VarToStr(text), QStringLiteral("abcdef"));
    EXPECT_EQ(VarToStr(bcdCopy), QStringLiteral("1,5"));
    EXPECT_EQ(VarToStr(bcd), QStringLiteral("3"));

    // A copy of a locked array is not locked.
    Variant bytes = VarByteArrayOf(QByteArray("ab", 2));
    VarArrayLock(bytes);
    // The lock belongs to one array and not to its contents: the copy can be resized at once while
    // the original still refuses.
    Variant bytesCopy = bytes;
    EXPECT_NO_THROW(VarArrayRedim(bytesCopy, 3));
    EXPECT_THROW(VarArrayRedim(bytes, 3), EVariantArrayLockedError);
    VarArrayUnlock(bytes);
    owner->Free();
}

TEST_F(VariantTest, ObjectReferences) {
    TComponent* owner = New<TComponent>(nullptr);
    Variant v = VarFromObject(owner);
    EXPECT_EQ(VarType(v), varObject);
    EXPECT_EQ(v.AsObject(), owner);
    EXPECT_TRUE(v == VarFromObject(owner));
    EXPECT_FALSE(v == VarFromObject(nullptr));
    // Null reads as a nil object although it cannot be read as a number or text; an ordinary
    // number is refused.
    EXPECT_EQ(Null().AsObject(), nullptr);
    EXPECT_THROW(Variant(1).AsObject(), EVariantTypeCastError);
    // Elements of an object array start as nil.
    Variant list = VarArrayCreate({0, 1}, varObject);
    EXPECT_EQ(list.GetElement(1).AsObject(), nullptr);
    list.PutElement(1, v);
    EXPECT_EQ(list.GetElement(1).AsObject(), owner);
    // v and list still hold the pointer when the component is freed and are destroyed afterwards,
    // so a Variant must neither own the object nor touch it on destruction.
    owner->Free();
}

TEST_F(VariantTest, CustomKindsForDatasets) {
    // Precision 10 and scale 2 make the value round on entry. The tie in 12,345 goes up to 12,35,
    // whereas rounding to even, as in the conversions to Integer, would give 12,34.
    Variant b = VarFMTBcdCreate(QStringLiteral("12,345"), 10, 2);
    EXPECT_TRUE(VarIsFMTBcd(b));
    EXPECT_EQ(VarToStr(b), QStringLiteral("12,35"));
    EXPECT_EQ(BcdScale(b.AsBcd()), 2);
    EXPECT_EQ(b.AsCurrency(), Currency(12.35));
    EXPECT_DOUBLE_EQ(b.AsDouble(), 12.35);
    EXPECT_EQ(b.AsInteger(), 12);
    // Precision counts all digits: with 4 in total and 1 after the comma, three remain for the
    // whole part, and 12345 needs five.
    EXPECT_THROW(VarFMTBcdCreate(QStringLiteral("12345"), 4, 1), EBcdOverflowException);
    // The scale is a limit and not a padding width, so no zeros are added to reach four decimals.
    EXPECT_EQ(VarToStr(VarFMTBcdCreate(2.5, 18, 4)), QStringLiteral("2,5"));
    Variant big = Variant(StrToBcd(QStringLiteral("123456789012345678901234567890")));
    EXPECT_THROW(big.AsInt64(), EVariantOverflowError);
    // With 21 digits this is more than a Double can carry, so the text has to go to BCD directly.
    EXPECT_EQ(VarToStr(VarAsType(Variant("98765432109876543210,5"), varFMTBcd)), QStringLiteral("98765432109876543210,5"));
}

TEST_F(VariantTest, FormatArguments) {
    // Null prints as nothing at all, and True as the word and not as -1.
    EXPECT_EQ(Format(QStringLiteral("%s %d %s %s|%s"),
                     {Variant("x"), Variant(5), Variant(true), Variant(Currency(1.5)).AsString(), Null()}),
              QStringLiteral("x 5 True 1,5|"));
    TVarRec r = Variant(2.5);
    EXPECT_EQ(r.VType, TVarRec::vtExtended);
    r = Variant(Currency(2.5));
    EXPECT_EQ(r.VType, TVarRec::vtCurrency);
    // Currency travels as its raw scaled integer: 2.5 * 10,000 is 25000. Code that reads VInt64
    // has to look at VType first, since vtInt64 holds an unscaled number.
    EXPECT_EQ(r.VInt64, 25000);
    r = Variant(Int64(1) << 40);
    EXPECT_EQ(r.VType, TVarRec::vtInt64);
    r = VarFromDateTime(EncodeDate(2024, 3, 15));
    // A date is passed on as finished text in the global format, so a later change of
    // FormatSettings does not alter the argument.
    EXPECT_EQ(r.VType, TVarRec::vtUnicodeString);
    EXPECT_EQ(r.VString, QStringLiteral("15.03.2024"));
}

}  // namespace

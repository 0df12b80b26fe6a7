/*
 * Checks the RTL number helpers on tables of inputs and on single edge values, mostly with exact
 * equality, since these functions promise definite results. Rounding gets the closest attention:
 * Round and RoundTo send ties to the even neighbour, SimpleRoundTo and MulDiv send them away from
 * zero. Results that do not fit the return type raise EInvalidOp, except in MulDiv, which returns
 * -1. The tests share no state.
 */
#include "platform/rtl/exceptions.h"
#include "platform/rtl/rtlmath.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

namespace {

TEST(RtlMath, RoundIsBankers) {
    // The L suffix matters in the large cases. 9007199254740993 is 2^53 + 1, which a double cannot
    // hold, so a plain literal would be rounded before Round saw it.
    struct { Extended v; Int64 out; } cases[] = {
        {0.5, 0}, {1.5, 2}, {2.5, 2}, {3.5, 4}, {-0.5, 0}, {-1.5, -2}, {-2.5, -2},
        {2.4999999, 2}, {2.5000001, 3}, {-2.6, -3}, {1e15 + 0.5, 1000000000000000}, {0, 0},
        {9007199254740993.0L, 9007199254740993}, {4503599627370497.5L, 4503599627370498},  // beyond double precision
        {4611686018427387903.5L, 4611686018427387904}, {-4611686018427387905.5L, -4611686018427387906},
        {-9223372036854775808.0L, LLONG_MIN},
    };
    // Only the failure message narrows to double; the comparison itself uses the full Extended
    // argument.
    for (const auto& c : cases) EXPECT_EQ(Round(c.v), c.out) << static_cast<double>(c.v);
    EXPECT_THROW(Round(1e30), EInvalidOp);
    // The neighbours are 9223372036854775807, which is odd, and 2^63, which is even. The tie goes
    // to 2^63, one more than Int64 can hold.
    EXPECT_THROW(Round(9223372036854775807.5L), EInvalidOp);  // a tie that rounds past the range
    EXPECT_THROW(Round(std::numeric_limits<Extended>::quiet_NaN()), EInvalidOp);
    EXPECT_THROW(Round(std::numeric_limits<Extended>::infinity()), EInvalidOp);
}

TEST(RtlMath, TruncIntFrac) {
    EXPECT_EQ(Trunc(-2.7), -2);
    EXPECT_EQ(Trunc(2.9999), 2);
    EXPECT_EQ(Int(-2.7L), -2.0L);
    EXPECT_EQ(Frac(-2.75L), -0.75L);
    EXPECT_EQ(Frac(3.25L), 0.25L);
    EXPECT_THROW(Trunc(1e19), EInvalidOp);
}

TEST(RtlMath, RoundToUsesBankersRounding) {
    // For a positive digit the value is scaled down first: 1232500 becomes 1232.5 and goes to
    // 1232, while 1233500 becomes 1233.5 and goes to 1234.
    struct { double v; int digit; double out; } cases[] = {
        {1.2345, -2, 1.23}, {1.235, -2, 1.24},   // 1.235 is slightly above the tie in binary
        {0.125, -2, 0.12},  {0.375, -2, 0.38},   // exact ties go to even
        {-0.125, -2, -0.12}, {2.5, 0, 2}, {3.5, 0, 4},
        {1234567, 3, 1235000}, {1232500, 3, 1232000}, {1233500, 3, 1234000}, {-1232500, 3, -1232000},
        {12.345, -2, 12.34},  // 12.345 / 0.01 is exactly 1234.5 in double: to even
        {1.005, -2, 1.0},     // 1.005 lies below the tie
    };
    for (const auto& c : cases) EXPECT_EQ(RoundTo(c.v, c.digit), c.out) << c.v << " at " << c.digit;
}

TEST(RtlMath, SimpleRoundToRoundsHalfAwayFromZero) {
    struct { double v; int digit; double out; } cases[] = {
        {1.235, -2, 1.24}, {-1.235, -2, -1.24}, {1.234, -2, 1.23}, {0.125, -2, 0.13}, {-0.125, -2, -0.13},
        {2.5, 0, 3}, {-2.5, 0, -3}, {1234567, 3, 1235000}, {1232500, 3, 1233000}, {0.0049, -2, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(SimpleRoundTo(c.v, c.digit), c.out) << c.v << " at " << c.digit;
    EXPECT_EQ(SimpleRoundTo(12.345), 12.35);  // two decimals by default; 1234.5 after the division
    EXPECT_EQ(SimpleRoundTo(2.675), 2.68);
    // Both 2.675 and 1.005 are stored slightly below their decimal ties, yet only the first goes
    // up. The outcome depends on the scaled value, not on the decimal text.
    EXPECT_EQ(SimpleRoundTo(1.005), 1.0);
}

TEST(RtlMath, MulDiv) {
    // -1 stands for a zero divisor and for a quotient outside Integer, such as INT_MIN / -1. It is
    // also a real result: -1 * 1 / 2 is -0.5, which rounds to -1.
    struct { Integer a, b, c, out; } cases[] = {
        {10, 3, 4, 8},   {-10, 3, 4, -8},  {10, 3, -4, -8}, {-10, -3, -4, -8},  // 7.5 away from zero
        {7, 1, 3, 2},    {-7, 1, 3, -2},   {-1, 1, 2, -1},  {99, 3, 2, 149},
        {100000, 100000, 10, 1000000000},  // the product needs 64 bits
        {5, 5, 0, -1},   {INT_MAX, 2, 1, -1}, {INT_MIN, 1, -1, -1}, {96, 144, 96, 144},
    };
    for (const auto& c : cases) EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.out) << c.a << "*" << c.b << "/" << c.c;
}

TEST(RtlMath, CeilFloorPowers) {
    EXPECT_EQ(Ceil(1.2), 2);
    EXPECT_EQ(Ceil(-1.2), -1);
    EXPECT_EQ(Ceil(3.0), 3);
    EXPECT_EQ(Floor(-1.2), -2);
    EXPECT_EQ(Floor(1.8), 1);
    EXPECT_THROW(Floor(1e10), EInvalidOp);

    EXPECT_EQ(IntPower(2, 10), 1024.0L);
    EXPECT_EQ(IntPower(2, -2), 0.25L);
    EXPECT_EQ(IntPower(0, 0), 1.0L);
    EXPECT_EQ(IntPower(-3, 3), -27.0L);
    EXPECT_EQ(Power(-8, 3), -512.0L);
    EXPECT_EQ(Power(5, 0), 1.0L);
    EXPECT_EQ(Power(0, 2.5), 0.0L);
    EXPECT_NEAR(static_cast<double>(Power(2, 0.5)), std::sqrt(2.0), 1e-15);
    // A negative base works with a whole exponent, but a fractional one gives NaN rather than an
    // exception.
    EXPECT_TRUE(std::isnan(Power(-8, 1.0L / 3)));
}

TEST(RtlMath, ComparisonsWithResolution) {
    EXPECT_TRUE(IsZero(1e-13));
    EXPECT_FALSE(IsZero(1e-11));
    EXPECT_TRUE(IsZero(0.05, 0.1));
    EXPECT_TRUE(SameValue(0.1 + 0.2, 0.3));
    EXPECT_FALSE(SameValue(1.0, 1.0001));
    EXPECT_TRUE(SameValue(1.0, 1.1, 0.2));
    // The gap of 1e6 is only 1e-14 of the value, so a fixed tolerance would wrongly tell these two
    // apart.
    EXPECT_TRUE(SameValue(1e20, 1e20 + 1e6));  // relative to the magnitude
    // Extended arguments are compared more finely than doubles, so a difference of 1e-15 near 0.3
    // already counts.
    EXPECT_FALSE(SameValue(0.1L + 0.2L, 0.3L + 1e-15L));
}

TEST(RtlMath, SignRangesMinMax) {
    EXPECT_EQ(Sign(-3), NegativeValue);
    EXPECT_EQ(Sign(0.0), ZeroValue);
    EXPECT_EQ(Sign(Int64(5)), PositiveValue);
    EXPECT_TRUE(InRange(5, 1, 5));
    EXPECT_FALSE(InRange(0.5, 1.0, 2.0));
    EXPECT_EQ(EnsureRange(15, 1, 10), 10);
    EXPECT_EQ(EnsureRange(-3, 1, 10), 1);
    EXPECT_EQ(EnsureRange(5, 10, 1), 1);  // an empty range ends at its upper bound
    EXPECT_EQ(EnsureRange(2.5, 0.0, 1.0), 1.0);
    EXPECT_EQ(Min(3, -4), -4);
    EXPECT_EQ(Max(Int64(3), Int64(4)), 4);
    EXPECT_EQ(Max(1.5, 2.5), 2.5);
}

}  // namespace

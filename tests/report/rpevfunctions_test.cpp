// The function registry and the built-in functions, aggregates included.
#include "platform/rtl/dateutils.h"
#include "report/rpevenvironment.h"
#include "report/rpevextra.h"
#include "report/rpevfunctions.h"
#include "rpev_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

namespace {

class RpEvFunctionsTest : public ::testing::Test {
protected:
    FormatSettingsGuard Guard;
    void TearDown() override { SetClock(nullptr); }
};

// Arithmetic on money stays exact where the Part's float would lose a digit, and the kinds stay
// those of the language.
TEST_F(RpEvFunctionsTest, MoneyArithmeticIsExact) {
    const TExprCase cases[] = {
        {u"TYPEOF(10.37)", "S:FLOAT"},
        {u"TYPEOF(10.37*3)", "S:FLOAT"},
        {u"TYPEOF(2*3)", "S:INTEGER"},
        {u"0.1+0.2=0.3", "B:True"},
        {u"10.37*3=31.11", "B:True"},
        {u"0.3-0.1-0.2=0", "B:True"},
        {u"1.2*1.2=1.44", "B:True"},
        {u"1.00005*1", "D:1.00005"},  // five decimals: a plain float
        // A product that ten-thousandths cannot hold is the float product, not rounded to them.
        {u"0.0001*0.0001", "D:1e-08"},
        {u"0.5*0.0001", "D:5e-05"},
        {u"12.3456*0.1234*1000", "D:1523.44704"},
        {u"0.0001*0.0001>0", "B:True"},
        {u"2147483647+1", "I:-2147483648"},  // integers alone keep their 32 bits
    };
    for (const auto& c : cases) EXPECT_EQ(Eval(c.Expr), c.Expected) << QString::fromUtf16(c.Expr).toStdString();
}

TEST_F(RpEvFunctionsTest, BuiltInsOnGoodAndBadArguments) {
    const TExprCase cases[] = {
        {u"TYPEOF(1)", "S:INTEGER"},
        {u"TYPEOF(1.5)", "S:FLOAT"},
        {u"TYPEOF('x')", "S:STRING"},
        {u"TYPEOF(TRUE)", "S:BOOLEAN"},
        {u"TYPEOF(nosuch)", "S:ERROR"},
        {u"TYPEOF()", "E:Wrong arguments for TypeOf"},
        {u"TYPEOF(1,2)", "E:Wrong arguments for TypeOf"},
        {u"TRUE(1)", "E:Too many arguments"},
        {u"false", "B:False"},
        {u"IF(1=1,'a',1/0)", "S:a"},
        {u"IF(1=2,'a',1/0)", "E:Cannot divide by 0"},
        {u"if(2>1,if(2=1,' (грунт)',' (RAL: '+STR(2)+')'),' ')", "S: (RAL: 2)"},
        {u"IF(1,2,3)", "E:Wrong arguments for IF"},
        {u"IF(TRUE,1)", "E:Wrong arguments for IF"},
        {u"INT(-3.7)", "I:-3"},
        {u"INT(5)", "I:5"},
        {u"INT('5')", "E:Wrong arguments for INT"},
        {u"FRAC(-3.7)", "D:-0.7"},
        {u"FRAC(5)", "D:0"},
        {u"FRAC('a')", "E:"},
        {u"SQRT(4)", "D:2"},
        {u"SQRT(-1)", "E:Invalid argument to SQRT function"},
        {u"SQRT('4')", "E:Invalid argument to SQRT function"},
        {u"DIV(7,2)", "I:3"},
        {u"DIV(-7,2)", "I:-3"},
        {u"DIV(7.5,2)", "I:4"},
        {u"DIV(2.5,1)", "I:2"},
        {u"DIV(1,0)", "E:Division by Zero"},
        {u"DIV(1,0.4)", "E:Division by Zero"},
        {u"DIV(-2147483647-1,-1)", "I:-2147483648"},
        {u"DIV('7',2)", "E:Wrong arguments for DIV"},
        {u"STR(12)", "S:12"},
        {u"STR(1.5)", "S:1,5"},
        {u"STR(TRUE)", "S:True"},
        {u"STR('a')", "E:Conversion error"},
        {u"UPPER('иванов')", "S:ИВАНОВ"},
        {u"LOWER('ПЕТРОВ')", "S:петров"},
        {u"UPPER(5)", "E:"},
        {u"UPPER(1/0)", "E:Cannot divide by 0"},
        {u"UPPER()", "E:Missing argument for UPPER"},
        {u"LOWER('a','b')", "E:Missing argument for LOWER"},
        {u"PRETTY('jOHN')", "S:John"},
        {u"PRETTY('иВАН')", "S:Иван"},
        {u"PRETTY('')", "S:"},
        {u"PRETTY()", "E:Missing argument for PRETTY"},
        {u"COPY('abcdef',0,3)", "S:abc"},
        {u"COPY('abcdef',5,10)", "S:ef"},
        {u"COPY('abcdef',7,1)", "S:"},
        {u"COPY('abcdef',-2,2)", "S:ab"},
        {u"COPY('abcdef',2,-1)", "S:"},
        {u"COPY('abcdef',1.5,2)", "E:"},
        {u"COPY('abcdef',1)", "E:"},
        {u"COPY('a😀b',2,2)", "S:😀"},
        {u"COPY('a😀b',3,2)", "S:b"},
        {u"COPY('a😀b',2,1)", "S:"},
        {u"FORMATNUMERIC('0.00',1234.5)", "S:1234,50"},
        {u"FORMATNUMERIC('0.00',2)", "S:2,00"},
        {u"FORMATNUMERIC('0.00','2')", "E:"},
        {u"FORMATNUMERIC('%m %d',1.5)", "E:Invalid format or value specified"},
    };
    for (const auto& c : cases) EXPECT_EQ(Eval(c.Expr), c.Expected) << String::fromUtf16(c.Expr).toStdString();
}

TEST_F(RpEvFunctionsTest, TimeAndDateReadTheClock) {
    SetClock([] { return EncodeDateTime(2024, 3, 5, 14, 7, 9, 0); });
    EXPECT_EQ(Eval(u"DATE"), "S:05.03.2024");
    EXPECT_EQ(Eval(u"TIME"), "S:14:07:09");
    EXPECT_EQ(Eval(u"DATE(1)"), "E:");
    EXPECT_EQ(Eval(u"TIME('x')"), "E:");
}

TEST_F(RpEvFunctionsTest, AnErrorWithoutMessageDoesNotShowEarlierText) {
    TRpEvaluator* ev = New<TRpEvaluator>();
    TRpEvResult r;
    r.Kind = resString;
    r.StringVal = QStringLiteral("previous record");
    ev->Prepare(QStringLiteral("FRAC('a')"));
    ev->Value(r);
    EXPECT_EQ(Show(r), "E:");
    ev->Free();
}

TEST_F(RpEvFunctionsTest, RegistryLookupAndEntries) {
    TRpFunctionLibrary* lib = GlobalFunctionLibrary();
    TRpEvElement* e = lib->GetFunction(QStringLiteral("sum"));
    EXPECT_TRUE(e->InheritsFrom(TRpEvSumFunction::StaticClass()));
    EXPECT_TRUE(e->IsAggreg());
    e->Free();

    e = lib->GetFunction(QStringLiteral("nope"));
    TRpEvResult r;
    e->Value(nullptr, r);
    EXPECT_EQ(Show(r), "E:Unknown function : nope");
    e->Free();

    // 21 built-ins, then the 28 additional functions, in registration order.
    ASSERT_GE(lib->EntryList()->Count(), 49);
    EXPECT_EQ(lib->GetEntry(0)->Name(), u"IF");
    EXPECT_EQ(lib->GetEntry(20)->Name(), u"FORMATNUMERIC");
    EXPECT_EQ(lib->GetEntry(21)->Name(), u"PAGECOUNT");
    EXPECT_EQ(lib->GetEntry(48)->Name(), u"PADRIGHT");
    TRpLibraryEntry* sum = lib->GetEntry(lib->EntryList()->IndexOf(QStringLiteral("SUM")));
    EXPECT_EQ(sum->Description(), u"SUM(<X>)|Sums the numeric <X>");
    EXPECT_EQ(sum->Data(), u"3N");
    EXPECT_EQ(sum->Item(), TRpEvSumFunction::StaticClass());
    EXPECT_NE(sum->Vendor(), lib->GetEntry(21)->Vendor());

    // A later registration of a name that exists leaves the first class in place.
    const int count = lib->EntryList()->Count();
    RegisterAdditionalFunction(TRpEvTrimFunction::StaticClass(), QStringLiteral("sum"), QStringLiteral("x|y"),
                               QStringLiteral("v"), QStringLiteral("7S"));
    EXPECT_EQ(lib->EntryList()->Count(), count);
    e = lib->GetFunction(QStringLiteral("SUM"));
    EXPECT_TRUE(e->InheritsFrom(TRpEvSumFunction::StaticClass()));
    e->Free();
}

// ---- aggregates -------------------------------------------------------------------------------

// Feeds values to an aggregate through the settable constant X of an environment.
// A float beyond the whole numbers (or not finite) is a wrong argument of the functions that take
// whole numbers of floats, never an exception out of the evaluation.
TEST_F(RpEvFunctionsTest, FloatsBeyondTheWholeNumbersAreWrongArguments) {
    const TExprCase cases[] = {
        {u"INT(1e20)", "E:Wrong arguments for INT"},
        {u"INT(-1e20)", "E:Wrong arguments for INT"},
        {u"INT(1e300*1e300)", "E:Wrong arguments for INT"},
        {u"INT(0-1e300*1e300)", "E:Wrong arguments for INT"},
        {u"INT(1e18)", "I:-1486618624"},  // within Trunc's range: its low 32 bits, as before
        {u"DIV(1e20,1)", "E:Wrong arguments for DIV"},
        {u"DIV(7,1e300*1e300)", "E:Wrong arguments for DIV"},
        {u"DIV(4294967302.0,2)", "I:3"},
    };
    for (const auto& c : cases) EXPECT_EQ(Eval(c.Expr), c.Expected) << String::fromUtf16(c.Expr).toStdString();
}

class RpEvAggregateTest : public RpEvFunctionsTest {
protected:
    void SetUp() override {
        Env = New<TRpEvEnvironment>();
        Env->AddFunction(QStringLiteral("X"), QStringLiteral("0"));
        Env->Prepare();
        Ev = New<TRpEvaluator>();
        Ev->SetEnvironment(Env);
    }
    void TearDown() override {
        Ev->Free();
        Env->Unprepare();
        Env->Free();
        RpEvFunctionsTest::TearDown();
    }
    static TRpEvResult I(Integer v) { TRpEvResult r; r.Kind = resInt; r.intResult = v; return r; }
    static TRpEvResult D(double v) { TRpEvResult r; r.Kind = resDouble; r.dblResult = v; return r; }
    static TRpEvResult S(const char* v) { TRpEvResult r; r.Kind = resString; r.StringVal = QString::fromUtf8(v); return r; }
    static TRpEvResult B(bool v) { TRpEvResult r; r.Kind = resBool; r.booResult = v; return r; }
    static TRpEvResult E(const char* v) { TRpEvResult r; r.Kind = resError; r.StringVal = QString::fromUtf8(v); return r; }
    // An exact value of Raw ten-thousandths (as a currency field gives it).
    static TRpEvResult C(Int64 Raw) { TRpEvResult r; SetCurrencyResult(r, Raw); return r; }

    std::string Run(const char* Expr, const std::vector<TRpEvResult>& Values) {
        Ev->Prepare(QString::fromLatin1(Expr));
        Ev->Reset();
        for (const auto& v : Values) {
            Env->UpdateConstant(QStringLiteral("X"), v);
            Ev->DoAggregate();
        }
        TRpEvResult r;
        Ev->Value(r);
        return Show(r);
    }

    TRpEvEnvironment* Env = nullptr;
    TRpEvaluator* Ev = nullptr;
};

// Totals do not drift: money adds up in ten-thousandths (a whole number joins it exactly), whole
// numbers beyond 32 bits give an exact float instead of wrapping, and other floats carry the low
// digits each addition loses.
TEST_F(RpEvAggregateTest, SumsStayExact) {
    std::vector<TRpEvResult> Money(100000, C(103700));  // 10.37 a hundred thousand times
    TRpEvResult R;
    Ev->Prepare(QStringLiteral("SUM(X)"));
    Ev->Reset();
    for (const auto& v : Money) {
        Env->UpdateConstant(QStringLiteral("X"), v);
        Ev->DoAggregate();
    }
    Ev->Value(R);
    Int64 Raw = 0;
    ASSERT_TRUE(ExactCurrency(R, Raw));
    EXPECT_EQ(Raw, 103700LL * 100000);
    EXPECT_EQ(Show(R), "D:1037000");
    EXPECT_EQ(Run("SUM(X)", {C(103700), I(2), C(-5)}), "D:12.3695");
    EXPECT_EQ(Run("SUM(X)", {I(2000000000), I(2000000000)}), "D:4000000000");
    EXPECT_EQ(Run("SUM(X)", {I(2000000000), I(-2000000000), I(7)}), "I:7");
    EXPECT_EQ(Run("SUM(X)", {D(1e16), D(1.0), D(-1e16)}), "D:1");
    EXPECT_EQ(Run("SUM(X)", {C(103700), D(1e-9), C(103700)}), "D:20.740000001");
    EXPECT_EQ(Run("AVERAGE(X)", {I(2000000000), I(2000000000)}), "D:2000000000");
}

// A result keeps its exact value through copies while its float is the one that value stands
// for; a step that writes another float into it (unaware of the exact value) ends it, and writing
// the same float back does not. Whole numbers widened for a mixed operation are exact too.
TEST_F(RpEvAggregateTest, AnExactValueCountsWhileItsFloatIsItsOwn) {
    struct TCase {
        Int64 Raw;
        double Written;  // NaN: nothing written
        bool Exact;
    };
    const double None = std::numeric_limits<double>::quiet_NaN();
    const TCase cases[] = {
        {103700, None, true},
        {-5, None, true},
        {123456789012345, None, true},
        {103700, 10.37, true},             // the same float written again
        {103700, 10.370000000000001, false},
        {103700, 0.0, false},
        {0, 0.0, true},
        {0, -0.0, true},                   // equal to zero as a double is
        {1, 1e-4 * 3, false},
    };
    for (const TCase& c : cases) {
        TRpEvResult r = C(c.Raw);
        TRpEvResult copy = r;
        if (!std::isnan(c.Written)) copy.dblResult = c.Written;
        Int64 raw = 0;
        EXPECT_EQ(ExactCurrency(copy, raw), c.Exact) << c.Raw << " " << c.Written;
        if (c.Exact) EXPECT_EQ(raw, c.Raw);
    }
    // 10.37 * 3 widens the 3: the product is exact, and so is its sum with a whole number
    EXPECT_EQ(Run("SUM(X*3+1)", {C(103700), C(103700)}), "D:64.22");
    TRpEvResult r;
    Ev->Value(r);
    Int64 raw = 0;
    ASSERT_TRUE(ExactCurrency(r, raw));
    EXPECT_EQ(raw, 642200);
}

TEST_F(RpEvAggregateTest, SumAverageMaxMinCount) {
    EXPECT_EQ(Run("SUM(X)", {I(1), I(2), I(3)}), "I:6");
    EXPECT_EQ(Run("SUM(X)", {D(1.5), D(2.5)}), "D:4");
    EXPECT_EQ(Run("SUM(X)", {I(1), B(true), I(2)}), "I:3");   // booleans are skipped
    EXPECT_EQ(Run("SUM(X)", {I(1), S("a"), I(2)}), "E:");     // a text spoils the sum
    EXPECT_EQ(Run("SUM(X)", {S("a")}), "E:");
    EXPECT_EQ(Run("SUM(X)", {I(1), D(2.5)}), "I:3");          // the sum keeps the first kind
    EXPECT_EQ(Run("SUM(X)", {D(0.5), I(2)}), "D:2.5");
    EXPECT_EQ(Run("SUM(X)", {}), "I:0");
    EXPECT_EQ(Run("SUM(X,1)", {I(1), I(2)}), "I:0");
    EXPECT_EQ(Run("SUM(X)*2", {I(1), I(2)}), "I:6");
    EXPECT_EQ(Run("AVERAGE(X)", {I(1), I(2), I(3)}), "D:2");
    EXPECT_EQ(Run("AVERAGE(X)", {}), "D:0");
    EXPECT_EQ(Run("MAX(X)", {I(3), I(7), I(5)}), "I:7");
    EXPECT_EQ(Run("MIN(X)", {D(3.5), I(7), D(-1)}), "D:-1");
    EXPECT_EQ(Run("MIN(X)", {S("b"), S("a"), S("c")}), "S:a");
    EXPECT_EQ(Run("MAX(X)", {S("b"), S("a"), S("c")}), "S:c");
    EXPECT_EQ(Run("MIN(X)", {B(true), B(false)}), "B:False");
    EXPECT_EQ(Run("MAX(X)", {B(true), B(false)}), "B:True");
    EXPECT_EQ(Run("MAX(X)", {I(3), S("zzz"), I(2)}), "I:3");  // other kinds are skipped
    EXPECT_EQ(Run("MAX(X)", {}), "I:0");
    EXPECT_EQ(Run("MIN(X)", {}), "I:0");
    EXPECT_EQ(Run("COUNT", {I(0), I(0), I(0)}), "I:3");
    EXPECT_EQ(Run("COUNT", {}), "I:0");
    EXPECT_EQ(Run("COUNT(1)", {I(0)}), "E:COUNT - Too many arguments");
}

// The aggregation passes after the first evaluate only the aggregate functions (the rest of an
// expression's value is dropped): aggregates inside IF, operators, other functions and other
// aggregates, and several of one expression, accumulate as a whole evaluation makes them; the
// expression's value, and a prepare of another text, are as before.
TEST_F(RpEvAggregateTest, EveryAggregateOfAnExpressionAccumulatesOnEveryPass) {
    const std::vector<TRpEvResult> X = {I(1), I(2), I(3), I(4), I(5)};
    struct Case {
        const char* Expr;
        const char* Value;
    } cases[] = {
        {"IF(SUM(X)>10,SUM(X)*2,COUNT)", "I:30"},
        {"IF(COUNT>2,SUM(X),0)", "I:15"},
        {"SUM(X)+MAX(X)-MIN(X)", "I:19"},
        {"SUM(X+SUM(X))", "I:50"},  // the inner sum at each record: 1, 3, 6, 10, 15
        {"STR(SUM(X))+'/'+STR(COUNT)", "S:15/5"},
        {"(SUM(X)+X)/AVERAGE(X)", "D:6.66666666666667"},
        {"X*2", "I:10"},
    };
    for (const Case& c : cases) EXPECT_EQ(Run(c.Expr, X), c.Value) << c.Expr;
    // the passes of a reset evaluator, and of another text prepared in the same evaluator
    EXPECT_EQ(Run("IF(SUM(X)>10,SUM(X)*2,COUNT)", {I(1), I(2)}), "I:2");
    EXPECT_EQ(Run("MAX(X)", {I(3), I(9)}), "I:9");
}

TEST_F(RpEvAggregateTest, AnAggregateErrorLastsUntilReset) {
    EXPECT_EQ(Run("SUM(X)", {I(1), S("a")}), "E:");
    Env->UpdateConstant(QStringLiteral("X"), I(5));
    Ev->DoAggregate();
    TRpEvResult r;
    Ev->Value(r);
    EXPECT_EQ(Show(r), "E:");
    Ev->Reset();
    Ev->DoAggregate();
    Ev->Value(r);
    EXPECT_EQ(Show(r), "I:5");
}

// A record whose value could not be computed (a price divided by a zero quantity) is not left out
// of a total, an average or an extreme: the aggregate says the record's error, whichever record it
// was, until it is reset.
TEST_F(RpEvAggregateTest, AValueThatIsAnErrorMakesTheAggregateThatError) {
    struct Case {
        const char* Expr;
        std::vector<TRpEvResult> Values;
    } cases[] = {
        {"SUM(X)", {I(5), E("Cannot divide by 0"), D(2.5)}},
        {"SUM(X)", {E("Cannot divide by 0"), I(5)}},
        {"AVERAGE(X)", {D(5), E("Cannot divide by 0"), D(2.5)}},
        {"MAX(X)", {I(5), E("Cannot divide by 0"), I(7)}},
        {"MIN(X)", {D(5), D(2.5), E("Cannot divide by 0")}},
        {"MIN(X)", {E("Cannot divide by 0"), I(1)}},
    };
    for (const Case& c : cases) EXPECT_EQ(Run(c.Expr, c.Values), "E:Cannot divide by 0") << c.Expr;
    // the first error is the one said
    EXPECT_EQ(Run("SUM(X)", {I(1), E("Cannot divide by 0"), E("Unknown function : Y")}), "E:Cannot divide by 0");
    // a reset total counts again
    Ev->Reset();
    Env->UpdateConstant(QStringLiteral("X"), I(5));
    Ev->DoAggregate();
    TRpEvResult r;
    Ev->Value(r);
    EXPECT_EQ(Show(r), "I:5");
}

// A whole-number total or extreme cannot take a float beyond the whole numbers: it becomes an
// error result (until Reset) instead of raising out of the aggregation pass.
TEST_F(RpEvAggregateTest, AWholeNumberAggregateRefusesAFloatBeyondTheWholeNumbers) {
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(Run("SUM(X)", {I(1), D(1e20), I(2)}), "E:");
    EXPECT_EQ(Run("SUM(X)", {I(1), D(-inf)}), "E:");
    EXPECT_EQ(Run("AVERAGE(X)", {I(1), D(1e20)}), "E:");
    EXPECT_EQ(Run("MAX(X)", {I(1), D(1e20), I(2)}), "E:");
    EXPECT_EQ(Run("MIN(X)", {I(1), D(-inf)}), "E:");
    // what the stored kind can hold goes on as before
    EXPECT_EQ(Run("MAX(X)", {I(1), D(1e20)}), "E:");
    EXPECT_EQ(Run("MAX(X)", {I(1), D(-1e20)}), "I:1");
    EXPECT_EQ(Run("MAX(X)", {D(1), D(1e20)}), "D:1e+20");
    EXPECT_EQ(Run("SUM(X)", {D(1), D(1e20)}), "D:1e+20");
}

TEST_F(RpEvAggregateTest, AverageBeforeItsFirstResetIsZero) {
    Ev->Prepare(QStringLiteral("AVERAGE(X)"));
    TRpEvResult r;
    Ev->Value(r);
    EXPECT_EQ(Show(r), "I:0");
    Ev->Reset();
    Ev->Value(r);
    EXPECT_EQ(Show(r), "D:0");
}

}  // namespace

// The filter-row language: texts parsed into expressions, the text form read back, the dataset
// filter strings built from expressions.
#include "grid/dbmodel/filterexprvz.h"

#include "platform/rtl/dateutils.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/formatsettings.h"

#include <gtest/gtest.h>

namespace {

// An operand as the tests write it: numbers with ".", texts quoted, Null, arrays in (…).
std::string Show(const Variant& V) {
    // Arrays are taken apart first, and elements go back through this same function, so a list
    // holding a Null shows as (1,Null,3) and a list of texts as ('a','b').
    if (VarIsArray(V)) {
        std::string s = "(";
        for (int i = VarArrayLowBound(V, 1); i <= VarArrayHighBound(V, 1); ++i) {
            if (i > VarArrayLowBound(V, 1)) s += ",";
            s += Show(VarArrayGet(V, {i}));
        }
        return s + ")";
    }
    // Null is a bare word, so it cannot be mistaken for the text 'Null', which would come out in
    // quotes.
    if (VarIsNull(V)) return "Null";
    // The D tells a real date from a text that merely looks like one: "=NOW" is expected as 'NOW',
    // so it stays a text. The date follows the global FormatSettings, and a midnight value is
    // expected without a time, as in D02.02.2024.
    if (VarType(V) == varDate) return "D" + DateTimeToStr(VarToDateTime(V)).toStdString();
    // Invariant settings keep the point here although the tests switch the global separator to a
    // comma. An expected 5 without quotes also proves that the parser stored a number and not the
    // text '5'.
    if (VarIsFloat(V)) return FloatToStr(V.AsExtended(), TFormatSettings::Invariant()).toStdString();
    // Inner quotes are not doubled, so it's shows as 'it's'; the expected strings in the tables
    // rely on that.
    return "'" + VarToStr(V).toStdString() + "'";
}

// Operators are written as their ordinals. The second half is left out when Relation is foNon, so
// whatever Operator2 and Operand2 then hold is not compared.
std::string Show(const TSTFilterExpressionVz& E) {
    std::string s = std::to_string(int(E.Operator1)) + " " + Show(E.Operand1);
    if (E.Relation != foNon) s += " " + std::to_string(int(E.Relation)) + " " + std::to_string(int(E.Operator2)) + " " + Show(E.Operand2);
    return s;
}

// The operand type is an input that travels inside the expression, so it has to be set before the
// parser runs. Parse errors pass through to the caller.
TSTFilterExpressionVz Parse(const String& Text, TSTOperandTypeVz Type, TSTFilterDefaultOperatorVz D = fdoAuto) {
    TSTFilterExpressionVz e;
    e.ExpressionType = Type;
    ParseColumnFilterText(Text, e, D);
    return e;
}

// Builds the same string as Show does for an expression, so the two must change together. For
// example, (foEqual, "1", foOR, foNull, "Null") gives the ordinal of foEqual, 1, the ordinals of
// foOR and foNull, then Null.
std::string Expect(TSTFilterOperatorVz Op1, const std::string& Operand1, TSTFilterOperatorVz Rel = foNon,
                   TSTFilterOperatorVz Op2 = foNon, const std::string& Operand2 = "Null") {
    std::string s = std::to_string(int(Op1)) + " " + Operand1;
    if (Rel != foNon) s += " " + std::to_string(int(Rel)) + " " + std::to_string(int(Op2)) + " " + Operand2;
    return s;
}

TEST(FilterExprTest, ParsesTheLanguage) {
    // With a comma as the separator, "=-2,5" has to read as -2.5 while "=2.5" is still taken with
    // its point.
    FormatSettings.DecimalSeparator = u',';
    FormatSettings.ShortDateFormat = u"dd.mm.yyyy"_S;
    FormatSettings.DateSeparator = u'.';
    struct Case {
        const char16_t* Text;
        TSTOperandTypeVz Type;
        TSTFilterDefaultOperatorVz Default;
        std::string Expected;
    };
    // The default operator matters for texts that bring no operator: under fdoAuto a string
    // becomes foLike and a number foEqual, while fdoContains turns abc into '%abc%'. A text with
    // its own % gets no second one, so %abc under fdoBeginsWith stays '%abc'. A list of one value
    // becomes that value, as in "not in (5)", and an unclosed list is not an error but a foLike on
    // the whole text.
    const Case cases[] = {
        {u"", botString, fdoAuto, Expect(foNon, "Null")},
        {u"5", botNumber, fdoAuto, Expect(foEqual, "5")},
        {u"abc", botString, fdoAuto, Expect(foLike, "'abc'")},
        {u"abc def", botString, fdoAuto, Expect(foLike, "'abc def'")},
        {u"=Null", botNumber, fdoAuto, Expect(foNull, "Null")},
        {u"<>null", botString, fdoAuto, Expect(foNotNull, "Null")},
        {u"!= 7", botNumber, fdoAuto, Expect(foNotEqual, "7")},
        {u"in ('a','it''s')", botString, fdoAuto, Expect(foIn, "('a','it's')")},
        {u"in (1,null,3)", botNumber, fdoAuto, Expect(foIn, "(1,Null,3)")},
        {u"not in (5)", botNumber, fdoAuto, Expect(foNotIn, "5")},
        // Blanks after a comma of a list are skipped.
        {u"in ('a', 'b',  c)", botString, fdoAuto, Expect(foIn, "('a','b','c')")},
        {u"in (1,2", botNumber, fdoAuto, Expect(foLike, "'in (1,2'")},
        {u">=10 AND <20", botNumber, fdoAuto, Expect(foGreaterOrEqual, "10", foAND, foLessThan, "20")},
        {u">=10 &<20", botNumber, fdoAuto, Expect(foGreaterOrEqual, "10", foAND, foLessThan, "20")},
        {u"=1 or =Null", botNumber, fdoAuto, Expect(foEqual, "1", foOR, foNull, "Null")},
        {u"~ab%", botString, fdoAuto, Expect(foLike, "'ab%'")},
        {u"!~ab%", botString, fdoAuto, Expect(foNotLike, "'ab%'")},
        {u"not like ab%", botString, fdoAuto, Expect(foNotLike, "'ab%'")},
        {u"abc", botString, fdoContains, Expect(foLike, "'%abc%'")},
        {u"abc", botString, fdoDoesntBeginWith, Expect(foNotLike, "'abc%'")},
        {u"abc", botString, fdoEndsWith, Expect(foLike, "'%abc'")},
        {u"%abc", botString, fdoBeginsWith, Expect(foLike, "'%abc'")},
        {u"5", botNumber, fdoGreaterThan, Expect(foGreaterThan, "5")},
        {u"=NOW", botDateTime, fdoAuto, Expect(foEqual, "'NOW'")},
        {u"Иванов", botString, fdoAuto, Expect(foLike, "'Иванов'")},
        {u"= 'O''Brien' OR ~ 'Ёж%'", botString, fdoAuto, Expect(foEqual, "'O'Brien'", foOR, foLike, "'Ёж%'")},
        // Numbers read invariantly; a decimal comma is taken outside lists.
        {u"=2.5", botNumber, fdoAuto, Expect(foEqual, "2.5")},
        {u"=-2,5", botNumber, fdoAuto, Expect(foEqual, "-2.5")},
        {u"in (1.5,2.25)", botNumber, fdoAuto, Expect(foIn, "(1.5,2.25)")},
        {u">= 01.02.2024 10:30:00 AND < 02.02.2024", botDateTime, fdoAuto,
         Expect(foGreaterOrEqual, "D01.02.2024 10:30:00", foAND, foLessThan, "D02.02.2024")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Show(Parse(String::fromUtf16(c.Text), c.Type, c.Default)), c.Expected)
            << String::fromUtf16(c.Text).toStdString();
}

TEST(FilterExprTest, TextErrorsNameTheTextAndKeepThePreviousExpression) {
    struct Case {
        const char16_t* Text;
        const char16_t* Message;
    };
    // The message is the reason, a colon and the whole input. The reason depends on the place: a
    // bad start of the first operation ("AND 5") and a missing second one ("=1 OR") share one
    // wording, while a bad start of the second (">=1 AND OR 5") has another.
    const Case cases[] = {
        {u"Null", u"Пропущено выражение после оператора: Null"},
        {u"NOT NULL", u"Пропущено выражение после оператора: NOT NULL"},
        {u"=", u"Пропущено выражение после оператора: ="},
        {u"in 1,2", u"'(' пропущена: in 1,2"},
        {u"=1 OR", u"Ошибка в выражении: =1 OR"},
        {u"=1 =2", u"Пропущен AND или OR: =1 =2"},
        {u"'abc", u"Отсутствует кавычка: 'abc"},
        {u"(abc)", u"Ошибка в выражении: (abc)"},
        {u"=1 OR >Null", u"Пропущено выражение перед Null: =1 OR >Null"},
        {u"=1 AND (", u"Неверное выражение: =1 AND ("},
        // AND / OR where an operation is to start joins nothing.
        {u"AND 5", u"Ошибка в выражении: AND 5"},
        {u"| 5", u"Ошибка в выражении: | 5"},
        {u">=1 AND OR 5", u"Неверное выражение: >=1 AND OR 5"},
        {u">=1 & & 5", u"Неверное выражение: >=1 & & 5"},
    };
    for (const Case& c : cases) {
        // The expression starts as = 7 so that a half-finished parse would show. "=1 OR >Null"
        // fails after a valid first operation, and its 1 must not have reached Operand1.
        TSTFilterExpressionVz e = Parse(u"=7"_S, botNumber);
        try {
            ParseColumnFilterText(String::fromUtf16(c.Text), e, fdoAuto);
            // This records a failure without throwing, so the catch below does not see it and the
            // loop goes on to the remaining cases.
            ADD_FAILURE() << "no error for " << String::fromUtf16(c.Text).toStdString();
        } catch (const Exception& x) {
            EXPECT_EQ(x.Message(), String::fromUtf16(c.Message));
        }
        // Placed after the try block, so the old expression is compared whether or not the parser
        // threw.
        EXPECT_EQ(Show(e), Expect(foEqual, "7")) << String::fromUtf16(c.Text).toStdString();
    }
    // A number that does not convert raises the conversion error itself.
    TSTFilterExpressionVz e = Parse(u"=7"_S, botNumber);
    // The number type set by Parse is what makes xyz an error here; for a string operand it would
    // be ordinary text.
    EXPECT_THROW(ParseColumnFilterText(u"=xyz"_S, e, fdoAuto), EConvertError);
    EXPECT_EQ(Show(e), Expect(foEqual, "7"));
}

TEST(FilterExprTest, TextFormReadsBackToTheSameExpression) {
    FormatSettings.DecimalSeparator = u',';
    // Form is the normalised spelling: a space after the comparison sign, ~ for like, !In for not
    // in, capital AND and OR, texts quoted with inner quotes doubled. Numbers keep the point
    // despite the comma set above, so the form does not depend on that setting.
    const struct {
        const char16_t* Text;
        TSTOperandTypeVz Type;
        const char16_t* Form;
    } cases[] = {
        {u"=5", botNumber, u"= 5"},
        {u"=-2.75", botNumber, u"= -2.75"},
        {u"abc%", botString, u"~ 'abc%'"},
        {u"in (1,2)", botNumber, u"In (1,2)"},
        {u"not in (1,null)", botNumber, u"!In (1,Null)"},
        {u">=10 and <=20", botNumber, u">= 10 AND <= 20"},
        {u"=null or =O'Brien", botString, u"=Null OR = 'O''Brien'"},
        {u"in ('Иванов','д''Артаньян')", botString, u"In ('Иванов','д''Артаньян')"},
        {u">=01.02.2024 10:30:00", botDateTime, u">= 01.02.2024 10:30:00"},
        {u"<>31.12.2023", botDateTime, u"<> 31.12.2023"},
    };
    for (const auto& c : cases) {
        const TSTFilterExpressionVz e = Parse(String::fromUtf16(c.Text), c.Type);
        const String form = FilterExpressionAsText(e);
        EXPECT_EQ(form, String::fromUtf16(c.Form));
        // The form does not carry the operand type, so it is parsed again with the type of the
        // case. Comparing through Show checks operators and values, not just spelling.
        EXPECT_EQ(Show(Parse(form, c.Type)), Show(e)) << form.toStdString();
    }
}

TEST(FilterExprTest, BuildsDatasetFilterOperations) {
    // The three flags choose the dialect: Like allows the Like operator (without it foNotLike
    // becomes <>), NullEq writes = NULL in place of IS NULL, and InSyntax writes In(...) in place
    // of a chain of OR comparisons. Blanks in the results are compared literally.
    auto build = [](TSTFilterOperatorVz Op, const Variant& V, bool Like, bool NullEq, bool InSyntax) {
        return BuildFilterOperationText(Op, V, u"F"_S, nullptr, nullptr, Like, NullEq, InSyntax);
    };
    const Variant ab = VarArrayOf({u"a"_S, u"b"_S});
    const Variant aNull = VarArrayOf({u"a"_S, Null()});
    const Variant nulls = VarArrayOf({Null(), Null()});
    EXPECT_EQ(build(foIn, ab, true, false, true), u" ([F] In('a' ,  'b') )"_S);
    EXPECT_EQ(build(foIn, ab, true, false, false), u" ([F] = 'a' OR [F] = 'b')"_S);
    // The Null is taken out of the value list and tested separately, because In compares by
    // equality, which does not find empty values in SQL-style filters.
    EXPECT_EQ(build(foIn, aNull, true, false, true), u" ([F] In('a')  OR [F] Is Null )"_S);
    // The NOT has to cover the whole bracketed chain; before the first comparison alone it would
    // let records with 'b' through.
    EXPECT_EQ(build(foNotIn, ab, true, false, false), u" NOT ([F] = 'a' OR [F] = 'b')"_S);
    // NOT IN with a Null: neither the values nor the empty ones; only Nulls: the Null test.
    EXPECT_EQ(build(foNotIn, aNull, true, false, true), u" ([F] Not In('a')  AND [F] Is Not Null )"_S);
    // With no real value left there is no In() with an empty list, just the Null test.
    EXPECT_EQ(build(foIn, nulls, true, false, true), u" [F] IS NULL"_S);
    EXPECT_EQ(build(foNotIn, Null(), true, false, true), u" [F] IS NOT NULL"_S);
    EXPECT_EQ(build(foNotLike, u"x%"_S, true, false, false), u" Not ( [F] Like 'x%')"_S);
    EXPECT_EQ(build(foNotLike, u"x%"_S, false, false, false), u" [F] <> 'x%'"_S);
    EXPECT_EQ(build(foNull, Null(), true, false, false), u" [F] IS NULL"_S);
    EXPECT_EQ(build(foNull, Null(), true, true, false), u" [F] = NULL"_S);
    EXPECT_EQ(build(foEqual, u"O'Brien"_S, true, false, false), u" [F] = 'O''Brien'"_S);
    // An unassigned value (a text a lookup list does not show) stands for no record; a Null for
    // the empty ones.
    const Variant aNone = VarArrayOf({u"a"_S, Unassigned()});
    EXPECT_EQ(build(foIn, aNone, true, false, true), u" ([F] In('a') )"_S);
    EXPECT_EQ(build(foIn, aNone, true, false, false), u" ([F] = 'a')"_S);
    // The unassigned element drops out and the Null remains, so this equals a filter for Null
    // alone.
    EXPECT_EQ(build(foIn, VarArrayOf({Unassigned(), Null()}), true, false, true), u" [F] IS NULL"_S);
    // When all elements drop out, no record can match, which gives the constant FALSE; the negated
    // operators below give TRUE for the same reason.
    EXPECT_EQ(build(foIn, VarArrayOf({Unassigned(), Unassigned()}), true, false, true), u" FALSE"_S);
    EXPECT_EQ(build(foNotIn, Unassigned(), true, false, true), u" TRUE"_S);
    EXPECT_EQ(build(foEqual, Unassigned(), true, false, false), u" FALSE"_S);
    EXPECT_EQ(build(foNotEqual, Unassigned(), true, false, false), u" TRUE"_S);
    EXPECT_EQ(build(foNotLike, Unassigned(), true, false, false), u" TRUE"_S);
    // Several fields still give one constant, not one per field.
    EXPECT_EQ(BuildFilterOperationText(foEqual, Unassigned(), u"A;B"_S, nullptr, nullptr, true, false, false), u" FALSE"_S);
    // Numbers are written with "." whatever the decimal separator of the settings.
    FormatSettings.DecimalSeparator = u',';
    EXPECT_EQ(build(foGreaterThan, 2.5, true, false, false), u" [F] > 2.5"_S);
    // Field names split at the semicolon pair with the array elements by position: A with 1.0,
    // written as 1, and B with 'x'.
    EXPECT_EQ(BuildFilterOperationText(foEqual, VarArrayOf({1.0, u"x"_S}), u"A;B"_S, nullptr, nullptr, true, false, false),
              u"(  [A] = 1 AND  [B] = 'x' )"_S);
}

// A key list reads as its elements quoted and separated by commas; a single value as its text.
TEST(FilterExprTest, VariantsReadAsListTexts) {
    const struct {
        Variant Value;
        const char16_t* Expected;
    } cases[] = {
        {Variant(7), u"7"},
        {Variant(u"Петров"_S), u"Петров"},
        {Variant(), u""},
        {FilterArrayOfVz({Variant(2), Variant(u"Иванова"_S), Variant(4)}), u"'2','Иванова','4'"},
        {FilterArrayOfVz({}), u""},
    };
    for (const auto& c : cases) {
        // The text starts non-empty so that the cases expecting an empty result prove that it is
        // overwritten, not left as it was.
        String text = u"прежний"_S;
        VariantToListTextVz(c.Value, text);
        EXPECT_EQ(text, String::fromUtf16(c.Expected));
    }
}

}  // namespace

/*
 * Checks the value helpers of the grids against fixed examples: comparing and printing Variants,
 * date parts, text search, array ranges, dataset fields, geometry and messages to owned
 * components. Several tests walk a table of inputs and expected results, and a case that fails
 * prints its input. Expected texts with a decimal comma or a dd.mm.yyyy date rest on the global
 * FormatSettings, which must hold these values before the tests run. The datasets and panels are
 * created without an owner, so the test that makes one also frees it.
 */
#include "grid/core/valueutilsvz.h"

#include "grid/base/toolsvz.h"
#include "platform/gui/forms.h"
#include "platform/testing/memdata.h"
#include "platform/rtl/dateutils.h"
#include "platform/rtl/formatsettings.h"

#include <gtest/gtest.h>

TEST(ValueUtilsVz, VarEquals) {
    struct Case { Variant A, B; bool Equal; };
    // An upper bound below the lower one makes an array without elements. Its case therefore
    // compares the same array with itself and still expects False.
    const Variant empty2 = VarArrayCreate({0, -1}, varVariant);
    const Case cases[] = {
        {Unassigned(), Null(), false},
        {Null(), Null(), true},
        {Unassigned(), Unassigned(), true},
        {Unassigned(), 0, false},                 // Empty equals only Empty
        {1, 1.0, true},
        {u"a"_S, u"b"_S, false},
        {VarArrayOf({1}), 1, false},              // an array never equals its element
        {VarArrayOf({1, u"x"_S}), VarArrayOf({1, u"x"_S}), true},
        {VarArrayOf({1, 2}), VarArrayOf({1, 3}), false},
        {empty2, empty2, false},                  // empty arrays are unequal
        {u"abc"_S, 5, false},                     // a failing conversion gives False
    };
    for (const Case& c : cases) EXPECT_EQ(VarEqualsVz(c.A, c.B), c.Equal) << VarArrayToStrVz(c.A).toStdString();
}

// Null sorts below a number, and arrays are ordered by their first differing element: [1, 2]
// against [1, 3] is decided by 2 < 3. Pairs without an order, such as an array and a plain number,
// give vrNotEqual instead of an exception, so a caller must not read "not less" as "greater or
// equal".
TEST(ValueUtilsVz, CompareVarValues) {
    struct Case { Variant A, B; TVariantRelationship R; };
    const Case cases[] = {
        {Null(), 5, vrLessThan},
        {5, Null(), vrGreaterThan},
        {Null(), Null(), vrEqual},
        {3, 5, vrLessThan},
        {VarArrayOf({1, 2}), VarArrayOf({1, 3}), vrLessThan},
        {VarArrayOf({1, Null()}), VarArrayOf({1, 0}), vrLessThan},
        {VarArrayOf({1, 2}), VarArrayOf({1, 2}), vrEqual},
        {VarArrayOf({1}), 1, vrNotEqual},
        {u"abc"_S, 5, vrNotEqual},                // text that is not a number: not comparable
        {VarArrayOf({1, u"Д-240"_S}), VarArrayOf({1, 240}), vrNotEqual},
        {u"12"_S, 5, vrGreaterThan},              // a number in text compares as a number
    };
    for (const Case& c : cases) EXPECT_EQ(CompareVarValuesVz(c.A, c.B), c.R) << VarArrayToStrVz(c.A).toStdString();
}

// The display texts follow the user's settings, the invariant ones do not: 2.25 becomes "2.25"
// although the global separator is a comma. The checks of FormatSettings between the calls make
// sure that no conversion leaves the global settings changed for later code.
TEST(ValueUtilsVz, TextsOfValues) {
    EXPECT_EQ(VarArrayToStrVz(VarArrayOf({1, VarArrayOf({2, 3})})), u"[1, [2, 3]]"_S);
    EXPECT_EQ(VarArrayToStrVz(7), u"7"_S);
    EXPECT_EQ(VarToDisplayStrVz(VarFromDateTime(EncodeDate(2024, 3, 5))), DateTimeToStr(EncodeDate(2024, 3, 5)));
    EXPECT_EQ(FloatToStrDotVz(1.5), u"1.5"_S);
    EXPECT_EQ(FormatSettings.DecimalSeparator, u',');
    EXPECT_EQ(VarToInvariantStrVz(2.25), u"2.25"_S);
    EXPECT_EQ(VarToInvariantStrVz(VarFromDateTime(EncodeDate(2024, 3, 5))), u"2024-03-05"_S);
    EXPECT_DOUBLE_EQ(InvariantStrToVarVz(u"2.25"_S, varDouble).AsDouble(), 2.25);
    EXPECT_EQ(FormatSettings.ShortDateFormat, u"dd.mm.yyyy"_S);  // restored
    EXPECT_EQ(FormatSettings.DecimalSeparator, u',');
    EXPECT_TRUE(VarIsNumericVz(5));
    // Dates and BCD values count as numbers by their Variant type. Text made of digits and
    // Booleans do not, even though they could be converted.
    EXPECT_TRUE(VarIsNumericVz(VarFromDateTime(1.0)));
    EXPECT_TRUE(VarIsNumericVz(VarFMTBcdCreate(1.5)));
    EXPECT_FALSE(VarIsNumericVz(u"5"_S));
    EXPECT_FALSE(VarIsNumericVz(true));
}

TEST(ValueUtilsVz, Dates) {
    const TDateTime t = EncodeDateTime(2024, 1, 2, 12, 34, 56, 789);
    EXPECT_EQ(ClearMillisecondsVz(t), EncodeDateTime(2024, 1, 2, 12, 34, 56, 0));
    // In a negative TDateTime the fraction still counts forward from midnight, so -2.25 is day -2
    // at 6:00. Putting in 0.75 must give -2 - 0.75 = -2.75; plain addition to the day would give
    // -1.25, another day.
    TDateTime d = -2.25;
    ReplaceTimePartVz(d, 0.75);
    EXPECT_DOUBLE_EQ(d, -2.75);
    d = 10.5;
    // Only the fraction of the second argument is used: from 3.25 comes 0.25, the day 10 stays,
    // and the result is 10.25.
    ReplaceTimePartVz(d, 3.25);
    EXPECT_DOUBLE_EQ(d, 10.25);
    // Quoted text in a format is literal, so the letters of 'at' add no element, nor does the "s"
    // below add seconds. The short marker a/p gives the same element as AM/PM.
    const TCalendarDateTimeUnitsVz e = GetDateTimeFormatElementsVz(u"dd.mm.yyyy hh:nn 'at' AM/PM"_S);
    EXPECT_EQ(e, TCalendarDateTimeUnitsVz({cdtuDayVz, cdtuMonthVz, cdtuYearVz, cdtuHourVz, cdtuMinuteVz, cdtuAmPmVz}));
    EXPECT_EQ(GetDateTimeFormatElementsVz(u"\"s\"a/p"_S), TCalendarDateTimeUnitsVz({cdtuAmPmVz}));
}

// Start and the result count from 1, and 0 means no hit. With Whole set, a hit that touches a
// letter is skipped and the search goes on: in "xaa aa" the hit at 2 follows an x, so the one at 5
// is returned. Positions count UTF-16 units: in the last case the first character takes units 1
// and 2, x is 3, the space 4, and the hit starts at 5.
TEST(ValueUtilsVz, FindTextPos) {
    struct Case { const char16_t* Sub; const char16_t* Text; bool NoCase; int Start; bool Whole; int Pos; };
    const Case cases[] = {
        {u"ab", u"xab ab", false, 1, true, 5},   // the glued hit at 2 is rejected
        {u"ab", u"xab", false, 1, true, 0},
        {u"ab", u"xab", false, 1, false, 2},
        {u"AB", u"xab", true, 1, false, 2},
        {u"", u"xab", false, 1, false, 0},
        {u"b-c", u"ab-c b-c", false, 1, true, 6},  // a delimiter inside the search text
        {u"aa", u"xaa aa", false, 1, true, 5},
        {u"ab", u"ab ab", false, 2, true, 4},
        {u"ab", u"(ab)", false, 1, true, 2},
        {u"ОН", u"РОН ОН", false, 1, true, 5},  // the letter Р is a letter, not a word boundary
        {u"он", u"Р он", true, 1, true, 3},
        // Upper-casing keeps the text's length: a letter whose full capital is longer (ß, the
        // ligature ﬁ) does not shift the hits behind it.
        {u"abc", u"straße abc", true, 1, false, 8},
        {u"ABC", u"ﬁ abc", true, 1, true, 3},
        {u"\U00010400", u"\U00010428x \U00010428", true, 1, true, 5},  // a capital beyond the basic plane
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindTextPosVz(String::fromUtf16(c.Sub), String::fromUtf16(c.Text), c.NoCase, c.Start, c.Whole), c.Pos)
            << String::fromUtf16(c.Text).toStdString();
}

// Positions here count from 0, unlike those of FindTextPosVz. The vector is rewritten by each
// call, so a search without a hit leaves it empty rather than with the earlier positions. With the
// last flag set only a hit at the very start counts: "ab" in "abcabc" gives 0 and not also 3.
TEST(ValueUtilsVz, FindAllTextPos) {
    std::vector<int> pos;
    EXPECT_TRUE(FindAllTextPosVz(u"abcabc"_S, u"BC"_S, pos, true, false, false));
    EXPECT_EQ(pos, (std::vector<int>{1, 4}));
    EXPECT_FALSE(FindAllTextPosVz(u"abcabc"_S, u"bc"_S, pos, false, false, true));  // first hit not at the start
    EXPECT_TRUE(pos.empty());  // and a hit later in the text is none
    EXPECT_TRUE(FindAllTextPosVz(u"abcabc"_S, u"ab"_S, pos, false, false, true));
    EXPECT_EQ(pos, (std::vector<int>{0}));
    EXPECT_FALSE(FindAllTextPosVz(u"abc"_S, u"x"_S, pos, false, false, false));
    EXPECT_TRUE(pos.empty());
    // The positions are those of the text as it is, also behind a letter whose capital is longer.
    EXPECT_TRUE(FindAllTextPosVz(u"Straße, Strasse"_S, u"STR"_S, pos, true, false, false));
    // The second word starts at index 8. If ß were widened to SS before the search, it would come
    // out as 9.
    EXPECT_EQ(pos, (std::vector<int>{0, 8}));
}

// The result is an index from 0, or -1. Without loPartialKey the whole string must match, so "al"
// passes over "Alpha" and finds index 1. With it the key must be a beginning of the item: "Al"
// finds "Alpha", while "Betamax" is longer than "Beta" and finds nothing.
TEST(ValueUtilsVz, LocateInStrings) {
    TStringList list;
    list.Add(u"Alpha"_S);
    list.Add(u"al"_S);
    list.Add(u"Beta"_S);
    EXPECT_EQ(LocateInStringsVz(&list, u"al"_S, {}), 1);
    EXPECT_EQ(LocateInStringsVz(&list, u"AL"_S, {loCaseInsensitive}), 1);
    EXPECT_EQ(LocateInStringsVz(&list, u"Al"_S, {loPartialKey}), 0);
    EXPECT_EQ(LocateInStringsVz(&list, u"bet"_S, {loPartialKey, loCaseInsensitive}), 2);
    EXPECT_EQ(LocateInStringsVz(&list, u"Betamax"_S, {loPartialKey}), -1);
    EXPECT_EQ(LocateInStringsVz(&list, u"Bet"_S, {}), -1);
}

TEST(ValueUtilsVz, ArrayRanges) {
    TVariantArrayVz a{1, 2, 3};
    // Two slots open at index 1, so the tail 2, 3 moves to indexes 3 and 4. The opened slots are
    // not cleared; a caller that needs them blank must set them itself.
    ArrayInsertRange(a, 1, 2);
    ASSERT_EQ(a.size(), 5u);
    EXPECT_EQ(a[3], Variant(2));
    EXPECT_EQ(a[4], Variant(3));
    EXPECT_EQ(a[1], Variant(2));  // the opened slots keep their contents
    // An index equal to the length is allowed and appends; the new last slot is Empty.
    ArrayInsertRange(a, 5, 1);
    EXPECT_TRUE(VarIsEmpty(a[5]));
    ArrayDeleteRange(a, 0, 3);
    EXPECT_EQ(a, (TVariantArrayVz{2, 3, Unassigned()}));
    // The array now has 3 elements, so inserting at 4 and deleting 2 from index 2 (2 + 2 > 3) both
    // go past the end. The arguments must be checked before anything moves, because a refused call
    // has to leave the array as it was.
    const TVariantArrayVz before = a;
    EXPECT_THROW(ArrayInsertRange(a, 0, -1), Exception);
    EXPECT_THROW(ArrayInsertRange(a, 4, 1), Exception);
    EXPECT_THROW(ArrayDeleteRange(a, 2, 2), Exception);
    EXPECT_THROW(ArrayDeleteRange(a, 0, -1), Exception);
    EXPECT_EQ(a, before);
    try {
        ArrayDeleteRange(a, 2, 2);
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), u"ArrayDeleteRange: StartIndex + Amount > Length(Extents)"_S);
    }
}

TEST(ValueUtilsVz, FieldHelpers) {
    auto* ds = New<TTestTableDataSet>(nullptr);
    ds->FieldDefs()->Add(u"ID"_S, ftInteger);
    ds->FieldDefs()->Add(u"NAME"_S, ftString, 20);
    ds->FieldDefs()->Add(u"PRICE"_S, ftFloat);
    ds->CreateDataSet();
    ds->AppendRecord({1, u"a"_S, 2.5});

    // The result follows the order of the names in the text, not that of the fields in the
    // dataset.
    TFieldsArrVz arr = GetFieldsArrayByNamesVz(ds, nullptr, u"NAME;ID"_S);
    ASSERT_EQ(arr.size(), 2u);
    EXPECT_EQ(arr[0]->FieldName(), u"NAME"_S);
    EXPECT_EQ(VarArrayToStrVz(GetFieldsValuesVz(arr)), u"[a, 1]"_S);
    // A single field gives its plain value, several give an array. Code that takes the result must
    // expect both shapes.
    EXPECT_EQ(GetFieldsValuesVz({arr[1]}), Variant(1));
    EXPECT_TRUE(FieldsArrayCanModifyVz(arr));

    auto list = NewOwned<TFieldListVz>();
    try {
        GetFieldsListByNamesVz(list.get(), ds, nullptr, u"ID;NOPE;NAME"_S);
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), u"Field 'NOPE' not found"_S);
    }
    EXPECT_EQ(list->Count(), 1);  // fields found before the missing one stay

    // Fields can be written only while the record is in edit mode. One Null clears all the named
    // fields, and a single name takes its value without an array around it.
    ds->Edit();
    SetDataSetFieldValuesVz(ds, u"NAME;PRICE"_S, Null());
    EXPECT_TRUE(ds->FieldByName(u"NAME"_S)->IsNull());
    EXPECT_TRUE(ds->FieldByName(u"PRICE"_S)->IsNull());
    SetDataSetFieldValuesVz(ds, u"NAME"_S, u"b"_S);
    EXPECT_EQ(ds->FieldByName(u"NAME"_S)->AsString(), u"b"_S);
    ds->Post();

    // The value to format is passed in and the field supplies the type and the default format: 42
    // is printed although the record holds 1 in ID. In "0.00" the dot stands for the decimal
    // separator of the settings, hence "42,00".
    EXPECT_EQ(FormatFieldValueVz(Null(), ds->FieldByName(u"ID"_S), String()), String());
    EXPECT_EQ(FormatFieldValueVz(42, ds->FieldByName(u"ID"_S), String()), u"42"_S);
    EXPECT_EQ(FormatFieldValueVz(42, ds->FieldByName(u"ID"_S), u"0.00"_S), u"42,00"_S);
    EXPECT_EQ(FormatFieldValueVz(2.5, ds->FieldByName(u"PRICE"_S), String()), u"2,5"_S);
    EXPECT_EQ(FormatFieldValueVz(u"x"_S, ds->FieldByName(u"NAME"_S), String()), u"x"_S);
    ds->Free();

    EXPECT_TRUE(IsNumericFieldTypeVz(ftBCD));
    // Auto-increment and 64-bit fields hold numbers but are outside this set, so a True answer is
    // narrower than "stores a number".
    EXPECT_FALSE(IsNumericFieldTypeVz(ftAutoInc));
    EXPECT_FALSE(IsNumericFieldTypeVz(ftLargeint));
    EXPECT_TRUE(IsStringFieldTypeVz(ftGuid));
    EXPECT_FALSE(IsStringFieldTypeVz(ftBlob));
}

// Several fields take a value whole or not at all: a later field that refuses its element (a text
// that is no number, its validation), or a value too short for the names, leaves the earlier ones
// as they were.
TEST(ValueUtilsVz, SeveralFieldsTakeAValueWholeOrNotAtAll) {
    auto* ds = New<TTestTableDataSet>(nullptr);
    ds->FieldDefs()->Add(u"NAME"_S, ftString, 20);
    ds->FieldDefs()->Add(u"ID"_S, ftInteger);
    ds->CreateDataSet();
    ds->AppendRecord({u"a"_S, 1});
    TField* name = ds->FieldByName(u"NAME"_S);
    TField* id = ds->FieldByName(u"ID"_S);
    struct Case {
        const char* what;
        Variant value;
        bool validateRefuses;
    };
    // NAME comes first in the list of names and ID is the field that refuses. A helper that wrote
    // field by field would already have put "z" or Null into NAME when ID fails, which the checks
    // in the loop would show.
    const Case cases[] = {
        {"a text that is no number", VarArrayOf({Variant(u"z"_S), Variant(u"много"_S)}), false},
        {"a validation that refuses", VarArrayOf({Variant(u"z"_S), Variant(7)}), true},
        {"too few elements", VarArrayOf({Variant(u"z"_S)}), false},
        {"a validation that refuses Null", Null(), true},
    };
    ds->Edit();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The handler is reset first, so that the refusal of one case does not carry over into the
        // next. The record stays in edit mode throughout, so a value left behind by one case would
        // also show up in those after it.
        id->OnValidate = nullptr;
        if (c.validateRefuses) id->OnValidate = [](TField*) { throw Exception(u"Номер занят"_S); };
        EXPECT_ANY_THROW(SetDataSetFieldValuesVz(ds, u"NAME;ID"_S, c.value));
        EXPECT_EQ(name->AsString(), u"a"_S);
        EXPECT_EQ(id->AsInteger(), 1);
    }
    // The same names now take a good value. This shows that the refusals came from the values and
    // the validation, not from the state of the dataset.
    id->OnValidate = nullptr;
    SetDataSetFieldValuesVz(ds, u"NAME;ID"_S, VarArrayOf({Variant(u"z"_S), Variant(7)}));
    EXPECT_EQ(name->AsString(), u"z"_S);
    EXPECT_EQ(id->AsInteger(), 7);
    ds->Cancel();
    ds->Free();
}

// Halfway between x = 0 and x = 9 is 4.5, which comes out as the whole pixel 4. A rectangle
// contains its left edge but not its right one: x = 0 is inside, x = 5 is not.
TEST(ValueUtilsVz, Geometry) {
    EXPECT_EQ(InterpolatePointVz(TPoint(0, 10), TPoint(9, -10), 0.5), TPoint(4, 0));
    EXPECT_TRUE(PointInRectVz(TRect(0, 0, 5, 5), TPoint(0, 4)));
    EXPECT_FALSE(PointInRectVz(TRect(0, 0, 5, 5), TPoint(5, 0)));
    int a = 1, b = 2;
    SwapIntegersVz(a, b);
    EXPECT_EQ(a * 10 + b, 21);
    EXPECT_EQ(IfThenIntVz(false, 1, 2), 2);
}

// The limits are inclusive: a second click exactly dx and dy away after exactly t milliseconds
// still counts, one pixel or one millisecond more does not. They are read from the system at run
// time, so the test holds whatever the user has set.
TEST(ValueUtilsVz, DoubleClickDistanceAndTime) {
    const unsigned t = GetDoubleClickTime();
    const int dx = GetSystemMetrics(SM_CXDOUBLECLK), dy = GetSystemMetrics(SM_CYDOUBLECLK);
    struct {
        TPoint Second;
        unsigned Elapsed;
        bool Within;
    } const cases[] = {
        {TPoint(10, 10), 0, true},           {TPoint(10 + dx, 10 - dy), t, true},
        {TPoint(10 + dx + 1, 10), 0, false}, {TPoint(10, 10 - dy - 1), 0, false},
        {TPoint(10, 10), t + 1, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsWithinDoubleClickVz(TPoint(10, 10), c.Second, c.Elapsed), c.Within) << c.Second.X << "," << c.Elapsed;
}

namespace {

// A panel that counts one test message.
class TCountingPanelVzTest : public TPanel {
public:
    using TPanel::TPanel;
    int Hits = 0;

protected:
    // The message is counted and then passed on, so the panel still handles everything as a plain
    // TPanel does.
    void WndProc(TMessage& M) override {
        if (M.Msg == WM_USER + 7) ++Hits;
        TPanel::WndProc(M);
    }
};

}  // namespace

// None of the controls gets a parent, so ownership is the only link between them. The call has to
// go down through the components of each component to reach b, and the class filter must accept
// descendants of TPanel.
TEST(ValueUtilsVz, PerformReachesOwnedControlsOfTheClassAtAnyDepth) {
    auto* root = New<TPanel>(nullptr);
    auto* a = New<TCountingPanelVzTest>(root);
    auto* b = New<TCountingPanelVzTest>(a);  // owned by a, not by root
    New<TLabel>(root);                       // not a panel: skipped without harm
    PerformOnComponentsVz(root, TPanel::StaticClass(), WM_USER + 7, 0, 0);
    EXPECT_EQ(a->Hits, 1);
    EXPECT_EQ(b->Hits, 1);
    // With TLabel as the filter the panels are passed over, so the count stays at 1.
    PerformOnComponentsVz(root, TLabel::StaticClass(), WM_USER + 7, 0, 0);
    EXPECT_EQ(a->Hits, 1);
    root->SetBounds(3, 4, 30, 20);
    const TPoint o = root->ClientOrigin();
    EXPECT_EQ(GetControlScreenRectVz(root), TRect(o.X, o.Y, o.X + 30, o.Y + 20));
    // Freeing the root also frees what it owns: a with its own b, and the label.
    root->Free();
}

/*
 * Sends table rows through the binary VCLDBIF export and import and checks the bytes, the values
 * that arrive and the refusal of damaged input. Export turns a source into bytes; Import feeds
 * bytes, exported or handmade, to a new importer that fills a target. The stream holds a
 * signature, a version, a column count, a flag and name per column, then tagged values and a
 * closing zero byte. Rows have no marker of their own, so the column count alone tells where one
 * ends.
 */
#include "grid/addons/vcldbifvz.h"
#include "exchangesource.h"

#include "platform/rtl/bcd.h"
#include "platform/rtl/currency.h"
#include "platform/rtl/formatsettings.h"
#include "platform/rtl/streams.h"

#include <limits>

#include <gtest/gtest.h>

namespace {

// The bytes of a literal, zeros inside it included.
template <size_t N>
QByteArray Bytes(const char (&Literal)[N]) {
    // N counts the literal's terminator, hence N - 1; the pointer alone would stop at the first
    // zero.
    return QByteArray(Literal, N - 1);
}

QByteArray Export(TTableSource& S) {
    auto E = NewOwned<TDBGridVzExportAsVCLDBIF>();
    TBytesStream Out;
    E->ExportToStream(&Out, &S);
    return QByteArray(reinterpret_cast<const char*>(Out.Bytes().data()), qsizetype(Out.Bytes().size()));
}

void Import(const QByteArray& Bytes, TTableTarget& Target) {
    auto I = NewOwned<TDBGridVzImportAsVCLDBIF>();
    TBytesStream In(TBytes(Bytes.begin(), Bytes.end()));
    I->ImportFromStream(&In, &Target);
}

TEST(VCLDBIF, WritesTheDocumentedLayout) {
    TTableSource S;
    S.Titles = {u"N"_S, u"Name"_S};
    S.Rows = {{Variant(7), Variant(u"ab"_S)}, {Variant(-1), Variant(u"Ωx"_S)}};
    S.Footers = {{u"sum"_S, String()}};  // titles and footers do not travel
    // Seven signature bytes, version 1, the column count 2 as a little-endian 32-bit number, then
    // for each column a visible flag and an empty zero-terminated name.
    QByteArray Expected = Bytes("VCLDBIF\x01\x02\0\0\0\x01\0\x01\0");
    // Tag 3 precedes a 32-bit integer, tag 5 a length and code page text. The length after tag 7
    // counts bytes, so the two characters of Ωx give 4.
    Expected += Bytes("\x03\x07\0\0\0") + Bytes("\x05\x02\0\0\0ab");
    // a text the code page cannot hold travels as UTF-16
    Expected += Bytes("\x03\xFF\xFF\xFF\xFF") + Bytes("\x07\x04\0\0\0\xA9\x03x\0");
    Expected += QByteArray(1, '\0');
    EXPECT_EQ(Export(S).toHex(' '), Expected.toHex(' '));
}

TEST(VCLDBIF, EveryKindOfValueSurvivesTheTrip) {
    TTableSource S;
    S.Titles = {u"a"_S, u"b"_S, u"c"_S, u"d"_S, u"e"_S, u"f"_S, u"g"_S, u"h"_S};
    const Variant Date = VarFromDateTime(EncodeDate(2026, 12, 11));
    // 9007199254740993 is 2^53 + 1, which a double would round to 9007199254740992. Null and
    // Unassigned are both present because they arrive differently: Null is written, Unassigned is
    // not.
    S.Rows = {{Variant(42), Variant(1234.5678), Variant(u"Иванов И.И."_S), Variant::Null(), Date,
               Variant(Int64(9007199254740993LL)), VarByteArrayOf(Bytes("\0\x01\xFF")),
               Variant::Unassigned()}};
    TTableTarget Target(8);
    Import(Export(S), Target);
    ASSERT_EQ(Target.Rows.size(), 1u);
    const auto& R = Target.Rows[0];
    EXPECT_EQ(R[0].VType(), varInteger);
    EXPECT_EQ(R[0].AsInteger(), 42);
    EXPECT_EQ(R[1].AsDouble(), 1234.5678);
    EXPECT_EQ(R[2].AsString(), u"Иванов И.И."_S);
    EXPECT_TRUE(VarIsNull(R[3]));
    EXPECT_EQ(R[4].AsDouble(), Date.AsDouble());  // a date travels as its day number
    EXPECT_EQ(R[5].AsString(), u"9007199254740993"_S);  // a large integer travels as text, exactly
    EXPECT_EQ(VarByteArrayToBytes(R[6]), Bytes("\0\x01\xFF"));
    EXPECT_TRUE(VarIsEmpty(R[7]));  // no value: the target column is left alone
}

// A float keeps fifteen significant digits: money or a decimal with more (money at the edge of its
// range, a long number in a decimal column) travels as its text, so that the paste gets every
// digit; one that fits still travels as a float.
TEST(VCLDBIF, DecimalsLongerThanAFloatKeepsTravelAsText) {
    TTableSource S;
    S.Titles = {u"a"_S, u"b"_S, u"c"_S, u"d"_S};
    // The largest raw value has 19 digits and the decimal below it 20, both over the limit. Raw
    // money counts ten-thousandths, so 12345600 is 1234.56. The last decimal has exactly fifteen
    // digits.
    const Variant Money = Variant(Currency::FromRaw(std::numeric_limits<Int64>::max()));
    const Variant Wide = Variant(StrToBcd(u"40817810099910004312"_S, TFormatSettings::Invariant()));
    S.Rows = {{Money, Wide, Variant(Currency::FromRaw(12345600)),
               Variant(StrToBcd(u"-1234567890.12345"_S, TFormatSettings::Invariant()))}};
    TTableTarget Target(4);
    Import(Export(S), Target);
    ASSERT_EQ(Target.Rows.size(), 1u);
    const auto& R = Target.Rows[0];
    EXPECT_EQ(R[0].AsString(), Money.AsString());
    EXPECT_EQ(R[1].AsString(), Wide.AsString());
    EXPECT_EQ(R[2].VType(), varDouble);
    EXPECT_EQ(R[2].AsDouble(), 1234.56);
    EXPECT_EQ(R[3].VType(), varDouble);
    EXPECT_EQ(R[3].AsDouble(), -1234567890.12345);
}

TEST(VCLDBIF, DamagedStreamIsRefusedWholeBeforeAnythingIsWritten) {
    TTableSource S = PayGridSource(20);
    const QByteArray Good = Export(S);
    // True only if the import throws and has written no row; an accepted stream gives false.
    auto Refused = [](const QByteArray& Bytes) {
        TTableTarget Target(4);
        try {
            Import(Bytes, Target);
        } catch (const Exception&) {
            return Target.Rows.empty();
        }
        return false;
    };
    // Tries every proper prefix, from nothing up to the stream lacking just its last byte, so the
    // closing zero is required.
    for (qsizetype Length = 0; Length < Good.size(); ++Length)
        ASSERT_TRUE(Refused(Good.left(Length))) << "cut at " << Length;
    QByteArray Foreign = Good;
    Foreign[0] = 'X';
    EXPECT_TRUE(Refused(Foreign));
    // The length claims 2147483647 bytes with none following. The next stream's length is -1 when
    // read as signed, and the third claims 2147483647 columns with a single byte left.
    QByteArray HugeLength = Bytes("VCLDBIF\x01\x01\0\0\0\x01\0\x05\xFF\xFF\xFF\x7F");
    EXPECT_TRUE(Refused(HugeLength));
    QByteArray NegativeLength = Bytes("VCLDBIF\x01\x01\0\0\0\x01\0\x06\xFF\xFF\xFF\xFF\0");
    EXPECT_TRUE(Refused(NegativeLength));
    QByteArray HugeColumns = Bytes("VCLDBIF\x01\xFF\xFF\xFF\x7F\0");
    EXPECT_TRUE(Refused(HugeColumns));
    QByteArray BadTag = Bytes("VCLDBIF\x01\x01\0\0\0\x01\0\x09\0");
    try {
        TTableTarget Target(1);
        Import(BadTag, Target);
        FAIL();
    } catch (const Exception& E) {
        EXPECT_EQ(E.Message(), u"ReadValueFromVCLDBIFStream: Unixpected value type: 9"_S);
    }
    try {
        TTableTarget Target(1);
        Import(Good.left(5), Target);
        FAIL();
    } catch (const Exception& E) {
        EXPECT_EQ(E.Message(), u"TDBGridVzImportAsVCLDBIF.ReadPrefix: Неверный формат VCLDBIF"_S);
    }
}

TEST(VCLDBIF, PasteIntoFewerColumnsDropsTheRest) {
    TTableSource S;
    S.Titles = {u"a"_S, u"b"_S, u"c"_S};
    S.Rows = {{Variant(1), Variant(2), Variant(3)}, {Variant(4), Variant(5), Variant(6)}};
    TTableTarget Target(2);
    Import(Export(S), Target);
    ASSERT_EQ(Target.Rows.size(), 2u);
    // Getting 4 here proves that the surplus 3 of the first row was read and skipped; left in the
    // stream, it would have started the second row.
    EXPECT_EQ(Target.Rows[1][0].AsInteger(), 4);
    EXPECT_EQ(Target.Rows[1][1].AsInteger(), 5);
}

TEST(VCLDBIF, ColumnNamesAreKeptButColumnsMatchByPosition) {
    const QByteArray Values = Bytes("\x03\x05\0\0\0\x03\x06\0\0\0\0");
    // Flag and name alternate, so the second column is marked not visible, yet its 6 is still
    // written. In the named case \x01 is split from b because b is itself a hex digit.
    struct TCase {
        QByteArray Stream;
        bool UseFieldNames;
    } Cases[] = {
        {Bytes("VCLDBIF\x01\x02\0\0\0") + Bytes("\x01\0\0\0") + Values, false},
        {Bytes("VCLDBIF\x01\x02\0\0\0") + Bytes("\x01" "b\0\0" "a\0") + Values, true},
    };
    for (const TCase& C : Cases) {
        TBytesStream In(TBytes(C.Stream.begin(), C.Stream.end()));
        const auto Contents = TDBGridVzImportAsVCLDBIF::ReadContents(&In);
        EXPECT_EQ(Contents.Prefix.Version, 1);
        EXPECT_EQ(Contents.Prefix.ColCount, 2);
        EXPECT_EQ(Contents.UseFieldNames, C.UseFieldNames);
        EXPECT_EQ(Contents.Visible, (std::vector<bool>{true, false}));
        // named "b" and "a", the values still go to the first and the second column
        TTableTarget Target(2);
        Import(C.Stream, Target);
        ASSERT_EQ(Target.Rows.size(), 1u);
        EXPECT_EQ(Target.Rows[0][0].AsInteger(), 5);
        EXPECT_EQ(Target.Rows[0][1].AsInteger(), 6);
    }
}

}  // namespace

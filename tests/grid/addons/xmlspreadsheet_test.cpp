#include "grid/addons/xmlspreadsheetexpvz.h"
#include "grid/addons/xmlspreadsheetvz.h"
#include "exchangesource.h"
#include "support/tools.h"

#include "platform/rtl/bcd.h"
#include "platform/rtl/currency.h"
#include "platform/rtl/formatsettings.h"
#include "platform/rtl/streams.h"

#include <QTemporaryDir>
#include <limits>
#include <gtest/gtest.h>

namespace {

String Workbook(TXMLSpreadsheetExportVz* W) {
    TBytesStream Out;
    W->ExportToStream(&Out);
    return String::fromUtf8(reinterpret_cast<const char*>(Out.Bytes().data()), qsizetype(Out.Bytes().size()));
}

String GridWorkbook(TTableSource& S, TExportAsXMLSpShOptionsVz Options = {}) {
    auto E = NewOwned<TDBGridVzExportAsXMLSpreadsheet>();
    E->SetOptions(Options);
    TBytesStream Out;
    E->ExportToStream(&Out, &S);
    return String::fromUtf8(reinterpret_cast<const char*>(Out.Bytes().data()), qsizetype(Out.Bytes().size()));
}

TEST(XMLSpreadsheetWriter, EmptyWorkbookHasTheDefaultStyleOnly) {
    auto W = NewOwned<TXMLSpreadsheetExportVz>();
    String X = Workbook(W.get());
    EXPECT_TRUE(X.startsWith(u"<?xml version=\"1.0\"?>\r\n<?mso-application progid=\"Excel.Sheet\"?>\r\n"_S));
    EXPECT_TRUE(X.contains(u"  <Styles>\r\n  <Style ss:ID=\"Default\">\r\n    <Font ss:Size=\"11\"/>\r\n  </Style>\r\n  </Styles>\r\n"_S)) << X.toStdString();
    EXPECT_TRUE(X.contains(u"<Table ss:ExpandedColumnCount=\"0\" ss:ExpandedRowCount=\"0\" x:FullColumns=\"1\" x:FullRows=\"1\">"_S));
    EXPECT_TRUE(X.endsWith(u"  </Table>\r\n  </Worksheet>\r\n</Workbook>\r\n"_S));
}

TEST(XMLSpreadsheetWriter, CellsShareStylesAndAreEscaped) {
    auto W = NewOwned<TXMLSpreadsheetExportVz>();
    W->AddColumn(64);
    W->AddColumn(50);
    TSpShStyleVz Plain, Bold, BoldMerged;
    TXMLSpreadsheetExportVz::InitializeStyle(Plain);
    Bold = Plain;
    Bold.Font.Style = TFontStyles{fsBold};
    Bold.Border[bsLeftVz].Line = 1;  // colour left at the default
    Bold.Font.Name = u"Arial \"Narrow\""_S;
    BoldMerged = Bold;
    BoldMerged.MergeCells.ColSpan = 1;
    W->BeginRow();
    W->AddCell(Plain, String(), u"a<b & c"_S, u"String"_S);
    W->AddCell(Bold, u"2"_S, u"x\x01y\xFFFE"_S, u"String"_S);
    W->EndRow();
    W->BeginRow();
    W->AddCell(BoldMerged, String(), u"1.5"_S, u"Number"_S);
    W->EndRow();
    String X = Workbook(W.get());
    EXPECT_TRUE(X.contains(u"    <Column ss:Width=\"48\" ss:AutoFitWidth=\"0\"/>\r\n    <Column ss:Width=\"37.5\" ss:AutoFitWidth=\"0\"/>\r\n"_S));
    EXPECT_TRUE(X.contains(u"      <Cell><Data ss:Type=\"String\">a&lt;b &amp; c</Data></Cell>\r\n"_S)) << X.toStdString();
    EXPECT_TRUE(X.contains(u"      <Cell ss:Index=\"2\" ss:StyleID=\"s65\"><Data ss:Type=\"String\">xy</Data></Cell>\r\n"_S));
    EXPECT_TRUE(X.contains(u"      <Cell ss:StyleID=\"s65\" ss:MergeAcross=\"1\"><Data ss:Type=\"Number\">1.5</Data></Cell>\r\n"_S));
    EXPECT_FALSE(X.contains(u"s66"_S));
    EXPECT_TRUE(X.contains(u"<Border ss:LineStyle=\"Continuous\" ss:Weight=\"1\" ss:Position=\"Left\" ss:Color=\"#000000\"/>"_S));
    EXPECT_TRUE(X.contains(u"<Font ss:FontName=\"Arial &quot;Narrow&quot;\" ss:Bold=\"1\" ss:Size=\"11\"/>"_S));
    EXPECT_TRUE(X.contains(u"ss:ExpandedColumnCount=\"2\" ss:ExpandedRowCount=\"2\""_S));
}

// Once a style has named a number format, every later style names one too (the general format
// when it has none), so that no reader carries a date format over to the styles after it; a
// workbook without formats names none.
TEST(XMLSpreadsheetWriter, StylesAfterOneWithANumberFormatNameTheGeneralFormat) {
    auto W = NewOwned<TXMLSpreadsheetExportVz>();
    TSpShStyleVz Plain, Date, Right;
    TXMLSpreadsheetExportVz::InitializeStyle(Plain);
    Plain.Font.Size = 8;
    Date = Plain;
    Date.SpShNumberFormat = u"Short Date"_S;
    Right = Plain;
    Right.AlignmentHorizontal = haRightJustifyVz;
    W->BeginRow();
    W->AddCell(Plain, String(), u"a"_S, u"String"_S);
    EXPECT_FALSE(Workbook(W.get()).contains(u"NumberFormat"_S));
    W->AddCell(Date, String(), u"2024-07-25T00:00:00.000"_S, u"DateTime"_S);
    W->AddCell(Right, String(), u"1234.5"_S, u"Number"_S);
    W->EndRow();
    const String X = Workbook(W.get());
    EXPECT_TRUE(X.contains(u"  <Style ss:ID=\"s65\">\r\n    <Font ss:Size=\"8\"/>\r\n"_S)) << X.toStdString();
    EXPECT_TRUE(X.contains(u"  <Style ss:ID=\"s66\">\r\n    <NumberFormat ss:Format=\"Short Date\"/>\r\n"_S));
    EXPECT_TRUE(X.contains(u"  <Style ss:ID=\"s67\">\r\n    <NumberFormat ss:Format=\"General\"/>\r\n"
                           "    <Alignment ss:Horizontal=\"Right\"/>\r\n"_S)) << X.toStdString();
}

// The table's row count goes on past 65,535 rather than starting again from 0, which no reader
// would take.
TEST(XMLSpreadsheetWriter, RowCountGoesOnPastSixteenBits) {
    auto W = NewOwned<TXMLSpreadsheetExportVz>();
    W->AddColumn(64);
    for (int R = 0; R < 65537; ++R) {
        W->BeginRow();
        W->EndRow();
    }
    EXPECT_TRUE(Workbook(W.get()).contains(u"ss:ExpandedColumnCount=\"1\" ss:ExpandedRowCount=\"65537\""_S));
}

TEST(XMLSpreadsheetGridExport, CellTypesAndNumbersWithAPointWhateverTheSettings) {
    TTableSource S;
    S.Titles = {u"Int"_S, u"Float"_S, u"Date"_S, u"Old"_S, u"Null"_S, u"Text"_S};
    S.Rows = {{Variant(42), Variant(1234.5), VarFromDateTime(EncodeDateTime(2024, 7, 25, 16, 55, 6, 0)),
               VarFromDateTime(EncodeDate(1899, 12, 31)), Variant::Null(), Variant(u"Цех №1"_S)}};
    S.Texts = {{u"42"_S, u"1 234,50"_S, u"25.07.2024"_S, u"31.12.1899"_S, String(), u"Цех №1"_S}};
    const QChar Separator = FormatSettings.DecimalSeparator;
    ASSERT_EQ(Separator, u',');
    String X = GridWorkbook(S);
    EXPECT_EQ(FormatSettings.DecimalSeparator, Separator);
    EXPECT_TRUE(X.contains(u"<Data ss:Type=\"Number\">42</Data>"_S));
    EXPECT_TRUE(X.contains(u"<Data ss:Type=\"Number\">1234.5</Data>"_S));
    EXPECT_TRUE(X.contains(u"<Data ss:Type=\"DateTime\">2024-07-25T16:55:06.000</Data>"_S));
    EXPECT_TRUE(X.contains(u"<NumberFormat ss:Format=\"Short Date\"/>"_S));
    EXPECT_TRUE(X.contains(u"<Data ss:Type=\"String\">31.12.1899</Data>"_S));
    EXPECT_TRUE(X.contains(u"<Data ss:Type=\"String\"></Data>"_S));
    EXPECT_TRUE(X.contains(u"<Data ss:Type=\"String\">Цех №1</Data>"_S));

    String Texts = GridWorkbook(S, {xmlssDataAsDisplayTextVz});
    EXPECT_TRUE(Texts.contains(u"<Data ss:Type=\"String\">1 234,50</Data>"_S));
    EXPECT_FALSE(Texts.contains(u"\"Number\""_S));
}

// A float field may hold an infinity or a value that is no number (a server's 'Infinity' or
// 'NaN'); a workbook number cannot, and a spreadsheet program refuses the whole file for one
// such cell: the cell holds the text the grid shows.
TEST(XMLSpreadsheetGridExport, AFloatThatIsNoFiniteNumberIsTheShownText) {
    TTableSource S;
    S.Titles = {u"Sum"_S};
    S.Rows = {{Variant(std::numeric_limits<double>::infinity())}, {Variant(-std::numeric_limits<double>::infinity())},
              {Variant(std::numeric_limits<double>::quiet_NaN())}, {Variant(2.5)}};
    S.Texts = {{u"Бесконечность"_S}, {u"-Бесконечность"_S}, {u"Не число"_S}, {u"2,5"_S}};
    const String X = GridWorkbook(S);
    EXPECT_TRUE(X.contains(u"<Data ss:Type=\"String\">Бесконечность</Data>"_S));
    EXPECT_TRUE(X.contains(u"<Data ss:Type=\"String\">-Бесконечность</Data>"_S));
    EXPECT_TRUE(X.contains(u"<Data ss:Type=\"String\">Не число</Data>"_S));
    EXPECT_TRUE(X.contains(u"<Data ss:Type=\"Number\">2.5</Data>"_S));
    EXPECT_EQ(X.count(u"\"Number\""_S), 1);
}

TEST(XMLSpreadsheetGridExport, ThousandRecordWorkbookIsWellFormed) {
    TTableSource S = PayGridSource();
    S.Rows[1][0] = Variant(u"управляющий\x02символ <b>"_S);
    S.Footers = {{u"Итого"_S, String(), u"6 172 839,50"_S, u"1000"_S}};
    QTemporaryDir Dir;
    String File = Dir.filePath(u"pay.xml"_S);
    auto E = NewOwned<TDBGridVzExportAsXMLSpreadsheet>();
    E->ExportToFile(File, &S);
    sdelka::test::TRun R = sdelka::test::RunTool(u"xmllint"_S, {u"--noout"_S, File});
    EXPECT_EQ(R.Code, 0) << R.Err.constData();
    sdelka::test::TRun Count = sdelka::test::RunTool(
        u"xmllint"_S, {u"--xpath"_S, u"count(//*[local-name()='Row'])"_S, File});
    EXPECT_EQ(Count.Out.trimmed(), QByteArray("1002"));

    // the cells read back as the grid holds them: names and counts as texts, Nulls empty
    const char* Script =
        "import sys, xml.etree.ElementTree as ET\n"
        "ns = {'ss': 'urn:schemas-microsoft-com:office:spreadsheet'}\n"
        "rows = ET.parse(sys.argv[1]).getroot().findall('.//ss:Row', ns)\n"
        "for r in rows[1:-1]:\n"
        "    d = [c.find('ss:Data', ns) for c in r.findall('ss:Cell', ns)]\n"
        "    print((d[0].text or '') + '|' + (d[3].text or ''))\n";
    sdelka::test::TRun Cells = sdelka::test::RunTool(u"python3"_S, {u"-c"_S, String::fromUtf8(Script), File});
    ASSERT_EQ(Cells.Code, 0) << Cells.Err.constData();
    QStringList Lines = String::fromUtf8(Cells.Out).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(Lines.size(), 1000);
    for (int R = 0; R < 1000; ++R) {
        String Name = R == 1 ? u"управляющийсимвол <b>"_S : S.Texts[R][0];
        ASSERT_EQ(Lines[R], Name + u'|' + S.Texts[R][3]) << R;
    }
}

TEST(XMLSpreadsheetGridExport, TwoLevelTitlesAreMergedAndCoveredCellsSkipped) {
    TTableSource S;
    SetTwoLevelTitles(S);
    S.Rows = {{Variant(u"Иванов"_S), Variant(3), Variant(12.5)}};
    const String X = GridWorkbook(S);
    EXPECT_TRUE(X.contains(u"ss:MergeDown=\"1\"><Data ss:Type=\"String\">Фамилия</Data>"_S)) << X.toStdString();
    EXPECT_TRUE(X.contains(u"ss:MergeAcross=\"1\"><Data ss:Type=\"String\">Выработка</Data>"_S));
    // level 0 starts under the tall column: its first cell names its column
    EXPECT_TRUE(X.contains(u"ss:Index=\"2\""_S) && X.contains(u"<Data ss:Type=\"String\">Кол-во</Data>"_S));
    EXPECT_TRUE(X.contains(u"ss:ExpandedRowCount=\"3\""_S));

    // the workbook opens as a spreadsheet program reads it: the merged title over both columns
    QTemporaryDir Dir;
    const String File = Dir.filePath(u"titles.xml"_S);
    auto E = NewOwned<TDBGridVzExportAsXMLSpreadsheet>();
    E->ExportToFile(File, &S);
    EXPECT_EQ(sdelka::test::RunTool(u"xmllint"_S, {u"--noout"_S, File}).Code, 0);
}

// Under two-level titles a title written upwards stays turned when it stands alone over both
// levels, as under a super title; the super title itself is never turned.
TEST(XMLSpreadsheetGridExport, AnUprightTitleStaysTurnedOverEveryLevelItCovers) {
    struct TUpright : TTableSource {
        TGridExchangeLookVz TitleLook(int) const override {
            TGridExchangeLookVz Look;
            Look.VerticalText = true;
            return Look;
        }
    } S;
    SetTwoLevelTitles(S);
    S.Rows = {{Variant(u"Иванов"_S), Variant(3), Variant(12.5)}};
    const String X = GridWorkbook(S);
    auto StyleOf = [&](const String& Title) {
        const qsizetype At = X.indexOf(u"<Data ss:Type=\"String\">"_S + Title + u"</Data>"_S);
        const qsizetype Id = X.lastIndexOf(u"ss:StyleID=\""_S, At);
        const String Name = X.mid(Id + 12, X.indexOf(u'"', Id + 12) - Id - 12);
        const qsizetype Start = X.indexOf(u"<Style ss:ID=\""_S + Name + u"\">"_S);
        return X.mid(Start, X.indexOf(u"</Style>"_S, Start) - Start);
    };
    for (const String& Turned : {u"Фамилия"_S, u"Кол-во"_S, u"Сумма"_S})
        EXPECT_TRUE(StyleOf(Turned).contains(u"ss:Rotate=\"90\""_S)) << Turned.toStdString() << "\n" << X.toStdString();
    EXPECT_FALSE(StyleOf(u"Выработка"_S).contains(u"ss:Rotate"_S)) << X.toStdString();
}

TEST(XMLSpreadsheetGridExport, FooterValuesTravelAsNumbersWhenTheyArePlain) {
    TTableSource S;
    S.Titles = {u"Name"_S, u"Sum"_S, u"Qty"_S, u"Avg"_S};
    S.Rows = {{Variant(u"a"_S), Variant(1.5), Variant(2), Variant(1.0)}};
    S.Footers = {{u"Итого"_S, u"1234,5"_S, u"-7"_S, u"1 234,50"_S}};
    S.FootersShowValues = true;
    const String X = GridWorkbook(S);
    EXPECT_TRUE(X.contains(u"<Data ss:Type=\"Number\">1234.5</Data>"_S)) << X.toStdString();
    EXPECT_TRUE(X.contains(u"<Data ss:Type=\"Number\">-7</Data>"_S));
    // a total grouped by its display format is a number too, as the column's cells are
    EXPECT_TRUE(X.contains(u"<Data ss:Type=\"Number\">1234.50</Data>"_S)) << X.toStdString();
    EXPECT_TRUE(X.contains(u"<Data ss:Type=\"String\">Итого</Data>"_S));
    // fixed footer texts and the text options keep every footer a text
    S.FootersShowValues = false;
    EXPECT_FALSE(GridWorkbook(S).contains(u"<Data ss:Type=\"Number\">-7</Data>"_S));
    S.FootersShowValues = true;
    EXPECT_FALSE(GridWorkbook(S, {xmlssDataAsDisplayTextVz}).contains(u"<Data ss:Type=\"Number\">-7</Data>"_S));
    // with the edit text option data cells take the edit text
    S.EditTexts = {{u"a"_S, u"1,5"_S, u"2"_S, u"1"_S}};
    S.Texts = {{u"a"_S, u"1,50 руб."_S, u"2 шт."_S, u"1,0"_S}};
    const String Edit = GridWorkbook(S, {xmlssDataAsEditTextVz});
    EXPECT_TRUE(Edit.contains(u"<Data ss:Type=\"String\">1,5</Data>"_S) && !Edit.contains(u"руб."_S)) << Edit.toStdString();
}

// A workbook keeps a number to fifteen significant digits: a longer one (an account or document
// number in a large integer or a decimal column, money at the edge of its range) would arrive with
// its last digits lost, so it travels as its text; a number that fits stays a number.
TEST(XMLSpreadsheetGridExport, NumbersLongerThanAWorkbookHoldsKeepTheirDigitsAsText) {
    TTableSource S;
    S.Titles = {u"Счёт"_S, u"Сумма"_S, u"Остаток"_S, u"Круглое"_S, u"Цена"_S, u"Код"_S};
    S.Rows = {{Variant(1234567890123456789LL), Variant(Currency::FromRaw(std::numeric_limits<Int64>::max())),
               Variant(StrToBcd(u"12345678901234567.89"_S, TFormatSettings::Invariant())),
               Variant(1000000000000000000LL), Variant(Currency::FromRaw(12345600)), Variant(-999999999999999LL)}};
    S.Footers = {{u"40817810099910004312"_S, u"922337203685477,5807"_S, u"1 234,5"_S, String(), String(), String()}};
    S.FootersShowValues = true;
    const String X = GridWorkbook(S);
    for (const char16_t* Text : {u"1234567890123456789", u"922337203685477.5807", u"12345678901234567.89",
                                 u"40817810099910004312"})
        EXPECT_TRUE(X.contains(u"<Data ss:Type=\"String\">"_S + String::fromUtf16(Text) + u"</Data>"_S))
            << String::fromUtf16(Text).toStdString() << "\n" << X.toStdString();
    for (const char16_t* Text : {u"1000000000000000000", u"1234.56", u"-999999999999999", u"1234.5"})
        EXPECT_TRUE(X.contains(u"<Data ss:Type=\"Number\">"_S + String::fromUtf16(Text) + u"</Data>"_S))
            << String::fromUtf16(Text).toStdString() << "\n" << X.toStdString();
}

// Column widths in points follow the resolution the grid draws at: a 64-pixel column is two thirds
// of an inch (48 points) at 96 pixels to the inch, a third of an inch at 192.
TEST(XMLSpreadsheetGridExport, ColumnWidthsFollowTheGridsResolution) {
    TTableSource S;
    S.Titles = {u"A"_S};
    S.Rows = {{Variant(1)}};
    EXPECT_TRUE(GridWorkbook(S).contains(u"<Column ss:Width=\"48\" ss:AutoFitWidth=\"0\"/>"_S));
    S.Ppi = 192;
    EXPECT_TRUE(GridWorkbook(S).contains(u"<Column ss:Width=\"24\" ss:AutoFitWidth=\"0\"/>"_S));
}

}  // namespace

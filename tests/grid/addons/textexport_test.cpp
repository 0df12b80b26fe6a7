/*
 * Checks what the plain-text, Unicode and CSV exports write for a given table. A test fills a
 * source with titles, rows and footers, runs an exporter into memory or a temporary file and
 * compares the result, once by letting Python's csv module parse it. The CSV defaults are globals
 * read when an exporter is built, so the order of setting them and creating exporters matters.
 */
#include "grid/addons/textexportvz.h"
#include "exchangesource.h"
#include "support/safefile_check.h"
#include "support/tools.h"

#include "platform/rtl/codepages.h"
#include "platform/rtl/streams.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The explicit size keeps zero bytes, which the UTF-16 output has in every Latin character.
QByteArray Export(TDBGridVzExport* E, IGridExchangeSourceVz* S) {
    TBytesStream Out;
    E->ExportToStream(&Out, S);
    return QByteArray(reinterpret_cast<const char*>(Out.Bytes().data()), qsizetype(Out.Bytes().size()));
}

TTableSource AB() {
    TTableSource S;
    S.Titles = {u"A"_S, u"B"_S};
    S.Rows = {{Variant(1), Variant(u"x"_S)}};
    return S;
}

TEST(TextExport, RowsAreSeparatedNotTerminatedInEachEncoding) {
    TTableSource S = AB();
    auto Text = NewOwned<TDBGridVzExportAsText>();
    EXPECT_EQ(Export(Text.get(), &S), QByteArray("A\tB\r\n1\tx"));
    auto Unicode = NewOwned<TDBGridVzExportAsUnicodeText>();
    // Eight UTF-16 units make 16 bytes; without the size the array would stop at the zero half of
    // 'A'. No byte-order mark is expected.
    EXPECT_EQ(Export(Unicode.get(), &S), QByteArray(reinterpret_cast<const char*>(u"A\tB\r\n1\tx"), 16));
    auto Csv = NewOwned<TDBGridVzExportAsCSV>();
    EXPECT_EQ(Export(Csv.get(), &S), QByteArray("\xEF\xBB\xBF\"A\";\"B\"\r\n\"1\";\"x\""));

    // Cyrillic goes out in the ANSI code page, footers follow the records
    S.Titles = {u"Цех"_S, u"B"_S};
    S.Footers = {{u"Итого"_S, u"2"_S}};
    // Without titles the first record opens the text, so the new Cyrillic title must not appear;
    // only the footer exercises the code page.
    S.Titled = false;
    auto Text2 = NewOwned<TDBGridVzExportAsText>();
    EXPECT_EQ(Export(Text2.get(), &S), QByteArray("1\tx\r\n\xC8\xF2\xEE\xE3\xEE\t2"));
}

TEST(TextExport, CsvQuotingAndTheUnitDefaults) {
    TTableSource S = AB();
    S.Titled = false;
    S.Rows = {{Variant(u"он сказал \"да\""_S), Variant(u"a;b"_S)}};
    auto Csv = NewOwned<TDBGridVzExportAsCSV>();
    EXPECT_EQ(Export(Csv.get(), &S), QByteArray("\xEF\xBB\xBF") + u"\"он сказал \"\"да\"\"\";\"a;b\""_S.toUtf8());

    // A null QChar switches quoting or the separator off. Bare, built before the separator is
    // cleared, still writes 1;x, while NoSep, built after, writes 1x: an exporter keeps the
    // defaults it was created with.
    DefaultCsvQuoteChar = QChar();
    auto Bare = NewOwned<TDBGridVzExportAsCSV>();
    DefaultCsvSeparator = QChar();
    auto NoSep = NewOwned<TDBGridVzExportAsCSV>();
    S.Rows = {{Variant(u"1"_S), Variant(u"x"_S)}};
    // The literal is split after the mark because \xBF followed by 1 would be read as one longer
    // hex escape.
    EXPECT_EQ(Export(Bare.get(), &S), QByteArray("\xEF\xBB\xBF" "1;x"));
    EXPECT_EQ(Export(NoSep.get(), &S), QByteArray("\xEF\xBB\xBF" "1x"));
}

TEST(TextExport, ThousandRecordCsvReadsBackThroughPython) {
    TTableSource S = PayGridSource();
    QTemporaryDir Dir;
    String File = Dir.filePath(u"pay.csv"_S);
    auto Csv = NewOwned<TDBGridVzExportAsCSV>();
    Csv->ExportToFile(File, &S);

    QJsonArray Expected;
    Expected.append(QJsonArray::fromStringList(QStringList(S.Titles.begin(), S.Titles.end())));
    for (const auto& Row : S.Texts) Expected.append(QJsonArray::fromStringList(QStringList(Row.begin(), Row.end())));
    String Json = Dir.filePath(u"expected.json"_S);
    QFile J(Json);
    ASSERT_TRUE(J.open(QIODevice::WriteOnly));
    J.write(QJsonDocument(Expected).toJson());
    J.close();

    // utf-8-sig drops the mark, and newline='' leaves line breaks to the csv reader. zip stops at
    // the shorter list, so both lengths are printed too; the exit code compares the lists whole.
    const char* Script =
        "import csv, json, sys\n"
        "rows = list(csv.reader(open(sys.argv[1], encoding='utf-8-sig', newline=''), delimiter=';'))\n"
        "exp = json.load(open(sys.argv[2], encoding='utf-8'))\n"
        "bad = [i for i, (a, b) in enumerate(zip(rows, exp)) if a != b]\n"
        "print(len(rows), len(exp), bad[:3])\n"
        "sys.exit(0 if rows == exp else 1)\n";
    sdelka::test::TRun R = sdelka::test::RunTool(u"python3"_S, {u"-c"_S, String::fromUtf8(Script), File, Json});
    EXPECT_EQ(R.Code, 0) << R.Out.constData() << R.Err.constData();
    EXPECT_EQ(R.Out.trimmed(), QByteArray("1001 1001 []"));
}

// A value is quoted, its inner quotes doubled, when it holds a tab or line break or begins with a
// quote. A quote further in, as in the second record's second column, leaves it bare.
TEST(TextExport, TabsLineBreaksAndLeadingQuotesAreQuotedInTheTabSeparatedTexts) {
    TTableSource S;
    S.Titles = {u"A\tB"_S, u"C"_S};
    S.Rows = {{Variant(u"a\tb"_S), Variant(u"строка\r\nвторая"_S)},
              {Variant(u"\"цитата\" и"_S), Variant(u"в \"середине\""_S)},
              {Variant(u"одна\nстрока"_S), Variant(u"ω ≠ €"_S)}};
    S.Footers = {{u"Итого\t1"_S, u"2"_S}};
    const String Expected =
        u"\"A\tB\"\tC\r\n\"a\tb\"\t\"строка\r\nвторая\"\r\n\"\"\"цитата\"\" и\"\tв \"середине\"\r\n"
        u"\"одна\nстрока\"\tω ≠ €\r\n\"Итого\t1\"\t2"_S;
    auto Unicode = NewOwned<TDBGridVzExportAsUnicodeText>();
    EXPECT_EQ(Utf16LEToStringVz(Export(Unicode.get(), &S)), Expected);
    auto Text = NewOwned<TDBGridVzExportAsText>();
    // Code page 1251 lacks ω and ≠, so the expectation goes through the same conversion.
    EXPECT_EQ(Export(Text.get(), &S), StringToCodePage(Expected, 1251));
}

TEST(TextExport, FileExportKeepsTheOldFileWhenTheDiskFails) {
    TTableSource S = PayGridSource(50);
    sdelka::test::ExpectSaverKeepsOldFile([&](const String& Name) {
        auto Text = NewOwned<TDBGridVzExportAsText>();
        Text->ExportToFile(Name, &S);
    });
}

TEST(TextExport, NumberColumnsPreferringTheEditTextExportItInTextsButNotInCsv) {
    TTableSource S;
    S.Titles = {u"Name"_S, u"Sum"_S};
    S.Rows = {{Variant(u"Цех"_S), Variant(1234.5)}};
    S.Texts = {{u"Цех"_S, u"1 234,50 руб."_S}};
    S.EditTexts = {{u"Цех"_S, u"1234,5"_S}};
    // Columns count from 0, so only Sum prefers its edit text: both tab-separated formats get
    // 1234,5 and CSV keeps the shown text.
    S.EditTextColumns = {1};
    auto Run = [&](TDBGridVzExport* E) { return Export(E, &S); };
    auto Text = NewOwned<TDBGridVzExportAsText>();
    EXPECT_EQ(CodePageToString(Run(Text.get()), 1251), u"Name\tSum\r\nЦех\t1234,5"_S);
    auto Unicode = NewOwned<TDBGridVzExportAsUnicodeText>();
    EXPECT_EQ(Utf16LEToStringVz(Run(Unicode.get())), u"Name\tSum\r\nЦех\t1234,5"_S);
    auto Csv = NewOwned<TDBGridVzExportAsCSV>();
    EXPECT_EQ(String::fromUtf8(Run(Csv.get()).mid(3)), u"\"Name\";\"Sum\"\r\n\"Цех\";\"1 234,50 руб.\""_S);
}

}  // namespace

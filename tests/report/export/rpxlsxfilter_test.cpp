/*
 * Drives the XLSX export filter and checks the workbook it makes, part by part and cell by cell.
 * Part of the tests feed the filter by hand, in the order Start, NewPage, lines of text, EndPage,
 * Finish, and unzip its stream with Workbook. The others let a real report, band or grid call the
 * filter, write a file and have a Python script read it back as JSON. The sheet name, left margin
 * and compatible mode belong to the whole process, so each test begins with an XlsxSharedSettings
 * object that is destroyed after its filters.
 */
#include "platform/testing/scriptedresponder.h"
#include "report/export/rpxlsxfilter.h"

#include "platform/db/fields.h"
#include "platform/testing/memdata.h"
#include "platform/gui/dialogs.h"
#include "platform/office/zipfile.h"
#include "platform/rtl/dateutils.h"
#include "platform/rtl/formatsettings.h"
#include "platform/rtl/streams.h"
#include "report/export/rpexportfilters.h"
#include "report/export/rpxlsxpackage.h"
#include "report/rpdbtexts.h"
#include "report/rplabels.h"
#include "report/rppctrls.h"
#include "report/rpreport.h"

#include <QDir>
#include <cmath>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include "support/tools.h"
#include "support/report_page.h"

#include <gtest/gtest.h>

namespace {

using namespace Qt::StringLiterals;

// The names in the order they must stand in the archive. The comparisons are on ordered lists, so
// a part that is moved, added or missing fails them.
const QStringList PartOrder{u"[Content_Types].xml"_s,       u"_rels/.rels"_s,    u"xl/_rels/workbook.xml.rels"_s,
                            u"xl/workbook.xml"_s, u"xl/styles.xml"_s, u"xl/worksheets/sheet.xml"_s};

// The filter's settings shared by the process are put back after each test.
struct XlsxSharedSettings {
    String Name = TRpXLSXDocumentFilter::WorkSheetname();
    int Margin = TRpXLSXDocumentFilter::sheetLeftMargin();
    bool Compat = TRpXLSXDocumentFilter::Rp506Compat();
    // Runs on every way out of a test, an early return from a failed ASSERT or an exception
    // included. Constructing a filter with a plain name changes the margin, so even a test that
    // calls no setter needs this.
    ~XlsxSharedSettings() {
        TRpXLSXDocumentFilter::SetWorkSheetname(Name);
        TRpXLSXDocumentFilter::SetsheetLeftMargin(Margin);
        TRpXLSXDocumentFilter::SetRp506Compat(Compat);
    }
};

// The parts of the workbook a filter without a file name wrote into its stream.
struct Workbook {
    TZipFile Zip;
    // Opens the archive from the bytes in memory. The cast needs a filter whose stream is a
    // TMemoryStream, which is the case for one without a file name. With no stream, or an empty
    // one, the archive is left unopened and Written() returns false.
    explicit Workbook(TRpXLSXDocumentFilter* F) {
        TStream* S = F->Stream();
        if (!S || S->Size() == 0) return;
        const Byte* P = static_cast<const Byte*>(static_cast<TMemoryStream*>(S)->Memory());
        Zip.Open(TZipBytes(P, P + S->Size()));
    }
    bool Written() const { return Zip.Mode() == zmRead; }
    String Part(const String& Name) const {
        const TZipBytes B = Zip.Read(Name);
        return String::fromUtf8(reinterpret_cast<const char*>(B.data()), qsizetype(B.size()));
    }
    // Splits a part at its CRLF line ends. The text ends with one, so the split leaves an empty
    // last piece, which removeLast drops: "a\r\nb\r\n" gives "a", "b" and "", and two lines
    // remain. A part without the final CRLF would lose its last real line here.
    QStringList Lines(const String& Name) const {
        String S = Part(Name);
        if (S.startsWith(QChar(0xFEFF))) S.remove(0, 1);  // the byte-order signature
        QStringList L = S.split(u"\r\n"_s);
        L.removeLast();
        return L;
    }
    // The sheet's cell lines.
    QStringList Cells() const {
        // Finds cells by their exact indentation of four spaces and by each standing on a line of
        // its own. A change of layout in the sheet's XML would empty this list without any parse
        // error.
        QStringList R;
        for (const String& L : Lines(u"xl/worksheets/sheet.xml"_s))
            if (L.startsWith(u"    <x:c "_s)) R << L.trimmed();
        return R;
    }
    // "r" attributes of the cells, rows separated by "|".
    String Layout() const {
        // Each cell adds its reference and a space, and each closing row tag adds the bar, so a
        // row with cells in B1 and C1 reads "B1 C1 |". For a line starting with four spaces and
        // <x:c r="B1", At is 9, the reference starts at 12 and its closing quote is at 14, which
        // leaves 14 - 9 - 3 = 2 characters.
        String R;
        for (const String& L : Lines(u"xl/worksheets/sheet.xml"_s)) {
            if (L == u"   </x:row>"_s) R += u'|';
            const qsizetype At = L.indexOf(u"r=\""_s);
            if (L.startsWith(u"    <x:c "_s) && At > 0) R += L.mid(At + 3, L.indexOf(u'"', At + 3) - At - 3) + u' ';
        }
        return R;
    }
};

// One line of text for the filter, with defaults for plain text from an unnamed printable. Y is in
// tenths of a millimetre from the top of the page. Column counts from 1; 0 means the text is not
// exported, except in the compatible mode, where 0 is the first column.
struct Line {
    Extended Y;
    int Column;
    const char16_t* Text;
    TExportType As = exptText;
    TXLNumFormat Format = nfGeneral;
    const char* Name = "";
};

// Hands lines to the filter the way a label does.
void Out(TRpXLSXDocumentFilter* F, TFont* Font, const Line& L, TColor BG = clWindow) {
    TExportInfoRec R;
    R.Ypos = L.Y;
    // The same for every line: the sheet column comes from Column, so the horizontal position
    // plays no part in the expected cells.
    R.Xpos = 100;
    R.Font = Font;
    R.BGColor = BG;
    R.Text = String::fromUtf16(L.Text);
    R.Column = L.Column;
    R.ExportAs = L.As;
    R.XLNumFormat = L.Format;
    R.ControlName = QString::fromLatin1(L.Name);
    F->TextOutRec(R);
}

// Runs a whole export of one page, 210 by 297 mm, in Arial 10. With an empty name, or "+++" alone,
// the workbook stays in the stream of the returned filter, where Workbook can read it. An
// exception from the run passes to the caller, and the filter is then destroyed on the way out.
TOwned<TRpXLSXDocumentFilter> Export(std::initializer_list<Line> Lines, const String& Name = String()) {
    auto F = NewOwned<TRpXLSXDocumentFilter>(Name);
    TFont Font;
    Font.SetName(u"Arial"_s);
    Font.SetSize(10);
    F->Start(2100, 2970, &Font);
    F->NewPage();
    for (const Line& L : Lines) Out(F.get(), &Font, L);
    F->EndPage();
    F->Finish();
    return F;
}

// A text whose top lies above the middle of a row's first line (10 points: 17.6 tenths of a
// millimetre below its top) is on that line; the next line starts a row.
TEST(RpXLSXFilter, CellsArePlacedByColumnAndByTheLineOfTheirTop) {
    XlsxSharedSettings Keep;
    // The tops 200.2 and 205.9 share row 1. 240 starts row 2, and 257.5 is only 17.5 below it,
    // under the 17.6 limit, so it joins that row. 275.7 is 35.7 below and starts row 3. The text
    // in column 0 is dropped and takes no row, though it lies above the others.
    auto F = Export({{205.9, 2, u"c"}, {200.2, 1, u"b"}, {240, 1, u"next"}, {257.5, 3, u"same row"},
                     {50, 0, u"left out"}, {275.7, 2, u"third line"}});
    Workbook W(F.get());
    ASSERT_TRUE(W.Written());
    // Column 1 is B because the margin is one column. The cells of a row come out by column, not
    // in the order they were handed over: "c" came first but stands second.
    EXPECT_EQ(W.Layout(), u"B1 C1 |B2 D2 |C3 |"_s);
    EXPECT_EQ(W.Cells()[0], u"<x:c r=\"B1\" t=\"inlineStr\" s=\"1\"><x:is><x:t>b</x:t> </x:is></x:c>"_s);
    EXPECT_FALSE(F->Active());
}

// Goes through the ways a column number becomes a letter: margin kept by the "+++" prefix, margin
// set by a plain name, and the compatible mode. The order matters, since each constructor may
// change the shared margin that the next step reads.
TEST(RpXLSXFilter, TheLeftMarginAndTheCompatibleMode) {
    XlsxSharedSettings Keep;
    // The preview's "+++" keeps the shared margin (0 here): column 1 is A; the name loses the prefix.
    TRpXLSXDocumentFilter::SetsheetLeftMargin(0);
    auto Plus = NewOwned<TRpXLSXDocumentFilter>(u"+++/tmp/a+++b.xlsx"_s);
    EXPECT_EQ(Plus->Filename(), u"/tmp/a+++b.xlsx"_s);
    EXPECT_EQ(TRpXLSXDocumentFilter::sheetLeftMargin(), 0);
    // "+++" elsewhere in the name is a plain name: the margin becomes one column.
    auto Plain = NewOwned<TRpXLSXDocumentFilter>(u"/tmp/a+++b.xlsx"_s);
    EXPECT_EQ(Plain->Filename(), u"/tmp/a+++b.xlsx"_s);
    EXPECT_EQ(TRpXLSXDocumentFilter::sheetLeftMargin(), 1);

    // Constructing Plain above has set the margin to 1, so it goes back to 0 before the run.
    TRpXLSXDocumentFilter::SetsheetLeftMargin(0);
    auto F = Export({{0, 1, u"a"}, {0, 0, u"dropped"}}, u"+++"_s);
    EXPECT_EQ(F->Filename(), String());
    EXPECT_EQ(Workbook(F.get()).Layout(), u"A1 |"_s);

    // In the compatible mode columns count from zero and the margin has no effect: 0 is A and 2 is
    // C, although the margin was set to 5. A negative column is outside the sheet and its text is
    // dropped.
    TRpXLSXDocumentFilter::SetRp506Compat(true);
    TRpXLSXDocumentFilter::SetsheetLeftMargin(5);
    F = Export({{0, 0, u"zero"}, {0, 2, u"two"}, {10, -1, u"outside the sheet"}});
    EXPECT_EQ(Workbook(F.get()).Layout(), u"A1 C1 |"_s);
}

// The margin and the compatible mode are shared by every filter, and a filter created with a plain
// name sets the margin: one created while the preview's workbook is written leaves its columns.
TEST(RpXLSXFilter, ColumnSettingsSwitchedMidwayLeaveTheRunsColumns) {
    XlsxSharedSettings Keep;
    TRpXLSXDocumentFilter::SetsheetLeftMargin(0);
    TRpXLSXDocumentFilter::SetRp506Compat(false);
    auto F = NewOwned<TRpXLSXDocumentFilter>(u"+++"_s);
    TFont Font;
    F->Start(2100, 2970, &Font);
    F->NewPage();
    Out(F.get(), &Font, {0, 1, u"a"});
    auto Other = NewOwned<TRpXLSXDocumentFilter>(u"other.xlsx"_s);  // sets the margin to 1
    // With the new settings the two lines below would land elsewhere: column 0 would become A
    // instead of being dropped, and column 2 would become C. The expected "A1 B1 |" holds only if
    // the run keeps the margin of 0 and the normal mode it began with.
    TRpXLSXDocumentFilter::SetRp506Compat(true);
    Out(F.get(), &Font, {0, 0, u"dropped"});
    Out(F.get(), &Font, {0, 2, u"b"});
    F->EndPage();
    F->Finish();
    EXPECT_EQ(Workbook(F.get()).Layout(), u"A1 B1 |"_s);
}

// Both lines have the same top and column, so both belong in B1. The export must raise an
// exception that names the later printable, show no message itself and leave no file behind.
TEST(RpXLSXFilter, TwoLinesInOneCellFailTheExportWriteNothingAndNameThePrintable) {
    XlsxSharedSettings Keep;
    TScriptedResponder Responder;
    // While this scope lives, the responder stands in for the user and counts the messages, so a
    // dialog shown by the filter would be seen in MessageCount below.
    TResponderScope Scope(&Responder);
    QTemporaryDir Dir;
    const String Name = Dir.filePath(u"dup.xlsx"_s);
    try {
        Export({{0, 1, u"a", exptText, nfGeneral, "First"}, {0, 1, u"b", exptText, nfGeneral, "Second"}}, Name);
        FAIL() << "the export returned as if it had succeeded";
    } catch (const Exception& E) {
        EXPECT_EQ(E.Message(), u"Duplicate cell reference detected - please check 'XLColumn' property of Second"_s);
    }
    EXPECT_EQ(Responder.MessageCount(), 0) << "the caller tells the user";
    EXPECT_FALSE(QFile::exists(Name));
}

// The only text has column 0, which is dropped in the normal mode, so the run ends with no cells
// at all. That counts as a failure and not as an empty sheet.
TEST(RpXLSXFilter, AnExportWithoutCellsFailsAndWritesNothing) {
    XlsxSharedSettings Keep;
    QTemporaryDir Dir;
    const String Name = Dir.filePath(u"empty.xlsx"_s);
    try {
        Export({{0, 0, u"no column"}}, Name);
        FAIL() << "an empty workbook was written without a word";
    } catch (const Exception& E) {
        EXPECT_TRUE(E.Message().startsWith(u"No cell to export"_s)) << E.Message().toStdString();
    }
    EXPECT_FALSE(QFile::exists(Name));
}

// A report longer than a worksheet (1,048,576 rows) fails with its reason and leaves the file that
// was there: a longer sheet would be cut short, or refused, where it is opened.
TEST(RpXLSXFilter, MoreLinesThanAWorksheetHoldsFailAndKeepTheOldFile) {
    XlsxSharedSettings Keep;
    QTemporaryDir Dir;
    const String Name = Dir.filePath(u"long.xlsx"_s);
    {
        // The inner block closes the file before the filter is given the same name, so its content
        // is on disk by then.
        QFile Old(Name);
        ASSERT_TRUE(Old.open(QIODevice::WriteOnly));
        Old.write("old workbook");
    }
    auto F = NewOwned<TRpXLSXDocumentFilter>(Name);
    TFont Font;
    Font.SetName(u"Arial"_s);
    Font.SetSize(10);
    F->Start(2100, 2970, &Font);
    F->NewPage();
    // The loop includes its upper bound and so hands over 1,048,577 lines, one more than a sheet
    // holds. They are 50 tenths of a millimetre apart, more than the height of a 10 point line
    // (about 35), so each takes a row of its own. All of them have to be accepted: the exception
    // is expected from Finish alone, and this loop stands outside the try.
    for (int i = 0; i <= 1048576; ++i) Out(F.get(), &Font, {Extended(i) * 50, 1, u"1", exptNumeric});
    F->EndPage();
    try {
        F->Finish();
        FAIL() << "a sheet longer than a worksheet was written";
    } catch (const Exception& E) {
        EXPECT_TRUE(E.Message().contains(u"1048576 rows"_s)) << E.Message().toStdString();
    }
    QFile Old(Name);
    ASSERT_TRUE(Old.open(QIODevice::ReadOnly));
    EXPECT_EQ(Old.readAll(), QByteArray("old workbook"));
}

// A filter used again after its workbook was written, or after its run failed, makes the next
// workbook of the next run's cells alone, from the top of the sheet.
TEST(RpXLSXFilter, AFilterUsedAgainWritesTheNextRunsCellsAlone) {
    XlsxSharedSettings Keep;
    auto F = NewOwned<TRpXLSXDocumentFilter>();
    TFont Font;
    Font.SetName(u"Arial"_s);
    Font.SetSize(10);
    // Prints the same lines on two pages. The second page repeats the tops of the first, so its
    // cells must go to new rows; if the rows were not carried on, the two texts would meet in one
    // cell.
    auto Run = [&](std::initializer_list<Line> Lines) {
        F->Start(2100, 2970, &Font);
        for (int Page = 0; Page < 2; ++Page) {
            F->NewPage();
            for (const Line& L : Lines) Out(F.get(), &Font, L);
            F->EndPage();
        }
        F->Finish();
    };
    Run({{100, 1, u"first"}});
    EXPECT_EQ(Workbook(F.get()).Layout(), u"B1 |B2 |"_s);
    // This run ends with no cells and raises. The filter must be inactive afterwards, so that the
    // next Start begins at row 1 with nothing left from either earlier run.
    EXPECT_THROW(Run({{100, 0, u"no column"}}), Exception);
    EXPECT_FALSE(F->Active());
    Run({{100, 2, u"again"}});
    Workbook W(F.get());
    EXPECT_EQ(W.Layout(), u"C1 |C2 |"_s);
    EXPECT_FALSE(W.Part(u"xl/worksheets/sheet.xml"_s).contains(u"first"_s));
}

TEST(RpXLSXFilter, ASecondPageContinuesBelowTheFirst) {
    XlsxSharedSettings Keep;
    auto F = NewOwned<TRpXLSXDocumentFilter>();
    TFont Font;
    F->Start(2100, 2970, &Font);
    // Must add no row and no cell, or the first text would not be in row 1.
    F->EndPage();  // the engine ends a page before the first one
    F->NewPage();
    Out(F.get(), &Font, {0, 1, u"page 1 top"});
    Out(F.get(), &Font, {2700, 1, u"page 1 bottom"});
    F->EndPage();
    F->NewPage();
    Out(F.get(), &Font, {0, 1, u"page 2 top"});
    Out(F.get(), &Font, {100, 1, u"page 2 next"});
    F->EndPage();
    F->Finish();
    const QStringList C = Workbook(F.get()).Cells();
    ASSERT_EQ(C.size(), 4);
    EXPECT_TRUE(C[2].contains(u"r=\"B3\""_s) && C[2].contains(u"page 2 top"_s)) << C[2].toStdString();
    EXPECT_TRUE(C[3].contains(u"r=\"B4\""_s) && C[3].contains(u"page 2 next"_s)) << C[3].toStdString();
}

// Checks that equal fonts, fills and cell formats are written once and referred to by number.
// System colours become fixed RGB values, and TColor's blue-green-red order is turned round:
// 0xFF0000 becomes FF0000FF, opaque blue.
TEST(RpXLSXFilter, StylesAreSharedAndColoursResolved) {
    XlsxSharedSettings Keep;
    auto F = NewOwned<TRpXLSXDocumentFilter>();
    TFont Font;
    Font.SetName(u"Arial"_s);
    Font.SetSize(10);
    TFont Bold;
    Bold.SetName(u"Times New Roman"_s);
    Bold.SetSize(12);
    Bold.SetStyle({fsBold, fsItalic});
    Bold.SetColor(clRed);
    F->Start(2100, 2970, &Font);
    F->NewPage();
    Out(F.get(), &Font, {0, 1, u"window"}, clWindow);        // a system colour that is white
    Out(F.get(), &Font, {0, 2, u"white"}, clWhite);
    Out(F.get(), &Font, {0, 3, u"silver"}, TColor(0xC0C0C0));
    Out(F.get(), &Font, {0, 4, u"silver again"}, TColor(0xC0C0C0));
    Out(F.get(), &Bold, {0, 5, u"blue"}, TColor(0xFF0000));   // BGR: blue
    Out(F.get(), &Font, {0, 6, u"face"}, clBtnFace);
    // Finish comes without EndPage, and the cells of the open page must still be written.
    F->Finish();
    Workbook W(F.get());
    const QStringList S = W.Lines(u"xl/styles.xml"_s);
    const String All = S.join(u'\n');
    EXPECT_TRUE(S.contains(u"<fonts count=\"2\" >"_s)) << All.toStdString();  // Arial 10 black is the seed
    EXPECT_TRUE(S.contains(u"<font><sz val=\"10\"/><name val=\"Arial\"/><color rgb=\"FF000000\"/></font>"_s));
    EXPECT_TRUE(
        S.contains(u"<font><b/><i/><sz val=\"12\"/><name val=\"Times New Roman\"/><color rgb=\"FFFF0000\"/></font>"_s));
    // Two fills are there in every workbook, as the smallest one below shows with its count of
    // three. White, silver, blue and the button face add four, which makes six. The cell formats
    // add up the same way: one to start with and four in use make five.
    EXPECT_TRUE(S.contains(u"<fills count=\"6\" >"_s)) << All.toStdString();
    EXPECT_TRUE(S.contains(u"<fill><patternFill patternType=\"solid\"><fgColor rgb=\"FFC0C0C0\"/></patternFill></fill>"_s));
    EXPECT_TRUE(S.contains(u"<fill><patternFill patternType=\"solid\"><fgColor rgb=\"FF0000FF\"/></patternFill></fill>"_s));
    EXPECT_TRUE(S.contains(u"<fill><patternFill patternType=\"solid\"><fgColor rgb=\"FFD4D0C8\"/></patternFill></fill>"_s))
        << All.toStdString();
    // window and white share one format, the two silvers another.
    EXPECT_TRUE(S.contains(u"<cellXfs count=\"5\" >"_s)) << All.toStdString();
    // Format 0 is the one every workbook begins with, so the formats in use are numbered from 1 in
    // the order they first appear: white 1, silver 2.
    const QStringList C = W.Cells();
    EXPECT_TRUE(C[0].contains(u"s=\"1\""_s) && C[1].contains(u"s=\"1\""_s));
    EXPECT_TRUE(C[2].contains(u"s=\"2\""_s) && C[3].contains(u"s=\"2\""_s));
}

// A numeric cell is read back from printed text, so the filter must undo spaces between thousands,
// a decimal comma or point, a percent sign, a currency sign and dates. What cannot be read as a
// number, or has too many digits, stays text.
TEST(RpXLSXFilter, NumberCellsHoldInvariantNumbersAndFormatsTheirIds) {
    XlsxSharedSettings Keep;
    // The separators and date order come from this global, which XlsxSharedSettings does not
    // restore, so the test sets it itself and does not depend on what ran before.
    FormatSettings = TFormatSettings::Create();
    // Cell is a piece the finished cell line must contain. Dates are day numbers with the time as
    // a fraction: 12:00 adds .5 and 06:00 alone is .25. For 15.02.1900 a TDateTime is 47, but a
    // workbook counts 46; from 1 March 1900 the two agree, because the workbook also counts a 29
    // February in that year. Fifteen digits still make a number while 18 or 20 do not, and leading
    // zeros are not counted, so 0,000000000000000123 has only three.
    struct Case {
        const char16_t* Text;
        TXLNumFormat Format;
        const char16_t* Cell;
    } Cases[] = {
        {u"1\u00a0234,50", nfDec2, u"<x:v>1234.5</x:v>"},
        {u"-0,25", nfGeneral, u"<x:v>-0.25</x:v>"},
        {u"7.5", nfGeneral, u"<x:v>7.5</x:v>"},
        {u"12%", nfPercent, u"<x:v>0.12</x:v>"},
        {u"1 500 ₽", nfCurrency, u"<x:v>1500</x:v>"},
        {u"10.12.2026", nfDate1, u"<x:v>46366</x:v>"},
        {u"10.12.2026 12:00", nfDateTime, u"<x:v>46366.5</x:v>"},
        {u"06:00", nfTime4, u"<x:v>0.25</x:v>"},
        {u"15.02.1900", nfDate1, u"<x:v>46</x:v>"},  // before the 1900 date system's false leap day
        {u"нет данных", nfInteger, u"t=\"inlineStr\""},
        // more digits than a workbook number keeps: the cell holds the text, every digit of it
        {u"40702810938000012345", nfGeneral, u"<x:t>40702810938000012345</x:t>"},
        {u"1 234 567 890 123 456,78", nfDec2, u"<x:t>1 234 567 890 123 456,78</x:t>"},
        {u"123456789012345", nfInteger, u"<x:v>123456789012345</x:v>"},
        {u"0,000000000000000123", nfGeneral, u"<x:v>1.23e-16</x:v>"},
    };
    auto F = NewOwned<TRpXLSXDocumentFilter>();
    TFont Font;
    F->Start(2100, 2970, &Font);
    F->NewPage();
    Extended Y = 0;
    // one line under another, each a line's height (4 mm) lower
    for (const Case& C : Cases) Out(F.get(), &Font, {Y += 40, 1, C.Text, exptNumeric, C.Format});
    // The formula is handed over with its equals sign, and the cell holds it without.
    Out(F.get(), &Font, {Y += 40, 1, u"=SUM(B1:B2)", exptFormula});
    F->Finish();
    Workbook W(F.get());
    const QStringList Cells = W.Cells();
    // Stops the test before the loop indexes by case. Row i + 1 belongs to case i only if each
    // text got a row of its own, the last being the formula.
    ASSERT_EQ(Cells.size(), qsizetype(std::size(Cases)) + 1);
    for (std::size_t i = 0; i < std::size(Cases); ++i)
        EXPECT_TRUE(Cells[qsizetype(i)].contains(String::fromUtf16(Cases[i].Cell))) << Cells[qsizetype(i)].toStdString();
    EXPECT_TRUE(Cells.back().endsWith(u"<x:f>SUM(B1:B2)</x:f></x:c>"_s)) << Cells.back().toStdString();

    // Built-in ids where they mean the format, explicit ones for the currency formats.
    const std::pair<TXLNumFormat, int> Ids[] = {{nfGeneral, 0},   {nfDec2, 2},      {nfCurrencyNS, 4}, {nfCurrency, 164},
                                                {nfCurrencyDec2, 167}, {nfPercentDec2, 10}, {nfFraction, 12},
                                                {nfDate1, 14},    {nfDate4, 17},    {nfTime1, 18},     {nfTime4, 21},
                                                {nfDateTime, 22}};
    for (const auto& [Format, Id] : Ids) EXPECT_EQ(XLSXNumFmtId(Format), Id) << int(Format);
    // The format's own quotation marks stand inside an XML attribute, hence &quot; around the
    // currency sign.
    const String Styles = W.Lines(u"xl/styles.xml"_s).join(u'\n');
    EXPECT_TRUE(Styles.contains(u"<numFmt numFmtId=\"164\" formatCode=\"#,##0 &quot;₽&quot;\"/>"_s)) << Styles.toStdString();
}

// Texts keep their characters by XML escapes, while a sheet name also has to obey the rules of a
// sheet name. In the name, brackets are replaced by underscores, but the angle brackets are
// allowed and only escaped.
TEST(RpXLSXFilter, TextsSheetNamesAndColumnLetters) {
    XlsxSharedSettings Keep;
    TRpXLSXDocumentFilter::SetWorkSheetname(u"Табель [март] <1>"_s);
    // The second text begins with a space, which a reader may drop unless the element says
    // xml:space="preserve". The third has a control character that XML 1.0 cannot hold, so it is
    // written as _x0001_.
    auto F = Export({{0, 1, u"Цена & \"кол-во\" <b>"}, {40, 1, u" отступ"}, {80, 1, u"a\u0001b"}});
    Workbook W(F.get());
    const QStringList C = W.Cells();
    EXPECT_TRUE(C[0].contains(u"<x:t>Цена &amp; &quot;кол-во&quot; &lt;b&gt;</x:t>"_s)) << C[0].toStdString();
    EXPECT_TRUE(C[1].contains(u"<x:t xml:space=\"preserve\"> отступ</x:t>"_s)) << C[1].toStdString();
    EXPECT_TRUE(C[2].contains(u"<x:t>a_x0001_b</x:t>"_s)) << C[2].toStdString();
    EXPECT_TRUE(W.Lines(u"xl/workbook.xml"_s).contains(u"        <x:sheet name=\"Табель _март_ &lt;1&gt;\" sheetId=\"1\" r:id=\"rId1\"/>"_s));

    // An empty name gets a default one. The slash is replaced, and so are apostrophes at either
    // end: 'a/b' becomes _a_b_. A name of 40 characters is cut to the limit of 31.
    EXPECT_EQ(XLSXValidSheetName(String()), u"Untitled Sheet"_s);
    EXPECT_EQ(XLSXValidSheetName(u"'a/b'"_s), u"_a_b_"_s);
    EXPECT_EQ(XLSXValidSheetName(String(40, u'x')).size(), 31);

    // Indexes count from 0, and the letters have no zero digit: after Z (25) comes AA (26), and ZZ
    // is 26 + 26 * 26 - 1 = 701. The last column of a sheet is XFD, 16383; an index past it or
    // below 0 gives an empty string.
    const std::pair<int, const char16_t*> Letters[] = {{0, u"A"},   {25, u"Z"},    {26, u"AA"},   {51, u"AZ"},
                                                       {52, u"BA"}, {701, u"ZZ"},  {702, u"AAA"}, {16383, u"XFD"},
                                                       {16384, u""}, {-1, u""}};
    for (const auto& [I, L] : Letters) EXPECT_EQ(TRpXLSXDocumentFilter::XLColumnLetters(I), String::fromUtf16(L)) << I;
}

// Fixes the byte form of every part: compressed, starting with the UTF-8 signature and ending with
// CRLF. Workbook::Lines relies on both ends when it cuts a part into lines.
TEST(RpXLSXFilter, PartsAreSignedCrLfTextInTheirOrder) {
    XlsxSharedSettings Keep;
    auto F = Export({{0, 1, u"x"}});
    Workbook W(F.get());
    ASSERT_EQ(W.Zip.FileNames(), std::vector<String>(PartOrder.begin(), PartOrder.end()));
    for (int i = 0; i < W.Zip.FileCount(); ++i) {
        EXPECT_EQ(W.Zip.Compression(i), zcDeflate);
        const TZipBytes B = W.Zip.Read(i);
        // Three bytes of signature and two of line end are read below, so a part has to be longer
        // than five bytes.
        ASSERT_GT(B.size(), 5u);
        EXPECT_TRUE(B[0] == 0xEF && B[1] == 0xBB && B[2] == 0xBF) << i;
        EXPECT_TRUE(B[B.size() - 2] == '\r' && B[B.size() - 1] == '\n') << i;
    }
    EXPECT_EQ(W.Lines(u"[Content_Types].xml"_s)[2],
              u"    <Default Extension=\"xml\" "
              "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"_s);
    // A report with only the default font: one font, three fills, two cell formats.
    const QStringList S = W.Lines(u"xl/styles.xml"_s);
    EXPECT_TRUE(S.contains(u"<fonts count=\"1\" >"_s));
    EXPECT_TRUE(S.contains(u"<fills count=\"3\" >"_s));
    EXPECT_TRUE(S.contains(u"<cellXfs count=\"2\" >"_s));
    EXPECT_TRUE(S.contains(
        u"<xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"><alignment vertical=\"center\" horizontal=\"left\"/></xf>"_s));
}

// Goes the way of a save dialog: find the entry by extension, take its description and pattern for
// the file type list, then create the filter through its class without naming the type.
TEST(RpXLSXFilter, IsRegisteredForTheSaveCommand) {
    XlsxSharedSettings Keep;
    RpRegisterExportFilters();
    TRpExportFilterLibraryEntry* E = RpExportFilterLibrary()->GetFilterByExtension(u"XLSX"_s);
    ASSERT_NE(E, nullptr);
    EXPECT_EQ(E->FilterName, u"XLSX spreadsheet"_s);
    EXPECT_TRUE(RpExportFilterLibrary()->SaveDialogFilterString().contains(u"|XLSX spreadsheet (*.xlsx)|*.xlsx"_s));
    // The save command's way: the class made with "+++" and the chosen name.
    TOwned<TRpExportFilter> F(E->ExportFilterClass->Create(u"+++/tmp/out.xlsx"_s));
    EXPECT_TRUE(F->Is<TRpXLSXDocumentFilter>());
    EXPECT_EQ(F->Filename(), u"/tmp/out.xlsx"_s);
}

// ---- a real report, read back by Python's zipfile and openpyxl -------------------------------------

String Python() { return QFile::exists(u"/usr/bin/python3"_s) ? u"/usr/bin/python3"_s : u"python3"_s; }

// Run with -c, so argv[1] is the workbook's path. Every part is parsed as XML before the workbook
// is loaded, and an error in either ends the script with a non-zero code, which the tests check
// first. Empty cells are left out, and bool is excluded from the numbers because Python counts it
// as an int. The script is passed through fromLatin1, so its text must stay ASCII.
const char* const WorkbookReader = R"PY(
import datetime, json, sys, zipfile
import xml.dom.minidom
import openpyxl
z = zipfile.ZipFile(sys.argv[1])
out = {"bad": z.testzip(), "names": z.namelist(), "cells": {}}
for n in z.namelist():
    xml.dom.minidom.parseString(z.read(n))
wb = openpyxl.load_workbook(sys.argv[1])
ws = wb.active
out["title"] = ws.title
for row in ws.iter_rows():
    for c in row:
        v = c.value
        if v is None:
            continue
        if isinstance(v, datetime.datetime):
            out["cells"][c.coordinate] = ["date", v.isoformat()]
        elif isinstance(v, (int, float)) and not isinstance(v, bool):
            out["cells"][c.coordinate] = ["number", v]
        else:
            out["cells"][c.coordinate] = ["text", str(v)]
print(json.dumps(out, ensure_ascii=False))
)PY";

// A title and twelve records go through the report engine into a file. Text, whole number, decimal
// and date must each come back with its own type and in its own cell.
TEST(RpXLSXFilter, AReportReadsBackWithTextsNumbersAndDatesInTheirCells) {
    XlsxSharedSettings Keep;
    FormatSettings = TFormatSettings::Create();
    // Owns the report, the data set and the printables created with it below, and so has to
    // outlive the export.
    TOwned<TComponent> Root = NewOwned<TComponent>(nullptr);
    TRpReport* Report = NewReportOnCustomPage(Root.get(), -1);
    auto* Data = New<TTestTableDataSet>(Root.get());
    Data->FieldDefs()->Add(u"FIO"_s, ftString, 40);
    Data->FieldDefs()->Add(u"KOL"_s, ftInteger);
    Data->FieldDefs()->Add(u"SUMMA"_s, ftFloat);
    Data->FieldDefs()->Add(u"DATA"_s, ftDate);
    Data->CreateDataSet();
    const int Records = 12;  // more than one page holds
    for (int i = 1; i <= Records; ++i)
        Data->AppendRecord({u"Рабочий №%1"_s.arg(i), i * 10, 1234.5 + i, VarFromDateTime(EncodeDate(2026, 12, i))});
    Data->First();
    Report->SetDataSet(Data);

    // Sets the units before the numbers, which are then tenths of a millimetre.
    auto Place = [](TRpPrintable* P, int Left) {
        P->Size()->SetUnits(Native);
        P->Size()->SetLeft(Left);
        P->Size()->SetTop(0);
        P->Size()->SetWidth(400);
        P->Size()->SetHeight(80);
    };
    TRpBand* Title = Report->CreateBand(rbTitle);
    Title->SetNativeHeight(100);
    auto* Caption = New<TRpLabel>(Root.get());
    Caption->SetParent(Title);
    Place(Caption, 0);
    Caption->SetCaption(u"Выработка за декабрь <script>"_s);
    Caption->SetXLColumn(1);
    TRpBand* Detail = Report->CreateBand(rbDetail);
    Detail->SetNativeHeight(100);
    const struct {
        const char16_t* Field;
        TExportType As;
        TXLNumFormat Format;
    } Columns[] = {{u"FIO", exptText, nfGeneral}, {u"KOL", exptNumeric, nfInteger}, {u"SUMMA", exptNumeric, nfDec2},
                   {u"DATA", exptNumeric, nfDate1}};
    // Serves both as the position on the page and as the sheet column. Place reads it before
    // SetXLColumn increases it, so the fields stand at 0, 420, 840 and 1260 and go to columns 1 to
    // 4, which are B to E with the margin of one.
    int Col = 1;
    for (const auto& C : Columns) {
        auto* T = New<TRpDBText>(Root.get());
        T->SetParent(Detail);
        Place(T, 420 * (Col - 1));
        T->SetDataSet(Data);
        T->SetDataField(String::fromUtf16(C.Field));
        T->SetExportAs(C.As);
        T->SetXLNumFormat(C.Format);
        T->SetXLColumn(Col++);
    }

    QTemporaryDir Dir;
    const String File = Dir.filePath(u"выработка.xlsx"_s);
    {
        auto F = NewOwned<TRpXLSXDocumentFilter>(File);
        Report->ExportToFilter(F.get());
    }
    ASSERT_TRUE(QFile::exists(File));

    const sdelka::test::TRun R = sdelka::test::RunTool(Python(), {u"-c"_s, QString::fromLatin1(WorkbookReader), File}, 120000);
    ASSERT_EQ(R.Code, 0) << R.Err.toStdString();
    const QJsonObject J = QJsonDocument::fromJson(R.Out).object();
    EXPECT_TRUE(J[u"bad"_s].isNull());
    QStringList Names;
    for (const auto& N : J[u"names"_s].toArray()) Names << N.toString();
    EXPECT_EQ(Names, PartOrder);
    // The report was given no title, so the sheet has the same name that XLSXValidSheetName gives
    // an empty string.
    EXPECT_EQ(J[u"title"_s].toString(), u"Untitled Sheet"_s);
    const QJsonObject Cells = J[u"cells"_s].toObject();
    // One caption and four fields for each of the 12 records, 49 cells. A page heading or an empty
    // cell written by mistake would change the count.
    EXPECT_EQ(Cells.size(), 1 + 4 * Records);
    EXPECT_EQ(Cells[u"B1"_s].toArray(), (QJsonArray{u"text"_s, u"Выработка за декабрь <script>"_s}));
    for (int i = 1; i <= Records; ++i) {
        // The title takes row 1, so record 1 is in row 2. This holds for all twelve only if the
        // rows run on across the page break.
        const String Row = String::number(i + 1);
        EXPECT_EQ(Cells[u"B"_s + Row].toArray(), (QJsonArray{u"text"_s, u"Рабочий №%1"_s.arg(i)})) << i;
        EXPECT_EQ(Cells[u"C"_s + Row].toArray(), (QJsonArray{u"number"_s, i * 10})) << i;
        EXPECT_EQ(Cells[u"D"_s + Row].toArray(), (QJsonArray{u"number"_s, 1234.5 + i})) << i;
        // The script reports a date only when the cell's number format is a date format; otherwise
        // the day number would come back as a number. The day is padded to two digits, as
        // isoformat writes it.
        EXPECT_EQ(Cells[u"E"_s + Row].toArray(), (QJsonArray{u"date"_s, u"2026-12-%1T00:00:00"_s.arg(i, 2, 10, QChar(u'0'))}))
            << i;
    }
}

// The preview's save of a period report: amounts and quantities, printed by their masks in the
// local format, are numbers in the workbook; a quantity placed a little lower in its band stays on
// its line; the sheet takes the report's title.
TEST(RpXLSXFilter, APeriodReportSavedFromThePreviewKeepsNumbersLinesAndTitle) {
    XlsxSharedSettings Keep;
    // With a decimal comma, 945 under the mask #0.000 is printed as "945,000". The cell must hold
    // 945, so the comma may not be taken for a thousands separator.
    FormatSettings.DecimalSeparator = u',';
    FormatSettings.ThousandSeparator = QChar(0x00A0);
    TOwned<TComponent> Root = NewOwned<TComponent>(nullptr);
    TRpReport* Report = NewReportOnCustomPage(Root.get(), -1);
    Report->SetReportTitle(u"Отчет по продукции"_s);
    auto* Data = New<TTestTableDataSet>(Root.get());
    Data->FieldDefs()->Add(u"vid"_s, ftString, 40);
    Data->FieldDefs()->Add(u"kolvo"_s, ftInteger);
    Data->FieldDefs()->Add(u"summa"_s, ftFloat);
    Data->CreateDataSet();
    for (int i = 1; i <= 3; ++i) Data->AppendRecord({u"Вал №%1"_s.arg(i), i * 100, 945.0 * i});
    Data->First();
    Report->SetDataSet(Data);
    TRpBand* Detail = Report->CreateBand(rbDetail);
    Detail->SetNativeHeight(60);
    // Adds a field to the detail band. The fields are created in the order of columns 1, 3, 2, so
    // the sheet's order must come from the column numbers.
    auto Field = [&](const char16_t* Name, int Left, int Top, const String& Mask, int Column) {
        auto* T = New<TRpDBText>(Root.get());
        T->SetParent(Detail);
        T->Size()->SetUnits(Native);
        T->Size()->SetLeft(Left);
        T->Size()->SetTop(Top);
        T->Size()->SetWidth(300);
        T->Size()->SetHeight(40);
        T->Font()->SetSize(9);
        T->SetDataSet(Data);
        T->SetDataField(String::fromUtf16(Name));
        T->SetMask(Mask);
        T->SetXLColumn(Column);
    };
    Field(u"vid", 0, 3, String(), 1);
    Field(u"summa", 1380, 3, u"#0.000"_s, 3);
    Field(u"kolvo", 1170, 5, String(), 2);  // 0.2 mm lower, as the layout has it
    auto* NoCoefficient = New<TRpExpr>(Root.get());
    NoCoefficient->SetParent(Detail);
    NoCoefficient->Size()->SetUnits(Native);
    NoCoefficient->Size()->SetLeft(1700);
    NoCoefficient->Size()->SetTop(3);
    NoCoefficient->Size()->SetWidth(300);
    NoCoefficient->Size()->SetHeight(40);
    NoCoefficient->SetExpression(u"summa/1.2"_s);
    NoCoefficient->SetMask(u"#0.00"_s);
    NoCoefficient->SetXLColumn(4);

    QTemporaryDir Dir;
    const String File = Dir.filePath(u"продукция.xlsx"_s);
    // Has to come before the filter is made: the "+++" prefix keeps the shared margin, and with 0
    // the first column is A. There is no title band either, so record 1 is in row 1.
    TRpXLSXDocumentFilter::SetsheetLeftMargin(0);
    {
        auto F = NewOwned<TRpXLSXDocumentFilter>(u"+++"_s + File);
        Report->ExportToFilter(F.get());
    }
    const sdelka::test::TRun R = sdelka::test::RunTool(Python(), {u"-c"_s, QString::fromLatin1(WorkbookReader), File}, 120000);
    ASSERT_EQ(R.Code, 0) << R.Err.toStdString();
    const QJsonObject J = QJsonDocument::fromJson(R.Out).object();
    EXPECT_EQ(J[u"title"_s].toString(), u"Отчет по продукции"_s);
    const QJsonObject Cells = J[u"cells"_s].toObject();
    // Three records with four cells each. If the quantity 0.2 mm lower had started a row of its
    // own, the count would be the same, and the row checks below would fail instead.
    EXPECT_EQ(Cells.size(), 12) << R.Out.toStdString();
    for (int i = 1; i <= 3; ++i) {
        const String Row = String::number(i);
        EXPECT_EQ(Cells[u"A"_s + Row].toArray(), (QJsonArray{u"text"_s, u"Вал №%1"_s.arg(i)})) << i;
        EXPECT_EQ(Cells[u"B"_s + Row].toArray(), (QJsonArray{u"number"_s, i * 100})) << i;
        EXPECT_EQ(Cells[u"C"_s + Row].toArray(), (QJsonArray{u"number"_s, 945.0 * i})) << i;
        // The cell holds the value as printed with two decimals, so the expected one is rounded
        // the same way: 945 / 1.2 gives 787.5 and 2835 / 1.2 gives 2362.5.
        EXPECT_EQ(Cells[u"D"_s + Row].toArray(), (QJsonArray{u"number"_s, std::round(945.0 * i / 1.2 * 100) / 100})) << i;
    }
}

// A grid printable hands its cells to the workbook by column, from its own column on, one row of
// the sheet per row of the grid, numbers as numbers.
TEST(RpXLSXFilter, AGridsCellsGoToItsColumnsAndRows) {
    XlsxSharedSettings Keep;
    FormatSettings = TFormatSettings::Create();
    TOwned<TComponent> Root = NewOwned<TComponent>(nullptr);
    TRpReport* Report = NewReportOnCustomPage(Root.get(), -1);
    TRpBand* Title = Report->CreateBand(rbTitle);
    Title->SetNativeHeight(600);
    auto* G = New<TRpPGrid>(Root.get());
    G->SetParent(Title);
    G->SetColumns(3);
    G->SetRows(2);
    G->SetBounds(0, 20, 300, 60);
    // The first grid column goes to sheet column 2, which is C with the margin of one; the next
    // two follow as D and E.
    G->SetXLColumn(2);
    // Indexed by column and then row, like Cells(c, r). Each pair is therefore one grid column
    // from top to bottom, and the sheet's first row reads Цех, 12, итого.
    const char* Texts[3][2] = {{"Цех", "Смена"}, {"12", "7"}, {"итого", "19"}};
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 2; ++r) {
            G->Cells(c, r)->Caption = QString::fromUtf8(Texts[c][r]);
            if (c > 0 && r == 1) G->Cells(c, r)->ExportType = exptNumeric;
        }
    // Together with the loop this makes both cells of the middle column and the lower cell of the
    // last one numeric; "итого" stays text.
    G->Cells(1, 0)->ExportType = exptNumeric;
    QTemporaryDir Dir;
    const String File = Dir.filePath(u"grid.xlsx"_s);
    {
        auto F = NewOwned<TRpXLSXDocumentFilter>(File);
        Report->ExportToFilter(F.get());
    }
    ASSERT_TRUE(QFile::exists(File));
    const sdelka::test::TRun R = sdelka::test::RunTool(Python(), {u"-c"_s, QString::fromLatin1(WorkbookReader), File}, 120000);
    ASSERT_EQ(R.Code, 0) << R.Err.toStdString();
    const QJsonObject Cells = QJsonDocument::fromJson(R.Out).object()[u"cells"_s].toObject();
    // Whole objects are compared, so a cell too many fails the test just as a missing or wrong one
    // does.
    const QJsonObject Expected{{u"C1"_s, QJsonArray{u"text"_s, u"Цех"_s}},   {u"C2"_s, QJsonArray{u"text"_s, u"Смена"_s}},
                               {u"D1"_s, QJsonArray{u"number"_s, 12}},       {u"D2"_s, QJsonArray{u"number"_s, 7}},
                               {u"E1"_s, QJsonArray{u"text"_s, u"итого"_s}}, {u"E2"_s, QJsonArray{u"number"_s, 19}}};
    EXPECT_EQ(Cells, Expected) << QJsonDocument(Cells).toJson().toStdString();
}

}  // namespace

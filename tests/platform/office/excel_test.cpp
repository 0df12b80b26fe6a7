/*
 * Drives the spreadsheet automation objects from application to workbook, sheet and cell, and
 * checks what they hold, what they write to xlsx files and when they refuse a call. Saved files
 * are checked in two ways: as raw XML parts taken out of the zip, and by opening the workbook
 * again through the same objects. The running application, the file opener, the availability flag
 * and the show folder belong to the process, so the fixture quits running instances around each
 * test, and tests that change the last two put them back. Showing a workbook ends in the opener,
 * which here records the file name instead of starting a program.
 */
#include "platform/office/excel.h"
#include "platform/office/zipfile.h"
#include "platform/rtl/formatsettings.h"
#include "support/globals_guard.h"
#include "support/safefile_check.h"

#include <QFile>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Every test starts with no spreadsheet application running and records what would be opened.
class Spreadsheet : public ::testing::Test {
protected:
    // An instance left running would make the GetActiveOleObject checks fail, so it is quit first.
    // The opener captures this fixture and may only be called while the fixture lives.
    void SetUp() override {
        QuitAll();
        // the test entry point's guard puts the opener back
        SetExcelFileOpener([this](const String& Name) { Opened.push_back(Name); return true; });
    }
    // Shown workbooks are written outside Dir, so they are removed by the names the opener
    // recorded.
    void TearDown() override {
        QuitAll();
        for (const String& Name : Opened) QFile::remove(Name);
    }
    // The loop ends only through EOleSysError, thrown when no instance is running. With one
    // instance the first pass quits it and the second returns. A busy application also refuses
    // Quit with that error, which would end the loop with the instance still there.
    static void QuitAll() {
        for (;;) {
            try {
                GetActiveOleObject(QStringLiteral("Excel.Application"))->Quit();
            } catch (const EOleSysError&) {
                return;
            }
        }
    }
    // Gives one zip entry as text. The bytes carry no terminating null, so their length is passed
    // along.
    static String Part(const String& File, const String& Name) {
        TZipFile Zip;
        Zip.Open(File, zmRead);
        const TZipBytes B = Zip.Read(Name);
        return String::fromUtf8(reinterpret_cast<const char*>(B.data()), static_cast<qsizetype>(B.size()));
    }
    // atEnd() also becomes true on a parse error, so the loop stops on bad XML and hasError()
    // tells the two endings apart. Empty text counts as an error. Only the syntax is checked, not
    // the spreadsheet schema.
    static bool WellFormed(const String& Xml) {
        QXmlStreamReader R(Xml);
        while (!R.atEnd()) R.readNext();
        return !R.hasError();
    }
    // File names in the order they were shown; tests count them to see whether a showing took
    // place.
    std::vector<String> Opened;
    QTemporaryDir Dir;

private:
};

// A fitted column follows its cells' texts when it is fitted again: wider texts, a narrower
// widest text, bold type, cleared cells, other columns untouched.
TEST_F(Spreadsheet, ColumnFitFollowsTheTextsWrittenSinceTheLastFit) {
    auto App = CreateOleObject(QStringLiteral("Excel.Application"));
    App->Workbooks()->Add();
    TExcelWorksheet* Sheet = App->Worksheets(1);
    // Fits the column and returns its new width, where 0 stands for the default width.
    auto fit = [&](int Col) {
        Sheet->Columns(Col).AutoFit();
        return Sheet->Columns(Col).ColumnWidth();
    };
    EXPECT_EQ(fit(1), 0);  // nothing in it: the default width
    Sheet->Cells(1, 1).SetValue(QStringLiteral("abc"));
    Sheet->Cells(1, 2).SetValue(QStringLiteral("much wider text"));
    // The width is the longest text's character count plus 0.71: 3 + 0.71. The 15 characters in
    // column 2 must not count here.
    EXPECT_DOUBLE_EQ(fit(1), 3.71);
    Sheet->Cells(2, 1).SetValue(QStringLiteral("abcdef"));
    EXPECT_DOUBLE_EQ(fit(1), 6.71);
    Sheet->Cells(2, 1).SetValue(QStringLiteral("ab"));  // the widest text got narrower
    EXPECT_DOUBLE_EQ(fit(1), 3.71);
    // Bold characters count 1.1 each: 3 × 1.1 + 0.71 = 4.01, still wider than "ab" at 2.71.
    Sheet->Cells(1, 1).Font().SetBold(true);
    EXPECT_DOUBLE_EQ(fit(1), 4.01);
    Sheet->Cells(1, 1).Font().SetBold(true);  // the same type again
    EXPECT_DOUBLE_EQ(fit(1), 4.01);
    Sheet->Cells(1, 1).Font().SetBold(false);
    EXPECT_DOUBLE_EQ(fit(1), 3.71);
    Sheet->Cells(1, 1).Font().SetBold(true);
    EXPECT_DOUBLE_EQ(fit(1), 4.01);
    // The bold text that set the width goes away, so the fit must fall back to "ab": 2 + 0.71 =
    // 2.71.
    Sheet->Cells(1, 1).SetValue(Variant());
    EXPECT_DOUBLE_EQ(fit(1), 2.71);
    Sheet->Cells(2, 1).SetValue(Variant());
    EXPECT_EQ(fit(1), 0);
    Sheet->Cells(3, 1).SetValue(12.5);  // a number by its shown text, "12,5"
    EXPECT_DOUBLE_EQ(fit(1), 4.71);
    // Column 2 is fitted here for the first time, long after its text was written: 15 + 0.71.
    EXPECT_DOUBLE_EQ(fit(2), 15.71);
}

TEST_F(Spreadsheet, WorkbookIsWrittenAsXlsxAndReadsBack) {
    auto App = CreateOleObject(QStringLiteral("Excel.Application"));
    TExcelWorkbook* Book = App->Workbooks()->Add();
    TExcelWorksheet* Sheet = App->Worksheets(1);
    Sheet->Cells(1, 1).SetValue(QStringLiteral("Марка"));
    Sheet->Cells(1, 1).Font().SetBold(true);
    Sheet->Cells(1, 2).SetValue(QStringLiteral("Цена"));
    // The format must be set before the value, because SetValue decides by it whether to parse the
    // text. In a cell without "@", "0071" would become the number 71.
    Sheet->Cells(2, 1).SetNumberFormat(QStringLiteral("@"));
    Sheet->Cells(2, 1).SetValue(QStringLiteral("0071"));   // text format: stays text with its zeros
    Sheet->Cells(2, 2).SetValue(QStringLiteral("12,5"));   // local notation: a number
    Sheet->Cells(3, 2).SetValue(7);
    // The fitted width is stored in the file, so the fit has to come before SaveAs.
    Sheet->Columns(1).AutoFit();
    const String File = Dir.filePath(QStringLiteral("книга.xlsx"));
    Book->SaveAs(File);

    TZipFile Zip;
    Zip.Open(File, zmRead);
    for (const char* P : {"[Content_Types].xml", "_rels/.rels", "xl/workbook.xml", "xl/_rels/workbook.xml.rels",
                          "xl/worksheets/sheet1.xml", "xl/styles.xml"}) {
        // Stops the test at a missing part, which Part() could not read.
        ASSERT_GE(Zip.IndexOf(QString::fromLatin1(P)), 0) << P;
        EXPECT_TRUE(WellFormed(Part(File, QString::fromLatin1(P)))) << P;
    }
    const String Xml = Part(File, QStringLiteral("xl/worksheets/sheet1.xml"));
    // The s attribute picks the cell's style: 2 is the bold one here, 1 the text format, and a
    // cell with the default style has no s at all.
    EXPECT_TRUE(Xml.contains(QStringLiteral("<c r=\"A1\" s=\"2\" t=\"inlineStr\"><is><t xml:space=\"preserve\">Марка</t></is></c>")));
    EXPECT_TRUE(Xml.contains(QStringLiteral("<c r=\"A2\" s=\"1\" t=\"inlineStr\"><is><t xml:space=\"preserve\">0071</t></is></c>")));
    // The file holds numbers with a point, whatever the local decimal separator is.
    EXPECT_TRUE(Xml.contains(QStringLiteral("<c r=\"B2\"><v>12.5</v></c>")));
    EXPECT_TRUE(Xml.contains(QStringLiteral("<c r=\"B3\"><v>7</v></c>")));
    EXPECT_TRUE(Xml.contains(QStringLiteral("<col min=\"1\" max=\"1\" width=\"6.21\"")));  // "Марка" bold: 5 × 1.1 + 0.71
    const String Styles = Part(File, QStringLiteral("xl/styles.xml"));
    // 49 is the built-in number format id for "@", so the file needs no format definition of its
    // own.
    EXPECT_TRUE(Styles.contains(QStringLiteral("<xf numFmtId=\"49\" fontId=\"0\"")));
    EXPECT_TRUE(Styles.contains(QStringLiteral("<font><b/>")));

    // The same workbook opened again: values, text format and bold type.
    TExcelWorkbook* Again = App->Workbooks()->Open(File);
    TExcelWorksheet* S = Again->Worksheets(1);
    EXPECT_EQ(S->Cells(1, 1).Value(), Variant(QStringLiteral("Марка")));
    EXPECT_TRUE(S->Cells(1, 1).Font().Bold());
    EXPECT_EQ(S->Cells(2, 1).Value(), Variant(QStringLiteral("0071")));
    EXPECT_EQ(S->Cells(2, 1).NumberFormat(), QStringLiteral("@"));
    EXPECT_EQ(S->Cells(2, 2).Value(), Variant(12.5));
    EXPECT_FALSE(S->Cells(2, 2).Font().Bold());
    // No AutoFit is called on the reopened sheet, so this width can only come from the file.
    EXPECT_DOUBLE_EQ(S->Columns(1).ColumnWidth(), 6.21);
    // Open adds a workbook beside the one already there and does not replace it.
    EXPECT_EQ(App->Workbooks()->Count(), 2);
}

TEST_F(Spreadsheet, AFailedSaveKeepsTheOldWorkbook) {
    auto App = CreateOleObject(QStringLiteral("Excel.Application"));
    TExcelWorkbook* Book = App->Workbooks()->Add();
    TExcelWorksheet* Sheet = App->Worksheets(1);
    for (int r = 1; r <= 30; ++r) Sheet->Cells(r, 1).SetValue(QStringLiteral("Строка %1").arg(r));
    sdelka::test::ExpectSaverKeepsOldFile([&](const String& Name) { Book->SaveAs(Name); }, QStringLiteral("book.xlsx"));
}

TEST_F(Spreadsheet, TextIsReadAsTyped) {
    // The expected values rest on the comma: "-1,25" is read as a number, while "1.5" stays text.
    FormatSettings.DecimalSeparator = u',';
    struct Case {
        const char* Typed;
        bool AsText;
        Variant Expected;
    } Cases[] = {
        {"12", false, Variant(12.0)},
        {"-1,25", false, Variant(-1.25)},
        {" 3 ", false, Variant(3.0)},
        {"007", false, Variant(7.0)},
        {"007", true, Variant(QStringLiteral("007"))},
        {"1.5", false, Variant(QStringLiteral("1.5"))},   // not the local notation
        {"1,", false, Variant(QStringLiteral("1,"))},
        {"-", false, Variant(QStringLiteral("-"))},
        {"=1+1", false, Variant(QStringLiteral("=1+1"))},  // formulas are not evaluated
        {"5E-6", false, Variant(5e-6)},                     // a small number as FloatToStr writes it
        {"-1,5E+3", false, Variant(-1500.0)},
        {"2e3", false, Variant(2000.0)},
        {"5E-6", true, Variant(QStringLiteral("5E-6"))},
        {"E5", false, Variant(QStringLiteral("E5"))},
        {"5E", false, Variant(QStringLiteral("5E"))},
        {"5E-", false, Variant(QStringLiteral("5E-"))},
        {"5E2E", false, Variant(QStringLiteral("5E2E"))},
        {"1E999", false, Variant(QStringLiteral("1E999"))},  // no number Excel holds
        {"Цена итог", false, Variant(QStringLiteral("Цена итог"))},
    };
    auto App = CreateOleObject(QStringLiteral("Excel.Application"));
    App->Workbooks()->Add();
    int Row = 1;
    for (const Case& C : Cases) {
        // Each case gets a row of its own, so a text format set for one case cannot affect the
        // next.
        TExcelRange Cell = App->Worksheets(1)->Cells(Row++, 1);
        if (C.AsText) Cell.SetNumberFormat(QStringLiteral("@"));
        Cell.SetValue(QString::fromUtf8(C.Typed));
        // The type is compared as well as the value, so that the number 7 and a text "7" cannot
        // pass for each other.
        EXPECT_EQ(Cell.Value().VType(), C.Expected.VType()) << C.Typed;
        EXPECT_EQ(Cell.Value(), C.Expected) << C.Typed;
    }
}

TEST_F(Spreadsheet, EveryTextIsEscaped) {
    // Joins the hard cases: markup characters, a control character XML 1.0 cannot hold, a tab, and
    // a high surrogate without its partner. The literal "_x0041_" looks like an escape itself, and
    // unless it is escaped in turn it would come back as "A".
    const String Nasty = QStringLiteral("a<b>&\"c\" 'd' ") + QChar(1) + QStringLiteral("_x0041_ \t end") + QChar(0xD800);
    auto App = CreateOleObject(QStringLiteral("Excel.Application"));
    TExcelWorkbook* Book = App->Workbooks()->Add();
    Book->Worksheets(1)->Cells(1, 1).SetValue(Nasty);
    // Sheet names go into xl/workbook.xml as well, so that part needs the same escaping, quotes
    // included.
    Book->AddWorksheet(QStringLiteral("Лист <2> & \"кавычки\""));
    const String File = Dir.filePath(QStringLiteral("esc.xlsx"));
    Book->SaveAs(File);
    EXPECT_TRUE(WellFormed(Part(File, QStringLiteral("xl/worksheets/sheet1.xml"))));
    EXPECT_TRUE(WellFormed(Part(File, QStringLiteral("xl/workbook.xml"))));
    TExcelWorkbook* Again = App->Workbooks()->Open(File);
    // Control characters and the lone surrogate travel as "_xHHHH_" escapes.
    EXPECT_EQ(Again->Worksheets(1)->Cells(1, 1).Value().AsString(), Nasty);
    EXPECT_EQ(Again->Worksheets(2)->Name(), QStringLiteral("Лист <2> & \"кавычки\""));
}

TEST_F(Spreadsheet, AddressesOutsideTheWorkbookFail) {
    auto App = CreateOleObject(QStringLiteral("Excel.Application"));
    EXPECT_THROW(App->Worksheets(1), EOleException);  // no workbook yet
    TExcelWorkbook* Book = App->Workbooks()->Add();
    EXPECT_EQ(Book->Name(), QStringLiteral("Книга1"));
    EXPECT_EQ(Book->Worksheets(1)->Name(), QStringLiteral("Лист1"));
    EXPECT_THROW(App->Worksheets(2), EOleException);
    // Indexes start at 1, so 0 is as far outside as 2 is in a workbook with one sheet.
    EXPECT_THROW(App->Worksheets(0), EOleException);
    EXPECT_THROW(App->Worksheets(1)->Cells(0, 1), EOleException);
    EXPECT_THROW(App->Worksheets(1)->Cells(1, TExcelWorksheet::MaxColumns + 1), EOleException);
    EXPECT_THROW(App->Worksheets(1)->Cells(1, 1).SetNumberFormat(QStringLiteral("0.00")), EOleException);
    EXPECT_EQ(XlsxColumnName(1), QStringLiteral("A"));
    EXPECT_EQ(XlsxColumnName(26), QStringLiteral("Z"));
    // Column letters count in base 26 without a zero: 27 = 1 × 26 + 1 gives "AA", and "XFD" is 24
    // × 676 + 6 × 26 + 4 = 16384.
    EXPECT_EQ(XlsxColumnName(27), QStringLiteral("AA"));
    EXPECT_EQ(XlsxColumnName(TExcelWorksheet::MaxColumns), QStringLiteral("XFD"));
    EXPECT_THROW(App->Workbooks()->Open(Dir.filePath(QStringLiteral("none.xlsx"))), EOleException);
    // This file exists but is no zip archive, so Open fails on its content, unlike the missing
    // file above.
    QFile F(Dir.filePath(QStringLiteral("text.xlsx")));
    F.open(QIODevice::WriteOnly);
    F.write("not a workbook");
    F.close();
    EXPECT_THROW(App->Workbooks()->Open(F.fileName()), EOleException);
    // Neither failed Open leaves a half-made workbook in the collection.
    EXPECT_EQ(App->Workbooks()->Count(), 1);
}

TEST_F(Spreadsheet, RunningInstanceVisibilityAndQuit) {
    EXPECT_THROW(GetActiveOleObject(QStringLiteral("Excel.Application")), EOleSysError);
    EXPECT_THROW(CreateOleObject(QStringLiteral("Word.Application")), EOleSysError);
    auto App = CreateOleObject(QStringLiteral("Excel.Application"));
    // The class name is matched without regard to case, and the result is the same object, not a
    // second instance.
    EXPECT_EQ(GetActiveOleObject(QStringLiteral("excel.application")), App);

    TExcelWorkbook* Book = App->Workbooks()->Add();
    App->SetVisible(false);
    EXPECT_TRUE(Opened.empty());
    App->Worksheets(1)->Cells(1, 1).SetValue(QStringLiteral("Итого"));
    App->SetVisible(true);
    ASSERT_EQ(Opened.size(), 1u);
    EXPECT_TRUE(Opened[0].endsWith(QStringLiteral(".xlsx")));
    EXPECT_EQ(Book->ShownFileName(), Opened[0]);
    EXPECT_TRUE(Part(Opened[0], QStringLiteral("xl/worksheets/sheet1.xml")).contains(QStringLiteral("Итого")));
    App->SetVisible(true);  // nothing changed: not shown again
    EXPECT_EQ(Opened.size(), 1u);
    App->Workbooks()->Add();  // a second export into the same instance shows only the new book
    App->SetVisible(true);
    EXPECT_EQ(Opened.size(), 2u);

    App->Quit();
    // App still holds the object after Quit, so later calls on it fail with an exception.
    EXPECT_TRUE(App->Quitted());
    EXPECT_THROW(App->Workbooks(), EOleSysError);
    EXPECT_THROW(App->SetVisible(true), EOleSysError);
    EXPECT_THROW(GetActiveOleObject(QStringLiteral("Excel.Application")), EOleSysError);

    // The setter returns the former value, which is put back below because the flag outlives this
    // test.
    const bool Was = SetExcelAvailable(false);
    EXPECT_THROW(CreateOleObject(QStringLiteral("Excel.Application")), EOleSysError);
    SetExcelAvailable(Was);
}


// A showing writes the workbook on a thread of its own while the caller's wait runs (the window's
// event loop, in the client): the wait is asked until the file is written, and meanwhile every call
// on the application, its workbooks and sheets is refused as a busy application refuses it; the
// file is whole and the application answers again afterwards.
TEST_F(Spreadsheet, AShowingWritesOnAThreadOfItsOwnWhileTheCallerWaits) {
    auto App = CreateOleObject(QStringLiteral("Excel.Application"));
    TExcelWorkbook* Book = App->Workbooks()->Add();
    TExcelWorksheet* Sheet = App->Worksheets(1);
    // 40,000 cells keep the writer busy long enough for Done() to be false at least once, which
    // the Asked check below needs.
    for (int Row = 1; Row <= 2000; ++Row)
        for (int Col = 1; Col <= 20; ++Col) Sheet->Cells(Row, Col).SetValue(QStringLiteral("Ячейка %1:%2").arg(Row).arg(Col));
    int Asked = 0;
    std::vector<std::string> Refused;
    App->SetWorkWait([&](const std::function<bool()>& Done) {
        EXPECT_TRUE(App->Busy());
        // Records a call only if it fails with the busy message. A call that succeeds, or fails
        // with another EOleSysError, is missing from Refused and breaks the comparison below.
        auto Try = [&](const char* What, const std::function<void()>& Call) {
            try {
                Call();
            } catch (const EOleSysError& E) {
                if (E.Message() == QStringLiteral("Call was rejected by callee.")) Refused.push_back(What);
            }
        };
        Try("cell", [&] { Sheet->Cells(1, 1).SetValue(QStringLiteral("x")); });
        Try("workbooks", [&] { App->Workbooks()->Add(); });
        Try("show", [&] { App->SetVisible(true); });
        Try("quit", [&] { App->Quit(); });
        while (!Done()) ++Asked;
    });
    App->SetVisible(true);
    EXPECT_GT(Asked, 0);
    EXPECT_EQ(Refused, (std::vector<std::string>{"cell", "workbooks", "show", "quit"}));
    EXPECT_FALSE(App->Busy());
    ASSERT_EQ(Opened.size(), 1u);
    EXPECT_EQ(Book->ShownFileName(), Opened[0]);
    const String Xml = Part(Opened[0], QStringLiteral("xl/worksheets/sheet1.xml"));
    EXPECT_TRUE(WellFormed(Xml));
    EXPECT_TRUE(Xml.contains(QStringLiteral("Ячейка 2000:20")));
    // The refused SetValue must leave no trace; the cell's text would stand between tags as ">x<".
    EXPECT_FALSE(Xml.contains(QStringLiteral(">x<")));
    EXPECT_EQ(App->Workbooks()->Count(), 1);
    // a showing that cannot write raises its error on the caller's thread, and leaves the
    // application answering
    Sheet->Cells(1, 1).SetValue(QStringLiteral("снова"));
    // A folder that cannot be created under /proc makes the write fail. The cell was changed just
    // before because an unchanged workbook is not shown again, and then nothing would be written.
    const String Folder = SetExcelShowFolder(QStringLiteral("/proc/no/such/folder"));
    EXPECT_THROW(App->SetVisible(true), EOleException);
    SetExcelShowFolder(Folder);
    EXPECT_FALSE(App->Busy());
    App->Quit();
}

}  // namespace

// The test entry point's guard puts back the opener and the availability a test changed.
TEST(SpreadsheetGuard, PutsBackTheOpenerAndTheAvailability) {
    int Calls = 0;
    const TExcelFileOpener Mine = [&Calls](const String&) { ++Calls; return true; };
    const TExcelFileOpener Before = SetExcelFileOpener(Mine);
    {
        // The guard restores the globals when it is destroyed at the end of this inner block, so
        // the checks after it see the restored state.
        sdelka::test::TGlobalsGuard Guard;
        SetExcelFileOpener(nullptr);
        SetExcelAvailable(false);
    }
    // The setter is used here to read the flag: it returns the value it replaces, which is true
    // only if the guard undid the false set above.
    EXPECT_TRUE(SetExcelAvailable(true));
    // Takes out the opener now installed and puts back the one from before the test. Calling it
    // and counting shows that it is Mine.
    const TExcelFileOpener After = SetExcelFileOpener(Before);
    ASSERT_TRUE(After);
    After(u"x.xlsx"_S);
    EXPECT_EQ(Calls, 1);
}

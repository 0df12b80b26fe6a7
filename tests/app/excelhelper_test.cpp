// The Excel helper over the platform's spreadsheet application.
#include "app/excelhelper.h"
#include "platform/gui/dialogs.h"
#include "platform/office/zipfile.h"
#include "platform/rtl/streams.h"
#include "platform/testing/scriptedresponder.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cerrno>

#include <gtest/gtest.h>

namespace {

class ExcelHelper : public ::testing::Test {
protected:
    void SetUp() override {
        QuitAll();
        ExcelApp.reset();
        // the test entry point's guard puts the opener back
        SetExcelFileOpener([this](const String& Name) { Opened.push_back(Name); return true; });
    }
    void TearDown() override {
        QuitAll();
        ExcelApp.reset();
        for (const String& Name : Opened) QFile::remove(Name);
    }
    static void QuitAll() {
        for (;;) {
            try {
                GetActiveOleObject(QStringLiteral("Excel.Application"))->Quit();
            } catch (const EOleSysError&) {
                return;
            }
        }
    }
    void ExpectMessages(std::initializer_list<std::pair<const char*, const char*>> Expected) {
        ASSERT_EQ(Responder.CallCount(), static_cast<int>(Expected.size()));
        int i = 0;
        for (const auto& [Text, Caption] : Expected) {
            EXPECT_EQ(Responder.Calls()[i].Text, QString::fromUtf8(Text));
            EXPECT_EQ(Responder.Calls()[i].Caption, QString::fromUtf8(Caption));
            EXPECT_EQ(Responder.Calls()[i].DlgType, mtError);
            ++i;
        }
    }
    TScriptedResponder Responder;
    TResponderScope Scope{&Responder};
    std::vector<String> Opened;

private:
};

TEST_F(ExcelHelper, PriceListExportReachesTheFile) {
    ASSERT_EQ(ExcelOpen(String()), 1);
    EXPECT_EQ(ExcelShow(false), 1);
    const char* Header[] = {"Марка", "Операция", "Цена", "Вид"};
    for (int c = 1; c <= 4; ++c) EXPECT_EQ(ExcelWriteCell(1, c, 1, QString::fromUtf8(Header[c - 1])), 1);
    EXPECT_EQ(ExcelWriteCell(1, 1, 2, QStringLiteral("КР-12")), 1);
    EXPECT_EQ(ExcelWriteCell(1, 3, 2, QStringLiteral("12,5")), 1);
    EXPECT_EQ(ExcelWriteCell(1, 4, 2, QStringLiteral("Готовая продукция")), 1);
    EXPECT_TRUE(Opened.empty());
    EXPECT_EQ(ExcelShow(true), 1);
    ASSERT_EQ(Opened.size(), 1u);
    // written in the show folder under its title and today's date; the user is told where it lies
    const String Folder = SetExcelShowFolder(String());
    SetExcelShowFolder(Folder);
    EXPECT_EQ(Opened[0], Folder + QStringLiteral("/Книга1 ") + QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")) +
                             QStringLiteral(".xlsx"));
    ASSERT_EQ(Responder.CallCount(), 1);
    EXPECT_EQ(Responder.LastCall().Text, QStringLiteral("Книга записана в файл:\n") + Opened[0] + QStringLiteral("\nи передана для открытия."));
    EXPECT_EQ(Responder.LastCall().DlgType, mtInformation);
    EXPECT_EQ(ExcelShow(true), 1);  // nothing new to show: nothing said
    EXPECT_EQ(Responder.CallCount(), 1);

    TZipFile Zip;
    Zip.Open(Opened[0], zmRead);
    const TZipBytes B = Zip.Read(QStringLiteral("xl/worksheets/sheet1.xml"));
    const String Xml = String::fromUtf8(reinterpret_cast<const char*>(B.data()), static_cast<qsizetype>(B.size()));
    EXPECT_TRUE(Xml.contains(QStringLiteral("<c r=\"D1\" t=\"inlineStr\"><is><t xml:space=\"preserve\">Вид</t></is></c>")));
    EXPECT_TRUE(Xml.contains(QStringLiteral("<c r=\"C2\"><v>12.5</v></c>")));
    EXPECT_FALSE(Xml.contains(QStringLiteral("B2")));
}

// With nothing on the computer that opens a workbook (no display here, so no desktop program),
// the user is asked first where to save it: the workbook is written there and nowhere else, and a
// cancel writes nothing at all.
TEST_F(ExcelHelper, AWorkbookNothingCanOpenIsSavedOnlyWhereTheUserSays) {
    SetExcelFileOpener(nullptr);
    EXPECT_EQ(ExcelDesktopSpreadsheetProgram(), String());
    const String Folder = SetExcelShowFolder(String());
    SetExcelShowFolder(Folder);
    const QString target = QString::fromStdString(::testing::TempDir()) + QStringLiteral("sdelka_прайс.xlsx");
    QFile::remove(target);
    const QStringList before = QDir(Folder).entryList(QDir::Files);
    const QStringList tempBefore = QDir::temp().entryList(QDir::Files);
    for (const bool save : {true, false}) {
        Responder.Clear();
        ASSERT_EQ(ExcelOpen(String()), 1);
        EXPECT_EQ(ExcelWriteCell(1, 1, 1, QStringLiteral("Марка")), 1);
        String asked, askedDir;
        Responder.AnswerDialog([&](TCommonDialog* D) {
            auto* dialog = dynamic_cast<TSaveDialog*>(D);
            if (!dialog) return false;
            asked = dialog->FileName();
            askedDir = dialog->InitialDir();
            EXPECT_TRUE(dialog->Options().Contains(ofOverwritePrompt));
            dialog->SetFileName(target);
            return save;
        });
        EXPECT_EQ(ExcelShow(true), 1);
        EXPECT_EQ(askedDir, Folder);
        EXPECT_TRUE(asked.startsWith(QStringLiteral("Книга"))) << asked.toStdString();
        EXPECT_TRUE(asked.endsWith(QStringLiteral(".xlsx"))) << asked.toStdString();
        ASSERT_EQ(Responder.CallCount(), save ? 2 : 1);
        EXPECT_EQ(Responder.Calls()[0].Kind, TScriptedResponder::ckDialog);
        if (save) {
            EXPECT_EQ(Responder.Calls()[1].Text, QStringLiteral("Книга сохранена в файл:\n") + target);
            TZipFile Zip;
            Zip.Open(target, zmRead);
            const TZipBytes B = Zip.Read(QStringLiteral("xl/worksheets/sheet1.xml"));
            EXPECT_TRUE(String::fromUtf8(reinterpret_cast<const char*>(B.data()), static_cast<qsizetype>(B.size()))
                            .contains(QStringLiteral("Марка")));
            QFile::remove(target);
        } else {
            EXPECT_FALSE(QFile::exists(target));
        }
        // no copy anywhere else: neither in the show folder nor in the temporary folder
        EXPECT_EQ(QDir(Folder).entryList(QDir::Files), before);
        for (const String& name : QDir::temp().entryList(QDir::Files))
            EXPECT_TRUE(tempBefore.contains(name) || !name.endsWith(QStringLiteral(".xlsx"))) << name.toStdString();
    }
}

// A workbook that the desktop's program was given but did not open stays where it was written.
TEST_F(ExcelHelper, AWorkbookThatDidNotOpenIsSaidWhereItLies) {
    SetExcelFileOpener([this](const String& Name) { Opened.push_back(Name); return false; });
    ASSERT_EQ(ExcelOpen(String()), 1);
    EXPECT_EQ(ExcelWriteCell(1, 1, 1, QStringLiteral("Марка")), 1);
    EXPECT_EQ(ExcelShow(true), 1);
    ASSERT_EQ(Opened.size(), 1u);
    EXPECT_TRUE(QFile::exists(Opened[0]));
    ASSERT_EQ(Responder.CallCount(), 1);
    EXPECT_EQ(Responder.LastCall().Text, QStringLiteral("Книгу не удалось открыть. Она записана в файл:\n") + Opened[0]);
}

// A full disk: the export fails with the system's reason and leaves no file, not even an empty one,
// in the show folder or in the temporary folder.
TEST_F(ExcelHelper, AFullDiskLeavesNoWorkbookBehind) {
    const String Folder = SetExcelShowFolder(String());
    SetExcelShowFolder(Folder);
    const QStringList before = QDir(Folder).entryList(QDir::Files | QDir::Hidden);
    const QStringList tempBefore = QDir::temp().entryList(QDir::Files | QDir::Hidden);
    ASSERT_EQ(ExcelOpen(String()), 1);
    EXPECT_EQ(ExcelWriteCell(1, 1, 1, QStringLiteral("Марка")), 1);
    TSafeFileFault full;
    full.FailAfter = 10;
    full.Error = ENOSPC;
    SetSafeFileFault(full);
    try {
        ExcelShow(true);
        ADD_FAILURE() << "a workbook was shown from a full disk";
    } catch (const Exception& E) {
        EXPECT_FALSE(E.Message().isEmpty());
    }
    ClearSafeFileFault();
    EXPECT_TRUE(Opened.empty());
    EXPECT_EQ(QDir(Folder).entryList(QDir::Files | QDir::Hidden), before);
    for (const String& name : QDir::temp().entryList(QDir::Files | QDir::Hidden))
        EXPECT_TRUE(tempBefore.contains(name) || !name.contains(QStringLiteral("Книга"))) << name.toStdString();
}

// Two workbooks of one title on one day get names of their own.
TEST(ExcelShownFileName, NamesAFileAfterTheTitleAndTheDateAndNeverTakesAnExistingOne) {
    const QTemporaryDir Dir;
    const QDate Day(2026, 3, 5);
    const String First = ExcelShownFileName(Dir.path(), QStringLiteral("Цены: прайс/лист (4)"), Day);
    EXPECT_EQ(First, Dir.path() + QStringLiteral("/Цены прайс лист (4) 05.03.2026.xlsx"));
    QFile(First).open(QIODevice::WriteOnly);
    EXPECT_EQ(ExcelShownFileName(Dir.path(), QStringLiteral("Цены: прайс/лист (4)"), Day),
              Dir.path() + QStringLiteral("/Цены прайс лист (4) 05.03.2026 (2).xlsx"));
    EXPECT_EQ(ExcelShownFileName(Dir.path(), QStringLiteral("  "), Day), Dir.path() + QStringLiteral("/Книга 05.03.2026.xlsx"));
}

TEST_F(ExcelHelper, OpenAttachesToTheRunningInstance) {
    ASSERT_EQ(ExcelOpen(String()), 1);
    const TExcelApplicationRef First = ExcelApp;
    ExcelApp.reset();  // another screen's export: the same running application gets a second book
    ASSERT_EQ(ExcelOpen(String()), 1);
    EXPECT_EQ(ExcelApp, First);
    EXPECT_EQ(ExcelApp->Workbooks()->Count(), 2);
}

TEST_F(ExcelHelper, OpenFailures) {
    SetExcelAvailable(false);
    EXPECT_EQ(ExcelOpen(String()), -1);
    ExpectMessages({{"Невозможно открыть Microsoft Excel.", "Ошибка"},
                    {"Ошибка открытия файла Microsoft Excel.", "Ошибка"}});
    EXPECT_FALSE(ExcelApp);
    EXPECT_EQ(ExcelShow(true), 1);  // before any successful open: nothing happens
    EXPECT_TRUE(Opened.empty());

    SetExcelAvailable(true);
    Responder.Clear();
    EXPECT_EQ(ExcelOpen(QStringLiteral("/nonexistent/прайс.xlsx")), -1);
    ExpectMessages({{"Ошибка открытия файла Microsoft Excel.", "Ошибка"}});

    // a workbook file that is empty, not a zip, or a zip without a workbook in it
    const QTemporaryDir Dir;
    struct {
        const char* Name;
        QByteArray Bytes;
    } const damaged[] = {{"пустой.xlsx", QByteArray()},
                         {"текст.xlsx", QByteArray("Марка;Цена\n")},
                         {"обрезанный.xlsx", QByteArray("PK\x03\x04\x14\x00\x00\x00\x08\x00", 10)}};
    for (const auto& d : damaged) {
        const QString name = Dir.filePath(QString::fromUtf8(d.Name));
        QFile f(name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(d.Bytes);
        f.close();
        Responder.Clear();
        EXPECT_EQ(ExcelOpen(name), -1) << d.Name;
        ExpectMessages({{"Ошибка открытия файла Microsoft Excel.", "Ошибка"}});
    }
}

TEST_F(ExcelHelper, ClosedApplicationAndNoStart) {
    ASSERT_EQ(ExcelOpen(String()), 1);
    const TExcelApplicationRef Earlier = ExcelApp;
    ExcelApp->Quit();  // the user closed it after the export
    // The next export starts a fresh instance.
    ASSERT_EQ(ExcelOpen(String()), 1);
    EXPECT_NE(ExcelApp, Earlier);
    EXPECT_EQ(Responder.CallCount(), 0);
    // Closed again, and it cannot be started: the earlier object stays and fails the workbook step.
    ExcelApp->Quit();
    SetExcelAvailable(false);
    EXPECT_EQ(ExcelOpen(String()), -1);
    ExpectMessages({{"Невозможно открыть Microsoft Excel.", "Ошибка"},
                    {"Ошибка открытия файла Microsoft Excel.", "Ошибка"}});
}

TEST_F(ExcelHelper, WriteCellErrorsAndEmptyText) {
    EXPECT_EQ(ExcelWriteCell(1, 1, 1, QStringLiteral("x")), -1);  // nothing opened yet
    ExpectMessages({{"Ошибка при записи: лист 1, столбец 1, строка 1", "Ошибочный номер листа Microsoft Excel"}});
    Responder.Clear();

    ASSERT_EQ(ExcelOpen(String()), 1);
    TExcelWorksheet* Sheet = ExcelApp->Worksheets(1);
    EXPECT_EQ(ExcelWriteCell(1, 2, 3, QStringLiteral("старое")), 1);
    EXPECT_EQ(ExcelWriteCell(1, 2, 3, String()), 1);  // an empty text leaves the cell as it was
    EXPECT_EQ(Sheet->Cells(3, 2).Value(), Variant(QStringLiteral("старое")));
    EXPECT_EQ(ExcelWriteCell(1, 5, 5, String()), 1);
    EXPECT_EQ(Sheet->CellData().count({5, 5}), 0u);
    EXPECT_EQ(Responder.CallCount(), 0);

    EXPECT_EQ(ExcelWriteCell(2, 1, 1, QStringLiteral("x")), -1);  // a new book has one sheet
    ExpectMessages({{"Ошибка при записи: лист 2, столбец 1, строка 1", "Ошибочный номер листа Microsoft Excel"}});
    Responder.Clear();
    EXPECT_EQ(ExcelWriteCell(1, 0, 7, QStringLiteral("x")), -1);
    ExpectMessages({{"Ошибка при записи: лист 1, столбец 0, строка 7", "Ошибка Microsoft Excel"}});
}

// An export that collects its failed cells writes every cell it can and tells the first failure
// once, with the number of cells not written; without failures it tells nothing.
TEST_F(ExcelHelper, FailedCellsOfAnExportAreToldOnce) {
    ASSERT_EQ(ExcelOpen(String()), 1);
    TExcelWorksheet* Sheet = ExcelApp->Worksheets(1);
    {
        TExcelWriteReport failures;
        EXPECT_EQ(ExcelWriteCell(1, 1, 1, QStringLiteral("a")), 1);
        EXPECT_EQ(ExcelWriteCell(1, 0, 2, QStringLiteral("x")), -1);   // no column 0
        EXPECT_EQ(ExcelWriteCell(1, 2, 2, QStringLiteral("b")), 1);    // goes on past it
        EXPECT_EQ(ExcelWriteCell(2, 1, 3, QStringLiteral("x")), -1);   // no sheet 2
        {
            TExcelWriteReport inner;  // collects nothing of its own
            EXPECT_EQ(ExcelWriteCell(1, 0, 4, QStringLiteral("x")), -1);
            inner.Show();
        }
        EXPECT_EQ(ExcelWriteCell(1, 3, 3, QStringLiteral("c")), 1);
        EXPECT_EQ(Responder.CallCount(), 0);
        EXPECT_EQ(failures.Failed(), 3);
        failures.Show();
        ExpectMessages({{"Ошибка при записи: лист 1, столбец 0, строка 2\nНе записано ячеек: 3.", "Ошибка Microsoft Excel"}});
    }
    EXPECT_EQ(Sheet->Cells(1, 1).Value(), Variant(QStringLiteral("a")));
    EXPECT_EQ(Sheet->Cells(2, 2).Value(), Variant(QStringLiteral("b")));
    EXPECT_EQ(Sheet->Cells(3, 3).Value(), Variant(QStringLiteral("c")));
    Responder.Clear();
    {
        TExcelWriteReport none;
        EXPECT_EQ(ExcelWriteCell(1, 4, 4, QStringLiteral("d")), 1);
        none.Show();
    }
    EXPECT_EQ(Responder.CallCount(), 0);
    // outside a report each failure is told at once again
    EXPECT_EQ(ExcelWriteCell(1, 0, 5, QStringLiteral("x")), -1);
    ExpectMessages({{"Ошибка при записи: лист 1, столбец 0, строка 5", "Ошибка Microsoft Excel"}});
}

TEST_F(ExcelHelper, FormattedCellsOnTheCallersApplication) {
    TExcelApplicationRef App;  // the caller's, not the short routines' one
    ASSERT_EQ(ExcelOpen(App, String()), 1);
    EXPECT_FALSE(ExcelApp);
    TExcelWorksheet* Sheet = App->Worksheets(1);
    const struct {
        int Col;
        const char* Text;
        bool AsText, AutoFit, Bold;
        Variant Value;
    } cells[] = {{1, "12,5", true, false, false, Variant(QStringLiteral("12,5"))},  // the text format keeps it text
                 {2, "12,5", false, false, true, Variant(12.5)},                    // without it a number
                 {3, "Фамилия Имя Отчество", true, true, true, Variant(QStringLiteral("Фамилия Имя Отчество"))}};
    for (const auto& c : cells) {
        SCOPED_TRACE(c.Col);
        EXPECT_EQ(ExcelWriteCellFormatted(App, 1, c.Col, 2, QString::fromUtf8(c.Text), c.AsText, c.AutoFit, c.Bold), 1);
        EXPECT_EQ(Sheet->Cells(2, c.Col).Value(), c.Value);
        EXPECT_EQ(Sheet->Cells(2, c.Col).NumberFormat(), c.AsText ? QStringLiteral("@") : QStringLiteral("General"));
        EXPECT_EQ(Sheet->Cells(2, c.Col).Font().Bold(), c.Bold);
        EXPECT_EQ(Sheet->Columns(c.Col).ColumnWidth() > 0, c.AutoFit);
    }
    // bold is set also when it is off; an empty text touches nothing, not even the bold type
    EXPECT_EQ(ExcelWriteCellFormatted(App, 1, 2, 2, QStringLiteral("7"), false, false, false), 1);
    EXPECT_FALSE(Sheet->Cells(2, 2).Font().Bold());
    EXPECT_EQ(ExcelWriteCellFormatted(App, 1, 3, 2, String(), false, false, false), 1);
    EXPECT_TRUE(Sheet->Cells(2, 3).Font().Bold());
    EXPECT_EQ(Responder.CallCount(), 0);
    EXPECT_EQ(ExcelWriteCellFormatted(App, 1, 1, 0, QStringLiteral("x"), true, true, true), -1);
    ExpectMessages({{"Ошибка при записи: лист 1, столбец 1, строка 0", "Ошибка Microsoft Excel"}});
    EXPECT_EQ(ExcelShow(App, true), 1);
    EXPECT_EQ(Opened.size(), 1u);
}

}  // namespace

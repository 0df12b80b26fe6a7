// Workbooks as the workbook opener reads them. The input is the parts of an .xlsx file separated
// by NUL bytes (workbook, its relationships, the first sheet, shared strings, styles), stored in
// a fresh archive, so the mutations reach the XML readers rather than only the archive's checks.
// A workbook that opens is written back and read again.
#include "fuzz/fuzz_target.h"

#include "platform/office/excel.h"
#include "platform/office/zipfile.h"

#include <QFile>
#include <QTemporaryDir>

namespace {

const char* const PartNames[] = {"xl/workbook.xml", "xl/_rels/workbook.xml.rels", "xl/worksheets/sheet1.xml",
                                 "xl/sharedStrings.xml", "xl/styles.xml"};

void RunWorkbook(const std::uint8_t* Data, std::size_t Size) {
    const QList<QByteArray> parts = QByteArray(reinterpret_cast<const char*>(Data), qsizetype(Size)).split('\0');
    QTemporaryDir dir;
    const String name = dir.filePath(QStringLiteral("book.xlsx"));
    {
        TZipFile zip;
        zip.Open(name, zmWrite);
        for (std::size_t i = 0; i < std::size(PartNames) && qsizetype(i) < parts.size(); ++i)
            zip.Add(TZipBytes(parts[qsizetype(i)].begin(), parts[qsizetype(i)].end()), QString::fromLatin1(PartNames[i]),
                    zcStored);
        zip.Close();
    }
    TExcelApplication app;
    TExcelWorkbook* book = app.Workbooks()->Open(name);
    for (int s = 1; s <= book->WorksheetCount(); ++s)
        for (const auto& [at, cell] : book->Worksheets(s)->CellData()) (void)cell.Value.AsString();
    const String again = dir.filePath(QStringLiteral("again.xlsx"));
    book->SaveAs(again);
    app.Workbooks()->Open(again);
}

std::vector<QByteArray> WorkbookSeeds() {
    QByteArray seed;
    seed += "<?xml version=\"1.0\" encoding=\"UTF-8\"?><workbook><sheets><sheet name=\"Табель\" sheetId=\"1\" "
            "r:id=\"rId1\" xmlns:r=\"r\"/></sheets></workbook>";
    seed += '\0';
    seed += "<Relationships><Relationship Id=\"rId1\" Target=\"worksheets/sheet1.xml\"/></Relationships>";
    seed += '\0';
    seed += "<worksheet><cols><col min=\"1\" max=\"3\" width=\"12.5\"/></cols><sheetData><row r=\"1\">"
            "<c r=\"A1\" t=\"s\" s=\"2\"><v>0</v></c><c r=\"B1\"><v>7,5</v></c><c r=\"C1\" t=\"inlineStr\"><is><t>"
            "Иванов &amp; сын</t></is></c><c r=\"D1\" t=\"b\"><v>1</v></c><c r=\"XFD1048576\" t=\"str\"><v>_x000D_</v>"
            "</c></row></sheetData></worksheet>";
    seed += '\0';
    seed += "<sst><si><t>Выработка</t></si><si><r><t>часы</t></r></si></sst>";
    seed += '\0';
    seed += "<styleSheet><fonts><font/><font><b/></font></fonts><cellXfs><xf fontId=\"0\"/><xf numFmtId=\"49\"/>"
            "<xf fontId=\"1\"/></cellXfs></styleSheet>";
    return {seed, QByteArray("\0\0\0", 3)};
}

}  // namespace

SDELKA_FUZZ_TARGET("workbook", RunWorkbook, WorkbookSeeds)

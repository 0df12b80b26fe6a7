// The grid as an XML Spreadsheet 2003 workbook: column widths, a title row (or one per level of
// multi-level titles, merged), one row of typed cells
// per record (numbers, dates, text) and the footer rows, every cell with thin grid lines and the
// font and alignment it has in the grid; its colour with xmlssColoredVz, else the grid's.
#pragma once

#include "grid/addons/gridexchangevz.h"

class TXMLSpreadsheetExportVz;
struct TSpShStyleVz;

enum TExportAsXMLSpShOptionVz { xmlssColoredVz, xmlssDataAsDisplayTextVz, xmlssDataAsEditTextVz };
using TExportAsXMLSpShOptionsVz = TSet<TExportAsXMLSpShOptionVz, 3>;

class TDBGridVzExportAsXMLSpreadsheet : public TDBGridVzExport {
    SDELKA_CLASS(TDBGridVzExportAsXMLSpreadsheet, TDBGridVzExport)
protected:
    TDBGridVzExportAsXMLSpreadsheet();
    ~TDBGridVzExportAsXMLSpreadsheet() override;

public:
    TExportAsXMLSpShOptionsVz Options() const { return FOptions; }
    void SetOptions(TExportAsXMLSpShOptionsVz Value) { FOptions = Value; }

    void ExportToStream(TStream* Stream, IGridExchangeSourceVz* Source) override;

    // The cell's value and type ("Number", "DateTime" or "String") as the workbook holds it; numbers
    // always with "." whatever the program's format settings say.
    static void CellValueAndType(const Variant& Value, const String& DisplayText, bool PlainNumberFormat,
                                 String& CellValue, String& CellType, bool& IsDate);
    // The footer text as a workbook number ("." as decimal point), or empty when it is not a plain
    // number or has more significant digits than a workbook keeps.
    static String PlainNumberText(const String& Text);

protected:
    void BeginExport() override;
    void EndExport() override;
    void ExportTitleRow() override;
    void ExportRecordRow(int Row) override;
    void ExportDataCell(int Row, int Col) override;
    void ExportFooterRow(int FooterRow) override;
    void ExportFooterCell(int FooterRow, int Col, const String& Text) override;

private:
    TSpShStyleVz CellStyle(const TGridExchangeLookVz& Look) const;
    TExportAsXMLSpShOptionsVz FOptions;
    TOwned<TXMLSpreadsheetExportVz> XMLSpreadsheet;
};

// Delimited text out of the grid: tab-separated text in the ANSI code page, the same in UTF-16, and
// CSV (semicolon-separated, every value quoted, UTF-8 behind a byte-order mark). Rows are separated
// by CR LF, not terminated. In the tab-separated texts a value holding a TAB, CR or LF, or starting
// with a double quote, is enclosed in double quotes with its own ones doubled (as spreadsheet
// programs write and read it); the text import reads it back.
#pragma once

#include "grid/addons/gridexchangevz.h"

// A value as the tab-separated texts write it (see above).
String TabTextValueVz(const String& Text);

class TDBGridVzExportAsText : public TDBGridVzExport {
    SDELKA_CLASS(TDBGridVzExportAsText, TDBGridVzExport)
protected:
    TDBGridVzExportAsText() = default;
    ~TDBGridVzExportAsText() override = default;

public:
    void ExportToStream(TStream* Stream, IGridExchangeSourceVz* Source) override;

protected:
    void ExportTitleRow() override;
    void ExportRecordRow(int Row) override;
    void ExportDataCell(int Row, int Col) override;
    void ExportFooterRow(int FooterRow) override;
    void ExportFooterCell(int FooterRow, int Col, const String& Text) override;
    virtual void WriteRecordSeparator();
    virtual void WriteCellSeparator();
    // Puts text out in the format's encoding.
    virtual void WriteText(const String& Text);

    bool FirstRec = true;
    bool FirstCell = true;
};

class TDBGridVzExportAsUnicodeText : public TDBGridVzExportAsText {
    SDELKA_CLASS(TDBGridVzExportAsUnicodeText, TDBGridVzExportAsText)
protected:
    TDBGridVzExportAsUnicodeText() = default;
    ~TDBGridVzExportAsUnicodeText() override = default;
    // UTF-16 little-endian code units, no byte-order signature.
    void WriteText(const String& Text) override;
};

// The CSV defaults a new exporter copies; 0 means none.
extern QChar& DefaultCsvSeparator;  // in the grid environment
extern QChar& DefaultCsvQuoteChar;

class TDBGridVzExportAsCSV : public TDBGridVzExportAsText {
    SDELKA_CLASS(TDBGridVzExportAsCSV, TDBGridVzExportAsText)
protected:
    TDBGridVzExportAsCSV();
    ~TDBGridVzExportAsCSV() override = default;

public:
    QChar Separator() const { return FSeparator; }
    void SetSeparator(QChar Value) { FSeparator = Value; }
    QChar QuoteChar() const { return FQuoteChar; }
    void SetQuoteChar(QChar Value) { FQuoteChar = Value; }

protected:
    void BeginExport() override { FStringValue.clear(); }
    void EndExport() override;
    void ExportTitleRow() override;
    void ExportDataCell(int Row, int Col) override;
    void ExportFooterCell(int FooterRow, int Col, const String& Text) override;
    void WriteRecordSeparator() override;
    void WriteCellSeparator() override;
    String Quoted(const String& Text) const;

    QChar FSeparator;
    QChar FQuoteChar;
    String FStringValue;
};

// The grid as an HTML table in UTF-8, for programs that paste HTML: the title row in header cells,
// then the records and the footers; a line break inside a value becomes <br>.
class TDBGridVzExportAsHTML : public TDBGridVzExportAsText {
    SDELKA_CLASS(TDBGridVzExportAsHTML, TDBGridVzExportAsText)
protected:
    TDBGridVzExportAsHTML() = default;
    ~TDBGridVzExportAsHTML() override = default;

    void BeginExport() override;
    void EndExport() override;
    void ExportTitleRow() override;
    void ExportRecordRow(int Row) override;
    void ExportDataCell(int Row, int Col) override;
    void ExportFooterRow(int FooterRow) override;
    void ExportFooterCell(int FooterRow, int Col, const String& Text) override;
    void WriteText(const String& Text) override;
    void WriteCell(const char* Tag, const String& Text);
};

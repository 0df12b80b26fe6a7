/*
 * Turns the titles, records and footers of a grid exchange source into tab-separated text, CSV or
 * an HTML table. The text exporter puts a separator before a row or cell, not after it, and the
 * flags FirstRec and FirstCell hold back the first one. The UTF-16 variant replaces just
 * WriteText, so layout and encoding stay apart. CSV gathers everything in FStringValue and writes
 * it in EndExport, while HTML writes as it goes and uses neither flag.
 */
#include "grid/addons/textexportvz.h"

#include "grid/core/gridenvvz.h"
#include "platform/rtl/codepages.h"
#include "platform/rtl/streams.h"

namespace {
struct TCsvDefaultsVz {
    QChar Separator = u';';
    QChar QuoteChar = u'"';
};
TCsvDefaultsVz& CsvDefaultsVz() { return GridEnvironmentVz().Part<TGridEnvironmentValuesVz<TCsvDefaultsVz>>(); }
}  // namespace

// A reference bound once at start-up, so assigning to it changes the value held in the grid
// environment.
QChar& DefaultCsvSeparator = CsvDefaultsVz().Separator;
QChar& DefaultCsvQuoteChar = CsvDefaultsVz().QuoteChar;

// A double quote further inside does not cause quoting: a"b stays as it is, while "Acme", Ltd
// becomes """Acme"", Ltd".
String TabTextValueVz(const String& Text) {
    bool Quote = Text.startsWith(u'"');
    for (QChar C : Text)
        if (C == u'\t' || C == u'\r' || C == u'\n') Quote = true;
    if (!Quote) return Text;
    String Doubled = Text;
    Doubled.replace(u'"', u"\"\""_S);
    return u'"' + Doubled + u'"';
}

void TDBGridVzExportAsText::ExportToStream(TStream* Stream, IGridExchangeSourceVz* Source) {
    // Reset before the base class writes any row; otherwise a second export with the same object
    // would begin with a CR LF.
    FirstRec = true;
    TDBGridVzExport::ExportToStream(Stream, Source);
}

void TDBGridVzExportAsText::WriteText(const String& Text) { WriteBytes(StringToCodePage(Text, GridExchangeCodePageVz)); }

void TDBGridVzExportAsText::WriteRecordSeparator() {
    if (FirstRec) FirstRec = false;
    else WriteText(u"\r\n"_S);
}

void TDBGridVzExportAsText::WriteCellSeparator() {
    if (FirstCell) FirstCell = false;
    else WriteText(u"\t"_S);
}

void TDBGridVzExportAsText::ExportTitleRow() {
    WriteRecordSeparator();
    // The column index places the TABs here, so three titles get two TABs and FirstCell is not
    // touched.
    for (int Col = 0; Col < FSource->ColCount(); ++Col) {
        WriteText(TabTextValueVz(FSource->Title(Col)));
        if (Col + 1 < FSource->ColCount()) WriteText(u"\t"_S);
    }
}

void TDBGridVzExportAsText::ExportRecordRow(int Row) {
    WriteRecordSeparator();
    // Must be set anew for each row, or the row's first value would have a TAB in front of it.
    FirstCell = true;
    TDBGridVzExport::ExportRecordRow(Row);
}

void TDBGridVzExportAsText::ExportFooterRow(int FooterRow) {
    WriteRecordSeparator();
    FirstCell = true;
    TDBGridVzExport::ExportFooterRow(FooterRow);
}

void TDBGridVzExportAsText::ExportDataCell(int Row, int Col) {
    WriteCellSeparator();
    // a number column may travel as edited (without grouping or unit text) when the grids say so
    WriteText(TabTextValueVz(FSource->PrefersEditText(Col) ? FSource->EditText(Row, Col) : FSource->DisplayText(Row, Col)));
}

void TDBGridVzExportAsText::ExportFooterCell(int, int, const String& Text) {
    WriteCellSeparator();
    WriteText(TabTextValueVz(Text));
}

void TDBGridVzExportAsUnicodeText::WriteText(const String& Text) { WriteBytes(StringToUtf16LEVz(Text)); }

TDBGridVzExportAsCSV::TDBGridVzExportAsCSV() : FSeparator(DefaultCsvSeparator), FQuoteChar(DefaultCsvQuoteChar) {}

String TDBGridVzExportAsCSV::Quoted(const String& Text) const {
    // A null quote character turns quoting off, doubling included; with the double quote, a"b
    // becomes "a""b".
    if (FQuoteChar.isNull()) return Text;
    String Doubled = Text;
    Doubled.replace(FQuoteChar, String(2, FQuoteChar));
    return FQuoteChar + Doubled + FQuoteChar;
}

// The inherited ExportRecordRow and ExportFooterRow call this override, so their line breaks land
// in FStringValue in order with the cells.
void TDBGridVzExportAsCSV::WriteRecordSeparator() {
    if (FirstRec) FirstRec = false;
    else FStringValue += u"\r\n"_S;
}

void TDBGridVzExportAsCSV::WriteCellSeparator() {
    if (FirstCell) FirstCell = false;
    else if (!FSeparator.isNull()) FStringValue += FSeparator;
}

void TDBGridVzExportAsCSV::ExportTitleRow() {
    WriteRecordSeparator();
    for (int Col = 0; Col < FSource->ColCount(); ++Col) {
        FStringValue += Quoted(FSource->Title(Col));
        if (Col + 1 < FSource->ColCount() && !FSeparator.isNull()) FStringValue += FSeparator;
    }
}

void TDBGridVzExportAsCSV::ExportDataCell(int Row, int Col) {
    WriteCellSeparator();
    // Takes the display text even for columns that prefer their edit text, unlike the
    // tab-separated export.
    FStringValue += Quoted(FSource->DisplayText(Row, Col));
}

void TDBGridVzExportAsCSV::ExportFooterCell(int, int, const String& Text) {
    WriteCellSeparator();
    FStringValue += Quoted(Text);
}

// UTF-8 behind its byte-order mark: every character survives, and spreadsheet programs take the
// mark for the encoding.
void TDBGridVzExportAsCSV::EndExport() { WriteBytes(QByteArray("\xEF\xBB\xBF") + FStringValue.toUtf8()); }

void TDBGridVzExportAsHTML::WriteText(const String& Text) { WriteBytes(Text.toUtf8()); }

void TDBGridVzExportAsHTML::BeginExport() {
    WriteText(u"<html><head><meta charset=\"utf-8\"></head><body><table border=\"1\">\r\n"_S);
}

void TDBGridVzExportAsHTML::EndExport() { WriteText(u"</table></body></html>"_S); }

void TDBGridVzExportAsHTML::WriteCell(const char* Tag, const String& Text) {
    // Escaping comes before the line breaks are replaced, or the inserted <br> tags would be
    // escaped too.
    String Html = Text.toHtmlEscaped();
    // CR LF goes first so that the pair gives one <br>, not two.
    Html.replace(u"\r\n"_S, u"<br>"_S);
    Html.replace(u'\r', u"<br>"_S);
    Html.replace(u'\n', u"<br>"_S);
    const String T = String::fromLatin1(Tag);
    WriteText(u'<' + T + u'>' + Html + u"</"_S + T + u'>');
}

void TDBGridVzExportAsHTML::ExportTitleRow() {
    WriteText(u"<tr>"_S);
    for (int Col = 0; Col < FSource->ColCount(); ++Col) WriteCell("th", FSource->Title(Col));
    WriteText(u"</tr>\r\n"_S);
}

void TDBGridVzExportAsHTML::ExportRecordRow(int Row) {
    WriteText(u"<tr>"_S);
    // Calls the base exporter directly, passing over the text exporter's version, which would
    // write record separators between the table rows.
    TDBGridVzExport::ExportRecordRow(Row);
    WriteText(u"</tr>\r\n"_S);
}

void TDBGridVzExportAsHTML::ExportDataCell(int Row, int Col) { WriteCell("td", FSource->DisplayText(Row, Col)); }

void TDBGridVzExportAsHTML::ExportFooterRow(int FooterRow) {
    WriteText(u"<tr>"_S);
    TDBGridVzExport::ExportFooterRow(FooterRow);
    WriteText(u"</tr>\r\n"_S);
}

void TDBGridVzExportAsHTML::ExportFooterCell(int, int, const String& Text) { WriteCell("td", Text); }

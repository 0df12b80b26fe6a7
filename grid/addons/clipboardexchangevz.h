// The data grid's Copy, Cut, Paste and Delete of its selection through the clipboard. Copy puts the
// selection on the clipboard in six formats at once (ANSI text, Unicode text, CSV, RTF, the binary
// grid format and XML Spreadsheet), and beside the private names under the standard ones other
// programs paste from: the text in UTF-8, an HTML table, the RTF, the CSV (without its byte-order
// mark) and the XML Spreadsheet under the name office suites here give it; Paste takes the richest one it finds (the binary grid format,
// else Unicode text, else ANSI text) and imports it into the selection; Cut is Copy then Delete;
// Delete removes the selected records or clears the selected cells after asking.
// RegisterGridClipboardExchangeVz, called once at start-up, registers the formats and hands the
// four routines to every data grid.
#pragma once

#include "platform/rtl/system.h"

class TCustomDBGridVz;
class TStream;

// The registered clipboard formats (0 until RegisterGridClipboardExchangeVz has run).
extern Word VCLDBIFClipboardFormat;
extern Word CsvClipboardFormat;
extern Word RtfClipboardFormat;
extern Word XMLSpreadsheetClipboardFormat;
// The standard names: "text/plain;charset=utf-8", "text/html", "text/rtf", "application/rtf",
// "text/csv" and the XML Spreadsheet's.
extern Word Utf8TextClipboardFormat;
extern Word HtmlClipboardFormat;
extern Word RtfMimeClipboardFormat;
extern Word RtfApplicationClipboardFormat;
extern Word CsvMimeClipboardFormat;
extern Word XMLSpreadsheetMimeClipboardFormat;

void RegisterGridClipboardExchangeVz();

// ForWholeGrid asks for the whole grid instead of its selection.
void CopyGridSelectionToClipboard(TCustomDBGridVz* Grid, bool ForWholeGrid);
void PasteGridFromClipboard(TCustomDBGridVz* Grid, bool ForWholeGrid);
void CutGridSelectionToClipboard(TCustomDBGridVz* Grid, bool ForWholeGrid);
void DeleteGridSelection(TCustomDBGridVz* Grid, bool ForWholeGrid);

// The whole stream goes on the clipboard under the format (inside an open clipboard it joins the
// formats placed there); the clipboard's block under the format is appended to the stream.
void PutStreamOnClipboard(Word Format, TStream* Stream);
void GetClipboardFormatToStream(Word Format, TStream* Stream);
// The terminators the text formats end with: one 0 byte, one 16-bit 0.
void WriteAnsiTextTerminator(TStream* Stream);
void WriteUnicodeTextTerminator(TStream* Stream);

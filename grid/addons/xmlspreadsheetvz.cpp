/*
 * Builds an XML Spreadsheet 2003 workbook from columns, rows and styled cells. The table's lines
 * are gathered as finished XML while the distinct cell looks collect in FStyles; the styles and
 * the table's row and column counts stand ahead of the rows in the output, so ExportToStream puts
 * the parts together at the end. Callers add the columns first, then each row as BeginRow, its
 * AddCell calls and EndRow, and export last. Nothing here checks that order.
 */
#include "grid/addons/xmlspreadsheetvz.h"

#include "platform/rtl/formatsettings.h"
#include "platform/rtl/streams.h"
#include "platform/rtl/sysutils.h"

namespace {

// The leading space lets attributes be joined directly behind an element name or each other. The
// value is escaped here, so callers pass raw text; escaping it beforehand would double it.
String Attr(const String& Name, const String& Value) {
    return u' ' + Name + u"=\""_S + TXMLSpreadsheetExportVz::EscapeXMLAttr(Value) + u'"';
}

String Attr(const String& Name, Integer Value) { return Attr(Name, String::number(Value)); }

// The colour and weight count even when the line is not drawn, so two such borders can still lead
// to separate styles.
bool SameBorder(const TSpShBorderVz& A, const TSpShBorderVz& B) {
    return A.Line == B.Line && A.Weight == B.Weight && A.Color == B.Color;
}

// Equal look: everything but the number, the name and the merge spans.
bool SameLook(const TSpShStyleVz& A, const TSpShStyleVz& B) {
    // Whatever WriteStyles puts out must be compared here, or cells that differ in it would share
    // the first style found. Merge spans are left out because AddCell writes them on the cell
    // itself.
    for (int I = 0; I < 4; ++I)
        if (!SameBorder(A.Border[I], B.Border[I])) return false;
    return A.AlignmentHorizontal == B.AlignmentHorizontal && A.AlignmentVertical == B.AlignmentVertical &&
           A.AlignmentRotate == B.AlignmentRotate && A.AlignmentWrapText == B.AlignmentWrapText &&
           A.Interior.Pattern == B.Interior.Pattern && A.Interior.Color == B.Interior.Color &&
           A.Font.Name == B.Font.Name && A.Font.CharSet == B.Font.CharSet && A.Font.Family == B.Font.Family &&
           A.Font.Size == B.Font.Size && A.Font.Color == B.Font.Color && A.Font.Style == B.Font.Style &&
           A.SpShNumberFormat == B.SpShNumberFormat;
}

bool AllowedInXml(char32_t C) {
    if (C == 0x9 || C == 0xA || C == 0xD) return true;
    if (C < 0x20) return false;
    if (C >= 0xD800 && C <= 0xDFFF) return false;  // a lone half of a surrogate pair
    if (C == 0xFFFE || C == 0xFFFF) return false;
    return true;
}

// Characters that XML does not allow are dropped without a replacement, so the result can be
// shorter than the text. Double quotes need escaping only inside an attribute, whose value Attr
// encloses in them.
String Escape(const String& Text, bool Attribute) {
    String R;
    R.reserve(Text.size());
    for (qsizetype I = 0; I < Text.size(); ++I) {
        QChar C = Text[I];
        // A pair is copied whole, since each half by itself lies in the range AllowedInXml
        // refuses. U+1F600, stored as D83D DE00, passes here; a lone D83D goes on to the test
        // below and is dropped.
        if (C.isHighSurrogate() && I + 1 < Text.size() && Text[I + 1].isLowSurrogate()) {
            R += C;
            R += Text[++I];
            continue;
        }
        char16_t U = C.unicode();
        if (!AllowedInXml(U)) continue;
        switch (U) {
            case u'&': R += u"&amp;"_S; break;
            case u'<': R += u"&lt;"_S; break;
            case u'>': R += u"&gt;"_S; break;
            case u'"':
                if (Attribute) R += u"&quot;"_S;
                else R += C;
                break;
            default: R += C;
        }
    }
    return R;
}

}  // namespace

// The default style is first in the list, so a cell with the same look finds it and AddCell writes
// no style attribute. Its number 64 makes the first style added s65.
TXMLSpreadsheetExportVz::TXMLSpreadsheetExportVz() {
    TSpShStyleVz Default;
    InitializeStyle(Default);
    Default.StyleNum = 64;
    Default.StyleName = u"Default"_S;
    FStyles.push_back(Default);
}

void TXMLSpreadsheetExportVz::InitializeStyle(TSpShStyleVz& Style) { Style = TSpShStyleVz(); }

// Font must not be null. The character set and family are not taken over and stay as the style had
// them.
void TXMLSpreadsheetExportVz::SetFont(TSpShStyleVz& Style, TFont* Font) {
    Style.Font.Name = Font->Name();
    Style.Font.Size = Font->Size();
    Style.Font.Style = Font->Style();
    Style.Font.Color = Font->Color();
}

// UTF-8 fits the XML declaration written by WriteWorkbookHeader: it names no encoding, and XML
// then defaults to UTF-8.
void TXMLSpreadsheetExportVz::Line(QByteArray& Out, const String& Text) {
    Out += Text.toUtf8();
    Out += "\r\n";
}

String TXMLSpreadsheetExportVz::EscapeXMLText(const String& Text) { return Escape(Text, false); }
String TXMLSpreadsheetExportVz::EscapeXMLAttr(const String& Text) { return Escape(Text, true); }

// A COLORREF holds red in its lowest byte, so the bytes are written from low to high: 0xC08040
// becomes #4080C0.
String TXMLSpreadsheetExportVz::ColorToHexRGB(TColor Color) {
    COLORREF Rgb = ColorToRGB(Color);
    return u'#' + String::asprintf("%02X%02X%02X", unsigned(Rgb & 0xFF), unsigned((Rgb >> 8) & 0xFF),
                                   unsigned((Rgb >> 16) & 0xFF));
}

// Pixels at 96 to the inch become points at 72: 100 pixels give 75, and 7 give 5.25. The invariant
// settings keep the decimal point whatever the program's separator is. Each call also counts
// towards the table's column count.
void TXMLSpreadsheetExportVz::AddColumn(Integer ColumnWidth) {
    String Points = FloatToStr(Extended(ColumnWidth) * 72 / 96, TFormatSettings::Invariant());
    Line(u"    <Column"_S + Attr(u"ss:Width"_S, Points) + Attr(u"ss:AutoFitWidth"_S, 0) + u"/>"_S);
    ++FColCount;
}

void TXMLSpreadsheetExportVz::BeginRow() { Line(u"    <Row>"_S); }

// A row is counted when it is closed; one left open would be missing from the table's row count.
void TXMLSpreadsheetExportVz::EndRow() {
    Line(u"    </Row>"_S);
    ++FRowCount;
}

// ColIndex is the 1-based column and is needed only after skipped cells; empty means the cell
// follows the one before it. The merge spans count the additional cells, so a ColSpan of 2 covers
// three columns. CellType is written as given, without a check against the value.
void TXMLSpreadsheetExportVz::AddCell(const TSpShStyleVz& Style, const String& ColIndex, const String& CellValue,
                                      const String& CellType) {
    String Name = FindOrAddStyle(Style);
    String S = u"      <Cell"_S;
    if (!ColIndex.isEmpty()) S += Attr(u"ss:Index"_S, ColIndex);
    if (!Name.isEmpty() && Name != u"Default"_S) S += Attr(u"ss:StyleID"_S, Name);
    if (Style.MergeCells.ColSpan > 0) S += Attr(u"ss:MergeAcross"_S, Style.MergeCells.ColSpan);
    if (Style.MergeCells.RowSpan > 0) S += Attr(u"ss:MergeDown"_S, Style.MergeCells.RowSpan);
    S += u"><Data"_S + Attr(u"ss:Type"_S, CellType) + u'>' + EscapeXMLText(CellValue) + u"</Data></Cell>"_S;
    Line(S);
}

// Gives the name of the first style with the same look, or adds a copy. The search is linear over
// the distinct looks and runs once per cell.
String TXMLSpreadsheetExportVz::FindOrAddStyle(const TSpShStyleVz& Style) {
    for (const TSpShStyleVz& S : FStyles)
        if (SameLook(S, Style)) return S.StyleName;
    TSpShStyleVz Copy = Style;
    // A style that brings its own number keeps that number and its name; others count on from the
    // last style in the list, so s65 is followed by s66.
    if (Copy.StyleNum == 0) {
        Copy.StyleNum = FStyles.empty() ? 1 : FStyles.back().StyleNum + 1;
        Copy.StyleName = u's' + String::number(Copy.StyleNum);
    }
    FStyles.push_back(Copy);
    return Copy.StyleName;
}

// Leaves the Workbook element open; ExportToStream closes it after the worksheet.
void TXMLSpreadsheetExportVz::WriteWorkbookHeader(QByteArray& Out) {
    Line(Out, u"<?xml version=\"1.0\"?>"_S);
    Line(Out, u"<?mso-application progid=\"Excel.Sheet\"?>"_S);
    Line(Out, u"<Workbook xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\""_S);
    Line(Out, u" xmlns:o=\"urn:schemas-microsoft-com:office:office\""_S);
    Line(Out, u" xmlns:x=\"urn:schemas-microsoft-com:office:excel\""_S);
    Line(Out, u" xmlns:ss=\"urn:schemas-microsoft-com:office:spreadsheet\""_S);
    Line(Out, u" xmlns:html=\"http://www.w3.org/TR/REC-html40\">"_S);
}

void TXMLSpreadsheetExportVz::WriteStyles(QByteArray& Out) {
    // In the order of the Border array: left, top, right, bottom.
    static const char16_t* const Positions[4] = {u"Left", u"Top", u"Right", u"Bottom"};
    Line(Out, u"  <Styles>"_S);
    // Some readers keep the number format of the last style that named one for every later style
    // that names none, and show the numbers of those as dates: once a style has named a format,
    // every later style without one names the general format.
    bool FormatNamed = false;
    for (const TSpShStyleVz& S : FStyles) {
        Line(Out, u"  <Style"_S + Attr(u"ss:ID"_S, S.StyleName) + u'>');
        // Styles ahead of the first named format get no element: the formats none, Short Date,
        // none come out as nothing, Short Date, General.
        if (!S.SpShNumberFormat.isEmpty() || FormatNamed) {
            const String Format = S.SpShNumberFormat.isEmpty() ? u"General"_S : S.SpShNumberFormat;
            Line(Out, u"    <NumberFormat"_S + Attr(u"ss:Format"_S, Format) + u"/>"_S);
            FormatNamed = true;
        }
        if (S.AlignmentHorizontal != haDefaultVz || S.AlignmentVertical != vaDefaultVz || S.AlignmentRotate != 0 ||
            S.AlignmentWrapText) {
            String A = u"    <Alignment"_S;
            // Both tables are indexed by the enumerator's value, so their order must follow the
            // enums.
            static const char16_t* const H[] = {u"", u"Left", u"Right", u"Center"};
            static const char16_t* const V[] = {u"", u"Top", u"Center", u"Bottom"};
            if (S.AlignmentHorizontal != haDefaultVz) A += Attr(u"ss:Horizontal"_S, String::fromUtf16(H[S.AlignmentHorizontal]));
            if (S.AlignmentVertical != vaDefaultVz) A += Attr(u"ss:Vertical"_S, String::fromUtf16(V[S.AlignmentVertical]));
            if (S.AlignmentRotate != 0) A += Attr(u"ss:Rotate"_S, S.AlignmentRotate);
            if (S.AlignmentWrapText) A += Attr(u"ss:WrapText"_S, 1);
            Line(Out, A + u"/>"_S);
        }
        bool AnyBorder = false;
        for (const TSpShBorderVz& B : S.Border) AnyBorder = AnyBorder || B.Line != 0;
        // The element is left out when no side has a line.
        if (AnyBorder) {
            Line(Out, u"    <Borders>"_S);
            for (int I = 0; I < 4; ++I) {
                const TSpShBorderVz& B = S.Border[I];
                // Line acts as a switch here: any value but 0 gives a continuous line, and the
                // thickness comes from Weight.
                if (B.Line == 0) continue;
                Line(Out, u"      <Border"_S + Attr(u"ss:LineStyle"_S, u"Continuous"_S) + Attr(u"ss:Weight"_S, B.Weight) +
                              Attr(u"ss:Position"_S, String::fromUtf16(Positions[I])) +
                              Attr(u"ss:Color"_S, ColorToHexRGB(B.Color)) + u"/>"_S);
            }
            Line(Out, u"    </Borders>"_S);
        }
        String F = u"    <Font"_S;
        if (!S.Font.Name.isEmpty()) F += Attr(u"ss:FontName"_S, S.Font.Name);
        if (S.Font.Style.Contains(fsBold)) F += Attr(u"ss:Bold"_S, 1);
        if (S.Font.Style.Contains(fsItalic)) F += Attr(u"ss:Italic"_S, 1);
        if (S.Font.Style.Contains(fsUnderline)) F += Attr(u"ss:Underline"_S, u"Single"_S);
        if (S.Font.Style.Contains(fsStrikeOut)) F += Attr(u"ss:StrikeThrough"_S, 1);
        // clDefault stands for no colour of its own, so the attribute is left out.
        if (S.Font.Color != clDefault) F += Attr(u"ss:Color"_S, ColorToHexRGB(S.Font.Color));
        F += Attr(u"ss:Size"_S, S.Font.Size);
        Line(Out, F + u"/>"_S);
        // The colour alone decides whether a fill is written; Pattern is not consulted.
        if (S.Interior.Color != clDefault)
            Line(Out, u"    <Interior"_S + Attr(u"ss:Color"_S, ColorToHexRGB(S.Interior.Color)) +
                          Attr(u"ss:Pattern"_S, u"Solid"_S) + u"/>"_S);
        Line(Out, u"  </Style>"_S);
    }
    Line(Out, u"  </Styles>"_S);
}

// Call it after the last EndRow, when the styles and counts are complete. The workbook is put
// together in memory and written in one go; the gathered rows are kept, so a second call would
// write them again.
void TXMLSpreadsheetExportVz::ExportToStream(TStream* AStream) {
    QByteArray Out;
    WriteWorkbookHeader(Out);
    WriteStyles(Out);
    Line(Out, u"  <Worksheet"_S + Attr(u"ss:Name"_S, u"Sheet1"_S) + u'>');
    Line(Out, u"  <Table"_S + Attr(u"ss:ExpandedColumnCount"_S, FColCount) +
                  Attr(u"ss:ExpandedRowCount"_S, FRowCount) + Attr(u"x:FullColumns"_S, 1) +
                  Attr(u"x:FullRows"_S, 1) + u'>');
    Out += FXMLStream;
    Line(Out, u"  </Table>"_S);
    Line(Out, u"  </Worksheet>"_S);
    Line(Out, u"</Workbook>"_S);
    AStream->WriteBuffer(Out.constData(), static_cast<Integer>(Out.size()));
}

// Out of line: each class's vtable and typeinfo have their home in this library.
TXMLSpreadsheetExportVz::~TXMLSpreadsheetExportVz() = default;

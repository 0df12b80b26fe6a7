/*
 * Builds the parts of a one-sheet workbook as lists of text lines and packs them into a zip
 * archive. A caller first obtains font and fill indexes, combines them into a cell format index,
 * and passes that index as the style of the cells it adds between BeginRow and EndRow. The tables
 * and row lines gathered this way are turned into XML when SaveToFile or SaveToStream calls
 * AddParts. Cell texts pass through the number and date readers at the top, which decide whether a
 * value can be stored as a number or has to stay text. An index is a position in its table, so
 * entries may be appended but not removed or reordered.
 */
#include "report/export/rpxlsxpackage.h"

#include "platform/office/excel.h"
#include "platform/office/zipfile.h"
#include "platform/rtl/dateutils.h"
#include "platform/rtl/formatsettings.h"
#include "platform/rtl/streams.h"
#include "platform/rtl/sysutils.h"

#include <QLocale>

#include <cmath>

namespace {

const char* const XmlDecl = R"(<?xml version="1.0" encoding="utf-8"?>)";
const char* const SpreadsheetMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
const char* const RelationshipsNs = "http://schemas.openxmlformats.org/package/2006/relationships";
const char* const OfficeDocRels = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// Ids below 164 are reserved for built-in formats. XLSXNumFmtId hands out 164 to 167 for the four
// currency formats, and Styles turns an id back into its format by subtraction, so those
// enumerators have to stay consecutive and in this order.
constexpr int FirstCustomNumFmt = 164;

// The explicit formats of the currency formats, from 164 on.
String CurrencyFormatCode(TXLNumFormat Format) {
    // The sign is placed between quotes in the format code, so a quote inside it would end the
    // literal early. With the sign "€" the plain form is #,##0 "€", and the second form adds a red
    // section with a minus for negative values.
    String Sign = FormatSettings.CurrencyString;
    Sign.remove(u'"');
    const String Unit = QStringLiteral(" \"%1\"").arg(Sign);
    const String Int = QStringLiteral("#,##0") + Unit, Dec = QStringLiteral("#,##0.00") + Unit;
    switch (Format) {
        case nfCurrency: return Int;
        case nfCurrency2: return Int + QStringLiteral(";[Red]-") + Int;
        case nfCurrencyDec: return Dec;
        default: return Dec + QStringLiteral(";[Red]-") + Dec;
    }
}

// Both tests compare ordinals, so they depend on the date formats and the time formats each being
// declared as an unbroken run.
bool IsDateFormat(TXLNumFormat F) { return (F >= nfDate1 && F <= nfDate4) || F == nfDateTime; }
bool IsTimeFormat(TXLNumFormat F) { return F >= nfTime1 && F <= nfTime4; }

// Strips the currency sign, then the percent sign, then the group separators, and parses what is
// left. With a decimal comma and the sign "€", "1 234,50 €" becomes "1234,50" and gives 1234.5.
// Value is written on success alone, so callers can chain several readers with "or".
bool NumberOf(String S, double& Value) {
    S = S.trimmed();
    const String Sign = FormatSettings.CurrencyString;
    if (!Sign.isEmpty()) {
        // The sign is taken from one end, the right one first. The text is trimmed again
        // afterwards because a blank usually stands between number and sign.
        if (S.endsWith(Sign)) S.chop(Sign.size());
        else if (S.startsWith(Sign)) S.remove(0, Sign.size());
    }
    bool Percent = false;
    S = S.trimmed();
    if (S.endsWith(u'%')) {
        Percent = true;
        S.chop(1);
    }
    // Group separators: the local one and the blanks that stand for it.
    String Plain;
    for (const Char C : S)
        if (C != FormatSettings.ThousandSeparator && C != u' ' && C != QChar(0x00A0) && C != QChar(0x202F))
            Plain += C;
    // When both separators are the same character, the loop above has also removed the decimal
    // mark, so the trimmed text is used instead.
    if (FormatSettings.ThousandSeparator == FormatSettings.DecimalSeparator) Plain = S;
    // A workbook number keeps fifteen significant digits: an account or a code printed with more
    // would come back with other digits, so it stays the text printed.
    if (!FitsFloatDigits(Plain)) return false;
    Extended V = 0;
    // The local notation has precedence. The invariant one is a second chance for a text such as
    // "12.5" where the decimal mark is a comma and the point is not a group separator.
    if (!TryStrToFloat(Plain, V, FormatSettings) && !TryStrToFloat(Plain, V, TFormatSettings::Invariant()))
        return false;
    // Infinity and NaN have no form in a number cell, so such a text is refused here and ends up
    // as a text cell.
    if (!std::isfinite(double(V))) return false;
    Value = double(Percent ? V / 100 : V);
    return true;
}

// The serial number of a date in the workbook's 1900 date system, which counts a 29 February 1900
// that never was: days before March 1900 are one less than the day number.
bool DateOf(const String& S, bool TimeOnly, double& Value) {
    // A TDateTime counts days from 30 December 1899, so a bare time lies between 0 and 1 and is
    // kept as it is: noon is 0.5.
    TDateTime D = 0;
    if (TimeOnly ? !TryStrToTime(S.trimmed(), D) : !TryStrToDateTime(S.trimmed(), D)) return false;
    if (!std::isfinite(D)) return false;
    if (D >= 1 && D < 2) return false;  // 31 December 1899: before the first serial day
    // 1 January 1900 is day 2 here and serial 1 in the workbook; 28 February is day 60 and becomes
    // 59. From 1 March, day 61, both counts agree and nothing is subtracted.
    if (D >= 2 && D < 61) D -= 1;
    if (D < 0) return false;
    Value = D;
    return true;
}

// The result begins with a blank, so it can follow an element name directly: Attr("r", "B3") gives
// r="B3" with a blank before it. The value is escaped here and must not be escaped by the caller
// as well.
String Attr(const char* Name, const String& Value) {
    return QStringLiteral(" %1=\"%2\"").arg(QLatin1String(Name), XlsxEscape(Value));
}

// The signature has to be the first bytes of the part, directly before the XML declaration, so
// nothing may be put ahead of the first line.
QByteArray PartBytes(const QStringList& Lines) {
    QByteArray B("\xEF\xBB\xBF");
    for (const String& L : Lines) {
        B += L.toUtf8();
        B += "\r\n";
    }
    return B;
}

// The text of a cell: XML's characters escaped; blanks at either end are kept.
String InlineText(const String& Text) {
    // XML readers of this format may drop blanks at the ends of a text unless the element asks for
    // them to be preserved.
    const bool Blanks = !Text.isEmpty() && (Text.front().isSpace() || Text.back().isSpace());
    return (Blanks ? QStringLiteral("<x:t xml:space=\"preserve\">") : QStringLiteral("<x:t>")) + XlsxEscape(Text) +
           QStringLiteral("</x:t>");
}

}  // namespace

int XLSXNumFmtId(TXLNumFormat Format) {
    switch (Format) {
        case nfCurrency: return FirstCustomNumFmt;
        case nfCurrency2: return FirstCustomNumFmt + 1;
        case nfCurrencyDec: return FirstCustomNumFmt + 2;
        case nfCurrencyDec2: return FirstCustomNumFmt + 3;
        default: break;
    }
    // General to the integer and two-decimal group formats, and the two percent formats, have the
    // built-in ids of their ordinals; from the fractions on the built-in ids run one higher (11 is
    // the scientific format, which the report formats do not have).
    const int N = int(Format);
    // The currency formats have returned above, so the shift does not touch them. An ordinal of 11
    // gives 12, the built-in id of the one-digit fraction.
    return N <= int(nfPercentDec2) ? N : N + 1;
}

bool XLSXNumberValue(const String& Text, TXLNumFormat Format, double& Value) {
    // The date is tried before the number because a number reader can swallow a date: where "."
    // groups thousands, "01.02.2020" would lose its points and read as 1022020. A text that is no
    // date may still be a plain number, which is then taken as the serial itself.
    if (IsDateFormat(Format)) return DateOf(Text, false, Value) || NumberOf(Text, Value);
    if (IsTimeFormat(Format)) return DateOf(Text, true, Value) || DateOf(Text, false, Value) || NumberOf(Text, Value);
    return NumberOf(Text, Value);
}

String XLSXNumberText(double Value) {
    // Negative zero compares equal to zero too, so it is written without a minus sign.
    if (Value == 0) return QStringLiteral("0");
    // The shortest form that reads back to the same double, with a point as decimal mark in any
    // locale: 0.1 stays "0.1" and does not grow a tail of digits.
    return QString::number(Value, 'g', QLocale::FloatingPointShortest);
}

String XLSXValidSheetName(const String& Name) {
    String R;
    for (const Char C : Name) {
        static const String Bad = QStringLiteral("[]:*?/\\");
        R += (Bad.contains(C) || C.unicode() < 0x20) ? Char(u'_') : C;
    }
    // The leading apostrophe is replaced before the cut and the trailing one after it, since
    // cutting to 31 characters can leave an apostrophe at the new end.
    if (R.startsWith(u'\'')) R[0] = u'_';
    if (R.size() > 31) {
        R.truncate(31);
        // The cut may fall between the halves of a surrogate pair. The lone first half is dropped,
        // which leaves 30 characters.
        if (R.back().isHighSurrogate()) R.chop(1);
    }
    if (R.endsWith(u'\'')) R.back() = u'_';
    if (R.trimmed().isEmpty()) R = QStringLiteral("Untitled Sheet");
    return R;
}

String ColorToARGB(TColor Color) {
    // A COLORREF holds red in its lowest byte, so the bytes are picked by name and not printed as
    // one number: 0x00FF0000 is blue and gives "FF0000FF".
    const COLORREF C = ColorToRGB(Color);
    return QStringLiteral("FF%1%2%3")
        .arg(GetRValue(C), 2, 16, QChar(u'0'))
        .arg(GetGValue(C), 2, 16, QChar(u'0'))
        .arg(GetBValue(C), 2, 16, QChar(u'0'))
        .toUpper();
}

// ---- the package -----------------------------------------------------------------------------------

TRpXLSXPackage::TRpXLSXPackage() {
    // This entry is spelled exactly as FontIndex would spell Arial 10 in opaque black, so a
    // request for that font shares index 0. Changing the order of elements in one place and not
    // the other would end the sharing.
    FFonts << QStringLiteral(R"(<font><sz val="10"/><name val="Arial"/><color rgb="FF000000"/></font>)");
    // Spreadsheet programs treat fill ids 0 and 1 as presets of their own, so cell fills must not
    // land there. Colours from ColorToARGB start with "FF" and match none of these entries, so the
    // first of them gets index 3.
    FFills << QStringLiteral(R"(<fill><patternFill patternType="none"/></fill>)")
           << QStringLiteral(R"(<fill><patternFill patternType="solid"><fgColor rgb="BADBADEF"/></patternFill></fill>)")
           << QStringLiteral(R"(<fill><patternFill patternType="solid"><fgColor rgb="FADEFADE"/></patternFill></fill>)");
    // Format 0 is the default format, used where a cell names no style. It refers to font 0 and
    // fill 0, which therefore have to exist from the start.
    FCellFormats << QStringLiteral(R"(<xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/>)");
}

namespace {
// The whole text of the entry is the key, so two entries are equal when their XML is identical.
// The tables only grow, which keeps indexes handed out earlier valid.
int IndexOrAppend(QStringList& Table, const String& Entry) {
    const int I = int(Table.indexOf(Entry));
    if (I >= 0) return I;
    Table << Entry;
    return int(Table.size()) - 1;
}
}  // namespace

int TRpXLSXPackage::FontIndex(const String& Name, bool Bold, bool Italic, int Size, const String& ARGB) {
    String E = QStringLiteral("<font>");
    if (Bold) E += QStringLiteral("<b/>");
    if (Italic) E += QStringLiteral("<i/>");
    E += QStringLiteral("<sz%1/><name%2/><color%3/></font>")
             .arg(Attr("val", String::number(Size)), Attr("val", Name), Attr("rgb", ARGB));
    return IndexOrAppend(FFonts, E);
}

int TRpXLSXPackage::FillIndex(const String& ARGB) {
    return IndexOrAppend(FFills, QStringLiteral("<fill><patternFill patternType=\"solid\"><fgColor%1/></patternFill></fill>")
                                     .arg(Attr("rgb", ARGB)));
}

int TRpXLSXPackage::CellFormatIndex(TXLNumFormat Format, int FontId, int FillId, TAlignment Alignment) {
    const int NumFmt = XLSXNumFmtId(Format);
    // A currency format is noted at its first use so that Styles declares it. Without this, the
    // cell format would refer to an id the styles part does not define.
    if (NumFmt >= FirstCustomNumFmt && std::find(FUsedNumFmts.begin(), FUsedNumFmts.end(), NumFmt) == FUsedNumFmts.end())
        FUsedNumFmts.push_back(NumFmt);
    // Whatever is neither left nor right is written as centred.
    const char* H = Alignment == taLeftJustify ? "left" : Alignment == taRightJustify ? "right" : "center";
    return IndexOrAppend(FCellFormats,
                         QStringLiteral("<xf numFmtId=\"%1\" fontId=\"%2\" fillId=\"%3\" borderId=\"0\" xfId=\"0\">"
                                        "<alignment vertical=\"center\" horizontal=\"%4\"/></xf>")
                             .arg(NumFmt)
                             .arg(FontId)
                             .arg(FillId)
                             .arg(QLatin1String(H)));
}

// Entries are written in the order of the calls and are neither sorted nor merged.
void TRpXLSXPackage::AddColumnWidth(int StartCol, int EndCol, double Width) {
    FColWidths << QStringLiteral("  <x:col min=\"%1\" max=\"%2\" width=\"%3\" customWidth=\"1\"/>")
                      .arg(StartCol)
                      .arg(EndCol)
                      .arg(XLSXNumberText(Width));
}

// The row element carries no number of its own; the place of a cell comes from its reference. Each
// BeginRow needs its EndRow before the next, or the elements would nest.
void TRpXLSXPackage::BeginRow() { FRows << QStringLiteral("   <x:row>"); }
void TRpXLSXPackage::EndRow() { FRows << QStringLiteral("   </x:row>"); }

void TRpXLSXPackage::AddTextCell(const String& Ref, const String& Text, int Style) {
    // The three values are filled in by one call, so a "%1" or "%2" inside the cell's text is not
    // taken for a placeholder. The blank before the closing tag stands outside the text element
    // and is not part of the value.
    FRows << QStringLiteral("    <x:c%1 t=\"inlineStr\"%2><x:is>%3 </x:is></x:c>")
                 .arg(Attr("r", Ref), Attr("s", String::number(Style)), InlineText(Text));
}

void TRpXLSXPackage::AddNumberCell(const String& Ref, const String& Text, TXLNumFormat Format, int Style) {
    double V = 0;
    if (!XLSXNumberValue(Text, Format, V)) {
        AddTextCell(Ref, Text, Style);
        return;
    }
    FRows << QStringLiteral("    <x:c%1%2><x:v>%3</x:v></x:c>")
                 .arg(Attr("r", Ref), Attr("s", String::number(Style)), XLSXNumberText(V));
}

void TRpXLSXPackage::AddFormulaCell(const String& Ref, const String& Text, int Style) {
    String F = Text.trimmed();
    // The file format stores a formula without its equals sign: "=SUM(A1:A3)" is written as
    // SUM(A1:A3). No result is stored beside it, so the reading program has to calculate the cell.
    if (F.startsWith(u'=')) F.remove(0, 1);
    FRows << QStringLiteral("    <x:c%1%2><x:f>%3</x:f></x:c>")
                 .arg(Attr("r", Ref), Attr("s", String::number(Style)), XlsxEscape(F));
}

QStringList TRpXLSXPackage::ContentTypes() const {
    // The default type for "xml" is that of the workbook part, so the sheet and the styles need
    // overrides. A further XML part would need one as well.
    const String Ml = QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.");
    return {QLatin1String(XmlDecl),
            QStringLiteral("<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"),
            QStringLiteral("    <Default Extension=\"xml\" ContentType=\"%1sheet.main+xml\"/>").arg(Ml),
            QStringLiteral("    <Default Extension=\"rels\" "
                           "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"),
            QStringLiteral("    <Override PartName=\"/xl/worksheets/sheet.xml\" ContentType=\"%1worksheet+xml\"/>").arg(Ml),
            QStringLiteral("    <Override PartName=\"/xl/styles.xml\" ContentType=\"%1styles+xml\"/>").arg(Ml),
            QStringLiteral("</Types>")};
}

QStringList TRpXLSXPackage::Rels() const {
    return {QLatin1String(XmlDecl), QStringLiteral("<Relationships xmlns=\"%1\">").arg(QLatin1String(RelationshipsNs)),
            QStringLiteral("    <Relationship Type=\"%1/officeDocument\" Target=\"/xl/workbook.xml\" "
                           "Id=\"R9e4add5772f8421c\"/>")
                .arg(QLatin1String(OfficeDocRels)),
            QStringLiteral("</Relationships>")};
}

QStringList TRpXLSXPackage::WorkbookRels() const {
    // The id "rId1" is the one Workbook names for its sheet, so the two have to change together.
    // The styles part is found by its relationship type.
    return {QLatin1String(XmlDecl), QStringLiteral("<Relationships xmlns=\"%1\">").arg(QLatin1String(RelationshipsNs)),
            QStringLiteral("    <Relationship Type=\"%1/worksheet\" Target=\"/xl/worksheets/sheet.xml\" Id=\"rId1\"/>")
                .arg(QLatin1String(OfficeDocRels)),
            QStringLiteral("    <Relationship Target=\"/xl/styles.xml\" Type=\"%1/styles\" Id=\"rId2\"/>")
                .arg(QLatin1String(OfficeDocRels)),
            QStringLiteral("</Relationships>")};
}

// The name is made acceptable here, so both ways of saving accept any title. Attr then escapes
// characters such as "&", which a sheet name may contain.
QStringList TRpXLSXPackage::Workbook(const String& SheetName) const {
    return {QLatin1String(XmlDecl),
            QStringLiteral("<x:workbook xmlns:r=\"%1\" xmlns:x=\"%2\">")
                .arg(QLatin1String(OfficeDocRels), QLatin1String(SpreadsheetMain)),
            QStringLiteral("    <x:sheets>"),
            QStringLiteral("        <x:sheet%1 sheetId=\"1\" r:id=\"rId1\"/>").arg(Attr("name", XLSXValidSheetName(SheetName))),
            QStringLiteral("    </x:sheets>"), QStringLiteral("</x:workbook>")};
}

QStringList TRpXLSXPackage::Styles() const {
    QStringList L{QStringLiteral(R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"),
                  QStringLiteral("<styleSheet xmlns=\"%1\" "
                                 "xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\" "
                                 "mc:Ignorable=\"x14ac\" "
                                 "xmlns:x14ac=\"http://schemas.microsoft.com/office/spreadsheetml/2009/9/ac\">")
                      .arg(QLatin1String(SpreadsheetMain))};
    // The schema fixes the order of these sections: number formats, fonts, fills, borders, style
    // formats, cell formats. The number formats are optional and are left out when no currency
    // format was used.
    if (!FUsedNumFmts.empty()) {
        L << QStringLiteral("<numFmts count=\"%1\" >").arg(FUsedNumFmts.size());
        // Id 166 is 2 past the first, so it leads to the format two after nfCurrency, which is
        // nfCurrencyDec. The currency sign is read from the format settings now, at saving, and
        // not when the cell was added.
        for (const int Id : FUsedNumFmts)
            L << QStringLiteral("<numFmt numFmtId=\"%1\"%2/>")
                     .arg(Id)
                     .arg(Attr("formatCode", CurrencyFormatCode(TXLNumFormat(int(nfCurrency) + Id - FirstCustomNumFmt))));
        L << QStringLiteral("</numFmts>");
    }
    L << QStringLiteral("<fonts count=\"%1\" >").arg(FFonts.size()) << FFonts << QStringLiteral("</fonts>");
    L << QStringLiteral("<fills count=\"%1\" >").arg(FFills.size()) << FFills << QStringLiteral("</fills>");
    L << QStringLiteral("<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>");
    L << QStringLiteral(R"(<cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellStyleXfs>)");
    L << QStringLiteral("<cellXfs count=\"%1\" >").arg(FCellFormats.size()) << FCellFormats << QStringLiteral("</cellXfs>");
    L << QStringLiteral("</styleSheet>");
    return L;
}

QStringList TRpXLSXPackage::Sheet() const {
    QStringList L{QLatin1String(XmlDecl),
                  QStringLiteral("<x:worksheet xmlns:x=\"%1\">").arg(QLatin1String(SpreadsheetMain))};
    // Column widths have to stand before the sheet data, and the element may not be empty, so it
    // is left out when no width was set.
    if (!FColWidths.isEmpty()) L << QStringLiteral("<x:cols>") << FColWidths << QStringLiteral("</x:cols>");
    L << QStringLiteral("    <x:sheetData>") << FRows << QStringLiteral(" </x:sheetData>") << QStringLiteral(" </x:worksheet>");
    return L;
}

namespace {
void AddParts(TZipFile& Zip, const TRpXLSXPackage& P, const String& SheetName) {
    // The lines of the six parts are built before the first one is added to the archive.
    const std::pair<const char*, QStringList> Parts[] = {
        {"[Content_Types].xml", P.ContentTypes()}, {"_rels/.rels", P.Rels()},
        {"xl/_rels/workbook.xml.rels", P.WorkbookRels()}, {"xl/workbook.xml", P.Workbook(SheetName)},
        {"xl/styles.xml", P.Styles()}, {"xl/worksheets/sheet.xml", P.Sheet()}};
    for (const auto& [Name, Lines] : Parts) {
        const QByteArray B = PartBytes(Lines);
        Zip.Add(TZipBytes(B.begin(), B.end()), QLatin1String(Name), zcDeflate);
    }
    // Closing writes the archive's directory, without which the parts could not be found.
    Zip.Close();
}
}  // namespace

// Saving does not change the tables or rows, so the same package can be saved again or to another
// target.
void TRpXLSXPackage::SaveToFile(const String& FileName, const String& SheetName) const {
    TZipFile Zip;
    Zip.Open(FileName, zmWrite);
    AddParts(Zip, *this, SheetName);
}

void TRpXLSXPackage::SaveToStream(TStream* Stream, const String& SheetName) const {
    TZipFile Zip;
    Zip.Open(Stream);
    AddParts(Zip, *this, SheetName);
}

#include "grid/addons/xmlspreadsheetexpvz.h"

#include "grid/addons/xmlspreadsheetvz.h"
#include "platform/rtl/bcd.h"
#include "platform/rtl/currency.h"
#include "platform/rtl/dateutils.h"
#include "platform/rtl/formatsettings.h"
#include "platform/rtl/sysutils.h"

#include <algorithm>
#include <cmath>

namespace {

TSpShHorizontalAlignmentVz HorizontalOf(TAlignment Alignment) {
    switch (Alignment) {
        case taRightJustify: return haRightJustifyVz;
        case taCenter: return haCenterVz;
        default: return haLeftJustifyVz;
    }
}

}  // namespace

// A cell styled after the grid: thin grid lines, the cell's font and alignment, and its own colour
// (with xmlssColoredVz) or else the grid's.
TSpShStyleVz TDBGridVzExportAsXMLSpreadsheet::CellStyle(const TGridExchangeLookVz& Look) const {
    TSpShStyleVz Style;
    TXMLSpreadsheetExportVz::InitializeStyle(Style);
    // left, top, right, bottom
    const bool Lines[4] = {Look.VertLines, Look.HorzLines, Look.VertLines, Look.HorzLines};
    const TColor Colors[4] = {Look.VertLineColor, Look.HorzLineColor, Look.VertLineColor, Look.HorzLineColor};
    for (int I = 0; I < 4; ++I) {
        Style.Border[I].Line = Lines[I] ? 1 : 0;
        Style.Border[I].Color = Colors[I];
    }
    Style.AlignmentWrapText = Look.WrapText;
    if (Look.VerticalText) Style.AlignmentRotate = 90;
    Style.AlignmentHorizontal = HorizontalOf(Look.Alignment);
    Style.Font.Name = Look.FontName;
    Style.Font.Size = Look.FontSize;
    Style.Font.Style = Look.FontStyle;
    Style.Font.Color = Look.FontColor;
    Style.Interior.Pattern = ipSolidVz;
    Style.Interior.Color = FOptions.Contains(xmlssColoredVz) ? Look.Background : FSource->GridColor();
    return Style;
}

TDBGridVzExportAsXMLSpreadsheet::TDBGridVzExportAsXMLSpreadsheet() = default;
TDBGridVzExportAsXMLSpreadsheet::~TDBGridVzExportAsXMLSpreadsheet() = default;

void TDBGridVzExportAsXMLSpreadsheet::ExportToStream(TStream* Stream, IGridExchangeSourceVz* Source) {
    struct TRelease {
        TOwned<TXMLSpreadsheetExportVz>& W;
        ~TRelease() { W.reset(); }
    } Release{XMLSpreadsheet};
    TDBGridVzExport::ExportToStream(Stream, Source);
}

void TDBGridVzExportAsXMLSpreadsheet::BeginExport() {
    XMLSpreadsheet = NewOwned<TXMLSpreadsheetExportVz>();
    // The writer takes widths in pixels of 96 to the inch: the grid's pixels are brought to them
    // from the resolution the grid draws at.
    const int Ppi = std::max(1, FSource->PixelsPerInch());
    for (int Col = 0; Col < FSource->ColCount(); ++Col)
        XMLSpreadsheet->AddColumn(int(std::lround(double(FSource->ColumnWidth(Col)) * 96 / Ppi)));
}

void TDBGridVzExportAsXMLSpreadsheet::EndExport() {
    XMLSpreadsheet->ExportToStream(FStream);
    XMLSpreadsheet.reset();
}

void TDBGridVzExportAsXMLSpreadsheet::ExportTitleRow() {
    if (FSource->ColCount() == 0) return;
    const TGridExchangeTitleLevelsVz Levels(*FSource);
    if (!Levels.Multi()) {
        XMLSpreadsheet->BeginRow();
        for (int Col = 0; Col < FSource->ColCount(); ++Col) {
            TSpShStyleVz Style = CellStyle(FSource->TitleLook(Col));
            Style.AlignmentVertical = vaCenterVz;
            XMLSpreadsheet->AddCell(Style, String(), FSource->Title(Col), u"String"_S);
        }
        XMLSpreadsheet->EndRow();
        return;
    }
    // one row per level from the top down; a title over several columns or levels is merged, the
    // cells it covers are skipped, and the next cell written names its column
    bool Skipped = false;
    for (int L = Levels.LevelCount() - 1; L >= 0; --L) {
        XMLSpreadsheet->BeginRow();
        for (int Col = 0; Col < FSource->ColCount(); ++Col) {
            if (!Levels.StartsSpan(L, Col)) {
                Skipped = true;
                continue;
            }
            const TGridExchangeTitleLevelsVz::TSpan S = Levels.TitleCellSpan(L, Col);
            TSpShStyleVz Style = CellStyle(FSource->TitleLook(Col));
            Style.AlignmentVertical = vaCenterVz;
            // a column's upward title is its own (however many levels it stands over), not its
            // super title's
            if (&Levels.Node(L, Col) != &Levels.Node(0, Col)) Style.AlignmentRotate = 0;
            if (S.Right > 1) Style.MergeCells.ColSpan = S.Right - 1;
            if (S.Down > 1) Style.MergeCells.RowSpan = S.Down - 1;
            XMLSpreadsheet->AddCell(Style, Skipped ? String::number(Col + 1) : String(), Levels.Node(L, Col).Text,
                                    u"String"_S);
            Skipped = false;
        }
        XMLSpreadsheet->EndRow();
    }
}

void TDBGridVzExportAsXMLSpreadsheet::ExportRecordRow(int Row) {
    XMLSpreadsheet->BeginRow();
    TDBGridVzExport::ExportRecordRow(Row);
    XMLSpreadsheet->EndRow();
}

void TDBGridVzExportAsXMLSpreadsheet::ExportFooterRow(int FooterRow) {
    XMLSpreadsheet->BeginRow();
    TDBGridVzExport::ExportFooterRow(FooterRow);
    XMLSpreadsheet->EndRow();
}

void TDBGridVzExportAsXMLSpreadsheet::CellValueAndType(const Variant& Value, const String& DisplayText,
                                                       bool PlainNumberFormat, String& CellValue,
                                                       String& CellType, bool& IsDate) {
    IsDate = false;
    CellType = u"String"_S;
    const TFormatSettings Invariant = TFormatSettings::Invariant();
    switch (Value.VType()) {
        case varEmpty: CellValue = DisplayText; return;
        case varNull: CellValue.clear(); return;
        case varSmallint: case varInteger: case varShortInt: case varByte: case varWord: case varLongWord:
        case varInt64: case varUInt64:
            CellValue = Value.VType() == varUInt64 ? String::number(Value.AsUInt64()) : String::number(Value.AsInt64());
            break;
        case varSingle: case varDouble:
            if (!std::isfinite(Value.AsDouble())) {  // a workbook number is finite: the text shown
                CellValue = DisplayText;
                return;
            }
            CellValue = FloatToStr(Value.AsExtended(), Invariant);
            break;
        case varCurrency:
            CellValue = CurrToStr(Value.AsCurrency(), Invariant);
            break;
        case varFMTBcd:  // a decimal (a server's numeric) keeps every digit it has
            CellValue = BcdToStr(Value.AsBcd(), Invariant);
            break;
        case varDate: {
            TDateTime D = Value.AsDateTime();
            if (D < 2.0) {  // before 1 January 1900: the workbook has no such date
                CellValue = DisplayText;
                return;
            }
            Word Y, M, Dd, H, Mi, S, Ms;
            DecodeDateTime(D, Y, M, Dd, H, Mi, S, Ms);
            CellValue = String::asprintf("%04u-%02u-%02uT%02u:%02u:%02u.%03u", Y, M, Dd, H, Mi, S, Ms);
            CellType = u"DateTime"_S;
            IsDate = true;
            return;
        }
        default:
            // binary data has no place in a cell
            if (Value.VType() & varArray) CellValue.clear();
            else CellValue = Value.AsString();
            return;
    }
    // a float is the workbook's own kind of number; longer integers and decimals keep their digits
    // as text
    const bool Float = Value.VType() == varSingle || Value.VType() == varDouble;
    if (PlainNumberFormat && (Float || FitsFloatDigitsVz(CellValue))) CellType = u"Number"_S;
}

void TDBGridVzExportAsXMLSpreadsheet::ExportDataCell(int Row, int Col) {
    TSpShStyleVz Style = CellStyle(FSource->CellLook(Row, Col));
    String Text = FSource->DisplayText(Row, Col);
    String CellValue, CellType = u"String"_S;
    bool IsDate = false;
    String Shown;
    if (FSource->TextOnlyCell(Row, Col, Shown)) {
        CellValue = Shown;
    } else if (FOptions.Contains(xmlssDataAsEditTextVz) && !VarIsNull(FSource->Value(Row, Col))) {
        CellValue = FSource->EditText(Row, Col);
    } else if (FOptions.Contains(xmlssDataAsDisplayTextVz) || FOptions.Contains(xmlssDataAsEditTextVz)) {
        CellValue = Text;
    } else {
        CellValueAndType(FSource->Value(Row, Col), Text, FSource->PlainNumberFormat(Col), CellValue, CellType, IsDate);
    }
    if (IsDate) Style.SpShNumberFormat = u"Short Date"_S;
    XMLSpreadsheet->AddCell(Style, String(), CellValue, CellType);
}

// A footer that shows a value travels as a number when its text is a plain one (digits, a sign
// and the decimal separator, no grouping or unit text); anything else stays the text shown.
void TDBGridVzExportAsXMLSpreadsheet::ExportFooterCell(int FooterRow, int Col, const String& Text) {
    TSpShStyleVz Style = CellStyle(FSource->FooterLook(FooterRow, Col));
    const bool AsText = FOptions.Contains(xmlssDataAsDisplayTextVz) || FOptions.Contains(xmlssDataAsEditTextVz);
    const String Number = AsText || !FSource->FooterShowsValue(FooterRow, Col) ? String() : PlainNumberText(Text);
    if (!Number.isEmpty()) XMLSpreadsheet->AddCell(Style, String(), Number, u"Number"_S);
    else XMLSpreadsheet->AddCell(Style, String(), Text, u"String"_S);
}

String TDBGridVzExportAsXMLSpreadsheet::PlainNumberText(const String& Text) {
    // the grid formats footers with the program's decimal separator, and a display format may
    // group the whole part's digits (by the program's separator or blanks, which go); any other
    // character makes the text no plain number
    const QChar Decimal = FormatSettings.DecimalSeparator;
    const QChar Group = FormatSettings.ThousandSeparator;
    const String T = Text.trimmed();
    String R;
    bool Digits = false, Point = false, DigitsAfterPoint = false;
    for (qsizetype I = 0; I < T.size(); ++I) {
        const QChar C = T[I];
        const bool Grouping = C != Decimal && (C == Group || C == u' ' || C == QChar(0x00A0) || C == QChar(0x202F));
        if (C == u'-' && I == 0) R += C;
        else if (Grouping && Digits && !Point && I + 1 < T.size() && T[I + 1].isDigit()) continue;
        else if (C >= u'0' && C <= u'9') {
            R += C;
            Digits = true;
            DigitsAfterPoint = Point;
        } else if (C == Decimal && Digits && !Point) {
            R += u'.';
            Point = true;
        } else {
            return String();
        }
    }
    return Digits && (!Point || DigitsAfterPoint) && FitsFloatDigitsVz(R) ? R : String();
}

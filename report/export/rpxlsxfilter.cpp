#include "report/export/rpxlsxfilter.h"

#include "platform/rtl/sysutils.h"
#include "platform/rtl/dateutils.h"
#include "platform/rtl/rtlmath.h"
#include "platform/rtl/streams.h"
#include "report/export/rpxlsxpackage.h"
#include "report/rpreport.h"

#include <QSet>

#include <algorithm>
#include <cstdlib>
#include <numeric>

namespace {

// Shared by every filter of the process.
const char* const DefaultSheetName = "Untitled Sheet";
String GWorkSheetname = QString::fromLatin1(DefaultSheetName);
int GSheetLeftMargin = 0;
bool GRp506Compat = false;

const char* const PreviewPrefix = "+++";

String PlainFileName(const String& Name) {
    return Name.startsWith(QLatin1String(PreviewPrefix)) ? Name.mid(3) : Name;
}

constexpr int MaxColumns = 16384;
constexpr int MaxRows = 1048576;  // the rows a worksheet holds

}  // namespace

// ---- the family base ------------------------------------------------------------------------------

void TRpXLSXAbstractExportFilter::Start(int PaperWidth, int PaperHeight, TFont* Font) {
    TRpExportFilter::Start(PaperWidth, PaperHeight, Font);
    CreateStream(Filename());
}

void TRpXLSXDocumentFilter::Start(int PaperWidth, int PaperHeight, TFont* Font) {
    // A filter used again after its workbook was written starts the next one empty, at the top of
    // the sheet, named after the report of this run; so does one whose last run failed partway.
    if (FRunDone || Abandoned()) {
        FRunDone = false;
        FItems.clear();
        FPageYOffset = 0;
        FMaxYValue = 0;
        FPagenumber = 1;
        FReportTitle.clear();
    }
    // The column settings are shared by every filter, and a filter created with a plain name sets
    // the margin: the run keeps those it started with.
    if (!Active()) {
        FLeftMargin = GSheetLeftMargin;
        FCompat = GRp506Compat;
    }
    TRpXLSXAbstractExportFilter::Start(PaperWidth, PaperHeight, Font);
    if (auto* Report = dynamic_cast<TCustomRpReport*>(Owner()); Report && FReportTitle.isEmpty())
        FReportTitle = Report->ReportTitle().trimmed();
}

String TRpXLSXDocumentFilter::SheetName() const {
    if (GWorkSheetname != QLatin1String(DefaultSheetName) || FReportTitle.isEmpty()) return GWorkSheetname;
    return FReportTitle;
}

void TRpXLSXAbstractExportFilter::NewPage() {
    FPageProcessed = false;
    TRpExportFilter::NewPage();
}

void TRpXLSXAbstractExportFilter::EndPage() {
    ProcessPage();
    TRpExportFilter::EndPage();
}

void TRpXLSXAbstractExportFilter::ProcessPage() { FPageProcessed = true; }

// ---- the workbook filter ------------------------------------------------------------------------

TRpXLSXDocumentFilter::TRpXLSXDocumentFilter(const String& AFilename)
    : TRpXLSXAbstractExportFilter(PlainFileName(AFilename)), FStyles(std::make_unique<TRpXLSXPackage>()) {
    if (!AFilename.startsWith(QLatin1String(PreviewPrefix))) GSheetLeftMargin = 1;
    Created = LastSaved = DateToStr(Date());
}

TRpXLSXDocumentFilter::~TRpXLSXDocumentFilter() = default;

String TRpXLSXDocumentFilter::GetDescription() { return QStringLiteral("XLSX spreadsheet"); }
String TRpXLSXDocumentFilter::GetName() { return QStringLiteral("XLSX spreadsheet"); }

String TRpXLSXDocumentFilter::WorkSheetname() { return GWorkSheetname; }
void TRpXLSXDocumentFilter::SetWorkSheetname(const String& Value) { GWorkSheetname = Value; }
int TRpXLSXDocumentFilter::sheetLeftMargin() { return GSheetLeftMargin; }
void TRpXLSXDocumentFilter::SetsheetLeftMargin(int Value) { GSheetLeftMargin = Value; }
bool TRpXLSXDocumentFilter::Rp506Compat() { return GRp506Compat; }
void TRpXLSXDocumentFilter::SetRp506Compat(bool Value) { GRp506Compat = Value; }

String TRpXLSXDocumentFilter::XLColumnLetters(int Index) {
    if (Index < 0 || Index >= MaxColumns) return String();
    String R;
    for (int N = Index + 1; N > 0; N = (N - 1) / 26) R.prepend(QChar(u'A' + (N - 1) % 26));
    return R;
}

void TRpXLSXDocumentFilter::CreateStream(const String& FileName) {
    if (!FileName.isEmpty()) {
        FFreeStream = true;
        return;
    }
    if (!FMemoryStream) FMemoryStream = NewOwned<TMemoryStream>();
    FStream = FMemoryStream.get();
}

void TRpXLSXDocumentFilter::ProcessPage() {
    TRpXLSXAbstractExportFilter::ProcessPage();
    StorePage();
}

void TRpXLSXDocumentFilter::NewPage() {
    TRpXLSXAbstractExportFilter::NewPage();
    ++FPagenumber;
    // The page starts below everything placed so far: a line at the very top of the new page
    // must not share a row with the lowest line of the page before.
    FPageYOffset = FItems.empty() ? FMaxYValue : FMaxYValue + 1;
}

void TRpXLSXDocumentFilter::TextOutRec(TExportInfoRec ExportInfo) {
    if (ExportInfo.Column <= 0 && !FCompat) return;
    XLXSTextItem Item;
    Item.col = ExportInfo.Column;
    Item.X = ExportInfo.Xpos;
    Item.Y = ExportInfo.Ypos + FPageYOffset;
    // Half a line of the text's font, in report units (a point is 254 / 72 tenths of a millimetre).
    const int Points = ExportInfo.Font ? std::abs(ExportInfo.Font->Size()) : 0;
    Item.HalfLine = (Points > 0 ? Points : 10) * 254.0L / 72 / 2;
    if (Item.Y + 2 * Item.HalfLine > FMaxYValue) FMaxYValue = Item.Y + 2 * Item.HalfLine;
    Item.text = ExportInfo.Text;
    Item.exportAs = ExportInfo.ExportAs;
    Item.XLNumFormat = ExportInfo.XLNumFormat;
    Item.controlName = ExportInfo.ControlName.trimmed();
    if (Item.controlName.isEmpty()) Item.controlName = QStringLiteral("noname");

    int FontId = 0;
    if (TFont* F = ExportInfo.Font) {
        FontId = FStyles->FontIndex(F->Name(), F->Style().Contains(fsBold), F->Style().Contains(fsItalic), F->Size(),
                                    ColorToARGB(F->Color()));
    }
    int FillId = 0;
    if (ExportInfo.BGColor != clNone && ColorToRGB(ExportInfo.BGColor) != 0xFFFFFF) FillId = FStyles->FillIndex(ColorToARGB(ExportInfo.BGColor));
    Item.style = FStyles->CellFormatIndex(ExportInfo.XLNumFormat, FontId, FillId, ExportInfo.Alignment);
    FItems.push_back(std::move(Item));
}

void TRpXLSXDocumentFilter::SetColWidths(int startcol, int endcol, double cwidth) {
    if (endcol >= startcol && cwidth >= 0) FStyles->AddColumnWidth(startcol, endcol, cwidth);
}

void TRpXLSXDocumentFilter::Finish() {
    if (FConcatenating) return;
    FRunDone = true;
    try {
        WriteXLSXPackage();
    } catch (...) {
        // the run is over all the same: the filter may start another
        TRpXLSXAbstractExportFilter::Finish();
        throw;
    }
    TRpXLSXAbstractExportFilter::Finish();
}

void TRpXLSXDocumentFilter::EndConcat() {
    FConcatenating = false;
    Finish();
}

void TRpXLSXDocumentFilter::WriteXLSXPackage() {
    // Rows top down: a text whose top lies above the middle of the first line of the row so far
    // is on that line (texts of one printed line whose tops differ by a little, another font or a
    // box placed a millimetre lower, share the row); cells then by row, column and arrival.
    std::vector<std::size_t> Order(FItems.size());
    std::iota(Order.begin(), Order.end(), std::size_t(0));
    std::stable_sort(Order.begin(), Order.end(), [this](std::size_t A, std::size_t B) {
        return FItems[A].Y != FItems[B].Y ? FItems[A].Y < FItems[B].Y : FItems[A].col < FItems[B].col;
    });
    std::vector<int> RowOf(FItems.size());
    {
        int Row = 0;
        Extended LineMiddle = 0;
        for (const std::size_t I : Order) {
            if (Row == 0 || FItems[I].Y >= LineMiddle) {
                ++Row;
                LineMiddle = FItems[I].Y + FItems[I].HalfLine;
            }
            RowOf[I] = Row;
        }
    }
    std::stable_sort(Order.begin(), Order.end(), [&](std::size_t A, std::size_t B) {
        return RowOf[A] != RowOf[B] ? RowOf[A] < RowOf[B] : FItems[A].col < FItems[B].col;
    });

    // an empty workbook would look like a successful export
    if (FItems.empty())
        throw Exception(QStringLiteral("No cell to export - please set the 'XLColumn' property of the printables "
                                       "that carry the report's data"));

    // The sheet's column of an item, after the left margin; outside the sheet's columns it has none.
    auto SheetColumn = [this](const XLXSTextItem& It) {
        return It.col > 0 && !FCompat ? It.col + FLeftMargin - 1 : It.col;
    };
    // A longer sheet is cut short or refused by the applications that open it: counted first,
    // before a workbook of that size is put together.
    {
        int Rows = 0, LastRow = 0;
        for (const std::size_t I : Order) {
            const int C = SheetColumn(FItems[I]);
            if (C < 0 || C >= MaxColumns || RowOf[I] == LastRow) continue;
            LastRow = RowOf[I];
            if (++Rows > MaxRows)
                throw Exception(QStringLiteral("The report has more lines than a worksheet holds (%1 rows) - "
                                               "please export a shorter period or fewer groups")
                                    .arg(MaxRows));
        }
    }

    TRpXLSXPackage Package = *FStyles;
    QSet<String> Written;
    bool RowOpen = false;
    int RowLine = 0;
    int Row = 0;
    for (const std::size_t I : Order) {
        const XLXSTextItem& It = FItems[I];
        const String Letters = XLColumnLetters(SheetColumn(It));
        if (Letters.isEmpty()) continue;
        if (!RowOpen || RowOf[I] != RowLine) {
            if (RowOpen) Package.EndRow();
            Package.BeginRow();
            RowOpen = true;
            RowLine = RowOf[I];
            ++Row;
        }
        const String Ref = Letters + String::number(Row);
        if (Written.contains(Ref))
            throw Exception(QStringLiteral("Duplicate cell reference detected - please check 'XLColumn' property of ") +
                            It.controlName);
        Written.insert(Ref);
        switch (It.exportAs) {
            case exptNumeric: Package.AddNumberCell(Ref, It.text, It.XLNumFormat, It.style); break;
            case exptFormula: Package.AddFormulaCell(Ref, It.text, It.style); break;
            default: Package.AddTextCell(Ref, It.text, It.style); break;
        }
    }
    if (RowOpen) Package.EndRow();

    if (Filename().isEmpty()) {
        if (!FStream) CreateStream(String());
        FStream->SetSize(0);
        FStream->SetPosition(0);
        Package.SaveToStream(FStream, SheetName());
    } else {
        Package.SaveToFile(Filename(), SheetName());
    }
}

// The report engine side by side with its practical limit, over one grouped layout: a page header,
// a group header by a Cyrillic text key over 50 groups, a detail band of six fields (money and a
// computed amount among them), group sums, a grand total and page numbers, on A4 pages.
//
//   ours, generate      the report prepares its pages (the page stream)
//   ours, compressed    the same with the report's Compression option (the page file's own coding)
//   ours, + PDF         the report exported through the PDF export filter (generation included)
//   ours, Qt printer    the prepared pages printed to Qt's "PDF file" printer (generation included)
//   limit, generate     a hand-written loop (the yardstick of the ratios): the same data, formatting
//                       (FormatFloat masks), paging and positioned texts; it measures every text it
//                       places (one measuring context): a number (digits, blanks, signs, separators)
//                       as its characters' advances added up, as the engine does, any other text
//                       through a width cache without bound; money summed in whole cents; each
//                       finished page packed into one block, as a page store holds it
//   limit, all cached   the same loop measuring numbers through the cache too (a looser limit: on
//                       distinct data its cache grows with every new amount)
//   limit, + PDF        the first loop writing its pages as a PDF with the font our export names
//                       (Arial over code page 1251), so that both files show the same texts
//
// Every case runs in its own child process, so the peak memory (getrusage) is the case's own. The
// grand total each case printed is shown as its checksum: they must agree (the limit's is a sum of
// whole cents, so an engine whose sums drift by a rounding shows a different one). Beside it, the
// generating cases print a checksum over every printed text with its page and the point it is
// placed by (the engine's read back from its stored pages, after the timing): the engine's and the
// limit's agree when both place the same texts at the same pixels. The rows are computed
// as each one is read (a cursor over a million rows holds none of them); BENCH_ROWS=table holds
// them in the in-memory table instead, under every case's peak.
//
// Each size runs twice: over data whose names and amounts repeat heavily (which a width cache
// holds whole) and over distinct data as real pay is (names from a list of 6 000 workers, amounts
// from a wide range: nearly every amount is a text never measured before). BENCH_DATA=repeating
// or BENCH_DATA=distinct runs one of them.
//
//   bench_report [rows...]     (default 20000 100000; 1000000 is worth a run of its own)
//
// BENCH_CASES=gen,genz,pdf,qt,limit,limitc,limitpdf,rows runs only the cases named; BENCH_KEEP_PDF=<file>
// keeps the PDF our export wrote (for qpdf --check and pdftotext) instead of removing it, and
// BENCH_KEEP_LIMIT_PDF=<file> the limit's (to compare the texts of the two);
// BENCH_INPROCESS=1 runs a single case in the process itself (for a heap profiler);
// BENCH_DUMP_PAGE=<file> keeps the second stored page's metafile (case "gen") for a look at its records,
// BENCH_DUMP_FILE=<file> the whole page file (to compare two builds' byte for byte);
// BENCH_RUNS=<n> runs every case n times, the cases taking turns, and prints each one's medians.
// BENCH_PRICE=currency makes the price a currency field, as the factory's amounts are (the
// engine's amounts and sums then take its exact ten-thousandths).
#include "bench/benchutil.h"
#include "platform/db/fields.h"
#include "grid/memtable/memtablevz.h"
#include "platform/gui/canvas.h"
#include "platform/gui/forms.h"
#include "platform/gui/metafile.h"
#include "platform/gui/printers.h"
#include "platform/rtl/codepages.h"
#include "platform/rtl/rtlmath.h"
#include "platform/rtl/sysutils.h"
#include "platform/testing/computeddata.h"
#include "report/export/pdfconst.h"
#include "report/export/rppdffilt.h"
#include "report/rpdbtexts.h"
#include "report/rppages.h"
#include "report/rpreport.h"

#include <QDir>
#include <QHash>
#include <QFile>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using bench::Clock;
using bench::CpuSeconds;
using bench::Seconds;

constexpr int Groups = 50;
const char* const Money = "#,##0.00";

// Layout in tenths of a millimetre.
constexpr int PageW = 2100, PageH = 2970, Margin = 100, BandH = 50;
struct Column {
    int Left, Width;
    bool Right;
};
constexpr Column Columns[6] = {{0, 150, true},   {170, 600, false}, {790, 250, false},
                               {1060, 200, true}, {1280, 250, true}, {1550, 350, true}};

String GroupKey(int Row, int Rows) {
    static const char16_t* const Names[] = {u"Сборочный", u"Механический", u"Литейный", u"Кузнечный", u"Малярный"};
    const int G = int((long long)Row * Groups / Rows);
    return QStringLiteral("Участок %1 %2").arg(QString::fromUtf16(Names[G % 5])).arg(G + 1, 2, 10, QLatin1Char('0'));
}

// Which rows the cases read: names and amounts that repeat heavily (997 names, 13 operations, 101
// prices, 7 quantities), or data as real pay is (BENCH_DATA=distinct): a name from a list of 6 000
// workers, one of 2 000 operations, a quantity from 1 to 999 and a price in kopecks from 0,01 to
// 99 999,99, each drawn by a hash of the row, so that nearly every amount is new.
bool GDistinct = false;

std::uint64_t Mix(std::uint64_t X) {
    X += 0x9E3779B97F4A7C15ull;
    X = (X ^ (X >> 30)) * 0xBF58476D1CE4E5B9ull;
    X = (X ^ (X >> 27)) * 0x94D049BB133111EBull;
    return X ^ (X >> 31);
}

// A worker of a list of 6 000: 60 surnames, 20 first names, 5 patronymics.
String DistinctName(int N) {
    static const char16_t* const Surnames[] = {
        u"Иванов", u"Петров", u"Сидоров", u"Кузнецов", u"Смирнов", u"Попов", u"Васильев", u"Соколов", u"Михайлов",
        u"Новиков", u"Фёдоров", u"Морозов", u"Волков", u"Алексеев", u"Лебедев", u"Семёнов", u"Егоров", u"Павлов",
        u"Козлов", u"Степанов", u"Николаев", u"Орлов", u"Андреев", u"Макаров", u"Никитин", u"Захаров", u"Зайцев",
        u"Соловьёв", u"Борисов", u"Яковлев", u"Григорьев", u"Романов", u"Воробьёв", u"Сергеев", u"Кузьмин",
        u"Фролов", u"Александров", u"Дмитриев", u"Королёв", u"Гусев", u"Киселёв", u"Ильин", u"Максимов",
        u"Поляков", u"Сорокин", u"Виноградов", u"Ковалёв", u"Белов", u"Медведев", u"Антонов", u"Тарасов",
        u"Жуков", u"Баранов", u"Филиппов", u"Комаров", u"Давыдов", u"Беляев", u"Герасимов", u"Богданов", u"Осипов"};
    static const char16_t* const Names[] = {u"Андрей", u"Борис", u"Виктор", u"Глеб", u"Денис", u"Евгений", u"Иван",
                                            u"Кирилл", u"Лев", u"Михаил", u"Никита", u"Олег", u"Павел", u"Роман",
                                            u"Сергей", u"Тимур", u"Фёдор", u"Юрий", u"Яков", u"Степан"};
    static const char16_t* const Patronymics[] = {u"Петрович", u"Иванович", u"Сергеевич", u"Алексеевич", u"Николаевич"};
    return QString::fromUtf16(Surnames[N % 60]) + u' ' + QString::fromUtf16(Names[N / 60 % 20]) + u' ' +
           QString::fromUtf16(Patronymics[N / 1200 % 5]);
}

// The values of row i (0-based) of Rows, whichever source holds or computes them.
String RowName(int i) {
    if (GDistinct) return DistinctName(int(Mix(i) % 6000));
    return QStringLiteral("Рабочий Пётр №%1").arg(i % 997 + 1);
}
String RowOper(int i) {
    if (GDistinct) return QStringLiteral("Операция %1").arg(Mix(i ^ 0x5A5A5A) % 2000 + 1);
    return QStringLiteral("Операция %1").arg(i % 13);
}
int RowQty(int i) { return GDistinct ? int(Mix(i ^ 0x3C3C3C) % 999 + 1) : i % 7 + 1; }
double RowPrice(int i) { return GDistinct ? double(Mix(i ^ 0x7E7E7E) % 9999999 + 1) / 100 : (i % 101) * 1.25 + 10; }

void DefineFields(TDataSet* Data) {
    Data->FieldDefs()->Add(QStringLiteral("ID"), ftInteger);
    Data->FieldDefs()->Add(QStringLiteral("SHOP"), ftString, 40);
    Data->FieldDefs()->Add(QStringLiteral("NAME"), ftString, 40);
    Data->FieldDefs()->Add(QStringLiteral("OPER"), ftString, 20);
    Data->FieldDefs()->Add(QStringLiteral("QTY"), ftInteger);
    const char* Price = std::getenv("BENCH_PRICE");
    Data->FieldDefs()->Add(QStringLiteral("PRICE"), Price && std::strcmp(Price, "currency") == 0 ? ftCurrency : ftFloat);
}

// The rows in the grid library's in-memory table, which appends in constant time (a million rows
// are a few seconds' work, and about 380 MB).
TDataSet* MakeTable(TComponent* Owner, int Rows) {
    auto Data = New<TMemTableVz>(Owner);
    DefineFields(Data);
    Data->CreateDataSet();
    Data->DisableControls();
    TFields* F = Data->Fields();
    for (int i = 0; i < Rows; ++i) {
        Data->Append();
        F->Fields(0)->SetAsInteger(i + 1);
        F->Fields(1)->SetAsString(GroupKey(i, Rows));
        F->Fields(2)->SetAsString(RowName(i));
        F->Fields(3)->SetAsString(RowOper(i));
        F->Fields(4)->SetAsInteger(RowQty(i));
        F->Fields(5)->SetAsFloat(RowPrice(i));
        Data->Post();
    }
    Data->EnableControls();
    Data->First();
    return Data;
}

// The rows every case reads: computed as they are read, or with BENCH_ROWS=table held in the
// in-memory table (whose own memory then stands under every case's peak).
TDataSet* MakeData(TComponent* Owner, int Rows) {
    if (const char* S = std::getenv("BENCH_ROWS"); S && std::strcmp(S, "table") == 0) return MakeTable(Owner, Rows);
    auto Data = New<TComputedDataSet>(Owner);
    DefineFields(Data);
    Data->OpenRows(Rows, [Rows](int FieldNo, int i) -> Variant {
        switch (FieldNo) {
            case 1: return i + 1;
            case 2: return GroupKey(i, Rows);
            case 3: return RowName(i);
            case 4: return RowOper(i);
            case 5: return RowQty(i);
            case 6: return RowPrice(i);
            default: return Variant();
        }
    });
    Data->First();
    return Data;
}

struct Result {
    double Seconds = 0;
    double Cpu = 0;  // processor seconds of the same stretch
    int Pages = 0;
    long long Bytes = 0;  // the page stream or the PDF file
    char Total[64] = {};
    // The printed texts with the points they are placed by (page, x, y in pixels of 96 an inch),
    // summed over a hash of each: the same pages give the same figure in any order of drawing.
    std::uint64_t Texts = 0;
    long long TextCount = 0;
};

// One printed text's share of Result::Texts; BENCH_LIST_TEXTS=<page> lists that page's texts on
// standard error as they are summed, to find where two checksums part.
std::uint64_t TextHash(int Page, int X, int Y, const String& Text) {
    static const int Listed = std::getenv("BENCH_LIST_TEXTS") ? std::atoi(std::getenv("BENCH_LIST_TEXTS")) : 0;
    if (Page == Listed) std::fprintf(stderr, "%d %d %s\n", X, Y, Text.toUtf8().constData());
    std::uint64_t h = 1469598103934665603ull;
    auto Add = [&h](std::uint64_t V) { h = (h ^ V) * 1099511628211ull; };
    Add(std::uint64_t(Page));
    Add(std::uint64_t(std::uint32_t(X)));
    Add(std::uint64_t(std::uint32_t(Y)));
    for (const QChar C : Text) Add(C.unicode());
    return Mix(h);
}

// The texts of the stored pages, after the timing: each text record by its reference point (the
// left edge of a text aligned left, the right edge of one aligned right).
void SumPageTexts(TRpPageList* Pages, Result& R) {
    for (int i = 1; i <= Pages->PageCount(); ++i) {
        std::optional<QByteArray> B = Pages->GetPage(i);
        if (!B) continue;
        EnumEnhMetaFile(*B, [&](const TEnhMetaRecord& Rec) {
            TEnhMetaText T;
            if (Rec.Type == EMR_EXTTEXTOUTW && DecodeExtTextOutW(Rec, T)) {
                R.Texts += TextHash(i, T.Reference.X, T.Reference.Y, T.Text);
                ++R.TextCount;
            }
            return true;
        });
    }
}

// ---- ours ----------------------------------------------------------------------------------------

// The grand total as the summary band printed it.
struct OurReport {
    TRpReport* Report;
    std::shared_ptr<String> Grand;
};

OurReport MakeReport(TComponent* Root, TDataSet* Data, bool Compressed = false) {
    auto Report = New<TRpReport>(Root);
    Report->SetUnits(Native);
    if (Compressed) Report->Options.Include(Compression);
    TRpPage* Pg = Report->Page();
    Pg->SetPaperSize(Custom);
    Pg->SetUnits(Native);
    Pg->SetWidth(PageW);
    Pg->SetLength(PageH);
    for (auto Set : {&TRpPage::SetLeftMargin, &TRpPage::SetRightMargin, &TRpPage::SetTopMargin,
                     &TRpPage::SetBottomMargin})
        (Pg->*Set)(Margin);
    Report->SetDataSet(Data);
    auto Place = [](TRpPrintable* P, int Left, int Width) {
        P->Size()->SetUnits(Native);
        P->Size()->SetLeft(Left);
        P->Size()->SetTop(0);
        P->Size()->SetWidth(Width);
        P->Size()->SetHeight(40);
    };
    auto Band = [&](TRpBandType T) {
        TRpBand* B = Report->CreateBand(T);
        B->SetNativeHeight(BandH);
        return B;
    };
    auto Expr = [&](TRpCustomBand* B, const QString& E, int Left, int Width, bool Right = false,
                    const char* Mask = nullptr) {
        auto X = New<TRpExpr>(Root);
        X->SetParent(B);
        Place(X, Left, Width);
        X->SetExpression(E);
        if (Right) X->SetAlignment(taRightJustify);
        if (Mask) X->SetMask(QString::fromLatin1(Mask));
        return X;
    };
    Expr(Band(rbPageHeader), QStringLiteral("'Выработка по участкам'"), 0, 1900);
    auto G = New<TRpGroup>(Root);
    G->SetParent(Report);
    G->SetNativeHeight(BandH);
    G->SetExpression(QStringLiteral("SHOP"));
    Expr(G, QStringLiteral("SHOP"), 0, 1900);
    TRpBand* D = Band(rbDetail);
    int c = 0;
    for (const char* F : {"ID", "NAME", "OPER"}) {
        auto T = New<TRpDBText>(Root);
        T->SetParent(D);
        Place(T, Columns[c].Left, Columns[c].Width);
        if (Columns[c].Right) T->SetAlignment(taRightJustify);
        T->SetDataSet(Data);
        T->SetDataField(QString::fromLatin1(F));
        ++c;
    }
    Expr(D, QStringLiteral("QTY"), Columns[3].Left, Columns[3].Width, true);
    Expr(D, QStringLiteral("PRICE"), Columns[4].Left, Columns[4].Width, true, Money);
    Expr(D, QStringLiteral("QTY*PRICE"), Columns[5].Left, Columns[5].Width, true, Money);
    TRpBand* Foot = Band(rbGroupFooter);
    Expr(Foot, QStringLiteral("'Итого по участку'"), 0, 1000);
    Expr(Foot, QStringLiteral("SUM(QTY*PRICE)"), Columns[5].Left, Columns[5].Width, true, Money)
        ->SetResetAfterPrint(true);
    G->SetFooterBand(Foot);
    TRpBand* Summary = Band(rbSummary);
    Expr(Summary, QStringLiteral("'Всего'"), 0, 1000);
    auto Grand = std::make_shared<String>();
    Expr(Summary, QStringLiteral("SUM(QTY*PRICE)"), Columns[5].Left, Columns[5].Width, true, Money)->OnPrint =
        [Grand](TObject*, String& V) { *Grand = V; };
    Expr(Band(rbPageFooter), QStringLiteral("'Страница '+STR(PAGENUMBER)"), 0, 1900, true);
    return {Report, Grand};
}

void CopyTotal(Result& R, const String& S) { std::snprintf(R.Total, sizeof R.Total, "%s", S.toUtf8().constData()); }

// The first text a process measures loads the font database and the font; every case pays that
// before its clock starts, so that no case's figure holds it.
void WarmTextShaping() {
    TMeasureDC DC{96};
    TOwned<TFont> F = NewOwned<TFont>();
    DC.SelectFont(F->LogFont());
    (void)DC.GetTextExtent(QStringLiteral("Итого 0,00"));
}

Result OursGenerate(int Rows, bool Compressed) {
    Result R;
    TOwned<TComponent> Root = NewOwned<TComponent>(nullptr);
    TDataSet* Data = MakeData(Root.get(), Rows);
    OurReport O = MakeReport(Root.get(), Data, Compressed);
    WarmTextShaping();
    auto t0 = Clock::now();
    const double c0 = CpuSeconds();
    O.Report->Prepare();
    R.Seconds = Seconds(t0, Clock::now());
    R.Cpu = CpuSeconds() - c0;
    TRpPrinter* P = O.Report->RpPrinter();
    R.Pages = P->PageList()->PageCount();
    R.Bytes = P->PageList()->Stream() ? P->PageList()->Stream()->Size() : 0;
    if (const char* D = std::getenv("BENCH_DUMP_PAGE"); D && *D) {
        std::optional<QByteArray> B = P->PageList()->GetPage(2);
        QFile Out(QString::fromLocal8Bit(D));
        if (B && Out.open(QIODevice::WriteOnly)) Out.write(*B);
    }
    if (const char* D = std::getenv("BENCH_DUMP_FILE"); D && *D && P->PageList()->Stream()) {
        TRpStream* S = P->PageList()->Stream();
        const Int64 Was = S->Position();
        QByteArray All(qsizetype(S->Size()), 0);
        S->SetPosition(0);
        S->ReadBuffer(All.data(), Integer(All.size()));
        S->SetPosition(Was);
        QFile Out(QString::fromLocal8Bit(D));
        if (Out.open(QIODevice::WriteOnly)) Out.write(All);
    }
    CopyTotal(R, *O.Grand);
    SumPageTexts(P->PageList(), R);
    return R;
}

Result OursPdf(int Rows) {
    Result R;
    TOwned<TComponent> Root = NewOwned<TComponent>(nullptr);
    TDataSet* Data = MakeData(Root.get(), Rows);
    OurReport O = MakeReport(Root.get(), Data);
    const QString File = QDir::temp().filePath(QStringLiteral("bench_report_%1.pdf").arg(getpid()));
    WarmTextShaping();
    auto t0 = Clock::now();
    const double c0 = CpuSeconds();
    {
        TOwned<TRpPDFDocumentFilter> F = NewOwned<TRpPDFDocumentFilter>(File);
        O.Report->ExportToFilter(F.get());
    }
    R.Seconds = Seconds(t0, Clock::now());
    R.Cpu = CpuSeconds() - c0;
    R.Pages = O.Report->PageNumber();
    R.Bytes = QFile(File).size();
    CopyTotal(R, *O.Grand);
    if (const char* Keep = std::getenv("BENCH_KEEP_PDF"); Keep && *Keep) {
        QFile::remove(QString::fromLocal8Bit(Keep));
        QFile::rename(File, QString::fromLocal8Bit(Keep));
    }
    QFile::remove(File);
    return R;
}

Result OursQtPrinter(int Rows) {
    Result R;
    TOwned<TComponent> Root = NewOwned<TComponent>(nullptr);
    TDataSet* Data = MakeData(Root.get(), Rows);
    OurReport O = MakeReport(Root.get(), Data);
    const QString File = QDir::temp().filePath(QStringLiteral("bench_report_qt_%1.pdf").arg(getpid()));
    WarmTextShaping();
    auto t0 = Clock::now();
    const double c0 = CpuSeconds();
    O.Report->Prepare();
    TRpPrinter* P = O.Report->RpPrinter();
    SetPrinter(nullptr);
    P->SetPrinterIndex(P->Printers()->IndexOf(PdfFilePrinterName()));
    P->PrinterObject()->SetFileName(File);
    P->Print();
    R.Seconds = Seconds(t0, Clock::now());
    R.Cpu = CpuSeconds() - c0;
    R.Pages = P->PageList()->PageCount();
    R.Bytes = QFile(File).size();
    CopyTotal(R, *O.Grand);
    QFile::remove(File);
    return R;
}

// ---- the hand-written limit ----------------------------------------------------------------------

// A sum of whole cents through a money mask.
String Cents(const String& Mask, long long C) { return FormatFloat(Mask, Extended(C) / 100); }

// A positioned text of a page: the x of its left edge and the y of its top, in tenths of a mm.
struct PlacedText {
    int X, Y;
    String Text;
    double Anchor;  // the edge the text is placed by: its left, or its right when aligned right
};
// A finished page is packed into one block, as a page file holds it: per text its x, y, anchor,
// length and UTF-16 characters. Held as a vector of strings, a million rows' texts would cost the
// limit six million allocations and most of a gigabyte, which no page store pays.
using Page = QByteArray;
struct PackedHead {
    int X, Y;
    double Anchor;
    int Length;
};
void Pack(const std::vector<PlacedText>& Texts, Page& Into) {
    qsizetype Size = 0;
    for (const PlacedText& T : Texts) Size += qsizetype(sizeof(PackedHead)) + T.Text.size() * 2;
    Into.resize(Size);
    char* At = Into.data();
    for (const PlacedText& T : Texts) {
        const PackedHead H{T.X, T.Y, T.Anchor, int(T.Text.size())};
        std::memcpy(At, &H, sizeof H);
        std::memcpy(At + sizeof H, T.Text.utf16(), size_t(H.Length) * 2);
        At += sizeof H + size_t(H.Length) * 2;
    }
}
// Calls Fn(X, Y, Anchor, Text) for each text of a packed page, its text a view into the page.
template <class F> void ForEachText(const Page& P, F&& Fn) {
    const char* At = P.constData();
    const char* End = At + P.size();
    while (At < End) {
        PackedHead H;
        std::memcpy(&H, At, sizeof H);
        Fn(H.X, H.Y, H.Anchor, QStringView(reinterpret_cast<const char16_t*>(At + sizeof H), H.Length));
        At += sizeof H + size_t(H.Length) * 2;
    }
}

struct Limit {
    TMeasureDC DC{96};
    int Ascent = 0;
    std::vector<Page> Pages;
    std::vector<PlacedText> Current;
    int Y = 0;
    // Money in whole cents: a sum that drifts by a rounding shows in the checksum.
    long long TotalCents = 0, GroupCents = 0;
    // Every text placed is measured, as the engine measures its auto-sized texts; a text measured
    // once is known by its width (one font, no bound on the cache).
    QHash<String, int> Widths;
    // The tighter limit: a number (digits, blanks, signs, separators) is measured as its
    // characters' advances added up, as the engine measures numbers, and never cached.
    bool NumbersByAdvances = false;
    std::array<qreal, 256> Advance{};
    static bool NumberChar(char16_t C) {
        return (C >= u'0' && C <= u'9') || C == u' ' || C == 0xA0 || C == u',' || C == u'.' || C == u'-' || C == u'+' ||
               C == u'%' || C == u'/' || C == u':';
    }

    explicit Limit(bool Numbers = false) : NumbersByAdvances(Numbers) {
        TOwned<TFont> F = NewOwned<TFont>();
        DC.SelectFont(F->LogFont());
        TTextMetric TM;
        DC.GetTextMetrics(TM);
        Ascent = TM.tmAscent;
        for (char16_t C = 0; C < 256; ++C)
            if (NumberChar(C)) Advance[C] = DC.FontMetrics().horizontalAdvance(QChar(C));
    }
    // Screen pixels at 96 dpi to tenths of a mm.
    int Measure(const String& S) {
        if (NumbersByAdvances && !S.isEmpty() &&
            std::all_of(S.begin(), S.end(), [](QChar C) { return NumberChar(C.unicode()); })) {
            qreal Sum = 0;
            for (const QChar C : S) Sum += Advance[C.unicode()];
            return int((long long)std::lround(Sum) * 254 / 96);
        }
        auto It = Widths.constFind(S);
        if (It == Widths.constEnd()) It = Widths.insert(S, DC.GetTextExtent(S).cx + 1);
        return int((long long)(*It - 1) * 254 / 96);
    }
    void Put(const Column& C, int Top, const String& S) {
        const int W = Measure(S);
        // The engine lays a text's box out in whole screen pixels: a text aligned right is placed
        // by its column's left edge and width, each taken to the pixel (and back to tenths of a
        // millimetre), as its fitted box moves with each record; one aligned left keeps its
        // column's left edge as it was given (its box's left stays on the pixel it shows).
        auto Snap = [](int V) { return double(std::lround(V * 96.0 / 254)) * 254 / 96; };
        Current.push_back({C.Right ? C.Left + C.Width - W : C.Left, Top, S,
                           C.Right ? Snap(C.Left) + Snap(C.Width) : double(C.Left)});
    }
    void Header() { Put({0, 1900, false}, Y, QStringLiteral("Выработка по участкам")), Y += BandH; }
    void Footer() {
        const String S = QStringLiteral("Страница ") + QString::number(Pages.size() + 1);
        Put({0, 1900, true}, PageH - 2 * Margin - BandH, S);
        Pages.emplace_back();
        Pack(Current, Pages.back());
        Current.clear();
        Y = 0;
    }
    // Room for a band above the page footer, opening a new page when there is none.
    void Room() {
        if (Y + BandH > PageH - 2 * Margin - BandH) {
            Footer();
            Header();
        }
    }

    // Kept out of line, so that a profiler can count its instructions alone (--toggle-collect).
    [[gnu::noinline]] void Run(TDataSet* Data) {
        TField* Id = Data->FieldByName(QStringLiteral("ID"));
        TField* Shop = Data->FieldByName(QStringLiteral("SHOP"));
        TField* Name = Data->FieldByName(QStringLiteral("NAME"));
        TField* Oper = Data->FieldByName(QStringLiteral("OPER"));
        TField* Qty = Data->FieldByName(QStringLiteral("QTY"));
        TField* Price = Data->FieldByName(QStringLiteral("PRICE"));
        const String M = QString::fromLatin1(Money);
        Header();
        String Key;
        bool First = true;
        const Column Wide{0, 1900, false};
        auto GroupFooter = [&] {
            Room();
            Put(Wide, Y, QStringLiteral("Итого по участку"));
            Put(Columns[5], Y, Cents(M, GroupCents));
            Y += BandH;
            GroupCents = 0;
        };
        for (Data->First(); !Data->Eof(); Data->Next()) {
            const String K = Shop->AsString();
            if (First || K != Key) {
                if (!First) GroupFooter();
                First = false;
                Key = K;
                Room();
                Put(Wide, Y, K);
                Y += BandH;
            }
            Room();
            const int q = Qty->AsInteger();
            const double p = Price->AsFloat();
            const double a = q * p;
            Put(Columns[0], Y, Id->AsString());
            Put(Columns[1], Y, Name->AsString());
            Put(Columns[2], Y, Oper->AsString());
            Put(Columns[3], Y, QString::number(q));
            Put(Columns[4], Y, FormatFloat(M, p));
            Put(Columns[5], Y, FormatFloat(M, a));
            const long long c = std::llround(a * 100);
            GroupCents += c;
            TotalCents += c;
            Y += BandH;
        }
        if (!First) GroupFooter();
        Room();
        Put(Wide, Y, QStringLiteral("Всего"));
        Put(Columns[5], Y, Cents(M, TotalCents));
        Y += BandH;
        Footer();
    }

    // The pages as a PDF: one code-page (1251) font with its widths, a content stream per page.
    long long WritePdf(const QString& FileName) {
        QFile F(FileName);
        if (!F.open(QIODevice::WriteOnly)) return -1;
        std::vector<long long> Offsets;
        long long At = 0;
        QByteArray Buf;
        auto Flush = [&] {
            F.write(Buf);
            At += Buf.size();
            Buf.clear();
        };
        auto Obj = [&] {
            Offsets.push_back(At + Buf.size());
            Buf += QByteArray::number(qsizetype(Offsets.size())) + " 0 obj\n";
        };
        Buf += "%PDF-1.4\n";
        const int NPages = int(Pages.size());
        // 1 catalog, 2 page tree, 3 font, then a page and its content for each page.
        Obj();
        Buf += "<< /Type /Catalog /Pages 2 0 R >>\nendobj\n";
        Obj();
        Buf += "<< /Type /Pages /Count " + QByteArray::number(NPages) + " /Kids [";
        for (int i = 0; i < NPages; ++i) Buf += ' ' + QByteArray::number(4 + 2 * i) + " 0 R";
        Buf += " ] >>\nendobj\n";
        Obj();
        // The font our export names: Arial over code page 1251, its upper half by glyph names.
        Buf += "<< /Type /Font /Subtype /TrueType /BaseFont /Arial /FirstChar 32 /LastChar 255 /Widths [";
        for (int c = 32; c < 256; ++c)
            Buf += ' ' + QByteArray::number(
                             DC.GetTextExtent(QString(CodePageByteToChar((unsigned char)c, 1251))).cx * 75);
        Buf += " ] /Encoding << /Type /Encoding /BaseEncoding /WinAnsiEncoding /Differences [ 128";
        for (int c = 128; c < 256; ++c) {
            const char* Glyph = PDFGlyphName(CodePageByteToChar((unsigned char)c, 1251).unicode());
            Buf += " /" + QByteArray(Glyph && *Glyph ? Glyph : ".notdef");
        }
        Buf += " ] >> >>\nendobj\n";
        const double K = 72.0 / 254;
        for (int i = 0; i < NPages; ++i) {
            QByteArray S;
            ForEachText(Pages[size_t(i)], [&](int X, int Y, double, QStringView Text) {
                const double x = (Margin + X) * K, y = (PageH - Margin - Y) * K - Ascent * 0.75;
                S += "BT /F1 10 Tf " + QByteArray::number(x, 'f', 2) + ' ' + QByteArray::number(y, 'f', 2) + " Td (";
                for (char c : StringToCodePage(Text.toString(), 1251)) {
                    if (c == '(' || c == ')' || c == '\\') S += '\\';
                    S += c;
                }
                S += ") Tj ET\n";
            });
            Obj();
            Buf += "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595.28 841.89] /Resources << /Font << /F1 3 0 R >> >> "
                   "/Contents " +
                   QByteArray::number(5 + 2 * i) + " 0 R >>\nendobj\n";
            Obj();
            Buf += "<< /Length " + QByteArray::number(S.size()) + " >>\nstream\n" + S + "\nendstream\nendobj\n";
            if (Buf.size() > (1 << 20)) Flush();
        }
        const long long Xref = At + Buf.size();
        Buf += "xref\n0 " + QByteArray::number(qsizetype(Offsets.size() + 1)) + "\n0000000000 65535 f \n";
        char Entry[24];
        for (long long O : Offsets) {
            std::snprintf(Entry, sizeof Entry, "%010lld 00000 n \n", O);
            Buf += Entry;
        }
        Buf += "trailer\n<< /Size " + QByteArray::number(qsizetype(Offsets.size() + 1)) +
               " /Root 1 0 R >>\nstartxref\n" + QByteArray::number(Xref) + "\n%%EOF\n";
        Flush();
        return At;
    }
};

Result LimitRun(int Rows, bool Pdf, bool Numbers) {
    Result R;
    TOwned<TComponent> Root = NewOwned<TComponent>(nullptr);
    TDataSet* Data = MakeData(Root.get(), Rows);
    const QString File = QDir::temp().filePath(QStringLiteral("bench_report_limit_%1.pdf").arg(getpid()));
    WarmTextShaping();
    Limit L(Numbers);
    auto t0 = Clock::now();
    const double c0 = CpuSeconds();
    L.Run(Data);
    if (Pdf) R.Bytes = L.WritePdf(File);
    R.Seconds = Seconds(t0, Clock::now());
    R.Cpu = CpuSeconds() - c0;
    R.Pages = int(L.Pages.size());
    if (!Pdf) {
        long long Held = 0;
        for (const Page& P : L.Pages) Held += P.size();
        R.Bytes = Held;
    }
    CopyTotal(R, Cents(QString::fromLatin1(Money), L.TotalCents));
    // The engine's points: tenths of a millimetre from the page's corner at 96 pixels an inch.
    auto Pixel = [](double Native) { return int(Round((Margin + Native) * 96.0L / 254)); };
    for (size_t p = 0; p < L.Pages.size(); ++p)
        ForEachText(L.Pages[p], [&](int, int Y, double Anchor, QStringView Text) {
            R.Texts += TextHash(int(p) + 1, Pixel(Anchor), Pixel(Y), Text.toString());
            ++R.TextCount;
        });
    if (const char* Keep = std::getenv("BENCH_KEEP_LIMIT_PDF"); Keep && *Keep && Pdf) {
        QFile::remove(QString::fromLocal8Bit(Keep));
        QFile::rename(File, QString::fromLocal8Bit(Keep));
    }
    QFile::remove(File);
    return R;
}

// The rows made and nothing else: the memory every case starts from.
Result RowsOnly(int Rows) {
    Result R;
    TOwned<TComponent> Root = NewOwned<TComponent>(nullptr);
    auto t0 = Clock::now();
    const double c0 = CpuSeconds();
    TDataSet* Data = MakeData(Root.get(), Rows);
    R.Seconds = Seconds(t0, Clock::now());
    R.Cpu = CpuSeconds() - c0;
    CopyTotal(R, QString::number(Data->RecordCount()) + QStringLiteral(" rows"));
    return R;
}

// ---- running the cases ---------------------------------------------------------------------------

enum Case { cOursGenerate, cOursGenerateCompressed, cOursPdf, cOursQt, cLimitGenerate, cLimitCached, cLimitPdf, cRowsOnly };
const char* const CaseNames[] = {"ours: generate pages", "ours: generate, compressed", "ours: generate + PDF",
                                 "ours: pages via Qt PDF printer", "limit: generate pages", "limit, all texts cached",
                                 "limit: generate + PDF", "the rows alone (every case's base)"};
const char* const BytesNames[] = {"page file", "page file", "PDF", "PDF", "held", "held", "PDF", "none"};
const char* const CaseKeys[] = {"gen", "genz", "pdf", "qt", "limit", "limitc", "limitpdf", "rows"};

// Whether BENCH_CASES (a comma-separated list of case keys) asks for the case; all when unset.
bool Wanted(Case C) {
    const char* Cases = std::getenv("BENCH_CASES");
    if (!Cases || !*Cases) return true;
    for (const QString& K : QString::fromLatin1(Cases).split(QLatin1Char(',')))
        if (K.trimmed() == QLatin1String(CaseKeys[C])) return true;
    return false;
}

// Runs one case in a child process; its result comes back through a pipe.
Result Run(Case C, int Rows) {
    switch (C) {
        case cOursGenerate: return OursGenerate(Rows, false);
        case cOursGenerateCompressed: return OursGenerate(Rows, true);
        case cOursPdf: return OursPdf(Rows);
        case cOursQt: return OursQtPrinter(Rows);
        case cLimitGenerate: return LimitRun(Rows, false, true);
        case cLimitCached: return LimitRun(Rows, false, false);
        case cLimitPdf: return LimitRun(Rows, true, true);
        case cRowsOnly: return RowsOnly(Rows);
    }
    return Result();
}

bool RunCase(Case C, int Rows, int argc, char** argv, Result& R, long& PeakKb) {
    // BENCH_INPROCESS=1 runs one case without a child, so that a heap profiler sees it.
    if (const char* In = std::getenv("BENCH_INPROCESS"); In && *In == '1') {
        Application->Initialize(argc, argv);
        R = Run(C, Rows);
        DoneApplication();
        rusage U{};
        getrusage(RUSAGE_SELF, &U);
        PeakKb = U.ru_maxrss;
        return true;
    }
    return bench::InChild(
        R,
        [&] {
            Application->Initialize(argc, argv);
            Result Out = Run(C, Rows);
            DoneApplication();
            return Out;
        },
        &PeakKb);
}

}  // namespace

int main(int argc, char** argv) {
    bench::UseOffscreen(true);
    std::vector<int> RowCounts;
    for (int i = 1; i < argc; ++i) RowCounts.push_back(std::atoi(argv[i]));
    if (RowCounts.empty()) RowCounts = {20000, 100000};
    int Failed = 0;
    const int Runs = std::max(1, std::atoi(bench::Env("BENCH_RUNS", "1").c_str()));
    const char* DataKind = std::getenv("BENCH_DATA");
    std::vector<bool> Kinds;
    if (!DataKind || !*DataKind || std::strcmp(DataKind, "repeating") == 0) Kinds.push_back(false);
    if (!DataKind || !*DataKind || std::strcmp(DataKind, "distinct") == 0) Kinds.push_back(true);
    for (int Rows : RowCounts) {
        for (bool Distinct : Kinds) {
            GDistinct = Distinct;
            std::printf("\n%d rows, %s%s\n", Rows,
                        Distinct ? "distinct data (6 000 names, amounts from a wide range)" : "repeating data (997 names, 101 prices)",
                        Runs > 1 ? (", medians of " + std::to_string(Runs) + " runs taking turns").c_str() : "");
            const double LoadBefore = bench::LoadAverage();
            std::printf("%-32s %9s %8s %7s %9s %10s %14s %8s  %-26s %s\n", "", "seconds", "cpu s", "pages", "pages/s",
                        "peak MB", "bytes", "B/page", "texts, their checksum", "grand total");
            std::uint64_t OurTexts = 0, LimitTexts = 0;
            double LimitGen = 0, LimitPdf = 0, OurGen = 0, OurPdf = 0, LimitCached = 0;
            double LimitGenCpu = 0, LimitPdfCpu = 0, OurGenCpu = 0, OurPdfCpu = 0, LimitCachedCpu = 0;
            // BENCH_RUNS rounds, the cases taking turns within each, so that a stretch of load from
            // elsewhere falls on every case alike; a case's line gives its medians.
            const Case Order[] = {cRowsOnly, cOursGenerate, cOursGenerateCompressed, cOursPdf, cOursQt, cLimitGenerate,
                                  cLimitCached, cLimitPdf};
            std::vector<std::vector<Result>> Done(std::size(Order));
            std::vector<long> Peaks(std::size(Order));
            std::vector<bool> Broken(std::size(Order));
            for (int Round = 0; Round < Runs; ++Round)
                for (size_t k = 0; k < std::size(Order); ++k) {
                    if (!Wanted(Order[k]) || Broken[k]) continue;
                    Result R;
                    long Peak = 0;
                    if (!RunCase(Order[k], Rows, 1, argv, R, Peak)) {
                        Broken[k] = true;
                        continue;
                    }
                    Peaks[k] = std::max(Peaks[k], Peak);
                    Done[k].push_back(R);
                }
            for (size_t k = 0; k < std::size(Order); ++k) {
                const Case C = Order[k];
                if (!Wanted(C)) continue;
                if (Broken[k]) {
                    std::printf("%-32s failed\n", CaseNames[C]);
                    ++Failed;
                    continue;
                }
                std::vector<double> Wall, Cpu;
                for (const Result& D : Done[k]) Wall.push_back(D.Seconds), Cpu.push_back(D.Cpu);
                Result R = Done[k].back();
                R.Seconds = bench::MedianOf(Wall);
                R.Cpu = bench::MedianOf(Cpu);
                const long Peak = Peaks[k];
                char Texts[40] = "";
                if (R.TextCount) std::snprintf(Texts, sizeof Texts, "%lld %016llx", R.TextCount, (unsigned long long)R.Texts);
                std::printf("%-32s %9.2f %8.2f %7d %9.0f %10.1f %14lld %8lld  %-26s %s (%s)\n", CaseNames[C], R.Seconds,
                            R.Cpu, R.Pages, R.Seconds > 0 ? R.Pages / R.Seconds : 0.0, Peak / 1024.0, R.Bytes,
                            R.Pages ? R.Bytes / R.Pages : 0, Texts, R.Total, BytesNames[C]);
                if (C == cOursGenerate) OurTexts = R.Texts;
                if (C == cLimitGenerate) LimitTexts = R.Texts;
                std::fflush(stdout);
                if (C == cOursGenerate) OurGen = R.Seconds, OurGenCpu = R.Cpu;
                if (C == cOursPdf) OurPdf = R.Seconds, OurPdfCpu = R.Cpu;
                if (C == cLimitGenerate) LimitGen = R.Seconds, LimitGenCpu = R.Cpu;
                if (C == cLimitCached) LimitCached = R.Seconds, LimitCachedCpu = R.Cpu;
                if (C == cLimitPdf) LimitPdf = R.Seconds, LimitPdfCpu = R.Cpu;
            }
            if (OurGen > 0 && LimitGen > 0 && OurPdf > 0 && LimitPdf > 0)
                std::printf("ratios to the limit: generate %.1fx, generate + PDF %.1fx (processor time %.1fx, %.1fx)\n",
                            OurGen / LimitGen, OurPdf / LimitPdf, OurGenCpu / LimitGenCpu, OurPdfCpu / LimitPdfCpu);
            else if (OurGen > 0 && LimitGen > 0)
                std::printf("ratio to the limit: generate %.2fx (processor time %.2fx)\n", OurGen / LimitGen, OurGenCpu / LimitGenCpu);
            if (OurGen > 0 && LimitCached > 0)
                std::printf("ratio to the limit with every text cached: generate %.2fx (processor time %.2fx)\n",
                            OurGen / LimitCached, OurGenCpu / LimitCachedCpu);
            if (OurTexts && LimitTexts)
                std::printf("printed texts and places: %s\n", OurTexts == LimitTexts ? "the same" : "DIFFER");
            std::printf("load average %.1f before, %.1f after\n", LoadBefore, bench::LoadAverage());
        }
    }
    return Failed ? 1 : 0;
}

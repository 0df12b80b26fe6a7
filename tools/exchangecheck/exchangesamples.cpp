// Writes every file format the client's exports produce into a folder, from realistic data, with
// the values each should hold beside them (expected.json), for check.py to open in the programs a
// user would open them with:
//   grid.csv, grid.xml (XML Spreadsheet), grid.rtf, grid.html (the clipboard's HTML table) and
//   grid-clipboard.txt (the Unicode tab text the grid's Copy puts on the clipboard) of a data grid
//   over an in-memory table: names (Cyrillic, quotes, semicolons, commas, tabs and line breaks
//   inside), dates, sums of money with decimals (negatives too), counts, empty values and a footer
//   row of the count and the totals;
//   report.xlsx, report.pdf, report.html (with its picture), report.rpx and report-doc.html (the
//   XML document's HTML) of a grouped report of several pages with a picture and totals.
//   exchangesamples <folder> [grid rows]
#include "grid/addons/clipboardexchangevz.h"
#include "grid/addons/dbgridexchangevz.h"
#include "grid/addons/rtfexportvz.h"
#include "grid/addons/textexportvz.h"
#include "grid/addons/xmlspreadsheetexpvz.h"
#include "grid/dbgrid/dbgridvz.h"
#include "grid/memtable/memtablevz.h"
#include "platform/db/datasource.h"
#include "platform/db/fields.h"
#include "platform/gui/clipbrd.h"
#include "platform/gui/forms.h"
#include "platform/gui/imaging.h"
#include "platform/rtl/dateutils.h"
#include "platform/rtl/sysutils.h"
#include "platform/testing/memdata.h"
#include "report/export/rppdffilt.h"
#include "report/export/rpwebfilter.h"
#include "report/export/rpxdocument.h"
#include "report/export/rpxlsxfilter.h"
#include "report/export/rpxmlfilter.h"
#include "report/rpdbtexts.h"
#include "report/rplabels.h"
#include "report/rpreport.h"
#include "report/rpshapes.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// A data grid of pay records over an in-memory table, as the client shows one: names (Cyrillic,
// quotes, semicolons, commas, tabs and line breaks inside), dates, sums of money with two decimals
// (negatives too) under the "#,##0.00" format, counts, empty values, and a footer row with the
// record count and the two totals.
struct TPayGrid {
    TOwned<TForm> Form = NewOwned<TForm>(nullptr);
    TMemTableVz* Table = nullptr;
    TDBGridVz* Grid = nullptr;
    std::vector<String> Titles{u"Фамилия И.О."_s, u"Дата"_s, u"Сумма, руб."_s, u"Кол-во"_s};
    // What was put in, and the texts it shows as, worked out here and not by the grid.
    std::vector<std::vector<Variant>> Values;
    std::vector<std::vector<String>> Texts;
    std::vector<String> FooterTexts;
    std::vector<QJsonValue> FooterValues;

    explicit TPayGrid(int Count) {
        Table = New<TMemTableVz>(Form.get());
        const char* Fields[] = {"FIO", "DAY", "SUMMA", "KOL"};
        Table->FieldDefs()->Add(u"FIO"_s, ftWideString, 80);
        Table->FieldDefs()->Add(u"DAY"_s, ftDate);
        Table->FieldDefs()->Add(u"SUMMA"_s, ftFloat);
        Table->FieldDefs()->Add(u"KOL"_s, ftInteger);
        Table->CreateDataSet();
        for (int C = 0; C < 4; ++C) Table->FieldByName(QString::fromLatin1(Fields[C]))->SetDisplayLabel(Titles[size_t(C)]);
        static_cast<TNumericField*>(Table->FieldByName(u"SUMMA"_s))->SetDisplayFormat(u"#,##0.00"_s);
        const char16_t* Names[] = {u"Иванов Иван Иванович", u"Петрова \"Мастер\"; цех №2", u"Сидоров, Пётр",
                                   u"Ω-участок\tсмена 2", u"Кузнецова Анна Сергеевна\r\nвторая строка",
                                   u"'Ёлкин' — бригадир\nночная смена", u"\"Цитата\" в начале", u"Ünal Çelik (Ø8 «М»)"};
        long long Cents = 0, Pieces = 0;
        for (int I = 0; I < Count; ++I) {
            const long long C = (I % 3 == 1 ? -1 : 1) * ((I * 123456LL) / 7 + 5);  // whole cents
            std::vector<Variant> Row{Variant(String::fromUtf16(Names[I % 8]) + u" "_s + String::number(I)),
                                     VarFromDateTime(EncodeDate(2026, 1 + I % 12, 1 + I % 28)), Variant(double(C) / 100),
                                     Variant(I * 3 - 100)};
            if (I % 11 == 5) Row[size_t(1 + I % 3)] = Variant::Null();
            Table->AppendRecord({Row[0], Row[1], Row[2], Row[3]});
            if (!VarIsNull(Row[2])) Cents += C;
            if (!VarIsNull(Row[3])) Pieces += I * 3 - 100;
            std::vector<String> Text;
            Text.push_back(Row[0].AsString());
            Text.push_back(VarIsNull(Row[1]) ? String() : FormatDateTime(u"dd.mm.yyyy"_s, Row[1].AsDateTime()));
            Text.push_back(VarIsNull(Row[2]) ? String() : FormatFloat(u"#,##0.00"_s, Row[2].AsExtended()));
            Text.push_back(VarIsNull(Row[3]) ? String() : Row[3].AsString());
            Values.push_back(Row);
            Texts.push_back(Text);
        }
        Table->First();
        auto* Source = New<TDataSource>(Form.get());
        Source->SetDataSet(Table);
        Grid = New<TDBGridVz>(Form.get());
        Grid->SetParent(Form.get());
        Grid->SetDataSource(Source);
        Grid->SetFooterRowCount(1);
        Grid->Columns()->Items(0)->Footer()->SetValueType(fvtCount);
        Grid->Columns()->Items(2)->Footer()->SetValueType(fvtSum);
        Grid->Columns()->Items(2)->Footer()->SetDisplayFormat(u"#,##0.00"_s);
        Grid->Columns()->Items(3)->Footer()->SetValueType(fvtSum);
        Grid->Columns()->Items(3)->Footer()->SetDisplayFormat(u"0"_s);
        // every other row shaded light yellow by the grid's cell event, as a program does it
        Grid->OnGetCellParams = [this](TObject*, TColumnVz*, TFont*, TColor& Background, TGridDrawState) {
            if (Table->RecNo() % 2 == 0) Background = TColor(0xCCFFFF);
        };
        FooterTexts = {String::number(Count), String(), FormatFloat(u"#,##0.00"_s, double(Cents) / 100),
                       String::number(Pieces)};
        FooterValues = {double(Count), QJsonValue(), double(Cents) / 100, double(Pieces)};
    }
    // The whole grid in a format, as the grid's export command writes it.
    void Export(TDBGridVzExport* E, const String& File) {
        TFileStream S(File, fmCreate);
        ExportGridToStream(E, Grid, &S, true);
    }
};

QJsonValue Typed(const Variant& V) {
    if (VarIsNull(V) || VarIsEmpty(V)) return QJsonValue();
    if (V.VType() == varDate) return FormatDateTime(u"yyyy-mm-dd"_s, V.AsDateTime());
    if (VarIsStr(V)) return V.AsString();
    return double(V.AsExtended());
}

void WriteJson(const String& File, const QJsonObject& O) {
    QFile F(File);
    if (!F.open(QIODevice::WriteOnly)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(File));
        std::exit(1);
    }
    F.write(QJsonDocument(O).toJson());
}

// The report: a title with a picture, one line per record (name, date, sum right-aligned), a
// group footer with the group's sum, the grand total, the page number.
struct TPayReport {
    TOwned<TComponent> Root = NewOwned<TComponent>(nullptr);
    TRpReport* Report = nullptr;
    TTestTableDataSet* Data = nullptr;
    QJsonArray Names, Sums;
    // The report's lines as a reader sees them, top down: each cell its kind ("text" or "number"),
    // its printed text and, for a number, its value.
    QJsonArray Lines;
    double Total = 0;
    static QJsonArray Text(const String& T) { return QJsonArray{u"text"_s, T}; }
    static QJsonArray Number(double V) { return QJsonArray{u"number"_s, FormatFloat(u"#,##0.00"_s, V), V}; }

    static void Place(TRpPrintable* P, int L, int T, int W, int H) {
        P->Size()->SetUnits(Native);
        P->Size()->SetLeft(L);
        P->Size()->SetTop(T);
        P->Size()->SetWidth(W);
        P->Size()->SetHeight(H);
    }
    TRpBand* Band(TRpBandType Type, int Height) {
        TRpBand* B = Report->CreateBand(Type);
        B->SetNativeHeight(Height);
        return B;
    }
    template <class T>
    T* Add(TRpCustomBand* B, const char* Name, int L, int W, int Column, TAlignment A = taLeftJustify) {
        T* P = New<T>(Root.get());
        P->SetName(QString::fromLatin1(Name));
        P->SetParent(B);
        Place(P, L, 0, W, 60);
        P->SetXLColumn(Column);
        P->SetAlignment(A);
        return P;
    }

    static inline const String Caption = u"Выработка за декабрь 2026 г. <цех> & «итоги»"_s;
    // The picture's box (300 x 150 tenths of a millimetre) in CSS pixels.
    static int BoxPixels(int Native) { return int(std::lround(Native * 96 / 254.0)); }

    explicit TPayReport(int Records) {
        Report = New<TRpReport>(Root.get());
        Report->SetUnits(Native);
        Report->Page()->SetUnits(Native);
        Report->Page()->SetPaperSize(A4);
        Data = New<TTestTableDataSet>(Root.get());
        Data->FieldDefs()->Add(u"SHOP"_s, ftString, 20);
        Data->FieldDefs()->Add(u"FIO"_s, ftString, 60);
        Data->FieldDefs()->Add(u"DAY"_s, ftDate);
        Data->FieldDefs()->Add(u"SUMMA"_s, ftFloat);
        Data->CreateDataSet();
        Lines.append(QJsonArray{Text(Caption)});
        long long Cents = 0;
        for (int I = 0; I < Records; ++I) {
            const String Fio = u"Рабочий «%1» №%2"_s.arg(I % 2 ? u"Пётр"_s : u"Анна"_s).arg(I + 1);
            // sums of every width, so that the right-aligned column shows whether its edge is straight
            const long long C = (I % 5 == 3 ? -1 : 1) * (I % 4 == 0 ? 750 + 100LL * I : I * 111111LL + 37);
            const double Sum = double(C) / 100;
            const String Shop = u"Цех %1"_s.arg(1 + I / 25);
            const TDateTime Day = EncodeDate(2026, 12, 1 + I % 28);
            Data->AppendRecord({Shop, Fio, VarFromDateTime(Day), Sum});
            if (I % 25 == 0) Lines.append(QJsonArray{Text(Shop)});
            Lines.append(QJsonArray{Text(Fio), Text(DateToStr(Day)), Number(Sum)});
            Names.append(Fio);
            Sums.append(Sum);
            Cents += C;
        }
        Total = double(Cents) / 100;
        Lines.append(QJsonArray{Text(u"Итого:"_s), Number(Total)});
        Data->First();
        Report->SetDataSet(Data);

        TRpBand* Title = Band(rbTitle, 500);
        auto* CaptionLabel = Add<TRpLabel>(Title, "Caption", 0, 1500, 1);
        CaptionLabel->SetCaption(Caption);
        auto* Logo = New<TRpImage>(Root.get());
        Logo->SetName(u"Logo"_s);
        Logo->SetParent(Title);
        Place(Logo, 1600, 0, 300, 150);
        Logo->SetStretch(true);
        TBitmap B;
        B.SetPixelFormat(pf24bit);
        B.SetSize(600, 300);  // larger than its box: the HTML must draw it at the box's size
        B.Canvas()->Brush()->SetColor(clRed);
        B.Canvas()->FillRect(TRect(0, 0, 600, 300));
        B.Canvas()->Brush()->SetColor(clBlue);
        B.Canvas()->FillRect(TRect(0, 0, 300, 150));
        Logo->Picture()->SetGraphic(&B);

        auto* Group = New<TRpGroup>(Root.get());
        Group->SetParent(Report);
        Group->SetExpression(u"SHOP"_s);
        Group->SetNativeHeight(80);
        auto* Shop = Add<TRpDBText>(Group, "ShopText", 0, 800, 1);
        Shop->SetDataSet(Data);
        Shop->SetDataField(u"SHOP"_s);
        TRpBand* Detail = Band(rbDetail, 70);
        auto* Fio = Add<TRpDBText>(Detail, "FioText", 0, 1000, 1);
        Fio->SetDataSet(Data);
        Fio->SetDataField(u"FIO"_s);
        auto* Day = Add<TRpDBText>(Detail, "DayText", 1050, 300, 2);
        Day->SetDataSet(Data);
        Day->SetDataField(u"DAY"_s);
        auto* Summa = Add<TRpDBText>(Detail, "SumText", 1400, 500, 3, taRightJustify);
        Summa->SetDataSet(Data);
        Summa->SetDataField(u"SUMMA"_s);
        Summa->SetMask(u"#,##0.00"_s);
        Summa->SetExportAs(exptNumeric);
        Summa->SetXLNumFormat(nfDec2);
        TRpBand* Footer = Band(rbSummary, 100);
        auto* Label = Add<TRpLabel>(Footer, "TotalLabel", 0, 1000, 1);
        Label->SetCaption(u"Итого:"_s);
        auto* TotalExpr = Add<TRpExpr>(Footer, "TotalExpr", 1400, 500, 3, taRightJustify);
        TotalExpr->SetExpression(u"SUM(SUMMA)"_s);
        TotalExpr->SetMask(u"#,##0.00"_s);
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    Application->Initialize(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: exchangesamples <folder> [grid rows]\n");
        return 2;
    }
    const String Dir = String::fromLocal8Bit(argv[1]);
    QDir().mkpath(Dir);
    const int GridRows = argc > 2 ? std::atoi(argv[2]) : 2000;
    auto At = [&](const char* Name) { return Dir + u'/' + String::fromLatin1(Name); };
    try {
        TPayGrid Grid(GridRows);
        Grid.Export(NewOwned<TDBGridVzExportAsCSV>().get(), At("grid.csv"));
        Grid.Export(NewOwned<TDBGridVzExportAsXMLSpreadsheet>().get(), At("grid.xml"));
        Grid.Export(NewOwned<TDBGridVzExportAsRTF>().get(), At("grid.rtf"));
        Grid.Export(NewOwned<TDBGridVzExportAsHTML>().get(), At("grid.html"));
        // the grid's Copy: the clipboard's Unicode tab text as another program reads it off
        CopyGridSelectionToClipboard(Grid.Grid, true);
        {
            QByteArray Tab = Clipboard()->GetAsHandle(CF_UNICODETEXT);
            QFile F(At("grid-clipboard.txt"));
            if (Tab.isEmpty() || !F.open(QIODevice::WriteOnly)) throw Exception(u"the grid's Copy put no text on the clipboard"_s);
            F.write(Tab);
        }

        QJsonObject Expected;
        Expected[u"titles"_s] = QJsonArray::fromStringList(QStringList(Grid.Titles.begin(), Grid.Titles.end()));
        QJsonArray Rows, Values;
        for (size_t R = 0; R < Grid.Texts.size(); ++R) {
            QJsonArray T, V;
            for (size_t C = 0; C < Grid.Titles.size(); ++C) {
                T.append(Grid.Texts[R][C]);
                V.append(Typed(Grid.Values[R][C]));
            }
            Rows.append(T);
            Values.append(V);
        }
        Expected[u"rows"_s] = Rows;
        Expected[u"values"_s] = Values;
        Expected[u"kinds"_s] = QJsonArray{u"String"_s, u"DateTime"_s, u"Number"_s, u"Number"_s};
        QJsonArray FooterT, FooterV;
        for (size_t C = 0; C < Grid.FooterTexts.size(); ++C) {
            FooterT.append(Grid.FooterTexts[C]);
            FooterV.append(Grid.FooterValues[C]);
        }
        Expected[u"footer"_s] = FooterT;
        Expected[u"footer_values"_s] = FooterV;

        TPayReport Pay(70);
        {
            auto F = NewOwned<TRpXLSXDocumentFilter>(At("report.xlsx"));
            Pay.Report->ExportToFilter(F.get());
        }
        {
            auto F = NewOwned<TRpPDFDocumentFilter>(At("report.pdf"));
            Pay.Report->ExportToFilter(F.get());
        }
        {
            auto F = NewOwned<TRpGHTMLDocumentFilter>(At("report.html"));
            Pay.Report->ExportToFilter(F.get());
        }
        {
            auto F = NewOwned<TRpXDocumentFilter>(At("report.rpx"));
            Pay.Report->ExportToFilter(F.get());
        }
        TOwned<TRpXDocument> Doc = NewOwned<TRpXDocument>(nullptr);
        Doc->LoadFromFile(At("report.rpx"));
        if (!Doc->DocumentLoaded()) throw Exception(u"the XML document did not load"_s);
        Doc->SaveAsHTMLFile(At("report-doc.html"));
        Doc->SaveToFile(At("report-resaved.rpx"));
        Doc->LoadFromFile(At("report-resaved.rpx"));
        Doc->SaveToFile(At("report-resaved2.rpx"));

        QJsonObject R;
        R[u"names"_s] = Pay.Names;
        R[u"sums"_s] = Pay.Sums;
        R[u"total"_s] = Pay.Total;
        R[u"title"_s] = TPayReport::Caption;
        R[u"lines"_s] = Pay.Lines;
        R[u"picture"_s] = QJsonArray{TPayReport::BoxPixels(300), TPayReport::BoxPixels(150)};
        Expected[u"report"_s] = R;
        WriteJson(At("expected.json"), Expected);
    } catch (const Exception& E) {
        std::fprintf(stderr, "exchangesamples: %s\n", qPrintable(E.Message()));
        return 1;
    }
    return 0;
}

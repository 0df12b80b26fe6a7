// Writes every file format the client's exports produce into a folder, from realistic data, with
// the values each should hold beside them (expected.json), for check.py to open in the programs a
// user would open them with:
//   grid.csv, grid.xml (XML Spreadsheet), grid.rtf, grid.html (the clipboard's HTML table) of a
//   grid of names (Cyrillic, quotes, semicolons, commas, tabs and line breaks inside), dates,
//   sums of money (negatives too), counts and empty values;
//   report.xlsx, report.pdf, report.html (with its picture), report.rpx and report-doc.html (the
//   XML document's HTML) of a grouped report of several pages with a picture and totals.
//   exchangesamples <folder> [grid rows]
#include "grid/addons/rtfexportvz.h"
#include "grid/addons/textexportvz.h"
#include "grid/addons/xmlspreadsheetexpvz.h"
#include "platform/db/fields.h"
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

#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// A grid of pay records as the exchange formats see it.
struct TPaySource : IGridExchangeSourceVz {
    std::vector<String> Titles{u"Фамилия И.О."_s, u"Дата"_s, u"Сумма, руб."_s, u"Кол-во"_s};
    std::vector<std::vector<Variant>> Values;
    std::vector<std::vector<String>> Texts;

    int ColCount() const override { return int(Titles.size()); }
    int RowCount() const override { return int(Values.size()); }
    bool HasTitles() const override { return true; }
    String Title(int Col) const override { return Titles[size_t(Col)]; }
    int ColumnWidth(int Col) const override { return Col == 0 ? 220 : 90; }
    String DisplayText(int Row, int Col) const override { return Texts[size_t(Row)][size_t(Col)]; }
    Variant Value(int Row, int Col) const override { return Values[size_t(Row)][size_t(Col)]; }
    // the sums' format (#,##0.00) and the counts' are plain digit formats: numbers in workbooks
    bool PlainNumberFormat(int Col) const override { return Col >= 2; }
    TGridExchangeLookVz CellLook(int Row, int Col) const override {
        TGridExchangeLookVz L;
        L.FontName = u"Arial"_s;
        L.FontSize = 10;
        L.Background = Row % 2 ? TColor(0xCCFFFF) : clWhite;  // a light yellow every other row
        L.Alignment = Col >= 2 ? taRightJustify : taLeftJustify;
        return L;
    }
};

TPaySource PayGrid(int Count) {
    TPaySource S;
    const char16_t* Names[] = {u"Иванов Иван Иванович", u"Петрова \"Мастер\"; цех №2", u"Сидоров, Пётр",
                               u"Ω-участок\tсмена 2", u"Кузнецова Анна Сергеевна\r\nвторая строка",
                               u"'Ёлкин' — бригадир\nночная смена", u"\"Цитата\" в начале", u"Ünal Çelik (Ø8 «М»)"};
    for (int I = 0; I < Count; ++I) {
        std::vector<Variant> Row{
            Variant(String::fromUtf16(Names[I % 8]) + u" "_s + String::number(I)),
            VarFromDateTime(EncodeDate(2026, 1 + I % 12, 1 + I % 28)),
            Variant((I % 3 == 1 ? -1 : 1) * (I * 1234.56 / 7 + 0.05)), Variant(I * 3 - 100)};
        if (I % 11 == 5) Row[size_t(1 + I % 3)] = Variant::Null();
        std::vector<String> Text;
        Text.push_back(Row[0].AsString());
        Text.push_back(VarIsNull(Row[1]) ? String() : FormatDateTime(u"dd.mm.yyyy"_s, Row[1].AsDateTime()));
        Text.push_back(VarIsNull(Row[2]) ? String() : FormatFloat(u"#,##0.00"_s, Row[2].AsExtended()));
        Text.push_back(VarIsNull(Row[3]) ? String() : Row[3].AsString());
        S.Values.push_back(Row);
        S.Texts.push_back(Text);
    }
    return S;
}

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
    double Total = 0;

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
        for (int I = 0; I < Records; ++I) {
            const String Fio = u"Рабочий «%1» №%2"_s.arg(I % 2 ? u"Пётр"_s : u"Анна"_s).arg(I + 1);
            // sums of every width, so that the right-aligned column shows whether its edge is straight
            const double Sum = (I % 5 == 3 ? -1 : 1) * (I % 4 == 0 ? 7.5 + I : I * 1111.11 + 0.37);
            Data->AppendRecord({u"Цех %1"_s.arg(1 + I / 25), Fio, VarFromDateTime(EncodeDate(2026, 12, 1 + I % 28)), Sum});
            Names.append(Fio);
            Sums.append(Sum);
            Total += Sum;
        }
        Data->First();
        Report->SetDataSet(Data);

        TRpBand* Title = Band(rbTitle, 500);
        auto* Caption = Add<TRpLabel>(Title, "Caption", 0, 1500, 1);
        Caption->SetCaption(u"Выработка за декабрь 2026 г. <цех> & «итоги»"_s);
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
        TPaySource Grid = PayGrid(GridRows);
        NewOwned<TDBGridVzExportAsCSV>()->ExportToFile(At("grid.csv"), &Grid);
        NewOwned<TDBGridVzExportAsXMLSpreadsheet>()->ExportToFile(At("grid.xml"), &Grid);
        NewOwned<TDBGridVzExportAsRTF>()->ExportToFile(At("grid.rtf"), &Grid);
        NewOwned<TDBGridVzExportAsHTML>()->ExportToFile(At("grid.html"), &Grid);

        // the RTF and the HTML go to a word processor whole; a smaller grid keeps that quick
        QJsonObject Expected;
        Expected[u"titles"_s] = QJsonArray::fromStringList(QStringList(Grid.Titles.begin(), Grid.Titles.end()));
        QJsonArray Rows, Values;
        for (int R = 0; R < Grid.RowCount(); ++R) {
            QJsonArray T, V;
            for (int C = 0; C < Grid.ColCount(); ++C) {
                T.append(Grid.DisplayText(R, C));
                V.append(Typed(Grid.Value(R, C)));
            }
            Rows.append(T);
            Values.append(V);
        }
        Expected[u"rows"_s] = Rows;
        Expected[u"values"_s] = Values;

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
        R[u"title"_s] = u"Выработка за декабрь 2026 г. <цех> & «итоги»"_s;
        Expected[u"report"_s] = R;
        WriteJson(At("expected.json"), Expected);
    } catch (const Exception& E) {
        std::fprintf(stderr, "exchangesamples: %s\n", qPrintable(E.Message()));
        return 1;
    }
    return 0;
}

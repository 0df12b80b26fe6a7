// Money totals of a large report, printed in the page file and in the PDF, against the same
// totals added up in whole kopecks.
#include "report/export/rppdffilt.h"

#include "platform/db/fields.h"
#include "platform/gui/metafile.h"
#include "platform/rtl/currency.h"
#include "platform/rtl/formatsettings.h"
#include "platform/testing/computeddata.h"
#include "report/rpdbtexts.h"
#include "report/rppages.h"
#include "report/rpprinter.h"
#include "report/rpreport.h"

#include "../../support/tools.h"
#include "support/report_page.h"

#include <gtest/gtest.h>
#include <QTemporaryDir>

#include <functional>
#include <vector>

namespace {

using namespace Qt::StringLiterals;

// Whole kopecks as the report's mask "#,##0.00" prints them (blank thousands, comma decimals).
String Kopecks(long long K) {
    const bool Negative = K < 0;
    const unsigned long long A = Negative ? 0ULL - static_cast<unsigned long long>(K) : static_cast<unsigned long long>(K);
    String Whole = String::number(A / 100);
    for (int At = static_cast<int>(Whole.size()) - 3; At > 0; At -= 3) Whole.insert(At, u' ');
    return (Negative ? u"-"_s : String()) + Whole + u","_s + u"%1"_s.arg(A % 100, 2, 10, QChar(u'0'));
}

// One column of the report: an expression summed over the rows, and the kopecks of row k (from 1)
// that it adds.
struct Column {
    const char16_t* Expression;
    std::function<long long(long long k)> Kopecks;
};

// Row k: K = k, STEP = (k - 1) / StepRows, PRICE = 10.37 (a BCD), BIG = 123 456 789.37 plus
// k mod 7 kopecks (a BCD: totals of 10^13 and more, where the doubles of a plain float sum lose
// kopecks within 25 000 rows), CUR = 0.01 to 100.00 (a currency field, which holds a double).
long long CurKopecks(long long k) { return (k * 37) % 10000 + 1; }
long long BigKopecks(long long k) { return 12345678937LL + k % 7; }

const std::vector<Column>& Columns() {
    static const std::vector<Column> C = {
        {u"SUM(PRICE)", [](long long) { return 1037LL; }},
        {u"SUM(PRICE*K)", [](long long k) { return 1037 * k; }},
        {u"SUM(CUR)", [](long long k) { return CurKopecks(k); }},
        {u"SUM(BIG)", [](long long k) { return BigKopecks(k); }},
        {u"SUM(BIG*3-CUR+K*0.37)", [](long long k) { return 3 * BigKopecks(k) - CurKopecks(k) + 37 * k; }},
        {u"SUM(CUR*2)+SUM(10.37)", [](long long k) { return 2 * CurKopecks(k) + 1037; }},
    };
    return C;
}

struct MoneyReport {
    TOwned<TComponent> Root = NewOwned<TComponent>(nullptr);
    TRpReport* Report = nullptr;
    TComputedDataSet* Data = nullptr;
    TFormatSettings Saved = FormatSettings;

    MoneyReport(int Rows, int StepRows) {
        FormatSettings.DecimalSeparator = u',';
        FormatSettings.ThousandSeparator = u' ';
        Report = NewReportOnCustomPage(Root.get());
        Report->Page()->SetWidth(4600);
        Report->Page()->SetLength(2400);
        Data = New<TComputedDataSet>(Root.get());
        Data->FieldDefs()->Add(u"K"_s, ftInteger);
        Data->FieldDefs()->Add(u"STEP"_s, ftInteger);
        Data->FieldDefs()->Add(u"PRICE"_s, ftBCD, 4);
        Data->FieldDefs()->Add(u"BIG"_s, ftBCD, 4);
        Data->FieldDefs()->Add(u"CUR"_s, ftCurrency);
        Data->OpenRows(Rows, [StepRows](int FieldNo, int Row) -> Variant {
            const long long k = Row + 1;
            switch (FieldNo) {
                case 1: return Variant(static_cast<int>(k));
                case 2: return Variant(Row / StepRows);
                case 3: return Variant(Currency::FromRaw(103700));
                case 4: return Variant(Currency::FromRaw(BigKopecks(k) * 100));
                default: return Variant(static_cast<double>(CurKopecks(k)) / 100.0);
            }
        });
        Data->First();
        Report->SetDataSet(Data);

        // A group over STEP whose footer prints the running totals at every step.
        auto* G = New<TRpGroup>(Root.get());
        G->SetParent(Report);
        G->SetNativeHeight(0);
        G->SetExpression(u"STEP"_s);
        TRpBand* Foot = Report->CreateBand(rbGroupFooter);
        Foot->SetNativeHeight(100);
        G->SetFooterBand(Foot);
        int Left = 0;
        for (const Column& C : Columns()) {
            auto* E = New<TRpExpr>(Root.get());
            E->SetParent(Foot);
            E->Size()->SetUnits(Native);
            E->Size()->SetLeft(Left);
            E->Size()->SetTop(0);
            E->Size()->SetWidth(700);
            E->Size()->SetHeight(80);
            E->SetAutoSize(false);
            E->SetExpression(String::fromUtf16(C.Expression));
            E->SetMask(u"#,##0.00"_s);
            Left += 720;
        }
        // The rows themselves print nothing; a band that is switched off still takes each record
        // into the totals.
        TRpBand* Detail = Report->CreateBand(rbDetail);
        Detail->SetNativeHeight(100);
        Detail->SetEnabled(false);
    }
    ~MoneyReport() { FormatSettings = Saved; }
};

// The texts of a page of enhanced-metafile records, in drawing order.
std::vector<String> MetafileTexts(const QByteArray& Page) {
    std::vector<String> Texts;
    EnumEnhMetaFile(Page, [&Texts](const TEnhMetaRecord& Rec) {
        TEnhMetaText T;
        if (DecodeExtTextOutW(Rec, T)) Texts.push_back(T.Text);
        return true;
    });
    return Texts;
}

// Large money reports add up to the kopeck: every running total at every 25 000 rows (every
// 250 000 on the way to a million) prints what whole kopecks add up to, in the stored pages read
// back from the page file and in the text of the PDF.
TEST(RpMoneyTotals, LargeReportsPrintExactTotalsInThePageFileAndThePdf) {
    QTemporaryDir Dir;
    ASSERT_TRUE(Dir.isValid());
    struct Case {
        int Rows;
        int StepRows;
    };
    // A million rows take a build with the sanitizers about twelve seconds a run: there the report
    // runs over 100 000 rows (whose plain float totals are already kopecks off).
#if defined(__SANITIZE_ADDRESS__)
    const Case Cases[] = {{100000, 25000}};
#else
    const Case Cases[] = {{100000, 25000}, {1000000, 250000}};
#endif
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Rows);
        MoneyReport R(C.Rows, C.StepRows);
        // The expected texts: each column's running total at the end of each step.
        std::vector<String> Expected;
        std::vector<long long> Totals(Columns().size(), 0);
        for (long long k = 1; k <= C.Rows; ++k) {
            for (size_t i = 0; i < Columns().size(); ++i) Totals[i] += Columns()[i].Kopecks(k);
            if (k % C.StepRows == 0 || k == C.Rows)
                for (long long T : Totals) Expected.push_back(Kopecks(T));
        }

        // The page file: generated, saved, read back.
        R.Report->Prepare();
        const String File = Dir.filePath(u"money%1.rpp"_s.arg(C.Rows));
        R.Report->RpPrinter()->PageList()->SaveToFile(File);
        TOwned<TRpPageList> Back = NewOwned<TRpPageList>();
        Back->LoadFromFile(File);
        std::vector<String> Stored;
        for (int P = 1; P <= Back->PageCount(); ++P) {
            const std::optional<QByteArray> Page = Back->GetPage(P);
            ASSERT_TRUE(Page.has_value()) << P;
            for (const String& T : MetafileTexts(*Page)) Stored.push_back(T);
        }
        EXPECT_EQ(Stored, Expected);

        // The PDF: generated again through the filter, its text read by the reader.
        const String Pdf = Dir.filePath(u"money%1.pdf"_s.arg(C.Rows));
        TOwned<TRpPDFDocumentFilter> F = NewOwned<TRpPDFDocumentFilter>(Pdf);
        R.Report->ExportToFilter(F.get());
        const sdelka::test::TRun Text = sdelka::test::RunTool(u"pdftotext"_s, {u"-enc"_s, u"UTF-8"_s, Pdf, u"-"_s});
        ASSERT_EQ(Text.Code, 0) << Text.Err.toStdString();
        const String Read = String::fromUtf8(Text.Out);
        for (const String& T : Expected) EXPECT_TRUE(Read.contains(T)) << T.toStdString();
    }
}

}  // namespace

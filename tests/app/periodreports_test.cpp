// The printed reports against the demo database: each period report of the previous month and the
// monthly hours report are generated from their windows, printed to the "PDF file" printer and
// read back with pdftotext; per worker (or product) the totals must be those a hand-written SQL
// over the same period gives. A namesake of a demo worker, with piece work but no hours, shows
// that workers are told apart by id and that the price of an hour survives zero hours.
#include "app/excelhelper.h"
#include "app/form19.h"
#include "app/periodreports.h"
#include "app/timesheetdata.h"
#include "app_fixture.h"
#include "workbook.h"
#include "support/tools.h"
#include "support/windowcheck.h"
#include "platform/dbctrls/dbgrids.h"
#include "platform/gui/comctrls.h"
#include "platform/gui/dialogs.h"
#include "platform/gui/listctrls.h"
#include "platform/gui/metafile.h"
#include "platform/office/excel.h"
#include "platform/gui/printers.h"
#include "platform/gui/rangectrls.h"
#include "report/rpevenvironment.h"
#include "report/rpexportfilter.h"
#include "report/rplabels.h"
#include "report/rppages.h"
#include "report/rpprev.h"
#include "report/rpprintable.h"
#include "report/rpprintersettings.h"
#include "report/rpreport.h"

#include <QScopeGuard>
#include <QCoreApplication>
#include <QColor>
#include <QDir>
#include <QImage>
#include <QMouseEvent>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <QWidget>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <set>

namespace sdelka::test {
namespace {

// A pair "label|value" per line of a query's single text result.
std::vector<std::pair<String, String>> Pairs(const std::string& Text) {
    std::vector<std::pair<String, String>> r;
    for (const QString& line : QString::fromStdString(Text).split(u'\n', Qt::SkipEmptyParts)) {
        const qsizetype bar = line.lastIndexOf(u'|');
        r.emplace_back(line.left(bar), line.mid(bar + 1));
    }
    return r;
}

// The position after Token found as a whole number at or after From, or -1.
qsizetype FindToken(const QString& Text, const QString& Token, qsizetype From) {
    const QRegularExpression re(QStringLiteral("(?<![\\d,])") + QRegularExpression::escape(Token) + QStringLiteral("(?![\\d,])"));
    const QRegularExpressionMatch m = re.match(Text, From < 0 ? 0 : From);
    return m.hasMatch() ? m.capturedEnd() : -1;
}

// Every label, then the values that follow it, found in this order in the text; a value "a/b"
// stands for either text.
void ExpectInOrder(const QString& Text, const std::vector<std::pair<String, std::vector<String>>>& Blocks) {
    qsizetype at = 0;
    for (const auto& [label, values] : Blocks) {
        const qsizetype found = Text.indexOf(label, at);
        ASSERT_GE(found, 0) << "not found after position " << at << ": " << label.toStdString();
        at = found + label.size();
        for (const String& v : values) {
            qsizetype next = -1;
            for (const QString& alt : v.split(u'/')) {
                const qsizetype n = FindToken(Text, alt, at);
                if (n >= 0 && (next < 0 || n < next)) next = n;
            }
            ASSERT_GE(next, 0) << "after " << label.toStdString() << " no " << v.toStdString();
            at = next;
        }
    }
}

// Money as the layouts print it with the mask "#0.00".
String Money(const String& Sql) { return QString::number(Sql.toDouble(), 'f', 2).replace(u'.', u','); }

// A value the report computes in binary floating point, printed with Decimals decimals ("#0",
// "#0.00"): a value that ends in half a unit of the last place may print as either neighbour.
String Masked(const String& Exact, int Decimals) {
    const double scale = std::pow(10.0, Decimals);
    const double v = Exact.toDouble() * scale;
    const auto text = [Decimals, scale](double Units) { return QString::number(Units / scale, 'f', Decimals).replace(u'.', u','); };
    const double halves = std::round(v * 2);
    if (std::fabs(v * 2 - halves) < 1e-6 && static_cast<long long>(halves) % 2 != 0)
        return text((halves - 1) / 2) + u'/' + text((halves + 1) / 2);
    return text(std::round(v));
}
String Quotient(const String& Exact) { return Masked(Exact, 2); }

// Where two pages' records part: the first record that differs, a text with its place.
std::string FirstDifference(const QByteArray& A, const QByteArray& B) {
    const auto records = [](const QByteArray& Page) {
        std::vector<std::string> r;
        EnumEnhMetaFile(Page, [&r](const TEnhMetaRecord& R) {
            TEnhMetaText t;
            if (DecodeExtTextOutW(R, t))
                r.push_back("text " + std::to_string(t.Reference.X) + "," + std::to_string(t.Reference.Y) + " '" + t.Text.toStdString() + "'");
            else
                r.push_back("record " + std::to_string(R.Type) + " " + R.Bytes.toByteArray().toHex().left(48).toStdString());
            return true;
        });
        return r;
    };
    const std::vector<std::string> a = records(A), b = records(B);
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        if (a[i] != b[i]) return "record " + std::to_string(i) + ": " + a[i] + " against " + b[i];
    return std::to_string(a.size()) + " records against " + std::to_string(b.size());
}

// A number in the engine's general format.
String General(const String& V) { return QString::number(V.toDouble(), 'g', 15).replace(u'.', u','); }

class PeriodReportsTest : public AppSuite<true> {
protected:
    TDateTime CurrentMonth() {
        const int y = std::stoi(Db().Value("select extract(year from current_date)"));
        const int m = std::stoi(Db().Value("select extract(month from current_date)"));
        return MonthStart(m, y);
    }
    TDateTime PreviousMonth() {
        const TDateTime c = CurrentMonth();
        return MonthStart(MonthOf(c - 1), YearOf(c - 1));
    }
    std::string Iso(TDateTime D) { return FormatDateTime(QStringLiteral("yyyy-mm-dd"), D).toStdString(); }
    std::string Period(const std::string& Column) {
        return Column + ">='" + Iso(PreviousMonth()) + "' and " + Column + "<'" + Iso(CurrentMonth()) + "'";
    }

    // A second worker with the name of a demo worker who made things last month: the same
    // records at twice the price, with no hours of their own, and one day of auxiliary works in
    // his timesheet. Made once per database.
    String AddNamesake() {
        const std::string known = Db().Value(
            "select min(s_caption) from (select s_caption from cmn_contractor.person group by s_caption having count(*)>1) z");
        if (!known.empty()) return QString::fromStdString(known);
        const std::string w = Db().Value("select min(w_id) from accounts_dep.smena where o_id<7777 and " + Period("data"));
        const std::string id = Db().Value(
            "insert into cmn_contractor.person (s_caption, s_code) select s_caption, '0' from cmn_contractor.person "
            "where id=" + w + " returning id");
        Db().Exec("update cmn_contractor.person set s_code='" + id + "' where id=" + id);
        Db().Exec("insert into accounts_dep.smena (w_id, i_id, o_id, cena, kol_vo, brak, data, smena, color, time, ok, prize) "
                  "select " + id + ", i_id, o_id, cena*2, kol_vo, brak, data, smena, color, 0, ok, prize from accounts_dep.smena "
                  "where o_id<7777 and w_id=" + w + " and " + Period("data"));
        Db().Exec("insert into accounts_dep.h_dizuv (w_id, smena, month, year, i_type, i_night, d2) values (" + id + ", 0, " +
                  std::to_string(MonthOf(PreviousMonth())) + ", " + std::to_string(YearOf(PreviousMonth())) + ", 7777, 0, 5)");
        return QString::fromStdString(Db().Value("select s_caption from cmn_contractor.person where id=" + id));
    }

    // Presses Button, whose report previews in the standard preview window; when the window
    // shows, Check looks at it, the pages are printed from its Print button to the "PDF file"
    // printer and the window is closed. Returns the printed text as pdftotext reads it; the file
    // is kept in the test folder under the name given.
    QString PrintedFromPreview(TCustomRpReport* Report, TButton* Button, const char* Name,
                               const std::function<void(TRpStandardPreview*)>& Check = {}) {
        const QString file = QDir(QString::fromStdString(::testing::TempDir())).filePath(QString::fromLatin1(Name) + QStringLiteral(".pdf"));
        QFile::remove(file);
        SetPrinter(nullptr);  // the standard backend with its PDF file printer
        TRpPrinterSettings* settings = Report->ReportPrinterSettings();
        const int printer = settings->PrinterIndex();
        settings->SetPrinterIndex(Printer()->Printers()->IndexOf(PdfFilePrinterName()));
        int shown = 0;
        const auto kept = Report->OnPreviewShowing;
        Report->OnPreviewShowing = [&](TObject*) {
            // once the pages are there, from the window's own message loop
            QTimer::singleShot(0, [&] {
                auto* w = dynamic_cast<TRpStandardPreview*>(Report->RpPrinter() ? Report->RpPrinter()->PreviewControl() : nullptr);
                if (!w) return;
                ++shown;
                EXPECT_TRUE(w->Visible());
                if (Check) Check(w);
                Responder.AnswerPrintFile(true, file);
                TToolButton* print = w->Print;
                Click(print->Parent()->Handle(), QPointF(print->Left() + print->Width() / 2.0, print->Top() + print->Height() / 2.0));
                w->Close();
            });
        };
        Click(Button);
        Report->OnPreviewShowing = kept;
        settings->SetPrinterIndex(printer);
        EXPECT_EQ(shown, 1) << Name;
        // the window let go of the document when it closed
        EXPECT_EQ(Report->RpPrinter(), nullptr);
        return ToolText(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), file, QStringLiteral("-")}, 120000);
    }

    // Runs Action inside the period window opened from the main window on the previous month.
    void InPeriodWindow(const std::function<void()>& Action) {
        Start();
        SignIn(AdminWord2, [&] {
            Responder.AnswerModal([&](TCustomForm* F) {
                ASSERT_EQ(F, Form18);
                Action();
            });
            Form1->N10Click(nullptr);
        });
    }

    // Joins of the production records the reports read.
    static std::string Records() {
        return "accounts_dep.smena s join accounts_dep.oper o on o.id=s.o_id join accounts_dep.vid_oper v on v.id=o.vid "
               "join accounts_dep.izdel i on i.id=s.i_id ";
    }
};

TEST_F(PeriodReportsTest, ReportByWorkersPrintsEachWorkersTotalsAndTheGrandTotals) {
    const String namesake = AddNamesake();
    InPeriodWindow([&] {
        EXPECT_EQ(Form18->DTPicker1->Date(), PreviousMonth());
        EXPECT_EQ(Form18->DTPicker2->Date(), CurrentMonth());
        // the preview opens maximised on the page's width with every page of the run
        const QString saved = QDir(QString::fromStdString(::testing::TempDir())).filePath(QStringLiteral("sdelka_report_workers_saved.pdf"));
        QFile::remove(saved);
        const QString text = PrintedFromPreview(Form16->RpReport1, Form18->Button4, "sdelka_report_workers", [&](TRpStandardPreview* W) {
            // saved as PDF from the preview's own save button
            Responder.AnswerDialog([&](TCommonDialog* D) {
                static_cast<TSaveDialog*>(D)->SetFileName(saved);
                return true;
            });
            TToolButton* save = W->SaveReport;
            Click(save->Parent()->Handle(), QPointF(save->Left() + save->Width() / 2.0, save->Top() + save->Height() / 2.0));
            EXPECT_EQ(W->WindowState(), wsMaximized);
            EXPECT_EQ(W->InitZoom, rpZoomToWidth);
            EXPECT_EQ(W->PreviewReport(), Form16->RpReport1);
            EXPECT_GT(W->RpPrinter()->PageCount(), 1);
            // the report's query stays open while the preview shows
            EXPECT_TRUE(Form16->t_Report->Active());
            W->Handle()->grab().save(QString::fromStdString(::testing::TempDir()) + QStringLiteral("sdelka_preview_workers.png"));
        });
        EXPECT_TRUE(Messages().empty());
        EXPECT_FALSE(Form16->t_Report->Active());
        // The saved PDF draws the table's lines: a rule across most of the page's width.
        {
            const QString png = QDir(QString::fromStdString(::testing::TempDir())).filePath(QStringLiteral("sdelka_report_workers_saved"));
            ToolText(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("100"), QStringLiteral("-f"), QStringLiteral("1"),
                                                   QStringLiteral("-l"), QStringLiteral("1"), QStringLiteral("-png"),
                                                   QStringLiteral("-singlefile"), saved, png}, 60000);
            const QImage page(png + QStringLiteral(".png"));
            ASSERT_FALSE(page.isNull());
            int rules = 0;
            for (int y = 0; y < page.height(); ++y) {
                int dark = 0;
                for (int x = 0; x < page.width(); ++x) dark += QColor(page.pixel(x, y)).lightness() < 128;
                rules += dark > page.width() / 2;
            }
            EXPECT_GT(rules, 3);
        }
        EXPECT_TRUE(text.contains(QStringLiteral("Отчет по рабочим за период с ") + DateToStr(PreviousMonth()) +
                                  QStringLiteral(" по ") + DateToStr(CurrentMonth())));
        // per worker id: the piece-work sum of the lines, and the same with all auxiliary and
        // average-rate earnings
        const auto rows = Pairs(Db().Value(
            "with l as (select s.w_id, round(sum((s.kol_vo-s.brak)*s.cena)::numeric,2) summa from " + Records() +
            "where " + Period("s.data") + " group by s.w_id, v.vid, i.id_nom, o.naimen, s.color), "
            "w as (select w_id, sum(summa) summa from l group by w_id) "
            "select string_agg(p.s_caption || '|' || w.summa || ';' || (w.summa + (select coalesce(round(sum(f.cnt*f.price)::numeric,2),0) "
            "from accounts_dep.fatigue f where f.id_p=w.w_id and " + Period("f.d_date") + ")), E'\\n' order by p.s_caption, w.w_id) "
            "from w join cmn_contractor.person p on p.s_code::integer=w.w_id"));
        ASSERT_GT(rows.size(), 3u);
        std::vector<std::pair<String, std::vector<String>>> blocks;
        int namesakes = 0;
        for (const auto& [name, sums] : rows) {
            namesakes += name == namesake;
            blocks.push_back({name, {Money(sums.section(u';', 0, 0)), QString::number(sums.section(u';', 1, 1).toDouble(), 'f', 3).replace(u'.', u',')}});
        }
        EXPECT_EQ(namesakes, 2);
        // the summary: all piece work, everybody's auxiliary works, average rate, and the total
        const std::string all = Db().Value("select (select sum(round(sum_l,2)) from (select sum((s.kol_vo-s.brak)*s.cena)::numeric sum_l from " +
                                           Records() + "where " + Period("s.data") +
                                           " group by s.w_id, v.vid, i.id_nom, o.naimen, s.color) z) || '|' || "
                                           "(select coalesce(round(sum(cnt*price)::numeric,2),0) from accounts_dep.fatigue f where f.id_o=7777 and " +
                                           Period("f.d_date") + ") || '|' || "
                                           "(select coalesce(round(sum(cnt*price)::numeric,2),0) from accounts_dep.fatigue f where f.id_o=7778 and " +
                                           Period("f.d_date") + ")");
        const QStringList t = QString::fromStdString(all).split(u'|');
        blocks.push_back({String(), {Money(t[0])}});
        blocks.push_back({QStringLiteral("Хоз.р.:"), {}});
        blocks.push_back({Money(t[1]), {}});
        blocks.push_back({QStringLiteral("Ср.сд.:"), {Money(t[2])}});
        blocks.push_back({QStringLiteral("Итого:"), {Money(QString::number(t[0].toDouble() + t[1].toDouble() + t[2].toDouble(), 'f', 2))}});
        ExpectInOrder(text, blocks);
    });
}

TEST_F(PeriodReportsTest, DetailedReportByWorkersKeepsNamesakesApartAndPricesZeroHoursAtZero) {
    const String namesake = AddNamesake();
    InPeriodWindow([&] {
        const QString text = PrintedFromPreview(Form20->RpReport1, Form18->Button1, "sdelka_report_workers_detailed");
        EXPECT_TRUE(Messages().empty());
        EXPECT_FALSE(Form20->w_Report->Active());
        // per worker id: piece-work sum, then the price of an hour (0 without hours)
        const auto rows = Pairs(Db().Value(
            "with l as (select s.w_id, sum(s.time) t, round(sum((s.kol_vo-s.brak)*s.cena)::numeric,2) summa from " + Records() +
            "join cmn_contractor.person p on p.s_code::integer=s.w_id where " + Period("s.data") +
            " group by p.s_caption, i.marka, v.vid, o.naimen, s.color, s.w_id), "
            "w as (select w_id, sum(summa) summa, sum(t) t from l group by w_id) "
            "select string_agg(p.s_caption || '|' || w.summa || ';' || case when w.t=0 then 0 else round(w.summa/w.t, 6) end, E'\\n' "
            "order by p.s_caption, w.w_id) from w join cmn_contractor.person p on p.s_code::integer=w.w_id"));
        std::vector<std::pair<String, std::vector<String>>> blocks;
        int zero = 0;
        for (const auto& [name, sums] : rows) {
            const String price = Quotient(sums.section(u';', 1, 1));
            zero += name == namesake && price == u"0,00";
            blocks.push_back({name, {Money(sums.section(u';', 0, 0))}});
            blocks.push_back({QStringLiteral("Цена ср. сд. за 1 ч.:"), {price}});
        }
        EXPECT_EQ(zero, 1);
        // the summary: every line's quantity and sum, everybody's auxiliary works and average
        // rate, and the total, each also without the regional coefficient
        const QStringList t = QString::fromStdString(Db().Value(
            "with l as (select sum(s.kol_vo) q, round(sum((s.kol_vo-s.brak)*s.cena)::numeric,2) summa from " + Records() +
            "join cmn_contractor.person p on p.s_code::integer=s.w_id where " + Period("s.data") +
            " group by p.s_caption, i.marka, v.vid, o.naimen, s.color, s.w_id), "
            "f as (select coalesce(round(sum(cnt*price) filter (where id_o=7777)::numeric,2),0) f7, "
            "coalesce(round(sum(cnt*price) filter (where id_o=7778)::numeric,2),0) f8 from accounts_dep.fatigue where " +
            Period("d_date") + ") "
            "select (select sum(q) from l) || '|' || (select sum(summa) from l) || '|' || f7 || '|' || f8 || '|' || "
            "((select sum(summa) from l) + f7 + f8) from f")).split(u'|');
        ASSERT_EQ(t.size(), 5);
        const auto withAndWithout = [](const String& V) {
            return std::vector<String>{Money(V), Quotient(QString::number(V.toDouble() / 1.2, 'f', 6))};
        };
        blocks.push_back({String(), {General(t[0]), Money(t[1])}});
        blocks.push_back({QStringLiteral("Хоз.р.:"), withAndWithout(t[2])});
        blocks.push_back({QStringLiteral("Ср.сд.:"), withAndWithout(t[3])});
        blocks.push_back({QStringLiteral("Итого:"), withAndWithout(t[4])});
        ExpectInOrder(text, blocks);
        EXPECT_FALSE(text.contains(QStringLiteral("Cannot divide")));
    });
}

TEST_F(PeriodReportsTest, ReportsByProductsPrintEachProductsQuantityAndMass) {
    InPeriodWindow([&] {
        // quantity less defects and its mass; the detailed report counts the defects in
        const auto product = [&](bool Defects) {
            const std::string qty = Defects ? "s.kol_vo" : "s.kol_vo-s.brak";
            return Pairs(Db().Value("with l as (select i.id_nom id, i.nom, sum(" + qty + ") q, round((i.massa*sum(" + qty +
                                    "))::numeric,2) m from " + Records() + "where " + Period("s.data") +
                                    " group by i.id_nom, i.nom, s.color, o.naimen, v.vid, i.massa" + (Defects ? ", i.marka" : "") + ") "
                                    "select string_agg(nom || '|' || q || ';' || m, E'\\n' order by nom, id) from "
                                    "(select id, nom, sum(q) q, sum(m) m from l group by id, nom) z"));
        };
        std::vector<std::pair<String, std::vector<String>>> blocks;
        double qty = 0, mass = 0;
        for (const auto& [name, v] : product(false)) {
            blocks.push_back({name, {General(v.section(u';', 1, 1)), General(v.section(u';', 0, 0))}});
            qty += v.section(u';', 0, 0).toDouble();
            mass += v.section(u';', 1, 1).toDouble();
        }
        ASSERT_FALSE(blocks.empty());
        // the summary: the mass in whole units, the quantity
        blocks.push_back({QStringLiteral("Итого:"), {Masked(QString::number(mass, 'f', 2), 0), General(QString::number(qty))}});
        ExpectInOrder(PrintedFromPreview(Form17->RpReport1, Form18->Button2, "sdelka_report_products"), blocks);
        EXPECT_FALSE(Form17->t_Report->Active());

        blocks.clear();
        for (const auto& [name, v] : product(true))
            blocks.push_back({name, {Money(v.section(u';', 1, 1)), General(v.section(u';', 0, 0))}});
        // the summary: defects, mass, quantity with the defects, and the earnings of every line
        const QStringList t = QString::fromStdString(Db().Value(
            "with l as (select sum(s.brak) b, round((i.massa*sum(s.kol_vo))::numeric,2) m, sum(s.kol_vo) q, "
            "sum((s.kol_vo-s.brak)*s.cena) summa from " + Records() + "where " + Period("s.data") +
            " group by i.id_nom, i.nom, i.marka, v.vid, o.naimen, s.color, i.massa) "
            "select sum(b) || '|' || sum(m) || '|' || sum(q) || '|' || round(sum(summa)::numeric, 6) from l")).split(u'|');
        ASSERT_EQ(t.size(), 4);
        blocks.push_back({QStringLiteral("Итого:"), {General(t[0]), General(t[1]), General(t[2]), Quotient(t[3])}});
        const QString detailed = PrintedFromPreview(Form21->RpReport1, Form18->Button3, "sdelka_report_products_detailed");
        EXPECT_FALSE(Form21->i_Report->Active());
        ExpectInOrder(detailed, blocks);
        // the product kind is printed whole, before the defects: the words end inside the kind's
        // box, left of the defects' box, which would paint over them
        EXPECT_TRUE(detailed.contains(QStringLiteral("Готовая продукция")));
        const auto edge = [](TComponent* C) {  // the printable's left and right, in points on the page
            auto* p = static_cast<TRpPrintable*>(C);
            const double left = (100 + p->Size()->Left()) / 254.0 * 72;
            return std::pair<double, double>{left, left + p->Size()->Width() / 254.0 * 72};
        };
        const auto [kindLeft, kindRight] = edge(Form21->FindComponent(QStringLiteral("RpExpr2")));
        const double defectsLeft = edge(Form21->FindComponent(QStringLiteral("RpDBText7"))).first;
        const QString boxes = ToolText(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"),
            QDir(QString::fromStdString(::testing::TempDir())).filePath(QStringLiteral("sdelka_report_products_detailed.pdf")), QStringLiteral("-")}, 120000);
        const QRegularExpression word(QStringLiteral("xMin=\"([\\d.]+)\"[^>]*xMax=\"([\\d.]+)\"[^>]*>продукция<"));
        int words = 0;
        for (auto it = word.globalMatch(boxes); it.hasNext(); ++words) {
            const QRegularExpressionMatch m = it.next();
            EXPECT_GE(m.captured(1).toDouble(), kindLeft);
            EXPECT_LE(m.captured(2).toDouble(), std::min(kindRight, defectsLeft)) << "cut off";
        }
        EXPECT_GT(words, 3);
        EXPECT_TRUE(detailed.contains(QStringLiteral("Заготовки")));
        EXPECT_TRUE(Messages().empty());
    });
}

TEST_F(PeriodReportsTest, BlanksOnlyKeepEverybodysAuxiliaryEarningsInTheSummary) {
    InPeriodWindow([&] {
        Form18->RadioGroup1->SetItemIndex(2);  // "Заготовки"
        const QString text = PrintedFromPreview(Form16->RpReport1, Form18->Button4, "sdelka_report_workers_blanks");
        Form18->RadioGroup1->SetItemIndex(0);
        EXPECT_TRUE(Messages().empty());
        EXPECT_TRUE(text.contains(QStringLiteral("Заготовки")));
        EXPECT_FALSE(text.contains(QStringLiteral("Готовая продукция")));
        // the lines and their sum are the blanks' only; the auxiliary works and the average rate
        // of the summary are everybody's
        const QStringList t = QString::fromStdString(Db().Value(
            "select (select sum(round(l,2)) from (select sum((s.kol_vo-s.brak)*s.cena)::numeric l from " + Records() +
            "where o.naimen=1 and " + Period("s.data") + " group by s.w_id, v.vid, i.id_nom, o.naimen, s.color) z) || '|' || "
            "(select coalesce(round(sum(cnt*price)::numeric,2),0) from accounts_dep.fatigue f where f.id_o=7777 and " +
            Period("f.d_date") + ") || '|' || "
            "(select coalesce(round(sum(cnt*price)::numeric,2),0) from accounts_dep.fatigue f where f.id_o=7778 and " +
            Period("f.d_date") + ")")).split(u'|');
        ASSERT_EQ(t.size(), 3);
        ExpectInOrder(text, {{String(), {Money(t[0])}},
                             {QStringLiteral("Хоз.р.:"), {Money(t[1])}},
                             {QStringLiteral("Ср.сд.:"), {Money(t[2])}},
                             {QStringLiteral("Итого:"), {Money(QString::number(t[0].toDouble() + t[1].toDouble() + t[2].toDouble(), 'f', 2))}}});
    });
}

TEST_F(PeriodReportsTest, AFailedRunLeavesNoQueryOpenAndAnEmptyPeriodStillPrints) {
    InPeriodWindow([&] {
        TRpCustomBand* detail = Form16->RpReport1->FirstBand(rbDetail);
        const auto kept = detail->BeforePrint;
        bool fail = true;
        detail->BeforePrint = [&fail](TObject*, bool&) {
            if (fail) throw Exception(QStringLiteral("broken"));
        };
        Click(Form18->Button4);
        EXPECT_FALSE(Form16->t_Report->Active());
        EXPECT_EQ(Messages().size(), 1u);
        detail->BeforePrint = kept;
        PrintedFromPreview(Form16->RpReport1, Form18->Button4, "sdelka_report_workers_again",
                           [](TRpStandardPreview* W) { EXPECT_GT(W->RpPrinter()->PageCount(), 0); });
        EXPECT_FALSE(Form16->t_Report->Active());
        EXPECT_EQ(Messages().size(), 1u);

        // a period of no days: one page with the title, the summary at zero and the page number,
        // and no line of a worker, in every report
        Form18->DTPicker2->SetDate(Form18->DTPicker1->Date());
        const struct {
            TCustomRpReport* Report;
            TButton* Button;
            const char* File;
        } reports[] = {{Form16->RpReport1, Form18->Button4, "sdelka_report_workers_empty"},
                       {Form17->RpReport1, Form18->Button2, "sdelka_report_products_empty"},
                       {Form20->RpReport1, Form18->Button1, "sdelka_report_workers_detailed_empty"},
                       {Form21->RpReport1, Form18->Button3, "sdelka_report_products_detailed_empty"}};
        for (const auto& r : reports) {
            const QString text = PrintedFromPreview(r.Report, r.Button, r.File,
                                                    [](TRpStandardPreview* W) { EXPECT_EQ(W->RpPrinter()->PageCount(), 1); });
            SCOPED_TRACE(text.toStdString());
            EXPECT_TRUE(text.contains(QStringLiteral(" за период с %1 по %1").arg(DateToStr(Form18->DTPicker1->Date()))));
            const qsizetype total = text.indexOf(QStringLiteral("Итого:"));
            ASSERT_GE(total, 0);
            // every figure after the summary's label is a zero, the page number last
            QStringList figures = text.mid(total + 6).simplified().split(u' ', Qt::SkipEmptyParts);
            ASSERT_GE(figures.size(), 2);
            EXPECT_EQ(figures.takeLast(), QStringLiteral("1"));
            for (const QString& f : figures) {
                if (f.front().isDigit()) {
                    EXPECT_TRUE(QRegularExpression(QStringLiteral("^0([,.]0+)?$")).match(f).hasMatch()) << f.toStdString();
                }
            }
        }
        EXPECT_EQ(Messages().size(), 1u);
    });
}

// A period report goes over its rows once, each line printed while the preview already shows the
// pages before it: no hidden pass over the rows holds the window before the preview opens.
TEST_F(PeriodReportsTest, AReportGoesOverItsRowsOnceWithThePreviewShown) {
    InPeriodWindow([&] {
        TCustomRpReport* report = Form20->RpReport1;
        TRpCustomBand* detail = report->FirstBand(rbDetail);
        const auto kept = detail->BeforePrint;
        int printed = 0, hidden = 0;
        detail->BeforePrint = [&](TObject* Sender, bool& PrintIt) {
            if (kept) kept(Sender, PrintIt);
            // the pass of the preview's Print button, to the printer, is the printout's own
            if (!PrintIt || (report->RpPrinter() && report->RpPrinter()->Destination() == rpdPrinter)) return;
            ++printed;
            if (!report->RpPrinter() || !report->RpPrinter()->ShowingPreview()) ++hidden;
        };
        PrintedFromPreview(report, Form18->Button1, "sdelka_report_workers_detailed_once");
        detail->BeforePrint = kept;
        const int lines = std::stoi(Db().Value(
            "select count(*) from (select 1 from " + Records() + "join cmn_contractor.person p on p.s_code::integer=s.w_id where " +
            Period("s.data") + " group by p.s_caption, i.marka, v.vid, o.naimen, s.color, s.w_id) l"));
        ASSERT_GT(lines, 0);
        EXPECT_EQ(printed, lines);
        EXPECT_EQ(hidden, 0);
    });
}

TEST_F(PeriodReportsTest, MonthlyHoursReportMatchesTheTimesheet) {
    const String namesake = AddNamesake();
    Start();
    SignIn(AdminWord2, [&] {
        const TDateTime first = PreviousMonth();
        Form1->DateT->SetDate(first);
        Responder.AnswerModal([&](TCustomForm*) {
            Form19->FormActivate(Form19);
            // the preview opens maximised with the whole page in sight
            const QString text = PrintedFromPreview(Form15->RpReport1, Form19->Button6, "sdelka_month_hours", [](TRpStandardPreview* W) {
                EXPECT_EQ(W->WindowState(), wsMaximized);
                EXPECT_EQ(W->InitZoom, rpZoomToFit);
            });
            EXPECT_FALSE(Form15->H_Dizuv->Active());
            EXPECT_TRUE(text.contains(MonthNames()[MonthOf(first) - 1] + u' ' + QString::number(YearOf(first)) + QStringLiteral(" г.")));
            // the timesheet of the month: every worker's hours of all shifts and kinds
            const auto rows = Pairs(Db().Value(
                "select string_agg(p.s_caption || '|' || t, E'\\n' order by p.s_caption, p.id) from (select w_id, sum(" +
                [] {
                    std::string s;
                    for (int d = 1; d <= 31; ++d) s += (d > 1 ? "+" : "") + ("coalesce(d" + std::to_string(d) + ",0)");
                    return s;
                }() + ") t from accounts_dep.h_dizuv where month=" + std::to_string(MonthOf(first)) +
                " and year=" + std::to_string(YearOf(first)) + " group by w_id) h join cmn_contractor.person p on p.s_code::integer=h.w_id"));
            ASSERT_GT(rows.size(), 3u);
            std::vector<std::pair<String, std::vector<String>>> blocks;
            int namesakes = 0;
            for (const auto& [name, total] : rows) {
                namesakes += name == namesake;
                blocks.push_back({name, {total}});
            }
            EXPECT_EQ(namesakes, 2);
            ExpectInOrder(text, blocks);
        });
        Form1->N13Click(nullptr);
    });
}


// A month of more workers than a page holds: every page starts with the column header and the
// period's title, and is numbered at its foot.
TEST_F(PeriodReportsTest, MonthlyHoursOverSeveralPagesRepeatTheHeaderWithTheTitle) {
    Start();
    SignIn(AdminWord2, [&] {
        Db().Exec("insert into cmn_contractor.person (s_caption, s_code) select 'Страничный ' || lpad(g::text, 3, '0'), "
                  "(900000 + g)::text from generate_series(1, 70) g");
        Db().Exec("insert into accounts_dep.h_dizuv (w_id, smena, month, year, d5, d31) select 900000 + g, 1, 3, 2024, 8, g % 2 "
                  "from generate_series(1, 70) g");
        Form1->DateT->SetDate(EncodeDate(2024, 3, 5));
        Responder.AnswerModal([&](TCustomForm*) {
            Form19->FormActivate(Form19);
            int pages = 0;
            const QString text = PrintedFromPreview(Form15->RpReport1, Form19->Button6, "sdelka_month_hours_pages",
                                                    [&](TRpStandardPreview* W) { pages = W->RpPrinter()->PageCount(); });
            ASSERT_GE(pages, 3);
            const QStringList sheets = text.split(u'\f', Qt::SkipEmptyParts);
            ASSERT_GE(sheets.size(), pages);
            for (int p = 0; p < pages; ++p) {
                SCOPED_TRACE(p + 1);
                const QStringList lines = sheets[p].split(u'\n', Qt::SkipEmptyParts);
                ASSERT_FALSE(lines.isEmpty());
                EXPECT_TRUE(lines.first().contains(QStringLiteral("Март 2024 г."))) << lines.first().toStdString();
                EXPECT_TRUE(lines.first().contains(QStringLiteral("Итого"))) << lines.first().toStdString();
                EXPECT_EQ(lines.last().trimmed(), QString::number(p + 1));
            }
            // every worker once, with his total
            for (int g : {1, 35, 70}) {
                const QString name = QStringLiteral("Страничный %1").arg(g, 3, 10, QLatin1Char('0'));
                EXPECT_EQ(text.count(name), 1) << g;
                const int at = text.indexOf(name);
                const QString line = text.mid(at, text.indexOf(u'\n', at) - at).simplified();
                EXPECT_TRUE(line.endsWith(QString::number(8 + g % 2))) << line.toStdString();
            }
        });
        Form1->N13Click(nullptr);
        Db().Exec("delete from accounts_dep.h_dizuv where w_id > 900000; delete from cmn_contractor.person where s_code::integer > 900000");
    });
}

// A double click on "Печать": its second click waits in the queue while the month's hours are
// read, and came in before the preview took the input, printing the month again inside the first
// print, whose end then closed the query the first preview was still to print from (an empty
// report under the month's title). The window's commands rest until the preview closes.
TEST_F(PeriodReportsTest, ADoubleClickOnPrintShowsTheMonthOnce) {
    Start();
    SignIn(AdminWord2, [&] {
        const TDateTime first = PreviousMonth();
        Form1->DateT->SetDate(first);
        Responder.AnswerModal([&](TCustomForm*) {
            Form19->FormActivate(Form19);
            TADOQuery* hours = Form15->H_Dizuv;
            QWidget* button = Form19->Button6->Handle();
            bool queued = false;
            hours->AfterOpen = [&](TDataSet*) {
                if (queued) return;
                queued = true;
                const QPointF at(button->width() / 2.0, button->height() / 2.0);
                for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
                    QCoreApplication::postEvent(button, new QMouseEvent(type, at, button->mapToGlobal(at), Qt::LeftButton,
                                                                        type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                                                                        Qt::NoModifier));
            };
            const QString text = PrintedFromPreview(Form15->RpReport1, Form19->Button6, "sdelka_month_hours_double_click");
            hours->AfterOpen = nullptr;
            EXPECT_TRUE(queued);
            EXPECT_FALSE(hours->Active());
            EXPECT_FALSE(Form19->Busy());
            EXPECT_TRUE(Form19->Button6->Enabled());
            // the month's workers are printed, not an empty sheet under the title
            const std::string worker = Db().Value(
                "select min(p.s_caption) from accounts_dep.h_dizuv h join cmn_contractor.person p on p.s_code::integer=h.w_id "
                "where h.month=" + std::to_string(MonthOf(first)) + " and h.year=" + std::to_string(YearOf(first)));
            ASSERT_FALSE(worker.empty());
            EXPECT_TRUE(text.contains(QString::fromStdString(worker))) << text.left(300).toStdString();
        });
        Form1->N13Click(nullptr);
    });
}

// A double click on a report button of the period window whose rows come in at once: the second
// click reaches the window as the preview opens. It is not a second run of the report inside the
// first, whose end would close the query the first preview prints from: each report shows once,
// with its rows, and the window's buttons are as they were after it.
TEST_F(PeriodReportsTest, ADoubleClickOnAReportButtonShowsTheReportOnce) {
    InPeriodWindow([&] {
        const struct {
            TCustomRpReport* Report;
            TADOQuery* Query;
            TButton* Button;
            const char* File;
        } reports[] = {{Form16->RpReport1, Form16->t_Report, Form18->Button4, "sdelka_report_workers_double_click"},
                       {Form17->RpReport1, Form17->t_Report, Form18->Button2, "sdelka_report_products_double_click"},
                       {Form20->RpReport1, Form20->w_Report, Form18->Button1, "sdelka_report_workers_detailed_double_click"},
                       {Form21->RpReport1, Form21->i_Report, Form18->Button3, "sdelka_report_products_detailed_double_click"}};
        const std::string product = Db().Value("select min(i.nom) from " + Records() + "where " + Period("s.data"));
        const std::string worker = Db().Value(
            "select min(p.s_caption) from accounts_dep.smena s join cmn_contractor.person p on p.s_code::integer=s.w_id where " +
            Period("s.data"));
        ASSERT_FALSE(product.empty());
        ASSERT_FALSE(worker.empty());
        for (const auto& r : reports) {
            SCOPED_TRACE(r.File);
            QWidget* button = r.Button->Handle();
            bool queued = false;
            const auto kept = r.Report->BeforePreview;
            r.Report->BeforePreview = [&](TObject*) {
                if (queued) return;
                queued = true;
                const QPointF at(button->width() / 2.0, button->height() / 2.0);
                for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
                    QCoreApplication::postEvent(button, new QMouseEvent(type, at, button->mapToGlobal(at), Qt::LeftButton,
                                                                        type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                                                                        Qt::NoModifier));
            };
            const QString text = PrintedFromPreview(r.Report, r.Button, r.File);
            QCoreApplication::processEvents();
            r.Report->BeforePreview = kept;
            EXPECT_TRUE(queued);
            EXPECT_FALSE(r.Query->Active());
            for (TButton* b : {Form18->Button1, Form18->Button2, Form18->Button3, Form18->Button4, Form18->Button5, Form18->Button6})
                EXPECT_TRUE(b->Enabled()) << b->Name().toStdString();
            // the period's rows are printed, not an empty sheet under the title
            const bool byWorkers = r.Report == Form16->RpReport1 || r.Report == Form20->RpReport1;
            const std::string named = byWorkers ? worker : product;
            EXPECT_TRUE(text.contains(QString::fromStdString(named))) << named << "\n" << text.left(400).toStdString();
        }
        EXPECT_TRUE(Messages().empty());
    });
}

TEST_F(PeriodReportsTest, AReportSavesItsPagesAndExportsThroughTheRegisteredFilters) {
    InPeriodWindow([&] {
        TADOQuery* q = Form21->i_Report;
        BindPeriod(q->Parameters(), PreviousMonth(), CurrentMonth());
        q->Open();
        const QDir dir(QString::fromStdString(::testing::TempDir()));
        // the page file of a prepared report
        Form21->RpReport1->Prepare();
        const QString pages = dir.filePath(QStringLiteral("sdelka_report_products_detailed.rpp"));
        Form21->RpReport1->RpPrinter()->Save(pages);
        EXPECT_GT(QFileInfo(pages).size(), 1000);
        // the filters the start-up registered
        for (const char* ext : {"pdf", "xlsx", "rpx"}) {
            TRpExportFilterLibraryEntry* e = RpExportFilterLibrary()->GetFilterByExtension(QString::fromLatin1(ext));
            ASSERT_NE(e, nullptr) << ext;
            const QString file = dir.filePath(QStringLiteral("sdelka_export.") + QString::fromLatin1(ext));
            QFile::remove(file);
            TOwned<TRpExportFilter> filter(e->ExportFilterClass->Create(file));
            Form21->RpReport1->ExportToFilter(filter.get());
            filter.reset();
            EXPECT_GT(QFileInfo(file).size(), 500) << ext;
            if (QString::fromLatin1(ext) == u"pdf") {
                const QString text = ToolText(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), file, QStringLiteral("-")}, 120000);
                EXPECT_TRUE(text.contains(QStringLiteral("Итого:")));
                EXPECT_TRUE(text.contains(QStringLiteral("Коробки")));
            }
            if (QString::fromLatin1(ext) == u"xlsx") {
                // the workbook holds the report's texts, the same the PDF shows
                std::string cells;
                for (const std::string& line : sdelka::test::ReadWorkbook(sdelka::test::PythonProgram(), file, 12))
                    cells += line + "\n";
                EXPECT_NE(cells.find("Итого:"), std::string::npos) << cells.substr(0, 2000);
                EXPECT_NE(cells.find("Коробки"), std::string::npos) << cells.substr(0, 2000);
                EXPECT_NE(cells.find("Готовая продукция"), std::string::npos) << cells.substr(0, 2000);
            }
            QFile::remove(file);
        }
        q->Close();
        QFile::remove(pages);
    });
}

// Every text a period report shows (a field, an expression, a caption) has its workbook column,
// and no two texts of one band and one line share a column: the workbook export holds them all.
TEST_F(PeriodReportsTest, EveryTextOfTheLayoutsHasItsWorkbookColumn) {
    InPeriodWindow([&] {
        for (TRpReport* report : {Form16->RpReport1, Form17->RpReport1, Form20->RpReport1, Form21->RpReport1}) {
            int texts = 0;
            for (int b = 0; b < report->ControlCount(); ++b) {
                auto* band = dynamic_cast<TRpCustomBand*>(report->Controls(b));
                if (!band) continue;
                std::set<std::pair<int, int>> cells;
                for (int i = 0; i < band->ControlCount(); ++i) {
                    auto* p = dynamic_cast<TRpCustomLabel*>(band->Controls(i));
                    // the texts, not the frames drawn by empty labels over a band nor the page number
                    if (!p || p->Name().startsWith(QStringLiteral("RpFrame")) || p->Name().startsWith(QStringLiteral("RpSysData")))
                        continue;
                    ++texts;
                    EXPECT_GT(p->XLColumn(), 0) << report->Owner()->Name().toStdString() << " " << p->Name().toStdString();
                    EXPECT_TRUE(cells.insert({p->XLColumn(), int(p->Size()->NativeTop())}).second)
                        << report->Owner()->Name().toStdString() << " " << p->Name().toStdString() << " shares its cell";
                }
            }
            EXPECT_GT(texts, 5);
            // the report functions an expression of the layouts may name
            for (const char* name : {"PAGENUMBER", "COLUMNNUMBER", "REPORTTITLE", "RPLOOPBAND1"})
                EXPECT_GE(report->Functions()->IndexOf(QString::fromLatin1(name)), 0) << name;
        }
    });
}

TEST_F(PeriodReportsTest, PeriodOutputGoesToASpreadsheet) {
    std::vector<String> opened;
    SetExcelFileOpener([&](const String& Name) { opened.push_back(Name); return true; });
    InPeriodWindow([&] {
        Form18->RadioGroup1->SetItemIndex(1);  // finished products only
        // the window's messages are handled while the rows go out: the caption is seen moving, and
        // the commands rest meanwhile
        QStringList seen;
        bool restedMeanwhile = true;
        QTimer watch;
        watch.setInterval(0);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            const QString caption = Form18->Button6->Caption();
            if (seen.isEmpty() || seen.back() != caption) seen << caption;
            if (caption != QStringLiteral("Excel (0 из 0)") && (Form18->Button6->Enabled() || Form18->Button5->Enabled()))
                restedMeanwhile = false;
        });
        watch.start();
        Click(Form18->Button6);
        watch.stop();
        ASSERT_FALSE(seen.isEmpty());
        const int written = Form18->Button6->Caption().section(u' ', 3).chopped(1).toInt();
        ASSERT_GT(written, 2);
        // the caption moves at most every 100 ms: the start and the end are seen
        EXPECT_TRUE(seen.contains(QStringLiteral("Excel (0 из %1)").arg(written))) << seen.join(u';').toStdString();
        EXPECT_EQ(seen.back(), QStringLiteral("Excel (%1 из %1)").arg(written)) << seen.join(u';').toStdString();
        EXPECT_TRUE(restedMeanwhile);
        EXPECT_TRUE(Form18->Button6->Enabled() && Form18->Button5->Enabled());
        Form18->RadioGroup1->SetItemIndex(0);
        ASSERT_FALSE(opened.empty());
        EXPECT_EQ(Messages(), std::vector<String>{QStringLiteral("Книга|Книга записана в файл:\n") + opened.back() + QStringLiteral("\nи передана для открытия.")});
        EXPECT_FALSE(Form18->XLS_Rep->Active());
        ASSERT_EQ(opened.size(), 1u);
        // the system interpreter, which has the workbook reader
        const TRun R = RunTool(QFile::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3") : QStringLiteral("python3"),
                {QStringLiteral("-c"),
                 QStringLiteral("import sys, openpyxl\n"
                                "ws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]\n"
                                "text = lambda v: '' if v is None else ('%.15g' % v if isinstance(v, (int, float)) else str(v))\n"
                                "out = ['|'.join(text(v) for v in r[:5]) for r in ws.iter_rows(values_only=True)]\n"
                                "sys.stdout.buffer.write('\\n'.join(out).encode('utf-8'))\n"),
                 opened[0]});
        EXPECT_EQ(R.Code, 0) << R.Err.toStdString();
        const QStringList sheet = QString::fromUtf8(R.Out).split(u'\n', Qt::SkipEmptyParts);
        // the finished products of the period, a colour spelled out after the operation kind
        const QStringList expected = QString::fromStdString(Db().Value(
            "select string_agg(nom || '|' || vid || case when color=1 then ' (грунт)' when color>1 then ' (цвет: ' || color || ')' else '' end "
            "|| '|Готовая продукция|' || coalesce(trim_scale(massa*q)::text, '0') || '|' || q, E'\\n' order by nom, n) "
            "from (select i.nom, v.vid, s.color, o.naimen, i.massa, "
            "sum(s.kol_vo-s.brak) q, row_number() over (order by i.nom) n from " + Records() + "where o.naimen=0 and " +
            Period("s.data") + " group by i.nom, s.color, o.naimen, v.vid, i.massa) z")).split(u'\n');
        ASSERT_EQ(sheet.size(), expected.size() + 1);
        EXPECT_EQ(sheet[0], QStringLiteral("Наименование|Операция|Вид продукции|Коробки|Кол-во"));
        QStringList rows = sheet.mid(1), want = expected;
        rows.sort();
        want.sort();
        EXPECT_EQ(rows, want);
        EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [](const QString& R) { return R.contains(QStringLiteral("(цвет: ")); }));
        EXPECT_EQ(Form18->Button6->Caption(), QStringLiteral("Excel (%1 из %1)").arg(expected.size()));
    });
    for (const String& f : opened) QFile::remove(f);
}

// The period's output over a period of no days is the header row alone, "Excel (0 из 0)"; without
// Excel the export stops after the helper's messages, its query closed and the window's commands
// as they were.
TEST_F(PeriodReportsTest, PeriodOutputOfNoDaysIsItsHeaderAndWithoutExcelNothing) {
    std::vector<String> opened;
    SetExcelFileOpener([&](const String& Name) { opened.push_back(Name); return true; });
    InPeriodWindow([&] {
        // no Excel running (an earlier export's would be attached to), and none can be started
        ASSERT_EQ(ExcelOpen(String()), 1);
        ExcelApp->Quit();
        Form18->Button6->SetCaption(QStringLiteral("Excel (7 из 7)"));
        SetExcelAvailable(false);
        Click(Form18->Button6);
        SetExcelAvailable(true);
        EXPECT_EQ(Messages().size(), 2u);
        EXPECT_TRUE(opened.empty());
        EXPECT_FALSE(Form18->XLS_Rep->Active());
        EXPECT_EQ(Form18->Button6->Caption(), QStringLiteral("Excel (7 из 7)"));
        EXPECT_EQ(Screen->Cursor(), crDefault);
        for (TControl* c : std::initializer_list<TControl*>{Form18->RadioGroup1, Form18->Button1, Form18->Button4, Form18->Button6})
            EXPECT_TRUE(c->Enabled()) << c->Name().toStdString();

        Form18->DTPicker2->SetDate(Form18->DTPicker1->Date());
        Click(Form18->Button6);
        EXPECT_EQ(Form18->Button6->Caption(), QStringLiteral("Excel (0 из 0)"));
        EXPECT_FALSE(Form18->XLS_Rep->Active());
        ASSERT_EQ(opened.size(), 1u);
        const std::vector<std::string> sheet = ReadWorkbook(PythonProgram(), opened[0], 5);
        ASSERT_EQ(sheet.size(), 3u);  // the header, then the bold cells and the cells of the text format
        EXPECT_EQ(sheet[0], "Наименование|Операция|Вид продукции|Коробки|Кол-во");
    });
    for (const String& f : opened) QFile::remove(f);
}

// The spreadsheet application closed by the user while the period's output is written: the rows
// after it are tried, and the cells not written are told once, not an error of the application
// gone; the query is closed and the window's commands work.
TEST_F(PeriodReportsTest, PeriodOutputWhoseExcelWasClosedMeanwhileTellsTheCellsNotWritten) {
    std::vector<String> opened;
    SetExcelFileOpener([&](const String& Name) { opened.push_back(Name); return true; });
    InPeriodWindow([&] {
        struct TFault {
            TFault() {
                SetExcelCellFault([](int Row, int Col) {
                    if (Row != 3 || Col != 1) return false;
                    ExcelApp->Quit();
                    return true;
                });
            }
            ~TFault() { SetExcelCellFault(nullptr); }
        } fault;
        Responder.Clear();
        Click(Form18->Button6);
        const std::vector<String> messages = Messages();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_TRUE(messages[0].startsWith(
            QStringLiteral("Ошибка Microsoft Excel|Ошибка при записи: лист 1, столбец 1, строка 3\nНе записано ячеек: ")))
            << messages[0].toStdString();
        EXPECT_TRUE(opened.empty());
        EXPECT_FALSE(Form18->XLS_Rep->Active());
        const int written = Form18->Button6->Caption().section(u' ', 3).chopped(1).toInt();
        EXPECT_GT(written, 2);
        EXPECT_EQ(Form18->Button6->Caption(), QStringLiteral("Excel (%1 из %1)").arg(written));
        for (TControl* c : std::initializer_list<TControl*>{Form18->RadioGroup1, Form18->Button1, Form18->Button4, Form18->Button6})
            EXPECT_TRUE(c->Enabled()) << c->Name().toStdString();
    });
    for (const String& f : opened) QFile::remove(f);
}

TEST_F(PeriodReportsTest, LegacyWindows) {
    Start();
    // the auxiliary-work timesheet: one line per worker of the month's auxiliary rows, with the
    // hours of all his auxiliary and average-rate entries
    const TDateTime first = PreviousMonth();
    TADOQuery* q = Form28->H_Dizuv;
    BindMonth(q->Parameters(), MonthOf(first), YearOf(first));
    q->Open();
    const std::string where = "month=" + std::to_string(MonthOf(first)) + " and year=" + std::to_string(YearOf(first));
    EXPECT_EQ(q->RecordCount(), std::stoi(Db().Value("select count(distinct w_id) from accounts_dep.h_dizuv where i_type=7777 and " + where)));
    ASSERT_GT(q->RecordCount(), 0);
    double hours = 0;
    for (q->First(); !q->Eof(); q->Next()) hours += q->FieldByName(QStringLiteral("i_time"))->AsFloat();
    EXPECT_EQ(hours, std::stod(Db().Value("select sum(cnt) from accounts_dep.fatigue where id_p in (select w_id from accounts_dep.h_dizuv "
                                          "where i_type=7777 and " + where + ") and " + Period("d_date"))));
    q->Close();
    // its grid: the month's totals bold on light blue, the hours centred like the days
    auto* columns = Form28->DBGrid->Columns();
    ASSERT_EQ(columns->Count(), 35);
    for (int c = 32; c <= 34; ++c) {
        SCOPED_TRACE(columns->Items(c)->FieldName().toStdString());
        EXPECT_TRUE(columns->Items(c)->Font()->Style().Contains(fsBold));
        EXPECT_EQ(columns->Items(c)->Color(), TColor(0xFFE4E1));
    }
    EXPECT_FALSE(columns->Items(0)->Font()->Style().Contains(fsBold));
    EXPECT_EQ(columns->Items(33)->Alignment(), taCenter);
    EXPECT_EQ(columns->Items(15)->Alignment(), taCenter);
    // its creation handler: a single border without minimise and maximise, centred on the desktop
    EXPECT_EQ(Form28->BorderStyle(), bsSingle);
    EXPECT_TRUE(Form28->BorderIcons() == TBorderIcons{biSystemMenu});
    EXPECT_EQ(Form28->Position(), poDesktopCenter);
    EXPECT_EQ(Form28->IconName(), QStringLiteral("Icon_1"));
    // "Отбор" of the old report grids reads the data module's output of the period, of the product
    // kind chosen; their grids stay without a dataset
    struct Case {
        TForm* Form;
        TRadioGroup* Kind;
        TDateTimePicker *From, *To;
        TADOQuery* Query;
        std::string Worker;
    };
    for (const Case& c : {Case{Form12, Form12->RadioGroup1, Form12->DTPicker1, Form12->DTPicker2, DataModule6->w_Report,
                               " join accounts_dep.workers w on w.id=s.w_id"},
                          Case{Form13, Form13->RadioGroup1, Form13->DTPicker1, Form13->DTPicker2, DataModule6->i_Report, ""}}) {
        SCOPED_TRACE(c.Form->Name().toStdString());
        c.From->SetDate(PreviousMonth());
        c.To->SetDate(CurrentMonth());
        for (int kind : {0, 2, 1}) {
            c.Kind->SetItemIndex(kind);
            Click(static_cast<TButton*>(c.Form->FindComponent(QStringLiteral("Button1"))));
            ASSERT_TRUE(c.Query->Active());
            double made = 0;
            for (c.Query->First(); !c.Query->Eof(); c.Query->Next()) made += c.Query->FieldByName(QStringLiteral("kolvo"))->AsFloat();
            const std::string naimen = kind == 0 ? "" : " and o.naimen=" + std::to_string(kind - 1);
            EXPECT_EQ(made, std::stod(Db().Value("select coalesce(sum(s.kol_vo),0) from accounts_dep.smena s join accounts_dep.oper o on "
                                                 "o.id=s.o_id join accounts_dep.izdel i on i.id=s.i_id join accounts_dep.vid_oper v on "
                                                 "v.id=o.vid" + c.Worker + " where " + Period("s.data") + naimen)))
                << kind;
        }
        EXPECT_GT(c.Query->RecordCount(), 0);
        auto* source = static_cast<TDataSource*>(c.Form->FindComponent(QStringLiteral("DataSource1")));
        EXPECT_EQ(source->DataSet(), nullptr);
        c.Query->Close();
        c.Query->SetFiltered(false);
    }
    EXPECT_TRUE(Messages().empty());
}

// The old report grids, given a dataset, write the product kind in words in their fourth column
// over the number: "Готовая продукция", "Заготовки" or "Ошибка", and nothing on a row that names
// no product.
TEST_F(PeriodReportsTest, TheLegacyGridsWriteTheProductKindInWords) {
    Start();
    TOwned<TADOQuery> rows(New<TADOQuery>(nullptr));
    rows->SetConnection(DataModule6->ADO_DB);
    rows->SQL()->SetText(QStringLiteral(
        "select * from (values ('Иванов', 'СТ-100', 'Резка', 0, 1, 0, 1.5, 1), ('Иванов', 'СТ-100', 'Резка', 1, 1, 0, 1.5, 2), "
        "('Иванов', 'СТ-100', 'Резка', 7, 1, 0, 1.5, 3), ('Иванов', '  ', 'Резка', 0, 1, 0, 1.5, 4), "
        "('Петров', '', '', 0, 0, 0, 0, 5)) "
        "v(fio, marka, vid, naimen, kolvo, brk, summa, n) order by n"));
    rows->Open();
    rows->Last();  // the selected row, drawn in the selection's colours, is the one below those looked at
    for (TForm* form : std::initializer_list<TForm*>{Form12, Form13}) {
        auto* grid = static_cast<TDBGrid*>(form->FindComponent(QStringLiteral("DBGrid1")));
        auto* source = static_cast<TDataSource*>(form->FindComponent(QStringLiteral("DataSource1")));
        ASSERT_TRUE(grid && source);
        // the fourth column in both (in the report by products it is the quantity's)
        if (form == Form12) {
            EXPECT_EQ(grid->Columns()->Items(3)->FieldName(), QStringLiteral("naimen"));
        }
        source->SetDataSet(rows.get());
        form->Show();
        Application->ProcessMessages();
        const QImage shot = grid->Handle()->grab().toImage();
        // the dark pixels of the cell's text, by column of the cell
        const auto ink = [&](int Row) {
            const TRect r = grid->CellRect(3 + grid->IndicatorOffset(), Row - 1 + grid->TitleOffset());
            int columns = 0, right = -1;
            for (int x = r.Left + 1; x < r.Right - 1; ++x) {
                bool dark = false;
                for (int y = r.Top + 1; y < r.Bottom - 1; ++y) dark = dark || QColor(shot.pixel(x, y)).lightness() < 100;
                columns += dark;
                if (dark) right = x - r.Left;
            }
            return std::pair<int, int>{columns, right};
        };
        SCOPED_TRACE(form->Name().toStdString());
        const auto finished = ink(1), blank = ink(2), wrong = ink(3), none = ink(4);
        form->Hide();
        source->SetDataSet(nullptr);
        // the longest words reach furthest; the row with no product is left empty
        EXPECT_GT(finished.second, blank.second);
        EXPECT_GT(blank.second, wrong.second);
        EXPECT_GT(wrong.first, 0);
        EXPECT_EQ(none.first, 0) << "the number under the words is drawn";
    }
    rows->Close();
}

TEST_F(PeriodReportsTest, TheWindowIsPaintedWholeWithItsControlsInside) {
    InPeriodWindow([&] {
        Form18->Show();
        Application->ProcessMessages();
        ExpectWindowPaintedWhole(Form18, QStringLiteral("sdelka_form18"));
        Form18->Hide();
    });
}

}  // namespace

// The four period reports over rows read while they arrive print the pages of a run over the whole
// result, byte for byte, and take the same record count for their progress. The period is one of
// its own (years before any demo record) with four workers, each making one product group in
// lines of a colour each: 512, 511, 1 and 300 lines, so that a worker's and a product's block ends
// on the last row of a result block twice and the last block is a part one; then 212 lines more,
// so that the last block is a whole one and the statement's end comes with no row. The same with
// the blanks only (a filter over rows that come), and over a period of no days.
TEST_F(PeriodReportsTest, TheGroupedReportsOverRowsReadWhileTheyArriveAreThoseOfTheWholeResult) {
    const std::string from = "2020-03-01", to = "2020-04-01";
    // the period and its end day, which is in no report
    const auto withEnd = [&](const std::string& Column) { return Column + ">='" + from + "' and " + Column + "<='" + to + "'"; };
    ASSERT_EQ(Db().Value("select count(*) from accounts_dep.smena where " + withEnd("data")), "0");
    const auto cleanup = qScopeGuard([&] {
        Db().Exec("delete from accounts_dep.smena where " + withEnd("data"));
        Db().Exec("delete from accounts_dep.fatigue where " + withEnd("d_date"));
    });
    // the first four workers in the reports' order, and a product of each of the first four groups
    const QStringList workers = QString::fromStdString(Db().Value(
        "select string_agg(w, ',' order by n) from (select s_code w, row_number() over (order by s_caption, s_code::integer) n "
        "from cmn_contractor.person where s_code ~ '^[0-9]+$') z where n <= 4")).split(u',');
    const QStringList products = QString::fromStdString(Db().Value(
        "select string_agg(id::text, ',' order by nom, id_nom) from (select distinct on (nom, id_nom) id, nom, id_nom "
        "from accounts_dep.izdel where id < 7777 order by nom, id_nom, id) z")).split(u',');
    ASSERT_EQ(workers.size(), 4);
    ASSERT_GE(products.size(), 4);
    int firstColour = 100;
    // Lines lines of worker W making product P, a colour each; odd lines are blanks (operation 1),
    // even ones finished products (operation 4)
    const auto add = [&](int W, int Lines) {
        Db().Exec("insert into accounts_dep.smena (w_id, i_id, o_id, cena, kol_vo, brak, data, smena, color, time, ok, prize) "
                  "select " + workers[W].toStdString() + ", " + products[W].toStdString() +
                  ", case when g % 2 = 1 then 1 else 4 end, 1.25 + g % 17, 3 + g % 7, g % 3, date '" + from +
                  "' + g % 28, 1, " + std::to_string(firstColour) + " + g, g % 9, 'ok', 10 from generate_series(1, " +
                  std::to_string(Lines) + ") g");
        firstColour += Lines;
    };
    // a line of the first worker on the end day (the lines of every 28th are on the first day)
    Db().Exec("insert into accounts_dep.smena (w_id, i_id, o_id, cena, kol_vo, brak, data, smena, color, time, ok, prize) values (" +
              workers[0].toStdString() + ", " + products[0].toStdString() + ", 1, 1000, 1, 0, '" + to + "', 1, 99, 1, 'ok', 10)");
    const int lines[] = {512, 511, 1, 300};
    for (int w = 0; w < 4; ++w) {
        add(w, lines[w]);
        // the worker's auxiliary works and average rate, by day and night, in his product's group
        Db().Exec("insert into accounts_dep.fatigue (id_nom, id_o, id_p, d_date, i_mnth, i_year, i_smena, cnt, price, i_night) "
                  "select i.id_nom, o, " + workers[w].toStdString() + ", date '" + from + "' + 3, 3, 2020, 1, " +
                  std::to_string(2 + w) + " + n, " + std::to_string(50 + 7 * w) + ".5 + o - 7777, n "
                  "from accounts_dep.izdel i, (values (7777), (7778)) v(o), (values (0), (1)) m(n) where i.id = " +
                  products[w].toStdString());
    }
    InPeriodWindow([&] {
        struct TRunSeen {
            std::vector<QByteArray> Pages;
            int Progress = -1, Count = -1, Rows = 0;
        };
        struct {
            TRpReport* Report;
            TADOQuery* Query;
            TButton* Button;
        } const reports[] = {{Form16->RpReport1, Form16->t_Report, Form18->Button4},
                             {Form17->RpReport1, Form17->t_Report, Form18->Button2},
                             {Form20->RpReport1, Form20->w_Report, Form18->Button1},
                             {Form21->RpReport1, Form21->i_Report, Form18->Button3}};
        // a run of a report from its button: its pages as the preview holds them, the progress it
        // reached and the record count it took, then the window closes
        const auto run = [&](const auto& R, bool Arriving) {
            R.Query->SetAsyncFetch(Arriving);
            TRunSeen seen;
            TRpCustomBand* detail = R.Report->FirstBand(rbDetail);
            const auto keptPrint = detail->BeforePrint;
            detail->BeforePrint = [&](TObject* Sender, bool& PrintIt) {
                if (keptPrint) keptPrint(Sender, PrintIt);
                seen.Rows += PrintIt;
            };
            const auto kept = R.Report->OnPreviewShowing;
            R.Report->OnPreviewShowing = [&](TObject*) {
                TRpPrinter* p = R.Report->RpPrinter();
                for (int page = 1; page <= p->PageCount(); ++page) {
                    TOwned<TMetafile> m(p->GetPage(page));
                    seen.Pages.push_back(m ? m->Data() : QByteArray());
                }
                seen.Progress = p->Progress();
                EXPECT_TRUE(R.Query->IsSequenced());
                seen.Count = R.Query->RecordCount();
                QTimer::singleShot(0, [p] {
                    if (auto* w = dynamic_cast<TCustomForm*>(p->PreviewControl())) w->Close();
                });
            };
            Click(R.Button);
            R.Report->OnPreviewShowing = kept;
            detail->BeforePrint = keptPrint;
            EXPECT_FALSE(R.Query->Active());
            return seen;
        };
        for (const auto& r : reports) EXPECT_TRUE(r.Query->AsyncFetch()) << r.Report->Owner()->Name().toStdString();
        const auto arrivingAgain = qScopeGuard([&] {
            for (const auto& r : reports) r.Query->SetAsyncFetch(true);
        });
        const auto compare = [&](int Rows) {
            for (const auto& r : reports) {
                SCOPED_TRACE(r.Report->Owner()->Name().toStdString());
                const TRunSeen whole = run(r, false), arriving = run(r, true);
                EXPECT_EQ(whole.Rows, Rows);
                EXPECT_EQ(whole.Count, Rows);
                if (Rows) {
                    EXPECT_EQ(whole.Progress, 100);
                }
                ASSERT_FALSE(whole.Pages.empty());
                EXPECT_EQ(arriving.Pages.size(), whole.Pages.size());
                for (size_t i = 0; i < std::min(whole.Pages.size(), arriving.Pages.size()); ++i)
                    EXPECT_TRUE(arriving.Pages[i] == whole.Pages[i]) << "page " << i + 1 << ": "
                                                                      << FirstDifference(whole.Pages[i], arriving.Pages[i]);
                EXPECT_EQ(arriving.Rows, whole.Rows);
                EXPECT_EQ(arriving.Count, whole.Count);
                EXPECT_EQ(arriving.Progress, whole.Progress);
            }
        };
        TDateTime start = EncodeDate(2020, 3, 1), end = EncodeDate(2020, 4, 1);
        Form18->DTPicker1->SetDate(start);
        Form18->DTPicker2->SetDate(end);
        {
            SCOPED_TRACE("blocks of 512, 512 and 300 rows");
            compare(1324);
        }
        {
            SCOPED_TRACE("the blanks only");
            Form18->RadioGroup1->SetItemIndex(2);
            compare(256 + 256 + 1 + 150);  // the odd lines
            Form18->RadioGroup1->SetItemIndex(0);
        }
        add(3, 212);
        {
            SCOPED_TRACE("three whole blocks");
            compare(1536);
        }
        {
            SCOPED_TRACE("a period of no days");
            Form18->DTPicker2->SetDate(start);
            compare(0);
            Form18->DTPicker2->SetDate(end);
        }
        EXPECT_TRUE(Messages().empty());

        // the session ends on the server while the rows still come: the run ends with the error,
        // no preview; the next run, on a new session, prints the whole report again
        const auto& detailed = reports[2];
        const TRunSeen whole = run(detailed, false);
        TADOQuery* q = detailed.Query;
        q->SetAsyncFetch(true);
        const String own = q->SQL()->Text();
        const auto restore = qScopeGuard([&] { q->SQL()->SetText(own); });
        q->SQL()->SetText(QStringLiteral("/* rows that stop */ with x as (") + own +
                          QStringLiteral(") select x.* from x, lateral (select pg_sleep(0.005 + 0 * x.w_id)) z"));
        TRpCustomBand* band = detailed.Report->FirstBand(rbDetail);
        const auto keptPrint = band->BeforePrint;
        int printed = 0;
        std::string stopped;
        band->BeforePrint = [&](TObject* Sender, bool& PrintIt) {
            if (keptPrint) keptPrint(Sender, PrintIt);
            if (++printed == 50)
                stopped = Db().Value("select count(*) from (select pg_terminate_backend(pid) from pg_stat_activity "
                                     "where datname = current_database() and state = 'active' and "
                                     "query like '/* rows that stop */%' and pid <> pg_backend_pid()) z");
        };
        int shown = 0;
        const auto kept = detailed.Report->OnPreviewShowing;
        detailed.Report->OnPreviewShowing = [&](TObject*) {
            ++shown;
            TRpPrinter* p = detailed.Report->RpPrinter();
            QTimer::singleShot(0, [p] {
                if (auto* w = dynamic_cast<TCustomForm*>(p->PreviewControl())) w->Close();
            });
        };
        Click(detailed.Button);
        detailed.Report->OnPreviewShowing = kept;
        band->BeforePrint = keptPrint;
        EXPECT_EQ(stopped, "1");
        EXPECT_EQ(shown, 0) << "a part of the report was shown as the whole";
        EXPECT_LT(printed, 1536);
        EXPECT_EQ(detailed.Report->RpPrinter(), nullptr);
        EXPECT_FALSE(q->Active());
        ASSERT_EQ(Messages().size(), 1u);
        EXPECT_TRUE(Messages().back().contains(QStringLiteral("Связь с сервером базы данных потеряна"))) << Messages().back().toStdString();
        q->SQL()->SetText(own);
        const TRunSeen again = run(detailed, true);
        EXPECT_TRUE(again.Pages == whole.Pages);
        EXPECT_EQ(again.Progress, 100);
    });
}

// The detailed report by workers generates from the rows already in while the rest still come:
// its pages are those of a run over the whole result, byte for byte, over more rows than the
// data set takes in one piece. A statement that fails midway ends the run with its error and no
// preview; a preview closed while rows still come stops the statement on the server, and the
// report runs again in full.
TEST_F(PeriodReportsTest, TheDetailedReportFromRowsReadWhileTheyArriveIsTheWholeResultsAndStopsWithItsStatement) {
    // a worker's many lines (a colour each) in the previous month
    Db().Exec("insert into accounts_dep.smena (w_id, i_id, o_id, cena, kol_vo, brak, data, smena, color, time, ok, prize) "
              "select w_id, i_id, o_id, cena, kol_vo + g % 5, brak, data, smena, 100000 + g, time, ok, prize from "
              "(select * from accounts_dep.smena where o_id < 7777 and " + Period("data") + " order by id limit 1) s, "
              "generate_series(1, 1500) g");
    // the lines go with the test: the other reports' tests sum the period's lines themselves
    const auto cleanup = qScopeGuard([&] { Db().Exec("delete from accounts_dep.smena where color > 100000"); });
    InPeriodWindow([&] {
        TRpReport* report = Form20->RpReport1;
        TADOQuery* q = Form20->w_Report;
        ASSERT_TRUE(q->AsyncFetch());
        const auto kept = report->OnPreviewShowing;
        // every page of the document as the preview holds it, then the window closes
        auto pages = [&](bool Arriving) {
            q->SetAsyncFetch(Arriving);
            std::vector<QByteArray> r;
            report->OnPreviewShowing = [&](TObject*) {
                TRpPrinter* p = report->RpPrinter();
                for (int page = 1; page <= p->PageCount(); ++page) {
                    TOwned<TMetafile> m(p->GetPage(page));
                    r.push_back(m ? m->Data() : QByteArray());
                }
                QTimer::singleShot(0, [p] {
                    if (auto* w = dynamic_cast<TCustomForm*>(p->PreviewControl())) w->Close();
                });
            };
            Click(Form18->Button1);
            report->OnPreviewShowing = kept;
            EXPECT_FALSE(q->Active());
            return r;
        };
        const std::vector<QByteArray> whole = pages(false);
        ASSERT_GT(whole.size(), 20u);
        EXPECT_TRUE(pages(true) == whole);
        EXPECT_TRUE(Messages().empty());

        const String own = q->SQL()->Text();
        struct TRestore {
            TADOQuery* Q;
            String Sql;
            ~TRestore() { Q->SQL()->SetText(Sql); }
        } restore{q, own};
        // the statement fails once its rows reach the last worker in the report's order
        const std::string last = Db().Value(
            "select max(p.s_caption) from accounts_dep.smena s join cmn_contractor.person p on p.s_code::integer = s.w_id "
            "where " + Period("s.data"));
        q->SQL()->SetText(QStringLiteral("with x as (") + own + QStringLiteral(") select x.* from x where 1 / (case when x.fio = '") +
                          QString::fromStdString(last) + QStringLiteral("' then 0 else 1 end) = 1"));
        int shown = 0;
        report->OnPreviewShowing = [&](TObject*) { ++shown; };
        Click(Form18->Button1);
        report->OnPreviewShowing = kept;
        EXPECT_EQ(shown, 0) << "a partial report was shown as complete";
        EXPECT_EQ(report->RpPrinter(), nullptr);
        ASSERT_EQ(Messages().size(), 1u);
        EXPECT_TRUE(Messages().back().startsWith(QStringLiteral("Ошибка|Ошибка базы данных"))) << Messages().back().toStdString();
        EXPECT_FALSE(q->Active());

        // rows that come slowly; the user cancels from the preview while they still come, then
        // closes it: the statement stops on the server
        // (named first: the server keeps only the start of a long statement's text)
        q->SQL()->SetText(QStringLiteral("/* slow rows */ with x as (") + own +
                          QStringLiteral(") select x.* from x, lateral (select pg_sleep(0.005 + 0 * x.w_id)) z"));
        TRpCustomBand* detail = report->FirstBand(rbDetail);
        const auto keptPrint = detail->BeforePrint;
        int printed = 0;
        detail->BeforePrint = [&](TObject* Sender, bool& PrintIt) {
            if (keptPrint) keptPrint(Sender, PrintIt);
            if (++printed == 50) {
                if (auto* w = dynamic_cast<TRpStandardPreview*>(report->RpPrinter()->PreviewControl())) w->CancelButtonClick(nullptr);
            }
        };
        bool stillComing = false;
        report->OnPreviewShowing = [&](TObject*) {
            stillComing = Db().Value("select count(*) from pg_stat_activity where datname = current_database() and "
                                     "state = 'active' and query like '/* slow rows */%' "
                                     "and pid <> pg_backend_pid()") == "1";
            TRpPrinter* p = report->RpPrinter();
            QTimer::singleShot(0, [p] {
                if (auto* w = dynamic_cast<TCustomForm*>(p->PreviewControl())) w->Close();
            });
        };
        Click(Form18->Button1);
        report->OnPreviewShowing = kept;
        detail->BeforePrint = keptPrint;
        EXPECT_LT(printed, 600);
        EXPECT_TRUE(stillComing);
        EXPECT_FALSE(q->Active());
        // the server shows the stopped statement gone a moment after the client hears it stopped
        const std::string running = "select count(*) from pg_stat_activity where datname = current_database() and "
                                    "state = 'active' and query like '/* slow rows */%' "
                                    "and pid <> pg_backend_pid()";
        for (int i = 0; i < 300 && Db().Value(running) != "0"; ++i) usleep(10000);
        EXPECT_EQ(Db().Value(running), "0");
        EXPECT_EQ(Messages().size(), 1u);
        // and once more in full, on the same connection
        q->SQL()->SetText(own);
        EXPECT_TRUE(pages(true) == whole);
    });
}

}  // namespace sdelka::test

/*
 * Prints the timesheet and piece-work reports for a month or a period, and writes the period's
 * output to Excel. Each report form makes its query and its layout once, in AfterConstruction,
 * through TRpLayoutBuilder; a later run only binds dates, sets the filter and the title, and
 * previews. The commands of TForm18 go through RunReport and the monthly hours through
 * OpenMonthHours and PrintMonthHours, and both end in RunOver, which closes the query after the
 * preview. The queries and layouts are tied by text: column names, query names and sort order in
 * the SQL must match the field names, expressions and groups of the layouts. The report forms are
 * reached through global pointers, so they must exist before a report is run.
 */
#include "app/periodreports.h"

#include "app/datamodule.h"
#include "app/excelhelper.h"
#include "app/longwork.h"
#include "app/pacedprogress.h"
#include "app/timesheetdata.h"
#include "app/timesheets.h"
#include "platform/ado/adodb.h"
#include "platform/gui/dialogs.h"
#include "platform/rtl/dateutils.h"
#include "platform/rtl/variant.h"
#include "report/rpdbtexts.h"
#include "report/rpevenvironment.h"
#include "report/rpframe.h"
#include "report/rplabels.h"
#include "report/rpreport.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <tuple>
#include <utility>
#include <vector>

// ---- queries -------------------------------------------------------------------------------------

// The auxiliary and average-rate sums of the period are computed once per worker (and group, kind
// and night) and joined to the report's lines, not once per line. A product's lines are ordered
// by kind of work, product kind and colour too: ordered by the worker and the product alone they
// came in whatever order the server's workers summed them, and the same report printed twice
// listed them differently.
String WorkersReportSql() {
    // one block per worker id and nomenclature group id; the names are printed
    return QStringLiteral(
        "with r as (select person.s_caption fio, smena.w_id, izdel.id_nom as nom_id, "
        "sum(smena.kol_vo-smena.brak)::numeric(10,2) as kolvo,vid_oper.vid, \n"
        "sum((kol_vo-brak)*smena.cena)::numeric(10,2) as summa,izdel.nom, oper.naimen, color\n"
        "from cmn_contractor.person person,accounts_dep.smena,accounts_dep.izdel,accounts_dep.vid_oper,\n"
        "accounts_dep.oper where w_id=") + PersonCodeKey(QStringLiteral("s_code")) + QStringLiteral(" and izdel.id=smena.i_id and vid_oper.id=oper.vid\n"
        "and oper.id=smena.o_id and smena.data<:data2 and smena.data>=:data1\n"
        "group by fio, izdel.nom, vid_oper.vid, smena.w_id, izdel.id_nom, oper.naimen, color),\n"
        "g as (select f.id_p, f.id_nom, sum(f.cnt*f.price) filter (where f.id_o=7777) s7, "
        "sum(f.cnt*f.price) filter (where f.id_o=7778) s8\n"
        "from accounts_dep.fatigue f where f.d_date<:data4 and f.d_date>=:data3 and f.id_o in (7777, 7778) group by f.id_p, f.id_nom),\n"
        "w as (select f.id_p, sum(f.cnt*f.price) s78 from accounts_dep.fatigue f where f.d_date<:data6 and f.d_date>=:data5 "
        "group by f.id_p),\n"
        "t as (select sum(f.cnt*f.price) filter (where f.id_o=7777) s7, sum(f.cnt*f.price) filter (where f.id_o=7778) s8\n"
        "from accounts_dep.fatigue f where f.d_date<:data8 and f.d_date>=:data7 and f.id_o in (7777, 7778))\n"
        "select r.fio, r.w_id, r.nom_id, r.kolvo, r.vid, r.summa, r.nom, r.naimen, r.color,\n"
        "coalesce(g.s7,0)::numeric(10,2) f_sum7, coalesce(g.s8,0)::numeric(10,2) f_sum8, coalesce(w.s78,0)::numeric(10,2) f_sum78,\n"
        "coalesce(t.s7,0)::numeric(10,2) f_sum7_all, coalesce(t.s8,0)::numeric(10,2) f_sum8_all\n"
        "from r left join g on g.id_p=r.w_id and g.id_nom=r.nom_id left join w on w.id_p=r.w_id cross join t\n"
        "order by r.fio, r.w_id, r.nom, r.nom_id, r.vid, r.naimen, r.color");
}

// The period's output summed per product, operation and colour. The sums are made apart (a
// materialized step) and then ordered: ordered in one step, the server sorted all of the period's
// records to group them, spilling to disk, where hashing them takes half the time. The order is
// the one that sort gave: by product, then colour, operation, kind of work and mass.
String ProductsReportSql() {
    // The quantity is net of rejects, and mass is the product's massa times that net quantity,
    // rounded to two decimals. massa is part of the grouping and of the final order though the
    // report does not print it, so records of one product with different unit masses stay on
    // separate lines. nom_id follows nom in the order because the layout starts a new group
    // whenever nom_id changes.
    return QStringLiteral(
        "with r as materialized (select sum(smena.kol_vo-smena.brak)::numeric as kolvo, vid_oper.vid,\n"
        "izdel.nom, izdel.id_nom as nom_id, oper.naimen, color,  round((izdel.massa*sum(smena.kol_vo-smena.brak))::numeric,2) as mass, "
        "izdel.massa\n"
        "from accounts_dep.smena,accounts_dep.izdel,accounts_dep.vid_oper, accounts_dep.oper where izdel.id=smena.i_id and vid_oper.id=oper.vid\n"
        "and oper.id=smena.o_id and smena.data<:data2 and smena.data>=:data1 \n"
        "group by izdel.nom, izdel.id_nom, color, oper.naimen, vid_oper.vid, izdel.massa)\n"
        "select kolvo, vid, nom, nom_id, naimen, color, mass from r order by nom, nom_id, color, naimen, vid, massa");
}

// A worker's auxiliary and average-rate sums (and the period's totals) are joined to the records
// before they are summed, and the records are grouped in the report's own order: the one sort that
// groups them orders the lines too, and the first line leaves the server while the others are still
// being summed (summed first and ordered after, the lines were sorted a second time, on disk, and
// none left before all of them were made).
String DetailedWorkersReportSql() {
    // The joins repeat a worker's auxiliary sums on each of his shift records, so min() takes the
    // single value back out: with three records and s7 = 500 it gives 500, where sum() would give
    // 1500. The left join keeps workers who have no such sums, and coalesce turns their nulls into
    // 0. t is an aggregate without grouping, so it has exactly one row and the cross join neither
    // drops nor multiplies records. kolvo counts rejects in, while summa and s_prize are made from
    // kol_vo-brak.
    return QStringLiteral(
        "with a as (select f.id_p,\n"
        "sum(f.cnt*f.price) filter (where f.id_o=7777 and f.i_night=0) s7, sum(f.cnt*f.price) filter (where f.id_o=7777 and f.i_night=1) s7n,\n"
        "sum(f.cnt*f.price) filter (where f.id_o=7778 and f.i_night=0) s8, sum(f.cnt*f.price) filter (where f.id_o=7778 and f.i_night=1) s8n,\n"
        "sum(f.cnt) filter (where f.id_o=7777 and f.i_night=0) h7, sum(f.cnt) filter (where f.id_o=7777 and f.i_night=1) h7n,\n"
        "sum(f.cnt) filter (where f.id_o=7778 and f.i_night=0) h8, sum(f.cnt) filter (where f.id_o=7778 and f.i_night=1) h8n\n"
        "from accounts_dep.fatigue f where f.d_date<:data2 and f.d_date>=:data1 and f.id_o in (7777, 7778) and f.i_night in (0, 1) "
        "group by f.id_p),\n"
        "t as (select sum(f.cnt*f.price) filter (where f.id_o=7777) s7, sum(f.cnt*f.price) filter (where f.id_o=7778) s8\n"
        "from accounts_dep.fatigue f where f.d_date<:data4 and f.d_date>=:data3 and f.id_o in (7777, 7778))\n"
        "select s_caption fio, w_id, izdel.marka, vid_oper.vid, oper.naimen, sum(time) as sum_time,\n"
        "sum(smena.kol_vo)::numeric(10,2) as kolvo, sum(smena.brak) as brk, sum((kol_vo-brak)*\n"
        "smena.cena)::numeric(10,2) as summa, color, sum(prize*(kol_vo-brak)*smena.cena/100)::numeric(10,2) as s_prize,\n"
        "coalesce(min(a.s7),0)::numeric(10,2) f_sum7, coalesce(min(a.s7n),0)::numeric(10,2) f_sum7_n,\n"
        "coalesce(min(a.s8),0)::numeric(10,2) f_sum8, coalesce(min(a.s8n),0)::numeric(10,2) f_sum8_n,\n"
        "coalesce(min(a.h7),0)::numeric(10,2) f_sum7h, coalesce(min(a.h7n),0)::numeric(10,2) f_sum7h_n,\n"
        "coalesce(min(a.h8),0)::numeric(10,2) f_sum8h, coalesce(min(a.h8n),0)::numeric(10,2) f_sum8h_n,\n"
        "coalesce(min(t.s7),0)::numeric(10,2) f_sum7_all, coalesce(min(t.s8),0)::numeric(10,2) f_sum8_all\n"
        "from cmn_contractor.person person,accounts_dep.izdel,accounts_dep.oper,accounts_dep.vid_oper,\n"
        "accounts_dep.smena left join a on a.id_p=smena.w_id cross join t\n"
        "where smena.o_id=oper.id and smena.w_id=") + PersonCodeKey(QStringLiteral("s_code")) + QStringLiteral(" and smena.i_id=izdel.id \n"
        "and oper.vid=vid_oper.id and smena.data<:data6 and smena.data>=:data5 \n"
        "group by fio, w_id, marka, vid_oper.vid, oper.naimen, color\n"
        "order by fio, w_id, marka, vid_oper.vid, oper.naimen");
}

// Here kolvo and mass include the rejects, which brk gives separately, while summa pays for
// kol_vo-brak only: 100 pieces with 3 rejects show 100 and 3, and the sum is made for 97. The
// order begins with nom and id_nom so that a product's rows come together, as the group on nom_id
// needs, and two products of the same name do not mix.
String DetailedProductsReportSql() {
    return QStringLiteral(
        "select izdel.marka, vid_oper.vid vid, oper.naimen, izdel.nom, izdel.id_nom as nom_id,\n"
        "sum(smena.kol_vo)::numeric as kolvo, sum(smena.brak) as brk, \n"
        "sum((kol_vo-brak)*smena.cena) as summa, color, round((izdel.massa*sum(smena.kol_vo))::numeric,2) as mass \n"
        "from accounts_dep.izdel,accounts_dep.oper,accounts_dep.smena,accounts_dep.vid_oper where smena.o_id=oper.id and smena.i_id=izdel.id \n"
        "and smena.o_id=oper.id and oper.vid=vid_oper.id and smena.data<:data2 and \n"
        "smena.data>=:data1 group by izdel.nom, izdel.id_nom, marka, vid_oper.vid, oper.naimen, color,massa \n"
        "order by izdel.nom, izdel.id_nom, marka, vid_oper.vid, oper.naimen");
}

// As the report by products (summed apart, then ordered as the sort that grouped them did).
String PeriodOutputSql() {
    // The unit mass is kept in r only to separate and order the lines. No nom_id is selected and
    // mass is not rounded, unlike in the report by products, so a layout grouped on nom_id cannot
    // run over this query.
    return QStringLiteral(
        "with r as materialized (select sum(smena.kol_vo-smena.brak)::numeric as kolvo, vid_oper.vid,\n"
        "izdel.nom, oper.naimen, color,izdel.massa*sum(smena.kol_vo-smena.brak) as mass, izdel.massa \n"
        "from accounts_dep.smena,accounts_dep.izdel,accounts_dep.vid_oper, accounts_dep.oper where izdel.id=smena.i_id and vid_oper.id=oper.vid\n"
        "and oper.id=smena.o_id and smena.data<:data2 and smena.data>=:data1 \n"
        "group by izdel.nom,color, oper.naimen, vid_oper.vid, izdel.massa)\n"
        "select kolvo, vid, nom, naimen, color, mass from r order by nom, color, naimen, vid, massa");
}

// Fills the parameters named data1, data2 and so on: odd numbers get the start and even numbers
// the end, so data7 is a start and data8 an end. A query that uses the period in several
// subqueries can therefore name a separate pair in each. The queries here compare with >= the
// start and < the end, so a period bound from the 5th to the 8th takes in the 5th, 6th and 7th.
void BindPeriod(TParameters* Parameters, TDateTime Start, TDateTime End) {
    // The whole part of a TDateTime is the day and the fraction the time, so floor() leaves
    // midnight. With a time of day left in, a start at noon would lose the records dated that same
    // day.
    const Variant start = VarFromDateTime(std::floor(Start));
    const Variant end = VarFromDateTime(std::floor(End));
    for (int i = 0; i < Parameters->Count(); ++i) {
        TParameter* p = Parameters->Items(i);
        const String name = p->Name().toLower();
        // Parameters with other names are left as they are. The name is lowered first, so the case
        // used in the SQL does not matter.
        if (!name.startsWith(u"data")) continue;
        bool ok = false;
        const int n = name.mid(4).toInt(&ok);
        // A bare "data" or a name with a non-numeric tail fails the conversion, and numbers start
        // at 1; such parameters keep the value they had.
        if (!ok || n < 1) continue;
        p->SetDataType(ftDate);
        p->SetValue(n % 2 == 1 ? start : end);
    }
}

// Narrows the opened rows by kind: index 1 keeps naimen=0, index 2 keeps naimen=1, and another
// index, such as -1 for no choice, shows them all. The filter works on the dataset, not in the
// SQL, so totals the report adds up from rows follow it, while sums the server has already made,
// such as f_sum7_all, stay those of the whole period.
void ApplyProductKind(TDataSet* Data, int KindIndex) {
    switch (KindIndex) {
        case 1:
            Data->SetFilter(QStringLiteral("naimen=0"));
            Data->SetFiltered(true);
            break;
        case 2:
            Data->SetFilter(QStringLiteral("naimen=1"));
            Data->SetFiltered(true);
            break;
        // The old filter text stays in the dataset but has no effect while filtering is off.
        // Switching it off explicitly matters because the query objects are reused from one run to
        // the next.
        default: Data->SetFiltered(false); break;
    }
}

// ---- layouts -------------------------------------------------------------------------------------

namespace {

// One printable of a layout: a text ('L'), a field ('F') or an expression ('E'); positions in
// millimetres from the band's corner, a width of 0 following the text; a fill of -1 the white
// background.
struct TRpItem {
    char Kind;
    // These are borrowed pointers. Add copies the characters into strings, so the text needs to
    // live only until Add returns. Name is read as Latin-1 and Text as UTF-8.
    const char* Name;
    // Holds the caption, the field name or the expression, according to Kind.
    const char* Text;
    double Left, Top, Width;
    char Align;  // 'l', 'c', 'r'
    const char* Font;
    int Size;
    bool Bold;
    // Used by fields and expressions; a label ignores it.
    const char* Mask = "";
    // Matters for expressions only: the running sum starts again after it is printed. Group
    // footers set it so that each group shows its own total, while the report's summary leaves it
    // false to total all the rows.
    bool Reset = false;
    int Fill = -1;
};

// Converts millimetres to the engine's native units, tenths of a millimetre. Rounding is needed
// because a product such as 81.2 * 10 may come out a hair under the whole number, and a plain cast
// would then lose a tenth.
int Tenths(double Mm) { return static_cast<int>(std::lround(Mm * 10)); }

// Builds a report layout on a form: the report over a query, its bands and printables.
struct TRpLayoutBuilder {
    // The report and its printables are created with this form as owner, so they outlive the
    // builder, which is only a local of AfterConstruction.
    TForm* Form;
    TRpReport* Report;
    TDataSet* Data;

    // The printables that carry the report's texts, with their bands.
    std::vector<std::pair<TRpCustomBand*, TRpCustomLabel*>> Texts;

    // Starts an A4 report over the dataset. The sizes are in native units: 2100 by 2970 is 210 by
    // 297 mm. The Landscape flag also picks the preview zoom and the default save type, so it
    // tells the monthly hours from the period reports as well as turning the page.
    TRpLayoutBuilder(TForm* AForm, TDataSet* AData, bool Landscape) : Form(AForm), Data(AData) {
        Report = New<TRpReport>(Form);
        Report->SetName(QStringLiteral("RpReport1"));
        Report->SetUnits(MM);
        TRpPage* page = Report->Page();
        // The units come before the sizes and margins, since the numbers are read in the units in
        // force. They go back to MM once the page is set.
        page->SetUnits(Native);
        page->SetPaperSize(A4);
        page->SetOrientation(Landscape ? poLandscape : poPortrait);
        page->SetWidth(Landscape ? 2970 : 2100);
        page->SetLength(Landscape ? 2100 : 2970);
        // Gives all four margins 100 native units, or 10 mm. That leaves 210 - 20 = 190 mm across
        // in portrait and 297 - 20 = 277 mm in landscape, the widths the band frames are drawn
        // with; a change of margin needs those frames changed too.
        for (auto set : {&TRpPage::SetLeftMargin, &TRpPage::SetRightMargin, &TRpPage::SetTopMargin, &TRpPage::SetBottomMargin})
            (page->*set)(100);
        page->SetColumnSpace(0);
        page->SetUnits(MM);
        Report->Font()->SetName(QStringLiteral("Arial"));
        Report->Font()->SetSize(10);
        Report->Options = {FirstPageHeader, LastPageFooter};
        // A period without rows still gives a report with its title and footers, while the handler
        // set in Band holds back the empty detail line.
        Report->SetPrintIfEmpty(true);
        Report->SetDataSet(Data);
        // the layouts' report functions: the engine's own and the loop band's counter, at 0
        Report->Functions()->AddFunction(QStringLiteral("RPLOOPBAND1"), QStringLiteral("0"));
        // the preview opens maximised: the monthly hours on the whole page, a period report on
        // the page's width; the monthly hours are saved as PDF, a period report as a page file
        Report->PreviewInitialState = wsMaximized;
        Report->PrevInitialZoom = Landscape ? rpZoomToFit : rpZoomToWidth;
        Report->PreviewDefaultSaveType = Landscape ? stPDF : stRpP;
    }

    template <class T>
    T* Named(T* Band, const char* Name, double HeightMm, int Fill) {
        // The finish common to bands, groups and child bands. A negative fill leaves the band's
        // colour and transparency untouched; a fill of 0 or more also switches transparency off so
        // that the colour shows.
        Band->SetName(QString::fromLatin1(Name));
        Band->SetNativeHeight(Tenths(HeightMm));
        if (Fill >= 0) {
            Band->SetColor(TColor(Fill));
            Band->TransparentBand = false;
        }
        return Band;
    }
    TRpBand* Band(TRpBandType Type, const char* Name, double HeightMm, int Fill = -1) {
        TRpBand* band = Named(Report->CreateBand(Type), Name, HeightMm, Fill);
        if (Type == rbDetail) {
            // a report over no rows prints no line of empty fields
            TDataSet* data = Data;
            // Runs while the report prints, long after the builder is gone, so it captures a copy
            // of the dataset pointer and not the builder itself. The dataset belongs to the form,
            // as the report does.
            band->BeforePrint = [data](TObject*, bool& PrintIt) {
                if (!data->Active() || data->IsEmpty()) PrintIt = false;
            };
        }
        return band;
    }
    // Makes a group that breaks when the value of Expression changes from one row to the next. It
    // does not sort: equal values must already be adjacent in the query's order, or one worker or
    // product would be printed as several groups. The layouts pass an empty expression for the
    // header that spans the whole report.
    TRpGroup* Group(const char* Name, const String& Expression, double HeightMm, int Fill = -1) {
        auto* g = New<TRpGroup>(Form);
        g->SetParent(Report);
        g->SetExpression(Expression);
        return Named(g, Name, HeightMm, Fill);
    }
    TRpChildBand* Child(TRpCustomBand* Parent, const char* Name, double HeightMm) {
        auto* c = New<TRpChildBand>(Form);
        c->SetParent(Report);
        c->SetParentBand(Parent);
        return Named(c, Name, HeightMm, -1);
    }

    // The destructor numbers the spreadsheet columns of the recorded texts, so a copy would do
    // that work again on the same printables, possibly from a half-filled list.
    TRpLayoutBuilder(const TRpLayoutBuilder&) = delete;
    TRpLayoutBuilder& operator=(const TRpLayoutBuilder&) = delete;
    // The layout is complete: its texts get their spreadsheet columns.
    ~TRpLayoutBuilder() { NumberXLColumns(); }

    // Every text gets a spreadsheet column (XLColumn) from its left edge, so that the workbook
    // export holds the report's data: edges less than 4 mm apart (a title over its column, a total
    // under it) share a column, columns numbered left to right. Should that put two texts of one
    // band and one line into one cell, every distinct edge is a column of its own.
    void NumberXLColumns() {
        // The distinct left edges, sorted; an edge's index here is what the column numbers are
        // worked out from.
        std::vector<int> lefts;
        for (const auto& [band, p] : Texts) lefts.push_back(int(p->Size()->NativeLeft()));
        std::sort(lefts.begin(), lefts.end());
        lefts.erase(std::unique(lefts.begin(), lefts.end()), lefts.end());
        // Gives the texts their columns with edges closer than Near merged, and tells whether each
        // text has a cell of its own.
        auto number = [&](int Near) {
            std::vector<int> column(lefts.size());
            // Each edge is compared with its neighbour on the left, not with the first edge of the
            // column, so a chain of close edges can share one column though its ends lie further
            // apart. In the detailed report by products the edges 169.9 and 173.8 mm are 1699 and
            // 1738: the difference of 39 is under 40, and the caption lands in the column of its
            // figures.
            for (size_t i = 0; i < lefts.size(); ++i)
                column[i] = i == 0 ? 1 : column[i - 1] + (lefts[i] - lefts[i - 1] < Near ? 0 : 1);
            std::vector<std::tuple<TRpCustomBand*, int, int>> cells;
            for (const auto& [band, p] : Texts) {
                // Each text's edge was put into lefts above, so lower_bound finds that very edge
                // and the index is within range.
                const auto at = std::lower_bound(lefts.begin(), lefts.end(), int(p->Size()->NativeLeft())) - lefts.begin();
                p->SetXLColumn(column[size_t(at)]);
                cells.emplace_back(band, int(p->Size()->NativeTop()), column[size_t(at)]);
            }
            // A cell is the band, the top edge and the column. Sorting brings equal cells next to
            // each other for adjacent_find; the order of the band pointers has no meaning beyond
            // that. Texts whose tops differ by even a tenth of a millimetre count as different
            // lines.
            std::sort(cells.begin(), cells.end());
            return std::adjacent_find(cells.begin(), cells.end()) == cells.end();
        };
        // Distinct whole-number edges differ by at least 1, so with Near = 1 nothing is merged.
        // The second call overwrites every column set by the first, and its result is not looked
        // at, because no finer split is possible.
        if (!number(40)) number(1);
    }

    // Creates the printable for the item, places it on the band and records it in Texts, from
    // which the destructor later gives out the spreadsheet columns. The returned pointer lets the
    // caller adjust height, frame or caption afterwards; the form keeps ownership.
    TRpCustomLabel* Add(TRpCustomBand* Band, const TRpItem& I) {
        TRpCustomLabel* p = nullptr;
        switch (I.Kind) {
            case 'F': {
                auto* t = New<TRpDBText>(Form);
                t->SetDataSet(Data);
                t->SetDataField(QString::fromUtf8(I.Text));
                t->SetMask(QString::fromUtf8(I.Mask));
                p = t;
                break;
            }
            case 'E': {
                auto* e = New<TRpExpr>(Form);
                e->SetExpression(QString::fromUtf8(I.Text));
                e->SetMask(QString::fromUtf8(I.Mask));
                e->SetResetAfterPrint(I.Reset);
                p = e;
                break;
            }
            default: {
                auto* l = New<TRpLabel>(Form);
                l->SetCaption(QString::fromUtf8(I.Text));
                p = l;
                break;
            }
        }
        // Setting a control's name can also put that name into its caption, as VCL controls do
        // while the two are equal. The caption is therefore remembered and set again after the
        // name; otherwise a label created with an empty caption, such as the title, could show
        // "RpLabel1".
        const String text = I.Kind == 'L' ? static_cast<TRpLabel*>(p)->Caption() : String();
        p->SetName(QString::fromLatin1(I.Name));
        if (I.Kind == 'L') static_cast<TRpLabel*>(p)->SetCaption(text);
        p->SetParent(Band);
        // A width of 0 lets the text set its own width; the 100 units assigned below are then only
        // a starting value.
        p->SetAutoSize(I.Width <= 0);
        p->SetWordWrap(false);
        // The printable leaves its parent's font before its own is set, so the values below belong
        // to it alone.
        p->SetParentFont(false);
        p->Font()->SetName(QString::fromLatin1(I.Font));
        p->Font()->SetSize(I.Size);
        p->Font()->SetStyle(I.Bold ? TFontStyles{fsBold} : TFontStyles{});
        p->SetAlignment(I.Align == 'c' ? taCenter : I.Align == 'r' ? taRightJustify : taLeftJustify);
        p->SetColor(I.Fill >= 0 ? TColor(I.Fill) : clWhite);
        TRpPrintableSize* s = p->Size();
        // Native units must be chosen before the edges are assigned, because Tenths delivers
        // tenths of a millimetre.
        s->SetUnits(Native);
        s->SetLeft(Tenths(I.Left));
        s->SetTop(Tenths(I.Top));
        // A height of 4 tenths of a millimetre per point: a 10 point text gets 40 units, or 4 mm.
        // A point is about 0.35 mm, so a little room is left above and below the line.
        s->SetHeight(I.Size * 4);
        s->SetWidth(I.Width > 0 ? Tenths(I.Width) : 100);
        // Only texts made here receive a spreadsheet column. Band frames and the page number of
        // PageNumberFooter are created apart and stay out of the list.
        Texts.emplace_back(Band, p);
        return p;
    }
    void Add(TRpCustomBand* Band, std::initializer_list<TRpItem> Items) {
        for (const TRpItem& i : Items) Add(Band, i);
    }

    // Lines along the sides of a band, drawn by an empty frame over the whole band.
    void BandFrame(TRpCustomBand* Band, const char* Name, double HeightMm, double WidthMm, bool Top, bool Bottom, bool Sides,
                   TColor Color = clBlack, TPenStyle Style = psSolid) {
        auto* l = New<TRpLabel>(Form);
        l->SetName(QString::fromLatin1(Name));
        // Set after the name, so that naming the label cannot leave its name printed across the
        // band.
        l->SetCaption(String());  // a frame with no text
        l->SetParent(Band);
        l->SetAutoSize(false);
        // The frame covers the whole band and may be created after the band's texts, as in the
        // worker footer of TForm16; an opaque one could hide them.
        l->SetTransparent(true);
        l->Size()->SetUnits(Native);
        l->Size()->SetLeft(0);
        l->Size()->SetTop(0);
        l->Size()->SetWidth(Tenths(WidthMm));
        l->Size()->SetHeight(Tenths(HeightMm));
        TRpFrame* f = l->Frame();
        f->SetColor(Color);
        f->SetStyle(Style);
        f->SetDrawTop(Top);
        f->SetDrawBottom(Bottom);
        f->SetDrawLeft(Sides);
        f->SetDrawRight(Sides);
    }

    // The page number at the bottom right of a portrait page.
    void PageNumberFooter(double HeightMm) {
        // Takes the names RpBand6 and RpSysData1, which a layout using this footer must not give
        // to components of its own. The left edge of 1762 is 176.2 mm, inside the 190 mm printable
        // width of a portrait page, so this does not suit the landscape layout, which makes its
        // own footer.
        TRpBand* footer = Band(rbPageFooter, "RpBand6", HeightMm);
        auto* n = New<TRpSysData>(Form);
        n->SetName(QStringLiteral("RpSysData1"));
        n->SetParent(footer);
        n->SetData(rpsPageNumber);
        n->SetParentFont(false);
        n->Font()->SetName(QStringLiteral("Arial"));
        n->Font()->SetSize(9);
        n->Size()->SetUnits(Native);
        n->Size()->SetLeft(1762);
        n->Size()->SetTop(0);
        n->Size()->SetHeight(36);
    }

    // The skeleton the period layouts share: an empty title, the report header RpGroup1 with the
    // title label and its footer RpBand2 (the summary), the 0.5 mm spacer after the header.
    TRpLabel* Skeleton(double HeaderMm, double TitleLeft, double TitleTop, int TitleSize, double SummaryMm,
                       TRpBand*& Summary) {
        // The names RpBand1, RpBand2, RpGroup1, RpLabel1 and RpChildBand1 are used up here; the
        // layouts number their own bands and labels around them.
        Band(rbTitle, "RpBand1", 0);
        TRpGroup* header = Group("RpGroup1", String(), HeaderMm, 0xF4F4F4);
        // Handed back through the reference parameter, since the layout fills the summary only
        // after its inner groups and detail band exist.
        Summary = Band(rbGroupFooter, "RpBand2", SummaryMm);
        header->SetFooterBand(Summary);
        // The cast holds because an item of kind 'L' makes a TRpLabel. The caption is empty at
        // this point; RunReport writes the period into it before each preview.
        auto* title = static_cast<TRpLabel*>(
            Add(header, {'L', "RpLabel1", "", TitleLeft, TitleTop, 0, 'l', "Arial", TitleSize, true, "", false, 0xF4F4F4}));
        Child(header, "RpChildBand1", 0.5);
        return title;
    }
    // Colours the band on request and frames it on all four sides. The native height is divided by
    // 10 because BandFrame takes millimetres: a 27.5 mm band is held as 275 and framed at 27.5.
    void Summary(TRpBand* Band, int Fill = -1) {
        if (Fill >= 0) {
            Band->SetColor(TColor(Fill));
            Band->TransparentBand = false;
        }
        BandFrame(Band, "RpFrame2", Band->NativeHeight() / 10.0, 190, true, true, true);
    }
};

const char* const kMs = "MS Sans Serif";
const char* const kArial = "Arial";
constexpr int kGroupFill = 0xE0E0E0;
constexpr int kTotalFill = 0xEFEFEF;
// Reads naimen as ApplyProductKind does: 0 is a finished product. Another value prints as a blank.
const char* const kKindText = "IF(naimen=0,'Готовая продукция','Заготовки')";
// A colour of 0 prints a space, 1 prints " (грунт)", and a greater number is shown as it stands,
// so 3005 gives " (RAL: 3005)".
const char* const kColourText = "if(color>0,if(color=1,' (грунт)',' (RAL: '+STR(color)+')'),' ')";

// Runs the report over the open query in its preview and closes the query again, whatever the
// run does. The preview generates the pages itself, showing them as they come with the window
// taking input; a generation beforehand would go over every row once more out of sight, the
// window held until it ended, for pages the preview makes again.
void RunOver(TADOQuery* Query, TRpReport* Report) {
    // Closes the query on every way out, including an exception from the preview. Close is wrapped
    // because an exception leaving a destructor ends the program.
    struct TClose {
        TADOQuery* Q;
        ~TClose() {
            try {
                Q->Close();
            } catch (const Exception&) {
                // the run's own error is the one the user sees
            }
        }
    } close{Query};
    Report->Preview();
}

}  // namespace

// ---- the monthly hours -----------------------------------------------------------------------------

void TForm15::AfterConstruction() {
    // Builds the monthly table once. OpenMonthHours then reuses the same query for each month, and
    // PrintMonthHours the same report.
    SetUpAppForm(this, "Form15", String());
    H_Dizuv = New<TADOQuery>(this);
    H_Dizuv->SetName(QStringLiteral("H_Dizuv"));
    if (DataModule6) H_Dizuv->SetConnection(DataModule6->ADO_DB);
    // With a client-side cursor ADO keeps the fetched rows in this process and works with a static
    // cursor.
    H_Dizuv->SetCursorLocation(clUseClient);
    H_Dizuv->SetCursorType(ctStatic);
    H_Dizuv->SQL()->SetText(AllShiftHoursSql());

    // The columns for the spreadsheet are numbered when b goes out of scope at the end of this
    // method, after all the texts below have been added.
    TRpLayoutBuilder b(this, H_Dizuv, true);
    RpReport1 = b.Report;
    // Left edges of the day columns in millimetres. The smallest step is 5.5 mm, so boxes 5.3 mm
    // wide do not overlap; day 31 ends at 254.3 + 5.3 = 259.6, before the total at 264.6. The
    // steps also exceed the 4 mm within which NumberXLColumns merges edges, so each day keeps a
    // column apart from the other days.
    static const double days[31] = {81.2,  87.8,  93.7,  100.0, 106.1, 112.4, 118.8, 125.4, 131.8, 137.6, 143.1,
                                    148.7, 154.3, 159.8, 165.4, 170.9, 176.5, 182.0, 187.6, 193.1, 198.7, 204.3,
                                    209.8, 215.4, 220.9, 226.5, 232.0, 237.6, 243.2, 248.7, 254.3};
    TRpGroup* header = b.Group("RpGroup1", String(), 6.6);
    header->ReprintOnNewPage = true;
    b.BandFrame(header, "RpFrame1", 6.6, 277.0, true, true, false);
    RpLabel33 = static_cast<TRpLabel*>(b.Add(header, {'L', "RpLabel33", "Данные за:", 0, 0.8, 0, 'l', kArial, 10, true}));
    TRpBand* detail = b.Band(rbDetail, "RpBand1", 6.35);
    detail->SetLinkBand(header);
    b.BandFrame(detail, "RpFrame3", 6.35, 277.0, true, true, false, clGray, psDot);
    b.Add(detail, {'F', "RpDBText32", "fio", 0, 0.8, 80.4, 'l', kArial, 10, false});
    // Owns the generated names while TRpItem points into them: three slots a day, so day 2 uses 3,
    // 4 and 5 for its header label, caption and cell name.
    QByteArray names[31 * 3];
    for (int d = 1; d <= 31; ++d) {
        QByteArray& label = names[(d - 1) * 3] = "RpLabel" + QByteArray::number(d);
        QByteArray& caption = names[(d - 1) * 3 + 1] = QByteArray::number(d);
        QByteArray& cell = names[(d - 1) * 3 + 2] = "RpDBText" + QByteArray::number(d);
        TRpCustomLabel* l = b.Add(header, {'L', label.constData(), caption.constData(), days[d - 1], 0.8, 5.3, 'c', kArial, 10, true});
        // Replaces the height of 40 that Add gave a 10 point text, so that the side lines run
        // longer than the text's own box. The cells below, in 9 points, are raised from 36 to the
        // same 45.
        l->Size()->SetHeight(45);
        l->Frame()->SetColor(clGray);
        l->Frame()->SetStyle(psDot);
        l->Frame()->SetDrawLeft(true);
        l->Frame()->SetDrawRight(true);
        const QByteArray field = "sd" + QByteArray::number(d);
        TRpCustomLabel* c = b.Add(detail, {'F', cell.constData(), field.constData(), days[d - 1], 0.8, 5.3, 'c', "Microsoft Sans Serif", 9, false});
        c->Size()->SetHeight(45);
        // Odd days draw both of their side lines, and the even days between them need none;
        // drawing every cell's sides would put two lines side by side at each boundary.
        if (d % 2 == 1) {
            c->Frame()->SetStyle(psDot);
            c->Frame()->SetDrawLeft(true);
            c->Frame()->SetDrawRight(true);
        }
    }
    b.Add(header, {'L', "RpLabel32", "Итого", 264.6, 0.3, 0, 'l', kArial, 10, true});
    String total;
    // Builds "sd1+sd2+...+sd31", so the row's total is worked out by the report from the same
    // fields the day cells print.
    for (int d = 1; d <= 31; ++d) total += (d > 1 ? QStringLiteral("+sd") : QStringLiteral("sd")) + QString::number(d);
    // Kept in a variable because the item holds only a pointer to these bytes during Add.
    const QByteArray totalText = total.toUtf8();
    b.Add(detail, {'E', "RpExpr1", totalText.constData(), 264.6, 0.8, 10.3, 'c', "Microsoft Sans Serif", 9, true});
    TRpBand* footer = b.Band(rbPageFooter, "RpBand2", 4.5);
    b.Add(footer, {'E', "RpExpr2", "PAGENUMBER", 252.7, 0, 25.7, 'r', "MS Sans Serif", 10, false});
    inherited::AfterConstruction();
}

// Closes any earlier result, binds the month and opens the query anew. On true the rows are left
// open and the caller has to close them, which PrintMonthHours does through RunOver; on false
// there is nothing to print. Form15 must already have been created.
bool OpenMonthHours(int Month, int Year) {
    TADOQuery* hours = Form15->H_Dizuv;
    hours->Close();
    BindMonth(hours->Parameters(), Month, Year);
    // a large factory's month takes a while on the server: the windows go on under the small
    // window with "Отмена" meanwhile
    return RunLongOpen(hours, hours->Connection(), QStringLiteral("Табель: выполняется запрос…"));
}

void PrintMonthHours(int Month, int Year, const String& Title) {
    if (!OpenMonthHours(Month, Year)) return;
    TADOQuery* hours = Form15->H_Dizuv;
    // Set only once the query has opened, so a cancelled run leaves the previous caption in place.
    Form15->RpLabel33->SetCaption(Title);
    RunOver(hours, Form15->RpReport1);
}

// ---- the report by workers -------------------------------------------------------------------------

void TForm16::AfterConstruction() {
    // Nests three levels: the whole report, a worker by w_id, and a product by nom_id within the
    // worker. WorkersReportSql orders by fio, w_id, nom and nom_id for this reason; a change of
    // that order would split the groups and their totals.
    SetUpAppForm(this, "Form16", String());
    // The component name is part of the layout: expressions below refer to t_Report.w_id and
    // t_Report.f_sum7, so renaming the query means changing them as well.
    t_Report = NewWindowQuery(this, "t_Report", WorkersReportSql());
    t_Report->SetAsyncFetch(true);  // the report generates from the rows already in
    TRpLayoutBuilder b(this, t_Report, false);
    RpReport1 = b.Report;
    TRpBand* summary = nullptr;
    RpLabel1 = b.Skeleton(4.2, 0.3, 0.0, 10, 27.5, summary);
    TRpGroup* worker = b.Group("RpGroup2", QStringLiteral("t_Report.w_id"), 6.6, kGroupFill);
    TRpBand* workerFooter = b.Band(rbGroupFooter, "RpBand3", 12.7);
    worker->SetFooterBand(workerFooter);
    b.Add(worker, {{'F', "RpDBText4", "fio", 0.3, 1.3, 0, 'l', kArial, 10, true, "", false, kGroupFill},
                   {'L', "RpLabel2", "Сумма без Р/К", 163.2, 1.6, 0, 'l', kArial, 10, true, "", false, kGroupFill}});
    TRpGroup* product = b.Group("RpGroup3", QStringLiteral("t_Report.nom_id"), 5.3);
    TRpBand* productFooter = b.Band(rbGroupFooter, "RpBand4", 11.6);
    product->SetFooterBand(productFooter);
    product->SetLinkBand(productFooter);
    b.Add(product, {'F', "RpDBText1", "nom", 0.3, 0.3, 0, 'l', kArial, 10, true});
    TRpBand* detail = b.Band(rbDetail, "RpBand5", 4.2);
    b.Add(detail, {{'E', "RpExpr2", kKindText, 0.3, 0.3, 42.6, 'l', kMs, 9, false},
                   {'F', "RpDBText5", "vid", 44.5, 0.3, 38.6, 'c', kMs, 9, false},
                   {'E', "RpExpr3", kColourText, 84.7, 0.3, 28.0, 'l', kMs, 9, false},
                   {'F', "RpDBText3", "summa", 138.1, 0.3, 23.5, 'c', kMs, 9, false, "#0.000"},
                   {'F', "RpDBText2", "kolvo", 117.5, 0.5, 19.3, 'c', kMs, 9, false}});
    // f_sum7 and f_sum8 hold one value per worker and product group, repeated on each of its
    // lines, so they are printed and added once, outside sum(). With lines of 100 and 200, f_sum7
    // = 60 and f_sum8 = 0, the "Итого" row shows 360, and 300 after division by 1.2.
    b.Add(productFooter,
          {{'L', "RpLabel5", "Хоз.р.:", 38.6, 1.1, 0, 'l', kMs, 9, true},
           {'E', "RpExpr10", "f_sum7", 54.2, 1.1, 19.3, 'c', kMs, 9, true},
           {'L', "RpLabel4", "Ср. сд.:", 78.8, 1.1, 0, 'l', kMs, 9, true},
           {'E', "RpExpr11", "f_sum8", 93.4, 1.1, 19.3, 'c', kMs, 9, true},
           {'E', "RpExpr4", "sum(kolvo)", 117.5, 1.1, 19.3, 'c', kMs, 9, true, "", true},
           {'E', "RpExpr5", "sum(summa)", 137.8, 1.1, 23.8, 'c', kMs, 9, true, "#0.000", true},
           {'E', "RpExpr1", "sum(summa/1.2)", 163.2, 1.1, 23.8, 'c', kMs, 9, true, "#0.000", true},
           {'L', "RpLabel6", "Итого:", 123.3, 6.3, 0, 'l', kMs, 9, true},
           {'E', "RpExpr12", "sum(summa) + t_Report.f_sum7 + t_Report.f_sum8", 137.8, 6.3, 23.8, 'c', kMs, 9, true, "#0.000", true},
           {'E', "RpExpr13", "(sum(summa) + t_Report.f_sum7+ t_Report.f_sum8)/1.2", 163.2, 6.3, 23.8, 'c', kMs, 9, true, "#0.000", true}});
    // f_sum78 is the worker's sum over the whole period, without regard to product group or to
    // id_o. It can exceed the f_sum7 and f_sum8 figures printed above it: amounts for a group in
    // which the worker has no shift records have no product footer to appear in.
    b.Add(workerFooter,
          {{'E', "RpExpr7", "sum(summa)", 137.8, 1.1, 23.8, 'c', kMs, 9, true, "#0.00", true, kTotalFill},
           {'E', "RpExpr8", "sum(summa/1.2)", 163.2, 1.1, 23.8, 'c', kMs, 9, true, "#0.00", true, kTotalFill},
           {'E', "RpExpr15", "sum(summa)+ t_Report.f_sum78", 137.8, 6.3, 23.8, 'c', kMs, 9, true, "#0.000", true, kTotalFill},
           {'E', "RpExpr14", "(sum(summa)+f_sum78)/1.2", 163.2, 6.6, 23.8, 'c', kMs, 9, true, "#0.000", true, kTotalFill}});
    b.BandFrame(workerFooter, "RpFrame3", 12.7, 190, false, true, false);
    b.Summary(summary, 0xDCDCDC);
    // f_sum7_all and f_sum8_all come from the server for the whole period and are the same on
    // every row, so they are added once to the summed lines. They also take in workers who have no
    // shift records in the period and so no lines in the report. The sums here do not reset, as
    // they run over the whole report.
    b.Add(summary, {{'E', "RpExpr6", "sum(summa)", 129.4, 0.5, 28.0, 'c', kMs, 11, true, "#0.00", false, kTotalFill},
                    {'E', "RpExpr9", "sum(summa/1.2)", 159.0, 0.5, 28.0, 'c', kMs, 11, true, "#0.00", false, kTotalFill},
                    {'L', "RpLabel7", "Хоз.р.:", 114.8, 6.6, 0, 'l', kMs, 11, true},
                    {'E', "RpExpr18", "f_sum7_all", 129.4, 6.6, 28.0, 'c', kMs, 11, true, "#0.00", false, kTotalFill},
                    {'E', "RpExpr21", "f_sum7_all/1.2", 159.0, 6.6, 28.0, 'c', kMs, 11, true, "#0.00", false, kTotalFill},
                    {'L', "RpLabel8", "Ср.сд.:", 114.8, 12.7, 0, 'l', kMs, 11, true},
                    {'E', "RpExpr20", "f_sum8_all", 129.4, 12.7, 28.0, 'c', kMs, 11, true, "#0.00", false, kTotalFill},
                    {'E', "RpExpr19", "f_sum8_all/1.2", 159.0, 12.7, 28.0, 'c', kMs, 11, true, "#0.00", false, kTotalFill},
                    {'L', "RpLabel3", "Итого:", 114.8, 19.1, 0, 'l', kMs, 11, true},
                    {'E', "RpExpr16", "(sum(summa)+f_sum7_all+f_sum8_all)", 129.4, 18.8, 28.0, 'c', kMs, 11, true, "#0.00", false, kTotalFill},
                    {'E', "RpExpr17", "(sum(summa)+f_sum7_all+f_sum8_all)/1.2", 159.0, 18.8, 28.0, 'c', kMs, 11, true, "#0.00", false, kTotalFill}});
    b.PageNumberFooter(4.8);
    inherited::AfterConstruction();
}

// ---- the reports by products -----------------------------------------------------------------------

void TForm17::AfterConstruction() {
    // Groups by product alone, relying on the order by nom and nom_id in ProductsReportSql. The
    // product footers reset their sums after printing, and the summary lets them run on to the
    // end.
    SetUpAppForm(this, "Form17", String());
    t_Report = NewWindowQuery(this, "t_Report", ProductsReportSql());
    t_Report->SetAsyncFetch(true);  // the report generates from the rows already in
    TRpLayoutBuilder b(this, t_Report, false);
    RpReport1 = b.Report;
    TRpBand* summary = nullptr;
    RpLabel1 = b.Skeleton(7.7, 0.0, 1.9, 10, 5.8, summary);
    // Skeleton returns the title but not its band, so the header group is reached as the title's
    // parent in order to add the column captions.
    TRpCustomBand* header = RpLabel1->Parent() ? static_cast<TRpCustomBand*>(RpLabel1->Parent()) : nullptr;
    b.Add(header, {{'L', "RpLabel2", "Коробки", 136.3, 1.9, 0, 'l', kArial, 10, true},
                   {'L', "RpLabel4", "Количество", 165.1, 1.9, 0, 'l', kArial, 10, true}});
    TRpGroup* product = b.Group("RpGroup3", QStringLiteral("nom_id"), 5.3, kGroupFill);
    TRpBand* productFooter = b.Band(rbGroupFooter, "RpBand4", 5.3);
    product->SetFooterBand(productFooter);
    product->SetLinkBand(productFooter);
    b.Add(product, {'F', "RpDBText1", "nom", 0.3, 0.3, 0, 'l', kArial, 10, true, "", false, kGroupFill});
    TRpBand* detail = b.Band(rbDetail, "RpBand5", 4.2);
    b.Add(detail, {{'E', "RpExpr2", kKindText, 13.2, 0.3, 40.0, 'l', kMs, 9, false},
                   {'F', "RpDBText4", "vid", 54.8, 0.3, 36.2, 'c', kMs, 9, false},
                   {'E', "RpExpr3", kColourText, 92.6, 0.3, 39.4, 'l', kMs, 9, false},
                   {'F', "RpDBText2", "mass", 133.6, 0.3, 19.3, 'c', kMs, 9, false},
                   {'F', "RpDBText3", "kolvo", 163.0, 0.3, 23.5, 'c', kMs, 9, false}});
    b.Add(productFooter, {{'E', "RpExpr4", "sum(mass)", 133.6, 0.8, 19.3, 'c', kMs, 9, true, "", true, kTotalFill},
                          {'E', "RpExpr5", "sum(kolvo)", 163.0, 0.8, 23.8, 'c', kMs, 9, true, "", true, kTotalFill}});
    b.Summary(summary, 0xDCDCDC);
    b.Add(summary, {{'L', "RpLabel3", "Итого:", 106.4, 0.5, 0, 'l', kMs, 11, true},
                    {'E', "RpExpr1", "sum(mass)", 131.2, 0.5, 23.5, 'c', kMs, 11, true, "#0", false, kTotalFill},
                    {'E', "RpExpr6", "sum(kolvo)", 160.9, 0.5, 28.0, 'c', kMs, 11, true, "", false, kTotalFill}});
    b.PageNumberFooter(4.2);
    inherited::AfterConstruction();
}

void TForm21::AfterConstruction() {
    // Uses the same product grouping as TForm17 but over DetailedProductsReportSql, adding the
    // mark, the rejects and the sums in money. The quantities and masses shown here count rejected
    // pieces, so they can be higher than those of the shorter report for the same period.
    SetUpAppForm(this, "Form21", String());
    i_Report = NewWindowQuery(this, "i_Report", DetailedProductsReportSql());
    i_Report->SetAsyncFetch(true);  // the report generates from the rows already in
    TRpLayoutBuilder b(this, i_Report, false);
    RpReport1 = b.Report;
    TRpBand* summary = nullptr;
    RpLabel1 = b.Skeleton(7.7, 0.0, 1.6, 9, 6.6, summary);
    auto* header = static_cast<TRpCustomBand*>(RpLabel1->Parent());
    b.Add(header, {{'L', "RpLabel5", "Брак", 124.4, 1.6, 0, 'l', kArial, 10, true},
                   {'L', "RpLabel6", "Коробки", 134.9, 1.6, 0, 'l', kArial, 10, true},
                   {'L', "RpLabel2", "Кол-во", 153.5, 1.6, 0, 'l', kArial, 10, true},
                   {'L', "RpLabel4", "Сумма", 173.8, 1.6, 0, 'l', kArial, 10, true}});
    TRpGroup* product = b.Group("RpGroup3", QStringLiteral("nom_id"), 5.3, kGroupFill);
    TRpBand* productFooter = b.Band(rbGroupFooter, "RpBand4", 5.3);
    product->SetFooterBand(productFooter);
    product->SetLinkBand(productFooter);
    b.Add(product, {'F', "RpDBText1", "nom", 0.3, 0.3, 0, 'l', kArial, 10, true, "", false, kGroupFill});
    TRpBand* detail = b.Band(rbDetail, "RpBand5", 4.2);
    // Field names must match the columns of DetailedProductsReportSql. The boxes stand close
    // together, so widening one means checking the left edge of its neighbour: marka runs from 1.1
    // to 53.2 mm and vid starts at 52.9.
    b.Add(detail, {{'F', "RpDBText4", "marka", 1.1, 0.3, 52.1, 'l', kMs, 9, false},
                   {'F', "RpDBText5", "vid", 52.9, 0.3, 27.8, 'l', kMs, 9, false},
                   // the colour number is short: its box leaves "Готовая продукция" room to
                   // stand whole before the defects' box (which would paint over its end)
                   {'F', "RpDBText8", "color", 81.2, 0.3, 10.5, 'c', kMs, 9, false},
                   {'E', "RpExpr2", kKindText, 92.0, 0.3, 33.0, 'l', kMs, 9, false},
                   {'F', "RpDBText7", "brk", 125.4, 0.3, 6.6, 'c', kMs, 9, false},
                   {'F', "RpDBText6", "mass", 133.6, 0.0, 18.8, 'c', kMs, 9, false},
                   {'F', "RpDBText2", "kolvo", 152.1, 0.3, 16.7, 'c', kMs, 9, false},
                   {'F', "RpDBText3", "summa", 169.9, 0.3, 19.1, 'c', kMs, 9, false, "#0.000"}});
    b.Add(productFooter, {{'E', "RpExpr1", "sum(brk)", 124.4, 0.8, 8.7, 'c', kMs, 9, true, "", true, kTotalFill},
                          {'E', "RpExpr9", "sum(mass)", 132.8, 0.8, 18.8, 'c', kMs, 9, true, "#0.00", true, kTotalFill},
                          {'E', "RpExpr4", "sum(kolvo)", 152.1, 0.8, 16.7, 'c', kMs, 9, true, "", true, kTotalFill},
                          {'E', "RpExpr5", "sum(summa)", 169.9, 0.8, 20.1, 'c', kMs, 9, true, "#0.00", true, kTotalFill}});
    b.Summary(summary, 0xDCDCDC);
    b.Add(summary, {{'L', "RpLabel3", "Итого:", 99.7, 0.8, 0, 'l', kMs, 11, true},
                    {'E', "RpExpr10", "sum(brk)", 124.4, 0.8, 8.5, 'c', kMs, 11, true, "", false, kTotalFill},
                    {'E', "RpExpr8", "sum(mass)", 132.8, 0.8, 18.8, 'c', kMs, 11, true, "", false, kTotalFill},
                    {'E', "RpExpr7", "sum(kolvo)", 152.1, 0.8, 16.7, 'c', kMs, 11, true, "", false, kTotalFill},
                    {'E', "RpExpr6", "sum(summa)", 169.9, 0.8, 19.1, 'c', kMs, 11, true, "#0.00", false, kTotalFill}});
    b.PageNumberFooter(4.2);
    inherited::AfterConstruction();
}

// ---- the detailed report by workers ----------------------------------------------------------------

void TForm20::AfterConstruction() {
    // Groups by worker only, with the marks as detail lines. The expressions of the worker footer
    // use the prefix "w_Report.", so the query's name has to stay in step with them.
    SetUpAppForm(this, "Form20", String());
    w_Report = NewWindowQuery(this, "w_Report", DetailedWorkersReportSql());
    w_Report->SetAsyncFetch(true);  // the report generates from the rows already in
    TRpLayoutBuilder b(this, w_Report, false);
    RpReport1 = b.Report;
    TRpBand* summary = nullptr;
    RpLabel1 = b.Skeleton(7.7, 0.0, 1.6, 10, 29.6, summary);
    TRpGroup* worker = b.Group("RpGroup3", QStringLiteral("w_Report.w_id"), 5.3, kGroupFill);
    // A tall band, because it holds a small table for each worker: rows for day and night
    // auxiliary and average-rate work, piece work and the total, against hours, sum and sum
    // divided by 1.2. The f_ values are one per worker, repeated on his lines, so they are printed
    // as they are, while piece-work figures are summed and reset. With 40 hours and a sum of 12000
    // the last row shows 300 an hour, and 250 after division by 1.2.
    TRpBand* workerFooter = b.Band(rbGroupFooter, "RpBand4", 59.3);
    worker->SetFooterBand(workerFooter);
    worker->SetLinkBand(workerFooter);
    b.Add(worker, {{'F', "RpDBText1", "fio", 0.3, 0.3, 0, 'l', kArial, 10, true, "", false, kGroupFill},
                   {'L', "RpLabel2", "Часы", 126.7, 0.3, 0, 'l', kArial, 9, true},
                   {'L', "RpLabel16", "Брак", 140.8, 0.3, 0, 'l', kArial, 9, true},
                   {'L', "RpLabel17", "Количество", 152.4, 0.3, 0, 'l', kArial, 9, true},
                   {'L', "RpLabel18", "Сумма", 176.5, 0.3, 0, 'l', kArial, 9, true}});
    TRpBand* detail = b.Band(rbDetail, "RpBand5", 4.2);
    b.Add(detail, {{'F', "RpDBText4", "marka", 0.3, 0.3, 41.0, 'l', kMs, 8, false},
                   {'F', "RpDBText6", "vid", 42.9, 0.3, 29.1, 'c', kMs, 8, false},
                   {'F', "RpDBText7", "color", 73.6, 0.3, 16.1, 'c', kMs, 8, false},
                   {'E', "RpExpr2", kKindText, 91.3, 0.3, 29.9, 'l', kMs, 8, false},
                   {'F', "RpDBText8", "sum_time", 126.5, 0.3, 9.0, 'c', kMs, 8, false},
                   {'F', "RpDBText5", "brk", 140.2, 0.3, 9.0, 'c', kMs, 8, false},
                   {'F', "RpDBText2", "kolvo", 150.8, 0.3, 17.5, 'c', kMs, 8, false},
                   {'F', "RpDBText3", "summa", 169.9, 0.3, 19.6, 'c', kMs, 8, false, "#0.00"}});
    // the price of an hour is 0 for a worker without piece-work hours
    b.Add(workerFooter,
          {{'E', "RpExpr4", "sum(kolvo)", 150.8, 1.3, 17.5, 'c', kMs, 9, true, "", true, kTotalFill},
           {'E', "RpExpr1", "sum(brk)", 140.0, 1.6, 9.3, 'c', kMs, 9, true, "", true, kTotalFill},
           {'E', "RpExpr5", "sum(summa)", 169.9, 1.6, 19.6, 'c', kMs, 9, true, "#0.00", true, kTotalFill},
           {'L', "RpLabel13", "Часы", 115.1, 9.3, 0, 'l', kArial, 9, true},
           {'L', "RpLabel7", "Сумма с р/к (р.)", 131.5, 9.3, 0, 'l', kArial, 9, true},
           {'L', "RpLabel6", "Сумма без р/к (р.)", 161.7, 9.3, 0, 'l', kArial, 9, true},
           {'L', "RpLabel8", "Хоз. раб. (дн.)", 84.7, 15.3, 0, 'l', kArial, 9, true},
           {'E', "RpExpr20", "f_sum7h", 107.7, 15.3, 22.8, 'c', kMs, 9, true},
           {'E', "RpExpr3", "f_sum7", 131.5, 15.3, 23.3, 'c', kMs, 9, true},
           {'E', "RpExpr12", "f_sum7/1.2", 163.8, 15.3, 22.8, 'c', kMs, 9, true},
           {'L', "RpLabel9", "Хоз. раб. (нч.)", 84.9, 21.4, 0, 'l', kArial, 9, true},
           {'E', "RpExpr22", "f_sum7h_n", 107.7, 21.4, 22.8, 'c', kMs, 9, true},
           {'E', "RpExpr9", "f_sum7_n", 132.0, 21.4, 22.8, 'c', kMs, 9, true},
           {'E', "RpExpr13", "f_sum7_n/1.2", 163.8, 21.4, 22.8, 'c', kMs, 9, true},
           {'L', "RpLabel10", "Ср. сд. (дн.)", 84.9, 28.0, 0, 'l', kArial, 9, true},
           {'E', "RpExpr23", "f_sum8h", 107.7, 28.0, 22.8, 'c', kMs, 9, true},
           {'E', "RpExpr10", "f_sum8", 132.0, 28.0, 22.8, 'c', kMs, 9, true},
           {'E', "RpExpr14", "f_sum8/1.2", 163.8, 28.0, 22.8, 'c', kMs, 9, true},
           {'L', "RpLabel11", "Ср. сд. (нч.)", 84.9, 34.1, 0, 'l', kArial, 9, true},
           {'E', "RpExpr21", "f_sum8h_n", 107.7, 34.1, 22.8, 'c', kMs, 9, true},
           {'E', "RpExpr11", "f_sum8_n", 132.8, 34.1, 22.0, 'c', kMs, 9, true},
           {'E', "RpExpr15", "f_sum8_n/1.2", 163.8, 34.1, 22.8, 'c', kMs, 9, true},
           {'L', "RpLabel12", "Сдел.", 84.9, 40.2, 0, 'l', kArial, 9, true},
           {'E', "RpExpr26", "sum(sum_time)", 107.7, 40.5, 22.8, 'c', kMs, 9, true, "#0.00", true},
           {'E', "RpExpr16", "sum(summa)", 132.0, 40.5, 22.8, 'c', kMs, 9, true, "#0.00", true},
           {'E', "RpExpr17", "sum(summa)/1.2", 163.8, 40.5, 22.8, 'c', kMs, 9, true, "#0.00", true},
           {'L', "RpLabel14", "Итого:", 84.7, 46.3, 0, 'l', kArial, 9, true},
           {'E', "RpExpr24", "sum(sum_time)+f_sum7h+f_sum7h_n+f_sum8h+f_sum8h_n", 107.7, 46.6, 22.5, 'c', kMs, 9, true, "#0.00", true},
           {'E', "RpExpr18", "sum(summa)+w_Report.f_sum7+w_Report.f_sum7_n + w_Report.f_sum8 + w_Report.f_sum8_n", 131.8, 46.6,
            23.5, 'c', kMs, 9, true, "#0.00", true},
           {'E', "RpExpr19", "(sum(summa)+w_Report.f_sum7+w_Report.f_sum7_n + w_Report.f_sum8 + w_Report.f_sum8_n)/1.2", 163.8,
            46.6, 22.8, 'c', kMs, 9, true, "#0.00", true},
           {'L', "RpLabel15", "Цена ср. сд. за 1 ч.:", 84.7, 51.9, 0, 'l', kArial, 9, true},
           {'E', "RpExpr27", "IF(sum(sum_time)=0,0,sum(summa)/sum(sum_time))", 131.5, 52.4, 23.8, 'c', kMs, 9, true, "#0.00", true},
           {'E', "RpExpr25", "IF(sum(sum_time)=0,0,sum(summa)/sum(sum_time)/1.2)", 163.8, 52.4, 22.8, 'c', kMs, 9, true, "#0.00", true}});
    b.Summary(summary);
    // The piece-work sums run over the printed lines and follow the product kind filter.
    // f_sum7_all and f_sum8_all do not: the server makes them for the whole period, day and night
    // together and for all workers.
    b.Add(summary, {{'E', "RpExpr7", "sum(kolvo)", 131.5, 2.6, 23.8, 'c', kMs, 11, true, "", false, kTotalFill},
                    {'E', "RpExpr6", "sum(summa)", 156.9, 2.6, 28.0, 'c', kMs, 11, true, "#0.00", false, kTotalFill},
                    {'L', "RpLabel4", "Хоз.р.:", 112.7, 8.7, 0, 'l', kMs, 11, true, "", false, kTotalFill},
                    {'E', "RpExpr28", "f_sum7_all", 127.3, 8.7, 28.0, 'c', kMs, 11, true, "#0.00", false, kTotalFill},
                    {'E', "RpExpr29", "f_sum7_all/1.2", 156.9, 8.7, 28.0, 'c', kMs, 11, true, "#0.00", false, kTotalFill},
                    {'L', "RpLabel5", "Ср.сд.:", 112.7, 14.8, 0, 'l', kMs, 11, true, "", false, kTotalFill},
                    {'E', "RpExpr33", "f_sum8_all", 127.3, 14.8, 28.0, 'c', kMs, 11, true, "#0.00", false, kTotalFill},
                    {'E', "RpExpr30", "f_sum8_all/1.2", 156.9, 14.8, 28.0, 'c', kMs, 11, true, "#0.00", false, kTotalFill},
                    {'L', "RpLabel19", "Итого:", 112.7, 21.2, 0, 'l', kMs, 11, true, "", false, kTotalFill},
                    {'E', "RpExpr32", "(sum(summa)+f_sum7_all+f_sum8_all)", 127.3, 20.9, 28.0, 'c', kMs, 11, true, "#0.00", false, kTotalFill},
                    {'E', "RpExpr31", "(sum(summa)+f_sum7_all+f_sum8_all)/1.2", 156.9, 20.9, 28.0, 'c', kMs, 11, true, "#0.00", false,
                     kTotalFill}});
    b.PageNumberFooter(6.9);
    inherited::AfterConstruction();
}

// ---- the period reports window ---------------------------------------------------------------------

String TForm18::PeriodTitle(const String& Prefix) const {
    // The date follows Prefix directly, so the prefix has to end with its own "с " and space, as
    // the callers' texts do.
    return Prefix + DateToStr(DTPicker1->Date()) + QStringLiteral(" по ") + DateToStr(DTPicker2->Date());
}

// The common path of the report buttons. Query, Title and Report must come from the same form,
// since the report prints from the dataset its layout was built on. A cancelled open returns
// before the title is changed, and the resting controls are released on every return.
void TForm18::RunReport(TADOQuery* Query, TRpLabel* Title, TRpReport* Report, const String& Prefix) {
    // The window rests until the preview closes: a click that waited while the rows were read (the
    // second of a double click) would run a report again inside this one, and its end would close
    // the query this preview is still to print from.
    const TControlsAtRest rest{RadioGroup1, GroupBox1, Button1, Button2, Button3, Button4, Button5, Button6};
    // A result left open from an earlier run would still hold the old period, so it is closed
    // before the new dates are bound.
    Query->Close();
    BindPeriod(Query->Parameters(), DTPicker1->Date(), DTPicker2->Date());
    // Set before the query opens, so that the first lines printed, possibly while later rows are
    // still arriving, are already filtered.
    ApplyProductKind(Query, RadioGroup1->ItemIndex());
    // the server's part runs under a small window with "Отмена", then the report's own progress
    if (!RunLongOpen(Query, Query->Connection(), QStringLiteral("Отчет: выполняется запрос…"))) return;
    Title->SetCaption(PeriodTitle(Prefix));
    RunOver(Query, Report);
}

// Each handler takes all three objects from one report form; mixing them would put the title or
// the rows of one report into another.
void TForm18::Button4Click(TObject*) {
    RunReport(Form16->t_Report, Form16->RpLabel1, Form16->RpReport1, QStringLiteral("   Отчет по рабочим за период с "));
}

void TForm18::Button2Click(TObject*) {
    RunReport(Form17->t_Report, Form17->RpLabel1, Form17->RpReport1, QStringLiteral("   Отчет по продукции за период с "));
}

void TForm18::Button1Click(TObject*) {
    RunReport(Form20->w_Report, Form20->RpLabel1, Form20->RpReport1,
              QStringLiteral("   Детальный отчет по рабочим за период с "));
}

void TForm18::Button3Click(TObject*) {
    RunReport(Form21->i_Report, Form21->RpLabel1, Form21->RpReport1,
              QStringLiteral("   Детальный отчет по продукции за период с "));
}

void TForm18::Button5Click(TObject*) { Close(); }

// Writes the period's output to a workbook row by row, without a report layout. It follows the
// steps of RunReport up to opening the query, and reads by name the columns that PeriodOutputSql
// selects, so renaming one there breaks a lookup here.
void TForm18::Button6Click(TObject*) {
    XLS_Rep->Close();
    BindPeriod(XLS_Rep->Parameters(), DTPicker1->Date(), DTPicker2->Date());
    ApplyProductKind(XLS_Rep, RadioGroup1->ItemIndex());
    if (!RunLongOpen(XLS_Rep, XLS_Rep->Connection(), QStringLiteral("Выпуск: выполняется запрос…"))) return;
    // Declared after the query has opened, so from here on each return and each exception closes
    // it. Close is wrapped because an exception must not leave a destructor.
    struct TClose {
        TADOQuery* Q;
        ~TClose() {
            try {
                Q->Close();
            } catch (const Exception&) {
                // the export's own error is the one the user sees
            }
        }
    } close{XLS_Rep};
    // A result of -1 means there is no workbook to write to; the method leaves, and the guard
    // above closes the query.
    if (ExcelOpen(String()) == -1) {
        Screen->SetCursor(crDefault);
        return;
    }
    // the window repaints while the rows go out, its commands resting until the export is done
    const TControlsAtRest rest{RadioGroup1, GroupBox1, Button1, Button2, Button3, Button4, Button5, Button6};
    const int total = XLS_Rep->RecordCount();
    // The count appears on the export button itself, as in "Excel (20 из 300)".
    TPacedProgress progress([this](int Done, int Total) { Button6->SetCaption(QStringLiteral("Excel (%1 из %2)").arg(Done).arg(Total)); });
    progress(0, total);
    // every cell that can be written is; the cells that failed are told of once, after the
    // workbook is shown with what was written
    TExcelWriteReport failures;
    XLS_Rep->First();
    int col = 1;
    // Row 1 holds the captions, in columns 1 to 5. The order must match the column numbers written
    // in the loop below.
    for (const char* caption : {"Наименование", "Операция", "Вид продукции", "Коробки", "Кол-во"})
        ExcelWriteCell(1, col++, 1, QString::fromUtf8(caption));
    // Data starts in row 2 under the captions, so record number n goes to row n + 1.
    int row = 2, done = 0;
    while (!XLS_Rep->Eof()) {
        ExcelWriteCell(1, 1, row, XLS_Rep->FieldByName(QStringLiteral("nom"))->AsString());
        String kind = XLS_Rep->FieldByName(QStringLiteral("vid"))->AsString();
        const int colour = XLS_Rep->FieldByName(QStringLiteral("color"))->AsInteger();
        // A colour of 0 adds nothing, 1 adds " (грунт)", and 3005 adds " (цвет: 3005)". The +
        // binds tighter than the conditional operator, so the number and closing bracket belong to
        // the second choice only.
        if (colour > 0)
            kind += colour == 1 ? QStringLiteral(" (грунт)") : QStringLiteral(" (цвет: ") + QString::number(colour) + u')';
        ExcelWriteCell(1, 2, row, kind);
        // The same reading of naimen as in ApplyProductKind and the report layouts: 0 is a
        // finished product and anything else a blank.
        ExcelWriteCell(1, 3, row, XLS_Rep->FieldByName(QStringLiteral("naimen"))->AsInteger() == 0
                                      ? QStringLiteral("Готовая продукция")
                                      : QStringLiteral("Заготовки"));
        ExcelWriteCell(1, 4, row, FloatToStr(XLS_Rep->FieldByName(QStringLiteral("mass"))->AsFloat()));
        ExcelWriteCell(1, 5, row, IntToStr(XLS_Rep->FieldByName(QStringLiteral("kolvo"))->AsLargeInt()));
        // The loop ends only because of this step; the row number and the progress count move
        // along with it.
        XLS_Rep->Next();
        ++row;
        progress(++done, total);
    }
    progress.Flush();
    // An error on showing the workbook is passed on only when no cell has failed, for then it is
    // the sole sign of trouble. If cells failed before, it is swallowed, and the list shown below
    // tells the user instead.
    try {
        ExcelShow(true);
    } catch (const Exception&) {
        // the application closed meanwhile, its workbook with it: the cells not written say so
        if (failures.Failed() == 0) throw;
    }
    failures.Show();
}

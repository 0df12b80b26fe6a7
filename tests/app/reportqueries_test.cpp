// The period reports' statements that join the period's auxiliary and average-rate sums once per
// worker give the rows the statements with a subquery per line gave (kept below as the reference):
// on the demo data, and on a generated month with workers of no hours, no group, night hours,
// several groups, namesakes and hours of workers without piece work; the monthly timesheets that
// join a worker's sums of the month, the timesheets by nomenclature group and the shift timesheets,
// likewise. And the step that gives an older database the indexes these sums use.
#include "app/datamodule.h"
#include "app/periodreports.h"
#include "app/timesheetdata.h"
#include "platform/ado/adodb.h"
#include "platform/rtl/dateutils.h"
#include "support/pg_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <utility>

namespace {

// The statements as first written: ten (and five) correlated subqueries per output line.
const char* const kWorkersReference =
    "select person.s_caption fio, smena.w_id, izdel.id_nom as nom_id, "
    "sum(smena.kol_vo-smena.brak)::numeric(10,2) as kolvo,vid_oper.vid, \n"
    "sum((kol_vo-brak)*smena.cena)::numeric(10,2) as summa,izdel.nom, oper.naimen, color,\n"
    "(select coalesce(sum(f.cnt*f.price),0)::numeric(10,2) f_sum7 from accounts_dep.fatigue f where f.d_date<:data4 and f.d_date>=:data3 and f.id_p=smena.w_id and f.id_nom=izdel.id_nom and f.id_o=7777),\n"
    "(select coalesce(sum(f.cnt*f.price),0)::numeric(10,2) f_sum8 from accounts_dep.fatigue f where f.d_date<:data6 and f.d_date>=:data5 and f.id_p=smena.w_id and f.id_nom=izdel.id_nom and f.id_o=7778),\n"
    "(select coalesce(sum(f.cnt*f.price),0)::numeric(10,2) f_sum78 from accounts_dep.fatigue f where f.d_date<:data8 and f.d_date>=:data7 and f.id_p=smena.w_id),\n"
    "(select coalesce(sum(f.cnt*f.price),0)::numeric(10,2) f_sum7_all from accounts_dep.fatigue f where f.d_date<:data10 and f.d_date>=:data9 and f.id_o=7777),\n"
    "(select coalesce(sum(f.cnt*f.price),0)::numeric(10,2) f_sum8_all from accounts_dep.fatigue f where f.d_date<:data12 and f.d_date>=:data11 and f.id_o=7778)\n"
    "from cmn_contractor.person person,accounts_dep.smena,accounts_dep.izdel,accounts_dep.vid_oper,\n"
    "accounts_dep.oper where w_id=s_code::integer and izdel.id=smena.i_id and vid_oper.id=oper.vid\n"
    "and oper.id=smena.o_id and smena.data<:data2 and smena.data>=:data1\n"
    "group by fio, izdel.nom, vid_oper.vid, smena.w_id, izdel.id_nom, oper.naimen, color\n"
    "order by fio, smena.w_id, izdel.nom, izdel.id_nom";

const char* const kDetailedReference =
    "select s_caption fio, w_id, izdel.marka, vid_oper.vid, oper.naimen, sum(time) as sum_time,\n"
    "sum(smena.kol_vo)::numeric(10,2) as kolvo, sum(smena.brak) as brk, sum((kol_vo-brak)*\n"
    "smena.cena)::numeric(10,2) as summa, color, sum(prize*(kol_vo-brak)*smena.cena/100)::numeric(10,2) as s_prize,\n"
    "(select coalesce(sum(f.cnt*f.price),0)::numeric(10,2) f_sum7 from accounts_dep.fatigue f where f.d_date<:data2 and f.d_date>=:data1 and f.id_p=smena.w_id and f.id_o=7777 and f.i_night=0),\n"
    "(select coalesce(sum(f.cnt*f.price),0)::numeric(10,2) f_sum7_n from accounts_dep.fatigue f where f.d_date<:data4 and f.d_date>=:data3 and f.id_p=smena.w_id and f.id_o=7777 and f.i_night=1),\n"
    "(select coalesce(sum(f.cnt*f.price),0)::numeric(10,2) f_sum8 from accounts_dep.fatigue f where f.d_date<:data6 and f.d_date>=:data5 and f.id_p=smena.w_id and f.id_o=7778 and f.i_night=0),\n"
    "(select coalesce(sum(f.cnt*f.price),0)::numeric(10,2) f_sum8_n from accounts_dep.fatigue f where f.d_date<:data8 and f.d_date>=:data7 and f.id_p=smena.w_id and f.id_o=7778 and f.i_night=1),\n"
    "(select coalesce(sum(f.cnt),0)::numeric(10,2) f_sum7h from accounts_dep.fatigue f where f.d_date<:data12 and f.d_date>=:data11 and f.id_p=smena.w_id and f.id_o=7777 and f.i_night=0),\n"
    "(select coalesce(sum(f.cnt),0)::numeric(10,2) f_sum7h_n from accounts_dep.fatigue f where f.d_date<:data14 and f.d_date>=:data13 and f.id_p=smena.w_id and f.id_o=7777 and f.i_night=1),\n"
    "(select coalesce(sum(f.cnt),0)::numeric(10,2) f_sum8h from accounts_dep.fatigue f where f.d_date<:data16 and f.d_date>=:data15 and f.id_p=smena.w_id and f.id_o=7778 and f.i_night=0),\n"
    "(select coalesce(sum(f.cnt),0)::numeric(10,2) f_sum8h_n from accounts_dep.fatigue f where f.d_date<:data18 and f.d_date>=:data17 and f.id_p=smena.w_id and f.id_o=7778 and f.i_night=1),\n"
    "(select coalesce(sum(f.cnt*f.price),0)::numeric(10,2) f_sum7_all from accounts_dep.fatigue f where f.d_date<:data20 and f.d_date>=:data19 and f.id_o=7777),\n"
    "(select coalesce(sum(f.cnt*f.price),0)::numeric(10,2) f_sum8_all from accounts_dep.fatigue f where f.d_date<:data22 and f.d_date>=:data21 and f.id_o=7778)\n"
    "from cmn_contractor.person person,accounts_dep.izdel,accounts_dep.oper,accounts_dep.smena,accounts_dep.vid_oper \n"
    "where smena.o_id=oper.id and smena.w_id=s_code::integer and smena.i_id=izdel.id \n"
    "and smena.o_id=oper.id and w_id=s_code::integer and oper.vid=vid_oper.id \n"
    "and smena.data<:data10 and smena.data>=:data9 \n"
    "group by fio, marka,vid_oper.vid, oper.naimen, color, w_id \n"
    "order by fio, w_id, marka, vid_oper.vid, oper.naimen";

// The reports of the period's output as one grouped and ordered step, with the order that step's
// sort gave made explicit (the statements now group apart and order after).
const char* const kProductsReference =
    "select sum(smena.kol_vo-smena.brak)::numeric as kolvo, vid_oper.vid,\n"
    "izdel.nom, izdel.id_nom as nom_id, oper.naimen, color,  round((izdel.massa*sum(smena.kol_vo-smena.brak))::numeric,2) as mass\n"
    "from accounts_dep.smena,accounts_dep.izdel,accounts_dep.vid_oper, accounts_dep.oper where izdel.id=smena.i_id and vid_oper.id=oper.vid\n"
    "and oper.id=smena.o_id and smena.data<:data2 and smena.data>=:data1 \n"
    "group by izdel.nom, izdel.id_nom, color, oper.naimen, vid_oper.vid, izdel.massa "
    "order by izdel.nom, izdel.id_nom, color, oper.naimen, vid_oper.vid, izdel.massa";
const char* const kPeriodOutputReference =
    "select sum(smena.kol_vo-smena.brak)::numeric as kolvo, vid_oper.vid,\n"
    "izdel.nom, oper.naimen, color,izdel.massa*sum(smena.kol_vo-smena.brak) as mass \n"
    "from accounts_dep.smena,accounts_dep.izdel,accounts_dep.vid_oper, accounts_dep.oper where izdel.id=smena.i_id and vid_oper.id=oper.vid\n"
    "and oper.id=smena.o_id and smena.data<:data2 and smena.data>=:data1 \n"
    "group by izdel.nom,color, oper.naimen, vid_oper.vid, izdel.massa "
    "order by izdel.nom, color, oper.naimen, vid_oper.vid, izdel.massa";

// The timesheets' sums of the month's days over a worker's rows.
#define DAY_SUMS                                                                                                        \
    "sum(h.d1) as d1, sum(h.d2) as d2, sum(h.d3) as d3, sum(h.d4) as d4, sum(h.d5) as d5, sum(h.d6) as d6, sum(h.d7) as d7, "   \
    "sum(h.d8) as d8, sum(h.d9) as d9, sum(h.d10) as d10, sum(h.d11) as d11, sum(h.d12) as d12, sum(h.d13) as d13, "          \
    "sum(h.d14) as d14, sum(h.d15) as d15, sum(h.d16) as d16, sum(h.d17) as d17, sum(h.d18) as d18, sum(h.d19) as d19, "      \
    "sum(h.d20) as d20, sum(h.d21) as d21, sum(h.d22) as d22, sum(h.d23) as d23, sum(h.d24) as d24, sum(h.d25) as d25, "      \
    "sum(h.d26) as d26, sum(h.d27) as d27, sum(h.d28) as d28, sum(h.d29) as d29, sum(h.d30) as d30, sum(h.d31) as d31"

// The piece-work timesheet's statement with three subqueries per worker.
const char* const kPieceWorkReference =
    "select p.s_caption fio, p.id, h.i_type,\n"
    "(select sum(s.time) from accounts_dep.smena s where s.data<:d_date1 and s.data>=:d_date2 and s.w_id=p.id) i_time,\n"
    "(select sum((s.kol_vo-s.brak)*s.cena)::numeric(10,2) from accounts_dep.smena s where s.data<:d_date3 and s.data>=:d_date4 and s.w_id=p.id) f_price,\n"
    "(select case when coalesce(sum(s.time),0)::numeric(10,2)=0 then 0 else coalesce(sum((s.kol_vo-s.brak)*s.cena)/sum(time),0)::numeric(10,2) end "
    "from accounts_dep.smena s where s.data<:d_date5 and s.data>=:d_date6 and s.w_id=p.id) average_price,\n"
    DAY_SUMS "\n"
    "from cmn_contractor.person p, accounts_dep.h_dizuv h\n"
    "where h.year=:i_year and h.month=:i_month and h.w_id=p.id and i_type=0\n"
    "group by p.id, p.s_caption, h.i_type\n"
    "order by fio";

// The auxiliary (%1 = 7777) and average-rate (7778) timesheets' statement with three subqueries
// per row.
const char* const kAuxiliaryReference =
    "select p.s_caption fio, p.id, h.i_type, case when h.i_night=0 then 'дн.' else 'ноч.' end as s_night, h.i_night,\n"
    "(select sum(f.cnt) from accounts_dep.fatigue f where f.d_date<:d_date1 and f.d_date>=:d_date2 and f.id_p=p.id and f.id_o=%1 "
    "and f.i_night=h.i_night) i_time,\n"
    "(select sum(f.cnt*f.price)::numeric(10,2) from accounts_dep.fatigue f where f.d_date<:d_date3 and f.d_date>=:d_date4 and "
    "f.id_p=p.id and f.id_o=%1 and f.i_night=h.i_night) f_price,\n"
    "(select case when coalesce(sum(f.cnt),0)::numeric(10,2)=0 then 0 else coalesce(sum((f.cnt*f.price))/sum(f.cnt),0)::numeric(10,2) end "
    "from accounts_dep.fatigue f where f.d_date<:d_date5 and f.d_date>=:d_date6 and f.id_p=p.id and f.id_o=%1 and f.i_night=h.i_night) "
    "average_price,\n"
    DAY_SUMS "\n"
    "from cmn_contractor.person p, accounts_dep.h_dizuv h\n"
    "where h.year=:i_year and h.month=:i_month and h.w_id=p.id and i_type=%1\n"
    "group by p.id, p.s_caption, h.i_type, h.i_night\n"
    "order by fio";

// The total timesheet's statement with two subqueries per sum.
const char* const kTotalReference =
    "select p.s_caption fio, p.id,\n"
    "coalesce((select sum(s.time) from accounts_dep.smena s where s.data<:d_date1 and s.data>=:d_date2 and s.w_id=p.id),0)+"
    "coalesce((select sum(f.cnt) from accounts_dep.fatigue f where f.d_date<:d_date7 and f.d_date>=:d_date8 and f.id_p=p.id),0) i_time,\n"
    "coalesce((select sum((s.kol_vo-s.brak)*s.cena)::numeric(10,2) from accounts_dep.smena s where s.data<:d_date3 and s.data>=:d_date4 "
    "and s.w_id=p.id),0)+coalesce((select sum(f.cnt*f.price)::numeric(10,2) from accounts_dep.fatigue f where f.d_date<:d_date5 and "
    "f.d_date>=:d_date6 and f.id_p=p.id),0) f_price,\n"
    DAY_SUMS "\n"
    "from cmn_contractor.person p, accounts_dep.h_dizuv h\n"
    "where h.year=:i_year and h.month=:i_month and h.w_id=p.id\n"
    "group by p.id, p.s_caption\n"
    "order by fio";
// The timesheet of an operation (%1) by nomenclature group with four subqueries per row.
const char* const kGroupReference =
    "select distinct Trim(i.s_caption) as s_nom, Trim(p.s_caption) as fio, h.id_nom,\n"
    "case when h.i_night=0 then 'дн.' else 'ноч.' end as s_night, h.i_night,\n"
    "(select sum(f.cnt) from accounts_dep.fatigue f where f.d_date<:d_date1 and f.d_date>=:d_date2 and f.id_p=p.id and f.id_o=%1 "
    "and f.i_night=h.i_night and f.id_nom=h.id_nom) i_time,\n"
    "(select sum(f.cnt*f.price)::numeric(10,2) from accounts_dep.fatigue f where f.d_date<:d_date3 and f.d_date>=:d_date4 and "
    "f.id_p=p.id and f.id_o=%1 and f.i_night=h.i_night and f.id_nom=h.id_nom) f_price,\n"
    "(select case when coalesce(sum(f.cnt),0)::numeric(10,2)=0 then 0 else coalesce(sum((f.cnt*f.price))/sum(f.cnt),0)::numeric(10,2) end "
    "from accounts_dep.fatigue f where f.d_date<:d_date5 and f.d_date>=:d_date6 and f.id_p=p.id and f.id_o=%1 and f.i_night=h.i_night) "
    "average_price,\n"
    "(select sum(coalesce(f3.cnt*f3.price,0))::numeric(10,2) from accounts_dep.fatigue f3 where f3.d_date<:d_date7 and "
    "f3.d_date>=:d_date8 and f3.id_nom=h.id_nom and f3.id_o=%1) f_price_nom,\n"
    DAY_SUMS ",\n"
    "p.id, h.i_type\n"
    "from cmn_contractor.person p, accounts_dep.h_dizuv h, cmn_classifier.item i\n"
    "where h.year=:i_year and h.month=:i_month and h.w_id=p.id and i_type=%1 and h.id_nom=i.id\n"
    "group by p.id, p.s_caption, h.i_type, h.i_night, h.id_nom, i.s_caption\n"
    "order by s_nom, id_nom, fio, p.id, h.i_night";
// A shift's timesheet (%1) with every record of the month joined to its timesheet rows.
const char* const kShiftReference =
    "select person.s_caption fio, (coalesce(d1,0)+coalesce(d2,0)+coalesce(d3,0)+coalesce(d4,0)+coalesce(d5,0)+coalesce(d6,0)+"
    "coalesce(d7,0)+coalesce(d8,0)+coalesce(d9,0)+coalesce(d10,0)+coalesce(d11,0)+coalesce(d12,0)+coalesce(d13,0)+coalesce(d14,0)+"
    "coalesce(d15,0)+coalesce(d16,0)+coalesce(d17,0)+coalesce(d18,0)+coalesce(d19,0)+coalesce(d20,0)+coalesce(d21,0)+coalesce(d22,0)+"
    "coalesce(d23,0)+coalesce(d24,0)+coalesce(d25,0)+coalesce(d26,0)+coalesce(d27,0)+coalesce(d28,0)+coalesce(d29,0)+coalesce(d30,0)+"
    "coalesce(d31,0)) summ,\n"
    "(case when (coalesce(d1,0)+coalesce(d2,0)+coalesce(d3,0)+coalesce(d4,0)+coalesce(d5,0)+coalesce(d6,0)+coalesce(d7,0)+"
    "coalesce(d8,0)+coalesce(d9,0)+coalesce(d10,0)+coalesce(d11,0)+coalesce(d12,0)+coalesce(d13,0)+coalesce(d14,0)+coalesce(d15,0)+"
    "coalesce(d16,0)+coalesce(d17,0)+coalesce(d18,0)+coalesce(d19,0)+coalesce(d20,0)+coalesce(d21,0)+coalesce(d22,0)+coalesce(d23,0)+"
    "coalesce(d24,0)+coalesce(d25,0)+coalesce(d26,0)+coalesce(d27,0)+coalesce(d28,0)+coalesce(d29,0)+coalesce(d30,0)+coalesce(d31,0))"
    " = 0 then 0 else sum(s.cena*(kol_vo-brak))/(coalesce(d1,0)+coalesce(d2,0)+coalesce(d3,0)+coalesce(d4,0)+coalesce(d5,0)+"
    "coalesce(d6,0)+coalesce(d7,0)+coalesce(d8,0)+coalesce(d9,0)+coalesce(d10,0)+coalesce(d11,0)+coalesce(d12,0)+coalesce(d13,0)+"
    "coalesce(d14,0)+coalesce(d15,0)+coalesce(d16,0)+coalesce(d17,0)+coalesce(d18,0)+coalesce(d19,0)+coalesce(d20,0)+coalesce(d21,0)+"
    "coalesce(d22,0)+coalesce(d23,0)+coalesce(d24,0)+coalesce(d25,0)+coalesce(d26,0)+coalesce(d27,0)+coalesce(d28,0)+coalesce(d29,0)+"
    "coalesce(d30,0)+coalesce(d31,0)) end)::numeric(10,2) average_price,\n"
    "sum(s.cena*(kol_vo-brak))::numeric(10,2) cena_all, h_dizuv.*\n"
    "from accounts_dep.h_dizuv, cmn_contractor.person, accounts_dep.smena s\n"
    "where h_dizuv.w_id=person.s_code::integer and h_dizuv.smena=%1 and month=:mnth and h_dizuv.year=:yea\n"
    "and s.w_id = h_dizuv.w_id and s.data >=:date1 and s.data <:date2\n"
    "group by person.s_caption,h_dizuv.w_id,h_dizuv.month,h_dizuv.year,h_dizuv.smena,h_dizuv.id\n"
    "order by fio";
#undef DAY_SUMS

class ReportQueriesTest : public sdelka::test::PgSuite<true> {
protected:
    void SetUp() override {
        PgSuite::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        Conn = NewOwned<TADOConnection>(nullptr);
        Conn->SetConnectionString(QString::fromStdString(Db().OdbcConnectionString()));
        Conn->Open();
    }

    // The rows of a statement over [From, To): each row's field names, types and texts, in the
    // order the statement returns them.
    std::vector<String> Rows(const String& Sql, TDateTime From, TDateTime To) {
        return Rows(Sql, [&](TParameters* P) { BindPeriod(P, From, To); });
    }
    std::vector<String> Rows(const String& Sql, const std::function<void(TParameters*)>& Bind) {
        TOwned<TADOQuery> q = NewOwned<TADOQuery>(nullptr);
        q->SetConnection(Conn.get());
        q->SQL()->SetText(Sql);
        Bind(q->Parameters());
        q->Open();
        std::vector<String> rows;
        for (q->First(); !q->Eof(); q->Next()) {
            QStringList values;
            for (int i = 0; i < q->FieldCount(); ++i) {
                TField* f = q->Fields()->Fields(i);
                values << f->FieldName() + u':' + QString::number(f->DataType()) + u'=' + (f->IsNull() ? QStringLiteral("null") : f->AsString());
            }
            rows.push_back(values.join(u'|'));
        }
        return rows;
    }

    // The same rows as the reference, in the same order of the first SortKeys columns (the sort
    // keys, or what decides them; rows equal in those may come in any order, in either statement).
    void ExpectSameRows(const String& Sql, const char* Reference, int SortKeys, TDateTime From, TDateTime To) {
        std::vector<String> now = Rows(Sql, From, To), before = Rows(QString::fromUtf8(Reference), From, To);
        ASSERT_FALSE(before.empty());
        ASSERT_EQ(now.size(), before.size());
        auto keys = [SortKeys](const String& Row) { return Row.section(u'|', 0, SortKeys - 1); };
        for (std::size_t i = 0; i < now.size(); ++i) ASSERT_EQ(keys(now[i]), keys(before[i])) << "row " << i;
        std::sort(now.begin(), now.end());
        std::sort(before.begin(), before.end());
        for (std::size_t i = 0; i < now.size(); ++i) EXPECT_EQ(now[i], before[i]);
    }

    // The reports of the period's output give the reference's rows in the reference's order.
    void ExpectSameOutputRows(TDateTime From, TDateTime To) {
        for (const auto& [sql, reference] : {std::pair{ProductsReportSql(), kProductsReference}, std::pair{PeriodOutputSql(), kPeriodOutputReference}}) {
            const std::vector<String> now = Rows(sql, From, To), before = Rows(QString::fromUtf8(reference), From, To);
            ASSERT_FALSE(before.empty());
            EXPECT_EQ(now, before);
        }
    }

    // The piece-work and total timesheets of a month give the reference's rows in the reference's
    // order of names (namesakes in either order).
    void ExpectSameTimesheetsOfMonth(int Month, int Year) {
        ExpectSameTimesheetRows(tmPieceWork, kPieceWorkReference, Month, Year);
        ExpectSameTimesheetRows(tmTotal, kTotalReference, Month, Year);
    }
    void ExpectSameTimesheetRows(int Mode, const char* Reference, int Month, int Year) {
        ExpectSameTimesheetRows(Mode, QString::fromUtf8(Reference), Month, Year);
    }
    void ExpectSameTimesheetRows(int Mode, const String& Reference, int Month, int Year) {
        auto bind = [&](TParameters* P) { BindMonth(P, Month, Year); };
        std::vector<String> now = Rows(MonthTimesheetSql(Mode), bind), before = Rows(Reference, bind);
        ASSERT_FALSE(before.empty());
        ASSERT_EQ(now.size(), before.size());
        for (std::size_t i = 0; i < now.size(); ++i) ASSERT_EQ(now[i].section(u'|', 0, 0), before[i].section(u'|', 0, 0)) << "row " << i;
        std::sort(now.begin(), now.end());
        std::sort(before.begin(), before.end());
        for (std::size_t i = 0; i < now.size(); ++i) EXPECT_EQ(now[i], before[i]);
    }

    // The timesheets of the three shifts give the reference's rows in the reference's order of
    // names (namesakes in either order).
    void ExpectSameShiftRows(int Month, int Year) {
        auto bind = [&](TParameters* P) { BindMonth(P, Month, Year); };
        for (int shift = 1; shift <= 3; ++shift) {
            std::vector<String> now = Rows(ShiftTimesheetSql(shift), bind),
                                before = Rows(QString::fromUtf8(kShiftReference).arg(shift), bind);
            ASSERT_FALSE(before.empty()) << "shift " << shift;
            ASSERT_EQ(now.size(), before.size()) << "shift " << shift;
            for (std::size_t i = 0; i < now.size(); ++i) ASSERT_EQ(now[i].section(u'|', 0, 0), before[i].section(u'|', 0, 0)) << "row " << i;
            std::sort(now.begin(), now.end());
            std::sort(before.begin(), before.end());
            EXPECT_EQ(now, before) << "shift " << shift;
        }
    }

    // The timesheet of an operation by group gives the reference's rows in the reference's order.
    void ExpectSameGroupRows(int Operation, int Month, int Year) {
        auto bind = [&](TParameters* P) { BindMonth(P, Month, Year); };
        const std::vector<String> now = Rows(GroupTimesheetSql(Operation), bind),
                                  before = Rows(QString::fromUtf8(kGroupReference).arg(Operation), bind);
        ASSERT_FALSE(before.empty());
        EXPECT_EQ(now, before);
    }

    TOwned<TADOConnection> Conn;
};

TEST_F(ReportQueriesTest, DemoDataGiveTheRowsOfTheSubqueryStatements) {
    // the demo's records lie in the previous month and the current one
    const TDateTime today = Date();
    const TDateTime from = IncMonth(EncodeDate(YearOf(today), MonthOf(today), 1), -1), to = IncMonth(from, 2);
    ExpectSameRows(WorkersReportSql(), kWorkersReference, 3, from, to);
    ExpectSameRows(DetailedWorkersReportSql(), kDetailedReference, 5, from, to);
    ExpectSameOutputRows(from, to);
    ExpectSameTimesheetsOfMonth(MonthOf(from), YearOf(from));
    ExpectSameTimesheetsOfMonth(MonthOf(today), YearOf(today));
    ExpectSameShiftRows(MonthOf(from), YearOf(from));
    ExpectSameShiftRows(MonthOf(today), YearOf(today));
    for (int kind : {7777, 7778}) {
        ExpectSameGroupRows(kind, MonthOf(from), YearOf(from));
        ExpectSameGroupRows(kind, MonthOf(today), YearOf(today));
    }
}

TEST_F(ReportQueriesTest, GeneratedMonthGivesTheRowsOfTheSubqueryStatements) {
    // March 2030: 40 workers of the demo's products, some with hours of no group, at night, in
    // several groups, one namesake pair, one worker of no hours and one with only auxiliary hours
    Db().Exec(
        "insert into accounts_dep.person(id, fio, s_staffpos_hl) select 900 + w, case when w in (1, 2) then 'Тёзка Т.Т.' "
        "else 'Рабочий ' || w end, '' from generate_series(1, 40) w;"
        "insert into accounts_dep.smena(w_id, i_id, o_id, cena, kol_vo, brak, data, smena, color, time, ok, prize) "
        "select 900 + g % 39 + 1, (g % 48) / 6 + 1, g % 48 + 1, 1.5 + g % 7, 3 + g % 11, g % 2, date '2030-03-01' + g % 31, "
        "1 + g % 3, g % 4, case when g % 39 = 5 then 0 else g % 9 end, 'ok', g % 3 * 5 from generate_series(0, 2999) g;"
        "insert into accounts_dep.fatigue(id_nom, id_o, id_p, d_date, cnt, price, i_night) "
        "select case when g % 7 = 0 then null else 10 + g % 5 end, case when g % 3 = 0 then 7778 else 7777 end, 900 + g % 41 + 1, "
        "date '2030-03-01' + g % 31, 1 + g % 8, 100 + g % 13, g % 2 from generate_series(0, 599) g;"
        "insert into accounts_dep.fatigue(id_nom, id_o, id_p, d_date, cnt, price, i_night) values "
        "(10, 7777, 905, '2030-02-28', 5, 100, 0), (10, 7777, 905, '2030-04-01', 5, 100, 0), (10, 9999, 905, '2030-03-10', 5, 100, 0)");
    const TDateTime from = EncodeDate(2030, 3, 1), to = EncodeDate(2030, 4, 1);
    ExpectSameRows(WorkersReportSql(), kWorkersReference, 3, from, to);
    ExpectSameRows(DetailedWorkersReportSql(), kDetailedReference, 5, from, to);
    // half a month
    ExpectSameRows(WorkersReportSql(), kWorkersReference, 3, from, EncodeDate(2030, 3, 16));
    ExpectSameRows(DetailedWorkersReportSql(), kDetailedReference, 5, from, EncodeDate(2030, 3, 16));

    // The piece-work and total timesheets: every worker on one to three shifts' rows (the day
    // sums add up over them), worker 940 with timesheet rows and no work of either kind, worker
    // 906 with records of no hours, and rows of other kinds and of another month that stay out.
    Db().Exec(
        "insert into accounts_dep.h_dizuv(w_id, smena, month, year, i_type, d1, d2, d15, d31) "
        "select 900 + w, s, 3, 2030, 0, w % 5, case when s = 2 then null else s end, 8, w % 3 "
        "from generate_series(1, 40) w, generate_series(1, 3) s where s <= 1 + w % 3;"
        "insert into accounts_dep.h_dizuv(w_id, smena, month, year, i_type, i_night, d1) values "
        "(901, 0, 3, 2030, 7777, 0, 4), (902, 1, 4, 2030, 0, null, 9), (902, 1, 3, 2031, 0, null, 9);"
        "delete from accounts_dep.fatigue where id_p=940");
    ExpectSameTimesheetsOfMonth(3, 2030);
    ExpectSameShiftRows(3, 2030);

    // The auxiliary and average-rate timesheets: rows by day and night, several rows of a worker
    // and night (the day sums add up over them), a row of a night with no hours of its kind, rows
    // of no night mark, and worker 940 with rows and no hours at all.
    Db().Exec(
        "insert into accounts_dep.h_dizuv(w_id, smena, month, year, i_type, i_night, id_nom, d1, d2, d20) "
        "select 900 + w, 0, 3, 2030, k, case when w % 9 = 4 then null else n end, 10 + w % 3, w % 4, n + 1, 3 "
        "from generate_series(1, 40) w, unnest(array[7777, 7778]) k, generate_series(0, 1) n where (w + n + k) % 4 <> 0;"
        "insert into accounts_dep.h_dizuv(w_id, smena, month, year, i_type, i_night, id_nom, d3) "
        "select 900 + w, 0, 3, 2030, 7777, 0, 14, 6 from generate_series(1, 40, 5) w");
    for (const auto& [mode, kind] : {std::pair{tmAuxiliary, 7777}, std::pair{tmAverageRate, 7778}})
        ExpectSameTimesheetRows(mode, QString::fromUtf8(kAuxiliaryReference).arg(kind), 3, 2030);
    // and by nomenclature group: the same rows, a worker in several groups, groups of several
    // workers, hours of no group and rows of a group with no hours of the kind
    for (int kind : {7777, 7778}) ExpectSameGroupRows(kind, 3, 2030);

    // Output of no colour, and of a colour, operation and product met on another day too.
    Db().Exec(
        "insert into accounts_dep.smena(w_id, i_id, o_id, cena, kol_vo, brak, data, smena, color, time, ok, prize) values "
        "(901, 1, 1, 2, 5, 0, '2030-03-04', 1, null, 1, 'ok', 0), (902, 1, 1, 2, 7, 1, '2030-03-05', 1, null, 1, 'ok', 0), "
        "(903, 2, 7, 2, 4, 0, '2030-03-06', 2, 3, 1, 'ok', 0)");
    ExpectSameOutputRows(from, to);
    ExpectSameOutputRows(from, EncodeDate(2030, 3, 16));
    const std::vector<String> rows = Rows(MonthTimesheetSql(tmPieceWork), [](TParameters* P) { BindMonth(P, 3, 2030); });
    ASSERT_EQ(rows.size(), 40u);
    const auto idle = std::find_if(rows.begin(), rows.end(), [](const String& R) { return R.section(u'|', 1, 1).endsWith(u"=940"_S); });
    ASSERT_NE(idle, rows.end());
    EXPECT_TRUE(idle->section(u'|', 3, 3).startsWith(u"i_time:"_S) && idle->section(u'|', 3, 3).endsWith(u"=null"_S)) << idle->toStdString();
    EXPECT_TRUE(idle->section(u'|', 5, 5).endsWith(u"=0"_S)) << idle->toStdString();
}

// A database made before the indexes the monthly sums per worker use gets them from db/upgrade.sql
// (the index of a worker's records with their sums taking the place of the plain one), which can
// run again over a current database.
TEST_F(ReportQueriesTest, UpgradeAddsTheIndexesToAnOlderDatabase) {
    auto has = [&](const char* Index) {
        return Db().Value(std::string("select count(*) from pg_indexes where schemaname='accounts_dep' and indexname='") + Index + "'");
    };
    ASSERT_EQ(has("fatigue_id_p_d_date_idx"), "1");
    ASSERT_EQ(has("smena_w_id_data_sums_idx"), "1");
    Db().Exec("drop index accounts_dep.fatigue_id_p_d_date_idx; drop index accounts_dep.smena_w_id_data_sums_idx; "
              "create index smena_w_id_data_idx on accounts_dep.smena (w_id, data)");
    const std::string upgrade = sdelka::test::PgReadSqlFile(sdelka::test::PgSourceDir() + "/db/upgrade.sql");
    for (int run = 0; run < 2; ++run) {
        Db().Exec(upgrade);
        EXPECT_EQ(has("fatigue_id_p_d_date_idx"), "1");
        EXPECT_EQ(has("smena_w_id_data_sums_idx"), "1");
        EXPECT_EQ(has("smena_w_id_data_idx"), "0");
    }
}

}  // namespace

// The group tree over 10 000 piece-work rows read from the private cluster: its group rows and
// footer sums equal the server's GROUP BY ROLLUP, before and after the rows change.
#include "support/groupstestgrid.h"

#include "platform/rtl/sysutils.h"

#include "support/pg_rows.h"

#include <gtest/gtest.h>

#include <QStringList>

using namespace groupstest;

namespace {

// Loads one generated data set into a server table and a memory table, groups the latter in a
// grid, and compares both sides as sorted text lines. SetUp builds table, grid, footer and levels
// in that order. Each later change is made twice, through the memory table and by SQL, so the two
// copies must stay in step before ExpectRollupsEqual runs. ServerRollup and TreeRollup must keep
// the same line format, since the lines are compared as plain strings.
class GroupTreePgTest : public sdelka::test::PgRowsSuite<> {
protected:
    static constexpr int Rows = 10000;

    void SetUp() override {
        PgSuite::SetUp();
        // A skip or fatal failure in the base SetUp returns only from that call, so it has to be
        // tested before the connection is used.
        if (IsSkipped() || HasFatalFailure()) return;
        // The different moduli spread nulls over keys and values independently. Five shops plus
        // null, each with 21 names plus null, give 6 * 22 = 132 inner groups and 6 outer ones.
        Db().Exec(
            "drop table if exists grp_work;"
            "create table grp_work (id int primary key, ceh text, nom text, fio text, summa numeric(12,2), kol int);"
            "insert into grp_work select g,"
            " case when g % 23 = 0 then null else"
            "  (array['Механический','Сборочный','Литейный','Кузнечный','Инструментальный'])[1 + g % 5] end,"
            " case when g % 31 = 0 then null else"
            "  (array['Валы','Втулки','Корпуса','Шестерни','Фланцы','Крышки','Оси'])[1 + (g / 7) % 7] || ' гр.' || (g % 3) end,"
            " 'Рабочий ' || (g % 97),"
            " case when g % 17 = 0 then null else ((g * 7919) % 250000) / 100.0 end,"
            " case when g % 13 = 0 then null else g % 40 end"
            " from generate_series(1, 10000) g;");
        T = NewOwned<TMemTableVz>(nullptr);
        ASSERT_EQ(LoadRows(T.get(), u"select id, ceh, nom, fio, summa, kol from grp_work order by id"_S), Rows);

        // Columns are added in select order, so footer items and levels address them by index: 1
        // ceh, 2 nom, 3 fio, 4 summa, 5 kol.
        G = NewOwned<TTestGroupGrid>(nullptr);
        for (const char16_t* F : {u"id", u"ceh", u"nom", u"fio", u"summa", u"kol"})
            G->Columns->Add(T.get(), String::fromUtf16(F));
        G->Bind(T.get());
        TGridDataGroupFooterVz* F = G->Groups->Footers()->Add();
        F->SetVisible(true);
        F->ColumnItems()->Items(3)->SetValueType(gfvStaticTextVz);
        F->ColumnItems()->Items(3)->SetText(u"ИТОГО:"_S);
        F->ColumnItems()->Items(4)->SetValueType(gfvSumVz);
        F->ColumnItems()->Items(5)->SetValueType(gfvCountVz);
        G->Groups->GroupLevels()->Add()->SetColumn(G->Columns->Items(1));
        G->Groups->GroupLevels()->Add()->SetColumn(G->Columns->Items(2));
        G->Groups->SetDefaultStateExpanded(true);
        G->Groups->SetActive(true);
    }
    void TearDown() override {
        // The grid is bound to the table, so it goes first.
        G.reset();
        T.reset();
    }

    // The rollup as the server computes it: "grouping bits|ceh|nom|sum|count|rows" per line.
    QStringList ServerRollup() {
        // The grouping bits tell a null key from a rolled-up column, as both become empty text:
        // "01" with an empty ceh is the null shop's total, "11" the grand total.
        QStringList L = Psql(
            "select grouping(ceh) || '' || grouping(nom), coalesce(ceh, ''), coalesce(nom, ''),"
            " coalesce(to_char(sum(summa), 'FM999999990.00'), ''), count(kol), count(*)"
            " from grp_work group by rollup (ceh, nom)");
        // The query has no order by; sorting both sides with the same QStringList order also keeps
        // the server's collation out of the comparison.
        L.sort();
        return L;
    }
    // Two fixed decimals match the to_char mask, so 10.5 gives "10.50"; a sum over nulls alone is
    // empty on both sides.
    static String Money(const Variant& V) {
        if (VarIsNullish(V)) return String();
        return QString::number(V.AsCurrency().ToDouble(), 'f', 2);
    }
    // A null Outer or Inner leaves its key field empty, as coalesce does for a rolled-up column.
    static String Line(const char* Bits, TGroupDataTreeNodeVz* Outer, TGroupDataTreeNodeVz* Inner, TGroupDataTreeNodeVz* Footer,
                       int Records) {
        return QStringList{QString::fromLatin1(Bits), Outer ? VarToStr(Outer->KeyValue()) : String(),
                           Inner ? VarToStr(Inner->KeyValue()) : String(), Money(Footer->FooterValues(4)),
                           VarToStr(Footer->FooterValues(5)), QString::number(Records)}
            .join(u'|');
    }
    // The same from the tree: every group of both levels with its footer, and the grand totals.
    QStringList TreeRollup() {
        QStringList L;
        TGroupDataTreeNodeVz* Root = G->Tree()->Root();
        int All = 0;
        for (Integer I = 0; I < Root->Count(); ++I) {
            TGroupDataTreeNodeVz* Outer = Root->Items(I);
            int InOuter = 0;
            for (Integer J = 0; J < Outer->Count(); ++J) {
                TGroupDataTreeNodeVz* Inner = Outer->Items(J);
                L << Line("00", Outer, Inner, Inner->FooterItems(0), Inner->Count());
                InOuter += Inner->Count();
                EXPECT_EQ(Inner->FooterItems(0)->FooterValues(3).AsString(), u"ИТОГО:"_S);
            }
            L << Line("01", Outer, nullptr, Outer->FooterItems(0), InOuter);
            All += InOuter;
        }
        L << Line("11", nullptr, nullptr, Root->FooterItems(0), All);
        L.sort();
        return L;
    }
    void ExpectRollupsEqual(const char* When) {
        SCOPED_TRACE(When);
        const QStringList Ours = TreeRollup();
        const QStringList Server = ServerRollup();
        // The sizes must match before the loop indexes Server by the positions of Ours.
        ASSERT_EQ(Ours.size(), Server.size());
        for (int I = 0; I < Ours.size(); ++I) ASSERT_EQ(Ours[I].toStdString(), Server[I].toStdString()) << "line " << I;
    }
    // Every group, record and group footer is a row while all is expanded.
    int ExpandedRows() {
        const QStringList L = ServerRollup();
        int Groups = 0;
        for (const String& S : L)
            if (!S.startsWith(u"11"_S)) ++Groups;
        // Each group adds its own row and one footer row; the "11" line is left out because the
        // grand total is no visible row. At first that is 138 * 2 + 10000 = 10276.
        return Groups * 2 + T->RecordCount();
    }

    TOwned<TMemTableVz> T;
    TOwned<TTestGroupGrid> G;
};

TEST_F(GroupTreePgTest, GroupsAndSumsEqualTheServersRollup) {
    ExpectRollupsEqual("built");
    EXPECT_EQ(G->Tree()->FlatVisibleCount(), ExpandedRows());

    // Collapsing and expanding change the rows, not the sums.
    G->Groups->GroupLevels()->Items(0)->CollapseNodes();
    // With the outer level shut, inner groups, records and group footers are all hidden, leaving
    // one row per outer group.
    EXPECT_EQ(G->Tree()->FlatVisibleCount(), G->Tree()->Root()->Count());
    ExpectRollupsEqual("collapsed");
    G->Groups->GroupLevels()->Items(0)->ExpandNodes();
    EXPECT_EQ(G->Tree()->FlatVisibleCount(), ExpandedRows());

    // An insert into an existing group, one that makes new groups, an edit inside a group, an
    // edit that moves a record to another group and a delete: the server is told the same.
    T->AppendRecord({Variant(10001), Variant(u"Сборочный"_S), Variant(u"Валы гр.1"_S), Variant(u"Рабочий 1"_S),
                     Variant(Currency(1234.56)), Variant(3)});
    Db().Exec("insert into grp_work values (10001, 'Сборочный', 'Валы гр.1', 'Рабочий 1', 1234.56, 3)");
    ExpectRollupsEqual("insert into a group");
    // The null kol makes this group's count 0 while its row count is 1, so the two fields are
    // checked apart.
    T->AppendRecord({Variant(10002), Variant(u"Малярный"_S), Variant(u"Рамы"_S), Null(), Variant(Currency(10.5)), Null()});
    Db().Exec("insert into grp_work values (10002, 'Малярный', 'Рамы', null, 10.5, null)");
    ExpectRollupsEqual("insert of new groups");

    ASSERT_TRUE(T->Locate(u"id"_S, Variant(500), {}));
    T->Edit();
    T->FieldByName(u"summa"_S)->SetValue(Variant(Currency(99999.99)));
    T->Post();
    Db().Exec("update grp_work set summa = 99999.99 where id = 500");
    ExpectRollupsEqual("edit inside a group");

    ASSERT_TRUE(T->Locate(u"id"_S, Variant(501), {}));
    T->Edit();
    T->FieldByName(u"ceh"_S)->SetValue(Null());
    // This name exists so far only under the new shop, so the record makes a new inner group under
    // the standing null shop.
    T->FieldByName(u"nom"_S)->SetValue(Variant(u"Рамы"_S));
    T->Post();
    Db().Exec("update grp_work set ceh = null, nom = 'Рамы' where id = 501");
    ExpectRollupsEqual("edit into another group");

    ASSERT_TRUE(T->Locate(u"id"_S, Variant(10002), {}));
    // This was the only record of its shop, so both its groups must go; an empty group left behind
    // would give more lines than the server returns.
    T->Delete();
    Db().Exec("delete from grp_work where id = 10002");
    ExpectRollupsEqual("delete");
    EXPECT_EQ(G->Tree()->FlatVisibleCount(), ExpandedRows());
    // Equal sums would also follow from rebuilding the whole tree, so the counter shows that the
    // changes were followed without it.
    EXPECT_EQ(G->FullRebuilds, 0);
}

}  // namespace

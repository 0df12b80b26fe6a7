// The windows by nomenclature group against the demo database: the wage summary's rows and group
// footers compared with the month summed by hand from the two views; a December of hand-made rows
// (the month's bounds, two groups of one caption, two workers of one name, the same amount in both
// views); the timesheet by nomenclature group, its day colours and both workbooks read back with
// openpyxl.
#include "app/timesheetdata.h"
#include "app/wagesummary.h"
#include "grid/dbgrid/dbgridvz.h"
#include "grid/dbgrid/groupsgridvz.h"
#include "grid/dbmodel/grouptreevz.h"
#include "grid/memtable/memtablevz.h"
#include "platform/ado/adodb.h"
#include "platform/dbctrls/dbctrls.h"
#include "platform/gui/stdctrls.h"
#include "platform/office/excel.h"
#include "platform/rtl/dateutils.h"
#include "client_suite.h"
#include "support/input.h"
#include "support/testutil.h"
#include "workbook.h"

#include <QFile>

#include <algorithm>

namespace sdelka::test {
namespace {

// The grid's rows: a group row as "# <its text>", a record row as the texts of Cols joined by "|",
// a footer row as "= " and the footer texts of Cols.
std::vector<std::string> GridLines(TDBGridVz* G, std::initializer_list<int> Cols) {
    std::vector<std::string> lines;
    const int n = G->GroupingWorks() ? G->DataGrouping()->GroupDataTree()->FlatVisibleCount() : 0;
    for (int r = 0; r < n; ++r) {
        TGroupDataTreeNodeVz* node = G->GroupDataNodeOfRow(r);
        std::string s;
        switch (node->NodeType()) {
        case dntDataGroupVz: s = "# " + node->DataGroupLevel()->GetGroupRowText(node).toStdString(); break;
        case dntDataGroupFooterVz:
            s = "=";
            for (int c : Cols) {
                auto* item = node->DataGroupFooter()->ColumnItems()->Items(c);
                s += " " + item->ConvertToDisplayText(node->FooterValues(c)).toStdString();
            }
            break;
        case dntDataSetRecordVz:
            G->InstantReadEnterRow(r);
            for (int c : Cols) s += (s.empty() ? "" : "|") + G->Columns()->Items(c)->Field()->DisplayText().toStdString();
            G->InstantReadLeaveRow();
            break;
        }
        lines.push_back(s);
    }
    return lines;
}

// Opens every group of the grid's one level, as the user does with each group's sign.
void ExpandGroups(TDBGridVz* G) {
    if (G->DataGrouping()->ActiveGroupLevelsCount() > 0) G->DataGrouping()->ActiveGroupLevels(0)->ExpandNodes();
}

std::string Iso(TDateTime D) { return FormatDateTime(QStringLiteral("yyyy-mm-dd"), D).toStdString(); }

class NomGroupWindowTest : public ClientSuite<true> {
public:
    static void TearDownTestSuite() {
        G1.clear();
        ClientSuite<true>::TearDownTestSuite();
    }

protected:
    void SetUp() override {
        ClientSuite<true>::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        Start();
    }
    void TearDown() override {
        SetExcelFileOpener(nullptr);
        for (const String& f : Opened) QFile::remove(f);
        ClientSuite<true>::TearDown();
    }
    // Shows a month in a window as its month box and year box do.
    static void ShowMonth(TNomGroupForm* Form, int Month, int Year) {
        Form->q_year->Open();
        Form->ComboBox1->SetItemIndex(Month - 1);
        Form->cb_year->SetKeyValue(Year);
        Form->ComboBox1Change(Form->ComboBox1);
    }
    // Writes the window's workbook and reads it back (Cols columns).
    std::vector<std::string> Export(TNomGroupForm* Form, int Cols) {
        Opened.clear();
        SetExcelFileOpener([this, Form](const String& Name) {
            Opened.push_back(Name);
            // the workbook is shown at the end of the export: the window is still locked
            BusyWhileShown = Form->Busy() && !Form->Button2->Enabled() && !Form->ComboBox1->Enabled() &&
                             !Form->DBGridVz1->Enabled() && !Form->CloseQuery();
            return true;
        });
        Responder.Clear();
        Form->Button2Click(Form->Button2);
        EXPECT_EQ(Opened.size(), 1u);
        if (Opened.empty()) return {};
        return ReadWorkbook(PythonProgram(), Opened[0], Cols);
    }

    // December 2025, made by hand: groups "Двойник" (G1 < G2, one caption), worker A, and two
    // workers "Тёзкин Т.Т." (B1 < B2). A has 200.00 in G1 on 1 December in both views (the
    // auxiliary hours and a production record) and 50.50 in G2 on 31 December; B1 and B2 have
    // 10.00 each in G1; A also has hours in G1 on 30 November and on 1 January, outside the month.
    // The timesheet rows of the month carry A's and B's hours. Made once for the suite's database.
    static void MakeDecember() {
        if (!G1.empty()) return;
        G1 = Db().Value("insert into cmn_classifier.item (s_caption) values ('Двойник') returning id");
        G2 = Db().Value("insert into cmn_classifier.item (s_caption) values ('Двойник') returning id");
        A = Db().Value("insert into accounts_dep.person (fio) values ('Азбукин А.А.') returning id");
        B1 = Db().Value("insert into accounts_dep.person (fio) values ('Тёзкин Т.Т.') returning id");
        B2 = Db().Value("insert into accounts_dep.person (fio) values ('Тёзкин Т.Т.') returning id");
        const std::string product =
            Db().Value("insert into cmn_gds_and_srv.gds_and_srv (s_caption, id_class_item) values ('Д-1', " + G1 + ") returning id");
        auto hours = [](const std::string& Group, const std::string& Worker, const char* Day, int Count, const char* Price) {
            Db().Exec("insert into accounts_dep.fatigue (id_nom, id_o, id_p, d_date, cnt, price, i_night) values (" + Group +
                      ", 7777, " + Worker + ", '" + Day + "', " + std::to_string(Count) + ", " + Price + ", 0)");
        };
        hours(G1, A, "2025-12-01", 2, "100");
        hours(G2, A, "2025-12-31", 1, "50.5");
        hours(G1, B1, "2025-12-05", 1, "10");
        hours(G1, B2, "2025-12-06", 1, "10");
        hours(G1, A, "2025-11-30", 7, "1000");
        hours(G1, A, "2026-01-01", 7, "1000");
        Db().Exec("insert into accounts_dep.smena (w_id, i_id, o_id, cena, kol_vo, brak, data, smena, \"time\") values (" + A +
                  ", " + product + ", 1, 20, 10, 0, '2025-12-01', 1, 8)");
        auto row = [](const std::string& Group, const std::string& Worker, int Day, int Hours) {
            Db().Exec("insert into accounts_dep.h_dizuv (w_id, month, year, i_type, i_night, id_nom, d" + std::to_string(Day) +
                      ") values (" + Worker + ", 12, 2025, 7777, 0, " + Group + ", " + std::to_string(Hours) + ")");
        };
        row(G1, A, 1, 2);
        row(G2, A, 31, 1);
        row(G1, B1, 5, 1);
        row(G1, B2, 6, 1);
    }

    std::vector<String> Opened;
    bool BusyWhileShown = false;
    static inline std::string G1, G2, A, B1, B2;
};

// The wage summary of the demo's current month against the two views summed by hand: one line per
// group and worker (by their ids), and per group its caption, count and footer sums.
TEST_F(NomGroupWindowTest, WageSummaryShowsTheSumsOfTheViews) {
    const int y = std::stoi(Db().Value("select extract(year from current_date)"));
    const int m = std::stoi(Db().Value("select extract(month from current_date)"));
    ShowMonth(Form30, m, y);
    ASSERT_TRUE(Form30->H_Dizuv_Mem->Active());
    const std::string month = "d_date>='" + Iso(MonthStart(m, y)) + "' and d_date<'" + Iso(NextMonthStart(m, y)) + "'";
    const std::string perWorker =
        "select i.id gid, i.s_caption cap, p.id pid, p.fio, sum(v.f_sum) s from (select id_nom, id_p, f_sum from "
        "accounts_dep.v_nom_f where " + month + " union all select id_nom, id_p, f_sum from accounts_dep.v_nom_s where " + month +
        ") v join cmn_classifier.item i on i.id=v.id_nom join accounts_dep.person p on p.id=v.id_p group by i.id, i.s_caption, p.id, p.fio";
    const std::vector<std::string> expected = TextLines(Db().Value(
        "select string_agg(cap || '|' || fio || '|' || s::numeric(15,2) || '|' || (s/1.2)::numeric(15,2), E'\\n') from (" + perWorker + ") w"));
    ASSERT_GT(expected.size(), 3u) << "the demo month has pay in several groups";

    std::vector<std::string> rows;
    TMemTableVz* t = Form30->H_Dizuv_Mem;
    for (t->First(); !t->Eof(); t->Next()) {
        auto f = [t](const char* Name) { return t->FieldByName(QString::fromLatin1(Name))->AsString().toStdString(); };
        rows.push_back(f("s_nom") + "|" + f("fio") + "|" + QString::number(t->FieldByName(u"sum_all"_S)->AsFloat(), 'f', 2).toStdString() +
                       "|" + QString::number(t->FieldByName(u"sum_all_12"_S)->AsFloat(), 'f', 2).toStdString());
    }
    EXPECT_EQ(Sorted(rows), Sorted(expected));

    // the grid: every group expanded, its workers, then "ИТОГО:" with the sums of its rows
    const std::vector<std::string> groups = TextLines(Db().Value(
        "select string_agg('# Номенкл. гр.: ' || cap || ' (' || n || ')|= ИТОГО: ' || s || '  ' || s12, E'\\n' order by cap, gid) from "
        "(select gid, cap, count(*) n, sum(s::numeric(15,2)) s, sum((s/1.2)::numeric(15,2)) s12 from (" + perWorker + ") w group by gid, cap) g"));
    // the groups start collapsed: one row per group, none of its workers or its total line
    const std::vector<std::string> collapsed = GridLines(Form30->DBGridVz1, {0, 1, 3});
    EXPECT_EQ(collapsed.size(), groups.size());
    for (const std::string& l : collapsed) EXPECT_EQ(l[0], '#') << l;
    ExpandGroups(Form30->DBGridVz1);
    std::vector<std::string> shown;
    for (const std::string& l : GridLines(Form30->DBGridVz1, {0, 1, 3})) {
        if (l[0] == '#') shown.push_back(l);
        else if (l[0] == '=') shown.back() += "|" + l;
    }
    ASSERT_EQ(shown.size(), groups.size());
    for (size_t i = 0; i < groups.size(); ++i) {
        const QString w = QString::fromStdString(groups[i]);
        // the footer writes the local decimal comma
        const QString s = QString::fromStdString(shown[i]).replace(u',', u'.');
        EXPECT_EQ(s.section(u'|', 0, 0), w.section(u'|', 0, 0));
        const QStringList ws = w.section(u'|', 1).split(u' ', Qt::SkipEmptyParts), ss = s.section(u'|', 1).split(u' ', Qt::SkipEmptyParts);
        ASSERT_EQ(ss.size(), 4) << shown[i];
        EXPECT_EQ(ss[1], u"ИТОГО:"_S);
        EXPECT_DOUBLE_EQ(ss[2].toDouble(), ws[2].toDouble()) << shown[i];
        EXPECT_DOUBLE_EQ(ss[3].toDouble(), ws[3].toDouble()) << shown[i];
    }
}

// December: 1 December to 1 January; groups of one caption and workers of one name stay apart;
// the same amount on the same day in both views counts twice. The workbook holds the same
// numbers, a total line per group and the grand total; the window is locked while it is written.
TEST_F(NomGroupWindowTest, WageSummaryOfDecemberAndItsWorkbook) {
    MakeDecember();
    ShowMonth(Form30, 12, 2025);
    EXPECT_EQ(GridLines(Form30->DBGridVz1, {0, 1, 3}),
              (std::vector<std::string>{"# Номенкл. гр.: Двойник (3)", "# Номенкл. гр.: Двойник (1)"}));
    ExpandGroups(Form30->DBGridVz1);
    EXPECT_EQ(GridLines(Form30->DBGridVz1, {0, 1, 3}),
              (std::vector<std::string>{"# Номенкл. гр.: Двойник (3)", "Азбукин А.А.|400|333,33", "Тёзкин Т.Т.|10|8,33",
                                        "Тёзкин Т.Т.|10|8,33", "= ИТОГО: 420 349,99", "# Номенкл. гр.: Двойник (1)",
                                        "Азбукин А.А.|50,5|42,08", "= ИТОГО: 50,5 42,08"}));
    // under the groups the grid's footer area holds one row: the grand totals of the same footer
    EXPECT_EQ(Form30->DBGridVz1->FullFooterRowCount(), 1);
    // the first group is G1, the lower id
    Form30->H_Dizuv_Mem->First();
    EXPECT_EQ(Form30->H_Dizuv_Mem->FieldByName(u"id_nom"_S)->AsString().toStdString(), G1);

    Form30->H_Dizuv->SetRecNo(2);
    const std::vector<std::string> sheet = Export(Form30, 4);
    EXPECT_EQ(sheet, (std::vector<std::string>{"Декабрь 2025|||", "Общая ЗП|Фамилия И.О.|Сумма (р.)|Сумма без РК (р.)",
                                                "Двойник|||", "|Азбукин А.А.|400|333.33", "|Тёзкин Т.Т.|10|8.33",
                                                "|Тёзкин Т.Т.|10|8.33", "|ИТОГО:|420|349.99", "Двойник|||",
                                                "|Азбукин А.А.|50.5|42.08", "|ИТОГО:|50.5|42.08", "ИТОГО:||470.5|392.07",
                                                "bold:A1,A2,B2,C2,D2,A3,B7,C7,D7,A8,B10,C10,D10,A11,C11,D11",
                                                "text:A1,A2,B2,C2,D2,A3,B4,B5,B6,B7,A8,B9,B10,A11"}));
    EXPECT_TRUE(BusyWhileShown);
    EXPECT_FALSE(Form30->Busy());
    EXPECT_TRUE(Form30->Button2->Enabled());
    // the progress (sheet rows past the caption of the first group) stays on the button; the query
    // is back on its record
    EXPECT_EQ(Form30->Button2->Caption(), u"Excel (7 из ...)"_S);
    EXPECT_EQ(Form30->H_Dizuv->RecNo(), 2);
    EXPECT_EQ(Messages().size(), 1u);  // the workbook's place, nothing else

    // another month: the groups are made anew and collapsed, none left from December
    ShowMonth(Form30, 11, 2025);
    EXPECT_EQ(GridLines(Form30->DBGridVz1, {0, 1, 3}), (std::vector<std::string>{"# Номенкл. гр.: Двойник (1)"}));
    ExpandGroups(Form30->DBGridVz1);
    EXPECT_EQ(GridLines(Form30->DBGridVz1, {0, 1, 3}), (std::vector<std::string>{"# Номенкл. гр.: Двойник (1)",
                                                                               "Азбукин А.А.|7000|5833,33",
                                                                               "= ИТОГО: 7000 5833,33"}));
}

// Excel cannot be started: the helper's two messages, then the window is live again with its
// grid, rows and place unchanged.
TEST_F(NomGroupWindowTest, AnExportWithoutExcelLeavesTheWindowAsItWas) {
    MakeDecember();
    ShowMonth(Form30, 12, 2025);
    ExpandGroups(Form30->DBGridVz1);
    const std::vector<std::string> before = GridLines(Form30->DBGridVz1, {0, 1, 3});
    Form30->H_Dizuv->SetRecNo(3);
    // no spreadsheet application runs, and none can be started
    for (int i = 0; i < 10; ++i) {
        try {
            GetActiveOleObject(u"Excel.Application"_S)->Quit();
        } catch (const Exception&) {
            break;
        }
    }
    SetExcelFileOpener([this](const String& Name) {
        Opened.push_back(Name);
        return true;
    });
    SetExcelAvailable(false);
    Responder.Clear();
    Form30->Button2Click(Form30->Button2);
    SetExcelAvailable(true);
    EXPECT_EQ(Messages(), (std::vector<String>{u"Ошибка|Невозможно открыть Microsoft Excel."_S,
                                               u"Ошибка|Ошибка открытия файла Microsoft Excel."_S}));
    EXPECT_FALSE(Form30->Busy());
    EXPECT_TRUE(Form30->Button2->Enabled() && Form30->DBGridVz1->Enabled() && Form30->ComboBox1->Enabled());
    EXPECT_EQ(Screen->Cursor(), crDefault);
    EXPECT_EQ(Form30->H_Dizuv->RecNo(), 3);
    EXPECT_EQ(GridLines(Form30->DBGridVz1, {0, 1, 3}), before);
    EXPECT_TRUE(Opened.empty());
}

// A month without pay: an empty grid; the sheet's row 3 stays empty, then the two total lines of 0.
TEST_F(NomGroupWindowTest, WageSummaryOfAnEmptyMonth) {
    ShowMonth(Form30, 1, 2011);
    ASSERT_TRUE(Form30->H_Dizuv_Mem->Active());
    EXPECT_EQ(Form30->H_Dizuv_Mem->RecordCount(), 0);
    EXPECT_TRUE(GridLines(Form30->DBGridVz1, {0, 1, 3}).empty());
    const std::vector<std::string> sheet = Export(Form30, 4);
    EXPECT_EQ(sheet, (std::vector<std::string>{"Январь 2011|||", "Общая ЗП|Фамилия И.О.|Сумма (р.)|Сумма без РК (р.)", "|||",
                                                "|ИТОГО:|0|0", "ИТОГО:||0|0", "bold:A1,A2,B2,C2,D2,B4,C4,D4,A5,C5,D5",
                                                "text:A1,A2,B2,C2,D2,B4,A5"}));
}

// The timesheet by nomenclature group: the rows of December by group id, the group footer summing
// the group's earnings, and the workbook with each group's earnings of everybody and the grand
// total.
TEST_F(NomGroupWindowTest, GroupTimesheetOfDecemberAndItsWorkbook) {
    MakeDecember();
    Form31->SetTag(7777);
    Form31->SetShownQuery(Form31->H_Dizuv_7777);
    ShowMonth(Form31, 12, 2025);
    EXPECT_EQ(GridLines(Form31->DBGridVz1, {1}),
              (std::vector<std::string>{"# Номенкл. гр.: Двойник (3)", "# Номенкл. гр.: Двойник (1)"}));
    ExpandGroups(Form31->DBGridVz1);
    EXPECT_EQ(GridLines(Form31->DBGridVz1, {1, 2, 3, 7, 8, 33, 34, 35, 36}),
              (std::vector<std::string>{"# Номенкл. гр.: Двойник (3)", "Азбукин А.А.|дн.|2||||200|2|83,5",
                                        "Тёзкин Т.Т.|дн.||1|||10|1|10", "Тёзкин Т.Т.|дн.|||1||10|1|10",
                                        "= ИТОГО:      220  ", "# Номенкл. гр.: Двойник (1)",
                                        "Азбукин А.А.|дн.||||1|50,5|1|83,5", "= ИТОГО:      50,5  "}));

    const std::vector<std::string> sheet = Export(Form31, 37);
    ASSERT_EQ(sheet.size(), 13u);
    // columns A, B, C, D (day 1), H, I (days 5, 6), AH (day 31), AI..AK
    auto pick = [](const std::string& Line) {
        const QStringList c = QString::fromStdString(Line).split(u'|');
        return QStringList{c[0], c[1], c[2], c[3], c[7], c[8], c[33], c[34], c[35], c[36]}.join(u'|').toStdString();
    };
    std::vector<std::string> picked;
    for (size_t i = 0; i < 11; ++i) picked.push_back(pick(sheet[i]));
    EXPECT_EQ(picked, (std::vector<std::string>{"Декабрь 2025|||||||||", "ХОЗ. РАБОТЫ|Фамилия И.О.||1|5|6|31|Итого (ч.)|Итого (р.)|Час (р.)",
                                                 "Двойник|||||||||", "|Азбукин А.А.|дн.|2||||2|200|83.5",
                                                 "|Тёзкин Т.Т.|дн.||1|||1|10|10", "|Тёзкин Т.Т.|дн.|||1||1|10|10",
                                                 "|ИТОГО:|||||||220|", "Двойник|||||||||", "|Азбукин А.А.|дн.||||1|1|50.5|83.5",
                                                 "|ИТОГО:|||||||50.5|", "ИТОГО:||||||||270.5|"}));
    EXPECT_TRUE(BusyWhileShown);
    EXPECT_EQ(Form31->Button2->Caption(), u"Excel (7 из ...)"_S);
}

// The workbook's title names the month and year its rows were read for: boxes changed without the
// rows being read again (the year box set without its list closing) do not rename them.
TEST_F(NomGroupWindowTest, AWorkbookTitleNamesTheMonthItsRowsAreOf) {
    MakeDecember();
    Form31->SetTag(7777);
    Form31->SetShownQuery(Form31->H_Dizuv_7777);
    for (TNomGroupForm* form : std::initializer_list<TNomGroupForm*>{Form30, Form31}) {
        SCOPED_TRACE(form->Name().toStdString());
        ShowMonth(form, 12, 2025);
        form->cb_year->SetKeyValue(2026);
        form->ComboBox1->SetItemIndex(0);
        const std::vector<std::string> sheet = Export(form, 1);
        ASSERT_FALSE(sheet.empty());
        EXPECT_EQ(sheet[0], "Декабрь 2025");
        // read again for the boxes: their month and year
        form->ComboBox1Change(form->ComboBox1);
        const std::vector<std::string> again = Export(form, 1);
        ASSERT_FALSE(again.empty());
        EXPECT_EQ(again[0], "Январь 2026");
    }
}

// "Обновить" reads again the month the window shows, with what the database holds now, also after
// the boxes were turned to another month without reading it.
TEST_F(NomGroupWindowTest, RefreshReadsTheMonthShownAgain) {
    MakeDecember();
    Form31->SetTag(7777);
    Form31->SetShownQuery(Form31->H_Dizuv_7777);
    // a line of each window added to December meanwhile, taken away again at the end
    struct TAdded {
        ~TAdded() {
            Db().Exec("delete from accounts_dep.fatigue where id_p=" + B1 + " and id_nom=" + G2 +
                      "; delete from accounts_dep.h_dizuv where w_id=" + B1 + " and id_nom=" + G2);
        }
    } added;
    for (TNomGroupForm* form : std::initializer_list<TNomGroupForm*>{Form30, Form31}) {
        SCOPED_TRACE(form->Name().toStdString());
        ShowMonth(form, 12, 2025);
        const int before = form->MonthTable()->RecordCount();
        ASSERT_GT(before, 0);
        form->cb_year->SetKeyValue(2026);
        form->ComboBox1->SetItemIndex(0);
        if (form == Form30)
            Db().Exec("insert into accounts_dep.fatigue (id_nom, id_o, id_p, d_date, cnt, price, i_night) values (" + G2 +
                      ", 7777, " + B1 + ", '2025-12-10', 1, 10, 0)");
        else
            Db().Exec("insert into accounts_dep.h_dizuv (w_id, month, year, i_type, i_night, id_nom, d10) values (" + B1 +
                      ", 12, 2025, 7777, 0, " + G2 + ", 1)");
        form->Button5Click(form->Button5);
        EXPECT_TRUE(form->MonthTable()->Active());
        EXPECT_EQ(form->MonthTable()->RecordCount(), before + 1);
        // the boxes keep what they were turned to
        EXPECT_EQ(form->ComboBox1->ItemIndex(), 0);
    }
}

// The group row of the group id, found through one of its records (the grid stands on it).
TGroupDataTreeNodeVz* GroupRow(TNomGroupForm* Form, const std::string& Group) {
    if (!Form->MonthTable()->Locate(QStringLiteral("id_nom"), QString::fromStdString(Group), {})) return nullptr;
    TGroupDataTreeNodeVz* node = Form->DBGridVz1->DataGrouping()->CurDataNode();
    return node && node->NodeType() != dntDataGroupVz ? node->Parent() : node;
}

// "Обновить" reads the month again and leaves the user where he was: the groups he opened stay
// open, the others shut, and the grid stays on his worker's row, or on the group row he stood on,
// a row added to the month meanwhile read too.
TEST_F(NomGroupWindowTest, RefreshKeepsTheOpenGroupsAndTheRow) {
    MakeDecember();
    Form31->SetTag(7777);
    Form31->SetShownQuery(Form31->H_Dizuv_7777);
    struct TAdded {
        ~TAdded() {
            Db().Exec("delete from accounts_dep.fatigue where id_p=" + B1 + " and id_nom=" + G2 +
                      "; delete from accounts_dep.h_dizuv where w_id=" + B1 + " and id_nom=" + G2);
        }
    } added;
    Db().Exec("insert into accounts_dep.fatigue (id_nom, id_o, id_p, d_date, cnt, price, i_night) values (" + G2 + ", 7777, " +
              B1 + ", '2025-12-10', 1, 10, 0)");
    for (TNomGroupForm* form : std::initializer_list<TNomGroupForm*>{Form30, Form31}) {
        SCOPED_TRACE(form->Name().toStdString());
        TDBGridVz* grid = form->DBGridVz1;
        grid->HandleNeeded();
        ShowMonth(form, 12, 2025);
        TGroupDataTreeNodeVz* first = GroupRow(form, G1);
        ASSERT_NE(first, nullptr);
        first->SetExpanded(true);
        // a row of a worker named "Тёзкин" in the first group, not its first
        ASSERT_TRUE(form->MonthTable()->Locate(QStringLiteral("id_nom;fio"),
                                               VarArrayOf({QString::fromStdString(G1), QStringLiteral("Тёзкин Т.Т.")}), {}));
        const int recNo = form->MonthTable()->RecNo();
        ASSERT_EQ(grid->DataGrouping()->CurDataNode()->NodeType(), dntDataSetRecordVz);
        if (form == Form31)
            Db().Exec("insert into accounts_dep.h_dizuv (w_id, month, year, i_type, i_night, id_nom, d10) values (" + B1 +
                      ", 12, 2025, 7777, 0, " + G2 + ", 1)");
        const int before = form->MonthTable()->RecordCount();
        form->Button5Click(form->Button5);
        EXPECT_EQ(form->MonthTable()->RecordCount(), form == Form31 ? before + 1 : before);
        TGroupDataTreeNodeVz* row = grid->DataGrouping()->CurDataNode();
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->NodeType(), dntDataSetRecordVz);
        EXPECT_EQ(form->MonthTable()->FieldByName(QStringLiteral("fio"))->AsString().toStdString(), "Тёзкин Т.Т.");
        EXPECT_EQ(form->MonthTable()->RecNo(), recNo);
        EXPECT_EQ(form->MonthTable()->FieldByName(QStringLiteral("id_nom"))->AsString().toStdString(), G1);
        TGroupDataTreeNodeVz* second = GroupRow(form, G2);
        ASSERT_NE(second, nullptr);
        first = GroupRow(form, G1);
        ASSERT_NE(first, nullptr);
        EXPECT_TRUE(first->Expanded());
        EXPECT_FALSE(second->Expanded());

        // on the second group's row, shut
        grid->SetCurGroupDataNode(second, true);
        form->Button5Click(form->Button5);
        row = grid->DataGrouping()->CurDataNode();
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->NodeType(), dntDataGroupVz);
        EXPECT_FALSE(row->Expanded());
        EXPECT_EQ(form->MonthTable()->FieldByName(QStringLiteral("id_nom"))->AsString().toStdString(), G2);
        EXPECT_TRUE(GroupRow(form, G1)->Expanded());
    }
}

// Two workers of one name in one group are two rows: "Обновить" leaves the user on the one he
// stood on, the second as well as the first.
TEST_F(NomGroupWindowTest, RefreshStaysOnTheNamesakeShown) {
    MakeDecember();
    Form31->SetTag(7777);
    Form31->SetShownQuery(Form31->H_Dizuv_7777);
    for (TNomGroupForm* form : std::initializer_list<TNomGroupForm*>{Form30, Form31}) {
        SCOPED_TRACE(form->Name().toStdString());
        TDBGridVz* grid = form->DBGridVz1;
        grid->HandleNeeded();
        ShowMonth(form, 12, 2025);
        TGroupDataTreeNodeVz* first = GroupRow(form, G1);
        ASSERT_NE(first, nullptr);
        first->SetExpanded(true);
        TMemTableVz* table = form->MonthTable();
        std::vector<int> namesakes;
        for (table->First(); !table->Eof(); table->Next())
            if (table->FieldByName(QStringLiteral("id_nom"))->AsString().toStdString() == G1 &&
                table->FieldByName(QStringLiteral("fio"))->AsString() == QStringLiteral("Тёзкин Т.Т."))
                namesakes.push_back(table->RecNo());
        ASSERT_EQ(namesakes.size(), 2u);
        for (const int recNo : namesakes) {
            table->SetRecNo(recNo);
            ASSERT_EQ(grid->DataGrouping()->CurDataNode()->NodeType(), dntDataSetRecordVz);
            form->Button5Click(form->Button5);
            EXPECT_EQ(table->RecNo(), recNo);
            EXPECT_EQ(table->FieldByName(QStringLiteral("fio"))->AsString(), QStringLiteral("Тёзкин Т.Т."));
        }
    }
}

// Day columns of a month starting on a Saturday (February 2025): weekends red, the days past the
// 28th with blank values and silver titles, no column hidden.
TEST_F(NomGroupWindowTest, GroupTimesheetMarksWeekendsAndMissingDays) {
    ShowMonth(Form31, 2, 2025);
    TDBGridColumnsVz* columns = Form31->DBGridVz1->Columns();
    for (int d = 1; d <= 31; ++d) {
        SCOPED_TRACE(d);
        TColumnVz* c = columns->Items(d + 2);
        EXPECT_TRUE(c->Visible());
        if (d > 28) {
            EXPECT_EQ(c->Font()->Color(), clWindow);
            EXPECT_EQ(c->Title()->Font()->Color(), clSilver);
        } else {
            const bool weekend = d % 7 == 1 || d % 7 == 2;  // 1 February 2025 is a Saturday
            EXPECT_EQ(c->Font()->Color(), weekend ? clRed : clWindowText);
            EXPECT_EQ(c->Title()->Font()->Color(), weekend ? clRed : clWindowText);
        }
    }
}

// A column the user dragged among the day columns keeps its look, and the days their colours.
TEST_F(NomGroupWindowTest, DayColumnsKeepTheirColoursWhenAColumnIsDraggedAmongThem) {
    TDBGridVz* g = Form31->DBGridVz1;
    TDBGridColumnsVz* columns = g->Columns();
    TColumnVz* total = ColumnOfField(columns, QStringLiteral("f_price"));
    ShowMonth(Form31, 3, 2025);
    Form31->Show();
    auto title = [g](TColumnVz* C) {
        const TRect r = g->CellRect(g->DataColToGridCol(C->Index()), 0);
        return QPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
    };
    const QPoint from = title(total), to = title(ColumnOfField(columns, QStringLiteral("s_night")));
    SendMouse(g, QEvent::MouseButtonPress, from);
    SendHeldMove(g, from + QPoint(10, 0));
    SendHeldMove(g, to);
    Wait(150);  // the grid's timer follows the pointer while a column moves
    SendMouse(g, QEvent::MouseButtonRelease, to);
    Form31->Hide();
    ASSERT_LT(total->Index(), ColumnOfField(columns, QStringLiteral("d1"))->Index());
    ShowMonth(Form31, 2, 2025);
    for (int d = 1; d <= 31; ++d) {
        SCOPED_TRACE(d);
        TColumnVz* c = ColumnOfField(columns, QStringLiteral("d%1").arg(d));
        if (d > 28) {
            EXPECT_EQ(c->Font()->Color(), clWindow);
            EXPECT_EQ(c->Title()->Font()->Color(), clSilver);
        } else {
            const bool weekend = d % 7 == 1 || d % 7 == 2;  // 1 February 2025 is a Saturday
            EXPECT_EQ(c->Title()->Font()->Color(), weekend ? clRed : clWindowText);
        }
    }
    // the columns that are no days keep the look of the others
    TColumnVz* plain = ColumnOfField(columns, QStringLiteral("i_time"));
    for (TColumnVz* c : {total, ColumnOfField(columns, QStringLiteral("s_night"))}) {
        EXPECT_EQ(c->Font()->Color(), plain->Font()->Color()) << c->FieldName().toStdString();
        EXPECT_EQ(c->Title()->Font()->Color(), plain->Title()->Font()->Color()) << c->FieldName().toStdString();
    }
}

}  // namespace
// Cells that cannot be written cost only themselves: both workbooks are written to their end and
// the failure is told once, after the workbook is shown.
TEST_F(NomGroupWindowTest, AWorkbookGoesOnPastCellsThatCannotBeWritten) {
    MakeDecember();
    struct Case {
        const char* Name;
        TNomGroupForm* Form;
        int Cols;
    } Cases[] = {{"wage summary", Form30, 4}, {"timesheet by group", Form31, 37}};
    Form31->SetTag(7777);
    Form31->SetShownQuery(Form31->H_Dizuv_7777);
    for (const Case& C : Cases) {
        ShowMonth(C.Form, 12, 2025);
        const std::vector<std::string> whole = Export(C.Form, C.Cols);
        ASSERT_GT(whole.size(), 10u) << C.Name;
        // the second worker's name and a cell of the second group's line refuse their values
        SetExcelCellFault([](int Row, int Col) { return (Row == 5 && Col == 2) || (Row == 9 && Col == 2); });
        const std::vector<std::string> sheet = Export(C.Form, C.Cols);
        SetExcelCellFault(nullptr);
        std::vector<std::string> expected(whole.begin(), whole.begin() + 11);
        for (int Row : {5, 9}) {
            std::string& line = expected[size_t(Row - 1)];
            const size_t from = line.find('|') + 1;
            line.erase(from, line.find('|', from) - from);
        }
        ASSERT_GE(sheet.size(), 11u) << C.Name;
        EXPECT_EQ(std::vector<std::string>(sheet.begin(), sheet.begin() + 11), expected) << C.Name;
        const std::vector<String> messages = Messages();
        ASSERT_EQ(messages.size(), 2u) << C.Name;  // the workbook's place, then the failure once
        EXPECT_EQ(messages[1], u"Ошибка Microsoft Excel|Ошибка при записи: лист 1, столбец 2, строка 5\nНе записано ячеек: 2."_S)
            << C.Name;
    }
}

}  // namespace sdelka::test

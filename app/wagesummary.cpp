/*
 * Runs two windows that show one month's pay in a grid grouped by nomenclature group. A shared
 * base builds the frame, reads the month and guards the export; each derived class builds its own
 * query, driver, in-memory table and columns on top of that frame. ReadMonth opens the query,
 * numbers its groups in FGroupOrder, and only then opens the table, since GroupKey turns those
 * numbers into the grid's group keys. The export goes through the query instead of the table, so
 * both must stay open while it runs. FBusy holds off commands and closing for that time, and
 * FReadMonth and FReadYear record which month the rows belong to.
 */
#include "app/wagesummary.h"

#include "app/datamodule.h"
#include "app/excelhelper.h"
#include "app/longwork.h"
#include "app/pacedprogress.h"
#include "app/pickers.h"
#include "app/timesheetdata.h"
#include "app/timesheetexcel.h"
#include "app/timesheets.h"
#include "grid/dbgrid/dbgridvz.h"
#include "grid/dbgrid/groupsgridvz.h"
#include "grid/dbmodel/grouptreevz.h"
#include "grid/memtable/adodatadrivervz.h"
#include "grid/memtable/memtablevz.h"
#include "platform/ado/adodb.h"
#include "platform/db/datasource.h"
#include "platform/dbctrls/dbctrls.h"
#include "platform/gui/extctrls.h"
#include "platform/gui/listctrls.h"
#include "platform/gui/stdctrls.h"

#include <set>

TForm30* Form30 = nullptr;
TForm31* Form31 = nullptr;

// ---- the frame both windows share ----------------------------------------------------------------

void TNomGroupForm::BuildFrame(int Width, int Height) {
    // The derived classes call this before anything else in AfterConstruction: their table is
    // attached to DataSource1 and their columns go into DBGridVz1, and both are created here.
    Font()->SetName(QStringLiteral("Tahoma"));
    Font()->SetSize(8);
    SetClientWidth(Width);
    SetClientHeight(Height);
    OnCreate = TNotifyEvent(this, &TNomGroupForm::FormCreate);
    OnCloseQuery = TCloseQueryEvent(this, &TNomGroupForm::FormCloseQuery);

    q_year = NewWindowQuery(this, "q_year", TimesheetYearsSql());
    DS_year = New<TDataSource>(this);
    DS_year->SetName(QStringLiteral("DS_year"));
    DS_year->SetDataSet(q_year);

    // The bottom 35 pixels belong to the button row and the grid gets the rest: with a height of
    // 560 the panel starts at 525.
    const int panelTop = Height - 35;
    Panel1 = NewControl<TPanel>(this, this, "Panel1", 0, panelTop, Width, 35);
    Panel1->SetBevelOuter(bvNone);
    Button2 = NewControl<TButton>(this, Panel1, "Button2", 4, 4, 113, 27);
    Button2->SetCaption(QStringLiteral("Excel"));
    Button5 = NewControl<TButton>(this, Panel1, "Button5", 123, 4, 90, 27);
    Button5->SetCaption(QStringLiteral("Обновить"));
    ComboBox1 = NewControl<TComboBox>(this, Panel1, "ComboBox1", 221, 6, 118, 24);
    ComboBox1->SetStyle(csDropDownList);
    for (const String& m : MonthNames()) ComboBox1->Items()->Add(m);
    ComboBox1->SetItemIndex(0);
    cb_year = NewControl<TDBLookupComboBox>(this, Panel1, "cb_year", 345, 6, 89, 24);
    cb_year->SetListSource(DS_year);
    cb_year->SetKeyField(QStringLiteral("year"));
    cb_year->SetListField(QStringLiteral("year"));
    Button1 = NewControl<TButton>(this, Panel1, "Button1", Width - 4 - 90, 4, 90, 27);
    Button1->SetCaption(QStringLiteral("Выход"));
    Button1->SetCancel(true);
    // Choosing a month and closing the year list share one handler, so either choice reads the
    // month from the current values of both boxes.
    ComboBox1->OnChange = TNotifyEvent(this, &TNomGroupForm::ComboBox1Change);
    cb_year->OnCloseUp = TNotifyEvent(this, &TNomGroupForm::ComboBox1Change);
    Button5->OnClick = TNotifyEvent(this, &TNomGroupForm::Button5Click);
    Button2->OnClick = TNotifyEvent(this, &TNomGroupForm::Button2Click);
    Button1->OnClick = TNotifyEvent(this, &TNomGroupForm::Button1Click);

    DataSource1 = New<TDataSource>(this);
    DataSource1->SetName(QStringLiteral("DataSource1"));
    DBGridVz1 = NewControl<TDBGridVz>(this, this, "DBGridVz1", 0, 0, Width, panelTop);
    DBGridVz1->SetOptions({dgTitles, dgColumnResize, dgColLines, dgRowLines, dgRowSelect, dgAlwaysShowSelection});
    DBGridVz1->SetReadOnly(true);
    DBGridVz1->TitleFont()->SetStyle({fsBold});
    DBGridVz1->FooterFont()->SetStyle({fsBold});
    DBGridVz1->SetDataSource(DataSource1);
    // With customized columns the grid shows the columns added through AddColumn and does not make
    // its own from the table's fields.
    DBGridVz1->Columns()->SetState(csCustomized);
}

// A Width of 0 leaves the column's default width. Columns take their index from the order of these
// calls, and SetUpGrouping addresses them by that index, so inserting a column means adjusting the
// indexes passed there.
TColumnVz* TNomGroupForm::AddColumn(const String& Field, const String& Title, int Width) {
    TColumnVz* c = DBGridVz1->Columns()->Add();
    c->SetFieldName(Field);
    c->Title()->SetCaption(Title);
    c->Title()->SetAlignment(taCenter);
    if (Width > 0) c->SetWidth(Width);
    return c;
}

// Group, Label and Sums are zero-based column indexes, so all columns must have been added before
// this call.
void TNomGroupForm::SetUpGrouping(int Group, int Label, std::initializer_list<int> Sums) {
    // Groups start collapsed (the grouping's default): one row per group, the grand totals at the
    // grid's foot; a group's sign opens its workers and its total line.
    TDBGridVzDataGroupsVz* grouping = DBGridVz1->DataGrouping();
    TGridDataGroupFooterVz* footer = grouping->Footers()->Add();
    footer->SetVisible(true);
    footer->ColumnItems()->Items(Label)->SetValueType(gfvStaticTextVz);
    footer->ColumnItems()->Items(Label)->SetText(QStringLiteral("ИТОГО:"));
    for (int c : Sums) footer->ColumnItems()->Items(c)->SetValueType(gfvSumVz);
    auto* level = static_cast<TDBGridVzDataGroupLevelVz*>(grouping->GroupLevels()->Add());
    level->SetColumn(DBGridVz1->Columns()->Items(Group));
    // The level is tied to the caption column, but its keys come from GroupKey, so two groups with
    // the same caption do not merge.
    level->OnGetKeyValue = TDBGridVzDataGroupGetKeyValueEvent(this, &TNomGroupForm::GroupKey);
    grouping->SetActive(true);
}

// The id is taken from the table's current record. If the query lists the ids 40, 7 and 12 in that
// order, their rows get the keys 0, 1 and 2. A row whose id is null or has no number keeps the key
// the grid passed in.
void TNomGroupForm::GroupKey(TCustomDBGridVz*, TDBGridVzDataGroupLevelVz*, Variant& Key) {
    // the group id's place in the query's order: namesakes stay apart, groups keep the query's order
    TField* id = MonthTable()->FindField(QStringLiteral("id_nom"));
    if (!id || id->IsNull()) return;
    const auto found = FGroupOrder.find(id->AsString());
    if (found != FGroupOrder.end()) Key = found->second;
}

void TNomGroupForm::CloseMonth() {
    // With these at zero, the refresh button goes by the boxes again instead of rereading the
    // month just closed.
    FReadMonth = FReadYear = 0;
    MonthTable()->Close();
    MonthQuery()->Close();
}

void TNomGroupForm::SetColumnWidth(const String& Field, int Width) {
    if (TColumnVz* c = ColumnOfField(DBGridVz1->Columns(), Field)) c->SetWidth(Width);
}

// Index 2 gives month 3. With nothing selected the index is -1 and the result 0, which ReadMonth
// refuses.
int TNomGroupForm::ShownMonth() const { return ComboBox1->ItemIndex() + 1; }

int TNomGroupForm::ShownYear() const {
    const Variant key = cb_year->KeyValue();
    return VarIsNull(key) || VarIsEmpty(key) ? 0 : key.AsInteger();
}

void TNomGroupForm::FormCreate(TObject*) {
    // the program's resources hold no such icon: the window keeps the application's
    SetIconName(QStringLiteral("Icon_1"));
    // The controls sit at the fixed coordinates given in BuildFrame, and this border keeps the
    // user from resizing the window around them.
    SetBorderStyle(bsSingle);
    SetBorderIcons({biSystemMenu});
    SetPosition(poDesktopCenter);
}

void TNomGroupForm::FormCloseQuery(TObject*, bool& CanClose) {
    // an export finishes first
    if (FBusy) CanClose = false;
}

void TNomGroupForm::Button1Click(TObject*) { Close(); }

void TNomGroupForm::ComboBox1Change(TObject*) {
    // Reading a month closes the query, which a running export is still walking through.
    if (FBusy) return;
    ReadMonth(ShownMonth(), ShownYear());
}

// What the grid shows of the month read: the groups opened and the row it stands on, by the
// groups' ids and the row's keys, so that the month read anew shows them again wherever its rows
// put them.
struct TNomGroupForm::TShownPlace {
    std::set<String> Open;
    String Group;         // the group of a group row or a group's total line
    bool Footer = false;  // the group's total line
    TRecordPlace Record;  // a worker's row
};

// Looks FGroupOrder up backwards, by place instead of id; places are unique, so the first match is
// the answer. Keys are only meaningful with the order of their own reading: ShownPlace must run
// before ReadMonth renumbers the groups, and ShowPlace after it.
String TNomGroupForm::GroupIdOfKey(const Variant& Key) const {
    if (VarIsEmpty(Key) || VarIsNull(Key)) return String();
    const int place = Key.AsInteger();
    for (const auto& [id, at] : FGroupOrder)
        if (at == place) return id;
    return String();
}

TNomGroupForm::TShownPlace TNomGroupForm::ShownPlace() const {
    TShownPlace place;
    if (!MonthTable()->Active() || !DBGridVz1->GroupingWorks()) return place;
    TGroupDataTreeNodeVz* root = DBGridVz1->DataGrouping()->GroupDataTree()->Root();
    for (int i = 0; i < root->Count(); ++i) {
        TGroupDataTreeNodeVz* g = root->Items(i);
        // A group with a null or empty key is remembered as an empty id, and ShowPlace finds it
        // again by the same empty id. In the Group field, by contrast, empty means that no group
        // row was current.
        if (g->NodeType() == dntDataGroupVz && g->Expanded()) place.Open.insert(GroupIdOfKey(g->KeyValue()));
    }
    TGroupDataTreeNodeVz* current = DBGridVz1->DataGrouping()->CurDataNode();
    if (!current) return place;
    if (current->NodeType() == dntDataSetRecordVz) {
        place.Record = RecordPlace(MonthTable(), RowKeyFields());
    } else {
        // A total line is a child of its group, so its parent names the group. A node hanging
        // directly from the root belongs to no group and leaves Group empty.
        TGroupDataTreeNodeVz* g = current->NodeType() == dntDataGroupVz ? current : current->Parent();
        if (g && g != root) place.Group = GroupIdOfKey(g->KeyValue());
        place.Footer = current->NodeType() == dntDataGroupFooterVz;
    }
    return place;
}

// Only opens groups and does not collapse others, relying on ReadMonth having collapsed them all.
// Groups are opened before the row is chosen because a total line can be selected only in an
// expanded group.
void TNomGroupForm::ShowPlace(const TShownPlace& Place) {
    if (!DBGridVz1->GroupingWorks()) return;
    TGroupDataTreeNodeVz* root = DBGridVz1->DataGrouping()->GroupDataTree()->Root();
    TGroupDataTreeNodeVz* group = nullptr;
    for (int i = 0; i < root->Count(); ++i) {
        TGroupDataTreeNodeVz* g = root->Items(i);
        if (g->NodeType() != dntDataGroupVz) continue;
        const String id = GroupIdOfKey(g->KeyValue());
        if (Place.Open.count(id)) g->SetExpanded(true);
        if (!Place.Group.isEmpty() && id == Place.Group) group = g;
    }
    // A record number above zero means that a worker's row was current; otherwise the place is a
    // group row, a total line or nothing.
    if (Place.Record.RecNo > 0) {
        // a worker's row gone meanwhile: the row at its place
        GoBackTo(MonthTable(), Place.Record);
    } else if (group) {
        // If the group is collapsed or has no total line, the grid goes to the group's own row
        // instead.
        DBGridVz1->SetCurGroupDataNode(Place.Footer && group->Expanded() && group->FooterItemCount() > 0 ? group->FooterItems(0) : group,
                                       true);
    }
}

void TNomGroupForm::Button5Click(TObject*) {
    if (FBusy) return;
    if (FReadMonth >= 1 && FReadMonth <= 12) {
        // the month shown read anew: the user keeps the groups he opened and his row
        const TShownPlace place = ShownPlace();
        // The place is taken while the old rows and their group order still exist. The month and
        // year are passed by value, so ReadMonth can zero the fields at its start without losing
        // them.
        ReadMonth(FReadMonth, FReadYear, &place);
    } else {
        ReadMonth(ShownMonth(), ShownYear());
    }
}

void TNomGroupForm::ReadMonth(int Month, int Year, const TShownPlace* Place) {
    TADOQuery* query = MonthQuery();
    TMemTableVz* table = MonthTable();
    query->Close();
    table->Close();
    // Cleared before the first early return, so a missing year or a cancelled query leaves the
    // window with no month recorded and both datasets closed. They are set again only once the
    // table is open.
    FReadMonth = FReadYear = 0;
    const int m = Month, y = Year;
    if (m < 1 || y <= 0) return;  // no year chosen: nothing to show
    BindMonth(query->Parameters(), m, y);
    if (!RunLongOpen(query, query->Connection(), QStringLiteral("Табель: выполняется запрос…"))) return;
    // the groups' order before the table builds its groups
    FGroupOrder.clear();
    query->DisableControls();
    for (query->First(); !query->Eof(); query->Next()) {
        TField* id = query->FieldByName(QStringLiteral("id_nom"));
        // emplace ignores an id already present, so a group keeps the place of its first row. Rows
        // with the ids 40, 40, 7, 12 give 40 the place 0, 7 the place 1 and 12 the place 2,
        // without gaps.
        if (!id->IsNull()) FGroupOrder.emplace(id->AsString(), static_cast<int>(FGroupOrder.size()));
    }
    // The walk above ends past the last row, so the query is rewound before the table copies from
    // it.
    query->First();
    query->EnableControls();
    table->Open();
    // A group's key is its place in this reading, which may name another group than it did in the
    // last one: every group of a reading starts collapsed, none keeps a state from before.
    if (DBGridVz1->DataGrouping()->ActiveGroupLevelsCount() > 0) DBGridVz1->DataGrouping()->ActiveGroupLevels(0)->CollapseNodes();
    table->First();
    FReadMonth = m;
    FReadYear = y;
    MonthShown(m, y);
    // Comes last because it needs the new group tree with every group collapsed, and the table
    // already moved to its first row would otherwise override the restored one.
    if (Place) ShowPlace(*Place);
}

// There are two guards: the disabled controls take no clicks, while the flag stops handlers that
// are reached some other way and makes FormCloseQuery refuse to close.
void TNomGroupForm::SetBusy(bool Value) {
    FBusy = Value;
    for (TWinControl* c : std::initializer_list<TWinControl*>{Button1, Button2, Button5, ComboBox1, cb_year, DBGridVz1})
        c->SetEnabled(!Value);
}

void TNomGroupForm::Button2Click(TObject*) {
    // Without an open query no month has been read, and there is nothing to write.
    if (FBusy || !MonthQuery()->Active()) return;
    SetBusy(true);
    Screen->SetCursor(crHourGlass);
    // The sheet is written from the query; the grid's table keeps its place and its groups, so
    // the grid is not rebuilt after the rows.
    struct TRestore {
        TNomGroupForm* Form;
        // Runs however the handler is left, also when WriteSheet throws, so a failed export still
        // gives back the cursor and the controls.
        ~TRestore() {
            Screen->SetCursor(crDefault);
            Form->SetBusy(false);
        }
    } restore{this};
    // the month and year the rows are of, whatever the boxes show now
    const bool read = FReadMonth >= 1 && FReadMonth <= 12;
    // Month 3 takes the name at index 2, followed by a space and the year. The boxes serve only
    // when the query is open but no month is recorded as read.
    const String title = (read ? MonthNames()[FReadMonth - 1] : ComboBox1->Text()) + u' ' +
                         QString::number(read ? FReadYear : ShownYear());
    // Only the count of rows done appears on the button; the total is ignored and the dots stand
    // in its place.
    TPacedProgress progress([this](int Done, int) { Button2->SetCaption(QStringLiteral("Excel (%1 из ...)").arg(Done)); });
    WriteSheet(title, [&progress](int Done, int Total) { progress(Done, Total); });
    progress.Flush();
}

// ---- the wage summary ----------------------------------------------------------------------------

// a worker's row by his id in its group: workers of one name stay apart
String TForm30::RowKeyFields() const { return QStringLiteral("id_nom;id_p"); }

void TForm30::AfterConstruction() {
    SetName(QStringLiteral("Form30"));
    SetCaption(QStringLiteral("Общий табель ЗП (30)"));
    BuildFrame(790, 560);
    H_Dizuv = NewWindowQuery(this, "H_Dizuv", WageSummarySql());
    H_Dizuv_Vz = New<TADODataDriverVz>(this);
    H_Dizuv_Vz->SetName(QStringLiteral("H_Dizuv_Vz"));
    H_Dizuv_Vz->SetProviderDataSet(H_Dizuv);
    H_Dizuv_Mem = New<TMemTableVz>(this);
    H_Dizuv_Mem->SetName(QStringLiteral("H_Dizuv_Mem"));
    // The whole month is copied when the table opens, so the groups and their sums cover every row
    // and not just those scrolled to.
    H_Dizuv_Mem->SetFetchAllOnOpen(true);
    H_Dizuv_Mem->SetDataDriver(H_Dizuv_Vz);
    DataSource1->SetDataSet(H_Dizuv_Mem);

    DBGridVz1->Columns()->BeginUpdate();
    AddColumn(QStringLiteral("fio"), QStringLiteral("Фамилия И.О."), 438);
    AddColumn(QStringLiteral("sum_all"), QStringLiteral("Сумма"), 150);
    // Hidden because it only carries the group level; its caption appears in the group rows.
    AddColumn(QStringLiteral("s_nom"), QStringLiteral("Номенкл. гр."), 0)->SetVisible(false);
    AddColumn(QStringLiteral("sum_all_12"), QStringLiteral("Сумма без РК"), 150);
    DBGridVz1->Columns()->EndUpdate();
    // Groups by column 2 (s_nom), puts the label under column 0 (fio) and sums columns 1 and 3
    // (sum_all and sum_all_12).
    SetUpGrouping(2, 0, {1, 3});
    inherited::AfterConstruction();
}

void TForm30::WriteSheet(const String& Title, const std::function<void(int, int)>& Progress) {
    TExcelApplicationRef app;
    WriteWageSummarySheet(app, H_Dizuv, Title, Progress);
}

// ---- the timesheet by nomenclature group ---------------------------------------------------------

void TForm31::AfterConstruction() {
    SetName(QStringLiteral("Form31"));
    SetCaption(QStringLiteral("Табель по номенклатурным группам (31)"));
    // The Tag and the shown query are set separately. A change of mode needs both, since
    // WriteSheet takes the sheet's name from the Tag and its rows from ShownQuery.
    SetTag(7777);
    BuildFrame(1130, 560);
    H_Dizuv_7777 = NewWindowQuery(this, "H_Dizuv_7777", GroupTimesheetSql(7777));
    H_Dizuv_7778 = NewWindowQuery(this, "H_Dizuv_7778", GroupTimesheetSql(7778));
    SQLDataDriverVz1 = New<TSQLDataDriverVz>(this);
    SQLDataDriverVz1->SetName(QStringLiteral("SQLDataDriverVz1"));
    H_Dizuv_Vz = New<TMemTableVz>(this);
    H_Dizuv_Vz->SetName(QStringLiteral("H_Dizuv_Vz"));
    H_Dizuv_Vz->SetCachedUpdates(true);
    H_Dizuv_Vz->SetFetchAllOnOpen(true);
    H_Dizuv_Vz->SetDataDriver(SQLDataDriverVz1);
    DataSource1->SetDataSet(H_Dizuv_Vz);
    // Needs the table and the driver to exist already, as it closes the one and sets the provider
    // of the other.
    SetShownQuery(H_Dizuv_7777);

    DBGridVz1->Columns()->BeginUpdate();
    AddColumn(QStringLiteral("s_nom"), QStringLiteral("Номенкл. гр."), 200)->SetVisible(false);
    AddColumn(QStringLiteral("fio"), QStringLiteral("Фамилия И.О."), 200);
    AddColumn(QStringLiteral("s_night"), QStringLiteral("!"), 61);
    // All 31 day columns exist whatever the month, so the columns after them keep their indexes;
    // MonthShown only recolours them.
    for (int d = 1; d <= 31; ++d) AddColumn(QStringLiteral("d%1").arg(d), QString::number(d), 20)->SetAlignment(taCenter);
    AddColumn(QStringLiteral("f_price"), QStringLiteral("Итого (р.)"), 66);
    AddColumn(QStringLiteral("i_time"), QStringLiteral("Итого (ч.)"), 66);
    AddColumn(QStringLiteral("average_price"), QStringLiteral("Час (р.)"), 66);
    DBGridVz1->Columns()->EndUpdate();
    // Column 0 is s_nom, 1 is fio, 2 is s_night and 3 to 33 are d1 to d31, which makes 34 f_price,
    // the only column summed.
    SetUpGrouping(0, 1, {34});
    inherited::AfterConstruction();
}

// i_night is part of the key because a worker can have a day row and a night row in the same
// group.
String TForm31::RowKeyFields() const { return QStringLiteral("id_nom;id;i_night"); }

// Leaves the table closed, so the new query's rows appear only after the next reading. The old
// query is closed as well, unless it is the same one; on the first call there is none.
void TForm31::SetShownQuery(TADOQuery* Query) {
    if (ShownQuery && ShownQuery != Query) ShownQuery->Close();
    H_Dizuv_Vz->Close();
    ShownQuery = Query;
    SQLDataDriverVz1->SetProviderDataSet(Query);
}

void TForm31::MonthShown(int Month, int Year) {
    const int days = DaysOfMonth(Month, Year);
    TDBGridColumnsVz* columns = DBGridVz1->Columns();
    // Every day column is coloured on each reading, because the columns are reused: d31 blanked
    // for a 30-day month must become visible again for a 31-day one.
    for (int d = 1; d <= 31; ++d) {
        TColumnVz* c = ColumnOfField(columns, QStringLiteral("d%1").arg(d));
        if (!c) continue;
        if (d <= days) {
            const TColor colour = IsWeekendDayOfMonth(Month, Year, d) ? clRed : clWindowText;
            c->Font()->SetColor(colour);
            c->Title()->Font()->SetColor(colour);
        } else {
            // Text in the window's background colour makes the values invisible while the column
            // stays in place; the day number in the title turns silver.
            c->Font()->SetColor(clWindow);
            c->Title()->Font()->SetColor(clSilver);
        }
    }
}

void TForm31::WriteSheet(const String& Title, const std::function<void(int, int)>& Progress) {
    TExcelApplicationRef app;
    // Any Tag other than 7778 gives the auxiliary-works name.
    const String sheet = Tag() == 7778 ? QStringLiteral("СР. СДЕЛЬНАЯ") : QStringLiteral("ХОЗ. РАБОТЫ");
    WriteGroupTimesheetSheet(app, ShownQuery, Title, sheet, Progress);
}

// Out of line: each class's vtable and typeinfo have their home in this library.
TNomGroupForm::~TNomGroupForm() = default;

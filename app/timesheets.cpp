/*
 * Builds the windows of the timesheet and output reports in code: the controls, their handlers and
 * the text of their queries are set up in each window's AfterConstruction. Small helpers make the
 * shared parts, so the windows differ mainly in captions, columns and the query they use. Setting
 * up a window only defines its queries; in the two output reports the data is read when the user
 * presses the select button, which binds the period and product kind to a query of the data
 * module. The shared state is that data module, with its connection and output queries, and the
 * global window pointers. A window must have its controls and handlers in place before it calls
 * the inherited AfterConstruction.
 */
#include "app/timesheets.h"

#include "app/datamodule.h"
#include "app/periodreports.h"
#include "app/timesheetdata.h"
#include "platform/dbctrls/dbgrids.h"
#include "platform/rtl/dateutils.h"

#include <initializer_list>

// The window pointers start as null, so code that reaches a window through one of them must allow
// for the window not having been created yet.
TForm12* Form12 = nullptr;
TForm13* Form13 = nullptr;
TForm14* Form14 = nullptr;
TForm15* Form15 = nullptr;
TForm16* Form16 = nullptr;
TForm17* Form17 = nullptr;
TForm18* Form18 = nullptr;
TForm20* Form20 = nullptr;
TForm21* Form21 = nullptr;
TForm28* Form28 = nullptr;

// The list starts with January at index 0, so a month's number is its index plus one: "Март" is at
// index 2 and is month 3. The static list is built at the first call and lives until the program
// ends, so callers may keep the reference.
const std::vector<String>& MonthNames() {
    static const std::vector<String> names{
        QStringLiteral("Январь"), QStringLiteral("Февраль"), QStringLiteral("Март"),    QStringLiteral("Апрель"),
        QStringLiteral("Май"),    QStringLiteral("Июнь"),    QStringLiteral("Июль"),    QStringLiteral("Август"),
        QStringLiteral("Сентябрь"), QStringLiteral("Октябрь"), QStringLiteral("Ноябрь"), QStringLiteral("Декабрь")};
    return names;
}

namespace {

template <class T>
T* Control(TForm* Form, const char* Name, int L, int T_, int W, int H) {
    // The form is passed as the owner, which under the VCL ownership rule frees the control along
    // with itself; callers keep plain pointers and must not delete them.
    T* c = New<T>(Form);
    c->SetName(QString::fromLatin1(Name));
    c->SetBounds(L, T_, W, H);
    // The form is only the first parent. A caller that wants the control inside a group box calls
    // SetParent again, and the same left and top then count from the box's corner.
    c->SetParent(Form);
    return c;
}

TButton* Button(TForm* Form, const char* Name, const String& Caption, int L, int T_, int W) {
    TButton* b = Control<TButton>(Form, Name, L, T_, W, 28);
    b->SetCaption(Caption);
    return b;
}

TComboBox* MonthChoice(TForm* Form) {
    TComboBox* c = Control<TComboBox>(Form, "ComboBox1", 8, 8, 120, 24);
    // A drop-down list takes no typed text, so the choice is either one of the twelve names or
    // nothing (index -1). No month is preselected here.
    c->SetStyle(csDropDownList);
    for (const String& m : MonthNames()) c->Items()->Add(m);
    return c;
}

// A query on the data module's connection (the data module exists before these windows).
TADOQuery* Query(TForm* Form, const char* Name) {
    auto* q = New<TADOQuery>(Form);
    q->SetName(QString::fromLatin1(Name));
    // Without the data module the query is still created, but it has no connection, so the window
    // can be built while the query cannot be opened.
    if (DataModule6) q->SetConnection(DataModule6->ADO_DB);
    return q;
}

// The year box over the window's list of the years that have timesheet rows.
TDBLookupComboBox* YearChoice(TForm* Form, TADOQuery* Years) {
    // Only the statement is set; the list of years stays empty until the query is opened.
    Years->SQL()->SetText(TimesheetYearsSql());
    auto* source = New<TDataSource>(Form);
    source->SetName(QStringLiteral("DS_year"));
    source->SetDataSet(Years);
    auto* box = Control<TDBLookupComboBox>(Form, "cb_year", 136, 8, 80, 24);
    box->SetListSource(source);
    // The key and the shown text are the same column, so the box's key value is the year itself
    // and can be bound to a statement as it is.
    box->SetKeyField(QStringLiteral("year"));
    box->SetListField(QStringLiteral("year"));
    return box;
}

// The auxiliary-work timesheet of a month, one line per worker: his hours, earnings and price of
// an hour over all his auxiliary and average-rate hours of the month, and his day columns.
String AuxiliaryTimesheetSql() {
    QStringList days;
    // QString::arg replaces both %1 marks with the same day. The timesheet has separate rows for
    // day and night and for each nomenclature group, so the sum folds them into one line: 5 day
    // hours and 3 night hours on the 1st give d1 = 8. A day without hours becomes 0, not null.
    for (int d = 1; d <= 31; ++d) days << QStringLiteral("sum(coalesce(h.d%1,0)) as d%1").arg(d);
    // The bounds are named against their order: d_date2 is the month's first day and d_date1 the
    // first day of the next month, as BindMonth fills them. For March 2024 that is from 1 March up
    // to but not including 1 April. Swapping the two names would select nothing.
    const String hours = QStringLiteral("from accounts_dep.fatigue f where f.id_p=p.id and f.d_date>=:d_date2 and f.d_date<:d_date1");
    // The three subqueries share one source and do not filter by kind of work, while the outer
    // query takes only rows of kind 7777. The day columns therefore need not add up to i_time, and
    // a worker with no 7777 row in the month gets no line. The rate is weighted by hours: 8 h at
    // 100 and 2 h at 150 give 1100 / 10 = 110.00. Without any hours the rate is 0, which also
    // avoids a division by zero, but i_time and f_price are null when there are no source rows.
    return QStringLiteral("select p.s_caption fio, p.id, h.i_type,\n(select sum(f.cnt) ") + hours +
           QStringLiteral(") i_time,\n(select sum(f.cnt*f.price)::numeric(10,2) ") + hours +
           QStringLiteral(") f_price,\n(select case when coalesce(sum(f.cnt),0)=0 then 0 else (sum(f.cnt*f.price)/sum(f.cnt))::numeric(10,2) end ") +
           hours + QStringLiteral(") average_price,\n") + days.join(QStringLiteral(", ")) +
           QStringLiteral("\nfrom accounts_dep.h_dizuv h join cmn_contractor.person p on p.id=h.w_id\n"
                          "where h.i_type=7777 and h.month=:i_month and h.year=:i_year\n"
                          "group by p.s_caption, p.id, h.i_type order by fio, p.id");
}

// The grid of a legacy report window: its columns over a data source that names no dataset.
struct TLegacyColumn {
    const char* Field;
    const char* Title;
    int Width;
};
// The grid and its data source come back through reference parameters because they are fields of
// the calling window, whose handlers use them later. The columns appear in the order of the list,
// and DrawProductKindCell relies on that order.
void LegacyReportGrid(TForm* Form, std::initializer_list<TLegacyColumn> Columns, TDBGrid*& Grid, TDataSource*& Source) {
    Source = New<TDataSource>(Form);
    Source->SetName(QStringLiteral("DataSource1"));
    Grid = Control<TDBGrid>(Form, "DBGrid1", 0, 0, 890, 420);
    Grid->SetDataSource(Source);
    // The two options are added to the grid's defaults rather than replacing them: whole rows are
    // selected, and the selection stays visible when the focus is elsewhere.
    Grid->SetOptions(Grid->Options() + DBGrids::TDBGridOptions{DBGrids::dgRowSelect, DBGrids::dgAlwaysShowSelection});
    for (const TLegacyColumn& c : Columns) {
        TColumn* col = Grid->Columns()->Add();
        col->SetFieldName(QString::fromLatin1(c.Field));
        // Captions are Cyrillic literals and must be decoded as UTF-8; the field names above are
        // plain ASCII, for which Latin-1 is enough.
        col->Title()->SetCaption(QString::fromUtf8(c.Title));
        col->Title()->SetAlignment(taCenter);
        col->Title()->Font()->SetStyle({fsBold});
        col->SetWidth(c.Width);
    }
}

// After the grid's own drawing of a cell: the fourth column holds the product kind in words, on
// rows that name a product.
void DrawProductKindCell(TDBGrid* Grid, const TRect& Rect, TColumn* Column) {
    // Index is the column's current place counted from 0, so 3 means the fourth column.
    if (!Column || Column->Index() != 3) return;
    TDataSet* data = Grid->DataSource() ? Grid->DataSource()->DataSet() : nullptr;
    // A data source without a dataset ends the drawing here, and the cell stays as the grid drew
    // it.
    if (!data) return;
    TCanvas* canvas = Grid->Canvas();
    // The grid has already drawn the raw number, so the cell is cleared before the words are
    // written; otherwise both texts would overlap. The clearing comes before the product test, so
    // a row without a product shows an empty cell.
    canvas->FillRect(Rect);
    if (Trim(data->FieldByName(QStringLiteral("MARKA"))->AsString()).isEmpty()) return;
    // The stored code is turned into words: 0 is finished products, 1 is blanks, and any other
    // number shows as an error text.
    const int kind = data->FieldByName(QStringLiteral("NAIMEN"))->AsInteger();
    canvas->TextOut(Rect.Left + 2, Rect.Top + 2,
                    kind == 0   ? QStringLiteral("Готовая продукция")
                    : kind == 1 ? QStringLiteral("Заготовки")
                                : QStringLiteral("Ошибка"));
}

// The product kind and the period of a legacy report window, at the right of its grid.
void PeriodChoice(TForm* Form, int Left, TRadioGroup*& Kind, TGroupBox*& Box, TDateTimePicker*& From, TDateTimePicker*& To) {
    Kind = Control<TRadioGroup>(Form, "RadioGroup1", Left, 8, 188, 92);
    Kind->SetCaption(QStringLiteral("Вид продукции"));
    // The position in this list is what LegacySelect passes on as the product kind: 0 for all, 1
    // for finished products, 2 for blanks. These are one higher than the codes 0 and 1 that
    // DrawProductKindCell reads from the data, so the two must not be mixed up.
    for (const char* kind : {"Все", "Готовая продукция", "Заготовки"}) Kind->Items()->Add(QString::fromUtf8(kind));
    Kind->SetItemIndex(0);
    Box = Control<TGroupBox>(Form, "GroupBox1", Left, 108, 188, 90);
    Box->SetCaption(QStringLiteral("Период отбора"));
    From = Control<TDateTimePicker>(Form, "DTPicker1", 24, 20, 150, 24);
    // Moving the picker into the box makes its position (24, 20) relative to the box, not to the
    // window.
    From->SetParent(Box);
    To = Control<TDateTimePicker>(Form, "DTPicker2", 24, 54, 150, 24);
    To->SetParent(Box);
}

// "Отбор": the data module's output query read again for the period and product kind (the grid
// shows no dataset, so it stays empty).
void LegacySelect(TADOQuery* Query, TRadioGroup* Kind, TDateTimePicker* From, TDateTimePicker* To) {
    // The callers pass null when there is no data module; the button then does nothing.
    if (!Query) return;
    // The order matters: the old result is closed first, then the period and the kind are applied,
    // and only then is the query opened, because an open result does not follow later changes of
    // its parameters.
    Query->Close();
    BindPeriod(Query->Parameters(), From->Date(), To->Date());
    ApplyProductKind(Query, Kind->ItemIndex());
    Query->Open();
}

}  // namespace

void TForm12::AfterConstruction() {
    SetUpAppForm(this, "Form12", QStringLiteral("Отчет по рабочим"), 1100, 420);
    SetBorderStyle(bsDialog);
    LegacyReportGrid(this, {{"fio", "ФИО", 227}, {"marka", "Марка изделия", 238}, {"vid", "Операция", 122},
                            {"naimen", "Вид", 141}, {"kolvo", "Кол-во", 61}, {"brk", "Брак", 64}, {"summa", "Сумма", 69}},
                     DBGrid1, DataSource1);
    PeriodChoice(this, 900, RadioGroup1, GroupBox1, DTPicker1, DTPicker2);
    Button1 = Button(this, "Button1", QStringLiteral("Отбор"), 900, 260, 188);
    // Enter presses this button and Esc presses the exit button below, wherever the focus is among
    // the window's ordinary controls.
    Button1->SetDefault(true);
    Button4 = Button(this, "Button4", QStringLiteral("Отчет"), 900, 294, 188);
    Button2 = Button(this, "Button2", QStringLiteral("Детальный отчет"), 900, 328, 188);
    Button3 = Button(this, "Button3", QStringLiteral("Выход"), 900, 372, 188);
    Button3->SetCancel(true);
    Button1->OnClick = TNotifyEvent(this, &TForm12::Button1Click);
    Button2->OnClick = TNotifyEvent(this, &TForm12::Button2Click);
    Button3->OnClick = TNotifyEvent(this, &TForm12::Button3Click);
    Button4->OnClick = TNotifyEvent(this, &TForm12::Button4Click);
    DBGrid1->OnDrawColumnCell = TDrawColumnCellEvent(this, &TForm12::DBGrid1DrawColumnCell);
    // Called last because, as in the VCL, the inherited step is where a window's OnCreate handler
    // runs, and such a handler may expect the controls to exist.
    inherited::AfterConstruction();
}

void TForm12::Button1Click(TObject*) {
    // The worker report reads w_Report of the data module, while the product report reads
    // i_Report; the rest of the selection is shared.
    LegacySelect(DataModule6 ? DataModule6->w_Report : nullptr, RadioGroup1, DTPicker1, DTPicker2);
}
void TForm12::Button3Click(TObject*) { Close(); }
void TForm12::DBGrid1DrawColumnCell(TObject*, const TRect& Rect, int, TColumn* Column, TGridDrawState) {
    DrawProductKindCell(DBGrid1, Rect, Column);
}

void TForm13::AfterConstruction() {
    SetUpAppForm(this, "Form13", QStringLiteral("Отчет по видам продукции"), 1100, 420);
    LegacyReportGrid(this, {{"marka", "Марка изделия", 305}, {"vid", "Операция", 247}, {"naimen", "Вид", 166},
                            {"kolvo", "Кол-во", 64}, {"brk", "Брак", 64}, {"summa", "Сумма", 77}},
                     DBGrid1, DataSource1);
    PeriodChoice(this, 900, RadioGroup1, GroupBox1, DTPicker1, DTPicker2);
    Button1 = Button(this, "Button1", QStringLiteral("Отбор"), 900, 260, 188);
    Button1->SetDefault(true);
    Button2 = Button(this, "Button2", QStringLiteral("Печать"), 900, 294, 188);
    Button3 = Button(this, "Button3", QStringLiteral("Выход"), 900, 372, 188);
    Button3->SetCancel(true);
    Button1->OnClick = TNotifyEvent(this, &TForm13::Button1Click);
    Button2->OnClick = TNotifyEvent(this, &TForm13::Button2Click);
    Button3->OnClick = TNotifyEvent(this, &TForm13::Button3Click);
    DBGrid1->OnDrawColumnCell = TDrawColumnCellEvent(this, &TForm13::DBGrid1DrawColumnCell);
    inherited::AfterConstruction();
}

void TForm13::Button1Click(TObject*) {
    LegacySelect(DataModule6 ? DataModule6->i_Report : nullptr, RadioGroup1, DTPicker1, DTPicker2);
}
void TForm13::Button3Click(TObject*) { Close(); }
void TForm13::DBGrid1DrawColumnCell(TObject*, const TRect& Rect, int, TColumn* Column, TGridDrawState) {
    DrawProductKindCell(DBGrid1, Rect, Column);
}

void TForm14::AfterConstruction() {
    SetUpAppForm(this, "Form14", String());
    // a definition over the older tables, with no connection: nothing opens it
    w_Report = New<TADOQuery>(this);
    w_Report->SetName(QStringLiteral("w_Report"));
    // The sum counts good pieces only: 10 made, 2 rejected at a price of 5 give (10 - 2) * 5 = 40.
    // The period includes data1 and excludes data2.
    w_Report->SQL()->SetText(QStringLiteral(
        "select workers.fio, izdel.marka, vid_oper.vid, oper.naimen, \n"
        "sum(smena.kol_vo) as kolvo, sum(smena.brak) as brk, sum((kol_vo-brak)*\n"
        "smena.cena) as summa, color from workers,izdel,oper,smena,vid_oper where \n"
        "smena.o_id=oper.id and smena.w_id=workers.id and smena.i_id=izdel.id \n"
        "and smena.o_id=oper.id and w_id=workers.id and oper.vid=vid_oper.id \n"
        "and smena.data<:data2 and smena.data>=:data1 group by fio, marka, \n"
        "vid_oper.vid, oper.naimen, color order by fio, marka, vid_oper.vid, oper.naimen"));
    inherited::AfterConstruction();
}

void TForm28::AfterConstruction() {
    SetUpAppForm(this, "Form28", QStringLiteral("Табель хоз. работы (28)"), 1000, 560);
    // Assigned before the inherited AfterConstruction at the end, otherwise FormCreate would miss
    // its call and the window would keep its default border and position.
    OnCreate = TNotifyEvent(this, &TForm28::FormCreate);
    H_Dizuv = Query(this, "H_Dizuv");
    // A static cursor on the client holds the whole result in memory, so the grid can scroll both
    // ways and the number of records is known.
    H_Dizuv->SetCursorLocation(clUseClient);
    H_Dizuv->SetCursorType(ctStatic);
    H_Dizuv->SQL()->SetText(AuxiliaryTimesheetSql());
    auto* source = New<TDataSource>(this);
    source->SetName(QStringLiteral("DataSource1"));
    source->SetDataSet(H_Dizuv);
    DBGrid = Control<TDBGrid>(this, "DBGrid", 0, 0, 1000, 500);
    DBGrid->SetDataSource(source);
    DBGrid->SetReadOnly(true);
    // Each call appends a column, so the order of the calls below is the order on screen: name, 31
    // days, then the totals.
    auto column = [this](const char* Field, const String& Title, int Width) {
        TColumn* c = DBGrid->Columns()->Add();
        c->SetFieldName(QString::fromLatin1(Field));
        c->Title()->SetCaption(Title);
        c->Title()->Font()->SetStyle({fsBold});
        c->SetWidth(Width);
        return c;
    };
    column("fio", QStringLiteral("Фамилия И. О."), 208);
    for (int d = 1; d <= 31; ++d) {
        // The temporary string behind c_str() lives until the call ends, which is long enough
        // because the lambda converts the name to a QString inside it.
        TColumn* c = column(("d" + std::to_string(d)).c_str(), QString::number(d), 20);
        c->SetAlignment(taCenter);
        c->Title()->SetAlignment(taCenter);
    }
    // the month's totals stand out: bold on a light blue
    TColumn* pay = column("f_price", QStringLiteral("Сдельная (р.)"), 94);
    TColumn* hours = column("i_time", QStringLiteral("Итого (ч.)"), 66);
    TColumn* rate = column("average_price", QStringLiteral("Ср. сдел. (р./ч.)"), 108);
    for (TColumn* c : {pay, hours, rate}) {
        // TColor holds blue, green and red from the high byte down, so 0xFFE4E1 is blue 255, green
        // 228, red 225. Read as a web colour it would be a pink.
        c->SetColor(TColor(0xFFE4E1));
        c->Font()->SetStyle({fsBold});
    }
    hours->SetAlignment(taCenter);
    ComboBox1 = MonthChoice(this);
    // MonthChoice and YearChoice place their boxes at the top of a window; here the grid takes the
    // first 500 pixels, so both are moved below it.
    ComboBox1->SetTop(520);
    q_year = Query(this, "q_year");
    cb_year = YearChoice(this, q_year);
    cb_year->SetTop(520);
    Button8 = Button(this, "Button8", QStringLiteral("Выход"), 900, 520, 90);
    Button8->OnClick = TNotifyEvent(this, &TForm28::Button8Click);
    inherited::AfterConstruction();
}

void TForm28::FormCreate(TObject*) {
    // the program's resources hold no such icon: the window keeps the application's
    SetIconName(QStringLiteral("Icon_1"));
    SetBorderStyle(bsSingle);
    // With the system menu alone there are no minimize and maximize buttons, and the single border
    // keeps the user from resizing the window, whose controls have fixed places.
    SetBorderIcons({biSystemMenu});
    SetPosition(poDesktopCenter);
}

void TForm28::Button8Click(TObject*) { Close(); }

void TForm18::AfterConstruction() {
    SetUpAppForm(this, "Form18", QStringLiteral("Отчеты (8)"), 300, 384);
    SetBorderStyle(bsDialog);
    SetPosition(poMainFormCenter);
    RadioGroup1 = Control<TRadioGroup>(this, "RadioGroup1", 8, 8, 284, 92);
    RadioGroup1->SetCaption(QStringLiteral("Вид продукции"));
    // The group stops following the window's font first, so that its own bold style is not
    // replaced when the window's font changes.
    RadioGroup1->SetParentFont(false);
    RadioGroup1->Font()->SetStyle({fsBold});
    // The same order as in PeriodChoice, so an index means the same product kind in this window as
    // in the two report windows.
    for (const char* kind : {"Все", "Готовая продукция", "Заготовки"}) RadioGroup1->Items()->Add(QString::fromUtf8(kind));
    RadioGroup1->SetItemIndex(0);
    GroupBox1 = Control<TGroupBox>(this, "GroupBox1", 8, 104, 284, 56);
    GroupBox1->SetCaption(QStringLiteral("Период отбора"));
    GroupBox1->SetParentFont(false);
    GroupBox1->Font()->SetStyle({fsBold});
    auto* from = Control<TLabel>(this, "Label1", 8, 24, 12, 16);
    from->SetParent(GroupBox1);
    from->SetCaption(QStringLiteral("с"));
    DTPicker1 = Control<TDateTimePicker>(this, "DTPicker1", 24, 20, 110, 24);
    DTPicker1->SetParent(GroupBox1);
    auto* to = Control<TLabel>(this, "Label2", 142, 24, 20, 16);
    to->SetParent(GroupBox1);
    to->SetCaption(QStringLiteral("по"));
    DTPicker2 = Control<TDateTimePicker>(this, "DTPicker2", 166, 20, 110, 24);
    DTPicker2->SetParent(GroupBox1);
    // The buttons are created from top to bottom as they appear, and their numbers do not follow
    // that order: check the caption, not the number, before changing a handler.
    Button4 = Button(this, "Button4", QStringLiteral("Отчет по рабочим"), 8, 168, 284);
    Button2 = Button(this, "Button2", QStringLiteral("Отчет по продукции"), 8, 200, 284);
    Button1 = Button(this, "Button1", QStringLiteral("Детальный отчет по рабочим"), 8, 232, 284);
    Button3 = Button(this, "Button3", QStringLiteral("Детальный отчет по продукции"), 8, 264, 284);
    Button6 = Button(this, "Button6", QStringLiteral("Excel (0 из 0)"), 8, 304, 284);
    Button5 = Button(this, "Button5", QStringLiteral("Выход"), 8, 348, 284);
    Button5->SetCancel(true);
    Button1->OnClick = TNotifyEvent(this, &TForm18::Button1Click);
    Button2->OnClick = TNotifyEvent(this, &TForm18::Button2Click);
    Button3->OnClick = TNotifyEvent(this, &TForm18::Button3Click);
    Button4->OnClick = TNotifyEvent(this, &TForm18::Button4Click);
    Button5->OnClick = TNotifyEvent(this, &TForm18::Button5Click);
    Button6->OnClick = TNotifyEvent(this, &TForm18::Button6Click);
    XLS_Rep = Query(this, "XLS_Rep");
    XLS_Rep->SetCursorLocation(clUseClient);
    XLS_Rep->SetCursorType(ctStatic);
    // Only the text is set here; the period still has to be bound before the query is opened.
    XLS_Rep->SQL()->SetText(PeriodOutputSql());
    inherited::AfterConstruction();
}

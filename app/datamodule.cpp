/*
 * Builds the SQL of the shared lists and hangs it on queries and commands tied to one database
 * connection. The text builders are free functions that only return strings;
 * TDataModule6::AfterConstruction creates the connection first, then passes their texts to
 * NewQuery and declares the parameter types, leaving values and opening to later code. CheckCount
 * sends statements through the shared Control query, so each call replaces what that query held.
 * Worker codes are matched through PersonCodeKey in both the shift lists and the timesheets, which
 * keeps the two in agreement on who a record belongs to.
 */
#include "app/datamodule.h"

#include "platform/ado/pgsqltext.h"
#include "platform/gui/dialogs.h"
#include "platform/rtl/sysutils.h"

// Null until a module is assigned, which is why NewWindowQuery tests it before taking the
// connection.
TDataModule6* DataModule6 = nullptr;

namespace {

// A static inside the function is built on first use, so the list exists even if another file's
// static initialiser asks for it early.
std::vector<String>& Arguments() {
    static std::vector<String> args;
    return args;
}

}  // namespace

// Replaces the whole list, so it has to run before the first CommandLineArgument call that expects
// a value.
void SetCommandLineArguments(std::vector<String> Args) { Arguments() = std::move(Args); }

// With the arguments {program, base, host}, index 2 gives host, while 3 and -1 both give an empty
// text. A caller therefore can't tell a missing argument from an empty one.
String CommandLineArgument(int Index) {
    const auto& args = Arguments();
    return Index >= 0 && static_cast<size_t>(Index) < args.size() ? args[static_cast<size_t>(Index)] : String();
}

String SdelkaConnectionString(const String& DbName, const String& Server) {
    // The leading semicolon closes the SERVER pair, because this text is appended directly after
    // the server's value.
    const String options = QStringLiteral(
        ";PORT=5432;UID=sys;PWD=vexplum;SSLmode=allow;"
        "ReadOnly=0;Protocol=7.4;FakeOidIndex=0;ShowOidColumn=0;RowVersioning=0;ShowSystemTables=0;Fetch=100;"
        "UnknownSizes=0;MaxVarcharSize=255;MaxLongVarcharSize=8190;"
        "Debug=0;CommLog=0;UseDeclareFetch=0;TextAsLongVarchar=1;UnknownsAsLongVarchar=0;BoolsAsChar=1;Parse=0;"
        "ExtraSysTablePrefixes=;LFConversion=1;UpdatableCursors=1;"
        "TrueIsMinus1=0;BI=0;ByteaAsLongVarBinary=1;UseServerSidePrepare=1;LowerCaseIdentifier=0;D6=-101;"
        "OptionalErrors=0;XaOpt=1");
    // The server alone decides: a database name given without a server is ignored, so both names
    // come from the built-in pair or both from the caller.
    const bool builtIn = Server.isEmpty();
    // the names from the command line are values of their own pairs, whatever they hold
    return QStringLiteral("DRIVER={PostgreSQL UNICODE};DATABASE=") +
           ConnectionStringValue(builtIn ? BuiltInDatabase : DbName) + QStringLiteral(";SERVER=") +
           ConnectionStringValue(builtIn ? BuiltInServer : Server) + options;
}

// Code is pasted into the statement as an SQL expression, in both places of %1, so pass a column
// name and not a typed value. The case runs the cast only after the pattern has matched; a cast
// standing alone would stop the statement at the first code such as "ГПХ-12". A Null code fails
// the test as well and, with no else branch, gives Null, which equals no key in a join.
String PersonCodeKey(const String& Code) {
    return QStringLiteral("(case when %1 ~ '^[[:space:]]*[0-9]{1,15}[[:space:]]*$' then %1::t_id end)").arg(Code);
}

// The date and the ok value stay parameters for the caller to bind, while the shift number is
// written into the text. The lines are pieces of one statement, and some end in a comma that the
// next one continues, so their order matters.
String ShiftListSql(int Shift) {
    // Shift 1 lists smena.id first and sorts by worker, product, kind, naimen and colour; the
    // other shifts list it later and sort by worker only.
    const bool first = Shift == 1;
    QStringList lines;
    lines << (first ? QStringLiteral("select smena.id, smena.data, smena.smena, smena.i_id, smena.o_id, smena.w_id, ")
                    : QStringLiteral("select smena.data, smena.smena, smena.i_id, smena.o_id, smena.w_id, smena.id, "));
    lines << QStringLiteral(
        "smena.cena,person.s_caption fio, izdel.marka, vid_oper.vid, (SELECT (CASE naimen WHEN 0 THEN 'Готовая "
        "продукция' ELSE 'Заготовки' END)) as nmn, oper.naimen,  smena.brak, smena.kol_vo::numeric,");
    // The sum pays for accepted pieces: 10 made with 2 in brak at 3.50 gives 28.00.
    lines << QStringLiteral(
        "round((kol_vo-brak)*smena.cena::numeric, 2) as summa, smena.prize, color,time, smena.ok, vvod, "
        "smena.id_doc, smena.id_doc_item, smena.f_gds_qty_use, smena.id_gds_use, smena.id_cons_use");
    lines << QStringLiteral(
        "from cmn_contractor.person person, accounts_dep.izdel,accounts_dep.oper,accounts_dep.smena,accounts_dep.vid_oper,");
    // A record's worker is the person of its id or of its code: the pairs of person and key are
    // listed once (a person whose code is his id once) and joined by key, so the join is hashed
    // instead of testing every person against every record.
    lines << QStringLiteral(
        "(select id, id::t_id as code from cmn_contractor.person union select id, ") +
             PersonCodeKey(QStringLiteral("s_code")) + QStringLiteral(" from cmn_contractor.person) person_code ");
    lines << QStringLiteral(
        "where smena.i_id=izdel.id and smena.o_id=oper.id and person_code.code=w_id and person.id=person_code.id and ");
    // Rows whose ok equals the bound value are left out, and so are rows with a Null ok, since a
    // comparison with Null is not true.
    lines << QStringLiteral("oper.vid=vid_oper.id and smena.smena=%1 and smena.data=:data and %2 order by ")
                 .arg(Shift)
                 .arg(first ? QStringLiteral("ok!=:ok") : QStringLiteral("ok<>:ok"));
    lines << (first ? QStringLiteral("fio, izdel.marka, vid_oper.vid, oper.naimen, color") : QStringLiteral("fio"));
    return lines.join(u'\n');
}

String OperListSql() {
    QStringList lines;
    lines << QStringLiteral(
        "select izdel.MARKA, vid_oper.VID, oper.NAIMEN, i.s_caption  , (SELECT (CASE naimen WHEN 0 THEN 'Готовая "
        "продукция' ELSE 'Заготовки' END)) as nmn,");
    // count(o_id) skips the Null that the left join yields for an operation without norms, giving
    // 0 where count(*) would give 1. Two norms priced 4 and 5 give norma 2 and cena 4.
    lines << QStringLiteral("count(o_id) norma, min(price)::numeric cena, oper.id, oper.i_id, oper.VID as oper_vid ");
    // An operation without norms yet is listed too (0 norms, no price), so that a new one can be
    // seen, priced and picked.
    lines << QStringLiteral(
        "from accounts_dep.OPER join accounts_dep.IZDEL on OPER.i_id=IZDEL.id join accounts_dep.VID_OPER on "
        "oper.vid=vid_oper.id");
    lines << QStringLiteral(
        "join cmn_classifier.item i on i.id =izdel.id_class_item left join accounts_dep.norm on norm.o_id=oper.id");
    lines << QStringLiteral("group by izdel.MARKA, vid_oper.VID, oper.NAIMEN, oper.id, oper.i_id, oper.VID, i.s_caption  ");
    lines << QStringLiteral("order by izdel.marka, vid_oper.vid, oper.naimen");
    return lines.join(u'\n');
}

// The month and year pick the timesheet rows, and date1 (included) and date2 (excluded) pick the
// earnings. Nothing in the statement ties them together, so the caller must bind the same month to
// both: for March, the 1st of March and the 1st of April. The group by inside the lateral part is
// what drops a worker without records; without it the aggregate would return one row holding Null.
String ShiftTimesheetSql(int Shift) {
    QStringList days;
    // Each day column is wrapped in coalesce because a single Null day would turn the whole sum
    // into Null.
    for (int d = 1; d <= 31; ++d) days << QStringLiteral("coalesce(d%1,0)").arg(d);
    const String summ = QStringLiteral("(") + days.join(u'+') + QStringLiteral(")");
    QStringList lines;
    lines << QStringLiteral("select person.s_caption fio, ") + summ + QStringLiteral(" summ,");
    // The case guards the division for a row whose days add up to 0. Days adding up to 160 with
    // earnings of 12000 give 75.00.
    lines << QStringLiteral("(case when ") + summ +
                 QStringLiteral(" = 0 then 0 else sum(s.c)/") + summ +
                 QStringLiteral(" end)::numeric(10,2) average_price,");
    lines << QStringLiteral("sum(s.c)::numeric(10,2) cena_all, h_dizuv.*");
    lines << QStringLiteral("from accounts_dep.h_dizuv join cmn_contractor.person on h_dizuv.w_id=") +
                 PersonCodeKey(QStringLiteral("person.s_code"));
    // The earnings of the month are summed per timesheet row over its worker's records alone,
    // read from the index of a worker's records by date: the work follows the shift's own rows,
    // not every record of the month. A worker without records in the month has no line.
    lines << QStringLiteral("join lateral (select sum(s.cena*(s.kol_vo-s.brak)) c from accounts_dep.smena s where s.w_id=h_dizuv.w_id "
                            "and s.data>=:date1 and s.data<:date2 group by s.w_id) s on true");
    lines << QStringLiteral("where h_dizuv.smena=%1 and h_dizuv.month=:mnth and h_dizuv.year=:yea").arg(Shift);
    // PostgreSQL accepts the ungrouped columns of h_dizuv.* only when the table's key is among the
    // grouped ones, so h_dizuv.id has to stay in this list.
    lines << QStringLiteral("group by person.s_caption,h_dizuv.w_id,h_dizuv.month,h_dizuv.year,h_dizuv.smena,h_dizuv.id");
    lines << QStringLiteral("order by fio");
    return lines.join(u'\n');
}

String PeriodOutputSql(bool ByWorker) {
    // The same prefix goes into the select, group by and order by lists, so the three can't drift
    // apart; it is empty when the output is not split by worker.
    const String worker = ByWorker ? QStringLiteral("workers.fio, ") : String();
    QStringList lines;
    lines << QStringLiteral("select ") + worker + QStringLiteral("izdel.marka, vid_oper.vid, oper.naimen, ");
    lines << QStringLiteral("sum(smena.kol_vo)::bigint as kolvo, sum(smena.brak)::bigint as brk, "
                            "sum((smena.kol_vo-smena.brak)*smena.cena)::numeric(15,2) as summa");
    lines << QStringLiteral("from ") + (ByWorker ? QStringLiteral("accounts_dep.workers, ") : String()) +
                 QStringLiteral("accounts_dep.izdel, accounts_dep.oper, accounts_dep.smena, accounts_dep.vid_oper");
    // The worker join is an inner one: a record whose w_id is not in workers drops out of the
    // output by worker but still counts in the other, so their totals may differ.
    lines << QStringLiteral("where smena.o_id=oper.id and smena.i_id=izdel.id and oper.vid=vid_oper.id") +
                 (ByWorker ? QStringLiteral(" and smena.w_id=workers.id") : String());
    lines << QStringLiteral("and smena.data<:data2 and smena.data>=:data1");
    lines << QStringLiteral("group by ") + worker + QStringLiteral("izdel.marka, vid_oper.vid, oper.naimen");
    lines << QStringLiteral("order by ") + worker + QStringLiteral("izdel.marka, vid_oper.vid, oper.naimen");
    return lines.join(u'\n');
}

// The statement text must be set first, because the parameters looked up here come from its
// ":name" marks.
void BindParams(TParameters* Parameters, const TSqlParams& Params) {
    for (const auto& [name, value] : Params) Parameters->ParamByName(name)->SetValue(value);
}

// ================================================================================================

TDataModule6::TDataModule6(TComponent* AOwner) : TDataModule(AOwner) {}

// ADO_DB must already exist, since the query takes the pointer as it is at this moment. An empty
// Sql leaves the text for the caller to set before opening.
TADOQuery* TDataModule6::NewQuery(const String& Name, const String& Sql) {
    auto* q = New<TADOQuery>(this);
    q->SetName(Name);
    q->SetConnection(ADO_DB);
    // A static cursor on the client holds a copy of the rows, so other users' later changes show
    // only after the query is closed and opened again.
    q->SetCursorLocation(clUseClient);
    q->SetCursorType(ctStatic);
    if (!Sql.isEmpty()) q->SQL()->SetText(Sql);
    return q;
}

// Without a data module the query is still created but has no connection, and needs one before it
// can be opened.
TADOQuery* NewWindowQuery(TComponent* Owner, const char* Name, const String& Sql) {
    auto* q = New<TADOQuery>(Owner);
    q->SetName(QString::fromLatin1(Name));
    if (DataModule6) q->SetConnection(DataModule6->ADO_DB);
    q->SetCursorLocation(clUseClient);
    q->SetCursorType(ctStatic);
    q->SQL()->SetText(Sql);
    return q;
}

TADOCommand* TDataModule6::NewCommand(const String& Name, const String& Text) {
    auto* c = New<TADOCommand>(this);
    c->SetName(Name);
    c->SetConnection(ADO_DB);
    if (!Text.isEmpty()) c->SetCommandText(Text);
    return c;
}

void TDataModule6::AfterConstruction() {
    // The connection comes first because NewQuery and NewCommand below hand it to whatever they
    // create.
    ADO_DB = New<TADOConnection>(this);
    ADO_DB->SetName(QStringLiteral("ADO_DB"));
    ADO_DB->SetLoginPrompt(false);
    ADO_DB->SetDefaultDatabase(BuiltInDatabase);

    // Addresses of the members, so that the loop can fill them. Shift s goes to index s - 1, and
    // the same number makes the component's name and the shift in its SQL.
    TADOQuery** shifts[] = {&Smena1, &Smena2, &Smena3, &Smena4};
    for (int s = 1; s <= 4; ++s) {
        TADOQuery* q = NewQuery(QStringLiteral("Smena%1").arg(s), ShiftListSql(s));
        // The parameter can be found here because NewQuery has already set the SQL text. Setting
        // the type now keeps it from depending on the value bound later.
        q->Parameters()->ParamByName(QStringLiteral("data"))->SetDataType(ftDate);
        q->Parameters()->ParamByName(QStringLiteral("ok"))->SetDataType(ftString);
        *shifts[s - 1] = q;
    }
    Workers = NewQuery(QStringLiteral("Workers"), QStringLiteral("select * from accounts_dep.person order by fio"));
    Izdel = NewQuery(QStringLiteral("Izdel"), QStringLiteral("select *  from accounts_dep.IZDEL order by marka"));
    Oper = NewQuery(QStringLiteral("Oper"), OperListSql());
    Vid_oper = NewQuery(QStringLiteral("Vid_oper"), QStringLiteral("select * from accounts_dep.VID_OPER order by vid"));
    Control = NewQuery(QStringLiteral("Control"), String());
    // Overrides the static cursor set by NewQuery; the cursor location stays on the client.
    Control->SetCursorType(ctUnspecified);

    DelSmena = NewCommand(QStringLiteral("DelSmena"), String());
    H_Dizuv_ins = NewCommand(QStringLiteral("H_Dizuv_ins"), String());
    SQL_exec = NewCommand(QStringLiteral("SQL_exec"), String());
    Oper_ins = NewCommand(QStringLiteral("Oper_ins"), String());
    Oper_ed = NewCommand(QStringLiteral("Oper_ed"), String());
    Oper_del = NewCommand(QStringLiteral("Oper_del"), QStringLiteral("delete from accounts_dep.oper where id=:id"));
    Oper_del->Parameters()->ParamByName(QStringLiteral("id"))->SetDataType(ftInteger);

    // Timesheets exist for shifts 1 to 3 only, unlike the four day lists, so the array and the
    // loop bound must change together.
    TADOQuery** sheets[] = {&H_Dizuv_1, &H_Dizuv_2, &H_Dizuv_3};
    for (int s = 1; s <= 3; ++s) {
        TADOQuery* q = NewQuery(QStringLiteral("H_Dizuv_%1").arg(s), ShiftTimesheetSql(s));
        q->Parameters()->ParamByName(QStringLiteral("mnth"))->SetDataType(ftInteger);
        q->Parameters()->ParamByName(QStringLiteral("yea"))->SetDataType(ftInteger);
        q->Parameters()->ParamByName(QStringLiteral("date1"))->SetDataType(ftDate);
        q->Parameters()->ParamByName(QStringLiteral("date2"))->SetDataType(ftDate);
        *sheets[s - 1] = q;
    }
    TADOQuery** outputs[] = {&w_Report, &i_Report};
    for (bool byWorker : {true, false}) {
        const String name = byWorker ? QStringLiteral("w_Report") : QStringLiteral("i_Report");
        TADOQuery* q = NewQuery(name, PeriodOutputSql(byWorker));
        q->Parameters()->ParamByName(QStringLiteral("data1"))->SetDataType(ftDate);
        q->Parameters()->ParamByName(QStringLiteral("data2"))->SetDataType(ftDate);
        *outputs[byWorker ? 0 : 1] = q;
    }
    // The base class runs last, when the connection, queries and commands are all in place.
    inherited::AfterConstruction();
}

// An unknown number such as 0 or 9 raises no error but yields the list of shift 1, so a caller
// that needs a strict shift must check it beforehand.
TADOQuery* TDataModule6::ShiftQuery(int Shift) const {
    switch (Shift) {
    case 2: return Smena2;
    case 3: return Smena3;
    case 4: return Smena4;
    default: return Smena1;
    }
}

// Any count above 0 returns 1, so the result is a flag and not the count: 3 matches also give 1.
// The statement must name its column cnt.
int TDataModule6::CheckCount(const String& Statement, const String& Message, const TSqlParams& Params) {
    // The query is closed before its text changes, and the values are bound only after Add, when
    // the parameters of the new statement exist.
    Control->Close();
    Control->SQL()->Clear();
    Control->SQL()->Add(Statement);
    BindParams(Control->Parameters(), Params);
    Control->Open();
    int count = 0;
    try {
        count = Control->FieldByName(QStringLiteral("cnt"))->AsInteger();
    } catch (...) {
        // Closes the shared query before passing the error on, so that a missing or unreadable cnt
        // doesn't leave it open for the next user.
        Control->Close();
        throw;
    }
    if (count > 0) {
        try {
            MessageBox(nullptr, Message, QStringLiteral("Ошибка"), MB_OK | MB_ICONERROR);
        } catch (...) {
            // The query is still open while the message is shown, so a failure of the box needs
            // its own close too.
            Control->Close();
            throw;
        }
        Control->Close();
        return 1;
    }
    Control->Close();
    return 0;
}

// Pos counts from 1 and gives 0 when nothing is found. With "." as the separator, "7,5" has its
// mark at 2, becomes "75" after the delete and "7.5" after the insert. A text without either mark
// comes back unchanged.
String TDataModule6::FixDecimalSeparator(const String& Text) {
    int p = Pos(QStringLiteral(","), Text);
    if (p == 0) p = Pos(QStringLiteral("."), Text);
    if (p == 0) return Text;
    String result = Text;
    ::Delete(result, p, 1);
    // The default is stored in the member and not just used here, so later readers of
    // SqlDecimalSeparator see "." as well.
    if (SqlDecimalSeparator.isEmpty()) SqlDecimalSeparator = QStringLiteral(".");
    ::Insert(SqlDecimalSeparator, result, p);
    return result;
}

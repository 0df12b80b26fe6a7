#include "app/legacyimport.h"

#include "app/sqlrun.h"
#include "platform/db/db.h"

#include <cmath>
#include <cstdint>
#include <memory>

namespace {

// One parameter per column, named like it.
String Values(const std::vector<TLegacyColumn>& Columns) {
    QStringList names;
    for (const auto& c : Columns) names << u':' + c.Name;
    return names.join(QStringLiteral(", "));
}

String Names(const std::vector<TLegacyColumn>& Columns) {
    QStringList names;
    for (const auto& c : Columns) names << c.Name;
    return names.join(QStringLiteral(", "));
}

// A step whose target takes the columns under their own names.
TLegacyStep PlainStep(const char* Source, const char* Target, bool SortById, std::vector<TLegacyColumn> Columns) {
    TLegacyStep s;
    s.Source = QString::fromLatin1(Source);
    s.Target = QString::fromLatin1(Target);
    s.SortById = SortById;
    s.ClearSql = QStringLiteral("delete from ") + s.Target + QStringLiteral(" where id>0");
    s.InsertSql = QStringLiteral("insert into %1(%2) values (%3)").arg(s.Target, Names(Columns), Values(Columns));
    s.Columns = std::move(Columns);
    return s;
}

// Moves sequence Sequence of Table past the highest id, so the client's next rows get new ids.
String SequenceAfter(const char* Table, const char* Sequence) {
    return QStringLiteral("select setval('%2', greatest((select max(id) from %1), (select last_value from %2))::bigint)")
        .arg(QString::fromLatin1(Table), QString::fromLatin1(Sequence));
}

std::vector<TLegacyStep> MakeSteps() {
    std::vector<TLegacyStep> steps;
    std::vector<TLegacyColumn> h{{QStringLiteral("id"), lcInteger},    {QStringLiteral("w_id"), lcInteger},
                                 {QStringLiteral("month"), lcInteger}, {QStringLiteral("year"), lcInteger},
                                 {QStringLiteral("smena"), lcInteger}};
    for (int d = 1; d <= 31; ++d) h.push_back({QStringLiteral("d%1").arg(d), lcInteger});
    steps.push_back(PlainStep("H_DIZUV", "accounts_dep.h_dizuv", true, h));
    // a row without a shift is an auxiliary row (the column takes no Null)
    steps.back().InsertSql.replace(QStringLiteral(":smena"), QStringLiteral("coalesce(:smena, 0)"));
    steps.back().SequenceSql = SequenceAfter("accounts_dep.h_dizuv", "accounts_dep.h_dizuv_id_seq");

    // Products are goods rows, which the lists read through accounts_dep.izdel with the caption
    // of their nomenclature group: the group is the one of that caption.
    TLegacyStep izdel;
    izdel.Source = QStringLiteral("IZDEL");
    izdel.Target = QStringLiteral("accounts_dep.izdel");
    izdel.SortById = true;
    izdel.ClearSql = QStringLiteral("delete from cmn_gds_and_srv.gds_and_srv where id>0");
    izdel.InsertSql = QStringLiteral(
        "insert into cmn_gds_and_srv.gds_and_srv(id, s_caption, s_description, id_msm_bs, massa, id_class_item) "
        "values (:id, :marka, '', 6, :massa, (select min(i.id) from cmn_classifier.item i where i.s_caption=:nom))");
    izdel.SequenceSql = SequenceAfter("cmn_gds_and_srv.gds_and_srv", "cmn_gds_and_srv.gds_and_srv_id_seq");
    izdel.Columns = {{QStringLiteral("id"), lcInteger},
                     {QStringLiteral("marka"), lcText},
                     {QStringLiteral("nom"), lcText},
                     {QStringLiteral("massa"), lcFloat}};
    steps.push_back(izdel);

    // the older nomenclature has no ids: the rows get new ones
    steps.push_back(PlainStep("NOMENKL", "accounts_dep.nomenkl", false,
                              {{QStringLiteral("marka"), lcText}, {QStringLiteral("nom"), lcText}}));
    steps.push_back(PlainStep("OPER", "accounts_dep.oper", true,
                              {{QStringLiteral("id"), lcInteger},
                               {QStringLiteral("vid"), lcInteger},
                               {QStringLiteral("naimen"), lcInteger},
                               {QStringLiteral("cena"), lcFloat},
                               {QStringLiteral("i_id"), lcInteger}}));
    steps.back().SequenceSql = SequenceAfter("accounts_dep.oper", "accounts_dep.oper_id_seq");
    steps.push_back(PlainStep("VID_OPER", "accounts_dep.vid_oper", true,
                              {{QStringLiteral("id"), lcInteger}, {QStringLiteral("vid"), lcText}}));
    steps.back().SequenceSql = SequenceAfter("accounts_dep.vid_oper", "accounts_dep.vid_oper_id_seq");
    steps.push_back(PlainStep("WORKERS", "accounts_dep.workers", true,
                              {{QStringLiteral("id"), lcInteger},
                               {QStringLiteral("fio"), lcText},
                               {QStringLiteral("addr"), lcText}}));
    steps.back().SequenceSql = SequenceAfter("accounts_dep.workers", "accounts_dep.workers_id_seq");
    // the production records are those of the database the client works on
    steps.push_back(PlainStep("smena", "accounts_dep.smena", true,
                              {{QStringLiteral("id"), lcInteger},
                               {QStringLiteral("w_id"), lcInteger},
                               {QStringLiteral("i_id"), lcInteger},
                               {QStringLiteral("o_id"), lcInteger},
                               {QStringLiteral("kol_vo"), lcInteger},
                               {QStringLiteral("brak"), lcInteger},
                               {QStringLiteral("smena"), lcInteger},
                               {QStringLiteral("cena"), lcFloat},
                               {QStringLiteral("color"), lcInteger},
                               {QStringLiteral("ok"), lcAsIs},
                               {QStringLiteral("data"), lcAsIs},
                               {QStringLiteral("time"), lcAsIs},
                               {QStringLiteral("vvod"), lcAsIs}}));
    // "time" is a reserved word of the server's SQL
    steps.back().InsertSql.replace(QStringLiteral(", time,"), QStringLiteral(", \"time\","));
    steps.back().SequenceSql = SequenceAfter("accounts_dep.smena", "accounts_dep.smena_id_seq");
    steps.back().SourceTable = QStringLiteral("accounts_dep.smena");
    steps.back().FromClient = true;
    return steps;
}


// A whole number of the older database as the client's integer columns take it. One beyond their
// range is refused as a value that cannot be read: cut to its low bits it would be another id or
// reference, written without a word.
int LegacyInteger(TField* Field) {
    bool inRange = true;
    Int64 value = 0;
    switch (Field->DataType()) {
    case ftFloat: case ftCurrency: case ftBCD: case ftFMTBcd: case ftExtended: case ftSingle: {
        const double f = Field->AsFloat();
        inRange = std::isfinite(f) && f > double(INT32_MIN) - 0.5 && f < double(INT32_MAX) + 0.5;
        if (inRange) value = Field->AsLargeInt();
        break;
    }
    default: value = Field->AsLargeInt(); break;
    }
    if (!inRange || value < INT32_MIN || value > INT32_MAX)
        DatabaseErrorFmt(QString::fromLatin1(DbConsts::SInvalidIntegerValue), {Field->AsString(), Field->DisplayName()});
    return static_cast<int>(value);
}

// Binds one source value as the column's copy kind says.
void BindValue(TParameter* P, const TLegacyColumn& Column, TField* Field) {
    switch (Column.Copy) {
    case lcInteger: P->SetDataType(ftInteger); break;
    case lcText: P->SetDataType(ftString); break;
    case lcFloat: P->SetDataType(ftFloat); break;
    case lcAsIs: P->SetDataType(Field->DataType()); break;
    }
    if (Field->IsNull()) {
        P->SetValue(Null());
        return;
    }
    switch (Column.Copy) {
    case lcInteger: P->SetValue(LegacyInteger(Field)); break;
    case lcText: P->SetValue(Field->AsString()); break;
    case lcFloat: P->SetValue(Field->AsFloat()); break;
    case lcAsIs: P->SetValue(Field->AsVariant()); break;
    }
}

}  // namespace

const std::vector<TLegacyStep>& LegacyImportSteps() {
    static const std::vector<TLegacyStep> steps = MakeSteps();
    return steps;
}

ELegacyImportError::ELegacyImportError(const TLegacyStep& Step, int Number, const String& ServerMessage)
    : EDatabaseError(QStringLiteral("Импорт остановлен на шаге %1 (%2 → %3): ни одна таблица не изменена.\n%4")
                         .arg(Number)
                         .arg(Step.Source, Step.Target, ServerMessage)),
      FStep(&Step),
      FNumber(Number) {}

ELegacyImportError::ELegacyImportError(const String& ServerMessage)
    : EDatabaseError(QStringLiteral("Импорт остановлен: связь с сервером прервалась, когда он подтверждался, и "
                                    "неизвестно, заменены ли таблицы. Проверьте их, прежде чем повторять импорт.\n%1")
                         .arg(ServerMessage)),
      FStep(nullptr),
      FNumber(0) {}

int ImportLegacyStep(TADOConnection* Source, TADOConnection* Target, const TLegacyStep& Step,
                     const TLegacyProgress& Progress) {
    TOwned<TADOTable> source(New<TADOTable>(nullptr));
    source->SetConnection(Source);
    source->SetTableName(Step.SourceTable.isEmpty() ? Step.Source : Step.SourceTable);
    source->SetReadOnly(true);
    source->Open();  // the whole table, read before anything is written
    if (Step.SortById) source->SetSort(QStringLiteral("id ASC"));
    source->First();
    const int total = source->RecordCount();
    std::vector<TField*> fields;
    for (const auto& c : Step.Columns) fields.push_back(source->FieldByName(c.Name));

    TOwned<TADOCommand> clear(New<TADOCommand>(nullptr));
    clear->SetConnection(Target);
    clear->SetCommandText(Step.ClearSql);
    TOwned<TADOCommand> insert(New<TADOCommand>(nullptr));
    insert->SetConnection(Target);
    insert->SetCommandText(Step.InsertSql);

    TTransactionScope transaction(Target);
    clear->Execute();
    int count = 0;
    while (count < total && !source->Eof()) {
        for (size_t i = 0; i < Step.Columns.size(); ++i)
            BindValue(insert->Parameters()->ParamByName(Step.Columns[i].Name), Step.Columns[i], fields[i]);
        insert->Execute();
        source->Next();
        ++count;
        if (Progress) Progress(Step.Source, count, total);
    }
    if (!Step.SequenceSql.isEmpty()) {
        TOwned<TADOQuery> seq(New<TADOQuery>(nullptr));
        seq->SetConnection(Target);
        seq->SQL()->SetText(Step.SequenceSql);
        seq->Open();
        seq->Close();
    }
    transaction.Commit();
    source->Close();
    return count;
}

void ImportLegacyData(TADOConnection* Older, TADOConnection* Client, TADOConnection* Target,
                      const TLegacyProgress& Progress) {
    const std::vector<TLegacyStep>& steps = LegacyImportSteps();
    // the whole import is one transaction: a step that fails leaves every table as it was
    TTransactionScope transaction(Target);
    for (size_t i = 0; i < steps.size(); ++i) {
        try {
            ImportLegacyStep(steps[i].FromClient ? Client : Older, Target, steps[i], Progress);
        } catch (const EDatabaseError& E) {
            throw ELegacyImportError(steps[i], static_cast<int>(i) + 1, E.Message());
        } catch (const Exception& E) {
            // a value of the older database that its column's copy cannot read (a text where a
            // number belongs): the import is rolled back as for a server's error
            if (dynamic_cast<const EAbort*>(&E)) throw;
            throw ELegacyImportError(steps[i], static_cast<int>(i) + 1, E.Message());
        }
    }
    try {
        transaction.Commit();
    } catch (const EOutcomeUnknown& E) {
        // the tables may or may not have been replaced; the reason below the commit's own first
        // line goes to the log
        throw ELegacyImportError(E.Message().section(u'\n', 1));
    }
}

// Out of line: each class's vtable and typeinfo have their home in this library.
ELegacyImportError::~ELegacyImportError() = default;

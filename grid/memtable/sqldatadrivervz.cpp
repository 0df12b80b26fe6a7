/*
 * Writes the changes of in-memory records to an SQL server and reads records back through a set of
 * commands owned by a driver. A text change in a command travels to the driver and, in commands
 * with parameters, rebuilds the parameter list. Execution goes to the connection provider first
 * and to the global resolver second, with a flag on the command telling whether either of them ran
 * it. Filters and sort orders become SQL fragments that macros insert into the command text, while
 * the filter's constants travel apart as parameters. Saving a record picks a command by the
 * record's status, fills its parameters from the record, runs it and copies values from the server
 * back into the record.
 */
#include "grid/memtable/sqldatadrivervz.h"

#include "grid/core/dynvarsvz.h"
#include "grid/memtable/adodatadrivervz.h"
#include "grid/core/valueutilsvz.h"
#include "grid/memtable/memtabledatavz.h"
#include "platform/db/dbfilter.h"
#include "platform/db/fields.h"
#include "platform/db/params.h"
#include "platform/rtl/lists.h"

namespace {

// These texts go through QString::arg, so the %1 and %2 places must match the number and order of
// the arg calls that use them.
const char* const SSelectNoDataSet = "SelectCommand.Execute does not get DataSet";
const char* const SNoFreshRecord = "There are no fresh record on server";
const char* const SNoCommandFor = "There is no command to write a %1 record";
const char* const SNothingRan = "The %1 record was not written: its command ran nowhere (no connection for it)";
const char* const SNoRowTouched = "The record was not written: no row of the server matched it (changed or deleted by another user?)";
const char* const SNoTableColumns = "The fields to write into \"%1\" are not known: no connection provider lists the columns of that table";
const char* const SBadIdentifier = "\"%1\" is not a valid name for generated SQL";
const char* const SBadFilter = "The filter \"%1\" cannot be sent to the server: %2";

// The result only fills the %1 of error messages, so no control flow depends on these words.
const char* StatusName(TUpdateStatus S) {
    switch (S) {
        case usModified: return "modified";
        case usInserted: return "inserted";
        case usDeleted: return "deleted";
        default: return "unmodified";
    }
}

// Accepts a letter or underscore followed by letters, digits and underscores, letters being
// whatever QChar counts as such. Thus "Order_1" passes, while "1st", "a b" and an empty name fail.
// Since a double quote cannot pass either, QuotedSQLName may wrap the name without escaping
// anything.
bool PlainName(const String& Name) {
    if (Name.isEmpty() || !(Name[0].isLetter() || Name[0] == u'_')) return false;
    for (QChar c : Name)
        if (!(c.isLetterOrNumber() || c == u'_')) return false;
    return true;
}


}  // namespace

// Checks and quotes a name, piece by piece when Qualified is set: "sales.orders" becomes
// "sales"."orders" with each piece in its own quotes. Without Qualified the dot itself makes the
// name invalid. An empty name or an empty piece, as in "sales..orders", raises the error too.
String QuotedSQLName(const String& Name, bool Qualified, TComponent* Owner) {
    const QStringList parts = Qualified ? Name.split(u'.') : QStringList{Name};
    QStringList quoted;
    for (const String& p : parts) {
        if (!PlainName(p)) DatabaseError(QString::fromLatin1(SBadIdentifier).arg(Name), Owner);
        quoted << u'"' + p + u'"';
    }
    return quoted.join(u'.');
}

// Finds the record field for a parameter and may switch the value version. The full name is tried
// first, so a real field called OLD_ID wins over the prefix rule. Otherwise OLD_ID is cut to ID
// and, if that field exists, Version becomes dvvOldestValue. When nothing matches the result is -1
// and Version keeps the caller's value.
int CommandParamFieldIndex(TMTDataStructVz* DataStruct, const String& ParamName, TDataValueVersionVz& Version) {
    const int i = DataStruct->FieldIndex(ParamName);
    if (i >= 0) return i;
    if (ParamName.left(4).toUpper() != u"OLD_"_S) return -1;
    const int j = DataStruct->FieldIndex(ParamName.mid(4, 255));
    if (j >= 0) Version = dvvOldestValue;
    return j;
}

// ---- macros -------------------------------------------------------------------------------------

String SubstituteMacro(const String& Text, const String& MacroName, const String& MacroValue) {
    // An empty name would be found at every position without moving forward, so the loop below
    // would not end.
    if (MacroName.isEmpty()) return Text;
    String r;
    r.reserve(Text.size());
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = Text.indexOf(MacroName, from, Qt::CaseSensitive);
        if (at < 0) break;
        r += QStringView(Text).mid(from, at - from);
        r += MacroValue;
        // The search goes on in the source text behind the match, so a value that contains its own
        // macro name is not expanded again. Matching is case-sensitive and takes no account of
        // word limits: a macro "#F" is also replaced inside "#F2".
        from = at + MacroName.size();
    }
    r += QStringView(Text).mid(from);
    return r;
}

// Copies the macro names only. The current filter and sort values and the filter parameters stay
// those of the target, because they belong to the filter applied there.
void TSpecMacrosVz::Assign(TPersistent* Source) {
    if (auto* src = dynamic_cast<TSpecMacrosVz*>(Source)) {
        FilterMacroName = src->FilterMacroName;
        SortOrderMacroName = src->SortOrderMacroName;
        return;
    }
    TPersistent::Assign(Source);
}

TMacroVarsVz::TMacroVarsVz(TCustomSQLDataDriverVz* ADataDriver)
    : FDataDriver(ADataDriver), FMacros(NewOwned<TStringVarsVz>(this)), FSpecMacros(NewOwned<TSpecMacrosVz>()) {}

TMacroVarsVz::~TMacroVarsVz() {
    FMacros.reset();
    FSpecMacros.reset();
}

void TMacroVarsVz::Assign(TPersistent* Source) {
    if (auto* src = dynamic_cast<TMacroVarsVz*>(Source)) {
        FSpecMacros->Assign(src->FSpecMacros.get());
        SpecMacrosUsages = src->SpecMacrosUsages;
        FMacros->Assign(src->FMacros.get());
        return;
    }
    TPersistent::Assign(Source);
}

// Runs one replacement pass per macro: filter, sort order, then the user's macros in list order.
// Each pass works on the result of the one before, so a user macro may also be replaced inside a
// filter value, but not the other way round. With the macro "#F" holding an empty value, "select *
// from t #F" just loses the "#F"; if the usage flag is off, the name stays in the text.
String TMacroVarsVz::Apply(const String& Text) const {
    String r = Text;
    if (SpecMacrosUsages.Contains(smuUseFilterMacroVz))
        r = SubstituteMacro(r, FSpecMacros->FilterMacroName, FSpecMacros->FilterMacroValue);
    if (SpecMacrosUsages.Contains(smuUseSortOrderMacroVz))
        r = SubstituteMacro(r, FSpecMacros->SortOrderMacroName, FSpecMacros->SortOrderMacroValue);
    for (int i = 0; i < FMacros->Count(); ++i)
        r = SubstituteMacro(r, FMacros->GetItem(i)->Name(), FMacros->GetItem(i)->Value());
    return r;
}

// ---- filters as SQL -----------------------------------------------------------------------------

namespace {

// Turns a parsed filter into SQL by walking its tree. Text and Params are references to the
// caller's objects, so a writer must not outlive the FilterTextToSQL call that makes it.
struct FilterSQLWriter {
    const String& Text;
    std::vector<TMacroParamVz>& Params;
    TComponent* Owner;  // for the call
    TDataSet* FieldTypes;  // for the call

    // A text constant compared with a typed field is read as the field's type.
    Variant TypedConst(const TExprNode* Const, const TExprNode* Other) const {
        const Variant& v = Const->Value;
        // Conversion needs both a dataset to look the type up in and a plain field on the other
        // side. In UPPER(Name) = 'X' the other side is a function, so the text is bound as it is.
        if (!Const->TextConst || !FieldTypes || Other->Kind != enField) return v;
        TField* f = FieldTypes->FindField(Other->Name);
        if (!f) return v;
        switch (f->DataType()) {
            case ftDate: case ftTime: case ftDateTime: case ftTimeStamp:
                return VarToDateTimeVariant(v);
            case ftSmallint: case ftInteger: case ftWord: case ftAutoInc: case ftLargeint: case ftFloat:
            case ftCurrency: case ftBCD: case ftFMTBcd: case ftLongWord: case ftShortint: case ftByte:
            case ftExtended: case ftSingle:
                // With a numeric field Qty, the filter Qty = '5' binds the number 5 instead of the
                // text '5', so the server compares numbers.
                return VarAsType(v, varDouble);
            case ftBoolean:
                return VarAsType(v, varBoolean);
            default:
                return v;
        }
    }

    // An operand; a constant beside a field takes the field's type.
    String Operand(const TExprNode* N, const TExprNode* Other) {
        // Null and empty constants skip the conversion and go to Write, which puts the word NULL
        // into the SQL instead of a parameter.
        if (N->Kind == enConst && !VarIsNull(N->Value) && !VarIsEmpty(N->Value)) {
            try {
                return Bind(TypedConst(N, Other));
            } catch (const EDatabaseError&) {
                // Database errors pass on unchanged. Other conversion failures, such as 'abc'
                // beside a numeric field, are reported below together with the whole filter text.
                throw;
            } catch (const Exception& E) {
                Refuse(E.Message());
            }
        }
        return Write(N);
    }

    // Being noreturn, it may end switch branches and functions that have to return a String. It
    // leaves by the exception that DatabaseError raises.
    [[noreturn]] void Refuse(const String& Why) const {
        DatabaseError(QString::fromLatin1(SBadFilter).arg(Text, Why), Owner);
    }

    String Bind(const Variant& Value) {
        // The number comes from the size of Params before the new entry is added, so names are
        // unique within the list and match its order. The first value is FILTER_VALUE_1, and a
        // list that already holds two entries continues with FILTER_VALUE_3.
        const String name = u"FILTER_VALUE_"_S + QString::number(Params.size() + 1);
        Params.emplace_back(name, Value);
        return u':' + name;
    }

    static bool IsPartialText(const TExprNode* N) {
        return N->Kind == enConst && N->TextConst && N->Value.AsString().endsWith(u'*');
    }

    // Escapes the LIKE wildcards, and the escape character itself, so that they match literally:
    // "a_b" becomes "a\_b%". No ESCAPE clause is written, so the server has to take the backslash
    // as the LIKE escape character by default.
    static String LikePrefix(const String& Prefix) {
        String r;
        for (QChar c : Prefix) {
            if (c == u'%' || c == u'_' || c == u'\\') r += u'\\';
            r += c;
        }
        return r + u'%';
    }

    // Returns the SQL of one node and calls itself for the children. Qty > 5 AND Name = 'Ab*'
    // gives (("Qty" > :FILTER_VALUE_1) AND ("Name" LIKE :FILTER_VALUE_2)), with the values 5 and
    // "Ab%". Operators are put in parentheses, so the grouping of the tree holds whatever
    // precedence the server gives them.
    String Write(const TExprNode* N) {
        switch (N->Kind) {
            case enField: return QuotedSQLName(N->Name, false, Owner);
            case enConst: return VarIsNull(N->Value) || VarIsEmpty(N->Value) ? u"NULL"_S : Bind(N->Value);
            case enFunc: return Func(N);
            // A list has meaning only as the right side of IN, where the coIN branch reads its
            // items directly and does not come through here.
            case enList: Refuse(u"a list stands outside IN"_S);
            case enOperator: break;
        }
        auto arg = [&](size_t i) -> String {
            // The index is tested before the access, so a tree with too few operands ends in a
            // filter error and not in a read past the vector.
            if (i >= N->Args.size()) Refuse(u"an operator lacks an operand"_S);
            return Write(N->Args[i].get());
        };
        // Operands are written left to right, so the values are numbered in reading order.
        auto bin = [&](const char16_t* Op) {
            if (N->Args.size() != 2) Refuse(u"an operator lacks an operand"_S);
            // Both sides go into locals first, because C++ does not fix the order in which the
            // operands of + are evaluated, while Bind numbers values in the order of its calls.
            const String l = Operand(N->Args[0].get(), N->Args[1].get());
            const String r = Operand(N->Args[1].get(), N->Args[0].get());
            return u'(' + l + QString::fromUtf16(Op) + r + u')';
        };
        switch (N->Operator) {
            case coAND: return bin(u" AND ");
            case coOR: return bin(u" OR ");
            case coNOT: return u"(NOT "_S + arg(0) + u')';
            case coISBLANK: return u'(' + arg(0) + u" IS NULL)"_S;
            case coNOTBLANK: return u'(' + arg(0) + u" IS NOT NULL)"_S;
            case coEQ:
            case coNE:
                // A text ending in '*' matches the texts that start with what comes before it.
                if (N->Args.size() == 2 && IsPartialText(N->Args[1].get())) {
                    // Only a constant on the right side counts as a partial text. For 'Ab*' the
                    // star is cut off and the prefix "Ab" is bound as "Ab%"; a lone '*' leaves an
                    // empty prefix and binds "%".
                    const String v = N->Args[1]->Value.AsString();
                    const String l = arg(0);
                    return u'(' + l + (N->Operator == coEQ ? u" LIKE "_S : u" NOT LIKE "_S) +
                           Bind(Variant(LikePrefix(v.left(v.size() - 1)))) + u')';
                }
                return bin(N->Operator == coEQ ? u" = " : u" <> ");
            case coLT: return bin(u" < ");
            case coGT: return bin(u" > ");
            case coLE: return bin(u" <= ");
            case coGE: return bin(u" >= ");
            // The pattern is bound as the user wrote it, so here % and _ work as wildcards, unlike
            // in the branch for texts ending in a star.
            case coLIKE: return bin(u" LIKE ");
            case coADD: return bin(u" + ");
            case coSUB: return bin(u" - ");
            case coMUL: return bin(u" * ");
            case coDIV: return bin(u" / ");
            case coMINUS: return u"(- "_S + arg(0) + u')';
            case coIN: {
                if (N->Args.size() != 2 || N->Args[1]->Kind != enList) Refuse(u"IN without a list"_S);
                // Written before the items so that a value inside the left operand gets a lower
                // number than the values of the list.
                const String l = arg(0);
                QStringList items;
                // Each item is typed by the left operand: for a numeric Qty, Qty IN ('1', '2')
                // binds two numbers and gives ("Qty" IN (:FILTER_VALUE_1, :FILTER_VALUE_2)).
                for (const auto& a : N->Args[1]->Args) items << Operand(a.get(), N->Args[0].get());
                return u'(' + l + u" IN ("_S + items.join(u", "_S) + u"))"_S;
            }
            default: Refuse(u"an operator SQL has no counterpart for"_S);
        }
    }

    // Maps a filter function to its SQL form. The comparisons are exact, so the node's name must
    // already be in upper case. A function without a mapping is refused instead of being passed on
    // to the server.
    String Func(const TExprNode* N) {
        QStringList a;
        // The arguments are written before the function is recognised, so Params may already have
        // grown when a refusal follows. Callers have to drop the list when an exception comes out.
        for (const auto& x : N->Args) a << Write(x.get());
        const String& f = N->Name;
        // Both limits are included. It must run before a[0] is used, since a call without
        // arguments leaves the list empty.
        auto need = [&](qsizetype lo, qsizetype hi) {
            if (a.size() < lo || a.size() > hi) Refuse(f + u": wrong number of arguments"_S);
        };
        static const char* const simple[][2] = {
            {"UPPER", "upper"}, {"LOWER", "lower"}, {"TRIM", "btrim"}, {"TRIMLEFT", "ltrim"}, {"TRIMRIGHT", "rtrim"}};
        for (const auto& s : simple)
            if (f == QLatin1String(s[0])) {
                need(1, 1);
                return QLatin1String(s[1]) + u'(' + a[0] + u')';
            }
        static const char* const parts[] = {"YEAR", "MONTH", "DAY", "HOUR", "MINUTE", "SECOND"};
        for (const char* p : parts)
            if (f == QLatin1String(p)) {
                need(1, 1);
                // YEAR(Born) becomes extract(year from "Born").
                return u"extract("_S + QLatin1String(p).toString().toLower() + u" from "_S + a[0] + u')';
            }
        if (f == u"SUBSTRING"_S) {
            need(2, 3);
            // The arguments keep their order, so SUBSTRING(Name, 2, 3) becomes substr("Name",
            // :FILTER_VALUE_1, :FILTER_VALUE_2) with the values 2 and 3.
            return u"substr("_S + a.join(u", "_S) + u')';
        }
        if (f == u"GETDATE"_S) {
            need(0, 0);
            return u"localtimestamp"_S;
        }
        if (f == u"DATE"_S || f == u"TIME"_S) {
            need(1, 1);
            return u"cast("_S + a[0] + (f == u"DATE"_S ? u" as date)"_S : u" as time)"_S);
        }
        Refuse(u"unknown function "_S + f);
    }
};

}  // namespace

// Parses the filter and returns its SQL, appending the constants to Params without clearing what
// is there. An empty expression gives an empty string and adds nothing. FieldTypes may be null, in
// which case text constants are not converted.
String FilterTextToSQL(const String& FilterText, std::vector<TMacroParamVz>& Params, TComponent* Owner,
                       TDataSet* FieldTypes) {
    TFilterExpr expr(nullptr, FilterText);
    if (expr.IsEmpty()) return String();
    FilterSQLWriter w{FilterText, Params, Owner, FieldTypes};
    return w.Write(expr.Root());
}

// ---- generated statements' settings -------------------------------------------------------------

void TDynaSQLParamsVz::GetUpdateFields(QStringList& List, TMemoryRecordVz* MemRec) const {
    if (UpdateFieldListSource == tflsListPropertyVz) {
        List = CommaList(UpdateFields);
        return;
    }
    IConnectionProviderVz* p = FDataDriver ? FDataDriver->GetConnectionProvider() : nullptr;
    // Without a provider or its schema information the name list stays empty, which ends in the
    // same error as a table without listed columns.
    IDatabaseSchemaInfoVz* schema = p ? p->GetDatabaseSchemaInfo() : nullptr;
    TStringList names;
    if (schema) schema->GetTableFieldNames(UpdateTable, &names);
    // Without the table's columns a change would be written as nothing to set (and reported done).
    if (names.Count() == 0) DatabaseError(QString::fromLatin1(SNoTableColumns).arg(UpdateTable), FDataDriver);
    const QStringList keys = CommaList(KeyFields);
    QStringList columns;
    for (int i = 0; i < names.Count(); ++i)
        if (!keys.contains(names.Strings(i), Qt::CaseInsensitive)) columns << names.Strings(i);
    List.clear();
    TMTDataStructVz* ds = MemRec->DataStruct();
    // The result follows the order of the record's fields but keeps the server's spelling. Server
    // columns ID, NAME, QTY with the key ID and record fields qty, id, name, note give QTY, NAME:
    // id is a key and note has no column.
    for (int i = 0; i < ds->Count(); ++i)
        for (const String& c : columns)
            if (QString::compare(c, ds->GetDataField(i)->FieldName(), Qt::CaseInsensitive) == 0) {
                List << c;
                break;
            }
}

// The driver is not copied: the target keeps working for its own one, which GetUpdateFields asks
// for the schema.
void TDynaSQLParamsVz::Assign(TPersistent* Source) {
    if (auto* src = dynamic_cast<TDynaSQLParamsVz*>(Source)) {
        UpdateTable = src->UpdateTable;
        UpdateFields = src->UpdateFields;
        KeyFields = src->KeyFields;
        SkipUnchangedFields = src->SkipUnchangedFields;
        Options = src->Options;
        UpdateFieldListSource = src->UpdateFieldListSource;
        return;
    }
    TPersistent::Assign(Source);
}

// ---- TCustomSQLCommandVz ------------------------------------------------------------------------

void TCustomSQLCommandVz::SetCommandText(const String& Value) {
    // Setting the same text again stops here, so it neither rebuilds the parameters nor resets the
    // driver's structure.
    if (Value == FCommandText) return;
    FCommandText = Value;
    TextChanged();
}

// Only the select command decides which fields the data has, so other commands leave the structure
// alone. The null test matters because FSelectCommand may itself be unset, and two null pointers
// would compare equal.
void TCustomSQLDataDriverVz::CommandTextChanged(TCustomSQLCommandVz* Command) {
    if (Command && Command == FSelectCommand.get()) StructChanged();
}

void TCustomSQLCommandVz::TextChanged() {
    if (FDataDriver) FDataDriver->CommandTextChanged(this);
}

// A command without a driver counts as a select query. With one, the driver decides by the place
// the command holds in it.
TSQLCommandTypeVz TCustomSQLCommandVz::DefaultCommandType() const {
    return FDataDriver ? FDataDriver->DefaultCommandTypeFor(this) : cthSelectQuery;
}

// The macros are applied anew on each call and the result is not stored. A new filter or sort
// order therefore takes effect without changing CommandText, and so without a TextChanged.
String TCustomSQLCommandVz::FinalCommandText() const {
    return FDataDriver ? FDataDriver->MacroVars()->Apply(FCommandText) : FCommandText;
}

// Offers the command to the driver's connection provider and, if that does not process it, to the
// global resolver. The outputs and the executed flag are reset first, so a call that nobody
// handles returns -1 with a null Cursor and Executed false.
int TCustomSQLCommandVz::Execute(TDataSet*& Cursor, bool& FreeOnEof) {
    Cursor = nullptr;
    FreeOnEof = false;
    FExecuted = false;
    if (!FDataDriver) return -1;
    if (IConnectionProviderVz* p = FDataDriver->GetConnectionProvider()) {
        bool processed = false;
        const int r = p->ExecuteCommand(FDataDriver, this, Cursor, FreeOnEof, processed);
        if (processed) {
            FExecuted = true;
            return r;
        }
    }
    if (TSQLDataDriverResolver* res = GetSQLDataDriverResolver()) {
        bool processed = false;
        const int r = res->ExecuteCommand(FDataDriver, this, Cursor, FreeOnEof, processed);
        FExecuted = processed;
        // The resolver's result is returned even when it did not process the command, so callers
        // have to look at Executed and not at the number alone.
        return r;
    }
    return -1;
}

void TCustomSQLCommandVz::Assign(TPersistent* Source) {
    if (auto* src = dynamic_cast<TCustomSQLCommandVz*>(Source)) {
        // Goes through the setter so that the target's own driver hears of the new text and its
        // parameters are rebuilt. A plain copy of the string would skip both.
        SetCommandText(src->CommandText());
        FCommandType = src->FCommandType;
        return;
    }
    TPersistent::Assign(Source);
}

// ---- TBaseSQLCommandVz --------------------------------------------------------------------------

TBaseSQLCommandVz::TBaseSQLCommandVz(TCustomSQLDataDriverVz* ADataDriver)
    : TCustomSQLCommandVz(ADataDriver), FParams(NewOwned<TParams>(nullptr)) {}

TBaseSQLCommandVz::~TBaseSQLCommandVz() = default;

// The driver is told of the new text first, and the parameters are parsed again only if ParamCheck
// is on. With it off, the existing list stays whatever the text says.
void TBaseSQLCommandVz::TextChanged() {
    TCustomSQLCommandVz::TextChanged();
    if (ParamCheck()) RebuildParams();
}

// Parses the text into a fresh list, takes over the old values for names that remain, then
// replaces the list. Going from ":A, :B" to ":B, :C" keeps the value of B and drops A. The raw
// text is parsed, before macros, so parameters that a filter macro brings in are not listed here.
void TBaseSQLCommandVz::RebuildParams() {
    TOwned<TParams> fresh = NewOwned<TParams>(nullptr);
    fresh->ParseSQL(CommandText(), true);
    fresh->AssignValues(FParams.get());
    FParams->Assign(fresh.get());
}

// A null argument leaves the parameters as they are, and the command's own list is not assigned to
// itself.
void TBaseSQLCommandVz::SetParams(TParams* AParams) {
    if (AParams && AParams != FParams.get()) FParams->Assign(AParams);
}

// Fills the parameters one by one from the record. An assigned handler replaces the default for
// all of them, so it also has to deal with those it has no special rule for.
void TBaseSQLCommandVz::RefreshParams(TMemoryRecordVz* MemRecord, TDataValueVersionVz DataValueVersion) {
    for (int i = 0; i < FParams->Count(); ++i) {
        TParam* p = FParams->Items(i);
        if (OnAssignParam.Assigned()) OnAssignParam(this, MemRecord, DataValueVersion, p);
        else DefaultRefreshParam(MemRecord, DataValueVersion, p);
    }
}

// Passes the parameter up to the driver, where a driver-wide handler may decide. With another kind
// of driver, or none, the parameter keeps its value.
void TBaseSQLCommandVz::DefaultRefreshParam(TMemoryRecordVz* MemRecord, TDataValueVersionVz DataValueVersion,
                                            TParam* Param) {
    if (auto* d = dynamic_cast<TBaseSQLDataDriverVz*>(DataDriver()))
        d->AssignCommandParam(this, MemRecord, DataValueVersion, Param);
}

void TBaseSQLCommandVz::Assign(TPersistent* Source) {
    // The inherited part comes first because setting the text may rebuild the parameters. The
    // source's list is copied afterwards and so has the last word on types and values.
    TCustomSQLCommandVz::Assign(Source);
    if (auto* src = dynamic_cast<TBaseSQLCommandVz*>(Source)) {
        SetParamCheck(src->ParamCheck());
        FParams->Assign(src->FParams.get());
    } else if (auto* other = dynamic_cast<TCustomSQLCommandVz*>(Source)) {
        if (TParams* p = other->GetParams()) FParams->Assign(p);
    }
}

// ---- TCustomSQLDataDriverVz ---------------------------------------------------------------------

TCustomSQLDataDriverVz::TCustomSQLDataDriverVz(TComponent* AOwner) : TDataDriverVz(AOwner) {
    SetResolveToDataSet(false);
}

// The commands are made here and not in the constructor, because a virtual call from a base
// constructor would not reach the Create methods of derived classes.
void TCustomSQLDataDriverVz::AfterConstruction() {
    TDataDriverVz::AfterConstruction();
    FSelectCommand.reset(CreateSelectCommand());
    // The command must already be stored in its member when its type is asked for:
    // DefaultCommandTypeFor compares pointers and would take an unstored select command for an
    // update query.
    FSelectCommand->SetCommandType(DefaultCommandTypeFor(FSelectCommand.get()));
    FUpdateCommand.reset(CreateUpdateCommand());
    FUpdateCommand->SetCommandType(DefaultCommandTypeFor(FUpdateCommand.get()));
    FInsertCommand.reset(CreateInsertCommand());
    FInsertCommand->SetCommandType(DefaultCommandTypeFor(FInsertCommand.get()));
    FDeleteCommand.reset(CreateDeleteCommand());
    FDeleteCommand->SetCommandType(DefaultCommandTypeFor(FDeleteCommand.get()));
    FGetrecCommand.reset(CreateGetrecCommand());
    FGetrecCommand->SetCommandType(DefaultCommandTypeFor(FGetrecCommand.get()));
    FSpecParams = NewOwned<TStringList>();
    FServiceCommand.reset(CreateCommand());
    FServiceCommand->SetCommandType(cthUpdateQuery);
    FDynaSQLParams = NewOwned<TDynaSQLParamsVz>(this);
    FMacroVars = NewOwned<TMacroVarsVz>(this);
}

TCustomSQLDataDriverVz::~TCustomSQLDataDriverVz() {
    // The generated statements' settings go first, then the commands, which still see the macros.
    FDynaSQLParams.reset();
    FSelectCommand.reset();
    FUpdateCommand.reset();
    FInsertCommand.reset();
    FDeleteCommand.reset();
    FGetrecCommand.reset();
    FServiceCommand.reset();
    FSpecParams.reset();
    FMacroVars.reset();
}

TSQLCommandTypeVz TCustomSQLDataDriverVz::DefaultCommandTypeFor(const TCustomSQLCommandVz* Command) const {
    return Command == FSelectCommand.get() || Command == FGetrecCommand.get() ? cthSelectQuery : cthUpdateQuery;
}

// All commands run by this driver pass through here, so an assigned handler sees selects, writes
// and refreshes alike and replaces the default way entirely.
int TCustomSQLDataDriverVz::ExecuteCommand(TCustomSQLCommandVz* Command, TDataSet*& Cursor, bool& FreeOnEof) {
    if (OnExecuteCommand.Assigned()) {
        // The handler runs the command its own way; a handler that calls Execute itself
        // leaves the command's own account of whether it ran.
        Command->SetExecuted(true);
        return OnExecuteCommand(this, Command, Cursor, FreeOnEof);
    }
    return DefaultExecuteCommand(Command, Cursor, FreeOnEof);
}

// With a data connection the command runs itself. Without one the resolver gets the first chance,
// and the command's own Execute follows if the resolver declines.
int TCustomSQLDataDriverVz::DefaultExecuteCommand(TCustomSQLCommandVz* Command, TDataSet*& Cursor, bool& FreeOnEof) {
    if (HaveDataConnection()) return Command->Execute(Cursor, FreeOnEof);
    bool processed = false;
    int r = -1;
    if (TSQLDataDriverResolver* res = GetSQLDataDriverResolver())
        r = res->ExecuteCommand(this, Command, Cursor, FreeOnEof, processed);
    if (!processed) return Command->Execute(Cursor, FreeOnEof);
    // Command->Execute keeps the flag itself. The direct call to the resolver bypasses it, so the
    // flag has to be set here, or DoUpdateRecord would report a written record as not run.
    Command->SetExecuted(true);
    return r;
}

bool TCustomSQLDataDriverVz::ConnectionIsPostponed() {
    IConnectionProviderVz* p = GetConnectionProvider();
    return p && p->ConnectionIsPostponed();
}

void TCustomSQLDataDriverVz::AddPostponedActivationDataSet(TDataSet* ADataSet) {
    if (IConnectionProviderVz* p = GetConnectionProvider()) p->AddPostponedActivationDataSet(ADataSet);
}

// Keeps the auto-increment field out of inserts, since the server supplies its value. Updates are
// not restricted. The name has to match the AUTO_INCREMENT_FIELD entry in letter case too.
bool TCustomSQLDataDriverVz::CanUpdateField(TUpdateStatus UpdateStatus, const String& FieldName) const {
    return !(UpdateStatus == usInserted && FieldName == FSpecParams->Values(u"AUTO_INCREMENT_FIELD"_S));
}

void TCustomSQLDataDriverVz::AdjustDataStruct(TFields*, TMTDataStructVz* DataStruct) {
    const String name = FSpecParams->Values(u"AUTO_INCREMENT_FIELD"_S);
    if (name.isEmpty()) return;
    // The cast yields null for a missing field as well as for one that is not numeric, so a wrong
    // name in the entry is passed over silently.
    if (auto* f = dynamic_cast<TMTNumericDataFieldVz*>(DataStruct->FindField(name))) f->SetAutoIncrement(true);
}

// A provider dataset takes precedence over the select command. If the command gives no dataset,
// DataReader stays null and no error is raised here.
void TCustomSQLDataDriverVz::DefaultProduceDataReader(TDataSet*& DataReader, bool& FreeOnEof) {
    if (ProviderDataSet()) {
        TDataDriverVz::DefaultProduceDataReader(DataReader, FreeOnEof);
        return;
    }
    DataReader = nullptr;
    FreeOnEof = false;
    ExecuteCommand(FSelectCommand.get(), DataReader, FreeOnEof);
}

void TCustomSQLDataDriverVz::DefaultBuildDataStruct(TMTDataStructVz* DataStruct) {
    if (ReaderDataSet() || ProviderDataSet()) {
        TDataDriverVz::DefaultBuildDataStruct(DataStruct);
        return;
    }
    TDataSet* cursor = nullptr;
    bool freeOnEof = false;
    // Declared after the two variables it is given, so it is destroyed before them, also when an
    // exception leaves the method.
    TDataDriverCursorHolderVz guard(cursor, freeOnEof);
    // The select command really runs here, since the structure is read from the fields of its open
    // cursor.
    ExecuteCommand(FSelectCommand.get(), cursor, freeOnEof);
    if (!cursor) DatabaseError(QString::fromLatin1(SSelectNoDataSet), this);
    cursor->Open();
    DataStruct->BuildStructFromFields(cursor->Fields());
    cursor->Close();
}

// The driver's own setting wins, then the resolver's, then the built-in default.
// GenerateDynamicSQLCommand uses the result without a null test, so the default has to be an
// existing object.
TServerSpecOperationsVz* TCustomSQLDataDriverVz::EffectiveServerSpecOperations() const {
    if (FServerSpecOperations) return FServerSpecOperations;
    if (TSQLDataDriverResolver* r = GetSQLDataDriverResolver(); r && r->ServerSpecOperations)
        return r->ServerSpecOperations;
    return DefaultServerSpecOperations();
}

void TCustomSQLDataDriverVz::GenerateDynamicSQLCommand(TMemoryRecordVz* MemRecord, TCustomSQLCommandVz* Command) {
    EffectiveServerSpecOperations()->GenerateDynaSQLCommand(MemRecord, Command);
}

// Offers the record to the provider, then to the resolver, and returns at the first that reports
// it processed. Only operations set on this driver itself come next, not the ones
// EffectiveServerSpecOperations would fall back to. DoUpdateRecord is the last resort.
bool TCustomSQLDataDriverVz::DefaultUpdateRecord(TMemTableDataVz* MemTableData, TMemoryRecordVz* MemRec) {
    if (IConnectionProviderVz* p = GetConnectionProvider()) {
        bool processed = false;
        p->UpdateRecord(this, MemTableData, MemRec, processed);
        if (processed) return true;
    }
    if (TSQLDataDriverResolver* r = GetSQLDataDriverResolver()) {
        bool processed = false;
        r->UpdateRecord(this, MemTableData, MemRec, processed);
        if (processed) return true;
    }
    if (FServerSpecOperations) return FServerSpecOperations->UpdateRecord(this, MemTableData, MemRec);
    return DoUpdateRecord(MemTableData, MemRec);
}

bool TCustomSQLDataDriverVz::DoUpdateRecord(TMemTableDataVz* MemTableData, TMemoryRecordVz* MemRec) {
    if (ResolveToDataSet()) return TDataDriverVz::DefaultUpdateRecord(MemTableData, MemRec);
    const TUpdateStatus status = MemRec->UpdateStatus();
    TCustomSQLCommandVz* cmd = status == usModified   ? FUpdateCommand.get()
                               : status == usInserted ? FInsertCommand.get()
                               : status == usDeleted  ? FDeleteCommand.get()
                                                      : nullptr;
    // An unmodified record has no command to run, and false tells the caller that nothing was
    // written.
    if (!cmd) return false;
    const TDynaSQLOptionsVz& o = FDynaSQLParams->Options;
    if ((status == usModified && o.Contains(dsoDynamicSQLUpdateVz)) ||
        (status == usInserted && o.Contains(dsoDynamicSQLInsertVz)) ||
        (status == usDeleted && o.Contains(dsoDynamicSQLDeleteVz))) {
        // The statement is generated into the service command, so the texts set in the update,
        // insert and delete commands stay untouched. Its content is valid for this record only.
        GenerateDynamicSQLCommand(MemRec, FServiceCommand.get());
        // An update with nothing to set writes nothing and is done.
        if (FServiceCommand->CommandText().isEmpty()) return true;
        cmd = FServiceCommand.get();
    }
    const String what = QString::fromLatin1(StatusName(status));
    if (cmd->CommandText().trimmed().isEmpty()) DatabaseError(QString::fromLatin1(SNoCommandFor).arg(what), this);
    // Current values are asked for, yet parameters named OLD_ still get the oldest ones. In
    // "update t set ID = :ID where ID = :OLD_ID" a key changed from 7 to 8 is thus written as 8 to
    // the row found by 7.
    cmd->RefreshParams(MemRec, dvvValueVz);
    TDataSet* cursor = nullptr;
    bool freeOnEof = false;
    TDataDriverCursorHolderVz guard(cursor, freeOnEof);
    const int n = ExecuteCommand(cmd, cursor, freeOnEof);
    // This test cannot be left to the row count: a command that ran nowhere returns -1, which is
    // not 0 and would pass the next check as a success.
    if (!cmd->Executed()) DatabaseError(QString::fromLatin1(SNothingRan).arg(what), this);
    // Only an exact 0 means that no row matched. A negative count is let through.
    if (n == 0) DatabaseError(QString::fromLatin1(SNoRowTouched), this);
    // Runs while the holder still guards the cursor, because returned values may be read from it.
    GetBackUpdatedValues(MemRec, cmd, cursor);
    return true;
}

void TCustomSQLDataDriverVz::GetBackUpdatedValues(TMemoryRecordVz* MemRec, TCustomSQLCommandVz* Command,
                                                  TDataSet* ResDataSet) {
    if (OnGetBackUpdatedValues.Assigned()) OnGetBackUpdatedValues(this, MemRec, Command, ResDataSet);
    else DefaultGetUpdatedServerValues(MemRec, Command, ResDataSet);
}

// Asks the provider, the resolver and the driver's own operations in turn, stopping at the first
// that sets processed. If none does, nothing happens and no error is raised.
void TCustomSQLDataDriverVz::DefaultGetUpdatedServerValues(TMemoryRecordVz* MemRec, TCustomSQLCommandVz* Command,
                                                           TDataSet* ResDataSet) {
    bool processed = false;
    if (IConnectionProviderVz* p = GetConnectionProvider())
        p->GetBackUpdatedValues(this, MemRec, Command, ResDataSet, processed);
    if (!processed)
        if (TSQLDataDriverResolver* r = GetSQLDataDriverResolver())
            r->GetBackUpdatedValues(this, MemRec, Command, ResDataSet, processed);
    if (!processed && FServerSpecOperations) FServerSpecOperations->GetBackUpdatedValues(MemRec, Command, ResDataSet);
}

void TCustomSQLDataDriverVz::DefaultRefreshRecord(TMemoryRecordVz* MemRec) {
    if (ResolveToDataSet()) {
        TDataDriverVz::DefaultRefreshRecord(MemRec);
        return;
    }
    // The row is looked up by the oldest values, so a key edited locally but not yet saved still
    // finds its row on the server.
    FGetrecCommand->RefreshParams(MemRec, dvvOldestValue);
    TDataSet* cursor = nullptr;
    bool freeOnEof = false;
    TDataDriverCursorHolderVz guard(cursor, freeOnEof);
    ExecuteCommand(FGetrecCommand.get(), cursor, freeOnEof);
    // Tested before the record enters its edit state, so a row missing on the server leaves the
    // record as it was.
    if (!cursor || !cursor->Active() || cursor->IsEmpty()) throw Exception(QString::fromLatin1(SNoFreshRecord));
    MemRec->EditForRefresh();
    try {
        // The list starts empty and is emptied again on success and on failure, so no entry stays
        // behind once this cursor is gone.
        FDataToRecFields.clear();
        for (int i = 0; i < MemRec->DataStruct()->Count(); ++i)
            AssignFieldValue(MemRec->RecordsList()->MemTableData(), MemRec, i, dvvOldestValue, cursor);
        FDataToRecFields.clear();
    } catch (...) {
        FDataToRecFields.clear();
        // The edit state opened by EditForRefresh has to be closed on failure too, before the
        // error goes on to the caller.
        MemRec->Post();
        throw;
    }
    MemRec->Post();
}

// Copies field values of DataSet into the select command's parameters of the same names, as for a
// detail query that follows its master.
void TCustomSQLDataDriverVz::SetReaderParamsFromCursor(TDataSet* DataSet) {
    if (ProviderDataSet()) {
        TDataDriverVz::SetReaderParamsFromCursor(DataSet);
        return;
    }
    TParams* params = FSelectCommand->GetParams();
    if (!params || !DataSet) return;
    DataSet->FieldDefs()->Update();
    for (int i = 0; i < params->Count(); ++i) {
        TParam* p = params->Items(i);
        // FieldByName raises an error for a parameter without a matching field, whereas
        // RefreshReaderParamsFromCursor passes over such parameters.
        p->SetValue(DataSet->FieldByName(p->Name())->AsVariant());
    }
    FSelectCommand->SetParams(params);
}

// Changes no parameter in the select command's case: it only tells whether a field now differs
// from its parameter, stopping at the first difference. Without parameters or a dataset the answer
// is false.
bool TCustomSQLDataDriverVz::RefreshReaderParamsFromCursor(TDataSet* DataSet) {
    if (ProviderDataSet()) return TDataDriverVz::RefreshReaderParamsFromCursor(DataSet);
    TParams* params = FSelectCommand->GetParams();
    if (!params || !DataSet) return false;
    for (int i = 0; i < params->Count(); ++i) {
        TParam* p = params->Items(i);
        if (TField* f = DataSet->FindField(p->Name()); f && !VarEqualsVz(f->AsVariant(), p->Value())) return true;
    }
    return false;
}

// Translates the filter and stores the SQL and its parameters in the special macros. Qty > 5 gives
// WHERE ("Qty" > :FILTER_VALUE_1), or AND (("Qty" > :FILTER_VALUE_1)) for a text that already has
// a WHERE. If both flags are set, the WHERE form is used. A blank filter clears the value and the
// parameters together.
void TCustomSQLDataDriverVz::ApplyFilterText(const String& FilterText) {
    TSpecMacrosVz* m = FMacroVars->SpecMacros();
    if (FilterText.trimmed().isEmpty()) {
        m->FilterMacroValue.clear();
        m->FilterParams.clear();
        return;
    }
    // Collected in a local list, so a filter that is refused halfway leaves the stored SQL and its
    // parameters as they were, still matching each other.
    std::vector<TMacroParamVz> params;
    const String sql = FilterTextToSQL(FilterText, params, this, ConsumerDataSet());
    const TSpecMacrosUsagesVz& u = FMacroVars->SpecMacrosUsages;
    if (u.Contains(smuFilterAsWhereClauseVz)) m->FilterMacroValue = u"WHERE "_S + sql;
    else if (u.Contains(smuFilterWithANDPrecedingVz)) m->FilterMacroValue = u"AND ("_S + sql + u')';
    else return;
    // The value refers to these parameters by name, so the two must be replaced together.
    m->FilterParams = std::move(params);
}

// Checks and quotes each sort item: "Name DESC, Qty" becomes "Name" desc, "Qty" with both names in
// quotes. The result starts with ORDER BY, or with a comma when the text already has a sort list
// to extend.
void TCustomSQLDataDriverVz::ApplyOrderByText(const String& OrderByText) {
    TSpecMacrosVz* m = FMacroVars->SpecMacros();
    if (OrderByText.trimmed().isEmpty()) {
        m->SortOrderMacroValue.clear();
        return;
    }
    QStringList items;
    for (const String& part : OrderByText.split(u',')) {
        const QStringList words = part.simplified().split(u' ', Qt::SkipEmptyParts);
        // An item is a name with an optional direction. An empty one, as after a trailing comma,
        // and one with three or more words raise an error before the stored value changes.
        if (words.isEmpty() || words.size() > 2) DatabaseError(QString::fromLatin1(SBadIdentifier).arg(part), this);
        String item = QuotedSQLName(words[0], false, this);
        if (words.size() == 2) {
            const String dir = words[1].toLower();
            if (dir != u"asc"_S && dir != u"desc"_S) DatabaseError(QString::fromLatin1(SBadIdentifier).arg(part), this);
            item += u' ' + dir;
        }
        items << item;
    }
    const String text = items.join(u", "_S);
    const TSpecMacrosUsagesVz& u = FMacroVars->SpecMacrosUsages;
    if (u.Contains(smuSortOrderAsOrderByClauseVz)) m->SortOrderMacroValue = u"ORDER BY "_S + text;
    else if (u.Contains(smuSortOrderWithCommaPrecedingVz)) m->SortOrderMacroValue = u", "_S + text;
}

// ---- TBaseSQLDataDriverVz -----------------------------------------------------------------------

TCustomSQLCommandVz* TBaseSQLDataDriverVz::CreateCommand() { return New<TBaseSQLCommandVz>(this); }

// A handler here serves all commands of the driver, but it is reached only for parameters that no
// OnAssignParam of the command itself has taken over.
void TBaseSQLDataDriverVz::AssignCommandParam(TBaseSQLCommandVz* Command, TMemoryRecordVz* MemRecord,
                                              TDataValueVersionVz DataValueVersion, TParam* Param) {
    if (OnAssignCommandParam.Assigned()) OnAssignCommandParam(this, Command, MemRecord, DataValueVersion, Param);
    else DefaultAssignCommandParam(Command, MemRecord, DataValueVersion, Param);
}

void TBaseSQLDataDriverVz::DefaultAssignCommandParam(TBaseSQLCommandVz* Command, TMemoryRecordVz* MemRecord,
                                                     TDataValueVersionVz DataValueVersion, TParam* Param) {
    TMTDataStructVz* ds = MemRecord->DataStruct();
    // A copy, because CommandParamFieldIndex may switch it to the oldest version for an OLD_ name.
    TDataValueVersionVz version = DataValueVersion;
    const int fi = CommandParamFieldIndex(ds, Param->Name(), version);
    // A parameter that matches no field keeps the value it has, so constants set by hand survive
    // the refresh.
    if (fi < 0) return;
    // The type is set before the value, so that the value is given to a parameter already typed
    // like the field.
    if (Command->ParamCheck()) Param->SetDataType(ds->GetDataField(fi)->DataType());
    Param->SetValue(MemRecord->GetDataValue(fi, version));
}

void TBaseSQLDataDriverVz::DefaultGetUpdatedServerValues(TMemoryRecordVz* MemRec, TCustomSQLCommandVz* Command,
                                                         TDataSet* ResDataSet) {
    TCustomSQLDataDriverVz::DefaultGetUpdatedServerValues(MemRec, Command, ResDataSet);
    TMTDataStructVz* ds = MemRec->DataStruct();
    // Values are gathered first, so a record for which the server returned nothing is not put into
    // edit state at all. Where a field occurs both as an output parameter and in the result set,
    // the latter is written last and stays.
    std::vector<std::pair<int, Variant>> values;
    if (TParams* params = Command->GetParams())
        for (int i = 0; i < params->Count(); ++i) {
            TParam* p = params->Items(i);
            const TParamType t = p->ParamType();
            // Input parameters only carry what the record sent, so they are not copied back.
            if (t != ptOutput && t != ptInputOutput && t != ptResult) continue;
            if (const int fi = ds->FieldIndex(p->Name()); fi >= 0) values.emplace_back(fi, p->Value());
        }
    if (ResDataSet && ResDataSet->Active() && !ResDataSet->IsEmpty())
        for (TField* f : *ResDataSet->Fields())
            if (const int fi = ds->FieldIndex(f->FieldName()); fi >= 0) values.emplace_back(fi, f->AsVariant());
    if (values.empty()) return;
    MemRec->Edit();
    for (const auto& [fi, v] : values) MemRec->SetDataValue(fi, dvvValueVz, v);
    MemRec->Post();
}

// ---- TSQLDataDriverVz ---------------------------------------------------------------------------

TCustomSQLCommandVz* TSQLDataDriverVz::CreateSelectCommand() { return New<TSQLCommandVz>(this); }
TCustomSQLCommandVz* TSQLDataDriverVz::CreateUpdateCommand() { return New<TSQLCommandVz>(this); }
TCustomSQLCommandVz* TSQLDataDriverVz::CreateInsertCommand() { return New<TSQLCommandVz>(this); }
TCustomSQLCommandVz* TSQLDataDriverVz::CreateDeleteCommand() { return New<TSQLCommandVz>(this); }
TCustomSQLCommandVz* TSQLDataDriverVz::CreateGetrecCommand() { return New<TSQLCommandVz>(this); }

void TSQLDataDriverVz::SetConnectionProvider(TConnectionProviderVz* Value) { FConnectionProvider = Value; }

TSQLDataDriverVz::TSQLDataDriverVz(TComponent* AOwner) : TBaseSQLDataDriverVz(AOwner) {}

TSQLDataDriverVz::~TSQLDataDriverVz() {
    // Freed while it applies (by a handler of the apply): what it wrote is not kept.
    FProviderApply.End(false);
}

// The transaction is where the writes go: the provider dataset's connection when resolving to
// it, else the connection provider's (of any kind).
void TSQLDataDriverVz::BeginApplyUpdates() {
    if (ResolveToDataSet() && ProviderDataSet()) TBaseSQLDataDriverVz::BeginApplyUpdates();
    else FProviderApply.Begin(FConnectionProvider, this);
}

// Both parts are ended whichever of them was begun, so each has to accept an End without a Begin
// of its own. The provider's part is ended first.
void TSQLDataDriverVz::EndApplyUpdates(bool Commit) {
    FProviderApply.End(Commit);
    TBaseSQLDataDriverVz::EndApplyUpdates(Commit);
}

void TSQLDataDriverVz::BeginRecordUpdate() {
    FProviderApply.BeginRecord();
    TBaseSQLDataDriverVz::BeginRecordUpdate();
}

// Success reports the outcome of a single record, separately from the Commit that later ends the
// whole apply.
void TSQLDataDriverVz::EndRecordUpdate(bool Success) {
    FProviderApply.EndRecord(Success);
    TBaseSQLDataDriverVz::EndRecordUpdate(Success);
}

// Out of line: each class's vtable and typeinfo have their home in this library.
TSQLCommandVz::~TSQLCommandVz() = default;

#include "app/dirstore.h"

#include "app/datamodule.h"
#include "app/daycell.h"
#include "app/recorddelete.h"
#include "app/recordsave.h"
#include "app/sqlrun.h"
#include "platform/rtl/sysutils.h"

#include <cmath>

namespace {

TADOConnection* Db() { return DataModule6->ADO_DB; }

// An update of a row that another client deleted since the list was read changes nothing: the
// save must not pass for done (the caller's transaction scope rolls back what it wrote).
void CheckUpdated(int Rows) {
    if (Rows == 0) throw Exception(RecordGoneMessage);
}

// Locks row Id of Table against the saves that name it (they take a key-share lock on it) until the
// delete's transaction ends. A row already gone is no error: the delete then deletes nothing.
void LockRowForDelete(const String& Table, int Id) {
    SqlSelectValue(Db(), QStringLiteral("select 1 from ") + Table + QStringLiteral(" where id=:id for update"),
                   {{QStringLiteral("id"), Id}});
}

// Upper case by the locale-aware rules, as the duplicate checks compare names.
String Upper(const String& Text) { return Text.toUpper(); }

// Whether another row holds what is about to be stored. Runs inside the write's transaction,
// after the lock named LockName is taken, so a second client storing the same value waits for the
// first one's commit and then finds its row; nothing is asked of the user in between.
bool TakenUnderLock(TADOConnection* Connection, const String& LockName, const String& CountSql,
                    const TSqlValues& Values) {
    LockForTransaction(Connection, LockName);
    return SqlSelectValue(Connection, CountSql, Values).AsInteger() > 0;
}

// As RowStoredAsRead, for a save: a row another client changed raises
// Exception(RecordChangedMessage).
void CheckRowAsRead(TADOConnection* Connection, const String& Table, int Id, const TRowAsRead& AsRead) {
    if (!RowStoredAsRead(Connection, Table, Id, AsRead)) throw Exception(RecordChangedMessage);
}

// As RowStoredAsRead, for a delete (its row locked already): a row another client changed raises
// Exception(RecordChangedNotDeletedMessage), and the caller's scope rolls back.
void CheckDeletedAsRead(const String& Table, int Id, const TRowAsRead* AsRead) {
    if (AsRead && !RowStoredAsRead(Db(), Table, Id, *AsRead)) throw Exception(RecordChangedNotDeletedMessage);
}

}  // namespace

bool RowStoredAsRead(TADOConnection* Connection, const String& Table, int Id, const TRowAsRead& AsRead) {
    if (AsRead.empty()) return true;
    QStringList columns;
    for (const TColumnAsRead& c : AsRead) columns << c.Column;
    const std::vector<Variant> stored = SqlSelectRow(
        Connection,
        QStringLiteral("select %1 from %2 where id=:id for no key update").arg(columns.join(QStringLiteral(", ")), Table),
        {{QStringLiteral("id"), Id}});
    if (stored.size() != AsRead.size()) return true;
    auto isNull = [](const Variant& V) { return VarIsNull(V) || VarIsEmpty(V); };
    for (size_t i = 0; i < AsRead.size(); ++i) {
        const Variant& was = AsRead[i].Value;
        const Variant& now = stored[i];
        bool same = isNull(was) == isNull(now);
        if (same && !isNull(was))
            same = AsRead[i].Number ? std::fabs(was.AsDouble() - now.AsDouble()) < 1e-9 : was.AsString() == now.AsString();
        if (!same) return false;
    }
    return true;
}

// ---- operation kinds ---------------------------------------------------------------------------

bool SaveOperationKind(TADOConnection* Connection, int Id, const String& Name, const TRowAsRead* AsRead) {
    CheckStoredText(Connection, QStringLiteral("accounts_dep.vid_oper"), QStringLiteral("vid"), QStringLiteral("Операция"),
                    Name);
    TTransactionScope transaction(Connection);
    if (Id != 0 && AsRead) CheckRowAsRead(Connection, QStringLiteral("accounts_dep.vid_oper"), Id, *AsRead);
    if (TakenUnderLock(Connection, QStringLiteral("accounts_dep.vid_oper|") + Upper(Name),
                       QStringLiteral("select count(*) as cnt from accounts_dep.vid_oper where upper(vid)=:vid and id<>:id"),
                       {{QStringLiteral("vid"), Upper(Name)}, {QStringLiteral("id"), Id}}))
        return false;
    if (Id == 0)
        SqlExecute(Connection, QStringLiteral("insert into accounts_dep.vid_oper(vid) values (:vid)"),
                   {{QStringLiteral("vid"), Name}});
    else
        CheckUpdated(SqlExecute(Connection, QStringLiteral("update accounts_dep.vid_oper set vid=:vid where id=:id"),
                                {{QStringLiteral("vid"), Name}, {QStringLiteral("id"), Id}}));
    transaction.Commit();
    return true;
}

bool DeleteOperationKind(int Id, const TRowAsRead* AsRead) {
    TTransactionScope transaction(Db());
    // as a product's delete: no operation is saved naming the kind while its uses are counted
    LockRowForDelete(QStringLiteral("accounts_dep.vid_oper"), Id);
    CheckDeletedAsRead(QStringLiteral("accounts_dep.vid_oper"), Id, AsRead);
    // the operations priced for the kind would lose it, and their production records every list
    if (SqlSelectValue(Db(), QStringLiteral("select count(*) from accounts_dep.oper where vid=:id"),
                       {{QStringLiteral("id"), Id}})
            .AsInteger() > 0)
        return false;
    SqlExecute(Db(), QStringLiteral("delete from accounts_dep.vid_oper where id=:id"), {{QStringLiteral("id"), Id}});
    transaction.Commit();
    return true;
}

// ---- products ----------------------------------------------------------------------------------

bool SaveProduct(TADOConnection* Connection, int Id, const String& Mark, double Massa, const Variant& GroupId,
                 const TRowAsRead* AsRead) {
    CheckStoredText(Connection, QStringLiteral("cmn_gds_and_srv.gds_and_srv"), QStringLiteral("s_caption"),
                    QStringLiteral("Марка изделия"), Mark);
    TTransactionScope transaction(Connection);
    if (Id != 0 && AsRead) CheckRowAsRead(Connection, QStringLiteral("cmn_gds_and_srv.gds_and_srv"), Id, *AsRead);
    if (TakenUnderLock(Connection, QStringLiteral("cmn_gds_and_srv.gds_and_srv|") + Upper(Mark),
                       QStringLiteral("select count(*) as cnt from accounts_dep.izdel where upper(marka)=:marka and id<>:id"),
                       {{QStringLiteral("marka"), Upper(Mark)}, {QStringLiteral("id"), Id}}))
        return false;
    // a group's delete locks its row before it counts the group's products
    if (!VarIsNull(GroupId) && !VarIsEmpty(GroupId) &&
        VarIsNull(SqlSelectValue(Connection,
                                 QStringLiteral("select 1 from cmn_classifier.item where id=:grp for key share"),
                                 {{QStringLiteral("grp"), GroupId}}, {{QStringLiteral("grp"), ftInteger}})))
        throw Exception(ProductGroupGoneMessage);
    TSqlValues values{{QStringLiteral("marka"), Mark}, {QStringLiteral("massa"), Massa}, {QStringLiteral("grp"), GroupId}};
    const TSqlTypes types{{QStringLiteral("massa"), ftFloat}, {QStringLiteral("grp"), ftInteger}};
    if (Id == 0) {
        SqlExecute(Connection,
                   QStringLiteral("INSERT INTO cmn_gds_and_srv.gds_and_srv(s_caption, s_description, id_msm_bs, massa, "
                                  "id_class_item)VALUES(:marka, '', 6, :massa, :grp)"),
                   values, types);
    } else {
        values.push_back({QStringLiteral("id"), Id});
        CheckUpdated(SqlExecute(Connection,
                                QStringLiteral("UPDATE cmn_gds_and_srv.gds_and_srv SET s_caption=:marka, "
                                               "s_description='', id_msm_bs=6, massa=:massa, id_class_item=:grp "
                                               "where id=:id"),
                                values, types));
    }
    transaction.Commit();
    return true;
}

TProductUse ProductUse(int Id) {
    TProductUse use;
    // Every record counts: one left out here would be left behind by the product's delete, a
    // record of a product that no longer exists.
    use.Records = SqlSelectValue(Db(), QStringLiteral("select count(*) as cnt from accounts_dep.smena s where s.i_id =:id_ii"),
                                 {{QStringLiteral("id_ii"), Id}})
                      .AsInteger();
    use.Operations = SqlSelectValue(Db(), QStringLiteral("select count(*) as cnt from accounts_dep.oper o where o.i_id =:id_ii"),
                                    {{QStringLiteral("id_ii"), Id}})
                         .AsInteger();
    return use;
}

bool DeleteProductParts(int Id, bool Operations, bool Records, bool Product,
                        const std::function<void(int Done, int Total)>& Progress, int* OperationsKept,
                        const TRowAsRead* AsRead) {
    if (OperationsKept) *OperationsKept = 0;
    TTransactionScope transaction(Db());
    const TSqlValues id{{QStringLiteral("id"), Id}};
    // A record is saved under a key-share lock on the product it names (LockRecordReferences of
    // app/recordsave.h). Holding the product's row from here on, every record saved before is
    // committed and seen by the statements below, and every later save waits and then finds the
    // product gone.
    LockRowForDelete(QStringLiteral("cmn_gds_and_srv.gds_and_srv"), Id);
    CheckDeletedAsRead(QStringLiteral("cmn_gds_and_srv.gds_and_srv"), Id, AsRead);
    // The product goes without records only when it still has none: one another client wrote since
    // they were counted would be left naming a product that no longer exists.
    if (Product && !Records && ProductUse(Id).Records > 0) return false;  // the scope rolls back
    if (Operations && Records) {
        SqlExecute(Db(), QStringLiteral("delete from accounts_dep.oper o where o.i_id =:id"), id);
    } else if (Operations) {
        // the records stay, and with them the operations they were made on
        SqlExecute(Db(),
                   QStringLiteral("delete from accounts_dep.oper o where o.i_id =:id and not exists "
                                  "(select 1 from accounts_dep.smena s where s.o_id = o.id)"),
                   id);
        if (OperationsKept)
            *OperationsKept =
                SqlSelectValue(Db(), QStringLiteral("select count(*) from accounts_dep.oper o where o.i_id =:id"), id)
                    .AsInteger();
    }
    if (Records) {
        // the records' helper rows and the day cells they filled go with them
        SqlExecute(Db(),
                   QStringLiteral("delete from accounts_dep.person_temp where id_smena in "
                                  "(select s.id from accounts_dep.smena s where s.i_id =:id)"),
                   id);
        TOwned<TADOQuery> q(New<TADOQuery>(nullptr));
        std::vector<TProductionCell> cells;
        q->SetConnection(Db());
        q->SQL()->SetText(QStringLiteral(
            "delete from accounts_dep.smena s where s.i_id =:id returning s.w_id, s.smena, s.\"data\""));
        BindSqlValues(q->Parameters(), id);
        q->Open();
        for (q->First(); !q->Eof(); q->Next()) {
            const Variant w = q->Fields()->Fields(0)->AsVariant();
            const Variant s = q->Fields()->Fields(1)->AsVariant();
            const Variant d = q->Fields()->Fields(2)->AsVariant();
            if (!VarIsNull(w) && !VarIsNull(s) && !VarIsNull(d))
                cells.push_back({w.AsInteger(), s.AsInteger(), VarToDateTime(d)});
        }
        q->Close();
        // tens of thousands of records: their cells are summed again a batch of month rows at a time
        RecomputeProductionDayCells(Db(), std::move(cells), Progress);
    }
    if (Product) SqlExecute(Db(), QStringLiteral("delete from cmn_gds_and_srv.gds_and_srv  where id=:id"), id);
    transaction.Commit();
    return true;
}

// ---- nomenclature groups -----------------------------------------------------------------------

void SaveGroup(int Id, const String& Caption, bool Excluded, const TRowAsRead* AsRead) {
    CheckStoredText(Db(), QStringLiteral("cmn_classifier.item"), QStringLiteral("s_caption"), QStringLiteral("Наименование"),
                    Caption);
    TTransactionScope transaction(Db());
    if (Id != 0 && AsRead) CheckRowAsRead(Db(), QStringLiteral("cmn_classifier.item"), Id, *AsRead);
    TSqlValues values{{QStringLiteral("cap"), Caption}, {QStringLiteral("excl"), Excluded ? 1 : 0}};
    if (Id == 0) {
        SqlExecute(Db(), QStringLiteral("INSERT INTO cmn_classifier.item(s_caption, b_excluded) VALUES(:cap, :excl)"),
                   values);
    } else {
        values.push_back({QStringLiteral("id"), Id});
        CheckUpdated(SqlExecute(
            Db(), QStringLiteral("UPDATE cmn_classifier.item SET s_caption=:cap, b_excluded=:excl where id=:id"), values));
    }
    transaction.Commit();
}

TGroupUse GroupUse(int Id) {
    const std::vector<Variant> row = SqlSelectRow(
        Db(),
        QStringLiteral("select (select count(gds.*) cnt_gds from cmn_gds_and_srv.gds_and_srv gds where "
                       "gds.id_class_item = :id_nom3),\n"
                       "(select count(f.*) cnt_f from accounts_dep.fatigue f where f.id_nom = :id_nom1),\n"
                       "(select count(s.*) cnt_s from accounts_dep.smena s,cmn_gds_and_srv.gds_and_srv gds where "
                       "gds.id = s.i_id and gds.id_class_item = :id_nom2)"),
        {{QStringLiteral("id_nom1"), Id}, {QStringLiteral("id_nom2"), Id}, {QStringLiteral("id_nom3"), Id}});
    TGroupUse use;
    if (row.size() == 3) {
        use.Products = row[0].AsInteger();
        use.Auxiliary = row[1].AsInteger();
        use.Records = row[2].AsInteger();
    }
    return use;
}

TGroupUse DeleteGroup(int Id, const TRowAsRead* AsRead) {
    TTransactionScope transaction(Db());
    LockRowForDelete(QStringLiteral("cmn_classifier.item"), Id);
    CheckDeletedAsRead(QStringLiteral("cmn_classifier.item"), Id, AsRead);
    const TGroupUse use = GroupUse(Id);
    if (GroupUsed(use)) return use;  // the scope rolls back
    SqlExecute(Db(), QStringLiteral("DELETE FROM cmn_classifier.item WHERE id=:id"), {{QStringLiteral("id"), Id}});
    transaction.Commit();
    return use;
}

// ---- operations --------------------------------------------------------------------------------

bool SaveOperation(TADOConnection* Connection, int Id, int KindId, int Naimen, int ProductId,
                   const TRowAsRead* AsRead) {
    TTransactionScope transaction(Connection);
    if (Id != 0 && AsRead) CheckRowAsRead(Connection, QStringLiteral("accounts_dep.oper"), Id, *AsRead);
    // the deletes of products and kinds lock their row before they count what names it
    const std::vector<Variant> found = SqlSelectRow(
        Connection,
        QStringLiteral("select (select 1 from cmn_gds_and_srv.gds_and_srv where id=:i_id for key share), "
                       "(select 1 from accounts_dep.vid_oper where id=:vid for key share)"),
        {{QStringLiteral("i_id"), ProductId}, {QStringLiteral("vid"), KindId}});
    if (found.size() < 2 || VarIsNull(found[0])) throw Exception(OperationProductGoneMessage);
    if (VarIsNull(found[1])) throw Exception(OperationKindGoneMessage);
    TSqlValues values{{QStringLiteral("vid"), KindId}, {QStringLiteral("naimen"), Naimen}, {QStringLiteral("i_id"), ProductId}};
    const TSqlTypes types{{QStringLiteral("naimen"), ftSmallint}};
    TSqlValues check = values;
    check.push_back({QStringLiteral("id"), Id});
    if (TakenUnderLock(Connection, QStringLiteral("accounts_dep.oper|vid=%1|naimen=%2|i_id=%3").arg(KindId).arg(Naimen).arg(ProductId),
                       QStringLiteral("select count(*) as cnt from accounts_dep.OPER where vid=:vid and naimen=:naimen "
                                      "and i_id=:i_id and id<>:id"),
                       check))
        return false;
    if (Id != 0) values.push_back({QStringLiteral("id"), Id});
    if (Id == 0)
        SqlExecute(Connection,
                   QStringLiteral("insert into accounts_dep.oper(vid, naimen, i_id, cena_new)values (:vid, :naimen, :i_id, 0)"),
                   values, types);
    else
        CheckUpdated(SqlExecute(
            Connection, QStringLiteral("update accounts_dep.oper set vid=:vid, naimen=:naimen,  i_id=:i_id where id=:id"),
            values, types));
    transaction.Commit();
    return true;
}

bool DeleteOperation(int Id, const TRowAsRead* AsRead) {
    TTransactionScope transaction(Db());
    // as a product's delete: no record is saved naming the operation while it is counted
    LockRowForDelete(QStringLiteral("accounts_dep.oper"), Id);
    CheckDeletedAsRead(QStringLiteral("accounts_dep.oper"), Id, AsRead);
    // production records of the operation would vanish from every list
    if (SqlSelectValue(Db(), QStringLiteral("select count(*) from accounts_dep.smena where o_id=:id"),
                       {{QStringLiteral("id"), Id}})
            .AsInteger() > 0)
        return false;
    TADOCommand* del = DataModule6->Oper_del;
    del->Parameters()->ParamByName(QStringLiteral("id"))->SetValue(Id);
    int rows = 0;
    del->Execute(rows);
    transaction.Commit();
    return true;
}

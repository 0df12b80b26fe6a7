#include "app/helperpay.h"

#include "app/cards.h"
#include "app/datamodule.h"
#include "app/daycell.h"
#include "app/form1.h"
#include "app/form11.h"
#include "app/lists.h"
#include "app/pickers.h"
#include "app/recordsave.h"
#include "app/sqlrun.h"
#include "app/startup.h"
#include "platform/gui/dialogs.h"
#include "platform/rtl/dateutils.h"
#include "platform/rtl/rtlmath.h"
#include "platform/rtl/sysutils.h"

#include <cmath>
#include <set>
#include <utility>

double HelperFactor(int Kind) { return Kind == 1 ? 1.2 : 0.7; }

double HelperRate(int Kind, double Price, int Quantity, int Defects, int Hours) {
    return RoundTo(HelperFactor(Kind) * Price * (Quantity - Defects) / Hours, -2);
}

int AddHelper(TADOConnection* Connection, int RecordKey, int PersonId, double Rate, int Hours) {
    TTransactionScope transaction(Connection);
    const int id =
        SqlSelectValue(Connection,
                       QStringLiteral("insert into accounts_dep.person_temp(id_smena, id_person, f_count, f_time) "
                                      "values(:id_smena, :id_person, :f_count, :f_time) returning id"),
                       {{QStringLiteral("id_smena"), RecordKey},
                        {QStringLiteral("id_person"), PersonId},
                        {QStringLiteral("f_count"), Rate},
                        {QStringLiteral("f_time"), Hours}},
                       {{QStringLiteral("f_count"), ftFloat}})
            .AsInteger();
    try {
        transaction.Commit();
    } catch (EOutcomeUnknown& E) {
        // the helper's key, for the card that removes him with its other helpers if he was made
        E.SetRowId(id);
        throw;
    }
    return id;
}

void RemoveHelper(TADOConnection* Connection, int TempId) {
    SqlExecute(Connection, QStringLiteral("DELETE FROM accounts_dep.person_temp WHERE id=:id"),
               {{QStringLiteral("id"), TempId}});
}

namespace {

// The row keys of a list of collected helpers as one parameter ("3,5,8"), and the condition that
// keeps a statement to them (empty without a list: every helper of the key).
String HelperKeys(const std::vector<int>& Keys) {
    QStringList text;
    for (const int k : Keys) text << QString::number(k);
    return text.join(u',');
}
String OnlyShown(const std::vector<int>* Shown, const String& Column) {
    return Shown ? QStringLiteral(" and ") + Column + QStringLiteral(" = any(string_to_array(:shown, ',')::int[])")
                 : String();
}
void AddShown(TSqlValues& Values, const std::vector<int>* Shown) {
    if (Shown) Values.push_back({QStringLiteral("shown"), HelperKeys(*Shown)});
}

}  // namespace

void DropHelpers(TADOConnection* Connection, int RecordKey, const std::vector<int>* Shown) {
    if (Shown && Shown->empty()) return;
    TSqlValues values{{QStringLiteral("id_smena"), RecordKey}};
    AddShown(values, Shown);
    SqlExecute(Connection,
               QStringLiteral("DELETE FROM accounts_dep.person_temp WHERE id_smena=:id_smena") +
                   OnlyShown(Shown, QStringLiteral("id")),
               values);
}

THelperSaveResult SaveHelpers(TADOConnection* Connection, const THelperRecord& Rec, const std::vector<int>* Shown,
                              const TProductionRecord* AsSaved) {
    THelperSaveResult result;
    if (Shown && Shown->empty()) {  // an empty list writes nothing
        result.Saved = true;
        return result;
    }
    TTransactionScope transaction(Connection);
    // The record the helpers are paid on stays until they are written (its delete and its edit
    // wait), or they are refused: rows of a record deleted meanwhile would be paid on nothing, and
    // rates derived from earnings another client changed since the card's save on earnings the
    // record no longer has.
    const std::vector<Variant> record = SqlSelectRow(
        Connection,
        QStringLiteral("select ") + StoredRecordColumns + QStringLiteral(" from accounts_dep.smena where id=:id for key share"),
        {{QStringLiteral("id"), Rec.RecordKey}});
    if (record.empty()) {
        result.Refusal = RecordGoneMessage;
        return result;
    }
    if (AsSaved && !StoredAsRead(record, *AsSaved)) {
        result.Refusal = HelperRecordChangedMessage;
        return result;
    }
    // The helpers the list shows are held until they are written: one another card of the same key
    // removed or wrote meanwhile refuses the save, so that the list is not taken for what was paid.
    if (Shown) {
        TSqlValues values{{QStringLiteral("id_smena"), Rec.RecordKey}};
        AddShown(values, Shown);
        const std::vector<Variant> held = SqlSelectRow(
            Connection,
            QStringLiteral("select count(*) from (select pt.id from accounts_dep.person_temp pt "
                           "where pt.id_smena=:id_smena") +
                OnlyShown(Shown, QStringLiteral("pt.id")) + QStringLiteral(" for update) held"),
            values);
        const size_t distinct = std::set<int>(Shown->begin(), Shown->end()).size();
        if (held.empty() || held[0].AsInteger() != static_cast<int>(distinct)) {
            result.Refusal = RecordChangedMessage;
            return result;
        }
    }
    // the rows name the record's product: it stays until they are written, or they are refused
    TRecordReferences named;
    named.ProductId = Rec.ProductId;
    result.Refusal = LockRecordReferences(Connection, named);
    if (!result.Refusal.isEmpty()) return result;
    // Each helper's hours with those his records already hold on the record's date and shift stay
    // within a shift, checked under the lock the record card's save takes (in the order of the
    // helpers' ids): one helper over it refuses the whole save, and nothing is written.
    TOwned<TADOQuery> helpers(New<TADOQuery>(nullptr));
    helpers->SetConnection(Connection);
    helpers->SQL()->SetText(QStringLiteral(
        "select pt.id_person, max(p.fio) as fio, sum(pt.f_time) as hours from accounts_dep.person_temp pt "
        "left join accounts_dep.person p on p.id=pt.id_person where pt.id_smena=:id_smena") +
        OnlyShown(Shown, QStringLiteral("pt.id")) + QStringLiteral(" group by pt.id_person order by pt.id_person"));
    helpers->Parameters()->ParamByName(QStringLiteral("id_smena"))->SetValue(Rec.RecordKey);
    if (Shown) helpers->Parameters()->ParamByName(QStringLiteral("shown"))->SetValue(HelperKeys(*Shown));
    helpers->Open();
    for (helpers->First(); !helpers->Eof(); helpers->Next()) {
        const int person = helpers->FieldByName(QStringLiteral("id_person"))->AsInteger();
        // a helper whose worker another client deleted since the pick is paid on nobody: refused
        TRecordReferences worker;
        worker.WorkerId = person;
        if (person == 0 || !LockRecordReferences(Connection, worker).isEmpty()) {
            result.Refusal = HelperWorkerGoneMessage;
            return result;  // the scope rolls back: nothing was written
        }
        LockForTransaction(Connection, ShiftHoursLockName(person, Rec.Date, Rec.Shift));
    }
    for (helpers->First(); !helpers->Eof(); helpers->Next()) {
        const int person = helpers->FieldByName(QStringLiteral("id_person"))->AsInteger();
        const double hours = helpers->FieldByName(QStringLiteral("hours"))->AsFloat();
        const int others = ShiftHours(Connection, person, Rec.Date, Rec.Shift);
        if (others + hours > MaxShiftHours) {
            result.Refusal = Trim(helpers->FieldByName(QStringLiteral("fio"))->AsString()) + QStringLiteral(": ") +
                             ShiftHoursMessage(others, static_cast<int>(std::ceil(others + hours)));
            return result;  // the scope rolls back: nothing was written
        }
    }
    helpers->Close();
    // the collected rows are taken and written in one statement: a helper collected meanwhile by
    // another card of the same key is either moved whole or stays collected
    // The helpers written are answered, so that their day cells are summed again as any record's:
    // a helper's hours stand in his timesheet from the save, as a rebuild would put them.
    TSqlValues values{{QStringLiteral("id_smena"), Rec.RecordKey},
                      {QStringLiteral("i_id"), Rec.ProductId},
                      {QStringLiteral("data"), VarFromDateTime(DateOf(Rec.Date))},
                      {QStringLiteral("smena"), Rec.Shift},
                      {QStringLiteral("color"), Rec.Colour},
                      {QStringLiteral("vvod"), VarFromDateTime(DateOf(Rec.Today))},
                      {QStringLiteral("id_doc"), Rec.DocId},
                      {QStringLiteral("id_doc_item"), Rec.DocItemId},
                      {QStringLiteral("qty_use"), Rec.QtyUse},
                      {QStringLiteral("gds_use"), Rec.GdsUse},
                      {QStringLiteral("cons_use"), Rec.ConsUse}};
    AddShown(values, Shown);
    const std::vector<Variant> written = SqlSelectRow(
        Connection,
        QStringLiteral("with moved as (delete from accounts_dep.person_temp where id_smena=:id_smena") +
            OnlyShown(Shown, QStringLiteral("id")) +
            QStringLiteral(
            " returning id, id_person, f_count, f_time), "
            "ins as (insert into accounts_dep.SMENA(w_id, i_id, o_id, cena, kol_vo, brak, data, smena, color, time, vvod,ok, "
            "prize, id_doc, id_doc_item, f_gds_qty_use, id_gds_use, id_cons_use) "
            "select id_person, :i_id, 7779, f_time*f_count, 1, 0, :data, :smena, :color, f_time, :vvod, 'no', 0, "
            ":id_doc, :id_doc_item, :qty_use, :gds_use, :cons_use from moved order by id returning w_id) "
            "select count(*), coalesce(string_agg(distinct w_id::text, ','), '') from ins"),
        values,
        {{QStringLiteral("vvod"), ftDateTime}, {QStringLiteral("qty_use"), ftFloat}});
    const int rows = written.empty() ? 0 : written[0].AsInteger();
    std::vector<TDayCell> cells;
    if (written.size() > 1)
        for (const String& w : VarToStr(written[1]).split(u',', Qt::SkipEmptyParts))
            cells.push_back(ProductionDayCell(w.toInt(), Rec.Shift, Rec.Date));
    if (!cells.empty()) RecomputeDayCells(Connection, std::move(cells));
    transaction.Commit();
    result.Saved = true;
    result.Rows = rows;
    return result;
}

// ---- the record card's helper section ----------------------------------------------------------

namespace {

int CardInt(const String& Text) { return StrToIntDef(Trim(Text), 0); }

void ReopenHelpers(TForm11* Card) {
    Card->person->Close();
    Card->person->Parameters()->ParamByName(QStringLiteral("s_id"))->SetValue(Card->RecordKey);
    Card->person->Open();
}

// The row keys of the helpers the list shows (none when it is not open); the cursor stays.
std::vector<int> ShownHelpers(TADOQuery* List) {
    std::vector<int> keys;
    if (!List->Active()) return keys;
    const int at = List->RecNo();
    List->DisableControls();
    for (List->First(); !List->Eof(); List->Next())
        keys.push_back(List->FieldByName(QStringLiteral("pt_id"))->AsInteger());
    if (at > 0) List->SetRecNo(at);
    List->EnableControls();
    return keys;
}

// The list read again after a helper was added or removed: the change stands whether or not it
// can be, and the box says so.
void ReopenHelpersAfter(TForm11* Card, const String& Written) {
    try {
        ReopenHelpers(Card);
    } catch (const Exception& E) {
        ReportListNotReadAgain(E, Written, ListReadAtNextCommandMessage);
    }
}

// The workers list's helper pick: asks the chosen worker's hours; the pick stands when the
// dialog is confirmed.
bool AskHelperHours(TForm11* Card, int Id, const String& Name) {
    if (!Form132) return false;
    Form132->Label1->SetCaption(Name);
    Form132->Edit1->SetText(String());
    if (Form132->ShowModal() != mrOk) return false;
    Card->HelperId = Id;
    Card->HelperHours = Form132->Hours();
    return true;
}

}  // namespace

void TForm11::CheckBox1Click(TObject*) {
    const bool on = CheckBox1->Checked();
    for (TControl* c : std::initializer_list<TControl*>{RadioGroup1, Button5, Button6, Button7, DBGrid1})
        c->SetEnabled(on);
}

void TForm11::Button5Click(TObject*) {
    const int hours = CardInt(Edit6->Text());
    if (hours <= 0) {
        // no hourly earnings to derive a rate from: refused before a worker is picked
        MessageBox(Handle(), HelperNoRecordHoursMessage, QStringLiteral("Ошибка"), MB_OK | MB_ICONERROR);
        return;
    }
    if (Form5->ShowPicker(pmHelper, [this](int Id, const String& Name, TDataSet*) {
            return AskHelperHours(this, Id, Name);
        }) != 1)
        return;
    const int kind = RadioGroup1->ItemIndex() == 1 ? 1 : 0;
    const int quantity = CardInt(Edit3->Text());
    const int defects = CardInt(Edit4->Text());
    HelperRate = ::HelperRate(kind, Price, quantity, defects, hours);
    try {
        HelpersAdded.push_back(
            AddHelper(DataModule6->ADO_DB, RecordKey, HelperId, HelperRate, static_cast<int>(HelperHours)));
    } catch (const EOutcomeUnknown& E) {
        // The server may have made the helper or not: the box says so, without a line saying that
        // nothing was saved. Made, he is the card's as any helper it added (he goes with the card
        // unless paid), and the list, which may no longer show what the server holds, is read
        // again before a helper is paid or removed.
        if (E.RowId() != 0) HelpersAdded.push_back(E.RowId());
        HelperXid = E.Xid();
        person->Close();
        ReportActionError(E);
        return;
    } catch (const Exception& E) {
        // the card's own line, then what became of the action (the library's text goes to the log);
        // nothing was added, so the list shows what the server holds as it is
        ReportActionError(E, HelperNotSavedMessage);
        return;
    }
    ReopenHelpersAfter(this, HelperAddedText);
}

void TForm11::Button7Click(TObject*) {
    // a list that could not be read again after a change is shown first: no helper the user has
    // not seen is removed, and the button does not stay without effect
    if (!person->Active()) {
        ReopenHelpers(this);
        return;
    }
    if (person->IsEmpty()) return;
    if (MessageBox(Handle(), QStringLiteral("Удалить позицию из списка?"), QStringLiteral("Удаление"),
                   MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    try {
        RemoveHelper(DataModule6->ADO_DB, person->FieldByName(QStringLiteral("pt_id"))->AsInteger());
    } catch (...) {
        Application->HandleException(this);
        return;
    }
    ReopenHelpersAfter(this, RecordDeletedText);
}

void TForm11::Button6Click(TObject*) {
    // The helpers written are those the list shows: when it could not be read again after a
    // change, it is shown first and nothing is written, so that a helper added twice while the
    // list was not shown is seen before he is paid twice.
    if (!person->Active()) {
        ReopenHelpers(this);
        return;
    }
    THelperRecord rec;
    rec.RecordKey = RecordKey;
    rec.ProductId = ProductId;
    rec.Date = DTimeP->Date();
    rec.Shift = Form1->CurrentShift;
    rec.Colour = Colour;
    rec.DocId = DocId;
    rec.DocItemId = DocItemId;
    rec.QtyUse = StrToFloatDef(Trim(QtyUseText), 0);
    rec.GdsUse = CardInt(GdsUseText);
    rec.ConsUse = CardInt(ConsUseText);
    rec.Today = Date();
    // the record as this card saved it, the helpers' rates derived from it
    TProductionRecord asSaved;
    asSaved.WorkerId = WorkerId;
    asSaved.ProductId = ProductId;
    asSaved.OperationId = OperationId;
    // as the save writes it: rounded to 4 decimals, sent as general number text
    asSaved.Price = StrToFloat(FloatToStr(RoundTo(Price, -4)));
    asSaved.Quantity = CardInt(Edit3->Text());
    asSaved.Defects = CardInt(Edit4->Text());
    asSaved.Hours = CardInt(Edit6->Text());
    asSaved.Date = DateOf(rec.Date);
    asSaved.Shift = rec.Shift;
    asSaved.Colour = Colour;
    int rows = 0;
    try {
        const std::vector<int> shown = ShownHelpers(person);
        const THelperSaveResult saved = SaveHelpers(DataModule6->ADO_DB, rec, &shown, &asSaved);
        if (!saved.Saved) {
            // nothing is written; the helpers stay collected for a correction
            MessageBox(Handle(), saved.Refusal, QStringLiteral("Ошибка"), MB_OK | MB_ICONERROR);
            return;
        }
        rows = saved.Rows;
    } catch (...) {
        // nothing is written; the helpers stay collected for another try
        Application->HandleException(this);
        return;
    }
    for (TControl* c : std::initializer_list<TControl*>{Edit1, Edit2, Edit3, Edit4, Edit5, Edit6, Edit7, Edit8, Edit9,
                                                        DTimeP, Button1})
        c->SetEnabled(true);
    person->Close();
    for (TControl* c : std::initializer_list<TControl*>{DBGrid1, CheckBox1, RadioGroup1, Button5, Button6, Button7})
        c->SetEnabled(false);
    // The helpers are written: the card closes also when the main window's list cannot be read
    // again (which is said), so that nothing of this card is written twice. The list's own error
    // would say that nothing was written, true only of a save with no helpers in its list.
    if (TADOQuery* shown = Form1->CurrentShiftQuery) {
        try {
            ReopenKeepingRecNo(shown);
        } catch (const Exception& E) {
            if (rows > 0)
                ReportListNotReadAgain(E, HelperPayWrittenText);
            else
                Application->HandleException(this);
        } catch (...) {
            Application->HandleException(this);
        }
    }
    Close();
}

void TForm11::FormClose(TObject*, TCloseAction&) {
    // Helpers collected but not saved go with the card. They are collected only under the key of
    // a record this card saved: a card closed before (key 0) has none and sends nothing, so it
    // closes while the server is away and leaves what another card collects under 0.
    if (!DataModule6 || RecordKey == 0) return;
    // Only the helpers its list shows and those it collected go: another card of the same key (the
    // same record edited twice at once) keeps those it collected. The card closes whatever the
    // server says: a removal that fails is said, and the helpers stay collected under the record's
    // key (one statement: all of them or none), as "Новый" leaves them, and are there again when
    // that record is edited.
    try {
        // A helper whose collection was given up goes too once the server has said what became of
        // it: the removal is then no repeat of a done action (one still under way is said, and
        // the helpers stay collected).
        if (const qint64 xid = std::exchange(HelperXid, 0); xid != 0)
            if (TransactionOutcome(DataModule6->ADO_DB, xid) != TOutcome::Unknown)
                ForgetGivenUpCommit(DataModule6->ADO_DB, xid);
        std::vector<int> mine = ShownHelpers(person);
        mine.insert(mine.end(), HelpersAdded.begin(), HelpersAdded.end());
        DropHelpers(DataModule6->ADO_DB, RecordKey, &mine);
    } catch (...) {
        Application->HandleException(this);
    }
}

void WireHelperSection(TForm11* Card) {
    Card->CheckBox1->OnClick = TNotifyEvent(Card, &TForm11::CheckBox1Click);
    Card->Button5->OnClick = TNotifyEvent(Card, &TForm11::Button5Click);
    Card->Button7->OnClick = TNotifyEvent(Card, &TForm11::Button7Click);
    Card->Button6->OnClick = TNotifyEvent(Card, &TForm11::Button6Click);
    Card->OnClose = TCloseEvent(Card, &TForm11::FormClose);
}

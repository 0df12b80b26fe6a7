// TForm11: the production record card. Its Tag is the mode: 1 new record, 2 edit of the main
// window's current record, 3 copy of it (saved as a new record). The worker and the operation come
// from the workers and prices lists in picker mode; "Запись" validates the card and saves the
// record with its timesheet day cells (app/recordsave.h), then the card goes to its helper stage.
#pragma once

#include "app/recordsave.h"
#include "platform/ado/adodb.h"
#include "platform/db/datasource.h"
#include "platform/dbctrls/dbgrids.h"
#include "platform/gui/extctrls.h"
#include "platform/gui/forms.h"
#include "platform/gui/rangectrls.h"
#include "platform/gui/stdctrls.h"

class TForm11 : public TForm {
    SDELKA_CLASS(TForm11, TForm)
protected:
    explicit TForm11(TComponent* AOwner) : TForm(AOwner) {}
    ~TForm11() override = default;

public:
    void AfterConstruction() override;

    // ---- the layout
    TGroupBox* GroupBox1 = nullptr;   // "Закрыто мастером"
    TEdit* Edit1 = nullptr;           // "ФИО", read-only; a click opens the worker picker
    TButton* Button3 = nullptr;       // "..." worker
    TEdit* Edit2 = nullptr;           // "Операция", read-only; a click opens the operation picker
    TButton* Button4 = nullptr;       // "..." operation
    TEdit* Edit3 = nullptr;           // "Кол-во"
    TEdit* Edit6 = nullptr;           // "Время"
    TLabel* Label6 = nullptr;         // "Цвет"
    TEdit* Edit5 = nullptr;           // colour
    TDateTimePicker* DTimeP = nullptr;  // "Дата"
    TEdit* Edit4 = nullptr;           // "Брак"
    TEdit* Edit8 = nullptr;           // "Цена база"
    TEdit* Edit7 = nullptr;           // "Цена итог"
    TEdit* Edit9 = nullptr;           // "Сумма"
    TButton* Button1 = nullptr;       // "Запись"
    TButton* Button8 = nullptr;       // "Новый"
    TButton* Button2 = nullptr;       // "Выход"
    // the helper section
    TCheckBox* CheckBox1 = nullptr;   // "Доп. оплата"
    TRadioGroup* RadioGroup1 = nullptr;  // "Подсобный рабочий" / "Оператор покраски"
    TDBGrid* DBGrid1 = nullptr;
    TDataSource* DataSource1 = nullptr;
    TButton* Button5 = nullptr;       // "Добавить"
    TButton* Button7 = nullptr;       // "Удалить"
    TButton* Button6 = nullptr;       // "Сохранить"
    TADOQuery* person = nullptr;      // the helpers of RecordKey (parameter s_id)

    // ---- state
    int WorkerId = 0;
    int OperationId = 0;
    int ProductId = 0;
    int ProductKind = 0;
    int HelperId = 0;
    int RecordKey = 0;
    int Colour = 0;
    int DocId = 0;
    int DocItemId = 0;
    double Price = 0;
    double HelperRate = 0;
    double HelperHours = 0;
    String GdsUseText, QtyUseText, ConsUseText, OkText;
    // The helpers this card collected (their row keys), shown in its list or not: closing the card
    // removes these and those its list shows, not what another card of the same key collects.
    std::vector<int> HelpersAdded;
    // A helper's collection whose commit was given up: the server's transaction (0: none).
    qint64 HelperXid = 0;
    // A save whose commit was given up: the server's transaction and the record's key (0: none).
    qint64 PendingXid = 0;
    int PendingId = 0;
    // The record as the card was filled from the main window's list for an edit (ShownRecordKnown):
    // a save over another client's change since then is refused.
    TProductionRecord ShownRecord;
    bool ShownRecordKnown = false;
    // A card filled from a record (an edit or a copy) asks the colour when the record's operation
    // is a paint one or the record carries a colour; the card's activation keeps it so.
    bool ColourAsked = true;

    // ---- handlers
    void FormActivate(TObject* Sender);
    void Button3Click(TObject* Sender);   // worker picker
    void Button4Click(TObject* Sender);   // operation picker
    void Edit3KeyPress(TObject* Sender, Char& Key);
    void Edit4KeyPress(TObject* Sender, Char& Key);
    void Edit6Exit(TObject* Sender);
    void Button1Click(TObject* Sender);   // "Запись"
    void Button8Click(TObject* Sender);   // "Новый"
    // the helper section (app/helperpay.cpp)
    void CheckBox1Click(TObject* Sender);  // "Доп. оплата": the section's buttons, kind and list on or off
    void Button5Click(TObject* Sender);    // "Добавить": a helper and his hours
    void Button7Click(TObject* Sender);    // "Удалить": the current helper, asked first
    void Button6Click(TObject* Sender);    // "Сохранить": the helpers become record rows, the card closes
    void FormClose(TObject* Sender, TCloseAction& Action);  // the helpers not saved go with the card

    // "Цена база": the lowest norm price of the card's operation (OperationId) as the operations
    // list has it; empty without an operation or while the list is not open.
    void ShowBasePrice();
    // A new record's card: no price and no amounts of the record the card showed before ("Цена
    // итог" and "Сумма" follow the operation picked for this one).
    void ForgetPrice();
    // The colour field is usable only for a paint operation.
    void ApplyColourRule();
    // Entry stage: the record fields usable, the helper section not, the base price of this card's
    // operation shown.
    void EnterEntryStage();
    // Helper stage after a save: the record fields locked, the helper list of RecordKey open.
    void EnterHelperStage();
    // After the record Id was saved: the shift's list shows it, the card goes to its helper stage.
    void RecordSaved(int Id, TADOQuery* ShiftQuery);
};

// The message of an operation picked without a price: where its price is set.
inline const String UnpricedOperationMessage = QStringLiteral(
    "У этой операции нет цены, позицию по ней завести нельзя. Цену задают нормой операции: «Справочники» → "
    "«Цены», отметить «Цены» и дважды щёлкнуть по операции.");
// What a save wrote, said when the lists cannot be read again after it.
inline const String RecordWrittenText = QStringLiteral("Позиция записана.");
// The message of a save given up whose commit the server made after all.
inline const String SavedAfterAllMessage =
    QStringLiteral("Прерванная запись позиции сервером выполнена: позиция записана.");

extern TForm11* Form11;

// The auxiliary-work card (TForm24) and its day list (TForm25), and the hours input dialog of the
// helper additional pay (TForm132).
#pragma once

#include "app/auxwork.h"
#include "app/form11.h"
#include "platform/ado/adodb.h"
#include "platform/db/datasource.h"
#include "platform/dbctrls/dbctrls.h"
#include "platform/dbctrls/dbgrids.h"
#include "platform/gui/extctrls.h"
#include "platform/gui/forms.h"
#include "platform/gui/rangectrls.h"
#include "platform/gui/stdctrls.h"

// Messages of hours that are no whole number or too many to read, of the hours dialog of a helper
// and of the auxiliary-work card, beside the refusal of no hours.
inline const String HelperHoursNotWholeMessage =
    QStringLiteral("Часы вводятся целым числом (от 1 до 24), без дробной части!");
inline const String HelperHoursOverShiftMessage = QStringLiteral("Больше 24 ч. в смену не бывает!");

// Messages of the auxiliary-work card.
inline const String AuxNotFilledMessage = QStringLiteral("Все поля должны быть заполнены!");
inline const String AuxNoHoursMessage = QStringLiteral("Нужно завести количество!");
// What a save wrote, said when the day list cannot be read again after it.
inline const String AuxHoursWrittenText = QStringLiteral("Часы записаны.");
// What the month's average piece rate recomputed wrote, said when the day list cannot be read again.
inline const String AveragePieceRateWrittenText = QStringLiteral("Средняя сдельная пересчитана.");
inline const String AveragePieceRateCaption = QStringLiteral("Расчёт средней сдельной…");

// ---- the auxiliary-work card ("Хоз. работы/среднесдельная (24)") --------------------------------
// One row of accounts_dep.fatigue of the day list's date. Its Tag is the mode: 0 a new row, any
// other value an edit of the day list's current row.
class TForm24 : public TForm {
    SDELKA_CLASS(TForm24, TForm)
protected:
    explicit TForm24(TComponent* AOwner) : TForm(AOwner) {}
    ~TForm24() override = default;

public:
    void AfterConstruction() override;

    TGroupBox* GroupBox1 = nullptr;            // "Закрыто мастером"
    TEdit* Edit1 = nullptr;                    // "ФИО", read-only
    TButton* Button3 = nullptr;                // "..." worker picker
    TEdit* Edit2 = nullptr;                    // "Номенклатура", read-only
    TButton* Button4 = nullptr;                // "..." group picker
    TDBLookupComboBox* cb_type_work = nullptr; // kind: key id, shown vid
    TEdit* Edit6 = nullptr;                    // hours
    TLabel* Label8 = nullptr;                  // "ч.    Цена"
    TDBEdit* DBEdit1 = nullptr;                // price per hour of the kind
    TLabel* Label3 = nullptr;                  // "р.    Сумма"
    TDBEdit* DBEdit2 = nullptr;                // price times the hours
    TCheckBox* CBox1 = nullptr;                // "Ночные"
    TButton* Button1 = nullptr;                // "Записать"
    TButton* Button6 = nullptr;                // "Выход"
    TADOQuery* type_work = nullptr;            // the two kinds with their norm price (parameter cnt)
    TDataSource* DataSource1 = nullptr;        // over type_work

    int GroupId = 0;   // 0: not chosen
    int PersonId = 0;  // 0: not chosen
    // The transaction of a save whose commit was given up (0: none): the next "Записать" asks the
    // server what became of it before it writes. The day list clears it when it prepares the card.
    qint64 PendingXid = 0;
    // The row as the day list filled the card for an edit (ShownEntryKnown): a save over another
    // client's change since then is refused.
    TAuxEntry ShownEntry;
    bool ShownEntryKnown = false;

    void FormCreate(TObject* Sender);
    void Button3Click(TObject* Sender);   // worker picker
    void Button4Click(TObject* Sender);   // group picker
    void Button1Click(TObject* Sender);   // "Записать"
    void Edit6Exit(TObject* Sender);      // the sum follows the hours
    void Edit6KeyPress(TObject* Sender, Char& Key);

    // The chosen kind (0 when none).
    int Kind() const;
    void SetKind(int Kind);

private:
    // The day list shows the saved entry again (on the entry edited, EditId, when it is one) and
    // the card closes.
    void EntrySaved(TDataSet* List, int EditId);
};

// ---- the day list ("Хоз. работы (25)") -------------------------------------------------------
class TForm25 : public TForm {
    SDELKA_CLASS(TForm25, TForm)
protected:
    explicit TForm25(TComponent* AOwner) : TForm(AOwner) {}
    ~TForm25() override = default;

public:
    void AfterConstruction() override;

    TDBGrid* DBGrid1 = nullptr;
    TDataSource* DataSource1 = nullptr;
    TADOQuery* fatigue = nullptr;       // the rows of the date (parameter d_date)
    TButton* Button5 = nullptr;         // "Добавить"
    TButton* Button6 = nullptr;         // "Изменить"
    TButton* Button7 = nullptr;         // "Удалить"
    TButton* Button1 = nullptr;         // "Расчитать ср.сд."
    TCheckBox* CBox1 = nullptr;         // "Выходной"
    TDateTimePicker* DTPcker1 = nullptr;
    TButton* Button8 = nullptr;         // "Выход"

    int ShiftNo = 1;   // the shift the card writes; 1 each time the list is shown

    void FormCreate(TObject* Sender);
    void FormActivate(TObject* Sender);
    void DTPcker1Change(TObject* Sender);
    void CBox1Click(TObject* Sender);
    void Button5Click(TObject* Sender);
    void Button6Click(TObject* Sender);
    void Button7Click(TObject* Sender);
    // A double click on a row of the grid is "Изменить"; on its titles or below its rows it edits
    // nothing.
    void DBGrid1MouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void DBGrid1DblClick(TObject* Sender);
    // "Расчитать ср.сд.": the month's average piece rate, as long work ("Отмена" and Escape leave
    // every price as it was)
    void Button1Click(TObject* Sender);
    void Button4Click(TObject* Sender);  // "Выход"

    // Closes and opens the rows of the list's date.
    void OpenDay();

private:
    // Reads the list again after a change was written; when it cannot be, the box says what was.
    void ReopenDayList(const String& Written);
    // True when the list is open; otherwise it is read again (its error shown) and false: the
    // command that asked acts on nothing the user has not seen.
    bool DayListShown();
    bool FPressOnRow = false;  // the last press on the grid landed on a row
};

// ---- the hours dialog of a helper ("Ввод данных (132)") --------------------------------------
class TForm132 : public TForm {
    SDELKA_CLASS(TForm132, TForm)
protected:
    explicit TForm132(TComponent* AOwner) : TForm(AOwner) {}
    ~TForm132() override = default;

public:
    void AfterConstruction() override;

    TLabel* Label1 = nullptr;    // the helper's full name, bold
    TLabel* Label2 = nullptr;    // "Отработано (ч.)"
    TEdit* Edit1 = nullptr;      // hours, digits only
    TButton* Button1 = nullptr;  // "Запись"
    TButton* Button2 = nullptr;  // "Отмена"

    // "Запись": no hours (an empty entry too) end the dialog as cancelled with the message; a
    // fraction ("7,5") or more hours than a shift has are refused with theirs and the dialog stays
    // open for a correction.
    void Button1Click(TObject* Sender);
    void Edit1KeyPress(TObject* Sender, Char& Key);
    // The whole hours entered; 0 for an empty or unreadable entry.
    int Hours() const;
};

extern TForm24* Form24;
extern TForm25* Form25;
extern TForm132* Form132;

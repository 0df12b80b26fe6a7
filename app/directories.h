// The cards of the reference directories: products (TForm7), operation kinds (TForm9), operations
// and prices (TForm10) with the norms of an operation (TForm22), and nomenclature groups (TForm29).
// Each card's mode is its Tag: 1 new, 2 edit. The Show… methods are what the directory lists do
// to open a card; the Delete… routines are the lists' deletes with their questions.
#pragma once

#include "app/dirstore.h"
#include "app/form2.h"
#include "app/lists.h"
#include "app/thinform.h"
#include "platform/dbctrls/dbctrls.h"
#include "platform/dbctrls/dbgrids.h"
#include "platform/gui/extctrls.h"
#include "platform/gui/listctrls.h"

#include <functional>
#include <memory>

class TTransactionScope;

// ---- product card "Изделие" ---------------------------------------------------------------------
class TForm7 : public TForm {
    SDELKA_CLASS(TForm7, TForm)
protected:
    explicit TForm7(TComponent* AOwner) : TForm(AOwner) {}
    ~TForm7() override = default;

public:
    void AfterConstruction() override;

    TGroupBox* GroupBox1 = nullptr;          // "Данные об изделии"
    TEdit* Edit1 = nullptr;                  // "Марка"
    TEdit* Edit2 = nullptr;                  // "Расценка": massa
    TDBLookupComboBox* cb_item = nullptr;    // the nomenclature group
    TADOQuery* item = nullptr;               // the groups in use
    TDataSource* DS_item = nullptr;
    TButton* Button1 = nullptr;              // "Записать"
    TButton* Button2 = nullptr;              // "Отмена"
    // The product being edited (mode 2), as its list showed it: a save over another client's change
    // since then is refused.
    int ProductId = 0;
    TRowAsRead ProductAsRead;

    void FormActivate(TObject* Sender);
    void Edit2KeyPress(TObject* Sender, Char& Key);
    void Button1Click(TObject* Sender);

    // The products list's "Добавить" and "Изменить" (on the current row of Izdel).
    void ShowNew();
    void ShowEdit(TDataSet* Izdel);
};

// ---- operation kind card --------------------------------------------------------------------------
class TForm9 : public TForm {
    SDELKA_CLASS(TForm9, TForm)
protected:
    explicit TForm9(TComponent* AOwner) : TForm(AOwner) {}
    ~TForm9() override = default;

public:
    void AfterConstruction() override;

    TGroupBox* GroupBox1 = nullptr;   // "Вид операции"
    TEdit* Edit1 = nullptr;           // "Операция"
    TButton* Button1 = nullptr;       // "Записать"
    TButton* Button2 = nullptr;       // "Отмена"
    int KindId = 0;                   // the kind being edited (mode 2)
    TRowAsRead KindAsRead;            // and as its list showed it: a save over another client's change is refused

    void FormActivate(TObject* Sender);
    void Button1Click(TObject* Sender);

    void ShowNew();
    void ShowEdit(TDataSet* VidOper);
};

// ---- operation and price card -------------------------------------------------------------------
class TForm10 : public TForm {
    SDELKA_CLASS(TForm10, TForm)
protected:
    explicit TForm10(TComponent* AOwner) : TForm(AOwner) {}
    ~TForm10() override = default;

public:
    void AfterConstruction() override;

    TGroupBox* GroupBox1 = nullptr;   // "Цена операции"
    TEdit* Edit1 = nullptr;           // "Марка изделия" (read-only, set by the products picker)
    TEdit* Edit2 = nullptr;           // "Операция" (read-only, set by the kinds picker)
    TComboBox* ComboBox1 = nullptr;   // "Вид": "Готовая продукция" / "Заготовки" (naimen)
    TButton* Button1 = nullptr;       // "Записать"
    TButton* Button2 = nullptr;       // "Отмена"
    TButton* Button3 = nullptr;       // "..." products
    TButton* Button4 = nullptr;       // "..." operation kinds
    int ProductId = 0;
    int KindId = 0;
    int OperationId = 0;              // the operation being edited (mode 2)
    TRowAsRead OperationAsRead;       // and as its list showed it: a save over another client's change is refused

    void FormActivate(TObject* Sender);
    void Button1Click(TObject* Sender);
    void Button3Click(TObject* Sender);
    void Button4Click(TObject* Sender);

    void ShowNew();
    void ShowEdit(TDataSet* Oper);
};

// ---- norms of one operation "Норматив" ----------------------------------------------------------
class TForm22 : public TForm {
    SDELKA_CLASS(TForm22, TForm)
protected:
    explicit TForm22(TComponent* AOwner) : TForm(AOwner) {}
    ~TForm22() override;

public:
    void AfterConstruction() override;

    TADOTable* norm = nullptr;        // accounts_dep.norm, filtered to one operation, by norma
    TDataSource* DataSource1 = nullptr;
    TDBGrid* DBGrid1 = nullptr;
    TButton* Button1 = nullptr;       // "Сохранить"
    TButton* Button2 = nullptr;       // "Удалить"
    int OperationId = 0;              // the operation whose norms show

    void DBGrid1ColEnter(TObject* Sender);
    void DBGrid1ColExit(TObject* Sender);
    void NormNewRecord(TDataSet* DataSet);
    void NormBeforePost(TDataSet* DataSet);
    void NormBeforeDelete(TDataSet* DataSet);
    void NormStored(TDataSet* DataSet);
    void NormPosted(TDataSet* DataSet);
    void NormAfterScroll(TDataSet* DataSet);
    void NormStoreError(TDataSet* DataSet, EDatabaseError& E, TDataAction& Action);
    void Button1Click(TObject* Sender);
    void Button2Click(TObject* Sender);
    // The window's close button and Alt+F4 store what was typed as "Сохранить" does; a store that
    // fails keeps the window open.
    void FormCloseQuery(TObject* Sender, bool& CanClose);

    // The prices list's double-click with "Цены" checked: the norms of operation OperationId.
    void ShowNorms(int Operation);

private:
    // Stores a change of the norms (a post or a delete) in a transaction of the client's, as every
    // write: a COMMIT given up is told as an action whose outcome is not known, not as a change not
    // made, and is settled before the next write on the connection.
    void StoreNorms(const std::function<void()>& Change);
    // The transaction of a post or a delete the table makes by itself (the grid leaving a row, its
    // Ctrl+Delete): taken before the table writes, committed after it, rolled back on its error.
    // Inside StoreNorms it joins that one.
    std::unique_ptr<TTransactionScope> FStore;
    // Raises Exception(RecordChangedMessage) when the stored norm being edited differs from what the
    // table read, Exception(RecordGoneMessage) when it is gone.
    void CheckNormAsRead();
    // Holds the operation against its delete until the new norm is stored; raises
    // Exception(NormOperationGoneMessage) when it is gone.
    void CheckOperationKept();
    // Shows the error of a store caught by the caller; a store refused over another client's change
    // or delete then shows the norms as stored (true).
    bool ShowStoreError();
    // Called while the error of a store's check is handled: a refusal of a post or delete the table
    // makes by itself (not inside StoreNorms) is shown, the norms are read again, and the table's
    // step ends silently (Abort); anything else goes on as it is.
    [[noreturn]] void RefuseOwnStore();
    bool FStoring = false;  // inside StoreNorms
    // A norm stored as the grid left its row for another: the norms are sorted again once the grid
    // stands on the row it went to.
    bool FSortPending = false;
    void OpenNorms();
    void TakeStore();
    void DropStore();
};

// ---- nomenclature group card "Ведение групп (29)" -----------------------------------------------
class TForm29 : public TForm {
    SDELKA_CLASS(TForm29, TForm)
protected:
    explicit TForm29(TComponent* AOwner) : TForm(AOwner) {}
    ~TForm29() override = default;

public:
    void AfterConstruction() override;

    TGroupBox* GroupBox1 = nullptr;    // "Номенклатурная группа"
    TEdit* Edit1 = nullptr;            // "Наименование"
    TCheckBox* CheckBox1 = nullptr;    // "Не используется"
    TButton* Button1 = nullptr;        // "Записать"
    TButton* Button6 = nullptr;        // "Выход"
    int GroupId = 0;                   // the group being edited (mode 2)
    TRowAsRead GroupAsRead;            // and as its list showed it: a save over another client's change is refused
    TWeakRef<TDataSet> List;           // the list reopened after a save

    void Button1Click(TObject* Sender);

    void ShowNew(TDataSet* Item);
    void ShowEdit(TDataSet* Item);
};

// The lists' deletes with their questions (the current row of the list's dataset); each reopens
// the list afterwards. A failing write is rolled back and its message shown.
// A list read again after a change of its directory, standing on record number RecNo (the first
// row for 0). When the change is written (Written says what the database now holds) and the list
// cannot be read, the box says the change stands: the read's own error would say that nothing was
// written. With nothing written the read's error goes on as it is.
void ReopenListAfter(TDataSet* List, int RecNo, const String& Written);
// The end of a delete being handled (called from its catch): a delete refused over another
// client's change since the list showed the row (RecordChangedNotDeletedMessage) is said under
// "Удаление", and the list is read again standing on row Id as it is now (at RecNo when it is
// gone); true then. Any other error goes to the application's handler; false.
bool DeleteRefusedAsChanged(TDataSet* List, int Id, int RecNo);
// The columns of a list's current row that its card's save and its delete compare with the
// stored row (TRowAsRead of app/dirstore.h).
TRowAsRead KindAsShown(TDataSet* VidOper);
TRowAsRead ProductAsShown(TDataSet* Izdel);
TRowAsRead OperationAsShown(TDataSet* Oper);
TRowAsRead GroupAsShown(TDataSet* Item);
TRowAsRead WorkerAsShown(TDataSet* Workers);
void DeleteKindAsked(TDataSet* VidOper);
void DeleteProductAsked(TDataSet* Izdel);
void DeleteGroupAsked(TDataSet* Item);
void DeleteOperationAsked(TDataSet* Oper);

inline const String ProductOperationsDeletedText = QStringLiteral("Расценки изделия удалены.");
inline const String ProductUnusedOperationsDeletedText =
    QStringLiteral("Расценки изделия, по которым нет записей о выработке, удалены.");
inline const String NormsWrittenText = QStringLiteral("Нормы записаны.");
// The refusal of a new norm of an operation another client deleted since its norms were opened.
inline const String NormOperationGoneMessage =
    QStringLiteral("Операция удалена другим пользователем: норматив не сохранён. Закройте окно и обновите список.");

extern TForm7* Form7;
extern TForm9* Form9;
extern TForm10* Form10;
extern TForm22* Form22;
extern TForm29* Form29;

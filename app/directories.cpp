#include "app/directories.h"

#include "app/datamodule.h"
#include "app/dirstore.h"
#include "app/form1.h"
#include "app/form11.h"
#include "app/longwork.h"
#include "app/recordcard.h"
#include "app/recorddelete.h"
#include "app/recordsave.h"
#include "app/sqlrun.h"
#include "app/startup.h"
#include "platform/db/fields.h"
#include "platform/gui/dialogs.h"
#include "platform/rtl/dateutils.h"
#include "platform/rtl/sysutils.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>

TForm7* Form7 = nullptr;
TForm9* Form9 = nullptr;
TForm10* Form10 = nullptr;
TForm22* Form22 = nullptr;
TForm29* Form29 = nullptr;

void SetUpAppForm(TForm* Form, const char* Name, const String& Caption, int ClientWidth, int ClientHeight) {
    Form->SetName(QString::fromLatin1(Name));
    Form->SetCaption(Caption);
    Form->SetPosition(poScreenCenter);
    Form->SetClientWidth(ClientWidth);
    Form->SetClientHeight(ClientHeight);
}

namespace {

const String FillAllFields = QStringLiteral("Все поля должны быть заполнены!");
const String DeleteCaption = QStringLiteral("Удаление");
const String NotANumberMessage = QStringLiteral("В поле «Расценка» должно быть число!");
const String ProductDeleteCaption = QStringLiteral("Удаление изделия…");
const String ProductOperationsKept = QStringLiteral(
    "Расценки изделия, по которым есть записи о выработке, не удалены: без них эти записи пропали бы из списков.");
const String ProductDeleteCancelled =
    QStringLiteral("Удаление отменено. Изделие, его расценки и записи о выработке остались в базе без изменений.");

void ShowFieldsError(TForm* Form) {
    MessageBox(Form->Handle(), FillAllFields, QStringLiteral("Ошибка"), MB_OK | MB_ICONERROR);
}

bool AskYes(const String& Text) {
    return MessageBox(nullptr, Text, DeleteCaption, MB_YESNO | MB_ICONQUESTION) == IDYES;
}

// A group box with labelled rows; the label of row i sits left of the field at Top.
TLabel* RowLabel(TForm* Form, TWinControl* Parent, const char* Name, const char* Caption, int Top) {
    TLabel* l = NewControl<TLabel>(Form, Parent, Name, 10, Top + 3, 110, 20);
    l->SetCaption(QString::fromUtf8(Caption));
    return l;
}

// "Записать" (default) and the cancel button at the card's foot.
void CardButtons(TForm* Form, TButton*& Save, TButton*& Cancel, const char* CancelName, const char* CancelCaption,
                 int Top, int Right) {
    Save = NewControl<TButton>(Form, Form, "Button1", Right - 188, Top, 90, 30);
    Save->SetCaption(QStringLiteral("Записать"));
    Save->SetDefault(true);
    Cancel = NewControl<TButton>(Form, Form, CancelName, Right - 90, Top, 90, 30);
    Cancel->SetCaption(QString::fromUtf8(CancelCaption));
    Cancel->SetCancel(true);
    Cancel->SetModalResult(mrCancel);
}

int CurrentInt(TDataSet* DataSet, const char* Field) {
    return DataSet->FieldByName(QString::fromLatin1(Field))->AsInteger();
}

bool HasRow(TDataSet* DataSet) { return DataSet && DataSet->Active() && !DataSet->IsEmpty(); }

// After a save has been written: the card closes, and the list is read again. A list that cannot
// be read says so, in the words of the save, but the card does not stay open over a save already
// made (another "Записать" would write it twice).
void CloseSavedCard(TForm* Card, TDataSet* List) {
    Card->SetModalResult(mrOk);
    if (!List) return;
    try {
        ReopenListAfter(List, 0, RecordWrittenText);
    } catch (...) {
        Application->HandleException(Card);
    }
}

}  // namespace

void ReopenListAfter(TDataSet* List, int RecNo, const String& Written) {
    try {
        ReopenAtRecNo(List, RecNo);
    } catch (const Exception& E) {
        if (Written.isEmpty()) throw;
        ReportListNotReadAgain(E, Written, ListReadAtNextCommandMessage);
    }
}

bool DeleteRefusedAsChanged(TDataSet* List, int Id, int RecNo) {
    try {
        throw;
    } catch (const Exception& E) {
        if (E.Message() != RecordChangedNotDeletedMessage) {
            Application->HandleException(List);
            return false;
        }
    } catch (...) {
        Application->HandleException(List);
        return false;
    }
    // the row stays: the list shows it as it is now, still selected
    MessageBox(nullptr, RecordChangedNotDeletedMessage, DeleteCaption, MB_OK | MB_ICONERROR);
    ReopenListAfter(List, RecNo, String());
    GoToRecord(List, QStringLiteral("id"), Id, RecNo);
    return true;
}

namespace {

TColumnAsRead Shown(TDataSet* List, const char* Field, const char* Column, bool Number) {
    return {QString::fromLatin1(Column), List->FieldByName(QString::fromLatin1(Field))->AsVariant(), Number};
}

}  // namespace

TRowAsRead KindAsShown(TDataSet* VidOper) { return {Shown(VidOper, "vid", "vid", false)}; }

TRowAsRead ProductAsShown(TDataSet* Izdel) {
    return {Shown(Izdel, "marka", "s_caption", false), Shown(Izdel, "massa", "massa", true),
            Shown(Izdel, "id_class_item", "id_class_item", true)};
}

TRowAsRead OperationAsShown(TDataSet* Oper) {
    return {Shown(Oper, "oper_vid", "vid", true), Shown(Oper, "naimen", "naimen", true), Shown(Oper, "i_id", "i_id", true)};
}

TRowAsRead GroupAsShown(TDataSet* Item) {
    return {Shown(Item, "s_caption", "s_caption", false), Shown(Item, "b_excluded", "b_excluded", true)};
}

TRowAsRead WorkerAsShown(TDataSet* Workers) {
    return {Shown(Workers, "fio", "fio", false), Shown(Workers, "s_staffpos_hl", "s_staffpos_hl", false)};
}

// ---- product card ------------------------------------------------------------------------------

void TForm7::AfterConstruction() {
    SetUpAppForm(this, "Form7", QStringLiteral("Изделие"), 420, 190);
    SetBorderStyle(bsDialog);
    item = New<TADOQuery>(this);
    item->SetName(QStringLiteral("item"));
    if (DataModule6) item->SetConnection(DataModule6->ADO_DB);
    item->SQL()->SetText(QStringLiteral("select * from cmn_classifier.item order by s_caption"));
    item->SetFilter(QStringLiteral("id_level=2 and b_excluded=0"));
    item->SetFiltered(true);
    DS_item = New<TDataSource>(this);
    DS_item->SetName(QStringLiteral("DS_item"));
    DS_item->SetDataSet(item);

    GroupBox1 = NewControl<TGroupBox>(this, this, "GroupBox1", 8, 8, 404, 130);
    GroupBox1->SetCaption(QStringLiteral("Данные об изделии"));
    RowLabel(this, GroupBox1, "Label1", "Марка", 22);
    Edit1 = NewControl<TEdit>(this, GroupBox1, "Edit1", 120, 22, 274, 24);
    RowLabel(this, GroupBox1, "Label2", "Расценка", 56);
    Edit2 = NewControl<TEdit>(this, GroupBox1, "Edit2", 120, 56, 120, 24);
    Edit2->OnKeyPress = TKeyPressEvent(this, &TForm7::Edit2KeyPress);
    RowLabel(this, GroupBox1, "Label3", "Ном. группа", 90);
    cb_item = NewControl<TDBLookupComboBox>(this, GroupBox1, "cb_item", 120, 90, 274, 24);
    cb_item->SetListSource(DS_item);
    cb_item->SetKeyField(QStringLiteral("id"));
    cb_item->SetListField(QStringLiteral("s_caption"));
    CardButtons(this, Button1, Button2, "Button2", "Отмена", 150, 412);
    Button1->OnClick = TNotifyEvent(this, &TForm7::Button1Click);
    OnActivate = TNotifyEvent(this, &TForm7::FormActivate);
    inherited::AfterConstruction();
}

void TForm7::FormActivate(TObject*) {
    if (Edit1->CanFocus()) SetActiveControl(Edit1);
}

void TForm7::Edit2KeyPress(TObject*, Char& Key) {
    if (Key == u'.' || Key == u',')
        Key = u'.';
    else if (!(Key >= u'0' && Key <= u'9') && Key != Char(u'\b') && !EditingShortcutKey(Key))
        Key = Char(u'\0');
}

void TForm7::Button1Click(TObject*) {
    const String mark = Trim(Edit1->Text());
    const Variant group = cb_item->KeyValue();
    if (mark.isEmpty() || Trim(Edit2->Text()).isEmpty() || VarIsNull(group) || VarIsEmpty(group)) {
        ShowFieldsError(this);
        return;
    }
    double massa = 0;
    if (!TypedNumber(Edit2->Text(), massa)) {
        MessageBox(Handle(), NotANumberMessage, QStringLiteral("Ошибка"), MB_OK | MB_ICONERROR);
        return;
    }
    try {
        if (!SaveProduct(DataModule6->ADO_DB, Tag() == 1 ? 0 : ProductId, mark, massa, group,
                         Tag() == 1 ? nullptr : &ProductAsRead)) {
            MessageBox(Handle(), DuplicateProductMessage, QStringLiteral("Ошибка"), MB_OK | MB_ICONERROR);
            return;
        }
    } catch (...) {
        Application->HandleException(this);
        return;
    }
    CloseSavedCard(this, DataModule6->Izdel);
}

void TForm7::ShowNew() {
    LimitToColumn(Edit1, DataModule6->ADO_DB, QStringLiteral("cmn_gds_and_srv.gds_and_srv"), QStringLiteral("s_caption"));
    Edit1->Clear();
    Edit2->Clear();
    SetCaption(QStringLiteral("Заведение нового изделия (7)"));
    SetTag(1);
    ProductId = 0;
    ProductAsRead.clear();
    item->Open();
    // The group chosen last stays for the new product only while the card offers it: one marked
    // out of use (or deleted) since shows no text, and would take the product unseen.
    const Variant last = cb_item->KeyValue();
    if (!VarIsNull(last) && !VarIsEmpty(last) && !item->Locate(QStringLiteral("id"), last, {}))
        cb_item->SetKeyValue(Null());
    ShowModal();
    item->Close();
}

void TForm7::ShowEdit(TDataSet* Izdel) {
    LimitToColumn(Edit1, DataModule6->ADO_DB, QStringLiteral("cmn_gds_and_srv.gds_and_srv"), QStringLiteral("s_caption"));
    SetCaption(QStringLiteral("Изменение данных изделия (7)"));
    SetTag(2);
    ProductId = CurrentInt(Izdel, "id");
    ProductAsRead = ProductAsShown(Izdel);
    Edit1->SetText(Trim(Izdel->FieldByName(QStringLiteral("marka"))->AsString()));
    Edit2->SetText(Trim(Izdel->FieldByName(QStringLiteral("massa"))->AsString()));
    item->Open();
    cb_item->SetKeyValue(Izdel->FieldByName(QStringLiteral("id_class_item"))->AsVariant());
    ShowModal();
    item->Close();
}

void DeleteProductAsked(TDataSet* Izdel) {
    if (!HasRow(Izdel)) return;
    const int id = CurrentInt(Izdel, "id");
    if (IsReservedRow(id)) return;
    // the product the questions are about: the one the list shows now
    const TRowAsRead shown = ProductAsShown(Izdel);
    const int recNo = Izdel->RecNo();
    String written;
    try {
        const TProductUse use = ProductUse(id);
        const bool operations =
            use.Operations > 0 && AskYes(QStringLiteral("По изделию есть расценки они будут удалены!!!"));
        bool records = false, product = false;
        if (use.Records > 0)
            records = product = AskYes(QStringLiteral(
                "По изделию есть операции в текущем, предыдущем месяцах и ранее, они будут удалены. Удалить изделие? "));
        else
            product = AskYes(QStringLiteral("Удалить изделие? "));
        if (operations || records || product) {
            // A product with many records takes a while (its records' day cells are summed again):
            // the delete runs as long work, with its progress shown and "Отмена" rolling it back whole.
            bool committed = false, again = false;
            int operationsKept = 0;
            std::exception_ptr unknown;
            const bool ran = RunLongWork(DataModule6->ADO_DB, ProductDeleteCaption, [&] {
                try {
                    if (!DeleteProductParts(id, operations, records, product,
                                            [](int Done, int Total) { LongWorkProgress(Done, Total); },
                                            &operationsKept, &shown)) {
                        again = true;
                        return;
                    }
                } catch (const EOutcomeUnknown&) {
                    unknown = std::current_exception();
                    throw;
                }
                committed = true;
            });
            // A cancel that came too late to stop the commit changes nothing: the delete is done.
            // One that met the commit leaves its outcome open, and the user is told so.
            if (!ran && unknown) std::rethrow_exception(unknown);
            if (!ran && !committed)
                MessageBox(nullptr, ProductDeleteCancelled, DeleteCaption, MB_OK | MB_ICONINFORMATION);
            if (ran && again) {
                // records came after the count: nothing is deleted, and the user is asked again with them
                DeleteProductAsked(Izdel);
                return;
            }
            if (committed) written = product ? RecordDeletedText : ProductOperationsDeletedText;
            if (committed && operationsKept > 0) {
                MessageBox(nullptr, ProductOperationsKept, DeleteCaption, MB_OK | MB_ICONINFORMATION);
                if (!product) written = ProductUnusedOperationsDeletedText;
            }
        }
    } catch (...) {
        if (DeleteRefusedAsChanged(Izdel, id, recNo)) return;
    }
    ReopenListAfter(Izdel, 0, written);
}

// ---- operation kind card -----------------------------------------------------------------------

void TForm9::AfterConstruction() {
    SetUpAppForm(this, "Form9", String(), 420, 110);
    SetBorderStyle(bsDialog);
    GroupBox1 = NewControl<TGroupBox>(this, this, "GroupBox1", 8, 8, 404, 56);
    GroupBox1->SetCaption(QStringLiteral("Вид операции"));
    RowLabel(this, GroupBox1, "Label1", "Операция", 22);
    Edit1 = NewControl<TEdit>(this, GroupBox1, "Edit1", 120, 22, 274, 24);
    Edit1->SetMaxLength(50);
    CardButtons(this, Button1, Button2, "Button2", "Отмена", 72, 412);
    Button1->OnClick = TNotifyEvent(this, &TForm9::Button1Click);
    OnActivate = TNotifyEvent(this, &TForm9::FormActivate);
    inherited::AfterConstruction();
}

void TForm9::FormActivate(TObject*) {
    if (Edit1->CanFocus()) SetActiveControl(Edit1);
}

void TForm9::Button1Click(TObject*) {
    const String name = Trim(Edit1->Text());
    if (name.isEmpty()) {
        ShowFieldsError(this);
        return;
    }
    try {
        if (!SaveOperationKind(DataModule6->ADO_DB, Tag() == 1 ? 0 : KindId, name, Tag() == 1 ? nullptr : &KindAsRead)) {
            MessageBox(Handle(), DuplicateKindMessage, QStringLiteral("Ошибка"), MB_OK | MB_ICONERROR);
            return;
        }
    } catch (...) {
        Application->HandleException(this);
        return;
    }
    CloseSavedCard(this, DataModule6->Vid_oper);
}

void TForm9::ShowNew() {
    LimitToColumn(Edit1, DataModule6->ADO_DB, QStringLiteral("accounts_dep.vid_oper"), QStringLiteral("vid"));
    Edit1->Clear();
    SetCaption(QStringLiteral("Заведение нового вида операций"));
    SetTag(1);
    KindId = 0;
    KindAsRead.clear();
    ShowModal();
}

void TForm9::ShowEdit(TDataSet* VidOper) {
    LimitToColumn(Edit1, DataModule6->ADO_DB, QStringLiteral("accounts_dep.vid_oper"), QStringLiteral("vid"));
    SetCaption(QStringLiteral("Изменение данных вида операции"));
    SetTag(2);
    KindId = CurrentInt(VidOper, "id");
    KindAsRead = KindAsShown(VidOper);
    Edit1->SetText(Trim(VidOper->FieldByName(QStringLiteral("vid"))->AsString()));
    ShowModal();
}

void DeleteKindAsked(TDataSet* VidOper) {
    if (!HasRow(VidOper)) return;
    const int id = CurrentInt(VidOper, "id");
    if (IsReservedRow(id)) return;
    // the kind the question is about: the one the list shows now
    const TRowAsRead shown = KindAsShown(VidOper);
    const int recNo = VidOper->RecNo();
    if (!AskYes(QStringLiteral("Удалить вид операции?"))) return;
    bool deleted = false;
    try {
        deleted = DeleteOperationKind(id, &shown);
        if (!deleted) MessageBox(nullptr, KindInUseMessage, DeleteCaption, MB_OK | MB_ICONERROR);
    } catch (...) {
        if (DeleteRefusedAsChanged(VidOper, id, recNo)) return;
    }
    ReopenListAfter(VidOper, 0, deleted ? RecordDeletedText : String());
}

// ---- operation and price card ------------------------------------------------------------------

void TForm10::AfterConstruction() {
    SetUpAppForm(this, "Form10", String(), 440, 170);
    SetBorderStyle(bsDialog);
    GroupBox1 = NewControl<TGroupBox>(this, this, "GroupBox1", 8, 8, 424, 120);
    GroupBox1->SetCaption(QStringLiteral("Цена операции"));
    RowLabel(this, GroupBox1, "Label1", "Марка изделия", 22);
    Edit1 = NewControl<TEdit>(this, GroupBox1, "Edit1", 120, 22, 260, 24);
    Edit1->SetReadOnly(true);
    Button3 = NewControl<TButton>(this, GroupBox1, "Button3", 386, 22, 28, 24);
    Button3->SetCaption(QStringLiteral("..."));
    Button3->OnClick = TNotifyEvent(this, &TForm10::Button3Click);
    RowLabel(this, GroupBox1, "Label2", "Операция", 54);
    Edit2 = NewControl<TEdit>(this, GroupBox1, "Edit2", 120, 54, 260, 24);
    Edit2->SetReadOnly(true);
    Button4 = NewControl<TButton>(this, GroupBox1, "Button4", 386, 54, 28, 24);
    Button4->SetCaption(QStringLiteral("..."));
    Button4->OnClick = TNotifyEvent(this, &TForm10::Button4Click);
    RowLabel(this, GroupBox1, "Label3", "Вид", 86);
    ComboBox1 = NewControl<TComboBox>(this, GroupBox1, "ComboBox1", 120, 86, 260, 24);
    ComboBox1->SetStyle(csDropDownList);
    ComboBox1->Items()->Add(QStringLiteral("Готовая продукция"));
    ComboBox1->Items()->Add(QStringLiteral("Заготовки"));
    CardButtons(this, Button1, Button2, "Button2", "Отмена", 134, 432);
    Button1->OnClick = TNotifyEvent(this, &TForm10::Button1Click);
    OnActivate = TNotifyEvent(this, &TForm10::FormActivate);
    inherited::AfterConstruction();
}

void TForm10::FormActivate(TObject*) {
    if (Button3->CanFocus()) SetActiveControl(Button3);
}

void TForm10::Button3Click(TObject*) {
    if (Form3) Form3->ShowPicker(PickInto(Edit1, &ProductId));
}

void TForm10::Button4Click(TObject*) {
    if (Form8) Form8->ShowPicker(PickInto(Edit2, &KindId));
}

void TForm10::Button1Click(TObject*) {
    if (Trim(Edit1->Text()).isEmpty() || Trim(Edit2->Text()).isEmpty()) {
        ShowFieldsError(this);
        return;
    }
    const int naimen = ComboBox1->ItemIndex() < 0 ? 0 : ComboBox1->ItemIndex();
    try {
        if (!SaveOperation(DataModule6->ADO_DB, Tag() == 1 ? 0 : OperationId, KindId, naimen, ProductId,
                           Tag() == 1 ? nullptr : &OperationAsRead)) {
            MessageBox(Handle(), DuplicateOperationMessage, QStringLiteral("Ошибка"), MB_OK | MB_ICONERROR);
            return;
        }
    } catch (...) {
        Application->HandleException(this);
        return;
    }
    CloseSavedCard(this, DataModule6->Oper);
}

void TForm10::ShowNew() {
    Edit1->Clear();
    Edit2->Clear();
    ComboBox1->SetItemIndex(0);
    SetCaption(QStringLiteral("Заведение новой цены за операцию"));
    SetTag(1);
    OperationId = 0;
    OperationAsRead.clear();
    ShowModal();
}

void TForm10::ShowEdit(TDataSet* Oper) {
    SetCaption(QStringLiteral("Изменение данных о цене за операцию"));
    SetTag(2);
    OperationId = CurrentInt(Oper, "id");
    Edit1->SetText(Trim(Oper->FieldByName(QStringLiteral("marka"))->AsString()));
    Edit2->SetText(Trim(Oper->FieldByName(QStringLiteral("vid"))->AsString()));
    ComboBox1->SetItemIndex(CurrentInt(Oper, "naimen") == 0 ? 0 : 1);
    ProductId = CurrentInt(Oper, "i_id");
    KindId = CurrentInt(Oper, "oper_vid");
    OperationAsRead = OperationAsShown(Oper);
    ShowModal();
}

void DeleteOperationAsked(TDataSet* Oper) {
    if (!HasRow(Oper)) return;
    const int id = CurrentInt(Oper, "id");
    if (IsReservedRow(id)) return;
    // the operation the question is about: the one the list shows now
    const TRowAsRead shown = OperationAsShown(Oper);
    const int recNo = Oper->RecNo();
    if (!AskYes(QStringLiteral("Удалить операцию?"))) return;
    bool deleted = false;
    try {
        deleted = DeleteOperation(id, &shown);
        if (!deleted) MessageBox(nullptr, OperationInUseMessage, DeleteCaption, MB_OK | MB_ICONERROR);
    } catch (...) {
        if (DeleteRefusedAsChanged(Oper, id, recNo)) return;
    }
    ReopenListAfter(Oper, 0, deleted ? RecordDeletedText : String());
}

// ---- norms -------------------------------------------------------------------------------------

void TForm22::AfterConstruction() {
    SetUpAppForm(this, "Form22", QStringLiteral("Норматив"), 360, 300);
    norm = New<TADOTable>(this);
    norm->SetName(QStringLiteral("norm"));
    if (DataModule6) norm->SetConnection(DataModule6->ADO_DB);
    norm->SetTableName(QStringLiteral("accounts_dep.norm"));
    // the norms in the order of their quantities; a norm changed or added takes its place there
    norm->SetSort(QStringLiteral("norma"));
    norm->OnNewRecord = TDataSetNotifyEvent(this, &TForm22::NormNewRecord);
    norm->BeforePost = TDataSetNotifyEvent(this, &TForm22::NormBeforePost);
    norm->AfterPost = TDataSetNotifyEvent(this, &TForm22::NormPosted);
    norm->AfterScroll = TDataSetNotifyEvent(this, &TForm22::NormAfterScroll);
    norm->OnPostError = TDataSetErrorEvent(this, &TForm22::NormStoreError);
    norm->BeforeDelete = TDataSetNotifyEvent(this, &TForm22::NormBeforeDelete);
    norm->AfterDelete = TDataSetNotifyEvent(this, &TForm22::NormStored);
    norm->OnDeleteError = TDataSetErrorEvent(this, &TForm22::NormStoreError);
    DataSource1 = New<TDataSource>(this);
    DataSource1->SetName(QStringLiteral("DataSource1"));
    DataSource1->SetDataSet(norm);
    DBGrid1 = NewControl<TDBGrid>(this, this, "DBGrid1", 8, 8, 344, 240);
    DBGrid1->SetDataSource(DataSource1);
    const char* fields[] = {"norma", "price", "prize"};
    const char* titles[] = {"Норматив", "Цена", "Премия, %"};
    for (int i = 0; i < 3; ++i) {
        TColumn* c = DBGrid1->Columns()->Add();
        c->SetFieldName(QString::fromLatin1(fields[i]));
        c->Title()->SetCaption(QString::fromUtf8(titles[i]));
        c->SetWidth(100);
    }
    DBGrid1->OnColEnter = TNotifyEvent(this, &TForm22::DBGrid1ColEnter);
    DBGrid1->OnColExit = TNotifyEvent(this, &TForm22::DBGrid1ColExit);
    Button1 = NewControl<TButton>(this, this, "Button1", 164, 260, 90, 30);
    Button1->SetCaption(QStringLiteral("Сохранить"));
    Button1->SetDefault(true);
    Button1->SetCancel(true);
    Button1->OnClick = TNotifyEvent(this, &TForm22::Button1Click);
    Button2 = NewControl<TButton>(this, this, "Button2", 262, 260, 90, 30);
    Button2->SetCaption(QStringLiteral("Удалить"));
    Button2->OnClick = TNotifyEvent(this, &TForm22::Button2Click);
    OnCloseQuery = TCloseQueryEvent(this, &TForm22::FormCloseQuery);
    inherited::AfterConstruction();
}

// Every new norm row belongs to the operation shown, however the grid started it.
void TForm22::NormNewRecord(TDataSet* DataSet) {
    DataSet->FieldByName(QStringLiteral("o_id"))->SetAsInteger(OperationId);
}

TForm22::~TForm22() = default;

void TForm22::TakeStore() {
    DropStore();  // one left by a write that failed after the table had written
    FStore = std::make_unique<TTransactionScope>(norm->Connection());
}

void TForm22::DropStore() { FStore.reset(); }

// A stored norm is written back only as this window read it: another client's change of its
// quantity, price or bonus since then is not overwritten unseen, and a norm another client deleted
// is not said to be saved. The row stays locked to the end of the post's transaction.
void TForm22::CheckNormAsRead() {
    const Variant id = norm->FieldByName(QStringLiteral("id"))->OldValue();
    const std::vector<Variant> stored =
        SqlSelectRow(norm->Connection(),
                     QStringLiteral("select o_id, norma, price, prize from accounts_dep.norm where id=:id for no key update"),
                     {{QStringLiteral("id"), id}});
    if (stored.empty()) throw Exception(RecordGoneMessage);
    const char* columns[] = {"o_id", "norma", "price", "prize"};
    for (size_t i = 0; i < 4; ++i) {
        const Variant was = norm->FieldByName(QString::fromLatin1(columns[i]))->OldValue();
        const Variant& now = stored[i];
        const bool wasNull = VarIsNull(was) || VarIsEmpty(was), nowNull = VarIsNull(now) || VarIsEmpty(now);
        if (wasNull != nowNull || (!wasNull && std::fabs(was.AsDouble() - now.AsDouble()) > 1e-9))
            throw Exception(RecordChangedMessage);
    }
}

// A new norm of an operation deleted meanwhile would price nothing and be said to be saved. The
// operation's delete locks its row before it deletes: of the two, the later one finds the other done.
void TForm22::CheckOperationKept() {
    if (SqlSelectRow(norm->Connection(), QStringLiteral("select 1 from accounts_dep.oper where id=:id for key share"),
                     {{QStringLiteral("id"), OperationId}})
            .empty())
        throw Exception(NormOperationGoneMessage);
}

void TForm22::NormBeforePost(TDataSet*) {
    TakeStore();
    try {
        if (norm->State() == dsEdit)
            CheckNormAsRead();
        else
            CheckOperationKept();
    } catch (...) {
        DropStore();  // the post stops here: its own error handler is not called
        RefuseOwnStore();
    }
}

void TForm22::NormStored(TDataSet*) {
    // taken out first: a commit that fails leaves no scope behind
    const std::unique_ptr<TTransactionScope> store = std::move(FStore);
    if (store) store->Commit();
}

void TForm22::NormPosted(TDataSet* DataSet) {
    NormStored(DataSet);
    // the table keeps a posted row where it was typed: sorted again, a norm whose quantity changed
    // (or a new one) takes its place among the others, and stays the current one
    if (FStoring) {
        FSortPending = false;
        norm->SetSort(norm->Sort());
        return;
    }
    // Stored by the table itself, as the grid leaves the row for another (the arrow keys, a click):
    // the grid's step is counted from the row's place as shown, so the norms are sorted once it has
    // been taken. Sorted now, the step would be counted from the norm's new place and end on
    // another norm than the one the user went to (or start a new one below the last).
    FSortPending = true;
}

void TForm22::NormAfterScroll(TDataSet*) {
    // a step past the last norm starts a new one below it: sorted when that is stored
    if (!FSortPending || norm->State() != dsBrowse || norm->Eof()) return;
    FSortPending = false;
    const Variant id = norm->IsEmpty() ? Variant() : norm->FieldByName(QStringLiteral("id"))->AsVariant();
    norm->SetSort(norm->Sort());
    if (!VarIsNull(id) && !VarIsEmpty(id)) norm->Locate(QStringLiteral("id"), id, {});
}

void TForm22::NormStoreError(TDataSet*, EDatabaseError&, TDataAction& Action) {
    if (Action == daFail) DropStore();
}

// The last stored norm of an operation stays, whichever way its delete comes ("Удалить", or the
// grid's own Ctrl+Delete): without a norm the operation leaves the prices list and can no longer be
// picked for a record. The operation's norms are counted under their row locks, held to the end of
// the delete's transaction: of two deletes at once, the later one counts what the first one left.
void TForm22::NormBeforeDelete(TDataSet*) {
    TakeStore();
    int count = 0;
    try {
        const std::vector<Variant> counted = SqlSelectRow(
            norm->Connection(),
            QStringLiteral("select count(*), count(*) filter (where id=:id) from (select id from accounts_dep.norm "
                           "where o_id=:o_id for update) n"),
            {{QStringLiteral("o_id"), OperationId}, {QStringLiteral("id"), norm->FieldByName(QStringLiteral("id"))->AsInteger()}});
        count = counted.at(0).AsInteger();
        // a norm another client deleted meanwhile: said so, not the data layer's row not found
        if (counted.at(1).AsInteger() == 0) throw Exception(RecordGoneMessage);
        // nor is a norm another client changed meanwhile deleted unseen: the norms are read again
        // (the operation's last norm stays whatever it holds)
        if (count > 1) {
            try {
                CheckNormAsRead();
            } catch (const Exception& E) {
                if (E.Message() != RecordChangedMessage) throw;
                throw Exception(RecordChangedNotDeletedMessage);
            }
        }
    } catch (...) {
        DropStore();
        RefuseOwnStore();
    }
    if (count <= 1) {
        DropStore();
        Abort();
    }
}

void TForm22::DBGrid1ColEnter(TObject*) {
    if (norm->State() == dsInsert || norm->State() == dsEdit) return;
    // an empty table starts a new row (its o_id comes from NormNewRecord), else the row is edited
    if (norm->IsEmpty())
        norm->Append();
    else
        norm->Edit();
}

void TForm22::StoreNorms(const std::function<void()>& Change) {
    const bool was = std::exchange(FStoring, true);
    try {
        RunInTransaction(DataModule6->ADO_DB, Change);
    } catch (...) {
        FStoring = was;
        throw;
    }
    FStoring = was;
}

static bool IsStoreRefusal(const String& Message) {
    return Message == RecordChangedMessage || Message == RecordGoneMessage || Message == NormOperationGoneMessage ||
           Message == RecordChangedNotDeletedMessage;
}

void TForm22::RefuseOwnStore() {
    // a post or delete of the table's own (the grid left its row by the arrow keys or the mouse, its
    // Ctrl+Delete): refused over another client's change, the norms are read again here, as for
    // the window's own stores, and the step that called for the store goes no further
    if (!FStoring) {
        try {
            throw;
        } catch (const Exception& E) {
            if (IsStoreRefusal(E.Message())) {
                ShowStoreError();
                Abort();
            }
        } catch (...) {
        }
    }
    throw;
}

bool TForm22::ShowStoreError() {
    bool refused = false;
    try {
        throw;
    } catch (const Exception& E) {
        refused = IsStoreRefusal(E.Message());
        Application->HandleException(this);
    } catch (...) {
        Application->HandleException(this);
    }
    if (!refused) return false;
    // what the other client stored shows instead of the edit refused, on the norm refused when it is
    // still stored, else in its place
    const Variant id = norm->State() == dsInsert ? Variant() : norm->FieldByName(QStringLiteral("id"))->OldValue();
    const int recNo = norm->RecNo();
    try {
        if (norm->State() == dsInsert || norm->State() == dsEdit) norm->Cancel();
        norm->Close();
        OpenNorms();
        if ((VarIsNull(id) || VarIsEmpty(id) || !norm->Locate(QStringLiteral("id"), id, {})) && recNo > 0 &&
            !norm->IsEmpty())
            norm->SetRecNo(std::min(recNo, norm->RecordCount()));
    } catch (...) {
        Application->HandleException(this);
    }
    return true;
}

void TForm22::DBGrid1ColExit(TObject*) {
    if (!norm->Modified()) return;
    try {
        StoreNorms([this] { norm->Post(); });
    } catch (...) {
        ShowStoreError();
    }
}

void TForm22::Button2Click(TObject*) {
    if (!norm->Active()) return;
    // a row not stored yet is the row deleted: it goes, and no stored norm with it
    if (norm->State() == dsInsert) {
        norm->Cancel();
        return;
    }
    if (norm->IsEmpty()) return;
    if (norm->State() == dsEdit) norm->Cancel();
    try {
        // refused silently for the operation's last norm (NormBeforeDelete)
        StoreNorms([this] { norm->Delete(); });
    } catch (...) {
        ShowStoreError();
    }
}

void TForm22::Button1Click(TObject*) {
    try {
        if ((norm->State() == dsInsert || norm->State() == dsEdit) && norm->Modified())
            StoreNorms([this] { norm->Post(); });
        else if (norm->State() == dsInsert || norm->State() == dsEdit)
            norm->Cancel();
    } catch (...) {
        ShowStoreError();
        return;
    }
    // the norms are stored: the window closes also when the prices list cannot be read again
    TDataSet* oper = DataModule6->Oper;
    const int recNo = oper->Active() ? oper->RecNo() : 0;
    SetModalResult(mrOk);
    ReopenListAfter(oper, recNo, NormsWrittenText);
    // the list stands on the operation whose norms these are, wherever another client's change
    // of the list has put it
    if (oper->Active()) GoToRecord(oper, QStringLiteral("id"), OperationId, recNo);
}

void TForm22::FormCloseQuery(TObject*, bool& CanClose) {
    // "Сохранить" closed the window with its result; Esc and Enter press it too
    if (ModalResult() != mrCancel || !norm->Active()) return;
    SetModalResult(mrNone);
    try {
        // the text still in the grid's editor goes into its field first
        if (norm->State() == dsInsert || norm->State() == dsEdit) norm->UpdateRecord();
    } catch (...) {
        Application->HandleException(this);
        CanClose = false;
        return;
    }
    Button1Click(this);
    CanClose = ModalResult() != mrNone;
}

void TForm22::OpenNorms() {
    FSortPending = false;  // read in the order of the quantities
    norm->Open();
    // prices with two to three decimals: 12,50 and 12,125
    if (auto* price = dynamic_cast<TNumericField*>(norm->FindField(QStringLiteral("price"))))
        price->SetDisplayFormat(QStringLiteral("#0.00#"));
}

void TForm22::ShowNorms(int Operation) {
    OperationId = Operation;
    norm->Close();
    norm->SetFilter(QStringLiteral("o_id=%1").arg(Operation));
    norm->SetFiltered(true);
    OpenNorms();
    ShowModal();
    if (norm->State() == dsInsert || norm->State() == dsEdit) norm->Cancel();
    norm->Close();
    DropStore();
}

// ---- nomenclature group card -------------------------------------------------------------------

void TForm29::AfterConstruction() {
    SetUpAppForm(this, "Form29", QStringLiteral("Ведение групп (29)"), 420, 130);
    SetIconName(QStringLiteral("Icon_1"));  // none among the program's resources: the default icon
    SetBorderStyle(bsSingle);
    SetBorderIcons({biSystemMenu});
    SetPosition(poDesktopCenter);
    GroupBox1 = NewControl<TGroupBox>(this, this, "GroupBox1", 8, 8, 404, 80);
    GroupBox1->SetCaption(QStringLiteral("Номенклатурная группа"));
    RowLabel(this, GroupBox1, "Label1", "Наименование", 22);
    Edit1 = NewControl<TEdit>(this, GroupBox1, "Edit1", 120, 22, 274, 24);
    CheckBox1 = NewControl<TCheckBox>(this, GroupBox1, "CheckBox1", 120, 52, 200, 20);
    CheckBox1->SetCaption(QStringLiteral("Не используется"));
    CardButtons(this, Button1, Button6, "Button6", "Выход", 94, 412);
    Button1->OnClick = TNotifyEvent(this, &TForm29::Button1Click);
    inherited::AfterConstruction();
}

void TForm29::Button1Click(TObject*) {
    // no name is required: a name of blanks is stored as an empty caption
    try {
        SaveGroup(Tag() == 1 ? 0 : GroupId, Trim(Edit1->Text()), CheckBox1->Checked(),
                  Tag() == 1 ? nullptr : &GroupAsRead);
    } catch (...) {
        Application->HandleException(this);
        return;
    }
    CloseSavedCard(this, List);
}

void TForm29::ShowNew(TDataSet* Item) {
    LimitToColumn(Edit1, DataModule6->ADO_DB, QStringLiteral("cmn_classifier.item"), QStringLiteral("s_caption"));
    List = Item;
    Edit1->Clear();
    SetTag(1);
    GroupId = 0;
    GroupAsRead.clear();
    ShowModal();
}

void TForm29::ShowEdit(TDataSet* Item) {
    LimitToColumn(Edit1, DataModule6->ADO_DB, QStringLiteral("cmn_classifier.item"), QStringLiteral("s_caption"));
    List = Item;
    SetTag(2);
    GroupId = CurrentInt(Item, "id");
    GroupAsRead = GroupAsShown(Item);
    Edit1->SetText(Trim(Item->FieldByName(QStringLiteral("s_caption"))->AsString()));
    CheckBox1->SetChecked(CurrentInt(Item, "b_excluded") != 0);
    ShowModal();
}

void DeleteGroupAsked(TDataSet* Item) {
    if (!HasRow(Item)) return;
    const int id = CurrentInt(Item, "id");
    // what uses the group, said and nothing deleted; true when nothing does
    const auto unused = [](const TGroupUse& Use) {
        if (Use.Products > 0) {
            MessageBox(nullptr, QStringLiteral("В номенклатурной группе есть изделия."), DeleteCaption, MB_OK | MB_ICONERROR);
            return false;
        }
        if (Use.Auxiliary > 0 || Use.Records > 0) {
            MessageBox(nullptr, QStringLiteral("В номенклатурной группе есть операции."), DeleteCaption,
                       MB_OK | MB_ICONERROR);
            return false;
        }
        return true;
    };
    // the group the question is about: the one the list shows now
    const TRowAsRead shown = GroupAsShown(Item);
    const int recNo = Item->RecNo();
    bool deleted = false;
    try {
        if (!unused(GroupUse(id))) return;
        // counted again under the delete's lock: a product saved into the group since stays in it
        if (AskYes(QStringLiteral("Удалить позицию из списка?"))) deleted = unused(DeleteGroup(id, &shown));
    } catch (...) {
        if (DeleteRefusedAsChanged(Item, id, recNo)) return;
    }
    ReopenListAfter(Item, recNo, deleted ? RecordDeletedText : String());
}

/*
 * Builds the worker card, a dialog with a name field and three lookup lists fed from database
 * tables, and saves what was entered through SaveWorker. Construction only wires the tables, and
 * ReopenLookups has to open them before the lists have rows. Each activation clears the state of
 * the previous showing. From then on a department choice, by click or by wheel, sets a flag that
 * Button1Click reads to decide whether the department text is sent.
 */
#include "app/form2.h"

#include "app/datamodule.h"
#include "app/sqlrun.h"
#include "app/workers.h"
#include "grid/base/toolsvz.h"
#include "platform/gui/dialogs.h"
#include "platform/rtl/sysutils.h"

#include <algorithm>

TForm2* Form2 = nullptr;

void TForm2::AfterConstruction() {
    SetName(QStringLiteral("Form2"));
    SetCaption(QStringLiteral("Работники"));
    SetBorderStyle(bsDialog);
    SetPosition(poScreenCenter);
    SetClientWidth(420);
    SetClientHeight(210);

    TADOConnection* db = DataModule6 ? DataModule6->ADO_DB : nullptr;
    // T and S are references to the form's own fields, so these calls must come before the lookups
    // below, which take the data source pointers by value. Without a data module the table simply
    // gets no connection.
    auto table = [&](const char* Name, const char* Table, TADOTable*& T, TDataSource*& S, const char* Source) {
        T = New<TADOTable>(this);
        T->SetName(QString::fromLatin1(Name));
        if (db) T->SetConnection(db);
        T->SetTableName(QString::fromLatin1(Table));
        S = New<TDataSource>(this);
        S->SetName(QString::fromLatin1(Source));
        S->SetDataSet(T);
    };
    table("department", "cmn_department.department", department, DS_department, "DS_department");
    table("staffpos", "hrms_staffpos.staffpos", staffpos, DS_staffpos, "DS_staffpos");
    table("roles", "adm_role.roles", roles, DS_roles, "DS_roles");

    GroupBox1 = NewControl<TGroupBox>(this, this, "GroupBox1", 8, 8, 404, 156);
    GroupBox1->SetCaption(QStringLiteral("Данные о работнике"));
    const char* labels[] = {"ФИО", "Подразделение", "Должность", "Роль"};
    for (int i = 0; i < 4; ++i) {
        TLabel* l = NewControl<TLabel>(this, GroupBox1, ("Label" + std::to_string(i + 1)).c_str(), 8, 22 + i * 32, 110, 20);
        l->SetCaption(QString::fromUtf8(labels[i]));
    }
    Edit1 = NewControl<TEdit>(this, GroupBox1, "Edit1", 120, 20, 274, 24);
    auto lookup = [&](const char* Name, int Top, TDataSource* Source) {
        auto* c = NewControl<TDBLookupComboBox>(this, GroupBox1, Name, 120, Top, 274, 24);
        c->SetListSource(Source);
        c->SetKeyField(QStringLiteral("id"));
        c->SetListField(QStringLiteral("s_caption"));
        return c;
    };
    LCB_department = lookup("LCB_department", 52, DS_department);
    LCB_department->SetDropDownCount(10);
    LCB_department->OnClick = TNotifyEvent(this, &TForm2::LCB_departmentClick);
    LCB_staffpos = lookup("LCB_staffpos", 84, DS_staffpos);
    LCB_roles = lookup("LCB_roles", 116, DS_roles);

    Button1 = NewControl<TButton>(this, this, "Button1", 220, 172, 90, 30);
    Button1->SetCaption(QStringLiteral("Записать"));
    Button1->SetDefault(true);
    Button1->OnClick = TNotifyEvent(this, &TForm2::Button1Click);
    Button2 = NewControl<TButton>(this, this, "Button2", 318, 172, 90, 30);
    Button2->SetCaption(QStringLiteral("Отмена"));
    Button2->SetCancel(true);
    Button2->SetModalResult(mrCancel);

    OnActivate = TNotifyEvent(this, &TForm2::FormActivate);
    OnMouseWheel = TMouseWheelEvent(this, &TForm2::FormMouseWheel);
    inherited::AfterConstruction();
}

// Closing before opening makes each table read its rows anew. DataModule6 is dereferenced here
// unchecked, so unlike construction this needs the data module to exist.
void TForm2::ReopenLookups() {
    for (TADOTable* t : {staffpos, roles, department}) {
        t->Close();
        t->Open();
    }
    LimitToColumn(Edit1, DataModule6->ADO_DB, QStringLiteral("accounts_dep.person"), QStringLiteral("fio"));
}

// Drops the department flag and the leftover wheel turn, so neither carries over from an earlier
// showing of the card.
void TForm2::FormActivate(TObject*) {
    FDepartmentTouched = false;
    FWheelRest = 0;
    if (Edit1->CanFocus()) SetActiveControl(Edit1);
}

void TForm2::LCB_departmentClick(TObject*) { FDepartmentTouched = true; }

void TForm2::Button1Click(TObject*) {
    // Trimming comes first, so a name of spaces alone is refused as empty.
    const String name = Trim(Edit1->Text());
    if (name.isEmpty()) {
        MessageBox(Handle(), QStringLiteral("ФИО нужно заполнить!"), QStringLiteral("Ошибка"), MB_OK | MB_ICONERROR);
        return;
    }
    const String department = LCB_department->Text();
    // an edit keeps the stored position text unless a department was chosen in this card
    const bool newWorker = Tag() == 1;
    // Id 0 stands for a new worker. The name as read is passed only for an edit, and only when it
    // is known.
    SaveWorker(DataModule6->ADO_DB, newWorker ? 0 : PersonId, name,
               newWorker || FDepartmentTouched ? std::optional<String>(department) : std::nullopt,
               !newWorker && NameAsReadKnown ? &NameAsRead : nullptr);
    // Reached only when SaveWorker returns; an exception from it leaves the card open with its
    // input.
    SetModalResult(mrOk);  // the card closes
}

void TForm2::FormMouseWheel(TObject*, TShiftState, int WheelDelta, TPoint, bool& Handled) {
    TWinControl* focused = ActiveControl();
    if (focused != LCB_roles && focused != LCB_staffpos && focused != LCB_department) return;
    // Set before the notch count is known, so a turn too short to move the list is consumed too.
    Handled = true;
    // each notch moves the focused lookup one row, down when the wheel turns towards the user,
    // as its Down and Up keys do (a user's choice: OnClick follows); the short turns of a fine
    // wheel or a touchpad add up to a notch first
    TWheelNotchesVz wheel{FWheelRest};
    const int notches = wheel.Add(WheelDelta);
    FWheelRest = wheel.Rest;
    auto* lookup = static_cast<TDBLookupComboBox*>(focused);
    const int last = lookup->Items()->Count() - 1;
    if (notches == 0 || last < 0) return;
    const int from = lookup->ItemIndex();
    // With 3 rows (last = 2), row 1 and -3 notches give 4, clamped to 2. With nothing selected,
    // either direction lands on row 0.
    const int to = std::clamp(from < 0 ? 0 : from - notches, 0, last);
    // At the end of the list nothing is selected again, so the wheel alone doesn't mark the
    // department as chosen.
    if (to != from) lookup->SelectItem(to);
}

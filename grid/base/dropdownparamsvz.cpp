#include "grid/base/dropdownparamsvz.h"

#include "grid/base/buttonsvz.h"
#include "grid/core/dynvarsvz.h"
#include "grid/core/gridenvvz.h"
#include "grid/base/popupformvz.h"
#include "platform/db/datasource.h"
#include "platform/gui/forms.h"

#include <vector>

namespace {
struct TDropDownFormGlobalRefRoutineVz {
    TDropDownFormGlobalRefVz Ref;
};
}  // namespace

TDropDownFormGlobalRefVz& DropDownFormGlobalRefVz() {
    return GridEnvironmentVz().Part<TGridEnvironmentValuesVz<TDropDownFormGlobalRefRoutineVz>>().Ref;
}

TDropDownFormCallParamsVz::TDropDownFormCallParamsVz() : FAlign(daCenter) {}

TDropDownFormCallParamsVz::~TDropDownFormCallParamsVz() { *FAlive = false; }

void TDropDownFormCallParamsVz::Published(TPublished<TDropDownFormCallParamsVz>& P) {
    using C = TDropDownFormCallParamsVz;
    P.Enum("Align", &C::Align, &C::SetAlign, {"daLeft", "daRight", "daCenter"}).Default(daCenter);
    P.String("AssignBackFieldNames", &C::AssignBackFieldNames, &C::SetAssignBackFieldNames);
    P.String("DropDownFormClassName", &C::DropDownFormClassName, &C::SetDropDownFormClassName);
    P.Integer("FormHeight", &C::FormHeight, &C::SetFormHeight).Default(-1);
    P.Integer("FormWidth", &C::FormWidth, &C::SetFormWidth).Default(-1);
    P.String("PassFieldNames", &C::PassFieldNames, &C::SetPassFieldNames);
    P.Enum("PassParams", &C::PassParams, &C::SetPassParams,
           {"pspByFieldNamesVz", "pspFieldValueVz", "pspRecordValuesVz", "pspCustomValuesVz"})
        .Default(pspFieldValueVz);
    P.Boolean("SaveFormSize", &C::SaveFormSize, &C::SetSaveFormSize).Default(1);
}

void TDropDownFormCallParamsVz::SetDropDownForm(TCustomForm* Value) {
    if (Value == FDropDownForm) return;
    FDropDownForm = Value;
    Changed();
}

void TDropDownFormCallParamsVz::SetDropDownFormClassName(const String& Value) {
    if (Value == FDropDownFormClassName) return;
    FDropDownFormClassName = Value;
    Changed();
}

void TDropDownFormCallParamsVz::Changed() {
    if (OnChanged) OnChanged(this);
}

TDataSet* TDropDownFormCallParamsVz::DataSetOfLink() {
    TDataLink* link = GetDataLink();
    return link ? link->DataSet() : nullptr;
}

void TDropDownFormCallParamsVz::NoteOpeningRecord() {
    TDataSet* ds = DataSetOfLink();
    FOpeningDataSet = ds;
    FOpeningRecord = ds && ds->Active() ? ds->GetBookmark() : TBookmark();
}

bool TDropDownFormCallParamsVz::OpeningRecordIsCurrent() {
    TDataSet* ds = DataSetOfLink();
    if (ds != static_cast<TDataSet*>(FOpeningDataSet)) return false;
    return (ds && ds->Active() ? ds->GetBookmark() : TBookmark()) == FOpeningRecord;
}

void TDropDownFormCallParamsVz::GetVarValue(Variant& Value) {
    Value = Variant();
    if (const TGetVarValueProcVz get = GetOnGetVarValueProc()) {
        Value = Null();
        get(Value);
    }
}

void TDropDownFormCallParamsVz::SetVarValue(const Variant& Value) {
    if (const TSetVarValueProcVz set = GetOnSetVarValueProc()) set(Value);
}

bool TDropDownFormCallParamsVz::CheckDataIsReadOnly() {
    TField* f = GetField();
    bool readOnly = f && f->ReadOnly();
    if (OnCheckDataIsReadOnly) OnCheckDataIsReadOnly(readOnly);
    return readOnly;
}

void TDropDownFormCallParamsVz::GetEditControlScreenRect(TRect& Rect) {
    TWinControl* c = GetEditControl();
    if (!c) {
        Rect = FEditControlScreenRect;
        return;
    }
    TPoint p(c->Left(), c->Top());
    if (c->Parent()) p = c->Parent()->ClientToScreen(p);
    Rect = TRect(p.X, p.Y, p.X + c->Width(), p.Y + c->Height());
}

TDropDownFormSysParams* TDropDownFormCallParamsVz::CreateSysParams() {
    return New<TEditControlDropDownFormSysParams>();
}

void TDropDownFormCallParamsVz::FillSysParams(TDropDownFormSysParams* SysParams) {
    if (auto* p = dynamic_cast<TEditControlDropDownFormSysParams*>(SysParams)) {
        p->FEditControl = GetEditControl();
        p->FEditButton = GetEditButton();
    }
}

TCustomForm* TDropDownFormCallParamsVz::GetActualDropDownForm(bool& FreeFormOnClose) {
    if (FOnGetActualDropDownFormProc) {
        TCustomForm* form = nullptr;
        FOnGetActualDropDownFormProc(form, FreeFormOnClose);
        return form;
    }
    FreeFormOnClose = false;
    if (FDropDownForm) return FDropDownForm;
    if (FDropDownFormClassName.isEmpty()) return nullptr;
    TClass cls = GetClass(FDropDownFormClassName);
    if (!cls) throw Exception(QStringLiteral("Class '") + FDropDownFormClassName + QStringLiteral("' is not registered"));
    auto& globalRef = DropDownFormGlobalRefVz();
    TCustomForm* form = globalRef ? globalRef(cls) : nullptr;
    if (!form) {
        form = dynamic_cast<TCustomForm*>(cls->CreateComponent(GetEditControl()));
        if (!(globalRef && globalRef(cls))) FreeFormOnClose = true;
    }
    return form;
}

void TDropDownFormCallParamsVz::FillPassParams(TDynVarsVz* DynParams) {
    TDataSet* ds = DataSetOfLink();
    if (!FPassFieldNames.isEmpty() && ds) {
        std::vector<TField*> fields;
        ds->GetFieldList(fields, FPassFieldNames);
        for (TField* f : fields) DynParams->CreateDynVar(f->FieldName(), f->AsVariant());
        return;
    }
    switch (FPassParams) {
    case pspFieldValueVz: {
        // The field first: the value reader's handler may free these parameters.
        TField* f = GetField();
        Variant v;
        GetVarValue(v);
        DynParams->CreateDynVar(f ? f->FieldName() : String(), v);
        break;
    }
    case pspRecordValuesVz:
        if (ds)
            for (int i = 0; i < ds->FieldCount(); ++i) {
                TField* f = ds->Fields()->Fields(i);
                DynParams->CreateDynVar(f->FieldName(), f->AsVariant());
            }
        break;
    default: break;
    }
}

void TDropDownFormCallParamsVz::AssignBackParams(TDynVarsVz* DynParams) {
    if ((FPassParams == pspByFieldNamesVz || FPassParams == pspCustomValuesVz) && FAssignBackFieldNames.isEmpty())
        return;
    TDataSet* ds = DataSetOfLink();
    bool startedEdit = false;
    if (ds && ds->State() != dsEdit && ds->State() != dsInsert) {
        // An edit handler of the data set may free the edit control, and these parameters with
        // it: nothing is written then, and the edit begun here is taken back.
        const std::shared_ptr<bool> alive = FAlive;
        const TWeakRef<TDataSet> set(ds);
        ds->Edit();
        if (!*alive) {
            if (set && set->State() == dsEdit) set->Cancel();
            return;
        }
        startedEdit = true;
    }
    try {
        if (!FAssignBackFieldNames.isEmpty()) {
            if (ds) {
                std::vector<TField*> named;
                ds->GetFieldList(named, FAssignBackFieldNames);
                // The fields take the values whole or not at all: one that refuses its value leaves
                // those written before it as they were (in a record the user edits already, too).
                TFieldsArrVz fields;
                TVariantArrayVz values;
                for (TField* f : named)
                    if (TDynVarVz* v = DynParams->FindDynVar(f->FieldName())) {
                        fields.push_back(f);
                        values.push_back(v->Value());
                    }
                SetFieldsValuesWholeVz(fields, values);
            }
        } else if (DynParams->Count() > 0) {
            SetVarValue(DynParams->GetItem(0)->Value());
        }
        if (startedEdit) ds->Post();
    } catch (...) {
        if (startedEdit && (ds->State() == dsEdit || ds->State() == dsInsert)) ds->Cancel();
        throw;
    }
}

void TDropDownFormCallParamsVz::DoOpenDropDownForm(TCustomForm*& Form, TDynVarsVz* DynParams,
                                                   TDropDownFormSysParams*) {
    if (const TEditControlShowDropDownFormEventVz open = GetOnOpenDropDownFormProc())
        open(GetEditControl(), GetEditButton(), Form, DynParams);
}

void TDropDownFormCallParamsVz::PrepareDropDownForm(TCustomForm* Form, TDynVarsVz*, TDropDownFormSysParams*) {
    if (TEditButtonControlVz* bc = GetEditButtonControl()) bc->SetAlwaysDown(true);
    // Read-only as the opening left it (an editor that cannot write opens its form read-only) or
    // as the data is.
    if (auto* dd = dynamic_cast<IDropDownFormVz*>(Form)) dd->SetReadOnly(dd->GetReadOnly() || CheckDataIsReadOnly());
}

void TDropDownFormCallParamsVz::CheckShowDropDownForm(bool& Handled) {
    ShowDropDownForm(Handled, [this, alive = FAlive](TCustomForm* F, bool Accept, TDynVarsVz* D,
                                                     TDropDownFormSysParams* S) {
        if (*alive) {
            DropDownFormCallbackProc(F, Accept, D, S);
            return;
        }
        if (F) F->Hide();
        if (D) D->Free();
        if (S) S->Free();
    });
}

void TDropDownFormCallParamsVz::KeepFormSize(TCustomForm* Form) {
    if (!FSaveFormSize || !Form) return;
    FFormWidth = Form->Width();
    if (FOldFormWidth > 0) Form->SetWidth(FOldFormWidth);
    FFormHeight = Form->Height();
    if (FOldFormHeight > 0) Form->SetHeight(FOldFormHeight);
}

void TDropDownFormCallParamsVz::ShowDropDownForm(bool& Handled, TDropDownFormCallbackProcVz CloseCallback) {
    // The handlers run on the way (the form's getter, the value reader, the opening handler) may
    // free the editor, and these parameters with it: the opening ends there.
    const std::shared_ptr<bool> alive = FAlive;
    bool freeFormOnClose = false;
    TCustomForm* form = GetActualDropDownForm(freeFormOnClose);
    if (!*alive) return;
    // A form made for this opening is freed by the form side when it closes; an opening that does
    // not get that far frees it here, so clicks that fail do not pile up hidden forms.
    TWeakRef<TCustomForm> madeForm(freeFormOnClose ? form : nullptr);
    auto freeMadeForm = [&madeForm] {
        if (TCustomForm* f = madeForm) {
            madeForm = nullptr;
            f->Free();
        }
    };
    TDynVarsVz* dynParams = New<TDynVarsVz>(GetEditControl());
    TDropDownFormSysParams* sysParams = nullptr;
    bool prepared = false;
    try {
        sysParams = CreateSysParams();
        sysParams->SetFreeFormOnClose(freeFormOnClose);
        FillSysParams(sysParams);
        FillPassParams(dynParams);
        if (*alive) NoteOpeningRecord();
        // Each opening decides the form's read-only state anew (a shared form keeps the last one's).
        if (auto* shown = dynamic_cast<IDropDownFormVz*>(form); shown && *alive) shown->SetReadOnly(false);
        if (*alive) DoOpenDropDownForm(form, dynParams, sysParams);
        auto* dd = *alive ? dynamic_cast<IDropDownFormVz*>(form) : nullptr;
        if (!dd) {
            dynParams->Free();
            if (sysParams) sysParams->Free();
            freeMadeForm();
            return;
        }
        if (FSaveFormSize) {
            FOldFormWidth = form->Width();
            if (FFormWidth > 0) form->SetWidth(FFormWidth);
            FOldFormHeight = form->Height();
            if (FFormHeight > 0) form->SetHeight(FFormHeight);
        }
        prepared = true;
        PrepareDropDownForm(form, dynParams, sysParams);
        TRect r;
        GetEditControlScreenRect(r);
        // Once the form has started, it holds the parameters until it calls back; a form that
        // fails to start gives them back.
        dd->ExecuteNomodal(r, nullptr, FAlign, dynParams, sysParams, std::move(CloseCallback));
        dynParams = nullptr;
        sysParams = nullptr;
        Handled = true;
    } catch (...) {
        if (dynParams) dynParams->Free();
        if (sysParams) sysParams->Free();
        // No form is open: the button is not held down for one.
        if (prepared && *alive)
            if (TEditButtonControlVz* bc = GetEditButtonControl()) bc->SetAlwaysDown(false);
        freeMadeForm();
        throw;
    }
}

void TDropDownFormCallParamsVz::DropDownFormCallbackProc(TCustomForm* DropDownForm, bool Accept,
                                                         TDynVarsVz* DynParams, TDropDownFormSysParams* SysParams) {
    // The owner's close handling may free the editor, and these parameters with it.
    const std::shared_ptr<bool> alive = FAlive;
    // Values picked for the record the form was opened on never land in another one.
    if (Accept && !OpeningRecordIsCurrent()) Accept = false;
    try {
        if (Accept) {
            // The write-back may free the editor, and these parameters with it (an edit handler of
            // the data set): the form only closes then; a form made for the opening went with it.
            const TWeakRef<TCustomForm> form(DropDownForm);
            AssignBackParams(DynParams);
            if (!*alive) {
                if (form) form->Hide();
                if (DynParams) DynParams->Free();
                if (SysParams) SysParams->Free();
                return;
            }
        }
        // The form's hiding runs its handlers, which may free the editor and these parameters.
        const TWeakRef<TCustomForm> form(DropDownForm);
        if (DropDownForm) DropDownForm->Hide();
        if (!*alive) {
            if (DynParams) DynParams->Free();
            if (SysParams) SysParams->Free();
            return;
        }
        if (!form) DropDownForm = nullptr;
        KeepFormSize(DropDownForm);
        const TWeakRef<TWinControl> edit(GetEditControl());
        if (const TEditControlCloseDropDownFormEventVz close = GetOnCloseDropDownFormProc())
            close(edit, nullptr, Accept, DropDownForm, DynParams);
        if (*alive) DoCloseDropDownForm(Accept, DropDownForm, DynParams, SysParams);
        if (edit) {
            // Marks for the editor that the drop-down of this button has just closed, so the click
            // that closed it does not open it again.
            TObject* button = edit;
            if (auto* s = dynamic_cast<TEditControlDropDownFormSysParams*>(SysParams); s && s->FEditButton)
                button = s->FEditButton;
            PostMessage(edit->Handle(), WM_USER, reinterpret_cast<WPARAM>(edit->Handle()),
                        reinterpret_cast<LPARAM>(button));
        }
    } catch (...) {
        auto* dd = dynamic_cast<IDropDownFormVz*>(DropDownForm);
        if (dd) dd->SetKeepFormVisible(true);
        Application->HandleException(*alive ? GetEditControl() : nullptr);
        if (dd) dd->SetKeepFormVisible(false);
        if (DropDownForm && DropDownForm->Visible()) DropDownForm->Hide();
    }
    if (DynParams) DynParams->Free();
    if (SysParams) SysParams->Free();
}

// Out of line: each class's vtable and typeinfo have their home in this library.
IDropDownFormVz::~IDropDownFormVz() = default;
IPopupCalculatorVz::~IPopupCalculatorVz() = default;
IPopupDateTimePickerVz::~IPopupDateTimePickerVz() = default;
TDropDownFormSysParams::~TDropDownFormSysParams() = default;
TEditControlDropDownFormSysParams::~TEditControlDropDownFormSysParams() = default;

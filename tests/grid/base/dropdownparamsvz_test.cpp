// One opening of a drop-down form through the call parameters of an edit button: the form, its
// size before and after, the values handed in and written back, the held-down button, the
// close-up marker posted to the editor, and failures that leave no edit open.
#include "grid/base/buttonsvz.h"
#include "grid/base/dropdownparamsvz.h"
#include "grid/core/dynvarsvz.h"
#include "grid/base/popupformvz.h"

#include "platform/db/datasource.h"
#include "platform/testing/memdata.h"
#include "platform/gui/dialogs.h"
#include "platform/gui/forms.h"
#include "platform/gui/stdctrls.h"
#include "platform/testing/scriptedresponder.h"

#include <gtest/gtest.h>

namespace {

// A drop-down form that records what it was given and closes when the test says so.
class TProbeDropDownForm : public TForm, public IDropDownFormVz {
    SDELKA_CLASS(TProbeDropDownForm, TForm)
protected:
    explicit TProbeDropDownForm(TComponent* AOwner) : TForm(AOwner) { SetBounds(0, 0, 120, 80); }
    ~TProbeDropDownForm() override = default;

public:
    bool GetReadOnly() override { return ReadOnly; }
    void ExecuteNomodal(const TRect& R, TControl*, TDropDownAlign A, TDynVarsVz* D, TDropDownFormSysParams* S,
                        TDropDownFormCallbackProcVz C) override {
        PosRect = R;
        Align = A;
        Params = D;
        Sys = S;
        Callback = std::move(C);
        ++Opened;
    }
    void Close() override { Finish(true); }
    void SetReadOnly(bool Value) override { ReadOnly = Value; }
    void SetKeepFormVisible(bool Value) override { KeepVisibleSeen = KeepVisibleSeen || Value; }
    // The user leaves the form: the callback runs once and the parameters are gone.
    void Finish(bool Accept) {
        auto c = std::move(Callback);
        Callback = nullptr;
        Params = nullptr;
        Sys = nullptr;
        if (c) c(this, Accept, ParamsForCallback ? ParamsForCallback : LastParams(), SysForCallback());
    }
    TDynVarsVz* LastParams() { return Params; }
    TDropDownFormSysParams* SysForCallback() { return SysKept; }

    bool ReadOnly = false;
    bool KeepVisibleSeen = false;
    TRect PosRect;
    TDropDownAlign Align = daLeft;
    TDynVarsVz* Params = nullptr;
    TDynVarsVz* ParamsForCallback = nullptr;
    TDropDownFormSysParams* Sys = nullptr;
    TDropDownFormSysParams* SysKept = nullptr;
    TDropDownFormCallbackProcVz Callback;
    int Opened = 0;
};

class DropDownParamsVz : public ::testing::Test {
protected:
    void SetUp() override {
        SetResponder(&Resp);
        Form = New<TForm>(nullptr);
        Form->SetBounds(50, 60, 300, 200);
        Edit = New<TEdit>(Form);
        Edit->SetParent(Form);
        Edit->SetBounds(10, 20, 100, 22);
        DropDown = New<TProbeDropDownForm>(nullptr);
        Button = NewEditButtonVz(Edit);
        Control = New<TEditButtonControlVz>(Form);
        Ds = New<TTestTableDataSet>(nullptr);
        Ds->FieldDefs()->Add(u"ID"_S, ftInteger);
        Ds->FieldDefs()->Add(u"NAME"_S, ftString, 20);
        Ds->FieldDefs()->Add(u"CITY"_S, ftString, 20);
        Ds->CreateDataSet();
        Ds->AppendRecord({1, u"Иванов"_S, u"Омск"_S});
        Src = New<TDataSource>(nullptr);
        Src->SetDataSet(Ds);
        Link.SetDataSource(Src);
        P = Button->DropDownFormParams();
        P->SetDropDownForm(DropDown);
        P->FEditControl = Edit;
        P->FEditButton = Button;
        P->FEditButtonControl = Control;
        P->FDataLink = &Link;
        P->FField = Ds->FieldByName(u"NAME"_S);
    }
    void TearDown() override {
        Link.SetDataSource(nullptr);
        if (Button) Button->Free();
        DropDown->Free();
        Src->Free();
        Ds->Free();
        FreeAndNil(Form);
        PurgeMessages(WM_USER);
        SetResponder(nullptr);
    }
    // Opens the form; keeps the parameter objects so the probe can hand them back.
    bool Open() {
        bool handled = false;
        P->CheckShowDropDownForm(handled);
        DropDown->ParamsForCallback = DropDown->Params;
        DropDown->SysKept = DropDown->Sys;
        return handled;
    }
    TScriptedResponder Resp;
    TForm* Form = nullptr;
    TEdit* Edit = nullptr;
    TProbeDropDownForm* DropDown = nullptr;
    TEditButtonVz* Button = nullptr;
    TEditButtonControlVz* Control = nullptr;
    TTestTableDataSet* Ds = nullptr;
    TDataSource* Src = nullptr;
    TDataLink Link;
    TDropDownFormCallParamsVz* P = nullptr;
};

}  // namespace

TEST_F(DropDownParamsVz, AcceptingHandsTheFirstValueBackInsideOneEdit) {
    Variant written;
    P->FOnGetVarValueProc = [](Variant& V) { V = u"Иванов"_S; };
    P->FOnSetVarValueProc = [&](const Variant& V) {
        EXPECT_EQ(Ds->State(), dsEdit);
        written = V;
        Ds->FieldByName(u"NAME"_S)->SetAsVariant(V);
    };
    ASSERT_TRUE(Open());
    EXPECT_EQ(DropDown->Opened, 1);
    EXPECT_TRUE(Control->AlwaysDown());  // the button is held down while the form is open
    EXPECT_EQ(DropDown->Align, daCenter);
    ASSERT_EQ(DropDown->Params->Count(), 1);
    EXPECT_EQ(DropDown->Params->GetItem(0)->Name(), u"NAME"_S);
    EXPECT_EQ(DropDown->Params->GetItem(0)->Value(), Variant(u"Иванов"_S));
    DropDown->Params->GetItem(0)->SetValue(u"Петров"_S);
    DropDown->Finish(true);
    EXPECT_EQ(written, Variant(u"Петров"_S));
    EXPECT_EQ(Ds->State(), dsBrowse);  // posted
    EXPECT_EQ(Ds->FieldByName(u"NAME"_S)->AsString(), u"Петров"_S);
    // The editor learns that the drop-down of this button has just closed.
    TMsg m;
    ASSERT_TRUE(PeekMessage(m, Edit->Handle(), WM_USER, WM_USER, PM_NOREMOVE));
    EXPECT_EQ(m.wParam, reinterpret_cast<WPARAM>(Edit->Handle()));
    EXPECT_EQ(m.lParam, reinterpret_cast<LPARAM>(Button));
}

// The button, and its parameters with it, goes while its form is open: the form's close only
// hides the form and frees what it was handed; nothing is written back.
TEST_F(DropDownParamsVz, AButtonGoneWhileItsFormIsOpenLeavesTheFormToCloseAlone) {
    bool written = false;
    P->FOnSetVarValueProc = [&](const Variant&) { written = true; };
    ASSERT_TRUE(Open());
    DropDown->Show();
    Button->Free();
    Button = NewEditButtonVz(Edit);  // for the fixture's own end
    DropDown->Finish(true);
    EXPECT_FALSE(written);
    EXPECT_FALSE(DropDown->Visible());
    EXPECT_EQ(Ds->State(), dsBrowse);
    EXPECT_EQ(Ds->FieldByName(u"NAME"_S)->AsString(), u"Иванов"_S);
}

// The editor goes when its form closes (the owner's close handling frees it, its button and the
// button's call parameters with it): the close-up marker has no window to go to and is not posted.
TEST_F(DropDownParamsVz, AnEditorFreedAsItsFormClosesGetsNoCloseUpMarker) {
    P->FOnCloseDropDownFormProc = [&](TWinControl* EditControl, TEditButtonVz*, bool, TCustomForm*, TDynVarsVz*) {
        EXPECT_EQ(EditControl, Edit);
        FreeAndNil(Button);
        FreeAndNil(Edit);
    };
    ASSERT_TRUE(Open());
    DropDown->Finish(false);
    EXPECT_EQ(Edit, nullptr);
    TMsg m;
    EXPECT_FALSE(PeekMessage(m, nullptr, WM_USER, WM_USER, PM_NOREMOVE));
}

// A handler run on the way up or down frees the edit button, and its call parameters with it (the
// opening handler closes the editor's window, the form's OnHide frees the editor): the opening
// or the close ends there, what it made is freed and nothing of the parameters is read again.
TEST_F(DropDownParamsVz, AButtonFreedByAHandlerWhileItsFormOpensOrHides) {
    P->SetSaveFormSize(true);
    P->FOnOpenDropDownFormProc = [&](TWinControl*, TEditButtonVz*, TCustomForm*&, TDynVarsVz*) { FreeAndNil(Button); };
    bool handled = false;
    P->CheckShowDropDownForm(handled);
    EXPECT_EQ(Button, nullptr);
    EXPECT_FALSE(handled);
    EXPECT_EQ(DropDown->Opened, 0);
    EXPECT_FALSE(Control->AlwaysDown());

    Button = NewEditButtonVz(Edit);
    P = Button->DropDownFormParams();
    P->SetDropDownForm(DropDown);
    P->FEditControl = Edit;
    P->FEditButton = Button;
    P->FEditButtonControl = Control;
    P->SetSaveFormSize(true);
    ASSERT_TRUE(Open());
    DropDown->Show();
    DropDown->OnHide = [&](TObject*) { FreeAndNil(Button); };
    DropDown->Finish(false);
    DropDown->OnHide = nullptr;
    EXPECT_EQ(Button, nullptr);
    EXPECT_FALSE(DropDown->Visible());
    TMsg m;
    EXPECT_FALSE(PeekMessage(m, nullptr, WM_USER, WM_USER, PM_NOREMOVE));  // no close-up marker
}

// Call parameters whose value callbacks come from their owner, not from their own fields: reading
// and writing the value go through the getters.
class TOwnedCallbacksParams : public TDropDownFormCallParamsVz {
    SDELKA_CLASS(TOwnedCallbacksParams, TDropDownFormCallParamsVz)
protected:
    TOwnedCallbacksParams() = default;
    ~TOwnedCallbacksParams() override = default;

public:
    Variant Stored = u"из владельца"_S;
    TGetVarValueProcVz GetOnGetVarValueProc() override {
        return [this](Variant& V) { V = Stored; };
    }
    TSetVarValueProcVz GetOnSetVarValueProc() override {
        return [this](const Variant& V) { Stored = V; };
    }
};

TEST_F(DropDownParamsVz, TheValueCallbacksAreTakenThroughTheirGetters) {
    auto* p = New<TOwnedCallbacksParams>();
    Variant v;
    p->GetVarValue(v);
    EXPECT_EQ(v, Variant(u"из владельца"_S));
    p->SetVarValue(Variant(u"назад"_S));
    EXPECT_EQ(p->Stored, Variant(u"назад"_S));
    p->Free();
}

TEST_F(DropDownParamsVz, AFormKeepsItsOwnSizeAndTheUsersSizeIsRemembered) {
    P->SetFormWidth(300);
    ASSERT_TRUE(Open());
    EXPECT_EQ(DropDown->Width(), 300);
    EXPECT_EQ(DropDown->Height(), 80);  // FormHeight -1: the form's own
    DropDown->SetWidth(340);            // the user widened it
    DropDown->Finish(false);
    EXPECT_EQ(DropDown->Width(), 120);
    EXPECT_EQ(P->FormWidth(), 340);
    EXPECT_EQ(Ds->State(), dsBrowse);  // not accepted: nothing written, no edit
}

TEST_F(DropDownParamsVz, NamedFieldsGoInAndComeBackSkippingWhatTheFormDidNotReturn) {
    P->SetPassFieldNames(u"ID;CITY"_S);
    P->SetAssignBackFieldNames(u"NAME;CITY"_S);
    ASSERT_TRUE(Open());
    ASSERT_EQ(DropDown->Params->Count(), 2);
    EXPECT_EQ(DropDown->Params->GetItem(1)->Value(), Variant(u"Омск"_S));
    DropDown->Params->GetItem(1)->SetValue(u"Томск"_S);
    DropDown->Finish(true);
    EXPECT_EQ(Ds->FieldByName(u"CITY"_S)->AsString(), u"Томск"_S);
    EXPECT_EQ(Ds->FieldByName(u"NAME"_S)->AsString(), u"Иванов"_S);  // no NAME came back: kept
    EXPECT_EQ(Ds->State(), dsBrowse);
}

TEST_F(DropDownParamsVz, AFailedWriteCancelsTheEditAndIsReportedOnce) {
    P->FOnSetVarValueProc = [&](const Variant& V) {
        Ds->FieldByName(u"NAME"_S)->SetAsVariant(V);
        throw Exception(u"запись отклонена"_S);
    };
    ASSERT_TRUE(Open());
    DropDown->Params->GetItem(0)->SetValue(u"Сидоров"_S);
    DropDown->Finish(true);
    EXPECT_EQ(Ds->State(), dsBrowse);
    EXPECT_EQ(Ds->FieldByName(u"NAME"_S)->AsString(), u"Иванов"_S);
    EXPECT_EQ(Resp.MessageCount(), 1);
    EXPECT_TRUE(DropDown->KeepVisibleSeen);
}

// Fields written back into a record the user is editing already: one that refuses its value (a
// text that is no number) leaves the fields written before it as they were, and the record stays
// in the user's edit with the user's own change.
TEST_F(DropDownParamsVz, AFieldThatRefusesItsValueLeavesTheOthersOfTheEditedRecordAsTheyWere) {
    P->SetPassFieldNames(u"NAME;ID"_S);
    P->SetAssignBackFieldNames(u"NAME;ID"_S);
    Ds->Edit();
    Ds->FieldByName(u"CITY"_S)->SetAsString(u"Тара"_S);
    ASSERT_TRUE(Open());
    ASSERT_EQ(DropDown->Params->Count(), 2);
    DropDown->Params->FindDynVar(u"NAME"_S)->SetValue(u"Петров"_S);
    DropDown->Params->FindDynVar(u"ID"_S)->SetValue(u"много"_S);
    DropDown->Finish(true);
    EXPECT_EQ(Resp.MessageCount(), 1);
    EXPECT_EQ(Ds->State(), dsEdit);
    EXPECT_EQ(Ds->FieldByName(u"NAME"_S)->AsString(), u"Иванов"_S);
    EXPECT_EQ(Ds->FieldByName(u"ID"_S)->AsInteger(), 1);
    EXPECT_EQ(Ds->FieldByName(u"CITY"_S)->AsString(), u"Тара"_S);
    Ds->Cancel();
}

TEST_F(DropDownParamsVz, FormsThatCannotDropDownAndUnknownClasses) {
    auto* plain = New<TForm>(nullptr);
    P->SetDropDownForm(plain);
    EXPECT_FALSE(Open());
    EXPECT_FALSE(Control->AlwaysDown());
    plain->Free();

    P->SetDropDownForm(nullptr);
    P->SetDropDownFormClassName(u"TNoSuchDropDownForm"_S);
    bool handled = false;
    try {
        P->CheckShowDropDownForm(handled);
        ADD_FAILURE() << "no error";
    } catch (const Exception& E) {
        EXPECT_EQ(E.Message(), u"Class 'TNoSuchDropDownForm' is not registered"_S);
    }
    EXPECT_FALSE(handled);

    // A registered class without a shared instance: a new form owned by the edit control, freed
    // when it closes.
    RegisterClass(TProbeDropDownForm::StaticClass());
    P->SetDropDownFormClassName(u"TProbeDropDownForm"_S);
    bool freeOnClose = false;
    TCustomForm* made = P->GetActualDropDownForm(freeOnClose);
    ASSERT_TRUE(made);
    EXPECT_TRUE(made->Is<TProbeDropDownForm>());
    EXPECT_EQ(made->Owner(), Edit);
    EXPECT_TRUE(freeOnClose);
    UnRegisterClass(TProbeDropDownForm::StaticClass());
}

// A plain form registered by class name: it cannot drop down.
class TPlainRegisteredForm : public TForm {
    SDELKA_CLASS(TPlainRegisteredForm, TForm)
protected:
    explicit TPlainRegisteredForm(TComponent* AOwner) : TForm(AOwner) {}
    ~TPlainRegisteredForm() override = default;
};

// A form made by class name for one opening goes again when that opening fails, whether the class
// cannot drop down or the values for the form cannot be gathered: repeated clicks leave no hidden
// forms behind under the editor.
TEST_F(DropDownParamsVz, AFormMadeForAnOpeningThatFailsIsFreed) {
    RegisterClass(TPlainRegisteredForm::StaticClass());
    RegisterClass(TProbeDropDownForm::StaticClass());
    P->SetDropDownForm(nullptr);
    const int before = Edit->ComponentCount();

    P->SetDropDownFormClassName(u"TPlainRegisteredForm"_S);
    EXPECT_FALSE(Open());
    EXPECT_FALSE(Open());
    EXPECT_EQ(Edit->ComponentCount(), before);

    P->SetDropDownFormClassName(u"TProbeDropDownForm"_S);
    P->SetPassFieldNames(u"NAME;NO_SUCH_FIELD"_S);
    bool handled = false;
    EXPECT_ANY_THROW(P->CheckShowDropDownForm(handled));
    EXPECT_FALSE(handled);
    EXPECT_EQ(Edit->ComponentCount(), before);
    EXPECT_FALSE(Control->AlwaysDown());

    UnRegisterClass(TProbeDropDownForm::StaticClass());
    UnRegisterClass(TPlainRegisteredForm::StaticClass());
}

TEST_F(DropDownParamsVz, ReadOnlyDataMakesAReadOnlyForm) {
    P->FField->SetReadOnly(true);
    ASSERT_TRUE(Open());
    EXPECT_TRUE(DropDown->ReadOnly);
    DropDown->Finish(false);
    P->FField->SetReadOnly(false);
    P->OnCheckDataIsReadOnly = [](bool& R) { R = true; };
    ASSERT_TRUE(Open());
    EXPECT_TRUE(DropDown->ReadOnly);
    DropDown->Finish(false);
    // One call-parameters object cannot be assigned to another.
    auto other = NewOwned<TDropDownFormCallParamsVz>();
    EXPECT_THROW(Button->SetDropDownFormParams(other.get()), Exception);
}

/*
 * Builds the settings dialogs for text printables and moves values between them and the control
 * being edited. ShowEditor creates a form and hands it to RunDialog, which fills it, runs it
 * modally and writes back after OK. GetValue and SetValue are virtual, so the expression editor
 * reuses the same RunDialog with an expression where the label editor has a caption. The control
 * is reached through FControl, which reads as null once the control is freed, so it is tested
 * again after the dialog closes.
 */
#include "report/rpeditors.h"

#include "platform/gui/buttons.h"
#include "platform/gui/extctrls.h"
#include "platform/gui/listctrls.h"
#include "platform/gui/memo.h"
#include "platform/gui/stdctrls.h"
#include "platform/rtl/sysutils.h"
#include "report/rpdbtexts.h"
#include "report/rpeditorforms.h"
#include "report/rpexpbld.h"
#include "report/rphtmllabel.h"
#include "report/rplabels.h"

using namespace Qt::StringLiterals;

// ---- the dialogs ---------------------------------------------------------------------------------

void TRpLabelEditorForm::AfterConstruction() {
    SetCaption(u"Text Settings"_s);
    SetBorderStyle(bsDialog);
    SetPosition(poScreenCenter);
    SetClientWidth(330);
    SetClientHeight(210);
    GroupBox1 = NewControl<TGroupBox>(this, this, "GroupBox1", 8, 8, 314, 160);
    GroupBox1->SetCaption(u"Properties"_s);
    // ValueCaption is virtual and is called here rather than in the constructor, where a derived
    // form's override would not be reached yet. The expression form gets its "Expression" label
    // this way.
    NewControl<TLabel>(this, GroupBox1, "ValueLabel", 10, 24, 80, 18)->SetCaption(ValueCaption());
    Value = NewControl<TEdit>(this, GroupBox1, "Value", 90, 20, 184, 24);
    NewControl<TLabel>(this, GroupBox1, "WidthLabel", 10, 56, 80, 18)->SetCaption(u"Width"_s);
    // Sizes in the report's units may have decimals: no digit mask, a length that holds them.
    Width = NewControl<TMaskEdit>(this, GroupBox1, "Width", 90, 52, 70, 24);
    Width->SetMaxLength(12);
    NewControl<TLabel>(this, GroupBox1, "HeightLabel", 170, 56, 50, 18)->SetCaption(u"Height"_s);
    Height = NewControl<TMaskEdit>(this, GroupBox1, "Height", 224, 52, 70, 24);
    Height->SetMaxLength(12);
    AutoSize = NewControl<TCheckBox>(this, GroupBox1, "AutoSize", 10, 120, 95, 20);
    AutoSize->SetCaption(u"Autosize"_s);
    Stretch = NewControl<TCheckBox>(this, GroupBox1, "Stretch", 110, 120, 95, 20);
    Stretch->SetCaption(u"Stretch"_s);
    Transparent = NewControl<TCheckBox>(this, GroupBox1, "Transparent", 210, 120, 100, 20);
    Transparent->SetCaption(u"Transparent"_s);
    OKBtn = NewControl<TButton>(this, this, "OKBtn", 150, 176, 80, 26);
    OKBtn->SetCaption(u"OK"_s);
    OKBtn->SetDefault(true);
    OKBtn->SetModalResult(mrOk);
    Button4 = NewControl<TButton>(this, this, "Button4", 240, 176, 80, 26);
    Button4->SetCaption(u"Cancel"_s);
    Button4->SetCancel(true);
    Button4->SetModalResult(mrCancel);
    inherited::AfterConstruction();
}

// The base builds GroupBox1 and Value, which the code below uses, so it has to run first. The
// caption set afterwards replaces the base's.
void TRpExprEditorForm::AfterConstruction() {
    inherited::AfterConstruction();
    SetCaption(u"Expression settings"_s);
    // Makes room for the builder button on the same row: the edit now runs from 90 to 246, and the
    // button from 250 to 274, where the edit used to end.
    Value->SetWidth(184 - 28);
    ShowExprBuilder = NewControl<TSpeedButton>(this, GroupBox1, "ShowExprBuilder", 90 + 184 - 24, 20, 24, 24);
    ShowExprBuilder->SetCaption(u"..."_s);
    ShowExprBuilder->OnClick = TNotifyEvent(this, &TRpExprEditorForm::ShowExprBuilderClick);
    NewControl<TLabel>(this, GroupBox1, "MaskLabel", 10, 88, 80, 18)->SetCaption(u"Format mask"_s);
    Mask = NewControl<TComboBox>(this, GroupBox1, "Mask", 90, 84, 184, 24);
}

void TRpExprEditorForm::ShowExprBuilderClick(TObject*) {
    String Expression = Value->Text();
    // The builder works on a local copy, so the edit keeps its text when the builder returns
    // false.
    if (RunExpressionBuilder(String(), Expression, DSForm, nullptr, nullptr)) Value->SetText(Expression);
}

// ---- TRpLabelEditor ------------------------------------------------------------------------------

TRpCustomLabel* TRpLabelEditor::Label() const { return dynamic_cast<TRpCustomLabel*>(FControl.Get()); }

// A control freed while its editor lives answers nothing and takes nothing.
TColor TRpLabelEditor::GetColor() { return FControl ? FControl->Color() : TColor(0); }
TFont* TRpLabelEditor::GetFont() { return FControl ? FControl->Font() : nullptr; }
TClass TRpLabelEditor::GetPrintableClass() { return TRpLabel::StaticClass(); }
// HTML labels are tried first, then the plain label family. A freed control, or one of neither
// kind, gives an empty string.
String TRpLabelEditor::GetValue() {
    if (auto H = dynamic_cast<TRpCustomHTMLLabel*>(FControl.Get())) return H->Caption();
    return Label() ? Label()->Caption() : String();
}
TAlignment TRpLabelEditor::GetAlignment() { return FControl ? FControl->Alignment() : taLeftJustify; }
void TRpLabelEditor::SetAlignment(TAlignment Value) {
    if (FControl) FControl->SetAlignment(Value);
}
void TRpLabelEditor::SetColor(TColor Value) {
    if (FControl) FControl->SetColor(Value);
}
void TRpLabelEditor::SetFont(TFont* Value) {
    if (FControl) FControl->SetFont(Value);
}

void TRpLabelEditor::SetValue(const String& Value) {
    if (auto H = dynamic_cast<TRpCustomHTMLLabel*>(FControl.Get())) H->SetCaption(Value);
    if (TRpCustomLabel* L = Label()) L->SetCaption(Value);
}

// Returns true only when OK was pressed and the control was written. A missing control, Cancel, or
// a control freed while the dialog was open returns false with nothing changed.
bool TRpLabelEditor::RunDialog(TRpLabelEditorForm* Form) {
    if (!FControl) return false;
    TRpCustomLabel* L = Label();
    Form->Value->SetText(GetValue());
    Form->Width->SetText(FloatToStr(FControl->Size()->Width()));
    Form->Height->SetText(FloatToStr(FControl->Size()->Height()));
    // A size shown in other units, or with more digits than the edit holds, is a rounded text of
    // it: one the user left as it was shown keeps the control's exact size.
    const String ShownWidth = Form->Width->Text(), ShownHeight = Form->Height->Text();
    // L and Html are plain pointers kept across the modal loop. They may be used after it only
    // because the FControl test there returns early when the control is gone.
    auto Html = dynamic_cast<TRpCustomHTMLLabel*>(FControl.Get());
    if (L) {
        Form->AutoSize->SetChecked(L->AutoSize());
        Form->Stretch->SetChecked(L->AutoStretch());
    } else if (Html) {
        Form->AutoSize->SetChecked(Html->AutoSize());
        Form->Stretch->SetChecked(Html->AutoStretch());
    }
    Form->Transparent->SetChecked(FControl->Transparent());
    // The dialog runs a message loop of its own: a control freed meanwhile (with its report) gets
    // nothing written.
    if (Form->ShowModal() != mrOk || !FControl) return false;
    // Both sizes are read first: a size that is no number writes nothing.
    const bool NewWidth = Form->Width->Text() != ShownWidth, NewHeight = Form->Height->Text() != ShownHeight;
    // The comparison uses the text as typed, and trimming comes after it. If the width goes from
    // "50" to "60" and the height is left alone, W is 60 and H stays an unused 0. StrToFloat
    // raises an exception on bad input, which leaves before SetValue.
    const Extended W = NewWidth ? StrToFloat(Form->Width->Text().trimmed()) : 0;
    const Extended H = NewHeight ? StrToFloat(Form->Height->Text().trimmed()) : 0;
    // The virtual call decides what is stored: the caption for labels, the expression for TRpExpr.
    SetValue(Form->Value->Text());
    if (NewWidth) FControl->Size()->SetWidth(W);
    if (NewHeight) FControl->Size()->SetHeight(H);
    if (L) {
        L->StoreAutoSize(Form->AutoSize->Checked());
        L->SetAutoStretch(Form->Stretch->Checked());
    } else if (Html) {
        Html->SetAutoSize(Form->AutoSize->Checked());
        Html->SetAutoStretch(Form->Stretch->Checked());
    }
    FControl->SetTransparent(Form->Transparent->Checked());
    return true;
}

// The form has no owner component; F holds it and releases it when the method returns.
bool TRpLabelEditor::ShowEditor() {
    TOwned<TRpLabelEditorForm> F = NewOwned<TRpLabelEditorForm>(nullptr);
    return RunDialog(F.get());
}

// ---- TRpExprEditor -------------------------------------------------------------------------------

TClass TRpExprEditor::GetPrintableClass() { return TRpExpr::StaticClass(); }

// Reads the expression instead of the caption, so RunDialog puts the formula into the edit.
String TRpExprEditor::GetValue() {
    auto E = dynamic_cast<TRpExpr*>(FControl.Get());
    return E ? E->Expression() : String();
}

void TRpExprEditor::SetValue(const String& Value) {
    if (auto E = dynamic_cast<TRpExpr*>(FControl.Get())) E->SetExpression(Value);
}

// Adds the mask and the builder's form to the common dialog. RunDialog does not know the Mask box,
// so it is filled before that call and written after it.
bool TRpExprEditor::ShowEditor() {
    if (!FControl) return false;
    TOwned<TRpExprEditorForm> F = NewOwned<TRpExprEditorForm>(nullptr);
    auto E = dynamic_cast<TRpExpr*>(FControl.Get());
    if (E) F->Mask->SetText(E->Mask());
    // Climbs from the control's parent to the nearest enclosing form, whose datasets the builder
    // then offers. Without such a form DSForm stays empty.
    for (TWinControl* P = FControl->Parent(); P; P = P->Parent())
        if (auto Form = dynamic_cast<TCustomForm*>(P)) {
            F->DSForm = Form;
            break;
        }
    if (!RunDialog(F.get())) return false;
    // The cast is made anew because E dates from before the message loop. The mask is written only
    // after RunDialog succeeded, so Cancel or a bad size leaves it as it was.
    if (auto Now = dynamic_cast<TRpExpr*>(FControl.Get())) Now->SetMask(F->Mask->Text());
    return true;
}

// ---- the editor classes of the printables --------------------------------------------------------

TClass TRpLabel::GetEditorClass() { return TRpLabelEditor::StaticClass(); }
TClass TRpExpr::GetEditorClass() { return TRpExprEditor::StaticClass(); }
// HTML labels share the label editor, which serves them through its TRpCustomHTMLLabel casts.
TClass TRpHTMLLabel::GetEditorClass() { return TRpLabelEditor::StaticClass(); }

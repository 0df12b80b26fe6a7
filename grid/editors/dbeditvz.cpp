#include "grid/editors/dbeditvz.h"

#include "grid/base/buttonpaintvz.h"
#include "grid/base/listboxvz.h"
#include "grid/base/toolsvz.h"
#include "grid/core/dynvarsvz.h"
#include "platform/db/fields.h"
#include "platform/gui/dialogs.h"
#include "platform/gui/hints.h"
#include "platform/gui/messages.h"

#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QTextOption>

// ---- the empty-data hint

TControlEmptyDataInfoVz::TControlEmptyDataInfoVz(TCustomDBEditVz* AEdit)
    : TCustomControlEmptyDataInfoVz(AEdit), FEdit(AEdit) {}

TAlignment TControlEmptyDataInfoVz::DefaultAlignment() const { return FEdit->Alignment(); }

bool TControlEmptyDataInfoVz::ControlIsEmpty() const { return FEdit->IsEmpty(); }

// The line edit draws the hint itself while it holds no text.
TFont* TControlEmptyDataInfoVz::DefaultFont() const { return FEdit->Font(); }

void TControlEmptyDataInfoVz::PaintEmptyDataInfo() {
    if (FEdit->FEmptyHintBox) FEdit->FEmptyHintBox->Invalidate();
}

void TControlEmptyDataInfoVz::Changed() {
    FEdit->UpdateEmptyHint();
    TCustomControlEmptyDataInfoVz::Changed();
}

// ---- the red line under an empty required value

namespace {

// The image at the left of the text, drawn centred.
class TEditImageBoxVz : public TCustomControl {
    SDELKA_CLASS(TEditImageBoxVz, TCustomControl)
protected:
    explicit TEditImageBoxVz(TComponent* AOwner) : TCustomControl(AOwner) {}
    ~TEditImageBoxVz() override = default;

public:
    TEditImageVz* Image = nullptr;

protected:
    void Paint() override {
        Canvas()->Brush()->SetColor(Color());
        Canvas()->FillRect(ClientRect());
        if (!Image || !Image->Images()) return;
        TRect r = ClientRect();
        r.Inflate(-2, -1);
        DrawImageCenteredVz(Canvas(), r, Image->Images(), Image->ImageIndex(), false);
    }
};

// A one-pixel strip along the editor's bottom edge, shown while the value is required and empty.
class TEditRequiredLineVz : public TCustomControl {
    SDELKA_CLASS(TEditRequiredLineVz, TCustomControl)
protected:
    explicit TEditRequiredLineVz(TComponent* AOwner) : TCustomControl(AOwner) {}
    ~TEditRequiredLineVz() override = default;

public:
    TCustomDBEditVz* Editor = nullptr;  // owner
    std::function<void(TCanvas*)> PaintProc;

protected:
    void Paint() override {
        if (PaintProc) PaintProc(Canvas());
    }
};

// The empty-value hint over the text area: painted by PaintProc; the mouse goes through it to the
// edit beneath.
class TEditEmptyHintBoxVz : public TCustomControl {
    SDELKA_CLASS(TEditEmptyHintBoxVz, TCustomControl)
protected:
    explicit TEditEmptyHintBoxVz(TComponent* AOwner) : TCustomControl(AOwner) {}
    ~TEditEmptyHintBoxVz() override = default;

public:
    std::function<void(TCanvas*)> PaintProc;

protected:
    void CreateWnd() override {
        TCustomControl::CreateWnd();
        Handle()->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    void Paint() override {
        if (PaintProc) PaintProc(Canvas());
    }
};

}  // namespace

// ---- the edit

TCustomDBEditVz::TCustomDBEditVz(TComponent* AOwner)
    : TCustomMaskEdit(AOwner), FDataLink(NewOwned<TFieldDataLinkVz>()) {
    TControlStyle style = ControlStyle();
    style.Include(csCaptureMouse);
    style.Include(csReplicatable);
    SetControlStyle(style);
    FDataLink->SetControl(this);
    FDataLink->OnDataChange = TNotifyEvent(this, &TCustomDBEditVz::DataChange);
    FDataLink->OnEditingChange = TNotifyEvent(this, &TCustomDBEditVz::EditingChange);
    FDataLink->OnUpdateData = TNotifyEvent(this, &TCustomDBEditVz::LinkUpdateData);
    FDataLink->OnActiveChange = TNotifyEvent(this, &TCustomDBEditVz::LinkActiveChange);
    FDataLink->OnDataMoved = TNotifyEvent(this, &TCustomDBEditVz::LinkDataMoved);
    FDynProps = New<TDynVarsVz>(this);
    FEmptyDataInfo = New<TControlEmptyDataInfoVz>(this);
    FMRUList = NewOwned<TMRUListVz>(this);
    FMRUList->OnSetDropDown = [this](TObject* S) { MRUListDropDown(S); };
    FMRUList->OnSetCloseUp = [this](TObject* S, bool A) { MRUListCloseUp(S, A); };
    FMRUList->OnFillAutogenItems = [this](TMRUListVz* S, TStrings* I) { FillMRUAutogenItems(S, I); };
    FControlLabelLocation = NewOwned<TControlLabelLocationVz>(static_cast<IControlLabelOwnerVz*>(this));
    FEditImage = NewOwned<TEditImageVz>(static_cast<TWinControl*>(this));
    UpdateControlReadOnly();
}

TCustomDBEditVz::~TCustomDBEditVz() = default;

void TCustomDBEditVz::AfterConstruction() {
    TCustomMaskEdit::AfterConstruction();
    FEditButton = CreateEditButton();
    FEditButton->OnChanged = TNotifyEvent(this, &TCustomDBEditVz::EditButtonsChanged);
    FEditButtons = CreateEditButtons();
    FEditButtons->OnChanged = TNotifyEvent(this, &TCustomDBEditVz::EditButtonsChanged);
    FButtonsBox = New<TEditButtonsBoxVz>(this);
    FButtonsBox->SetBounds(0, 0, 0, 0);
    FButtonsBox->SetVisible(false);
    FButtonsBox->SetParent(this);
    FButtonsBox->OnDown = [this](TObject* S, bool T, bool& A, bool& H) { EditButtonDown(S, T, A, H); };
    FButtonsBox->OnClick = TNotifyEvent(this, &TCustomDBEditVz::EditButtonClick);
    FButtonsBox->OnMouseMove = [this](TObject* S, TShiftState Sh, int X, int Y) { EditButtonMouseMove(S, Sh, X, Y); };
    FButtonsBox->OnMouseUp = [this](TObject* S, TMouseButton B, TShiftState Sh, int X, int Y) {
        EditButtonMouseUp(S, B, Sh, X, Y);
    };
    FButtonsBox->OnCreateEditButtonControl = [this] { return CreateEditButtonControl(); };
    auto* line = New<TEditRequiredLineVz>(this);
    line->SetVisible(false);
    line->SetParent(this);
    line->PaintProc = [this](TCanvas* C) { PaintRequiredState(C); };
    FRequiredLine = line;
    auto* hint = New<TEditEmptyHintBoxVz>(this);
    hint->SetVisible(false);
    hint->SetParent(this);
    hint->PaintProc = [this](TCanvas* C) { PaintEmptyHint(C); };
    FEmptyHintBox = hint;
    auto* imageBox = New<TEditImageBoxVz>(this);
    imageBox->SetVisible(false);
    imageBox->SetParent(this);
    imageBox->Image = FEditImage.get();
    FImageBox = imageBox;
    FControlLabel = New<TControlLabelVz>(static_cast<TWinControl*>(this), static_cast<IControlLabelOwnerVz*>(this));
    FControlLabel->FreeNotification(this);
}

void TCustomDBEditVz::BeforeDestruction() {
    CancelOpenDropDownForm();
    if (FMRUList && FMRUList->DroppedDown()) FMRUList->SetDroppedDown(false);
    if (FMRUList) {
        FMRUList->OnSetDropDown = nullptr;
        FMRUList->OnSetCloseUp = nullptr;
        FMRUList->OnFillAutogenItems = nullptr;
    }
    FDataLink->OnDataMoved = nullptr;
    FDataLink->SetDataSource(nullptr);
    FDataLink->OnDataChange = nullptr;
    FDataLink->OnEditingChange = nullptr;
    FDataLink->OnUpdateData = nullptr;
    FDataLink->OnActiveChange = nullptr;
    if (FEmptyDataInfo) FreeAndNil(FEmptyDataInfo);
    if (FDynProps) FreeAndNil(FDynProps);
    TCustomMaskEdit::BeforeDestruction();
    if (FEditButton) FreeAndNil(FEditButton);
    if (FEditButtons) FreeAndNil(FEditButtons);
}

// ---- binding

void TCustomDBEditVz::SetDataSource(TDataSource* Value) {
    if (Value == FDataLink->DataSource()) return;
    if (!FDataLink->DataSourceFixed()) {
        if (FDataLink->DataSource()) FDataLink->DataSource()->RemoveFreeNotification(this);
        FDataLink->SetDataSource(Value);
        if (Value) Value->FreeNotification(this);
    }
    DataChange(this);
    Invalidate();
}

void TCustomDBEditVz::SetDataField(const String& Value) {
    if (!ComponentState().Contains(csDesigning)) ResetMaxLength();
    FDataLink->SetFieldName(Value);
    UpdateEditButtonsState();
    if (FControlLabel) FControlLabel->UpdateCaption();
    Invalidate();
}

void TCustomDBEditVz::Notification(TComponent* AComponent, TOperation Operation) {
    TCustomMaskEdit::Notification(AComponent, Operation);
    if (Operation != opRemove) return;
    if (FDataLink && AComponent == FDataLink->DataSource()) SetDataSource(nullptr);
    if (AComponent == FControlLabel) FControlLabel = nullptr;
    if (AComponent == FButtonsBox) FButtonsBox = nullptr;
    if (AComponent == FMRUListControl) FMRUListControl = nullptr;
    if (AComponent == FRequiredLine) FRequiredLine = nullptr;
    if (AComponent == FEmptyHintBox) FEmptyHintBox = nullptr;
    if (AComponent == FImageBox) FImageBox = nullptr;
    // An image list that goes takes the image's gap and height with it. One owned by this editor's
    // owner is already gone from the image here (its weak reference cleared first).
    if (FEditImage && !ComponentState().Contains(csDestroying) && dynamic_cast<TCustomImageList*>(AComponent)) {
        if (AComponent == FEditImage->Images())
            FEditImage->SetImages(nullptr);
        else if (!FEditImage->Images())
            ImageChanged();
    }
}

// A length taken from a string field goes when the editor moves to another field.
void TCustomDBEditVz::ResetMaxLength() {
    if (MaxLength() <= 0 || !DataSource() || !DataSource()->DataSet()) return;
    TField* f = DataSource()->DataSet()->FindField(DataField());
    if (f && (f->DataType() == ftString || f->DataType() == ftWideString) && f->Size() == MaxLength())
        SetMaxLength(0);
}

void TCustomDBEditVz::LinkActiveChange(TObject*) { ActiveChanged(); }

// An open list, calculator, calendar or form was filled from the record that was current when it
// dropped down: it closes without a value, so nothing it holds lands in another record or data set.
void TCustomDBEditVz::LinkDataMoved(TObject*) {
    if (ComponentState().Contains(csDestroying)) return;
    if (FMRUList && FMRUList->DroppedDown()) FMRUList->CloseUp(false);
    CancelOpenDropDownForm();
    CloseUp(false);
}

void TCustomDBEditVz::ActiveChanged() {
    ResetMaxLength();
    UpdateEditButtonsState();
}

bool TCustomDBEditVz::CanDropDown() const { return Enabled() && FDataLink->Active(); }

TAlignment TCustomDBEditVz::DefaultAlignment() const { return Field() ? Field()->Alignment() : taLeftJustify; }

String TCustomDBEditVz::DefaultEditMask() const { return Field() ? Field()->EditMask() : String(); }

TAlignment TCustomDBEditVz::Alignment() const {
    return FAssignedValues.Contains(evAlignmentVz) ? FAlignment : DefaultAlignment();
}

void TCustomDBEditVz::SetAlignment(TAlignment Value) {
    FAlignment = Value;
    FAssignedValues.Include(evAlignmentVz);
    ApplyAlignment();
    Invalidate();
}

void TCustomDBEditVz::ApplyAlignment() {
    if (!HandleAllocated()) return;
    const TAlignment a = Alignment();
    const Qt::Alignment h = a == taRightJustify ? Qt::AlignRight : a == taCenter ? Qt::AlignHCenter : Qt::AlignLeft;
    if (auto* line = qobject_cast<QLineEdit*>(Handle())) line->setAlignment(h | Qt::AlignVCenter);
    if (QPlainTextEdit* plain = PlainWidget()) {
        QTextOption o = plain->document()->defaultTextOption();
        if (o.alignment() == h) return;
        o.setAlignment(h);
        plain->document()->setDefaultTextOption(o);
    }
}

bool TCustomDBEditVz::WantsMultiLineWindow() const {
    return TCustomMaskEdit::WantsMultiLineWindow() && PasswordChar().isNull();
}

void TCustomDBEditVz::SetWordWrap(bool Value) {
    if (FWordWrap == Value) return;
    FWordWrap = Value;
    SetMultiLine(Value);
}

void TCustomDBEditVz::SetEditMask(const String& Value) {
    if (FAssignedValues.Contains(evEditMaskVz) && EditMask() == Value) return;
    TCustomMaskEdit::SetEditMask(Value);
    FAssignedValues.Include(evEditMaskVz);
    if (DataIndepended())
        InternalUpdateData();
    else
        DataChange(this);
}

// ---- reading the data

void TCustomDBEditVz::DataChange(TObject*) {
    // Nothing is shown any more once the editor is being freed (its data source let go first):
    // its OnChange would fire from its own freeing, its handler reading controls freed before it.
    if (ComponentState().Contains(csDestroying) || ObjectDestroying()) return;
    // The OnChange of the value shown may free the editor: the data change ends there.
    const TWeakRef<TCustomDBEditVz> self(this);
    DataLinkDataChanged();
    if (!self) return;
    UpdateEditButtonsState();
    if (FControlLabel) FControlLabel->UpdateCaption();
    UpdateRequiredLine();
}

void TCustomDBEditVz::DataLinkDataChanged() {
    const TWeakRef<TCustomDBEditVz> self(this);
    TField* f = Field();
    const bool given = FAssignedValues.Contains(evEditMaskVz);
    if (f) {
        bool handled = false;
        Variant value;
        if (OnGetFieldData) OnGetFieldData(this, value, handled);
        if (!handled) {
            if (f->IsBlob())
                value = Variant(f->AsString());
            else if (FFocused && FDataLink->CanModify())
                value = Variant(f->Text());
            else
                value = Variant(f->DisplayText());
            if (!given) TCustomMaskEdit::SetEditMask(f->EditMask());
            if (!ComponentState().Contains(csDesigning) &&
                (f->DataType() == ftString || f->DataType() == ftWideString) && MaxLength() == 0)
                SetMaxLength(f->Size());
        }
        const String text = SafeVarToStrVz(value);
        if (FFocused && FDataLink->CanModify())
            InternalSetText(text);
        else
            InternalSetText(IsMasked() ? FormatMaskTextVz(EditMask(), text) : text);
    } else if (DataIndepended()) {
        if (!given) TCustomMaskEdit::SetEditMask(String());
        InternalSetText(SafeVarToStrVz(FDataLink->DataIndependentValue));
    } else {
        if (!given) TCustomMaskEdit::SetEditMask(String());
        InternalSetText(String());
    }
    if (!self) return;  // freed by its OnChange
    ApplyAlignment();
    UpdateControlReadOnly();
    SetModified(false);
    FDataLink->SetModified(false);
}

void TCustomDBEditVz::EditingChange(TObject*) { DataLinkEditingChanged(); }

void TCustomDBEditVz::DataLinkEditingChanged() {
    UpdateControlReadOnly();
    UpdateRequiredLine();
}

void TCustomDBEditVz::UpdateControlReadOnly() {
    bool readOnly = FReadOnly;
    if (!readOnly && !FDataLink->Editing()) {
        TDataSet* ds = FDataLink->DataSet();
        readOnly = !(ds && ds->State() == dsEdit && OnUpdateData);
    }
    // A grid may let its in-place editor write where the link alone would not.
    if (readOnly && InplaceHolder() && InplaceHolder()->CheckEditorCanModify(this)) readOnly = false;
    TCustomMaskEdit::SetReadOnly(readOnly);
}

void TCustomDBEditVz::SetReadOnly(bool Value) {
    FReadOnly = Value;
    DataLinkEditingChanged();
}

// ---- writing the data

void TCustomDBEditVz::InternalSetText(const String& AText) {
    // The same text again keeps the caret and the selection (the dataset re-reads on Edit).
    if (Text() == AText) {
        UpdateEmptyHint();
        return;
    }
    FInternalTextSetting = true;
    const TWeakRef<TCustomDBEditVz> self(this);  // OnChange may free the editor
    try {
        TCustomMaskEdit::SetText(AText);
    } catch (...) {
        if (self) FInternalTextSetting = false;
        throw;
    }
    if (!self) return;
    FInternalTextSetting = false;
    UpdateEmptyHint();
}

void TCustomDBEditVz::InternalSetValue(const Variant& AValue) { InternalSetText(SafeVarToStrVz(AValue)); }

Variant TCustomDBEditVz::InternalGetValue() const { return Variant(Text()); }

void TCustomDBEditVz::SetText(const String& Value) {
    if (ComponentState().Contains(csDesigning) && !DataIndepended()) return;
    // An edit handler of the data set, or OnChange, may free the editor: nothing is written then.
    const TWeakRef<TCustomDBEditVz> self(this);
    if (!DataIndepended() && FDataLink->DataSet()) FDataLink->DataSet()->Edit();
    if (!self) return;
    InternalSetText(Value);
    if (!self) return;
    try {
        if (!FDataPosting) UpdateData();
    } catch (...) {
        if (self) FDataLink->Reset();
        throw;
    }
}

void TCustomDBEditVz::SetValue(const Variant& Value) {
    if (ComponentState().Contains(csDesigning) && !DataIndepended()) return;
    // An edit handler of the data set, or OnChange, may free the editor: nothing is written then.
    const TWeakRef<TCustomDBEditVz> self(this);
    if (!DataIndepended() && FDataLink->DataSet()) FDataLink->DataSet()->Edit();
    if (!self) return;
    InternalSetValue(Value);
    if (!self) return;
    try {
        if (!FDataPosting) UpdateData();
    } catch (...) {
        if (self) FDataLink->Reset();
        throw;
    }
}

bool TCustomDBEditVz::IsEmpty() const {
    if (IsMasked()) return EditText() == FormatMaskTextVz(EditMask(), String());
    return Text().isEmpty();
}

void TCustomDBEditVz::Undo() {
    const TWeakRef<TCustomDBEditVz> self(this);  // an edit handler or OnChange may free the editor
    if (!DataIndepended() && FDataLink->DataSet()) FDataLink->DataSet()->Edit();
    if (!self) return;
    if (auto* line = qobject_cast<QLineEdit*>(Handle())) line->undo();
    if (!self || FDataPosting || FFocused) return;
    try {
        UpdateData();
    } catch (...) {
        // The refusal's handler may have freed the editor (its window closed from there).
        if (self) FDataLink->Reset();
        throw;
    }
}

void TCustomDBEditVz::Reset() {
    const TWeakRef<TCustomDBEditVz> self(this);  // the value read back may free the editor (OnChange)
    FDataLink->Reset();
    if (self) SelectAll();
}

void TCustomDBEditVz::LinkUpdateData(TObject*) {
    if (!FDataPosting) UpdateData();
}

void TCustomDBEditVz::DoOnUpdateData(bool& Handled) {
    if (!OnUpdateData) return;
    FDataPosting = true;
    const TWeakRef<TCustomDBEditVz> self(this);  // the handler may free the editor
    try {
        OnUpdateData(this, Handled);
    } catch (...) {
        if (self) FDataPosting = false;
        throw;
    }
    if (self) FDataPosting = false;
}

void TCustomDBEditVz::UpdateData() {
    const TWeakRef<TCustomDBEditVz> self(this);
    if (FFocused) ValidateEdit();
    if (!self) return;  // freed by its OnChange as the validated text was shown: nothing is written
    bool handled = false;
    DoOnUpdateData(handled);
    if (!self) return;  // freed by its OnUpdateData: nothing is written
    if (!handled) InternalUpdateData();
    if (!self) return;  // freed by a handler of the write (the field's OnChange): the value is written
    SetModified(false);
    FDataLink->SetModified(false);
    if (FMRUList->AutoAdd() && FMRUList->Active() && Showing()) FMRUList->Add(Text());
}

void TCustomDBEditVz::InternalUpdateData() {
    if (DataIndepended())
        FDataLink->SetText(IsMasked() ? EditText() : Text());
    else
        FDataLink->SetText(Text());
}

bool TCustomDBEditVz::EditCanModify() { return !FReadOnly && FDataLink->Edit(); }

void TCustomDBEditVz::Change() {
    if (ComponentState().Contains(csDestroying) || ObjectDestroying()) return;
    if (!FInternalTextSetting) {
        FDataLink->Modified();
        SetModified(true);
    }
    UpdateEmptyHint();
    UpdateImageIndex();
    const TWeakRef<TCustomDBEditVz> self(this);
    TCustomMaskEdit::Change();
    if (!self) return;  // freed by its OnChange
    UpdateRequiredLine();
    if (!FInternalTextSetting && !ComponentState().Contains(csDestroying)) UserTextChanged();
}

// ---- keys and focus

bool TCustomDBEditVz::IsValidChar(Char InputChar) const { return !Field() || Field()->IsValidChar(InputChar); }

void TCustomDBEditVz::KeyDown(Word& Key, TShiftState Shift) {
    if (InplaceHolder()) {
        // The grid may free its editor as it handles the key (the cell left, the grid closed): the
        // key ends there.
        const TWeakRef<TCustomDBEditVz> self(this);
        InplaceHolder()->HandleEditorKeyDown(this, Key, Shift);
        if (!self) Key = 0;
        if (Key == 0) return;
    }
    FMRUCharPending = false;
    if (MRUListKey(Key, Shift)) {
        Key = 0;
        return;
    }
    // The mask edit blanks and cuts here, on the key down, where no typed character puts the record
    // into edit: these keys put it into edit first, as a typed character does (also where the
    // window is writable over a browsed record, a grid's editor), and are dropped when it cannot be
    // edited.
    const bool blankKey = Key == VK_DELETE || Key == VK_BACK || (Key == 'X' && Shift == TShiftState{ssCtrl});
    if (blankKey && IsMasked() && !FReadOnly && !FDataLink->Edit()) {
        Key = 0;
        return;
    }
    const bool pasteKey =
        (Key == 'V' && Shift == TShiftState{ssCtrl}) || (Key == VK_INSERT && Shift == TShiftState{ssShift});
    // The mask edit would drop a paste while the browsed record keeps the editor read-only: the
    // paste goes through PasteFromClipboard below, which puts the record into edit first.
    if (pasteKey && IsMasked())
        TEdit::KeyDown(Key, Shift);
    else
        TCustomMaskEdit::KeyDown(Key, Shift);
    if (Key == 0) return;
    if (ButtonShortCut(Key, Shift)) {
        Key = 0;
        return;
    }
    if (Key == 'A' && Shift == TShiftState{ssCtrl}) {
        SelectAll();
        Key = 0;
        return;
    }
    if (pasteKey) {
        PasteFromClipboard();
        Key = 0;
        return;
    }
    if ((Key == VK_DELETE || (Key == VK_INSERT && Shift.Contains(ssShift))) && !FReadOnly && !FDataLink->Edit())
        Key = 0;
    else if (Key == VK_RETURN && FDataLink->Active() && Modified()) {
        const TWeakRef<TCustomDBEditVz> self(this);
        UpdateData();
        if (!self) Key = 0;  // freed by a handler of the write: the key ends here
    } else if (((Key == VK_RETURN && FWantReturns) || (Key == VK_TAB && FWantTabs)) && !FReadOnly)
        FDataLink->Edit();
}

void TCustomDBEditVz::KeyUp(Word& Key, TShiftState Shift) {
    if (InplaceHolder()) {
        const TWeakRef<TCustomDBEditVz> self(this);  // freed by the grid: the key ends there
        InplaceHolder()->HandleEditorKeyUp(this, Key, Shift);
        if (!self) Key = 0;
        if (Key == 0) return;
    }
    TCustomMaskEdit::KeyUp(Key, Shift);
}

bool TCustomDBEditVz::DoMouseWheel(TShiftState Shift, int WheelDelta, TPoint MousePos) {
    if (FMRUList->DroppedDown() && FMRUListControl && FMRUListControl->ListGrid()->WheelFromOwner(Shift, WheelDelta, MousePos))
        return true;
    return TCustomMaskEdit::DoMouseWheel(Shift, WheelDelta, MousePos);
}

void TCustomDBEditVz::WndProc(TMessage& Message) {
    if (InplaceHolder()) {
        Message.Result = 0;
        // The grid may free its editor as it sees the message (the editor left, CM_EXIT): the
        // message ends there.
        const TWeakRef<TCustomDBEditVz> self(this);
        InplaceHolder()->HandleEditorMessage(this, Message);
        if (!self || Message.Result != 0) return;
    }
    if (Message.Msg == CM_EDITIMAGECHANGEDVz) {
        // Told when the image list goes, so that its gap and height go with it.
        if (TCustomImageList* images = FEditImage ? FEditImage->Images() : nullptr) images->FreeNotification(this);
        ImageChanged();
        return;
    }
    TCustomMaskEdit::WndProc(Message);
}

void TCustomDBEditVz::Dispatch(TMessage& Message) {
    if (Message.Msg == WM_GETDLGCODE) {
        Message.Result = DLGC_WANTARROWS | DLGC_WANTCHARS;
        if (FWantTabs) Message.Result |= DLGC_WANTTAB;
        if (FWantReturns) Message.Result |= DLGC_WANTALLKEYS;
        // Hosted, the editor keeps Tab when its grid takes it (a grid that moves between cells
        // with Tab): the key then reaches the grid's handler first instead of moving the focus.
        if (FInplaceEditHolder && (FInplaceEditHolder->Perform(WM_GETDLGCODE) & DLGC_WANTTAB) != 0)
            Message.Result |= DLGC_WANTTAB;
        return;
    }
    if (Message.Msg == CM_WANTSPECIALKEY && (Message.WParam == VK_RETURN || Message.WParam == VK_ESCAPE)) {
        if (DropDownTakesEnterAndEsc()) {
            Message.Result = 1;
            return;
        }
        TCustomMaskEdit::Dispatch(Message);
        // Esc over typed text takes the text back here, before the dialog's Cancel button sees
        // it; hosted, Enter is the grid's.
        if (Message.Result == 0 &&
            ((Message.WParam == VK_ESCAPE && Modified()) || (Message.WParam == VK_RETURN && InplaceMode())))
            Message.Result = 1;
        return;
    }
    TCustomMaskEdit::Dispatch(Message);
}

bool TCustomDBEditVz::DropDownTakesEnterAndEsc() {
    return FMRUList->DroppedDown() && FMRUListControl && FMRUListControl->ListGrid()->ItemIndex() >= 0;
}

void TCustomDBEditVz::CMCancelMode(TMessage& Message) {
    TCustomMaskEdit::CMCancelMode(Message);
    auto* sender = reinterpret_cast<TControl*>(Message.LParam);
    if (!FMRUList->DroppedDown() || !FMRUListControl) return;
    if (sender == this || (sender && ContainsControl(sender))) return;
    if (sender == FMRUListControl || (sender && FMRUListControl->ContainsControl(sender))) return;
    FMRUList->CloseUp(false);
}

void TCustomDBEditVz::KeyPress(Char& Key) {
    if (InplaceHolder()) {
        const TWeakRef<TCustomDBEditVz> self(this);  // freed by the grid: the key ends there
        InplaceHolder()->HandleEditorKeyPress(this, Key);
        if (!self) Key = Char();
        if (Key.isNull()) return;
    }
    const ushort k = Key.unicode();
    // Ctrl+A has selected everything; its character is no input for the mask.
    if (k == 1 && IsMasked()) {
        Key = Char();
        return;
    }
    if (FMRUCharPending) {
        FMRUCharPending = false;
        if (k == 13 || k == 27) {
            Key = Char();
            return;
        }
    }
    if (k == 8 && Text().isEmpty() && Showing() && FMRUList->Active() && !FMRUList->DroppedDown() && !FDroppedDown) {
        FMRUList->DropDown();
    }
    if (k >= 32 && !DataIndepended() && Field() && !IsValidChar(Key)) {
        MessageBeep(0);
        Key = Char();
        return;
    }
    if (k == 27) {
        Key = Char();
        const TWeakRef<TCustomDBEditVz> self(this);  // the value read back may free the editor (OnChange)
        FDataLink->Reset();
        if (self) SelectAll();
        return;
    }
    if ((k == 8 || k == 22 || k == 24 || k >= 32) && !FReadOnly && !FDataLink->Edit()) {
        Key = Char();
        return;
    }
    // Enter, Tab and Ctrl+Enter's line feed reach the text only when the editor wants them (the
    // handlers of the key still see them); a wanted tab is typed here, as a window would take it
    // for a move of the focus.
    const bool lineKey = (k == 13 && !FWantReturns) || k == 10;
    if (!IsMasked() && (lineKey || k == 9)) {
        TWinControl::KeyPress(Key);
        if (!Key.isNull() && k == 9 && FWantTabs && !FReadOnly && FDataLink->Edit()) SetSelText(u"\t"_S);
        Key = Char();
        return;
    }
    TCustomMaskEdit::KeyPress(Key);
    // A wanted Enter that made no new line ends here: the window would pass it on to the form.
    if (k == 13) Key = Char();
}

void TCustomDBEditVz::DoEnter() {
    // The edit text shown on entering, or OnEnter, may free the editor (OnChange).
    const TWeakRef<TCustomDBEditVz> self(this);
    SetFocused(true);
    if (!self) return;
    UpdateBorderActive();
    TCustomMaskEdit::DoEnter();
    if (!self) return;  // freed by its OnEnter
    if (AutoSelect() && !(QApplication::mouseButtons() & Qt::LeftButton)) SelectAll();
}

void TCustomDBEditVz::DoExit() {
    if (FMRUList->DroppedDown()) FMRUList->CloseUp(false);
    const TWeakRef<TCustomDBEditVz> self(this);
    if (IsMasked() && !ComponentState().Contains(csDesigning)) {
        ValidateEdit();
        // Freed by its OnChange as the validated text was shown: nothing is left to write.
        if (!self) return;
        CheckCursor();
    }
    TCustomMaskEdit::DoExit();
    // Freed by its OnExit (a form that drops the editor as the user leaves it): nothing is left
    // to write, and the focus goes on.
    if (!self) return;
    try {
        FDataLink->UpdateRecord();
        if (!self) return;  // freed by a handler of the write (a value not in the list)
    } catch (...) {
        if (!self) throw;
        SelectAll();
        // Hidden or disabled meanwhile (its page turned away), it cannot take the focus back: the
        // refusal is still what goes on.
        if (CanFocus()) SetFocus();
        throw;
    }
    SetFocused(false);
    if (!self) return;  // the display text shown again freed it (OnChange)
    CheckCursor();
    UpdateBorderActive();
}

void TCustomDBEditVz::CheckCursor() {
    if (!IsMasked() || !HandleAllocated() || SelLength() != 0) return;
    SetSelStart(std::max(0, SelStart() - 2));
}

void TCustomDBEditVz::SetFocused(bool Value) {
    if (FFocused == Value) return;
    FFocused = Value;
    if (FAssignedValues.Contains(evAlignmentVz) && !IsMasked()) Invalidate();
    FDataLink->Reset();
}

void TCustomDBEditVz::InitWidget() {
    TCustomMaskEdit::InitWidget();
    Handle()->setLayoutDirection(DBUseRightToLeftAlignmentVz(this, Field()) ? Qt::RightToLeft : Qt::LeftToRight);
    UpdateHeight();
    if (auto* line = qobject_cast<QLineEdit*>(Handle())) line->setFrame(FBorderStyle != bsNone);
    UpdateBorderActive();
    PaintFlatBorder();
    UpdateEditButtons();
    UpdateEditButtonsState();
    SetEditRect();
    UpdateControlReadOnly();
    ApplyAlignment();
    UpdateEmptyHint();
    UpdateImageIndex();
    UpdateRequiredLine();
}

void TCustomDBEditVz::Resize() {
    TCustomMaskEdit::Resize();
    UpdateEditButtons();
    SetEditRect();
    UpdateRequiredLine();
}

void TCustomDBEditVz::FontChanged() {
    TCustomMaskEdit::FontChanged();
    if (!ComponentState().Contains(csLoading)) UpdateHeight();
    SetEditRect();
    // The hint keeps the editor's size and face while its font is the parent's.
    if (FEmptyDataInfo) FEmptyDataInfo->RefreshDefaultFont();
    UpdateEmptyHint();
    if (FControlLabel) AdjustLabelBounds();
}

// ---- image and height

void TCustomDBEditVz::SetImages(TCustomImageList* Value) {
    FEditImage->SetImages(Value);
    if (Value) FEditImage->SetVisible(true);
}

TRect TCustomDBEditVz::ImageRect() const {
    const int inset = FBorderStyle == bsNone ? 0 : 2;
    const int w = FEditImage ? FEditImage->DrawWidth() : 0;
    if (UseRightToLeftAlignment()) return TRect(Width() - inset - w, inset, Width() - inset, Height() - inset);
    return TRect(inset, inset, inset + w, Height() - inset);
}

void TCustomDBEditVz::ImageChanged() {
    UpdateHeight();
    UpdateEditButtons();
    SetEditRect();
    UpdateImageIndex();
    UpdateRequiredLine();
    Invalidate();
}

void TCustomDBEditVz::UpdateImageIndex() {
    if (!FEditImage || !FImageBox) return;
    const bool showing = FEditImage->Visible() && FEditImage->Images() && HandleAllocated();
    if (showing) {
        int index = DefaultImageIndex();
        const Variant v = Value();
        switch (VarType(v)) {
        case varSmallint:
        case varInteger:
        case varSingle:
        case varDouble:
        case varCurrency: index = static_cast<int>(std::lround(v.AsDouble())); break;
        default: break;
        }
        if (OnGetImageIndex) OnGetImageIndex(this, index);
        FEditImage->SetImageIndex(index);
        FImageBox->SetBoundsRect(ImageRect());
        FImageBox->SetColor(Color());
        FImageBox->Invalidate();
    }
    FImageBox->SetVisible(showing);
}

void TCustomDBEditVz::SetAutoSize(bool Value) {
    if (FAutoSize == Value) return;
    FAutoSize = Value;
    UpdateHeight();
}

void TCustomDBEditVz::UpdateHeight() {
    if (FAutoSize && FBorderStyle == bsSingle) AdjustHeight();
}

int TCustomDBEditVz::AutoHeight() const {
    int textHeight = GetFontTextHeightVz(nullptr, Font(), false);
    if (FEditImage && FEditImage->UseImageHeight() && FEditImage->Visible() && FEditImage->Images())
        textHeight = std::max(textHeight, FEditImage->Images()->Height());
    return GetSystemMetrics(SM_CYBORDER) * (FFlat ? 6 : 8) + textHeight;
}

void TCustomDBEditVz::AdjustHeight() {
    if (FAdjustingHeight || (ComponentState().Contains(csLoading) && ComponentState().Contains(csDesigning))) return;
    // SetBounds keeps the height of an auto-sized editor.
    if (AutoHeight() != Height()) SetBounds(Left(), Top(), Width(), Height());
}

// ---- required state and the copy painted into a grid

void TCustomDBEditVz::SetHighlightRequired(bool Value) {
    if (FHighlightRequired == Value) return;
    FHighlightRequired = Value;
    UpdateRequiredLine();
}

bool TCustomDBEditVz::NeedsRequiredState() {
    bool draw = false;
    if (FHighlightRequired && FDataLink->Active()) {
        if (DataIndepended()) {
            draw = VarIsNull(Value()) || Text().isEmpty();
        } else if (TField* f = Field()) {
            TDataSet* ds = f->DataSet();
            draw = ds && (ds->State() == dsEdit || ds->State() == dsInsert) && f->Required() && f->IsNull();
        }
    }
    if (OnCheckDrawRequiredState) OnCheckDrawRequiredState(this, draw);
    return draw;
}

void TCustomDBEditVz::UpdateRequiredLine() {
    if (!FRequiredLine || ComponentState().Contains(csDestroying)) return;
    const bool show = NeedsRequiredState();
    if (show) {
        const TRect er = EditRect();
        const int inset = FBorderStyle == bsNone ? 0 : 2;
        FRequiredLine->SetBounds(er.Left + 2, Height() - inset - 1, std::max(0, er.Width() - 5), 1);
        FRequiredLine->Invalidate();
    }
    FRequiredLine->SetVisible(show);
}

void TCustomDBEditVz::PaintRequiredState(TCanvas* ACanvas) {
    ACanvas->Brush()->SetColor(GetActualColor());
    ACanvas->FillRect(TRect(0, 0, FRequiredLine->Width(), FRequiredLine->Height()));
    ACanvas->Pen()->SetColor(clRed);
    ACanvas->Pen()->SetStyle(psDot);
    ACanvas->MoveTo(0, 0);
    ACanvas->LineTo(FRequiredLine->Width(), 0);
}

String TCustomDBEditVz::GetDisplayTextForPaintCopy() {
    if (ComponentState().Contains(csDesigning) && !FDataLink->Active()) return Name();
    if (ControlState().Contains(csPaintCopy) && Field()) return ApplyCharCase(Field()->DisplayText(), CharCase());
    return EditText();
}

TColor TCustomDBEditVz::GetActualColor() { return ColorToRGB(Color()); }

TColor TCustomDBEditVz::GetActualFontColor() { return Enabled() ? Font()->Color() : clGrayText; }

void TCustomDBEditVz::UpdateEmptyHint() {
    if (!FEmptyHintBox || !FEmptyDataInfo || ComponentState().Contains(csDestroying)) return;
    const bool show = FEmptyDataInfo->Showing();
    if (show) {
        FEmptyHintBox->SetBoundsRect(EditRect());
        FEmptyDataInfo->PaintEmptyDataInfo();
    }
    FEmptyHintBox->SetVisible(show);
}

void TCustomDBEditVz::PaintEmptyHint(TCanvas* ACanvas) {
    TControlEmptyDataInfoVz* info = FEmptyDataInfo;
    const TRect r(0, 0, FEmptyHintBox->Width(), FEmptyHintBox->Height());
    ACanvas->Brush()->SetStyle(bsSolid);
    ACanvas->Brush()->SetColor(info->Color() == clDefault ? GetActualColor() : info->Color());
    ACanvas->FillRect(r);
    ACanvas->SetFont(info->Font());
    const String text = info->Text();
    const int w = ACanvas->TextWidth(text);
    const int margin = 1;
    TAlignment a = info->Alignment();
    if (UseRightToLeftAlignment()) a = a == taLeftJustify ? taRightJustify : a == taRightJustify ? taLeftJustify : a;
    int x = margin;
    if (a == taRightJustify) x = r.Right - w - margin;
    else if (a == taCenter) x = (r.Left + r.Right - w) / 2;
    const int y = std::max(0, (r.Height() - ACanvas->TextHeight(text)) / 2);
    ACanvas->TextRect(r, x, y, text);
}

// ---- clipboard

String TCustomDBEditVz::PreparePasteText(const String& AText) const {
    String r = AText;
    while (r.endsWith(u'\r') || r.endsWith(u'\n')) r.chop(1);
    for (const char16_t* br : {u"\r\n", u"\n\r", u"\n", u"\r"}) r.replace(String::fromUtf16(br), u" "_S);
    return r;
}

void TCustomDBEditVz::PasteFromClipboard() {
    if (!EditCanModify()) return;
    const String clip = QApplication::clipboard()->text();
    if (IsMasked() || clip.isEmpty()) {
        if (!clip.isEmpty()) PasteText(clip);
        return;
    }
    String insert = PreparePasteText(clip);
    const String text = Text();
    const int start = SelStart();
    const int len = SelLength();
    if (MaxLength() > 0) {
        const int room = MaxLength() - (static_cast<int>(text.size()) - len);
        if (room < static_cast<int>(insert.size())) insert.truncate(std::max(0, room));
    }
    const TWeakRef<TCustomDBEditVz> self(this);  // OnChange may free the editor
    TCustomMaskEdit::SetText(text.left(start) + insert + text.mid(start + len));
    if (!self) return;
    SetSelStart(start + static_cast<int>(insert.size()));
    SetSelLength(0);
}

// ---- hints

void TCustomDBEditVz::SetShowHint(bool Value) {
    FShowHint = Value;
    UpdateShowHint();
}

void TCustomDBEditVz::SetTooltips(bool Value) {
    FTooltips = Value;
    UpdateShowHint();
}

void TCustomDBEditVz::UpdateShowHint() { TCustomMaskEdit::SetShowHint(FTooltips || FShowHint); }

bool TCustomDBEditVz::TextClipped() {
    QWidget* w = Handle();
    if (!w) return false;
    // Measured within the text area between the image and the buttons; a word-wrapped editor
    // breaks the text at that width and is clipped when the lines grow taller than the area.
    const TRect er = EditRect();
    const int width = std::max(0, er.Width());
    String text = Text();
    text.replace(u"\r\n"_S, u"\n"_S);
    text.replace(u'\r', u'\n');
    const int flags = FWordWrap ? int(Qt::TextWordWrap) : 0;
    const QRect need = QFontMetrics(w->font()).boundingRect(QRect(0, 0, FWordWrap ? std::max(0, width - 2) : 0, 0), flags, text);
    return need.width() > width - 2 || need.height() > er.Height();
}

void TCustomDBEditVz::CMHintShow(TMessage& Message) {
    auto* info = reinterpret_cast<THintInfo*>(Message.LParam);
    // A password is never shown in clear, however little of it fits.
    if (FTooltips && info && PasswordChar().isNull() && TextClipped()) {
        info->HintStr = Text();
        info->HintPos = ClientToScreen(TPoint(0, Height()));
        // The whole text reads as in the editor: the hint window measures and writes it in the
        // editor's font.
        info->HintFont = Font();
        Message.Result = 0;
    } else if (!FShowHint) {
        Message.Result = 1;
    }
}

// ---- form streams

void TCustomDBEditVz::Published(TPublished<TCustomDBEditVz>& P) {
    using T = TCustomDBEditVz;
    P.Enum("Alignment", &T::Alignment, &T::SetAlignment, {"taLeftJustify", "taRightJustify", "taCenter"})
        .NoDefault()
        .Stored(std::function<bool(TObject*)>(
            [](TObject* o) { return static_cast<T*>(o)->AssignedValues().Contains(evAlignmentVz); }));
    P.Boolean("AlwaysShowBorder", &T::AlwaysShowBorder, &T::SetAlwaysShowBorder).Default(0);
    P.Boolean("AutoSize", &T::AutoSize, &T::SetAutoSize).Default(1);
    P.Object("ControlLabel", &T::ControlLabel);
    P.Object("ControlLabelLocation", &T::ControlLabelLocation, &T::SetControlLabelLocation);
    P.String("DataField", &T::DataField, &T::SetDataField);
    P.Component("DataSource", &T::DataSource, &T::SetDataSource);
    P.Object("DynProps", &T::DynProps);
    P.Object("EditButtons", &T::EditButtons, &T::SetEditButtons);
    P.Object("EmptyDataInfo", &T::EmptyDataInfo);
    P.Boolean("Flat", &T::Flat, &T::SetFlat).Default(0);
    P.Boolean("HighlightRequired", &T::HighlightRequired, &T::SetHighlightRequired).Default(0);
    P.Component("Images", &T::Images, &T::SetImages);
    P.Object("MRUList", &T::MRUList, &T::SetMRUList);
    P.Boolean("ReadOnly", &T::ReadOnly, &T::SetReadOnly).Default(0);
    P.Boolean("Tooltips", &T::Tooltips, &T::SetTooltips).Default(0);
    P.Event("OnUpdateData", &TCustomDBEditVz::OnUpdateData);
    P.Event("OnGetFieldData", &TCustomDBEditVz::OnGetFieldData);
    P.Event("OnButtonClick", &TCustomDBEditVz::OnButtonClick);
    P.Event("OnButtonDown", &TCustomDBEditVz::OnButtonDown);
    P.Event("OnOpenDropDownForm", &TCustomDBEditVz::OnOpenDropDownForm);
    P.Event("OnCloseDropDownForm", &TCustomDBEditVz::OnCloseDropDownForm);
    P.Event("OnCheckDrawRequiredState", &TCustomDBEditVz::OnCheckDrawRequiredState);
    P.Event("OnGetImageIndex", &TCustomDBEditVz::OnGetImageIndex);
}

void TDBEditVz::Published(TPublished<TDBEditVz>& P) {
    P.Object("EditButton", &TDBEditVz::EditButton, &TDBEditVz::SetEditButton);
    P.Boolean("WantReturns", &TDBEditVz::WantReturns, &TDBEditVz::SetWantReturns).Default(0);
    P.Boolean("WantTabs", &TDBEditVz::WantTabs, &TDBEditVz::SetWantTabs).Default(0);
    P.Boolean("WordWrap", &TDBEditVz::WordWrap, &TDBEditVz::SetWordWrap).Default(0);
    P.String("Text", [](TDBEditVz* E) { return E->Text(); }, [](TDBEditVz* E, const String& V) { E->SetText(V); })
        .Stored(std::function<bool(TObject*)>([](TObject* o) {
            auto* e = static_cast<TDBEditVz*>(o);
            return e->DataIndepended() && !e->Text().isEmpty();
        }));
}

namespace {
// Made by name when a form stream names it.
const bool TDBEditVzRegistered = [] {
    if (!GetClass(u"TDBEditVz"_S)) RegisterClass(TDBEditVz::StaticClass());
    return true;
}();
}  // namespace

// Out of line: each class's vtable and typeinfo have their home in this library.
IComboEditVz::~IComboEditVz() = default;
IInplaceEditVz::~IInplaceEditVz() = default;
TDBEditVz::~TDBEditVz() = default;

#include "grid/editors/fielddatalinkvz.h"

#include "platform/db/db.h"
#include "platform/db/fields.h"
#include "platform/gui/controls.h"
#include "platform/rtl/sysutils.h"

#include <QWidget>

#include <algorithm>
#include <functional>
#include <vector>

namespace {
// Tells the link of each bound field that is freed.
class TFieldFreeWatchVz : public TComponent {
    SDELKA_CLASS(TFieldFreeWatchVz, TComponent)
protected:
    explicit TFieldFreeWatchVz(std::function<void(const TComponent*)> AFreed)
        : TComponent(nullptr), FFreed(std::move(AFreed)) {}
    ~TFieldFreeWatchVz() override = default;

    void Notification(TComponent* AComponent, TOperation Operation) override {
        TComponent::Notification(AComponent, Operation);
        if (Operation == opRemove && FFreed) FFreed(AComponent);
    }

private:
    std::function<void(const TComponent*)> FFreed;
};
}  // namespace

TFieldDataLinkVz::TFieldDataLinkVz() { SetVisualControl(true); }

TFieldDataLinkVz::~TFieldDataLinkVz() {
    *FAlive = false;
    FreeAndNil(FFieldWatch);
}

void TFieldDataLinkVz::BoundFieldFreed(const TComponent* Field) {
    // Compared by address only: the field is half gone.
    for (TField* f : FFields)
        if (static_cast<const TComponent*>(f) == Field) {
            SetFields(TFieldsArrVz());
            return;
        }
}

bool TFieldDataLinkVz::Active() const { return FDataIndepended || (TDataLink::Active() && !FFields.empty()); }

bool TFieldDataLinkVz::CanModify() const {
    if (FDataIndepended) return true;
    if (FFields.empty() || ReadOnly()) return false;
    return FieldsArrayCanModifyVz(FFields);
}

bool TFieldDataLinkVz::DataSetActive() const {
    TDataSet* ds = DataSet();
    return ds && ds->Active();
}

bool TFieldDataLinkVz::IsDataIndepended() const { return !TDataLink::DataSource() && FFieldName.isEmpty(); }

void TFieldDataLinkVz::CheckDataIndepended() {
    const bool indep = IsDataIndepended();
    if (indep == FDataIndepended) return;
    FDataIndepended = indep;
    DataIndependentValue = Null();
    LayoutChanged();
    if (indep) RecordChanged(nullptr);
}

void TFieldDataLinkVz::SetDataSource(TDataSource* Value) {
    if (Value == TDataLink::DataSource()) return;
    TDataLink::SetDataSource(Value);
    CheckDataIndepended();
}

void TFieldDataLinkVz::SetFieldName(const String& Value) {
    if (FFieldName == Value) return;
    FFieldName = Value;
    UpdateFields();
    CheckDataIndepended();
}

void TFieldDataLinkVz::SetMultiFields(bool Value) {
    if (FMultiFields == Value) return;
    FMultiFields = Value;
    UpdateFields();
}

void TFieldDataLinkVz::UpdateFields() {
    TFieldsArrVz list;
    if (TDataLink::Active() && !FFieldName.isEmpty()) {
        TDataSet* ds = DataSet();
        if (FMultiFields) {
            if (FControl) {
                list = GetFieldsArrayByNamesVz(ds, FControl, FFieldName);
            } else {
                std::vector<TField*> l;
                ds->GetFieldList(l, FFieldName);
                list.assign(l.begin(), l.end());
            }
        } else if (FControl) {
            TField* f = ds->FindField(FFieldName);
            if (!f) DatabaseErrorFmt(QString::fromLatin1(DbConsts::SFieldNotFound), {FFieldName}, FControl);
            list.push_back(f);
        } else {
            list.push_back(ds->FieldByName(FFieldName));
        }
    }
    SetFields(list);
}

void TFieldDataLinkVz::SetFields(const TFieldsArrVz& Fields) {
    const bool other = Fields != FFields;
    NoteCurrentRecord();
    if (other) DataMoved();
    FFields = Fields;
    if (!FFields.empty() && !FFieldWatch)
        FFieldWatch = New<TFieldFreeWatchVz>([this](const TComponent* Field) { BoundFieldFreed(Field); });
    for (TField* f : FFields)
        if (f) f->FreeNotification(FFieldWatch);
    EditingChanged();
    // The same fields again (one of them changed a setting, such as its label or read-only flag):
    // a change the editor has not written yet stays instead of being read over.
    if (other || !PendingChangeStays()) RecordChanged(nullptr);
    UpdateRightToLeft();
}

void TFieldDataLinkVz::DataMoved() {
    ++FMoves;
    if (OnDataMoved) OnDataMoved(this);
}

bool TFieldDataLinkVz::NoteCurrentRecord() {
    TDataSet* ds = TDataLink::Active() ? DataSet() : nullptr;
    TBookmark current = ds ? ds->GetBookmark() : TBookmark();
    if (current == FCurrentRecord) return false;
    FCurrentRecord = std::move(current);
    return true;
}

void TFieldDataLinkVz::UpdateRightToLeft() {
    auto* c = dynamic_cast<TWinControl*>(FControl);
    if (!c || c->ComponentState().Contains(csDestroying) || !c->UseRightToLeftReading() || !c->HandleAllocated())
        return;
    const bool shown = c->Handle()->layoutDirection() == Qt::RightToLeft;
    if (shown != DBUseRightToLeftAlignmentVz(c, Field())) c->RecreateWnd();
}

bool DBUseRightToLeftAlignmentVz(const TControl* Control, const TField* Field) {
    if (!Control || !Control->UseRightToLeftAlignment()) return false;
    return !Field || Field->Alignment() == taLeftJustify;
}

bool TFieldDataLinkVz::IsBoundField(TField* Field) const {
    return Field && std::find(FFields.begin(), FFields.end(), Field) != FFields.end();
}

bool TFieldDataLinkVz::PendingChangeStays() const {
    if (!FModified || FDataIndepended || FFields.empty()) return false;
    TDataSet* ds = DataSet();
    return ds && (ds->State() == dsEdit || ds->State() == dsInsert);
}

void TFieldDataLinkVz::SetEditorEditing(bool Value) {
    if (FEditorEditing == Value) return;
    // A change the editor has not written yet outlives a pause in its editing while the record is
    // still edited (the field or the link made read-only, and perhaps writable again): the next
    // write takes it, or a field that is read-only by then refuses it and says so. Once the record
    // is no longer edited (cancelled) the change is dropped and the editor shows the stored value.
    const bool pending = FModified && !FDataIndepended;
    const bool stays = PendingChangeStays();
    FEditorEditing = Value;
    FModified = stays;
    if (OnEditingChange) OnEditingChange(this);
    if (pending && !stays) RecordChanged(nullptr);
}

bool TFieldDataLinkVz::Edit() {
    if (FDataIndepended) {
        // Made read-only while editing, the link lets nothing more change; what changed before is
        // still written when the editor is left.
        if (ReadOnly()) return false;
        if (!FEditorEditing) SetEditorEditing(true);
    } else if (CanModify()) {
        // An edit handler of the data set may free the control, and this link with it.
        const std::shared_ptr<bool> alive = FAlive;
        TDataLink::Edit();
        if (!*alive) return false;
    }
    return FEditorEditing;
}

void TFieldDataLinkVz::SetText(const String& Text) {
    if (FDataIndepended) {
        DataIndependentValue = Variant(Text);
        RecordChanged(nullptr);
        return;
    }
    TField* f = Field();
    if (!f) return;
    if (f->IsBlob())
        f->SetAsString(Text);
    else
        f->SetText(Text);
}

void TFieldDataLinkVz::SetValue(const Variant& Value) {
    if (FDataIndepended) {
        DataIndependentValue = Value;
        RecordChanged(nullptr);
        return;
    }
    if (FFields.size() > 1) {
        // Every element is taken before any field is written: a value that is no array, or one
        // too short, leaves all the fields as they were.
        const bool isNull = VarEqualsVz(Value, Null());
        std::vector<Variant> values(FFields.size(), Null());
        if (!isNull)
            for (size_t i = 0; i < FFields.size(); ++i) values[i] = Value.GetElement(static_cast<int>(i));
        // The first field written may free the control, and this link with it (its OnChange as the
        // value is shown): the other fields still take theirs, so the record is not left
        // half-written; one that refuses its element gives the others their old values back.
        SetFieldsValuesWholeVz(FFields, values);
    } else if (FFields.size() == 1) {
        FFields.front()->SetValue(Value);
    }
}

void TFieldDataLinkVz::ActiveChanged() {
    UpdateFields();
    if (OnActiveChange) OnActiveChange(this);
}

void TFieldDataLinkVz::DataEvent(TDataEvent Event, NativeInt Info) {
    // Only a scroll reports a move itself: the first or last record, a record found, or one that
    // takes the place of a record deleted or filtered out comes as a change of the whole data set.
    if ((Event == deDataSetScroll || Event == deDataSetChange) && TDataLink::Active() && !FFields.empty() &&
        NoteCurrentRecord())
        DataMoved();
    TDataLink::DataEvent(Event, Info);
    if (Event == deDisabledStateChange) {
        if (Info)
            UpdateFields();
        else
            FFields.clear();
    } else if (Event == deFieldListChange && !FFields.empty()) {
        // A bound field taken out of the data set (it is being freed) lets the binding go: the
        // editor then shows no field and text typed for it is written nowhere.
        TDataSet* ds = DataSet();
        for (TField* f : FFields)
            if (!ds || ds->Fields()->IndexOf(f) < 0) {
                SetFields(TFieldsArrVz());
                break;
            }
    }
}

void TFieldDataLinkVz::EditingChanged() { SetEditorEditing(TDataLink::Editing() && CanModify()); }

void TFieldDataLinkVz::FocusControl(TField** Field) {
    if (!Field || !IsBoundField(*Field)) return;
    auto* w = dynamic_cast<TWinControl*>(FControl);
    if (w && w->CanFocus()) {
        *Field = nullptr;
        w->SetFocus();
    }
}

void TFieldDataLinkVz::LayoutChanged() { UpdateFields(); }

void TFieldDataLinkVz::DataSetChanged() {
    // The data set changed as a whole while its record is still edited, so under the editor it is
    // the same record (a new sort order, the controls enabled again): a change the editor has not
    // written yet stays instead of being read over. A cancel or a post ends the edit first.
    // The data set made read-only so (or writable again) ends the editor's editing (or lets it go
    // on): a value picked in a drop-down still open then is not written into its record.
    EditingChanged();
    if (PendingChangeStays()) return;
    RecordChanged(nullptr);
}

void TFieldDataLinkVz::RecordChanged(TField* Field) {
    if (Field && !IsBoundField(Field)) return;
    if (OnDataChange) {
        // The editor's handler may free the editor, and the link with it (the check box's OnClick).
        const std::shared_ptr<bool> alive = FAlive;
        OnDataChange(this);
        if (!*alive) return;
    }
    FModified = false;
}

void TFieldDataLinkVz::UpdateData() {
    // The editor's handler may free the editor, and the link with it.
    const std::shared_ptr<bool> alive = FAlive;
    if (FDataIndepended) {
        if (FModified && OnUpdateData) OnUpdateData(this);
        if (!*alive) return;
        SetEditorEditing(false);
    } else {
        if (!FModified) return;
        if (!FFields.empty() && OnUpdateData) OnUpdateData(this);
        if (!*alive) return;
    }
    FModified = false;
}

String SafeVarToStrVz(const Variant& Value) {
    if (VarIsArray(Value)) return String();
    try {
        return VarToStr(Value);
    } catch (...) {
        return String();
    }
}

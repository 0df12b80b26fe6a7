// The data link every data-aware editor reaches its data through. It binds the editor to one field,
// to several fields at once (the value is then a Variant array), or to nothing: without a data
// source and a field name the editor is data-independent and the link keeps the value itself.
// Also the one rule by which the editors turn a Variant into text.
#pragma once

#include "grid/core/valueutilsvz.h"
#include "platform/db/datasource.h"
#include "platform/rtl/events.h"
#include "platform/rtl/variant.h"

// The editors' events: OnUpdateData may take the write over (Handled), OnGetFieldData may supply the
// value shown instead of the field's.
using TUpdateDataEventVz = TEvent<void(TObject* Sender, bool& Handled)>;
using TGetFieldDataEventVz = TEvent<void(TObject* Sender, Variant& Value, bool& Handled)>;

class TFieldDataLinkVz : public TDataLink {
    SDELKA_CLASS(TFieldDataLinkVz, TDataLink)
public:
    TFieldDataLinkVz();
    ~TFieldDataLinkVz() override;

    // ---- binding
    // Data-independent, or the link is active with a field bound.
    bool Active() const;
    // A field is bound and can be modified, or the link is data-independent.
    bool CanModify() const;
    // There is a data source with a dataset, and that dataset is open.
    bool DataSetActive() const;
    bool DataIndepended() const { return FDataIndepended; }
    TComponent* Control() const { return FControl; }
    void SetControl(TComponent* Value) { FControl = Value; }
    void SetDataSource(TDataSource* Value);
    TDataSource* DataSource() const { return TDataLink::DataSource(); }
    const String& FieldName() const { return FFieldName; }
    void SetFieldName(const String& Value);
    bool MultiFields() const { return FMultiFields; }
    void SetMultiFields(bool Value);
    // The first bound field, nil when none.
    TField* Field() const { return FFields.empty() ? nullptr : FFields.front(); }
    int FieldsCount() const { return static_cast<int>(FFields.size()); }
    TField* Fields(int Index) const { return FFields.empty() ? nullptr : FFields.at(static_cast<size_t>(Index)); }
    const TFieldsArrVz& FieldsArray() const { return FFields; }

    // ---- the editor's side
    // The editor may change the value now.
    bool Editing() const { return FEditorEditing; }
    // Starts an edit: data-independent, just the editor's own editing state; bound, the dataset's.
    bool Edit();
    // The editor's value differs from the data.
    void Modified() { FModified = true; }
    void SetModified(bool Value) { FModified = Value; }
    bool IsModified() const { return FModified; }
    // Makes the editor read the value again.
    void Reset() { RecordChanged(nullptr); }
    // Writes a text: a blob field takes it as is, another field through its own text conversion.
    void SetText(const String& Text);
    // Writes a value; with several fields, element i of the array into field i (Null clears all).
    void SetValue(const Variant& Value);

    // The value while the link is data-independent; Null at start and whenever the link changes
    // between dependent and independent.
    Variant DataIndependentValue = Null();

    TNotifyEvent OnDataChange;
    TNotifyEvent OnEditingChange;
    TNotifyEvent OnUpdateData;
    TNotifyEvent OnActiveChange;
    // The data under the editor moved: another record is current (scrolled to, found, or come in
    // place of one deleted, filtered out or cancelled; a record being inserted is another one too),
    // or the bound fields are other ones (another data set, source or field). A value picked for the old data, as in a list the
    // editor dropped down, no longer belongs to what the link shows now. Fires before the re-read.
    TNotifyEvent OnDataMoved;
    // How many times the data moved so far (as OnDataMoved tells, also when nobody listens): a
    // caller that hands the value to a modal window compares it before and after, so a value
    // edited for one record is not written into another.
    int Moves() const { return FMoves; }

    void DataEvent(TDataEvent Event, NativeInt Info) override;

protected:
    void ActiveChanged() override;
    void EditingChanged() override;
    void FocusControl(TField** Field) override;
    void DataSetChanged() override;
    void LayoutChanged() override;
    void RecordChanged(TField* Field) override;
    void UpdateData() override;

    // Rebuilds the bound fields from FieldName.
    virtual void UpdateFields();
    // No data source and no field name.
    virtual bool IsDataIndepended() const;

private:
    void SetFields(const TFieldsArrVz& Fields);
    // A right-to-left control whose window shows the other side than the new field wants gets a
    // new window.
    void UpdateRightToLeft();
    void SetEditorEditing(bool Value);
    // The editor holds a change not yet written and the record it belongs to is still edited.
    bool PendingChangeStays() const;
    void CheckDataIndepended();
    bool IsBoundField(TField* Field) const;
    // A bound field is being freed: the binding goes, as when the data set reports it.
    void BoundFieldFreed(const TComponent* Field);
    // Notes the current record; True when it is another than the one noted before.
    bool NoteCurrentRecord();
    // Counts a move and tells OnDataMoved.
    void DataMoved();

    TFieldsArrVz FFields;
    // The record current when the data last changed (empty: none, or one being inserted).
    TBookmark FCurrentRecord;
    String FFieldName;
    TComponent* FControl = nullptr;  // owner
    // Hears of a bound field's freeing also while the data set's controls are disabled (the data
    // set tells its links nothing then).
    TComponent* FFieldWatch = nullptr;  // owned
    bool FMultiFields = false;
    bool FDataIndepended = true;
    bool FEditorEditing = false;
    bool FModified = false;
    int FMoves = 0;
    std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);  // false once the link is freed
};

class TControl;
// A control that reads right to left shows a field on the mirrored side, unless the field keeps a
// side of its own (right or centred) or the control is left to right.
bool DBUseRightToLeftAlignmentVz(const TControl* Control, const TField* Field);

// VarToStr, except that an array, or a value whose conversion fails, gives the empty text.
String SafeVarToStrVz(const Variant& Value);

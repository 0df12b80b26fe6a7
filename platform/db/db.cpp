/*
 * Holds the storage-independent half of a data set: opening and closing, a sliding window of
 * record buffers, navigation, editing, bookmarks, calculated fields and searching, with the stored
 * data reached through calls such as GetRecord, InternalOpen and InternalDelete. FBuffers keeps
 * one slot more than FBufferCount; the first FRecordCount slots are the window, FActiveRecord is
 * the user's record in it and FCurrentRecord the slot the underlying cursor stands on, -1 when
 * unknown. GetNextRecord and GetPriorRecord read into the spare slot and rotate it into the
 * window, and Resync rebuilds the window after a jump or a write. State, record and scroll changes
 * go out through DataEvent, which DisableControls and SetTempState mute. Event handlers may close
 * or free the data set in the middle of a step, so many steps hold a TAlive or TWeakRef and test
 * it before they touch a member again.
 */
#include "platform/db/db.h"
#include "platform/db/batchdelete.h"

#include <QStringList>

#include "platform/db/dbfilter.h"
#include "platform/rtl/sysutils.h"

#include <algorithm>
#include <utility>

// ---- errors ------------------------------------------------------------------------------------

void DatabaseError(const String& Message, TComponent* Component) {
    // With a component named Orders the text "x" becomes "Orders: x"; a null or unnamed component
    // leaves the message bare.
    if (Component && !Component->Name().isEmpty())
        throw EDatabaseError(Component->Name() + QStringLiteral(": ") + Message);
    throw EDatabaseError(Message);
}

// Does not return, since both paths of DatabaseError throw. Callers such as FieldByName rely on
// that and go on after the call without an else.
void DatabaseErrorFmt(const String& Message, TVarRecs Args, TComponent* Component) {
    DatabaseError(Format(Message, Args), Component);
}

// Splits a semicolon list into trimmed names and drops the blank ones: "ID; Name;;" gives "ID" and
// "Name". A list of nothing but separators gives an empty vector.
std::vector<String> ExtractFieldNames(const String& Fields) {
    std::vector<String> r;
    for (const String& part : Fields.split(QLatin1Char(';'))) {
        String n = Trim(part);
        if (!n.isEmpty()) r.push_back(n);
    }
    return r;
}

// Out of line: the interface's vtable and typeinfo have their home in this library.
IBatchDelete::~IBatchDelete() = default;

// Runs the before-delete step on each bookmarked record ahead of the real deletes, and deletes
// nothing itself. An exception from a handler therefore refuses the batch while its records are
// still in place. FBatchDeleteIndex holds the position in the list during the walk and is -1 again
// afterwards.
void CheckBookmarkedDeletes(TDataSet* DataSet, const std::vector<TBookmark>& Bookmarks) {
    if (!DataSet->BeforeDelete || Bookmarks.empty()) return;
    // Empty when there is no stored current record to come back to; finish then skips the return
    // scroll.
    const TBookmark at = DataSet->GetBookmark();
    // A BeforeDelete or AfterScroll may free the data set (it closes the window owning it): the
    // check ends there with an Abort, so that the caller writes no deletes for a data set that went.
    const TWeakRef<TDataSet> alive(DataSet);
    DataSet->DisableControls();
    // Has to run on both the normal and the failing way out, or the disable count taken above
    // would stay raised. Going back can itself raise, because GotoBookmark insists on finding
    // exactly that record, so the controls are enabled on that path too.
    auto finish = [&] {
        if (!alive) return;
        DataSet->FBatchDeleteIndex = -1;
        try {
            if (!at.empty() && DataSet->BookmarkValid(at)) DataSet->GotoBookmark(at);
        } catch (...) {
            if (alive) DataSet->EnableControls();
            throw;
        }
        if (alive) DataSet->EnableControls();
    };
    try {
        for (std::size_t i = 0; i < Bookmarks.size(); ++i) {
            DataSet->FBatchDeleteIndex = static_cast<int>(i);
            DataSet->GotoBookmark(Bookmarks[i]);
            if (!alive) Abort();
            DataSet->DoBeforeDelete();
            if (!alive) Abort();
        }
    } catch (...) {
        // An error while scrolling back is dropped here, so that the caller gets the exception
        // that stopped the check.
        try {
            finish();
        } catch (...) {
        }
        throw;
    }
    finish();
    if (!alive) Abort();  // freed by the scroll back
}

// Deletes the bookmarked records one by one with Written held true, then puts back the value it
// had on entry, so that nested calls do not clear it early. Their before-delete step is expected
// to have run already and is not repeated.
void DeleteWrittenRecords(TDataSet* DataSet, const std::vector<TBookmark>& Bookmarks, bool& Written) {
    const bool was = Written;
    Written = true;
    // An AfterDelete or AfterScroll may free the data set (Written with it): the records left stay
    // where they are and nothing of the data set is touched again.
    const TWeakRef<TDataSet> alive(DataSet);
    DataSet->DisableControls();
    auto finish = [&] {
        if (!alive) return;
        Written = was;
        // A Delete that raises before it reads this flag leaves it set; without the reset the next
        // ordinary Delete would skip its BeforeDelete.
        DataSet->FBeforeDeleteRun = false;
        DataSet->EnableControls();
    };
    try {
        for (const TBookmark& bm : Bookmarks) {
            DataSet->GotoBookmark(bm);
            if (!alive) return;
            // Set anew for each record because Delete consumes the flag, and only after
            // GotoBookmark, whose handlers could otherwise use it up with a Delete of their own.
            DataSet->FBeforeDeleteRun = true;
            DataSet->Delete();
            if (!alive) return;
        }
    } catch (...) {
        finish();
        throw;
    }
    finish();
}

// ---- TDataSet ----------------------------------------------------------------------------------

TDataSet::TDataSet(TComponent* AOwner)
    : TComponent(AOwner), FFields(std::make_unique<TFields>(this)),
      FFieldDefs(NewOwned<TFieldDefs>(this)) {}

TDataSet::~TDataSet() {
    TStackMark::ObjectGone(FAlive);
}

// Closes while the object is still whole. csDestroying goes in first, so SetActive(false) runs no
// BeforeClose or AfterClose, and the same test makes the block run once. A failing close is
// swallowed so that destruction goes on. Both loops end only because SetDataSet(nullptr) takes the
// source or field off the list being emptied.
void TDataSet::BeforeDestruction() {
    if (!FComponentState.Contains(csDestroying)) {
        FComponentState.Include(csDestroying);
        try {
            SetActive(false);
        } catch (...) {
        }
        while (!FDataSources.empty()) FDataSources.back()->SetDataSet(nullptr);
        // Fields owned elsewhere forget this dataset; default fields go with it.
        DestroyFields();
        while (FFields->Count() > 0) FFields->Fields(0)->SetDataSet(nullptr);
    }
    inherited::BeforeDestruction();
}

// Ties published names to accessors. The strings are what the outside sees: a C++ member can be
// renamed without touching them, while a changed string is a changed property or event name.
void TDataSet::Published(TPublished<TDataSet>& P) {
    P.Boolean("Active", &TDataSet::Active, &TDataSet::SetActive).Default(0);
    P.Boolean("AutoCalcFields", &TDataSet::AutoCalcFields, &TDataSet::SetAutoCalcFields).Default(1);
    P.String("Filter", &TDataSet::Filter, &TDataSet::SetFilter);
    P.Boolean("Filtered", &TDataSet::Filtered, &TDataSet::SetFiltered).Default(0);
    P.Set("FilterOptions", &TDataSet::FilterOptions, &TDataSet::SetFilterOptions, {"foCaseInsensitive", "foNoPartialCompare"})
        .Default(0);
    // The handlers, by the names the form or data module that holds the data set declares.
    P.Event("BeforeOpen", &TDataSet::BeforeOpen);
    P.Event("AfterOpen", &TDataSet::AfterOpen);
    P.Event("BeforeClose", &TDataSet::BeforeClose);
    P.Event("AfterClose", &TDataSet::AfterClose);
    P.Event("BeforeInsert", &TDataSet::BeforeInsert);
    P.Event("AfterInsert", &TDataSet::AfterInsert);
    P.Event("BeforeEdit", &TDataSet::BeforeEdit);
    P.Event("AfterEdit", &TDataSet::AfterEdit);
    P.Event("BeforePost", &TDataSet::BeforePost);
    P.Event("AfterPost", &TDataSet::AfterPost);
    P.Event("BeforeCancel", &TDataSet::BeforeCancel);
    P.Event("AfterCancel", &TDataSet::AfterCancel);
    P.Event("BeforeDelete", &TDataSet::BeforeDelete);
    P.Event("AfterDelete", &TDataSet::AfterDelete);
    P.Event("BeforeScroll", &TDataSet::BeforeScroll);
    P.Event("AfterScroll", &TDataSet::AfterScroll);
    P.Event("BeforeRefresh", &TDataSet::BeforeRefresh);
    P.Event("AfterRefresh", &TDataSet::AfterRefresh);
    P.Event("OnCalcFields", &TDataSet::OnCalcFields);
    P.Event("OnDeleteError", &TDataSet::OnDeleteError);
    P.Event("OnEditError", &TDataSet::OnEditError);
    P.EventOf<void(TDataSet*, bool&)>(
        "OnFilterRecord", [](TDataSet* D) { return D->OnFilterRecord(); },
        [](TDataSet* D, const TFilterRecordEvent& V) { D->SetOnFilterRecord(V); });
    P.Event("OnNewRecord", &TDataSet::OnNewRecord);
    P.Event("OnPostError", &TDataSet::OnPostError);
}

void TDataSet::Loaded() {
    inherited::Loaded();
    // Must follow the inherited call: as long as csLoading is set, SetActive would merely store
    // the value again instead of opening.
    if (FStreamedActive) SetActive(true);
}

void TDataSet::CheckActive() const {
    // The cast is there because DatabaseError takes a non-const component, from which it reads
    // just the name.
    if (FState == dsInactive) DatabaseError(QString::fromLatin1(DbConsts::SDataSetClosed), const_cast<TDataSet*>(this));
}

void TDataSet::CheckInactive() const {
    if (FState != dsInactive) DatabaseError(QString::fromLatin1(DbConsts::SDataSetOpen), const_cast<TDataSet*>(this));
}

void TDataSet::SetActive(bool Value) {
    // While the component is being read in, the wish to open is parked in FStreamedActive, and
    // Loaded carries it out once loading is over.
    if (FComponentState.Contains(csReading) || FComponentState.Contains(csLoading)) {
        FStreamedActive = Value;
        return;
    }
    if (Active() == Value) return;
    if (Value) {
        // Runs before anything is opened, so a handler that raises here leaves the data set closed
        // with nothing to undo.
        DoBeforeOpen();
        TAlive alive(this);  // a handler the open reaches (a record filter) may free the data set
        try {
            OpenCursor(false);
        } catch (...) {
            if (!alive) throw;
            if (FState != dsOpening) {
                // The open failed before it completed: leave the cursor closed.
                FInternalOpenComplete = false;
                // With FInternalOpenComplete false this call takes its closing branch and releases
                // whatever the failed open had set up. A second error from that cleanup is dropped
                // in favour of the first.
                try { OpenCursorComplete(); } catch (...) {}
            }
            throw;
        }
        // In dsOpening the open is not finished yet, so completion, with its state change and
        // AfterOpen, is not run from here.
        if (FState != dsOpening) OpenCursorComplete();
    } else {
        if (!FComponentState.Contains(csDestroying)) DoBeforeClose();
        // The sources hear of the closed state first, while the buffers still exist; CloseCursor
        // frees them afterwards.
        SetState(dsInactive);
        CloseCursor();
        if (!FComponentState.Contains(csDestroying)) DoAfterClose();
    }
}

void TDataSet::OpenCursor(bool InfoQuery) {
    if (InfoQuery)
        InternalInitFieldDefs();
    else if (FState != dsOpening)
        DoInternalOpen();
}

// FDefaultFields has to be settled before InternalOpen, which may create fields and so make the
// count non-zero. FInternalOpenComplete stays false if InternalOpen raises, which is how
// OpenCursorComplete tells success from failure. UpdateBufferCount needs the open cursor and fills
// the window, and filling it drops FBOF, so that flag is set last.
void TDataSet::DoInternalOpen() {
    FInternalOpenComplete = false;
    FDefaultFields = FieldCount() == 0;
    InternalOpen();
    FInternalOpenComplete = true;
    UpdateFieldCounts();
    UpdateBufferCount();
    FBOF = true;
}

// Success moves to dsBrowse and fires AfterOpen, with AfterScroll added only when there is a
// record to stand on. Failure goes back to dsInactive and closes the cursor.
void TDataSet::OpenCursorComplete() {
    if (FInternalOpenComplete) {
        SetState(dsBrowse);
        DoAfterOpen();
        if (!IsEmpty()) DoAfterScroll();
    } else {
        SetState(dsInactive);
        CloseCursor();
    }
}

void TDataSet::CloseCursor() {
    FBlockReadSize = 0;
    FInternalOpenComplete = false;
    // The window is emptied before its buffers are freed, so no index is left pointing at a
    // released slot.
    ClearBuffers();
    SetBufListSize(0);
    if (IsCursorOpen()) InternalClose();
    // SetBufferCount returns at once when the count is unchanged; a leftover count here would make
    // the next open run without any buffers allocated.
    FBufferCount = 0;
    FDefaultFields = false;
}

// On a closed data set the cursor is opened for its definitions alone and closed again on either
// way out, so the call leaves the data set closed. An open one just reads the definitions again.
void TDataSet::InitFieldDefs() {
    if (IsCursorOpen()) {
        InternalInitFieldDefs();
    } else {
        try {
            OpenCursor(true);
        } catch (...) {
            CloseCursor();
            throw;
        }
        CloseCursor();
    }
}

void TDataSet::SetFieldDefs(TFieldDefs* Value) { FFieldDefs->Assign(Value); }

std::vector<std::pair<String, TFieldDef*>> TDataSet::FieldDefList() const {
    std::vector<std::pair<String, TFieldDef*>> r;
    FFieldDefs->GetFlatList(r);
    return r;
}

// Maps a column type to the class of the field created for it. Several types share a class, such
// as the blob kinds under TBlobField, and a type without one gives nullptr, which callers have to
// handle.
TClass TDataSet::GetFieldClass(TFieldType FieldType) const {
    switch (FieldType) {
        case ftString: case ftFixedChar: return TStringField::StaticClass();
        case ftWideString: case ftFixedWideChar: return TWideStringField::StaticClass();
        case ftGuid: return TGuidField::StaticClass();
        case ftSmallint: return TSmallintField::StaticClass();
        case ftShortint: return TShortintField::StaticClass();
        case ftByte: return TByteField::StaticClass();
        case ftInteger: return TIntegerField::StaticClass();
        case ftWord: return TWordField::StaticClass();
        case ftLongWord: return TLongWordField::StaticClass();
        case ftAutoInc: return TAutoIncField::StaticClass();
        case ftLargeint: return TLargeintField::StaticClass();
        case ftBoolean: return TBooleanField::StaticClass();
        case ftFloat: return TFloatField::StaticClass();
        case ftCurrency: return TCurrencyField::StaticClass();
        case ftExtended: return TExtendedField::StaticClass();
        case ftSingle: return TSingleField::StaticClass();
        case ftBCD: return TBCDField::StaticClass();
        case ftFMTBcd: return TFMTBCDField::StaticClass();
        case ftDate: return TDateField::StaticClass();
        case ftTime: return TTimeField::StaticClass();
        case ftDateTime: return TDateTimeField::StaticClass();
        case ftTimeStamp: return TSQLTimeStampField::StaticClass();
        case ftTimeStampOffset: return TSQLTimeStampOffsetField::StaticClass();
        case ftBytes: return TBytesField::StaticClass();
        case ftVarBytes: return TVarBytesField::StaticClass();
        case ftBlob: case ftTypedBinary: case ftParadoxOle: case ftDBaseOle: case ftOraBlob:
            return TBlobField::StaticClass();
        case ftMemo: case ftFmtMemo: case ftOraClob: return TMemoField::StaticClass();
        case ftWideMemo: return TWideMemoField::StaticClass();
        case ftGraphic: return TGraphicField::StaticClass();
        case ftVariant: return TVariantField::StaticClass();
        case ftInterface: return TInterfaceField::StaticClass();
        case ftIDispatch: return TIDispatchField::StaticClass();
        default: return nullptr;
    }
}

void TDataSet::CreateFields() {
    auto list = FieldDefList();
    for (auto& [name, def] : list) {
        // These structured types get no field here; nor do hidden columns, unless the definitions
        // ask for them.
        if (def->DataType() == ftADT || def->DataType() == ftArray || def->DataType() == ftReference ||
            def->DataType() == ftDataSet)
            continue;
        if (def->Attributes().Contains(faHiddenCol) && !FFieldDefs->HiddenFields()) continue;
        def->CreateField(this, nullptr, name, true);
    }
}

// Walks from the end because detaching a field shortens the list and would shift the indexes still
// to come. A field with another owner stays attached, as it was not made as a default field.
void TDataSet::DestroyFields() {
    // Default fields are owned by the dataset; free those.
    for (int i = FFields->Count() - 1; i >= 0; --i) {
        TField* f = FFields->Fields(i);
        if (f->Owner() == this) {
            f->SetDataSet(nullptr);
            f->Free();
        }
    }
    UpdateFieldCounts();
}

// Ties the fields to the columns of the opened cursor. The field number is the link: the
// definition's own number for stored fields, -1 for kinds without a column, and 0 again once
// unbound. Both calculation flags are rebuilt along the way, though unbinding leaves them cleared.
void TDataSet::BindFields(bool Binding) {
    FCalcFieldsCount = 0;
    FInternalCalcFields = false;
    for (TField* f : *FFields) {
        if (!Binding) {
            if (f->FieldKind() == fkData || f->FieldKind() == fkInternalCalc) f->SetFieldNo(0);
            continue;
        }
        if (f->FieldKind() == fkData || f->FieldKind() == fkInternalCalc) {
            // Columns are matched by full name, so a persistent field whose column has gone stops
            // the open with an error instead of showing nothing.
            int idx = FFieldDefs->IndexOf(f->FullName());
            if (idx < 0) DatabaseErrorFmt(QString::fromLatin1(DbConsts::SFieldNotFound), {f->DisplayName()}, this);
            TFieldDef* def = FFieldDefs->Items(idx);
            TFieldType dt = def->DataType();
            if (f->DataType() != dt) {
                // The framework lets string fields read fixed-char and wide text, and
                // autoinc/integer pass for each other.
                auto strish = [](TFieldType t) { return t == ftString || t == ftFixedChar || t == ftWideString || t == ftFixedWideChar; };
                auto intish = [](TFieldType t) { return t == ftInteger || t == ftAutoInc; };
                // Memo and wide memo also stand in for each other. So an ftInteger field over an
                // ftAutoInc column is accepted, while ftInteger over ftLargeint is refused with
                // both type names in the message.
                bool ok = (strish(f->DataType()) && strish(dt)) || (intish(f->DataType()) && intish(dt)) ||
                          (f->DataType() == ftMemo && dt == ftWideMemo) || (f->DataType() == ftWideMemo && dt == ftMemo);
                if (!ok)
                    DatabaseErrorFmt(QString::fromLatin1(DbConsts::SFieldTypeMismatch),
                                     {f->DisplayName(), FieldTypeName(f->DataType()), FieldTypeName(dt)}, this);
            }
            f->SetFieldNo(def->FieldNo());
            if (f->FieldKind() == fkInternalCalc) FInternalCalcFields = true;
        } else {
            f->SetFieldNo(-1);
            if (f->FieldKind() == fkCalculated || f->FieldKind() == fkLookup) ++FCalcFieldsCount;
            if (f->FieldKind() == fkLookup) {
                if (!f->LookupDataSet() || f->KeyFields().isEmpty() || f->LookupKeyFields().isEmpty() ||
                    f->LookupResultField().isEmpty())
                    DatabaseErrorFmt(QString::fromLatin1(DbConsts::SLookupInfoError), {f->DisplayName()}, this);
                // The list itself is not used: the call is made because it raises for a key field
                // that does not exist in this data set.
                std::vector<TField*> tmp;
                GetFieldList(tmp, f->KeyFields());
                if (f->LookupCache()) f->RefreshLookupList();
            }
        }
    }
}

// Counts from scratch, so it can be called after any change to the list. GetCalcFields skips its
// work when both results are zero and false.
void TDataSet::UpdateFieldCounts() {
    FCalcFieldsCount = 0;
    FInternalCalcFields = false;
    for (TField* f : *FFields) {
        if (f->FieldKind() == fkCalculated || f->FieldKind() == fkLookup) ++FCalcFieldsCount;
        if (f->FieldKind() == fkInternalCalc) FInternalCalcFields = true;
    }
}

void TDataSet::FieldListChanged() {
    UpdateFieldCounts();
    DataEvent(deFieldListChange, 0);
}

TField* TDataSet::FieldByName(const String& FieldName) const {
    TField* f = FindField(FieldName);
    if (!f) DatabaseErrorFmt(QString::fromLatin1(DbConsts::SFieldNotFound), {FieldName}, const_cast<TDataSet*>(this));
    return f;
}

// Appends to List without clearing it. An unknown name raises, with the names before it already
// added.
void TDataSet::GetFieldList(std::vector<TField*>& List, const String& FieldNames) const {
    for (const String& n : ExtractFieldNames(FieldNames)) List.push_back(FieldByName(n));
}

// Before any fields exist the names come from the definitions, so a closed data set can still
// offer a list if its definitions were read.
void TDataSet::GetFieldNames(TStrings* List) const {
    List->Clear();
    if (FFields->Count() > 0) {
        for (TField* f : *FFields) List->Add(f->FieldName());
    } else {
        for (auto& [name, def] : FieldDefList()) List->Add(name);
    }
}

// One name gives the plain value. "A;B" gives a variant array with bounds 0 to 1, in the order of
// the names.
Variant TDataSet::FieldValues(const String& FieldName) const {
    std::vector<TField*> list;
    GetFieldList(list, FieldName);
    if (list.size() == 1) return list[0]->AsVariant();
    Variant r = VarArrayCreate({0, static_cast<int>(list.size()) - 1}, varVariant);
    for (size_t i = 0; i < list.size(); ++i) r.PutElement(static_cast<int>(i), list[i]->AsVariant());
    return r;
}

void TDataSet::SetFieldValues(const String& FieldName, const Variant& Value) {
    std::vector<TField*> list;
    GetFieldList(list, FieldName);
    if (list.size() == 1 && !VarIsArray(Value)) {
        list[0]->SetAsVariant(Value);
        return;
    }
    // Positions count from the array's own low bound: in an array that starts at 1, the field at
    // index 2 takes element 3. A single name with an array value comes here as well and takes the
    // first element.
    for (size_t i = 0; i < list.size(); ++i)
        list[i]->SetAsVariant(Value.GetElement(VarArrayLowBound(Value, 1) + static_cast<int>(i)));
}

// A positive size enters dsBlockRead, a state in which DataEvent stops telling the sources, so
// long loops run without redrawing. With controls enabled, entering therefore goes unannounced
// while leaving is heard. Zero or a negative size ends it.
void TDataSet::SetBlockReadSize(int Value) {
    if (Value > 0) {
        CheckActive();
        SetState(dsBlockRead);
    } else if (FState == dsBlockRead) {
        SetState(dsBrowse);
    }
    FBlockReadSize = Value > 0 ? Value : 0;
}

// ---- filters -----------------------------------------------------------------------------------

void TDataSet::SetFilterText(const String& Value) { FFilterText = Value; }
// These setters store the value and leave the records already in the window as they are.
// FindRecord uses the text, options and handler even while this flag is false.
void TDataSet::SetFiltered(bool Value) { FFiltered = Value; }
void TDataSet::SetFilterOptions(TFilterOptions Value) { FFilterOptions = Value; }
void TDataSet::SetOnFilterRecord(const TFilterRecordEvent& Value) { FOnFilterRecord = Value; }

// ---- states and events -------------------------------------------------------------------------

void TDataSet::SetState(TDataSetState Value) {
    // Setting the state it already has is no change: no event goes out and FModified survives. A
    // real change clears FModified, which is how an edit starts out unmodified.
    if (FState != Value) {
        FState = Value;
        ++FStateChanges;
        FModified = false;
        DataEvent(deUpdateState, 0);
    }
}

// Switches the state quietly for one calculation, filter or field access. It writes FState
// directly and raises the disable count, so field events inside it do not reach the sources. Each
// call needs one RestoreState with the returned value, on the exception path too.
TDataSetState TDataSet::SetTempState(TDataSetState Value) {
    TDataSetState old = FState;
    FState = Value;
    ++FDisableCount;
    return old;
}

void TDataSet::RestoreState(TDataSetState Value) {
    // A handler run in the temporary state (a filter or calculation event) that closed the
    // dataset leaves it closed.
    if (FState != dsInactive) FState = Value;
    // Lowers the count directly instead of through EnableControls, so reaching zero sends no
    // refresh to the sources.
    --FDisableCount;
}

void TDataSet::DataEvent(TDataEvent Event, NativeInt Info) {
    // Counted ahead of the muting below, so a move made with controls disabled still shows in
    // FMoves.
    if (Event == deDataSetScroll || Event == deDataSetChange || Event == deUpdateState) ++FMoves;
    DataEventHook(Event, Info);
    bool notify = !(ControlsDisabled() || FState == dsBlockRead);
    switch (Event) {
        case deFieldChange: {
            TField* f = reinterpret_cast<TField*>(Info);
            if (f->FieldKind() == fkData || f->FieldKind() == fkInternalCalc) FModified = true;
            // While a search key is being typed the fields hold key values and not a record, so
            // nothing is recalculated and no change is reported.
            if (FState != dsSetKey) {
                // Only a stored field sets off a recalculation; a change to a calculated field
                // does not start another round.
                if (FCalcFieldsCount > 0 && FAutoCalcFields && f->FieldKind() == fkData &&
                    FRecordCount > 0)
                    CalculateFields(ActiveBuffer());
                f->Change();
            }
            break;
        }
        case deFieldListChange:
            UpdateFieldCounts();
            break;
        case dePropertyChange:
            FFieldDefs->SetUpdated(false);
            break;
        case deLayoutChange:
            // Remembered rather than sent: EnableControls delivers this event in place of the
            // plain deDataSetChange.
            if (ControlsDisabled()) FEnableEvent = deLayoutChange;
            break;
        case deBeforeDelete:
            // Goes out even with controls disabled or in block read, so sources hear of each
            // delete before it happens.
            notify = true;
            break;
        case deUpdateState:
            // Sources must learn of opening and closing even while muted, so the event is turned
            // into deDisabledStateChange, with Info 1 for open and 0 for closed. A layout change
            // is then owed when controls come back.
            if (ControlsDisabled()) {
                Event = deDisabledStateChange;
                Info = FState != dsInactive ? 1 : 0;
                notify = true;
                FEnableEvent = deLayoutChange;
            }
            break;
        default:
            break;
    }
    if (!notify || FDataSources.empty()) return;
    if (FDataSources.size() == 1) FDataSources.front()->DataEvent(Event, Info);
    else NotifySources(Event, Info);
}

__attribute__((noinline)) void TDataSet::NotifySources(TDataEvent Event, NativeInt Info) {
    // A source may leave while the event runs: walk a copy.
    const std::vector<TDataSource*> sources = FDataSources;
    // Each source is looked up in the live list again before the call, so one that an earlier
    // source removed is skipped without being touched. A source added meanwhile does not hear this
    // event.
    for (TDataSource* ds : sources)
        if (std::find(FDataSources.begin(), FDataSources.end(), ds) != FDataSources.end())
            ds->DataEvent(Event, Info);
}

void TDataSet::DisableControls() {
    // Calls nest: only the outermost one records the state and the event to compare with and send
    // at the end.
    if (FDisableCount == 0) {
        FDisableState = FState;
        FEnableEvent = deDataSetChange;
    }
    ++FDisableCount;
}

// Only the call that brings the count to zero sends anything: from 2 to 1 is silent, from 1 to 0
// reports a changed state and then the pending event. That second event needs the data set open
// both at the start and now. A surplus call at zero is ignored.
void TDataSet::EnableControls() {
    if (FDisableCount != 0) {
        --FDisableCount;
        if (FDisableCount == 0) {
            if (FDisableState != FState) DataEvent(deUpdateState, 0);
            if (FDisableState != dsInactive && FState != dsInactive) DataEvent(FEnableEvent, 0);
        }
    }
}

// The source joins the list before the buffer count is worked out, because its links may ask for a
// larger window than the present one.
void TDataSet::AddDataSource(TDataSource* DataSource) {
    FDataSources.push_back(DataSource);
    DataSource->FDataSet = this;
    UpdateBufferCount();
    DataSource->UpdateState();
}

// The source drops its pointer first, so its UpdateState already sees no data set. The window is
// sized again last and may shrink if this source had the largest link.
void TDataSet::RemoveDataSource(TDataSource* DataSource) {
    DataSource->FDataSet = nullptr;
    FDataSources.erase(std::remove(FDataSources.begin(), FDataSources.end(), DataSource), FDataSources.end());
    DataSource->UpdateState();
    UpdateBufferCount();
}

bool TDataSet::IsLinkedTo(TDataSource* DataSource) const {
    // A detail dataset whose master source is DataSource, directly or through its masters.
    const TDataSet* ds = this;
    // Masters that lead back to one another would loop for ever; after 1000 steps the answer is
    // false.
    int guard = 0;
    while (ds && guard++ < 1000) {
        TDataSource* master = ds->DataSource();
        if (!master) return false;
        if (master == DataSource) return true;
        ds = master->DataSet();
    }
    return false;
}

// ---- the buffer ring ---------------------------------------------------------------------------

void TDataSet::SetBufListSize(int Value) {
    int old = static_cast<int>(FBuffers.size());
    if (old == Value) return;
    if (old > Value) {
        for (int i = Value; i < old; ++i) FreeRecordBuffer(FBuffers[i]);
        FBuffers.resize(Value);
    } else {
        // Room is reserved first, so storing a freshly allocated buffer cannot fail and lose it.
        FBuffers.reserve(Value);
        for (int i = old; i < Value; ++i) FBuffers.push_back(AllocRecordBuffer());
    }
}

void TDataSet::SetBufferCount(int Value) {
    if (FBufferCount == Value) return;
    auto forLinks = [this](const std::function<void(TDataLink*)>& fn) {
        for (TDataSource* ds : FDataSources)
            for (TDataLink* l : ds->FDataLinks) fn(l);
    };
    // Shrinking: the start of the kept part is the active record or the lowest first row of an
    // active link, whichever is smaller, so that links keep their rows where they fit.
    if (FBufferCount > Value && FRecordCount > 0) {
        int delta = FActiveRecord;
        forLinks([&](TDataLink* l) {
            if (l->FActive && l->FFirstRecord < delta) delta = l->FFirstRecord;
        });
        // the current record stays among the kept buffers, even when a link's window began above it
        delta = std::max(delta, FActiveRecord - Value + 1);
        // Example: the active record is 7, a link begins at 2 and 4 slots remain. The link alone
        // would give delta 2, but 7 - 4 + 1 = 4 wins: slots 4 to 7 move to 0 to 3, the active
        // record becomes 3 and the link's first row is clamped to 0.
        for (int i = 0; i < Value; ++i) MoveBuffer(i + delta, i);
        FActiveRecord -= delta;
        if (FCurrentRecord != -1) FCurrentRecord -= delta;
        if (FRecordCount > Value) FRecordCount = Value;
        forLinks([&](TDataLink* l) {
            if (l->FActive) l->FFirstRecord = std::max(0, l->FFirstRecord - delta);
        });
    }
    // The extra slot takes the next record read while the window is full; GetNextRecord,
    // GetPriorRecord and Resync depend on it.
    SetBufListSize(Value + 1);
    FBufferCount = Value;
    // A larger window is filled forwards first and then backwards. Records added in front push the
    // others down, so the first row of each active link moves by the same number.
    GetNextRecords();
    int prior = GetPriorRecords();
    forLinks([&](TDataLink* l) {
        if (l->FActive) l->FFirstRecord += prior;
    });
}

// The window is as large as the largest active or inactive link asks for, and at least 1: links
// wanting 5 and 12 rows give 12. Nothing happens on a closed cursor, which has no buffers to size.
void TDataSet::UpdateBufferCount() {
    if (!IsCursorOpen()) return;
    int maxCount = 1;
    for (TDataSource* ds : FDataSources)
        for (TDataLink* l : ds->FDataLinks)
            if (l->FBufferCount > maxCount) maxCount = l->FBufferCount;
    SetBufferCount(maxCount);
}

// Empties the window but keeps its buffers. FBOF and FEOF both true is the sign of an empty set,
// and -1 makes the next SetCurrentRecord position the cursor afresh.
void TDataSet::ClearBuffers() {
    FRecordCount = 0;
    FActiveRecord = 0;
    FCurrentRecord = -1;
    FBOF = true;
    FEOF = true;
}

// Reorders the slots without copying records; those in between shift by one. With a b c d e,
// moving 4 to 0 gives e a b c d, and moving 0 to 4 gives b c d e a. Neighbours are simply swapped.
void TDataSet::MoveBuffer(int CurIndex, int NewIndex) {
    if (CurIndex == NewIndex) return;
    if (CurIndex - NewIndex == 1 || NewIndex - CurIndex == 1) {
        std::swap(FBuffers[CurIndex], FBuffers[NewIndex]);
        return;
    }
    TRecordBuffer b = FBuffers[CurIndex];
    if (CurIndex < NewIndex)
        std::move(FBuffers.begin() + CurIndex + 1, FBuffers.begin() + NewIndex + 1, FBuffers.begin() + CurIndex);
    else
        std::move_backward(FBuffers.begin() + NewIndex, FBuffers.begin() + CurIndex, FBuffers.begin() + CurIndex + 1);
    FBuffers[NewIndex] = b;
}

// Puts the underlying cursor on the record held in a slot, or does nothing when it is there
// already. bfBOF and bfEOF mark new records without a stored neighbour, set by Insert on an empty
// set and by Append; for those the cursor goes to that end. FCurrentRecord is written last, so a
// failing move does not claim the new position.
void TDataSet::SetCurrentRecord(int Index) {
    if (FCurrentRecord == Index) return;
    TRecordBuffer b = FBuffers[Index];
    switch (GetBookmarkFlag(b)) {
        case bfCurrent:
        case bfInserted: InternalSetToRecord(b); break;
        case bfBOF: InternalFirst(); break;
        case bfEOF: InternalLast(); break;
    }
    FCurrentRecord = Index;
}

// Filling the window leaves the cursor at its edge, so work on the active record has to call this
// first.
void TDataSet::UpdateCursorPos() {
    if (FRecordCount > 0) SetCurrentRecord(FActiveRecord);
}

// Extends the window forwards by one record and returns false at the end of the data. The caller
// sees to FActiveRecord, which may need to move with the window.
bool TDataSet::GetNextRecord() {
    TGetMode mode = gmNext;
    if (FRecordCount > 0) {
        SetCurrentRecord(FRecordCount - 1);
        // The cursor can stand on the very record before which the new one is inserted. That
        // record is not in the window yet, so it is read with gmCurrent; gmNext would step over
        // it.
        if (FState == dsInsert && FCurrentRecord == FActiveRecord && GetBookmarkFlag(ActiveBuffer()) == bfCurrent)
            mode = gmCurrent;
    }
    bool ok = GetRecord(FBuffers[FRecordCount], mode, true) == grOK;
    // An empty window is started, one with room grows, and a full one slides: a b c with d in the
    // spare slot becomes b c d, and the buffer of a is the new spare.
    if (ok) {
        if (FRecordCount == 0)
            ActivateBuffers();
        else if (FRecordCount < FBufferCount)
            ++FRecordCount;
        else
            MoveBuffer(0, FRecordCount);
        FCurrentRecord = FRecordCount - 1;
    } else {
        // A failed read leaves the cursor somewhere unknown, so the remembered slot no longer
        // holds.
        CursorPosChanged();
    }
    return ok;
}

bool TDataSet::GetPriorRecord() {
    if (FRecordCount > 0) SetCurrentRecord(0);
    bool ok = GetRecord(FBuffers[FRecordCount], gmPrior, true) == grOK;
    if (ok) {
        if (FRecordCount == 0) {
            ActivateBuffers();
        } else {
            // The new record goes in front. With room, FActiveRecord grows by one so that it still
            // names the same record. In a full window a b c becomes z a b, and the unchanged index
            // now names the record before; MoveBy counts on that.
            MoveBuffer(FRecordCount, 0);
            if (FRecordCount < FBufferCount) {
                ++FRecordCount;
                ++FActiveRecord;
            }
        }
        FCurrentRecord = 0;
    } else {
        CursorPosChanged();
    }
    return ok;
}

int TDataSet::GetNextRecords() {
    int r = 0;
    while (FRecordCount < FBufferCount && GetNextRecord()) ++r;
    return r;
}

int TDataSet::GetPriorRecords() {
    int r = 0;
    while (FRecordCount < FBufferCount && GetPriorRecord()) ++r;
    return r;
}

// Rebuilds the window around the record under the cursor. With rmExact that very record must be
// there, or an error is raised. Otherwise the next and then the prior one will do, which is how
// Delete lands on a neighbour, and if none is found the window is left empty.
void TDataSet::Resync(TResyncMode Mode) {
    if (Mode.Contains(rmExact)) {
        CursorPosChanged();
        if (GetRecord(FBuffers[FRecordCount], gmCurrent, true) != grOK)
            DatabaseError(QString::fromLatin1(DbConsts::SRecordNotFound), this);
    } else if (GetRecord(FBuffers[FRecordCount], gmCurrent, false) != grOK &&
               GetRecord(FBuffers[FRecordCount], gmNext, false) != grOK &&
               GetRecord(FBuffers[FRecordCount], gmPrior, false) != grOK) {
        ClearBuffers();
        DataEvent(deDataSetChange, 0);
        return;
    }
    // Read before ActivateBuffers starts the window anew. Centering puts (9 - 1) / 2 = 4 records
    // in front in a window of 9; otherwise the record keeps its present row.
    int count = Mode.Contains(rmCenter) ? (FBufferCount - 1) / 2 : FActiveRecord;
    MoveBuffer(FRecordCount, 0);
    ActivateBuffers();
    // A window of one record (no link shows more) is full already.
    if (FBufferCount > 1) {
        TAlive alive(this);
        try {
            ReadPriorRecords(count);
            GetNextRecords();
            // Near the end of the data the forward read falls short, so the rows left over are
            // filled from in front.
            GetPriorRecords();
        } catch (...) {
            // The window has already changed, so the sources are told even when filling it fails.
            if (alive) DataEvent(deDataSetChange, 0);
            throw;
        }
    }
    DataEvent(deDataSetChange, 0);
}

void TDataSet::ReadPriorRecords(int Count) {
    // What Count calls of GetPriorRecord leave, without moving the window's buffers down one place
    // for each record: the records are read into the free buffers at the end of the ring (the
    // window's own stay where they are while handlers run), then put before the window at once.
    // The cursor stays on the last record read.
    Count = std::min(Count, FBufferCount - FRecordCount);
    if (Count <= 0) return;
    // The backward read has to begin at the first record of the window.
    if (FRecordCount > 0) SetCurrentRecord(0);
    const int size = static_cast<int>(FBuffers.size());
    int read = 0;
    auto place = [&] {
        if (read == 0) return;
        const auto first = FBuffers.begin();
        const int window = FRecordCount;
        // Example with 6 slots, a window of 1 and 2 records read: slots 5 and 4 hold the nearer
        // and the farther one. 4 >= 3, so slots 1 and 2 trade with 4 and 5, and the rotation gives
        // farther, nearer, window. With a window of 3 the ranges would overlap (4 < 5), so the
        // whole ring is rotated by 4 instead.
        if (size - read >= window + read) {
            // The records read change places with free buffers right after the window, which then
            // moves up past them (one place for a window of one record: a memmove).
            std::swap_ranges(first + window, first + window + read, first + (size - read));
            std::rotate(first, first + window, first + window + read);
        } else {
            std::rotate(first, first + (size - read), FBuffers.end());
        }
        // From an empty window the active record is the first one read, which now stands last.
        if (FRecordCount == 0) {
            FRecordCount = read;
            FActiveRecord = read - 1;
            FBOF = FEOF = false;
        } else {
            FRecordCount += read;
            FActiveRecord += read;
        }
        // The cursor is on the earliest record read, now slot 0. The -1 left by a failed read is
        // kept.
        if (FCurrentRecord >= 0) FCurrentRecord = 0;
    };
    TAlive alive(this);
    try {
        while (read < Count) {
            // Filled from the last slot downwards, so the records already stand in data order when
            // they are put in place.
            if (GetRecord(FBuffers[static_cast<size_t>(size - 1 - read)], gmPrior, true) != grOK) {
                CursorPosChanged();
                break;
            }
            ++read;
            FCurrentRecord = 0;
        }
    } catch (...) {
        // What was read before the error is kept and counted, so window and indexes still agree.
        if (alive) place();
        throw;
    }
    place();
}

// The exact form of Resync for a one-record window, without any event to the sources; telling them
// is left to the caller.
void TDataSet::ResyncUnwatched() {
    CursorPosChanged();
    if (GetRecord(FBuffers[FRecordCount], gmCurrent, true) != grOK)
        DatabaseError(QString::fromLatin1(DbConsts::SRecordNotFound), this);
    // The window is one record: the fetched buffer and the old one swap places.
    if (FRecordCount == 1) std::swap(FBuffers[0], FBuffers[1]);
    else MoveBuffer(FRecordCount, 0);
    ActivateBuffers();
}

// ---- navigation --------------------------------------------------------------------------------


void TDataSet::First() {
    // A pending edit is posted or cancelled before BeforeScroll is heard, and before the window
    // that holds it is emptied.
    CheckBrowseMode();
    DoBeforeScroll();
    ClearBuffers();
    // A handler that freed the dataset (a calculation, a record filter) ends the move there.
    TAlive alive(this);
    try {
        InternalFirst();
        GetNextRecord();
        GetNextRecords();
    } catch (...) {
        if (!alive) throw;
        // Reading the first record clears this flag, so it is set after the reads, on the failing
        // path too. Sources and AfterScroll are served there as well, because the old window is
        // already gone.
        FBOF = true;
        DataEvent(deDataSetChange, 0);
        DoAfterScroll();
        throw;
    }
    FBOF = true;
    DataEvent(deDataSetChange, 0);
    DoAfterScroll();
}

void TDataSet::Last() {
    CheckBrowseMode();
    DoBeforeScroll();
    ClearBuffers();
    // A handler that freed the dataset (a calculation, a record filter) ends the move there.
    TAlive alive(this);
    try {
        InternalLast();
        GetPriorRecord();
        // Each record added in front raises FActiveRecord, so the active record stays the last
        // one.
        GetPriorRecords();
    } catch (...) {
        if (!alive) throw;
        FEOF = true;
        DataEvent(deDataSetChange, 0);
        DoAfterScroll();
        throw;
    }
    FEOF = true;
    DataEvent(deDataSetChange, 0);
    DoAfterScroll();
}

void TDataSet::Next() { MoveBy(1); }
void TDataSet::Prior() { MoveBy(-1); }

// Returns how many records it really moved, negative backwards, which is less than asked for when
// an end is met. Standing at that end already, it runs BeforeScroll and nothing more.
int TDataSet::MoveBy(int Distance) {
    CheckBrowseMode();
    int result = 0;
    DoBeforeScroll();
    if ((Distance > 0 && !FEOF) || (Distance < 0 && !FBOF)) {
        FBOF = false;
        FEOF = false;
        int scrollCount = 0;
        // scrollCount tells the sources how far the window slid, not how far the active record
        // moved: a move inside the window reports 0.
        auto finish = [&] {
            DataEvent(deDataSetScroll, scrollCount);
            DoAfterScroll();
        };
        TAlive alive(this);
        try {
            while (Distance > 0) {
                if (FActiveRecord < FRecordCount - 1) {
                    ++FActiveRecord;
                } else {
                    // A full window slides by one for each new record, one with room does not.
                    // With a full window of 3 and the active record at 2, MoveBy(2) reports -2,
                    // returns 2 and leaves the index at 2.
                    int i = FRecordCount < FBufferCount ? 0 : 1;
                    if (GetNextRecord()) {
                        scrollCount -= i;
                        if (FActiveRecord < FRecordCount - 1) ++FActiveRecord;
                    } else {
                        // Set by a step that finds no further record, so FEOF is still false while
                        // standing on the last one after reaching it.
                        FEOF = true;
                        break;
                    }
                }
                --Distance;
                ++result;
            }
            while (Distance < 0) {
                if (FActiveRecord > 0) {
                    --FActiveRecord;
                } else {
                    int i = FRecordCount < FBufferCount ? 0 : 1;
                    if (GetPriorRecord()) {
                        scrollCount += i;
                        // With room in the window GetPriorRecord has raised the index to 1, and
                        // this brings it to the new record at 0. In a full window it is 0 already.
                        if (FActiveRecord > 0) --FActiveRecord;
                    } else {
                        FBOF = true;
                        break;
                    }
                }
                ++Distance;
                --result;
            }
        } catch (...) {
            if (alive) finish();
            throw;
        }
        finish();
    }
    return result;
}

void TDataSet::Refresh() {
    DoBeforeRefresh();
    CheckBrowseMode();
    // Puts the cursor back on the active record, so that the refresh and the Resync after it
    // return to that record.
    UpdateCursorPos();
    TAlive alive(this);
    try {
        InternalRefresh();
    } catch (...) {
        if (!alive) throw;
        if (Active()) Resync({});
        DoAfterRefresh();
        throw;
    }
    // A handler the refresh reached (a filter event) that closed the dataset ends it here.
    EndStepIfClosed();
    Resync({});
    DoAfterRefresh();
}

// ---- editing -----------------------------------------------------------------------------------

void TDataSet::EndStepIfClosed() {
    // The exception unwinds the whole step that was asked for, and not just the handler's part of
    // it.
    if (!Active()) Abort();
}

// Runs a handler ahead of a step and ends that step if the handler freed or closed the data set.
// The life check comes first, because the second check reads a member.
void TDataSet::RunBeforeStep(const TDataSetNotifyEvent& Handler) {
    const TAlive alive(this);
    Handler(this);
    if (!alive) Abort();
    EndStepIfClosed();
}

void TDataSet::CheckCanModify() {
    if (!CanModify()) DatabaseError(QString::fromLatin1(DbConsts::SDataSetReadOnly), this);
}

// Runs a storage operation and lets the error event decide. The action starts as daFail, which
// rethrows the error, also when there is no handler; daAbort ends quietly, and another value tries
// again. The cursor is placed anew on each round, since the handler may have moved it. Exceptions
// other than EDatabaseError pass straight through.
void TDataSet::CheckOperation(const std::function<void()>& Operation, const TDataSetErrorEvent& ErrorEvent) {
    for (;;) {
        try {
            UpdateCursorPos();
            Operation();
            return;
        } catch (EDatabaseError& E) {
            TDataAction action = daFail;
            if (ErrorEvent) ErrorEvent(this, E, action);
            if (action == daFail) throw;
            if (action == daAbort) Abort();
        }
    }
}

void TDataSet::InitRecord(TRecordBuffer Buffer) {
    InternalInitRecord(Buffer);
    ClearCalcFields(Buffer);
    // The default mark for a new record; Insert on an empty set and Append replace it with bfBOF
    // and bfEOF.
    SetBookmarkFlag(Buffer, bfInserted);
}

void TDataSet::Edit() {
    if (FState == dsEdit || FState == dsInsert) return;
    // With no record to change, editing an empty data set starts a new one.
    if (FRecordCount == 0) {
        Insert();
        return;
    }
    CheckBrowseMode();
    CheckCanModify();
    DoBeforeEdit();
    CheckOperation([this] { InternalEdit(); }, OnEditError);
    GetCalcFields(ActiveBuffer());
    SetState(dsEdit);
    DataEvent(deRecordChange, 0);
    DoAfterEdit();
}

// Whatever may refuse the new record, a pending post, a read-only set or a handler, comes here,
// before a buffer is touched.
void TDataSet::BeginInsertAppend() {
    CheckBrowseMode();
    CheckCanModify();
    DoBeforeInsert();
    DoBeforeScroll();
}

void TDataSet::EndInsertAppend() {
    SetState(dsInsert);
    try {
        DoOnNewRecord();
    } catch (...) {
        // A failing default or OnNewRecord takes the new record back: the cursor returns to its
        // place, and Resync reads the window again without it.
        UpdateCursorPos();
        SetState(dsBrowse);
        Resync({});
        throw;
    }
    // Values filled in by defaults and OnNewRecord do not count as changes, so a new record the
    // user leaves untouched is cancelled by CheckBrowseMode and not posted.
    FModified = false;
    DataEvent(deDataSetChange, 0);
    DoAfterInsert();
    DoAfterScroll();
}

void TDataSet::Insert() {
    BeginInsertAppend();
    TBookmark oldCurrent;
    // Taken before the slots move. The new record carries the bookmark of the one it is inserted
    // before, which is how the cursor can later be put at that place.
    if (FRecordCount > 0) GetBookmarkData(ActiveBuffer(), oldCurrent);
    // With a b c and b active, the spare slot s goes to b's place: a s b c. In a full window of 3,
    // c falls out into the spare slot.
    MoveBuffer(FRecordCount, FActiveRecord);
    TRecordBuffer buffer = ActiveBuffer();
    InitRecord(buffer);
    if (FRecordCount == 0)
        SetBookmarkFlag(buffer, bfBOF);
    else
        SetBookmarkData(buffer, oldCurrent);
    if (FRecordCount < FBufferCount) ++FRecordCount;
    InternalInsert();
    EndInsertAppend();
}

// Starts the window anew with the blank record alone in slot 0. Its bfEOF mark sends the cursor to
// the end of the data, so GetPriorRecords fills the rows in front with the last stored records.
void TDataSet::Append() {
    BeginInsertAppend();
    ClearBuffers();
    TRecordBuffer buffer = FBuffers[0];
    InitRecord(buffer);
    SetBookmarkFlag(buffer, bfEOF);
    FRecordCount = 1;
    FBOF = false;
    GetPriorRecords();
    InternalInsert();
    EndInsertAppend();
}

void TDataSet::Post() {
    // Raises outside the edit states, and lets the sources hand over input not yet in the fields
    // before the record is checked.
    UpdateRecord();
    if (FState == dsEdit || FState == dsInsert) {
        DataEvent(deCheckBrowseMode, 0);
        // A step that would post the record first (a new order or filter asked for by the
        // handler) is refused while this post runs: the record is posted once.
        const bool wasPosting = std::exchange(FPosting, true);
        TAlive alive(this);  // a handler the write reaches (a record filter) may free the dataset
        try {
            DoBeforePost();
            // A handler that ended the edit itself (closed and opened again, cancelled) leaves nothing to post.
            if (FState != dsEdit && FState != dsInsert) Abort();
            CheckOperation([this] { InternalPost(); }, OnPostError);
        } catch (...) {
            if (alive) FPosting = wasPosting;
            throw;
        }
        FPosting = wasPosting;
        // Written; a handler the write reached (a filter event) that closed the dataset ends it here.
        if (!Active()) return;
        SetState(dsBrowse);
        Resync({});
        DoAfterPost();
    }
}

void TDataSet::Cancel() {
    if (FState == dsEdit || FState == dsInsert) {
        DataEvent(deCheckBrowseMode, 0);
        DoBeforeCancel();
        // Cancelling an insert moves from the new record to a stored one and so counts as a
        // scroll; cancelling an edit stays on its record. The state has to be read before SetState
        // changes it.
        bool scrollEvents = FState == dsInsert;
        if (scrollEvents) DoBeforeScroll();
        UpdateCursorPos();
        InternalCancel();
        if (!Active()) return;
        SetState(dsBrowse);
        Resync({});
        if (!scrollEvents) {
            DoAfterCancel();
            return;
        }
        // An AfterCancel that frees the dataset hears no scroll after it.
        TWeakRef<TDataSet> self(this);
        DoAfterCancel();
        if (self) DoAfterScroll();
    }
}

void TDataSet::Delete() {
    CheckActive();
    // A record not stored yet is dropped by cancelling, without any of the delete events.
    if (FState == dsInsert || FState == dsSetKey) {
        Cancel();
        return;
    }
    if (FRecordCount == 0) DatabaseError(QString::fromLatin1(DbConsts::SDataSetEmpty), this);
    CheckCanModify();
    DataEvent(deCheckBrowseMode, 0);
    // Asked once for each record: a record deleted together with others had it asked before.
    const bool checked = std::exchange(FBeforeDeleteRun, false);
    if (!checked) DoBeforeDelete();
    DataEvent(deBeforeDelete, 0);
    DoBeforeScroll();
    CheckOperation([this] { InternalDelete(); }, OnDeleteError);
    if (!Active()) return;
    SetState(dsBrowse);
    // The record is gone, so the inexact form is used: the window settles on a neighbour, or is
    // left empty after the last record was deleted.
    Resync({});
    // An AfterDelete that frees the dataset (it closes the window owning it) ends the delete there:
    // no scroll is heard after it and nothing of the dataset is touched again.
    const TWeakRef<TDataSet> self(this);
    // Lets code run by AfterDelete see whether this record's before-delete step was run ahead of
    // time by a batch. The former value is put back for the sake of nested deletes.
    const bool was = std::exchange(FDeletedRecordChecked, checked);
    try {
        DoAfterDelete();
    } catch (...) {
        if (self) FDeletedRecordChecked = was;
        throw;
    }
    if (!self) return;
    FDeletedRecordChecked = was;
    DoAfterScroll();
}

// Assigns by position and ignores surplus values. An empty variant leaves its field alone while
// Null clears it: {1, Variant(), Null()} sets the first field, skips the second and nulls the
// third.
void TDataSet::SetFields(std::initializer_list<Variant> Values) {
    int i = 0;
    for (const Variant& v : Values) {
        if (i >= FieldCount()) break;
        if (!VarIsEmpty(v)) FFields->Fields(i)->SetAsVariant(v);
        ++i;
    }
}

// If a value is refused or the post fails, the data set stays in the insert state with the values
// set so far; the caller has to correct or cancel it.
void TDataSet::InsertRecord(std::initializer_list<Variant> Values) {
    Insert();
    SetFields(Values);
    Post();
}

void TDataSet::AppendRecord(std::initializer_list<Variant> Values) {
    Append();
    SetFields(Values);
    Post();
}

// Brings the data set back to browsing before a step that leaves the record. A changed record is
// posted and an untouched one cancelled, so moving away from an edit without changes writes
// nothing.
void TDataSet::CheckBrowseMode() {
    CheckActive();
    if (FPosting && (FState == dsEdit || FState == dsInsert))
        DatabaseError(QString::fromLatin1(DbConsts::SRecordBeingPosted), this);
    DataEvent(deCheckBrowseMode, 0);
    if (FState != dsEdit && FState != dsInsert && FState != dsSetKey) return;
    // A handler of the post or cancel (AfterPost, AfterCancel) may free the dataset: the step that
    // asked for browse mode ends there, quietly, instead of going on in a freed dataset.
    TWeakRef<TDataSet> self(this);
    if (FState == dsSetKey) {
        Post();
    } else {
        UpdateRecord();
        if (FModified)
            Post();
        else
            Cancel();
    }
    if (!self) Abort();
}

void TDataSet::UpdateRecord() {
    if (!dsEditModes.Contains(FState)) DatabaseError(QString::fromLatin1(DbConsts::SNotEditing), this);
    DataEvent(deUpdateRecord, 0);
}

// Read-only and calculated fields keep their values.
void TDataSet::ClearFields() {
    if (!dsEditModes.Contains(FState)) DatabaseError(QString::fromLatin1(DbConsts::SNotEditing), this);
    for (TField* f : *FFields)
        if (f->FieldKind() == fkData && !f->ReadOnly()) f->SetData(Null());
    DataEvent(deRecordChange, 0);
}

void TDataSet::CheckRequiredFields() {
    for (TField* f : *FFields)
        if (f->Required() && !f->ReadOnly() && f->FieldKind() == fkData && f->IsNull()) {
            // The field gets the focus before the error is raised, so the user is already on it;
            // the check stops at the first field that fails.
            f->FocusControl();
            DatabaseErrorFmt(QString::fromLatin1(DbConsts::SFieldRequired), {f->DisplayName()});
        }
}

// Without storage of its own this class just checks the fields. Post calls it through
// CheckOperation, so a missing value reaches OnPostError.
void TDataSet::InternalPost() { CheckRequiredFields(); }

void TDataSet::InternalHandleException() {}

void TDataSet::DoOnNewRecord() {
    // Default expressions of the fields, then the event.
    for (TField* f : *FFields)
        if (!f->DefaultExpression().isEmpty() && f->FieldKind() == fkData && !f->ReadOnly()) {
            // Only a quoted literal is unwrapped: 'New' is stored as New. Other text is assigned
            // as it stands and not evaluated.
            String e = f->DefaultExpression();
            if (e.size() >= 2 && e.front() == QLatin1Char('\'') && e.back() == QLatin1Char('\''))
                e = AnsiDequotedStr(e, QLatin1Char('\''));
            f->SetAsString(e);
        }
    // Runs after the defaults, so the handler can overwrite them.
    if (OnNewRecord) OnNewRecord(this);
}

void TDataSet::DoOnCalcFields() {
    if (OnCalcFields) OnCalcFields(this);
}

void TDataSet::GetCalcFields(TRecordBuffer Buffer) {
    if (FCalcFieldsCount > 0 || FInternalCalcFields) CalculateFields(Buffer);
}

// Fills the calculated and lookup fields of one buffer. The lookups come first, so OnCalcFields
// can use their results.
void TDataSet::CalculateFields(TRecordBuffer Buffer) {
    const bool open = Active();
    FCalcBuffer = Buffer;
    TDataSetState old = SetTempState(dsCalcFields);
    // A handler (the calculation, a lookup's) that freed the dataset ends the read that asked,
    // as Abort does, with nothing more read or restored.
    TAlive alive(this);
    try {
        // Buffers are reused for other records; without the clearing, a field the handler leaves
        // alone would show an old value.
        ClearCalcFields(FCalcBuffer);
        for (TField* f : *FFields) {
            if (f->FieldKind() == fkLookup) f->CalcLookupValue();
            if (!alive) Abort();
        }
        DoOnCalcFields();
    } catch (...) {
        if (alive) RestoreState(old);
        throw;
    }
    if (!alive) Abort();
    RestoreState(old);
    // A handler that closed the dataset ends the step that asked: the buffer went with it.
    if (open) EndStepIfClosed();
}

// Reads the field as it answers in another state, with the real state put back even when the read
// fails.
Variant TDataSet::GetStateFieldValue(TDataSetState State, TField* Field) {
    TDataSetState old = SetTempState(State);
    Variant r;
    try {
        r = Field->AsVariant();
    } catch (...) {
        RestoreState(old);
        throw;
    }
    RestoreState(old);
    return r;
}

void TDataSet::SetStateFieldValue(TDataSetState State, TField* Field, const Variant& Value) {
    TDataSetState old = SetTempState(State);
    try {
        Field->SetAsVariant(Value);
    } catch (...) {
        RestoreState(old);
        throw;
    }
    RestoreState(old);
}

TStream* TDataSet::CreateBlobStream(TField* Field, TBlobStreamMode Mode) {
    if (!Field->IsBlob()) DatabaseErrorFmt(QString::fromLatin1(DbConsts::SNotABlobField), {Field->DisplayName()}, this);
    // The cast relies on the IsBlob check above.
    return New<TBlobStream>(static_cast<TBlobField*>(Field), Mode);
}

// ---- bookmarks ---------------------------------------------------------------------------------

TBookmark TDataSet::GetBookmark() {
    TBookmark r;
    // A new record that is not stored yet has no bookmark of its own, so the result is empty for
    // it, as for an empty data set.
    if (FRecordCount > 0 && FActiveRecord < FRecordCount && GetBookmarkFlag(ActiveBuffer()) == bfCurrent)
        GetBookmarkData(ActiveBuffer(), r);
    return r;
}

void TDataSet::GotoBookmark(const TBookmark& Bookmark) {
    // An empty bookmark is ignored before anything else, so the result of GetBookmark on an empty
    // data set can be passed back, and a pending edit is not even posted.
    if (Bookmark.empty()) return;
    CheckBrowseMode();
    DoBeforeScroll();
    InternalGotoBookmark(Bookmark);
    // Raises if the record cannot be read any more, instead of settling on a neighbour.
    Resync({rmExact, rmCenter});
    DoAfterScroll();
}

// Empty bookmarks sort before the others and equal each other. The rest are ordered by their own
// contents, which need not be the order of the records.
int TDataSet::CompareBookmarks(const TBookmark& Bookmark1, const TBookmark& Bookmark2) {
    if (Bookmark1.empty() || Bookmark2.empty()) {
        if (Bookmark1.empty() && Bookmark2.empty()) return 0;
        return Bookmark1.empty() ? -1 : 1;
    }
    if (Bookmark1 < Bookmark2) return -1;
    return Bookmark1 == Bookmark2 ? 0 : 1;
}

// ---- search ------------------------------------------------------------------------------------

namespace {
// The key value for position i of a key list (one value, or an array by position).
Variant KeyValueAt(const Variant& KeyValues, size_t i, size_t count) {
    if (count == 1 && !VarIsArray(KeyValues)) return KeyValues;
    // In an array with bounds 1 to 2, position 1 takes element 2.
    return KeyValues.GetElement(VarArrayLowBound(KeyValues, 1) + static_cast<int>(i));
}

// Null and empty count as the same value. Types that cannot be compared count as different, so a
// scan goes on to the next record instead of failing.
bool SameVariant(const Variant& a, const Variant& b) {
    try {
        if (VarIsNull(a) || VarIsEmpty(a)) return VarIsNull(b) || VarIsEmpty(b);
        if (VarIsNull(b) || VarIsEmpty(b)) return false;
        return a == b;
    } catch (const Exception&) {
        return false;
    }
}

// Fields other than strings are compared by value unless loPartialKey asks for text. Then the
// field's text is cut to the length of the key: "Johnson" matches "John", and the number 1234
// matches "12". In the text path a null key matches only a null field.
bool FieldMatches(TField* f, const Variant& key, TLocateOptions Options) {
    if (!Options.Contains(loPartialKey) && !IsStringFieldType(f->DataType())) return SameVariant(f->AsVariant(), key);
    if (VarIsNull(key) || VarIsEmpty(key)) return f->IsNull();
    String text = f->AsString();
    String k = VarToStr(key);
    if (Options.Contains(loPartialKey)) text = text.left(k.size());
    return Options.Contains(loCaseInsensitive) ? AnsiCompareText(text, k) == 0 : AnsiCompareStr(text, k) == 0;
}
}  // namespace

// Walks the records until Match accepts one and leaves the cursor on it. The records go through a
// separate buffer, so the window and the active record stay as they were when nothing matches.
// Without Restart the walk begins beside the active record.
bool TDataSet::ScanRecords(bool Restart, bool GoForward, const std::function<bool()>& Match) {
    if (!Restart) UpdateCursorPos();
    // The scan moves the cursor without regard to the window, so the remembered slot is given up
    // beforehand.
    CursorPosChanged();
    TRecordBuffer buffer = TempBuffer();
    bool found = false;
    TDataSetState old = SetTempState(dsFilter);
    TAlive alive(this);
    try {
        if (Restart) {
            if (GoForward) InternalFirst();
            else InternalLast();
        }
        // A match that freed the data set (a record filter's handler) ends the scan as Abort does.
        while (!found && GetRecord(buffer, GoForward ? gmNext : gmPrior, false) == grOK) {
            found = Match();
            if (!alive) Abort();
        }
    } catch (...) {
        if (alive) RestoreState(old);
        throw;
    }
    RestoreState(old);
    return found;
}

// The cursor is on the match already, so an exact Resync is enough to build the window around it.
void TDataSet::MoveToScanned() {
    DoBeforeScroll();
    Resync({rmExact, rmCenter});
    DoAfterScroll();
}

namespace {
// Stops at the first field that differs; an empty field list matches whatever record comes first.
bool KeysMatch(const std::vector<TField*>& Fields, const Variant& KeyValues, TLocateOptions Options) {
    for (size_t i = 0; i < Fields.size(); ++i)
        if (!FieldMatches(Fields[i], KeyValueAt(KeyValues, i, Fields.size()), Options)) return false;
    return true;
}
}  // namespace

bool TDataSet::Locate(const String& KeyFields, const Variant& KeyValues, TLocateOptions Options) {
    CheckBrowseMode();
    std::vector<TField*> fields;
    GetFieldList(fields, KeyFields);
    // Reads from the first record onwards, so the first match in record order wins, whatever the
    // active record was.
    const bool found = ScanRecords(true, true, [&] { return KeysMatch(fields, KeyValues, Options); });
    if (found) MoveToScanned();
    return found;
}

bool TDataSet::FindRecord(bool Restart, bool GoForward) {
    CheckBrowseMode();
    SetFound(false);
    // The filter text is read whether or not the data set is filtered.
    std::unique_ptr<TFilterExpr> expr;
    // Built once and before the scan, so an error in the text shows up before the cursor has
    // moved.
    if (!FFilterText.trimmed().isEmpty()) expr = std::make_unique<TFilterExpr>(this, FFilterText, FFilterOptions);
    const bool found = ScanRecords(Restart, GoForward, [&] {
        // Both tests have to agree: the handler is asked just for records the expression lets
        // through, with accept already true.
        bool accept = !expr || expr->Accept();
        if (accept && FOnFilterRecord) FOnFilterRecord(this, accept);
        return accept;
    });
    if (found) MoveToScanned();
    SetFound(found);
    return found;
}

Variant TDataSet::Lookup(const String& KeyFields, const Variant& KeyValues, const String& ResultFields) {
    CheckBrowseMode();
    std::vector<TField*> fields;
    GetFieldList(fields, KeyFields);
    Variant result;
    ScanRecords(true, true, [&] {
        if (!KeysMatch(fields, KeyValues, {})) return false;
        // Has to be read inside the match, while the fields still show the scanned record; after
        // the scan they show the active one again.
        result = FieldValues(ResultFields);
        return true;
    });
    // The scan left the cursor elsewhere, but the active record has not changed and no scroll
    // event is due. Without a match the result is an empty variant.
    CursorPosChanged();
    return result;
}

SDELKA_EXCEPTION_DEFINE(EDatabaseError)
SDELKA_EXCEPTION_DEFINE(EUpdateError)

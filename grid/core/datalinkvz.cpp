#include "grid/core/datalinkvz.h"

void TDataLinkVz::DataEvent(TDataEvent Event, NativeInt Info) {
    TDataLink::DataEvent(Event, Info);
    if (OnDataEvent) OnDataEvent(Event, Info);
}

TDatasetFieldValueListVz::TDatasetFieldValueListVz()
    : FDataLink(NewOwned<TDataLinkVz>()), FValues(NewOwned<TStringList>()) {
    FValues->SetSorted(true);
    FValues->SetDuplicates(dupIgnore);
    FDataSource = New<TDataSource>(nullptr);
    FDataLink->OnDataEvent = TDataEventVz(this, &TDatasetFieldValueListVz::DataEvent);
}

TDatasetFieldValueListVz::~TDatasetFieldValueListVz() {
    TStackMark::ObjectGone(FAlive);
    FDataLink->SetDataSource(nullptr);
    FDataSource->SetDataSet(nullptr);
    FDataSource->Free();
}

void TDatasetFieldValueListVz::DataEvent(TDataEvent Event, NativeInt /*Info*/) {
    if (Event == deDataSetChange || Event == dePropertyChange || Event == deFieldListChange) FDataObsoleted = true;
    // A data set closed (or its source disabled) may come back with other records (its query run
    // anew) and opening it sends no change of the data: what was read is forgotten at the close.
    if (Event == deUpdateState && !FDataLink->Active()) FDataObsoleted = true;
}

void TDatasetFieldValueListVz::SetCaseSensitive(bool Value) {
    if (FValues->CaseSensitive() == Value) return;
    // The list kept one value of those that differ only in case; a sensitive list wants each, an
    // insensitive one keeps one: it is read again.
    FValues->SetCaseSensitive(Value);
    FDataObsoleted = true;
}

void TDatasetFieldValueListVz::SetFieldName(const String& Value) {
    if (FFieldName == Value) return;
    FDataObsoleted = true;
    FFieldName = Value;
}

void TDatasetFieldValueListVz::SetDataSet(TDataSet* Value) {
    if (FDataLink->DataSource() != FDataSource) SetDataSource(nullptr);
    FDataLink->SetDataSource(FDataSource);
    if (FDataLink->DataSet() != Value) {
        FDataObsoleted = true;
        FDataSource->SetDataSet(Value);
    }
}

void TDatasetFieldValueListVz::SetDataSource(TDataSource* Value) {
    if (FDataLink->DataSource() == Value) return;
    FDataObsoleted = true;
    FDataLink->SetDataSource(Value);
}

TStrings* TDatasetFieldValueListVz::GetValues() {
    // A data set closed or freed meanwhile sends none of the events that flag the values: what
    // was read from it before is no longer there to choose from.
    if (FDataObsoleted || !FDataLink->Active()) {
        // A handler the reading runs may free the list's owner, the list with it: none then.
        const TStackMark alive(FAlive);
        RefreshValues();
        if (!alive) return nullptr;
    }
    return FValues.get();
}

void TDatasetFieldValueListVz::SetFilter(const String& /*Filter*/) {}

void TDatasetFieldValueListVz::RefreshValues() {
    FValues->Clear();
    FDataObsoleted = true;
    if (!FDataLink->Active()) return;
    TDataSet* ds = FDataLink->DataSet();
    TField* field = ds->FindField(FFieldName);
    if (!field) return;
    // A scroll handler may close the data set (its fields made anew at the next opening) or free
    // it: the reading ends there, nothing is read from what went, and the list stays to be read.
    // It may as well free the list's owner, the list with it: the data set is put back all the
    // same, and nothing of the list is touched.
    const TStackMark alive(FAlive);
    const TWeakRef<TDataSet> dsAlive(ds);
    const TWeakRef<TField> fieldAlive(field);
    auto walkable = [&] { return alive && dsAlive && fieldAlive && ds->Active(); };
    ds->DisableControls();
    const TBookmark bm = ds->GetBookmark();
    // The way back may fail as well (a scroll handler that raises): the controls are enabled all
    // the same.
    auto restore = [&] {
        if (!dsAlive) return;
        try {
            if (ds->Active() && !bm.empty() && ds->BookmarkValid(bm)) ds->GotoBookmark(bm);
        } catch (...) {
            if (dsAlive) ds->EnableControls();
            throw;
        }
        if (dsAlive) ds->EnableControls();
    };
    bool complete = false;
    try {
        FValues->BeginUpdate();
        // The values are read as they come and sorted once: each put into the sorted list as it
        // was read would move every value already there behind it, which takes minutes for a
        // column of many different values. In order, each goes to the end (an equal one is
        // dropped there).
        TStringList read;
        read.SetCaseSensitive(FValues->CaseSensitive());
        ds->First();
        while (walkable() && !ds->Eof()) {
            read.Add(field->AsString());
            ds->Next();
        }
        complete = walkable();
        if (complete) {
            read.Sort();
            for (int i = 0; i < read.Count(); ++i) FValues->Add(read.Strings(i));
        }
        if (alive) FValues->EndUpdate();
    } catch (...) {
        if (alive) FValues->EndUpdate();
        restore();
        throw;
    }
    restore();
    if (!alive) return;
    // The walk itself sends data events; the list is current from here on, unless the walk was cut
    // short or the data set went on the way back.
    if (complete && walkable()) FDataObsoleted = false;
}

// Out of line: each class's vtable and typeinfo have their home in this library.
IMemTableDataFieldValueListVz::~IMemTableDataFieldValueListVz() = default;

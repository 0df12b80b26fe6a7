#include "grid/axis/lookupdatavz.h"

#include "grid/core/coretoolsvz.h"
#include "grid/core/gridenvvz.h"
#include "grid/core/valueutilsvz.h"
#include "platform/db/db.h"
#include "platform/db/fields.h"

#include <utility>

// ---- the list link ---------------------------------------------------------------------------------

void TListSourceLinkVz::ActiveChanged() { FLookupData->UpdateListFields(); }

void TListSourceLinkVz::LayoutChanged() { FLookupData->UpdateListFields(); }

void TListSourceLinkVz::DataSetChanged() { FLookupData->ListDataChanged(); }

void TListSourceLinkVz::DataEvent(TDataEvent Event, NativeInt Info) {
    if (Active() && (Event == deUpdateState || Event == deUpdateRecord || Event == deCheckBrowseMode ||
                     Event == deBeforeDelete))
        FLookupData->ListDataEvent(Event);
    TDataLink::DataEvent(Event, Info);
}

// ---- the definition --------------------------------------------------------------------------------

TDBLookupDataVz::TDBLookupDataVz(ILookupDataOwnerVz* AOwner) : FOwner(AOwner) {
    FInternalLookupSource = New<TDataSource>(nullptr);
    FInternalLookupSource->SetName(u"FInternalLookupSource"_S);
    FLookupLink = New<TListSourceLinkVz>(this);
    FLookupLink->SetDataSource(FInternalLookupSource);
}

TDBLookupDataVz::~TDBLookupDataVz() {
    FLookupLink->SetDataSource(nullptr);
    FreeObjectVz(FLookupLink);
    FreeObjectVz(FInternalLookupSource);
}

void TDBLookupDataVz::Assign(TPersistent* Source) {
    auto* s = dynamic_cast<TDBLookupDataVz*>(Source);
    if (!s) {
        TPersistent::Assign(Source);
        return;
    }
    SetKeyFieldNames(s->KeyFieldNames());
    SetLookupCache(s->LookupCache());
    SetLookupDataSet(s->LookupDataSet());
    SetLookupDisplayFieldName(s->LookupDisplayFieldName());
    SetLookupKeyFieldNames(s->LookupKeyFieldNames());
}

bool TDBLookupDataVz::LookupInDataField() const {
    TField* f = FOwner ? FOwner->LookupOwnerField() : nullptr;
    return f && f->FieldKind() == fkLookup;
}

const String& TDBLookupDataVz::KeyFieldNames() const {
    return LookupInDataField() ? FOwner->LookupOwnerField()->KeyFields() : FKeyFieldNames;
}

TDataSet* TDBLookupDataVz::LookupDataSet() const {
    return LookupInDataField() ? FOwner->LookupOwnerField()->LookupDataSet() : FLookupDataSet;
}

const String& TDBLookupDataVz::LookupKeyFieldNames() const {
    return LookupInDataField() ? FOwner->LookupOwnerField()->LookupKeyFields() : FLookupKeyFieldNames;
}

const String& TDBLookupDataVz::LookupDisplayFieldName() const {
    return LookupInDataField() ? FOwner->LookupOwnerField()->LookupResultField() : FLookupDisplayFieldName;
}

void TDBLookupDataVz::CheckPropertyChangeAllowed() const {
    if (LookupInDataField()) DatabaseError(u"SPropDefByLookup"_S);
    TDataLink* link = FOwner ? FOwner->LookupOwnerDataLink() : nullptr;
    if (link && link->DataSourceFixed()) DatabaseError(u"SDataSourceFixed"_S);
}

// The list may be neither the grid's data set nor a data set that follows the grid's data source
// as its master (directly or through masters of its own).
void TDBLookupDataVz::CheckNotCircular() const {
    TDataSet* list = FLookupLink->DataSet();
    if (!list) return;
    TDataSet* grid = FOwner ? FOwner->LookupOwnerDataSet() : nullptr;
    TDataLink* link = FOwner ? FOwner->LookupOwnerDataLink() : nullptr;
    TDataSource* source = link ? link->DataSource() : nullptr;
    if ((grid && list == grid) || (source && list->IsLinkedTo(source)))
        DatabaseError(QString::fromLatin1(DbConsts::SCircularDataLink));
}

void TDBLookupDataVz::SetKeyFieldNames(const String& Value) {
    CheckPropertyChangeAllowed();
    if (Value == FKeyFieldNames) return;
    FKeyFieldNames = Value;
    UpdateDataFields();
}

void TDBLookupDataVz::SetLookupDataSet(TDataSet* Value) {
    CheckPropertyChangeAllowed();
    if (Value == FLookupDataSet) return;
    FLookupDataSet = Value;
    if (Value && FOwner) FOwner->LookupFreeNotification(Value);
    UpdateDataFields();
}

void TDBLookupDataVz::SetLookupKeyFieldNames(const String& Value) {
    CheckPropertyChangeAllowed();
    if (Value == FLookupKeyFieldNames) return;
    FLookupKeyFieldNames = Value;
    UpdateDataFields();
}

void TDBLookupDataVz::SetLookupDisplayFieldName(const String& Value) {
    CheckPropertyChangeAllowed();
    if (Value == FLookupDisplayFieldName) return;
    FLookupDisplayFieldName = Value;
    UpdateDataFields();
}

void TDBLookupDataVz::SetLookupCache(bool Value) {
    if (Value == FLookupCache) return;
    FLookupCache = Value;
    RefreshLookupListCache();
}

void TDBLookupDataVz::LookupDataSetChanged() {
    TDataSet* list = LookupDataSet();
    if (FInternalLookupSource->DataSet() == list) return;
    FUpdatingList = true;
    try {
        FInternalLookupSource->SetDataSet(list);
    } catch (...) {
        FUpdatingList = false;
        throw;
    }
    FUpdatingList = false;
}

void TDBLookupDataVz::UpdateDataFields() {
    LookupDataSetChanged();
    UpdateListFields();
}

bool TDBLookupDataVz::ComputeLookupActive() const {
    TDataSet* grid = FOwner ? FOwner->LookupOwnerDataSet() : nullptr;
    return FLookupListActive && grid && grid->Active() && !KeyFields().empty();
}

// Both flags are brought up to date and the bar hears of any change.
bool TDBLookupDataVz::CheckLookupIsSetUp() {
    const bool setUp = LookupDataSet() && !KeyFieldNames().isEmpty() && !LookupKeyFieldNames().isEmpty() &&
                       !LookupDisplayFieldName().isEmpty();
    if (setUp == FActive) return false;
    FActive = setUp;
    return true;
}

// The bar hears of every check that finds the lookup active, not only of a change of state: the
// list may have been read anew under the same state (a new layout, the list opened again), and what
// the grid keeps or shows of its texts is out of date.
void TDBLookupDataVz::CheckLookupActive() {
    const bool setUpChanged = CheckLookupIsSetUp();
    const bool active = ComputeLookupActive();
    if (!active && !setUpChanged && active == FLookupActive) return;
    FLookupActive = active;
    if (FOwner) FOwner->LookupStateChanged();
}

void TDBLookupDataVz::UpdateListFields() {
    if (FUpdatingList) return;
    // A list data set being destroyed closes first: it is forgotten here.
    if (!LookupInDataField() && FLookupDataSet && FLookupDataSet->ComponentState().Contains(csDestroying))
        FLookupDataSet = nullptr;
    const std::vector<TField*> oldKeys = LookupKeyFields();
    TField* const oldDisplay = FLookupDisplayField;
    const bool wasActive = FLookupListActive;
    FLookupDisplayField = nullptr;
    FLookupKeyFields.clear();
    FLookupListActive = false;
    FPendingPost = false;
    FPosted = false;
    FValuesHandedOver = false;
    FEditKey = Variant();
    FDeletedKeys.clear();
    TDataSet* list = FLookupLink->DataSet();
    try {
        if (FLookupLink->Active() && list && !LookupKeyFieldNames().isEmpty()) {
            CheckNotCircular();
            for (TField* f : GetFieldsArrayByNamesVz(list, nullptr, LookupKeyFieldNames()))
                FLookupKeyFields.emplace_back(f);
            if (!LookupDisplayFieldName().isEmpty())
                FLookupDisplayField = list->FieldByName(LookupDisplayFieldName());
            FLookupListActive = !FLookupKeyFields.empty() && FLookupDisplayField;
        }
        // the same fields of the same open list keep their pairs through a new layout
        if (!wasActive || !FLookupListActive || oldKeys != LookupKeyFields() || oldDisplay != FLookupDisplayField) {
            FLookupListCache.Clear();
            FCacheStale = false;
        }
        RefreshLookupListCache();
    } catch (...) {
        FLookupDisplayField = nullptr;
        FLookupKeyFields.clear();
        FLookupListActive = false;
        FLookupListCache.Clear();
        CheckLookupActive();
        throw;
    }
    CheckLookupActive();
}

std::vector<TField*> TDBLookupDataVz::LookupKeyFields() const {
    std::vector<TField*> fields;
    fields.reserve(FLookupKeyFields.size());
    for (const TWeakRef<TField>& f : FLookupKeyFields) fields.push_back(f.Get());
    return fields;
}

bool TDBLookupDataVz::ForgetGoneListFields() {
    if (!FLookupListActive) return false;
    bool gone = !FLookupDisplayField;
    for (const TWeakRef<TField>& f : FLookupKeyFields) gone = gone || !f;
    if (!gone) return false;
    FLookupDisplayField = nullptr;
    FLookupKeyFields.clear();
    FLookupListActive = false;
    FLookupListCache.Clear();
    FCacheStale = false;
    FReadCount = -1;
    FPendingPost = false;
    FPosted = false;
    FValuesHandedOver = false;
    FEditKey = Variant();
    FDeletedKeys.clear();
    CheckLookupActive();
    return true;
}

void TDBLookupDataVz::ListDataEvent(TDataEvent Event) {
    TDataSet* list = FLookupLink->DataSet();
    if (ForgetGoneListFields()) return;
    if (FRefreshingCache || !FLookupListActive || !FLookupCache || !list || !list->Active()) return;
    // A post hands the record's values over (deUpdateRecord) right before it checks the browse
    // mode; a cancel does not.
    const bool posting = Event == deCheckBrowseMode && FValuesHandedOver;
    FValuesHandedOver = Event == deUpdateRecord && list->State() == dsEdit;
    if (Event == deUpdateRecord) return;
    if (Event == deUpdateState) {
        // the key the record had when its edit began, to be taken out should the post change it
        if (list->State() == dsEdit) FEditKey = GetFieldsValuesVz(LookupKeyFields());
        else if (list->State() == dsInsert) FEditKey = Variant();
        return;
    }
    if (Event == deBeforeDelete) {
        // the record about to go, also while the list's controls are disabled (a record deleted
        // while edited goes with the key it had when its edit began)
        if (FDeletedKeys.empty()) FDeleteCount = list->RecordCount();
        const bool edited = list->State() == dsEdit && !VarIsEmpty(FEditKey);
        FDeletedKeys.push_back(edited ? FEditKey : GetFieldsValuesVz(LookupKeyFields()));
        FPendingPost = false;
        FPosted = false;
        FEditKey = Variant();
        return;
    }
    if (list->State() == dsEdit || list->State() == dsInsert) FPendingPost = true;
    // The edited record's key and text as it posts them: once posted it may leave the list's
    // filter, another record being current then.
    FPosted = posting && list->State() == dsEdit;
    if (FPosted) {
        FPostedKey = GetFieldsValuesVz(LookupKeyFields());
        FPostedText = FLookupDisplayField->Value();
    }
}

void TDBLookupDataVz::ListDataChanged() {
    if (FRefreshingCache || ForgetGoneListFields()) return;
    TDataSet* list = FLookupLink->DataSet();
    // While the list inserts or edits, the cache keeps every text until the record is posted.
    if (!FLookupListActive || !FLookupCache || !list || !list->Active() || list->State() != dsBrowse) return;
    bool followed = false;
    try {
        followed = FollowListChange();
    } catch (const Exception&) {
        // a key the cache cannot place among the others (of another type): the list is read anew
    }
    if (!followed) RefreshLookupListCache();
    // A text of the list changed, came or went: the bar's cells show it.
    if (FLookupActive && FOwner) FOwner->LookupStateChanged();
}

bool TDBLookupDataVz::FollowListChange() {
    TDataSet* list = FLookupLink->DataSet();
    std::vector<Variant> deleted;
    deleted.swap(FDeletedKeys);
    const int countBefore = FDeleteCount;
    FDeleteCount = -1;
    if (!deleted.empty()) {
        // the records the list said were going: gone when the list holds that many fewer under the
        // same filter (a delete that failed, or records added unseen meanwhile, read the list anew)
        FPendingPost = false;
        FPosted = false;
        FEditKey = Variant();
        if (FCacheStale || list->RecordCount() != countBefore - static_cast<int>(deleted.size()) ||
            FReadFiltered != list->Filtered() || FReadFilter != list->Filter())
            return false;
        for (const Variant& key : deleted) FLookupListCache.RemoveKey(key);
        FReadCount = list->RecordCount();
        return true;
    }
    if (FPendingPost && !FCacheStale) {
        // An edit posted brings its own key and text (it may have left the filter); an insert
        // posted shows as the current record, and a cancel leaves the record as it was, or
        // another one, current.
        FPendingPost = false;
        const bool posted = std::exchange(FPosted, false);
        const Variant key = posted ? FPostedKey : GetFieldsValuesVz(LookupKeyFields());
        if (!VarIsEmpty(FEditKey) && CompareVarValuesVz(FEditKey, key) != vrEqual) FLookupListCache.RemoveKey(FEditKey);
        FEditKey = Variant();
        FLookupListCache.SetValueOfKey(key, posted ? FPostedText : FLookupDisplayField->Value());
        FReadCount = list->RecordCount();
        return true;
    }
    FPendingPost = false;
    FPosted = false;
    FEditKey = Variant();
    // The same records under the same filter: the cursor went to another record (a search, a
    // bookmark), whose pair is brought up to date; anything else is read anew.
    if (!FCacheStale && FReadCount == list->RecordCount() && FReadFiltered == list->Filtered() &&
        FReadFilter == list->Filter()) {
        if (!list->IsEmpty()) FLookupListCache.SetValueOfKey(GetFieldsValuesVz(LookupKeyFields()), FLookupDisplayField->Value());
        return true;
    }
    return false;
}

void TDBLookupDataVz::RefreshLookupListCache() {
    if (FRefreshingCache) return;
    ForgetGoneListFields();
    TDataSet* list = FLookupLink->DataSet();
    if (!FLookupListActive || !FLookupCache || !list || !list->Active()) {
        FLookupListCache.Clear();
        FCacheStale = false;
        FReadCount = -1;
        return;
    }
    // A record being edited in the list is read once it is posted (moving would post it); until
    // then the cache answers as it did.
    if (list->State() != dsBrowse) {
        FCacheStale = true;
        return;
    }
    FCacheStale = false;
    FDeletedKeys.clear();
    TLookupListVz read;
    FRefreshingCache = true;
    list->DisableControls();
    try {
        const TBookmark mark = list->GetBookmark();
        const std::vector<TField*> keys = LookupKeyFields();
        TField* const display = FLookupDisplayField;
        try {
            list->First();
            while (!list->Eof()) {
                read.Add(GetFieldsValuesVz(keys), display->Value());
                list->Next();
            }
        } catch (...) {
            if (DataSetBookmarkValidVz(list, mark)) list->GotoBookmark(mark);
            throw;
        }
        if (DataSetBookmarkValidVz(list, mark)) list->GotoBookmark(mark);
    } catch (...) {
        list->EnableControls();
        FRefreshingCache = false;
        throw;
    }
    list->EnableControls();
    FRefreshingCache = false;
    read.SortData();
    FReadCount = list->RecordCount();
    FReadFiltered = list->Filtered();
    FReadFilter = list->Filter();
    // a filtered list shows some records only: the others keep their texts
    if (list->Filtered()) FLookupListCache.MergeFrom(read);
    else FLookupListCache = std::move(read);
}

std::vector<TField*> TDBLookupDataVz::KeyFields() const {
    std::vector<TField*> list;
    TDataSet* ds = FOwner ? FOwner->LookupOwnerDataSet() : nullptr;
    if (!ds || KeyFieldNames().isEmpty()) return list;
    try {
        ds->GetFieldList(list, KeyFieldNames());
    } catch (const EDatabaseError&) {
        list.clear();
    }
    return list;
}

Variant TDBLookupDataVz::KeyValues() const {
    TDataSet* ds = FOwner ? FOwner->LookupOwnerDataSet() : nullptr;
    if (!ds || KeyFieldNames().isEmpty()) return Variant::Null();
    return ds->FieldValues(KeyFieldNames());
}

namespace {
// Every one of the fields is null (also when there are none).
bool FieldsAreNull(const std::vector<TField*>& Fields) {
    for (TField* f : Fields)
        if (!f->IsNull()) return false;
    return true;
}
}  // namespace

bool TDBLookupDataVz::KeyFieldsIsNull() const { return FLookupActive && FieldsAreNull(KeyFields()); }

TField* TDBLookupDataVz::LookupDisplayField() const {
    if (FLookupDisplayField) return FLookupDisplayField;
    TDataSet* l = LookupDataSet();
    return l ? l->FindField(LookupDisplayFieldName()) : nullptr;
}

Variant TDBLookupDataVz::GetLookupValue() const {
    // A cache switched on, or its fields bound anew, while the list edits a record holds nothing
    // until the record is posted: meanwhile the list is asked, as without the cache.
    const bool unread = FCacheStale && FLookupListCache.Count() == 0;
    if (FLookupActive && FLookupCache && !unread) {
        TDataSet* grid = FOwner->LookupOwnerDataSet();
        if (!grid || !grid->Active()) return Variant::Null();
        // a key field freed since the lookup was bound leaves no key to look for
        const std::vector<TField*> keys = KeyFields();
        if (keys.empty()) return Variant::Null();
        return FLookupListCache.ValueOfKey(GetFieldsValuesVz(keys));
    }
    if (LookupInDataField()) return FOwner->LookupOwnerField()->AsVariant();
    TDataSet* l = LookupDataSet();
    if (!FActive || !l || !l->Active() || FieldsAreNull(KeyFields())) return Variant::Null();
    return l->Lookup(LookupKeyFieldNames(), KeyValues(), LookupDisplayFieldName());
}

namespace {
struct TLookupRowReadingVz {
    TInstantRowReaderVz Reader;
};
}  // namespace

TInstantRowReaderVz& LookupInstantRowReader() {
    return GridEnvironmentVz().Part<TGridEnvironmentValuesVz<TLookupRowReadingVz>>().Reader;
}

void TDBLookupDataVz::GetLookupValueForRow(int Row, Variant& Value) const {
    TDataSet* grid = FOwner ? FOwner->LookupOwnerDataSet() : nullptr;
    const TInstantRowReaderVz& reader = LookupInstantRowReader();
    if (!grid || !reader) return;
    Variant read;
    if (reader(grid, Row, [&] { read = GetLookupValue(); })) Value = read;
}

bool TDBLookupDataVz::LocateDisplayText(const String& Text, Variant& Values) const {
    TDataSet* l = LookupDataSet();
    if (!FActive || !l || !l->Active()) return false;
    if (!l->Locate(LookupDisplayFieldName(), Variant(Text), TLocateOptions{loCaseInsensitive})) return false;
    Values = l->FieldValues(LookupKeyFieldNames());
    return true;
}

// Out of line: each class's vtable and typeinfo have their home in this library.
ILookupDataOwnerVz::~ILookupDataOwnerVz() = default;

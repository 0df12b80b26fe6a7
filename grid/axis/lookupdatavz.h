// The lookup definition of an axis bar: which fields of the grid's data set hold the key, which data
// set holds the list, and which of its fields are the key and the text shown. A bar bound to a lookup
// field takes the definition from the field. The definition watches the list data set through a data
// link of its own and keeps a cache of key/display pairs of every list record: a record posted,
// inserted or deleted in the list changes its one pair, and while the list is being edited or is
// filtered the cache keeps the texts of the records it does not show.
#pragma once

#include "grid/axis/lookuplistvz.h"
#include "platform/db/datasource.h"
#include "platform/rtl/classes.h"
#include "platform/rtl/variant.h"

#include <functional>
#include <vector>

class TDataSet;
class TDataSource;
class TField;
class TDBLookupDataVz;

// Reads row Row of DataSet in place (the cursor stays where it is), runs Read and leaves the row
// again, also when Read raises. Answers false, without running Read, when the data set cannot read
// its rows in place. The in-memory table stands above this layer, so the data grid installs the
// reader at start-up (RegisterLookupRowReaderVz); unset, no other row is read.
using TInstantRowReaderVz = std::function<bool(TDataSet* DataSet, int Row, const std::function<void()>& Read)>;
TInstantRowReaderVz& LookupInstantRowReader();

// What the lookup definition asks of its bar.
class ILookupDataOwnerVz {
public:
    virtual ~ILookupDataOwnerVz();
    virtual TDataSet* LookupOwnerDataSet() = 0;
    // The grid's link to its data source (nil without a grid).
    virtual TDataLink* LookupOwnerDataLink() { return nullptr; }
    virtual TField* LookupOwnerField() = 0;
    virtual void LookupStateChanged() = 0;
    // The list data set is to tell the owner's grid when it goes (closed or open), so that the
    // grid lets the definition forget it.
    virtual void LookupFreeNotification(TComponent* Component) {}
};

// The definition's link to the list data set: opening, closing, a new layout or changed data.
class TListSourceLinkVz : public TDataLink {
    SDELKA_CLASS(TListSourceLinkVz, TDataLink)
public:
    explicit TListSourceLinkVz(TDBLookupDataVz* ALookupData) : FLookupData(ALookupData) { SetVisualControl(true); }

    // Edits, posts and deletes are seen coming (the key a record had, the record about to go, also
    // while the list's controls are disabled).
    void DataEvent(TDataEvent Event, NativeInt Info) override;

protected:
    void ActiveChanged() override;
    void DataSetChanged() override;
    // Moving over the list changes no text.
    void DataSetScrolled(int Distance) override {}
    void LayoutChanged() override;

private:
    TDBLookupDataVz* FLookupData;
};

class TDBLookupDataVz : public TPersistent {
    SDELKA_CLASS(TDBLookupDataVz, TPersistent)
public:
    explicit TDBLookupDataVz(ILookupDataOwnerVz* AOwner);
    ~TDBLookupDataVz() override;
    static void Published(TPublished<TDBLookupDataVz>& P);  // axisbarstreamvz.cpp
    void Assign(TPersistent* Source) override;

    // Own settings, used when the bar's field is not a lookup field. Writers raise while the
    // definition comes from the bar's lookup field.
    const String& KeyFieldNames() const;
    void SetKeyFieldNames(const String& Value);
    TDataSet* LookupDataSet() const;
    void SetLookupDataSet(TDataSet* Value);
    const String& LookupKeyFieldNames() const;
    void SetLookupKeyFieldNames(const String& Value);
    const String& LookupDisplayFieldName() const;
    void SetLookupDisplayFieldName(const String& Value);
    // Display values are answered from the cache (the default) or by searching the list data set.
    bool LookupCache() const { return FLookupCache; }
    void SetLookupCache(bool Value);
    // The settings are stored only when they are the definition's own.
    bool LookupDataIsStored() const { return !LookupInDataField(); }

    // The definition comes from the bar's lookup field.
    bool LookupInDataField() const;
    // Set up: a list data set and every name given.
    bool Active() const { return FActive; }
    bool LookupIsSetUp() const { return FActive; }
    // Usable now: key, list-key and display fields bound on open data sets.
    bool LookupActive() const { return FLookupActive; }
    // The list's key and display fields are bound on an open list data set (the cache is filled).
    bool LookupListActive() const { return FLookupListActive; }
    // The internal source on the list data set.
    TDataSource* LookupListSource() const { return FInternalLookupSource; }
    // Rebinds both sides after the bar's field, the grid's data set or a setting changed.
    virtual void UpdateDataFields();
    // The grid's data link changed its state.
    void UpdateLookupState() { UpdateDataFields(); }

    // The key fields in the grid's data set (empty when a name is missing).
    std::vector<TField*> KeyFields() const;
    // The bound key fields of the list data set (nil for one freed since it was bound).
    std::vector<TField*> LookupKeyFields() const;
    // The grid data set's values of the key fields (one value, or an array for several).
    Variant KeyValues() const;
    // The lookup is active and every bound key field of the grid's data set is null (false while
    // the lookup is not active, whatever the key fields hold).
    bool KeyFieldsIsNull() const;
    // The display value for the current record's key: Null without a key or an open list,
    // Unassigned for a key the cache does not hold.
    Variant GetLookupValue() const;
    // The display value for row Row of the grid's data set read in place, the cursor staying where
    // it is; Value is left as it was when the data set cannot read its rows in place.
    virtual void GetLookupValueForRow(int Row, Variant& Value) const;
    TField* LookupDisplayField() const;
    // Finds Text in the display field of the list (case-insensitive); the key values when found.
    bool LocateDisplayText(const String& Text, Variant& KeyValues) const;

    // Rereads the list into the cache (empty when the list is inactive or the cache is off). While
    // the list is filtered the pairs of the records it hides stay; while a list record is being
    // edited the cache stays as it is until the record is posted or cancelled.
    void RefreshLookupListCache();
    const TLookupListVz& LookupListCache() const { return FLookupListCache; }

protected:
    friend class TListSourceLinkVz;
    // The list data set opened, closed or changed its layout: rebind its fields and reread the cache.
    virtual void UpdateListFields();
    // The list data set's records changed: a posted or deleted record changes its own pair; the
    // same number of records under the same filter is a move of the cursor (the current record's
    // pair is brought up to date); any other change (new records read, a new filter) rereads it.
    virtual void ListDataChanged();
    // The internal source follows the list data set of the definition (the field's in lookup-field
    // mode).
    virtual void LookupDataSetChanged();
    void ListDataEvent(TDataEvent Event);
    // Follows a post, a delete or a move by one pair; false when the list is to be read anew.
    bool FollowListChange();

private:
    void CheckPropertyChangeAllowed() const;
    void CheckNotCircular() const;
    void CheckLookupActive();
    // The set-up flag brought up to date; true when it changed.
    bool CheckLookupIsSetUp();
    bool ComputeLookupActive() const;
    // A key or display field of the list was freed while the list stayed open: the list is no
    // longer bound (its cache emptied, the bar told). True when that happened.
    bool ForgetGoneListFields();

    ILookupDataOwnerVz* FOwner;
    TDataSource* FInternalLookupSource = nullptr;  // owned
    TListSourceLinkVz* FLookupLink = nullptr;
    TLookupListVz FLookupListCache;
    std::vector<TWeakRef<TField>> FLookupKeyFields;
    TWeakRef<TField> FLookupDisplayField;
    bool FActive = false;
    bool FLookupActive = false;
    bool FLookupListActive = false;
    bool FLookupCache = true;
    bool FRefreshingCache = false;
    bool FUpdatingList = false;
    // A reread was due while the list was being edited.
    bool FCacheStale = false;
    // The list is posting or cancelling its record, whose key was FEditKey when its edit began
    // (Unassigned for a new record).
    bool FPendingPost = false;
    Variant FEditKey;
    // The list handed an edited record's values over (the first step of its post), and the key
    // and text the edited record posted with (FPosted).
    bool FValuesHandedOver = false;
    bool FPosted = false;
    Variant FPostedKey;
    Variant FPostedText;
    // The keys of the records the list said it was deleting since the cache last followed it, and
    // its record count before the first of them.
    std::vector<Variant> FDeletedKeys;
    int FDeleteCount = -1;
    // The list's record count and filter when the cache last followed it.
    int FReadCount = -1;
    bool FReadFiltered = false;
    String FReadFilter;
    String FKeyFieldNames;
    TWeakRef<TDataSet> FLookupDataSet;
    String FLookupKeyFieldNames;
    String FLookupDisplayFieldName;
};

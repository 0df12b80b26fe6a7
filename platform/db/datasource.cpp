/*
 * Carries a data set's events and state to the listeners attached to it. A data set calls its
 * source's DataEvent, the source passes the event to its links, non-visual ones first, and then
 * runs its own handlers. State flows the same way: the source derives its own from the data set
 * and its Enabled switch, and each link derives Active and Editing from the source. A link also
 * keeps a window into the data set's record buffers, moved so that the active record stays inside
 * it. Handlers may detach links or free a link while an event is under way, so loops and flags
 * here allow for that.
 */
#include "platform/db/datasource.h"

#include <algorithm>
#include <vector>

namespace {
// The links whose UpdateData runs now, innermost last, each with whether it is still there: the
// control's handler that writes the value may free the control, and its link with it.
thread_local std::vector<std::pair<const TDataLink*, bool>> gUpdatingLinks;
}  // namespace

// ---- TDataSource -------------------------------------------------------------------------------

TDataSource::TDataSource(TComponent* AOwner) : TComponent(AOwner) {}

TDataSource::~TDataSource() {
    // Deleted without Free: the same detaching as BeforeDestruction.
    while (!FDataLinks.empty()) FDataLinks.back()->SetDataSource(nullptr);
    if (FDataSet) SetDataSet(nullptr);
}

// csDestroying goes in first because SetState checks it: the links still hear that the source went
// inactive, but OnStateChange and OnDataChange no longer run. Links and data set are let go before
// the inherited part.
void TDataSource::BeforeDestruction() {
    // Links outlive their source: detach them (each sees its source become inactive). An owner
    // that is being destroyed has already marked its children csDestroying, so this must not
    // depend on that flag.
    FComponentState.Include(csDestroying);
    while (!FDataLinks.empty()) FDataLinks.back()->SetDataSource(nullptr);
    SetDataSet(nullptr);
    inherited::BeforeDestruction();
}

void TDataSource::Notification(TComponent* AComponent, TOperation Operation) {
    inherited::Notification(AComponent, Operation);
    // The data set is being freed, so the pointer has to go now; the links become inactive through
    // the same path as a normal switch.
    if (Operation == opRemove && AComponent == FDataSet) SetDataSet(nullptr);
}

void TDataSource::SetDataSet(TDataSet* ADataSet) {
    if (ADataSet == FDataSet) return;
    // Checked before anything is detached, so a refused data set leaves the old one in place.
    if (ADataSet && ADataSet->IsLinkedTo(this)) DatabaseError(QString::fromLatin1(DbConsts::SCircularDataLink), this);
    if (FDataSet) {
        FDataSet->RemoveFreeNotification(this);
        FDataSet->RemoveDataSource(this);
    }
    if (ADataSet) {
        // FDataSet is not assigned in this method; the data set, a friend class, keeps it through
        // AddDataSource and RemoveDataSource.
        ADataSet->FreeNotification(this);
        ADataSet->AddDataSource(this);
    }
}

void TDataSource::SetEnabled(bool Value) {
    FEnabled = Value;
    UpdateState();
}

void TDataSource::Edit() {
    // A disabled source has the state dsInactive, so the dsBrowse test also keeps it from starting
    // an edit.
    if (FAutoEdit && FState == dsBrowse && FDataSet) FDataSet->Edit();
}

bool TDataSource::IsLinkedTo(TDataSet* DataSet) const {
    // True when DataSet is this source's dataset or a master of it through detail links.
    const TDataSource* src = this;
    // Bounds the walk, so that a chain of sources leading back into itself ends with false instead
    // of looping for ever. Normally each step goes from a detail's source to the source of its
    // master.
    int guard = 0;
    while (src && guard++ < 1000) {
        if (!src->FDataSet) return false;
        if (src->FDataSet == DataSet) return true;
        src = src->FDataSet->DataSource();
    }
    return false;
}

void TDataSource::UpdateState() {
    if (FEnabled && FDataSet)
        SetState(FDataSet->State());
    else
        SetState(dsInactive);
}

void TDataSource::SetState(TDataSetState Value) {
    if (FState == Value) return;
    TDataSetState prior = FState;
    // Set before the links are told, because they read State() back in their UpdateState. An
    // unchanged state returned above, so links hear of changes only.
    FState = Value;
    NotifyDataLinks(deUpdateState, 0);
    if (!FComponentState.Contains(csDestroying)) {
        if (OnStateChange) OnStateChange(this);
        // Leaving dsInactive means a record may have come into view, so OnDataChange runs as well,
        // with no field to mean the whole record.
        if (prior == dsInactive && OnDataChange) OnDataChange(this, nullptr);
    }
}

void TDataSource::NotifyLinkTypes(TDataEvent Event, NativeInt Info, bool LinkType) {
    for (int i = static_cast<int>(FDataLinks.size()) - 1; i >= 0; --i) {
        // A link's handler may detach links. Going downwards, a link that removes itself shifts
        // only those already told; if several go at once the index can lie past the end and is
        // skipped. With three links, if the one at index 2 detaches itself and another, index 1 is
        // out of range.
        if (i >= static_cast<int>(FDataLinks.size())) continue;
        TDataLink* l = FDataLinks[i];
        if (l->FVisualControl == LinkType) l->DataEvent(Event, Info);
    }
}

void TDataSource::NotifyDataLinks(TDataEvent Event, NativeInt Info) {
    // Detail datasets hear an event before the controls.
    NotifyLinkTypes(Event, Info, false);
    NotifyLinkTypes(Event, Info, true);
}

void TDataSource::DataEvent(TDataEvent Event, NativeInt Info) {
    if (Event == deUpdateState) {
        // The event is not passed on as such: SetState tells the links, and only if the derived
        // state differs.
        UpdateState();
        return;
    }
    if (Event == deDisabledStateChange) {
        // The dataset changed state while its controls were disabled: the links are told
        // whatever the state this source last saw.
        NotifyDataLinks(Event, Info);
        return;
    }
    if (FState == dsInactive) return;
    NotifyDataLinks(Event, Info);
    switch (Event) {
        case deFieldChange:
            if (OnDataChange) OnDataChange(this, reinterpret_cast<TField*>(Info));
            break;
        case deRecordChange:
        case deDataSetChange:
        case deDataSetScroll:
        case deLayoutChange:
            if (OnDataChange) OnDataChange(this, nullptr);
            break;
        case deUpdateRecord:
            if (OnUpdateData) OnUpdateData(this);
            break;
        default:
            break;
    }
}

void TDataSource::AddDataLink(TDataLink* DataLink) {
    FDataLinks.push_back(DataLink);
    // The source must be set before UpdateState, which reads the state through it and may call
    // ActiveChanged at once.
    DataLink->FDataSource = this;
    if (FDataSet) FDataSet->UpdateBufferCount();
    DataLink->UpdateState();
}

void TDataSource::RemoveDataLink(TDataLink* DataLink) {
    DataLink->FDataSource = nullptr;
    // The link leaves the list before the data set recounts its buffers, so its window is no
    // longer among those of this source.
    FDataLinks.erase(std::remove(FDataLinks.begin(), FDataLinks.end(), DataLink), FDataLinks.end());
    DataLink->UpdateState();
    if (FDataSet) FDataSet->UpdateBufferCount();
}

// ---- TDataLink ---------------------------------------------------------------------------------

TDataLink::TDataLink() = default;

TDataLink::~TDataLink() {
    // Tells an UpdateRecord still running further up the stack that its link is gone. A link can
    // be listed more than once, so every entry is marked.
    for (auto& u : gUpdatingLinks)
        if (u.first == this) u.second = false;
    FDataSourceFixed = false;
    if (FDataSource) {
        // No virtual calls from here on: detach quietly.
        TDataSource* src = FDataSource;
        FDataSource = nullptr;
        src->FDataLinks.erase(std::remove(src->FDataLinks.begin(), src->FDataLinks.end(), this), src->FDataLinks.end());
        if (src->FDataSet) src->FDataSet->UpdateBufferCount();
    }
}

TDataSet* TDataLink::DataSet() const { return FDataSource ? FDataSource->DataSet() : nullptr; }

void TDataLink::SetDataSource(TDataSource* ADataSource) {
    if (FDataSource == ADataSource) return;
    if (FDataSourceFixed) DatabaseError(QStringLiteral("Operation not allowed in a DBCtrlGrid"));
    // Removal comes first, so a link moved between two open sources becomes inactive and then
    // active again, with ActiveChanged called both times.
    if (FDataSource) FDataSource->RemoveDataLink(this);
    if (ADataSource) ADataSource->AddDataLink(this);
}

void TDataLink::SetReadOnly(bool Value) {
    if (FReadOnly != Value) {
        FReadOnly = Value;
        UpdateState();
    }
}

void TDataLink::UpdateState() {
    // Active is settled before Editing, so on opening straight into an edit state ActiveChanged
    // runs before EditingChanged. A read-only link does not report Editing, whatever the data
    // set's state.
    SetActive(FDataSource && FDataSource->State() != dsInactive);
    SetEditing(FDataSource && dsEditModes.Contains(FDataSource->State()) && !FReadOnly);
}

void TDataLink::SetActive(bool Value) {
    if (FActive == Value) return;
    FActive = Value;
    if (Value)
        UpdateRange();
    else
        FFirstRecord = 0;
    ActiveChanged();
}

void TDataLink::SetEditing(bool Value) {
    if (FEditing == Value) return;
    FEditing = Value;
    EditingChanged();
}

// Moves the window as little as needed to hold the active record. With 5 rows, 10 buffers and
// active record 7, the first record must lie from 3 to 5: a first record of 0 becomes 3. One of 9
// becomes 5, and then 4, since the last step moves back by one while the active record is not on
// the window's last row. Needs a data set behind the link.
void TDataLink::UpdateRange() {
    TDataSet* ds = DataSet();
    int minFirst = ds->FActiveRecord - FBufferCount + 1;
    if (minFirst < 0) minFirst = 0;
    int maxFirst = ds->FBufferCount - FBufferCount;
    if (maxFirst < 0) maxFirst = 0;
    if (maxFirst > ds->FActiveRecord) maxFirst = ds->FActiveRecord;
    if (FFirstRecord < minFirst) FFirstRecord = minFirst;
    if (FFirstRecord > maxFirst) FFirstRecord = maxFirst;
    if (FFirstRecord != 0 && ds->FActiveRecord - FFirstRecord < FBufferCount - 1) --FFirstRecord;
}

int TDataLink::ActiveRecord() const {
    if (!FDataSource || !FDataSource->DataSet()) return 0;
    // In dsSetKey the link sees one row, the key being entered, so the index is 0 and RecordCount
    // answers 1.
    if (FDataSource->State() == dsSetKey) return 0;
    return FDataSource->DataSet()->FActiveRecord - FFirstRecord;
}

void TDataLink::SetActiveRecord(int Value) {
    if (!FDataSource || !FDataSource->DataSet()) return;
    // Moves the data set's active record directly and sends no event. A caller that only wants to
    // read another row has to put the old index back.
    if (FDataSource->State() != dsSetKey) FDataSource->DataSet()->FActiveRecord = Value + FFirstRecord;
}

void TDataLink::SetBufferCount(int Value) {
    if (FBufferCount == Value) return;
    FBufferCount = Value;
    if (FActive) {
        // The data set adjusts its buffers first, because UpdateRange reads their number. While
        // inactive only the count is stored, and SetActive fits the window later.
        DataSet()->UpdateBufferCount();
        UpdateRange();
    }
}

int TDataLink::RecordCount() const {
    if (!FDataSource || !FDataSource->DataSet()) return 0;
    if (FDataSource->State() == dsSetKey) return 1;
    int r = FDataSource->DataSet()->FRecordCount;
    return r > FBufferCount ? FBufferCount : r;
}


bool TDataLink::Edit() {
    if (!FReadOnly && FDataSource) FDataSource->Edit();
    // The answer comes from the state change that the call above may have set off, through
    // UpdateState to SetEditing. With AutoEdit off nothing changes and it stays as it was.
    return FEditing;
}

void TDataLink::UpdateRecord() {
    // While this is set, DataEvent holds back field and record changes, so the value being written
    // does not come back to overwrite the control.
    FUpdating = true;
    gUpdatingLinks.emplace_back(this, true);
    // An index and not a reference: a nested UpdateRecord may grow the vector and move its
    // entries.
    const std::size_t mine = gUpdatingLinks.size() - 1;
    // Captures only the index, since the link itself may be freed by now. It also removes the
    // entry, so it must run exactly once on either way out, before any member is touched.
    const auto alive = [mine] {
        const bool here = gUpdatingLinks[mine].second;
        gUpdatingLinks.resize(mine);
        return here;
    };
    try {
        UpdateData();
    } catch (...) {
        if (alive()) FUpdating = false;
        throw;
    }
    if (alive()) FUpdating = false;
}

int TDataLink::MoveBy(int Distance) { return DataSet()->MoveBy(Distance); }

void TDataLink::DataEvent(TDataEvent Event, NativeInt Info) {
    if (Event == deUpdateState) {
        UpdateState();
        return;
    }
    if (!FActive) return;
    switch (Event) {
        case deFieldChange:
        case deRecordChange:
            // Info is the changed field, or zero for the whole record.
            if (!FUpdating) RecordChanged(reinterpret_cast<TField*>(Info));
            break;
        case deDataSetChange:
        case deDataSetScroll:
        case deLayoutChange: {
            int count = 0;
            if (FDataSource->State() != dsSetKey) {
                int active = DataSet()->FActiveRecord;
                // Info is how far the records moved within the buffers, and the window follows
                // them before it is checked. With 5 rows, first record 3, Info 0 and active record
                // 8, the last row is 7, so count is 1 and the window starts at 4. DataSetScrolled
                // gets only this extra distance, without Info.
                int first = FFirstRecord + static_cast<int>(Info);
                int last = first + FBufferCount - 1;
                if (active > last)
                    count = active - last;
                else if (active < first)
                    count = active - first;
                FFirstRecord = first + count;
            }
            if (Event == deDataSetChange)
                DataSetChanged();
            else if (Event == deDataSetScroll)
                DataSetScrolled(count);
            else
                LayoutChanged();
            break;
        }
        case deUpdateRecord:
            UpdateRecord();
            break;
        case deCheckBrowseMode:
            CheckBrowseMode();
            break;
        case deFocusControl:
            FocusControl(reinterpret_cast<TField**>(Info));
            break;
        default:
            break;
    }
}

// ---- TMasterDataLink ---------------------------------------------------------------------------

void TMasterDataLink::SetFieldNames(const String& Value) {
    if (FFieldNames == Value) return;
    FFieldNames = Value;
    // Resolves the new names at once and, when both data sets are open, lets the detail follow
    // them through OnMasterChange.
    ActiveChanged();
}

void TMasterDataLink::ActiveChanged() {
    // Cleared even when the master closes, so no field pointers outlive the master's open state.
    FFields.clear();
    if (Active()) {
        try {
            DataSet()->GetFieldList(FFields, FFieldNames);
        } catch (...) {
            // A name that fails to resolve may leave part of the list behind; RecordChanged must
            // not go by half of the fields.
            FFields.clear();
            throw;
        }
    }
    // The handlers act on the detail, so they run only while it is open and not being destroyed.
    if (FDataSet->Active() && !FDataSet->ComponentState().Contains(csDestroying)) {
        if (Active()) {
            if (OnMasterChange) OnMasterChange(this);
        } else if (OnMasterDisable) {
            OnMasterDisable(this);
        }
    }
}

void TMasterDataLink::CheckBrowseMode() {
    // The master's request is passed on to an open detail, which may have an edit of its own
    // pending.
    if (FDataSet->Active()) FDataSet->CheckBrowseMode();
}

void TMasterDataLink::RecordChanged(TField* Field) {
    // With no field the whole record changed and the detail always follows. A single field matters
    // only if it is one of the resolved master fields; editing another column of the master leaves
    // the detail alone.
    if (DataSource()->State() != dsSetKey && FDataSet->Active() &&
        (!Field || std::find(FFields.begin(), FFields.end(), Field) != FFields.end()))
        if (OnMasterChange) OnMasterChange(this);
}

// Out of line: each class's vtable and typeinfo have their home in this library.
TDetailDataLink::~TDetailDataLink() = default;

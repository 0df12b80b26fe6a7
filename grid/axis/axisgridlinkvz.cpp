/*
 * Passes a data set's notifications on to the grid and keeps the field map and the pending-edit
 * flag in step with them. Most handlers drop a stale hint, call the grid, and then update the
 * link's own state if the link survived the call. SetModified marks a value as pending, UpdateData
 * has the grid write it, and record or data changes clear the mark. The map is filled in bar order
 * by AddMapping and read back as positions in the data set's field list.
 */
#include "grid/axis/axisgridlinkvz.h"

#include "grid/base/gridsvz.h"
#include "platform/db/db.h"
#include "platform/db/fields.h"
#include "platform/gui/hints.h"

#include <algorithm>

namespace {
constexpr int MaxFieldMapSize = 268435455;
}

TAxisGridDataLinkVz::TAxisGridDataLinkVz(IAxisGridLinkOwnerVz* AGrid) : FGrid(AGrid) { SetVisualControl(true); }

TAxisGridDataLinkVz::~TAxisGridDataLinkVz() { ClearMapping(); }

void TAxisGridDataLinkVz::ClearMapping() {
    // FieldMapSize reads the vector's size, so after this the next AddMapping starts again from 8
    // entries.
    FFieldMap.clear();
    FFieldMap.shrink_to_fit();
    FFieldCount = 0;
}

bool TAxisGridDataLinkVz::AddMapping(const String& FieldName) {
    if (FFieldCount >= MaxFieldMapSize)
        throw EInvalidGridOperationVz(QStringLiteral("Grid requested to display more than 256 columns"));
    TDataSet* ds = DataSet();
    TField* f = nullptr;
    // The lookup comes before any change to the map, so a name that raises an error leaves both
    // the count and the entries untouched. Without sparse mode a missing data set is an error too.
    if (FSparseMap) f = ds && !FieldName.isEmpty() ? ds->FindField(FieldName) : nullptr;
    else if (ds) f = ds->FieldByName(FieldName);
    else DatabaseError(QStringLiteral("Field '%1' not found").arg(FieldName));
    // The vector's size is the room allocated and FFieldCount the part in use. The ninth mapping
    // finds 8 equal to 8 and grows the vector to 16; the seven entries beyond it stay -1.
    if (FieldMapSize() == FFieldCount) {
        Int64 grown = FFieldMap.empty() ? 8 : Int64(FFieldMap.size()) * 2;
        if (grown < FFieldCount) grown = FFieldCount + 1;
        FFieldMap.resize(static_cast<size_t>(std::min<Int64>(grown, MaxFieldMapSize)), -1);
    }
    FFieldMap[static_cast<size_t>(FFieldCount)] = f ? f->Index() : -1;
    if (f && FGrid->DataLinkNotifiedComponent()) f->FreeNotification(FGrid->DataLinkNotifiedComponent());
    ++FFieldCount;
    return true;
}

int TAxisGridDataLinkVz::GetMappedFieldIndex(int I) const {
    return I >= 0 && I < FFieldCount ? FFieldMap[static_cast<size_t>(I)] : -1;
}

// The index is resolved against the field list at each call, so a list that has become shorter
// gives nullptr instead of a dangling field. The map has to be rebuilt when the order of the
// fields changes.
TField* TAxisGridDataLinkVz::Fields(int I) const {
    const int index = GetMappedFieldIndex(I);
    TDataSet* ds = DataSet();
    if (index < 0 || !ds || index >= ds->Fields()->Count()) return nullptr;
    return ds->Fields()->Fields(index);
}

bool TAxisGridDataLinkVz::DefaultFields() const {
    TDataSet* ds = DataSet();
    if (!ds) return true;
    if (!ds->DefaultFields()) return false;
    if (FSparseMap)
        for (int i = 0; i < FFieldCount; ++i)
            if (FFieldMap[static_cast<size_t>(i)] < 0) return false;
    return true;
}

void TAxisGridDataLinkVz::Reset() {
    if (FModified) RecordChanged(nullptr);
    else FGrid->DataLinkCancelEditing();
}

void TAxisGridDataLinkVz::TakeBookmark() {
    TDataSet* ds = DataSet();
    // A closed data set leaves an empty bookmark, so no position from an earlier opening lingers.
    FLastBookmark = Active() && ds && ds->Active() ? ds->GetBookmark() : TBookmark();
}

// The grid a notification reaches may be freed by a handler of its own, and this link with it:
// nothing of the link is touched after the grid's call then.

void TAxisGridDataLinkVz::ActiveChanged() {
    DropStaleHint();
    // The shared flag outlives the link, so it can still be read after the grid's call has
    // destroyed this object.
    const std::shared_ptr<bool> alive = AliveFlag();
    FGrid->DataLinkActiveChanged(Active());
    if (!*alive) return;
    FModified = false;
    TakeBookmark();
}

void TAxisGridDataLinkVz::CheckBrowseMode() {
    TDataSet* ds = DataSet();
    FLastDataSetState = ds ? ds->State() : dsInactive;
}

void TAxisGridDataLinkVz::DataSetChanged() {
    DropStaleHint();
    const std::shared_ptr<bool> alive = AliveFlag();
    FGrid->DataLinkDataChanged();
    if (!*alive) return;
    // The null field stands for the whole record. The flag is tested again after this call because
    // either call may free the link.
    FGrid->DataLinkRecordChanged(nullptr);
    if (!*alive) return;
    FModified = false;
    TakeBookmark();
}

void TAxisGridDataLinkVz::DataSetScrolled(int Distance) {
    DropStaleHint();
    const std::shared_ptr<bool> alive = AliveFlag();
    FGrid->DataLinkScrolled(Distance);
    if (!*alive) return;
    FGrid->DataLinkRecordChanged(nullptr);
    if (!*alive) return;
    TakeBookmark();
}

void TAxisGridDataLinkVz::EditingChanged() {
    TDataSet* ds = DataSet();
    // Only a return to browsing drops the pending mark; entering edit or insert keeps it. It is
    // cleared before the grid is told, so the grid already sees the new state and nothing of the
    // link is touched afterwards.
    if (ds && ds->State() == dsBrowse) FModified = false;
    FGrid->DataLinkEditingChanged();
}

void TAxisGridDataLinkVz::FocusControl(TField** Field) {
    if (!Field || !*Field) return;
    // Clearing the caller's pointer reports that the request has been taken.
    if (FGrid->DataLinkFocusControl(*Field)) *Field = nullptr;
}

// A new layout changes no value: text typed and not yet written stays pending.
void TAxisGridDataLinkVz::LayoutChanged() {
    DropStaleHint();
    FGrid->DataLinkLayoutChanged();
}

void TAxisGridDataLinkVz::DropStaleHint() {
    TControl* shown = ShowingHintControl();
    // The owner is known only by its interface, hence the cast; an owner that is no control gives
    // null and cancels nothing.
    if (shown && shown == dynamic_cast<TControl*>(FGrid)) CancelHint();
}

void TAxisGridDataLinkVz::RecordChanged(TField* Field) {
    DropStaleHint();
    const std::shared_ptr<bool> alive = AliveFlag();
    FGrid->DataLinkRecordChanged(Field);
    if (!*alive) return;
    FModified = false;
}

void TAxisGridDataLinkVz::UpdateData() {
    // The write can lead back here through the data set, and the guard turns such a nested call
    // into nothing.
    if (FInUpdateData || !Active()) return;
    // A handler the grid's write reaches may free the grid, and this link with it.
    const std::shared_ptr<bool> alive = AliveFlag();
    FInUpdateData = true;
    try {
        if (FModified) FGrid->DataLinkUpdateData();
    } catch (...) {
        // After a failure FModified stays set, so the value is still pending for another attempt;
        // only the guard is released, and only if the link still exists.
        if (*alive) FInUpdateData = false;
        throw;
    }
    if (!*alive) return;
    FModified = false;
    FInUpdateData = false;
}

// Out of line: each class's vtable and typeinfo have their home in this library.
IAxisGridLinkOwnerVz::~IAxisGridLinkOwnerVz() = default;

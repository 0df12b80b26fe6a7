/*
 * Installs the reader through which a lookup sees another row of an in-memory table, and keeps a
 * grid column's lookup texts by view row so that painting need not repeat each lookup. DisplayText
 * goes through CachedText when the grid reads an in-memory table and the data set is browsing;
 * otherwise the text is worked out afresh. A row event adjusts a single entry, while a wider
 * change sets FOutOfDate, and the next read then starts a new vector. Entries are found by
 * position alone, so row events have to arrive in the order in which they happened.
 */
#include "grid/dbgrid/lookuprowreadervz.h"

#include "grid/axis/lookupdatavz.h"
#include "grid/base/specrowvz.h"
#include "grid/dbgrid/dbgridvz.h"
#include "grid/memtable/memtablevz.h"
#include "platform/db/db.h"
#include "platform/db/fields.h"

#include <algorithm>

void RegisterLookupRowReaderVz() {
    LookupInstantRowReader() = [](TDataSet* DataSet, int Row, const std::function<void()>& Read) {
        auto* table = dynamic_cast<IMemTableVz*>(DataSet);
        // The false answer comes before Read is called, so the caller can tell that nothing was
        // read.
        if (!table) return false;
        table->InstantReadEnter(Row);
        try {
            Read();
        } catch (...) {
            // Enter and Leave must stay paired when Read throws too, or the table would stay on
            // Row for whoever reads it next.
            table->InstantReadLeave();
            throw;
        }
        table->InstantReadLeave();
        return true;
    };
}

// ---- a grid column's lookup texts kept per row ---------------------------------------------------

TDBGridColumnLookupDataVz::TDBGridColumnLookupDataVz(TColumnVz* AColumn) : TDBLookupDataVz(AColumn), FColumn(AColumn) {}

bool TDBGridColumnLookupDataVz::LookupValuesCached() const {
    TCustomDBGridVz* g = FColumn ? FColumn->Grid() : nullptr;
    return g && g->MemTableInt() && LookupActive();
}

std::vector<Variant>& TDBGridColumnLookupDataVz::LookupValues() {
    TakeOutOfDate();
    return FLookupValues;
}

void TDBGridColumnLookupDataVz::TakeOutOfDate() {
    if (!FOutOfDate) return;
    // While the flag is set, LookupValuesChanged returns at once; clearing it here lets the next
    // change mark the texts and repaint again.
    FOutOfDate = false;
    TCustomDBGridVz* g = FColumn ? FColumn->Grid() : nullptr;
    IMemTableVz* table = g ? g->MemTableInt() : nullptr;
    // The count is held at 0 or above before the cast, since a negative number would turn into a
    // huge size.
    if (table && LookupActive() && g->DataLink() && g->DataLink()->Active())
        FLookupValues.assign(static_cast<std::size_t>(std::max(0, table->InstantReadRowCount())), Variant());
    else
        FLookupValues.clear();
}

void TDBGridColumnLookupDataVz::UpdateLookupValuesCache(int RecordIndex, TLookupValuesChangeVz ChangeKind) {
    if (ChangeKind == lvcResetVz) {
        LookupValuesChanged();
        return;
    }
    // Texts out of date start over with the view as it is when they are read.
    if (FOutOfDate || FLookupValues.empty()) return;
    const int n = static_cast<int>(FLookupValues.size());
    switch (ChangeKind) {
    case lvcInsertedVz:
        // An insert may also append: with 3 entries index 3 is valid, while 4 clears them all.
        // Change and delete need an existing entry, so there 3 is already out of range. A cleared
        // vector is filled with empty places again by CachedText.
        if (RecordIndex >= 0 && RecordIndex <= n) FLookupValues.insert(FLookupValues.begin() + RecordIndex, Variant());
        else FLookupValues.clear();
        break;
    case lvcChangedVz:
        if (RecordIndex >= 0 && RecordIndex < n) FLookupValues[static_cast<std::size_t>(RecordIndex)] = Variant();
        else FLookupValues.clear();
        break;
    case lvcDeletedVz:
        if (RecordIndex >= 0 && RecordIndex < n) FLookupValues.erase(FLookupValues.begin() + RecordIndex);
        else FLookupValues.clear();
        break;
    case lvcResetVz: break;
    }
}

void TDBGridColumnLookupDataVz::MoveLookupValue(int FromIndex, int ToIndex) {
    if (FOutOfDate) return;
    const int n = static_cast<int>(FLookupValues.size());
    if (FromIndex < 0 || ToIndex < 0 || FromIndex >= n || ToIndex >= n) {
        FLookupValues.clear();
        return;
    }
    // The value is copied out before the erase destroys its place. ToIndex counts in the finished
    // order: moving 0 to 2 in A B C D leaves B C D, then gives B C A D.
    Variant v = FLookupValues[static_cast<std::size_t>(FromIndex)];
    FLookupValues.erase(FLookupValues.begin() + FromIndex);
    FLookupValues.insert(FLookupValues.begin() + ToIndex, v);
}

void TDBGridColumnLookupDataVz::RefreshLookupData() {
    RefreshLookupListCache();
    LookupValuesChanged();
}

String TDBGridColumnLookupDataVz::CachedText(int Row, int RowCount, const std::function<String()>& Read) {
    TakeOutOfDate();
    // A different row count means that the positions can no longer be matched to rows, so every
    // text is dropped rather than shown for the wrong row. Row must lie in 0..RowCount-1, which
    // DisplayText checks before it calls.
    if (static_cast<int>(FLookupValues.size()) != RowCount) FLookupValues.assign(static_cast<std::size_t>(RowCount), Variant());
    Variant& v = FLookupValues[static_cast<std::size_t>(Row)];
    // Only an unassigned entry is read; an empty text counts as kept, so a row without a text is
    // not looked up at each paint.
    if (VarIsEmpty(v)) v = Variant(Read());
    return v.AsString();
}

void TDBGridColumnLookupDataVz::UpdateListFields() {
    TDBLookupDataVz::UpdateListFields();
    LookupValuesChanged();
}

void TDBGridColumnLookupDataVz::ListDataChanged() {
    TDBLookupDataVz::ListDataChanged();
    LookupValuesChanged();
}

void TDBGridColumnLookupDataVz::LookupValuesChanged() {
    // A run of changes between two reads asks for one repaint only.
    if (FOutOfDate) return;
    FOutOfDate = true;
    if (TCustomDBGridVz* g = FColumn ? FColumn->Grid() : nullptr)
        if (g->HandleAllocated()) g->Invalidate();
}

void TCustomDBGridVz::AxisBarLookupChanged(TAxisBarVz* Bar) {
    TCustomDBAxisGridVz::AxisBarLookupChanged(Bar);
    auto* column = dynamic_cast<TColumnVz*>(Bar);
    if (auto* lookup = column ? dynamic_cast<TDBGridColumnLookupDataVz*>(column->LookupParams()) : nullptr)
        lookup->LookupValuesChanged();
    // Needed besides the call above, which does nothing for another kind of lookup or for texts
    // already out of date.
    if (HandleAllocated()) Invalidate();
}

// ---- the column's text through the kept texts ---------------------------------------------------

TDBLookupDataVz* TColumnVz::CreateLookupParams() { return New<TDBGridColumnLookupDataVz>(this); }

// The special row's text stands in only when the ordinary text is empty and the lookup value is
// null or unassigned. A real value that merely yields no text stays blank.
String TColumnVz::LookupDisplayText() {
    const String text = TBaseColumnVz::DisplayText();
    TSpecRowVz* spec = DropDownSpecRow();
    TDBLookupDataVz* lookup = LookupParams();
    if (!spec || !spec->Visible() || !spec->ShowIfNotInKeyList() || !lookup || !lookup->LookupActive() ||
        !text.isEmpty())
        return text;
    const Variant v = lookup->GetLookupValue();
    return VarIsNull(v) || VarIsEmpty(v) ? spec->GetCellText(0) : text;
}

TAlignment TColumnVz::DefaultAlignment() {
    if (TDBLookupDataVz* lookup = LookupParams(); lookup && lookup->LookupActive())
        if (TField* display = lookup->LookupDisplayField()) return display->Alignment();
    return TBaseColumnVz::DefaultAlignment();
}

void TColumnVz::DropDownSpecRowChanged(TObject* Sender) {
    TBaseColumnVz::DropDownSpecRowChanged(Sender);
    // Kept texts may have come from the special row's cell, so they are dropped with it. The index
    // -1 is not looked at for a reset.
    if (auto* lookup = dynamic_cast<TDBGridColumnLookupDataVz*>(LookupParams()))
        lookup->UpdateLookupValuesCache(-1, lvcResetVz);
}

String TColumnVz::DisplayText() {
    auto* lookup = dynamic_cast<TDBGridColumnLookupDataVz*>(LookupParams());
    if (!lookup || !lookup->LookupActive()) return TBaseColumnVz::DisplayText();
    if (!lookup->LookupValuesCached()) return LookupDisplayText();
    // LookupValuesCached has already established that the grid and its in-memory table exist; only
    // the data link still needs a test.
    TCustomDBGridVz* g = Grid();
    TDataSet* ds = g->DataLink() ? g->DataLink()->DataSet() : nullptr;
    // A record being edited is read as it stands.
    if (!ds || ds->State() != dsBrowse) return LookupDisplayText();
    IMemTableVz* table = g->MemTableInt();
    const int rows = table->InstantReadRowCount();
    const int row = table->InstantReadViewRow();
    // A view row outside the table's rows has no entry, so its text is worked out without touching
    // the cache.
    if (row < 0 || row >= rows) return LookupDisplayText();
    return lookup->CachedText(row, rows, [this] { return LookupDisplayText(); });
}

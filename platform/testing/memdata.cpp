/*
 * Keeps a table in memory and shows it through a filtered and sorted view. FRows owns the rows in
 * table order, FView points at those the filter accepts, and FRecordPos is an index into FView.
 * Buffers and bookmarks refer to a row by its id, so they still find it after its position
 * changes. Edits stay in the record buffer until InternalPost copies them to the table. Once rows,
 * sorting or an active filter change in an open dataset, the view is rebuilt and the cursor placed
 * again.
 */
#include "platform/testing/memdata.h"

#include <algorithm>
#include <cstring>

TTestTableDataSet::TTestTableDataSet(TComponent* AOwner) : TDataSet(AOwner) {}

TTestTableDataSet::~TTestTableDataSet() = default;

void TTestTableDataSet::BeforeDestruction() {
    // Goes first, so that buffers it releases through FreeRecordBuffer leave FAllocated; the loop
    // then deletes only what remains.
    inherited::BeforeDestruction();
    for (TRecBuf* b : FAllocated) delete b;
    FAllocated.clear();
}

void TTestTableDataSet::CreateDataSet() {
    CheckInactive();
    // Without definitions the structure is taken from the fields themselves. Calculated and lookup
    // fields are passed over, since they have no column in a row.
    if (FieldDefs()->Count() == 0) {
        for (TField* f : *Fields())
            if (f->FieldKind() == fkData || f->FieldKind() == fkInternalCalc) {
                FieldDefs()->Add(f->FieldName(), f->DataType(), f->Size(), f->Required());
                if (f->FieldKind() == fkInternalCalc) FieldDefs()->Items(FieldDefs()->Count() - 1)->SetInternalCalcField(true);
            }
    }
    if (FieldDefs()->Count() == 0) DatabaseError(QString::fromLatin1(DbConsts::SNoFieldsDefined), this);
    // Old rows are dropped, but FNextId is not reset, so a bookmark from the earlier contents does
    // not match a new row.
    FRows.clear();
    FTableCreated = true;
    Open();
}

void TTestTableDataSet::EmptyTable() {
    if (Active()) CheckBrowseMode();
    FRows.clear();
    if (Active()) {
        // FView still points at the rows just destroyed, so it must be rebuilt before First reads
        // through it.
        RebuildView();
        First();
    }
}

void TTestTableDataSet::SetReadOnly(bool Value) {
    if (FReadOnly == Value) return;
    FReadOnly = Value;
    DataEvent(deDataSetChange, 0);
}

// ---- buffers -----------------------------------------------------------------------------------

TRecordBuffer TTestTableDataSet::AllocRecordBuffer() {
    // Values has a slot for each field definition, found by field number less one; Calc has a slot
    // for each field, found by its Index. FDataFieldCount is set in InternalOpen, so a buffer
    // allocated earlier would get the wrong size.
    auto* b = new TRecBuf;
    b->Values.assign(FDataFieldCount, Null());
    b->Calc.assign(FieldCount(), Null());
    FAllocated.push_back(b);
    return reinterpret_cast<TRecordBuffer>(b);
}

void TTestTableDataSet::FreeRecordBuffer(TRecordBuffer& Buffer) {
    TRecBuf* b = Buf(Buffer);
    FAllocated.erase(std::remove(FAllocated.begin(), FAllocated.end(), b), FAllocated.end());
    delete b;
    Buffer = 0;
}

TTestTableDataSet::TRow* TTestTableDataSet::FindRow(int Id) const {
    // The returned pointer stays good when FRows grows or shifts, because the vector moves only
    // the owning pointers; it ends when the row is erased.
    for (auto& r : FRows)
        if (r->Id == Id) return r.get();
    return nullptr;
}

int TTestTableDataSet::ViewIndexOf(int Id) const {
    // A row that exists but is hidden by the filter also gives -1.
    for (size_t i = 0; i < FView.size(); ++i)
        if (FView[i]->Id == Id) return static_cast<int>(i);
    return -1;
}

void TTestTableDataSet::FillBuffer(TRecBuf* B, int ViewIndex) {
    TRow* row = FView[ViewIndex];
    B->RowId = row->Id;
    B->Flag = bfCurrent;
    B->RecNo = ViewIndex + 1;
    // A copy, so that editing the buffer leaves the stored row alone. The resize gives Null to
    // columns the row does not have.
    B->Values = row->Values;
    B->Values.resize(FDataFieldCount, Null());
    B->Calc.assign(FieldCount(), Null());
    // Comes last, as calculations read the values copied above.
    GetCalcFields(reinterpret_cast<TRecordBuffer>(B));
}

TGetResult TTestTableDataSet::GetRecord(TRecordBuffer Buffer, TGetMode GetMode, bool DoCheck) {
    const int count = static_cast<int>(FView.size());
    TGetResult r = grOK;
    switch (GetMode) {
        case gmCurrent:
            if (FRecordPos < 0 || FRecordPos >= count) r = grError;
            break;
        case gmNext:
            if (FRecordPos < count - 1)
                ++FRecordPos;
            else {
                // Parked one past the last row, so a further gmNext reports the end again and
                // gmPrior can step back onto the last row.
                FRecordPos = count;
                r = grEOF;
            }
            break;
        case gmPrior:
            // With 3 rows, position 3 steps back to 2, position 7 also lands on 2, and position 0
            // moves to -1 and reports the beginning.
            if (FRecordPos > 0 && FRecordPos <= count)
                --FRecordPos;
            else if (FRecordPos > count)
                FRecordPos = count - 1;
            else {
                FRecordPos = -1;
                r = grBOF;
            }
            break;
    }
    if (r == grOK) FillBuffer(Buf(Buffer), FRecordPos);
    if (r == grError && DoCheck) DatabaseError(QString::fromLatin1(DbConsts::SNoDataFound), this);
    return r;
}

void TTestTableDataSet::GetBookmarkData(TRecordBuffer Buffer, TBookmark& Data) {
    // The bookmark holds the row's id, not its position, so it survives sorting, filtering and
    // inserts before it.
    int id = Buf(Buffer)->RowId;
    Data.resize(sizeof(int));
    std::memcpy(Data.data(), &id, sizeof(int));
}

void TTestTableDataSet::SetBookmarkData(TRecordBuffer Buffer, const TBookmark& Data) {
    int id = -1;
    if (Data.size() == sizeof(int)) std::memcpy(&id, Data.data(), sizeof(int));
    // Data of another size gives -1, the id InternalInitRecord uses for a record not yet in the
    // table.
    Buf(Buffer)->RowId = id;
}

TBookmarkFlag TTestTableDataSet::GetBookmarkFlag(TRecordBuffer Buffer) { return Buf(Buffer)->Flag; }
void TTestTableDataSet::SetBookmarkFlag(TRecordBuffer Buffer, TBookmarkFlag Value) { Buf(Buffer)->Flag = Value; }

void TTestTableDataSet::InternalFirst() { FRecordPos = -1; }
void TTestTableDataSet::InternalLast() { FRecordPos = static_cast<int>(FView.size()); }

void TTestTableDataSet::InternalGotoBookmark(const TBookmark& Bookmark) {
    int id = -1;
    if (Bookmark.size() == sizeof(int)) std::memcpy(&id, Bookmark.data(), sizeof(int));
    int i = ViewIndexOf(id);
    // Raised before FRecordPos is touched, so a failed jump leaves the cursor in place.
    if (i < 0) DatabaseError(QString::fromLatin1(DbConsts::SRecordNotFound), this);
    FRecordPos = i;
}

void TTestTableDataSet::InternalSetToRecord(TRecordBuffer Buffer) {
    TBookmark bm;
    GetBookmarkData(Buffer, bm);
    InternalGotoBookmark(bm);
}

bool TTestTableDataSet::BookmarkValid(const TBookmark& Bookmark) {
    if (Bookmark.size() != sizeof(int) || !FCursorOpen) return false;
    int id;
    std::memcpy(&id, Bookmark.data(), sizeof(int));
    // A row the current filter hides counts as invalid, in line with InternalGotoBookmark, which
    // could not reach it.
    return ViewIndexOf(id) >= 0;
}

int TTestTableDataSet::CompareBookmarks(const TBookmark& Bookmark1, const TBookmark& Bookmark2) {
    if (Bookmark1.empty() || Bookmark2.empty()) return inherited::CompareBookmarks(Bookmark1, Bookmark2);
    int a = -1, b = -1;
    std::memcpy(&a, Bookmark1.data(), sizeof(int));
    std::memcpy(&b, Bookmark2.data(), sizeof(int));
    // By position in the table.
    auto pos = [this](int id) {
        for (size_t i = 0; i < FRows.size(); ++i)
            if (FRows[i]->Id == id) return static_cast<int>(i);
        return -1;
    };
    // An id no longer in the table gets -1 and so comes before the stored rows; two such ids
    // compare as equal.
    int pa = pos(a), pb = pos(b);
    return pa < pb ? -1 : pa > pb ? 1 : 0;
}

// ---- open and close ----------------------------------------------------------------------------

void TTestTableDataSet::InternalInitFieldDefs() {
    // The definitions are the table's structure: nothing to read from elsewhere.
    FieldDefs()->SetUpdated(true);
}

void TTestTableDataSet::InternalOpen() {
    if (!FTableCreated) {
        if (FieldDefs()->Count() == 0) DatabaseError(QString::fromLatin1(DbConsts::SNoFieldsDefined), this);
        FTableCreated = true;
    }
    InternalInitFieldDefs();
    if (DefaultFields()) CreateFields();
    BindFields(true);
    // Must be known before RebuildView, since RecordAccepted sizes its buffer by it.
    FDataFieldCount = FieldDefs()->Count();
    SetBookmarkSize(sizeof(int));
    // Set before the two calls below: with the cursor marked closed, ParseFilter would build no
    // expression and RebuildView would leave the view empty.
    FCursorOpen = true;
    ParseFilter();
    RebuildView();
    FRecordPos = -1;
}

void TTestTableDataSet::InternalClose() {
    FCursorOpen = false;
    // Only the view and the parsed filter go; FRows is kept, so opening again shows the same rows.
    FFilterExpr.reset();
    FView.clear();
    BindFields(false);
    if (DefaultFields()) DestroyFields();
}

void TTestTableDataSet::InternalHandleException() {}

// ---- filtering ---------------------------------------------------------------------------------

void TTestTableDataSet::ParseFilter() {
    // An expression exists only while the cursor is open, filtering is on and the text is not
    // blank. Dropping the old one first means a text that fails to parse leaves none behind.
    FFilterExpr.reset();
    if (FCursorOpen && FFiltered && !Trim(FFilterText).isEmpty())
        FFilterExpr = std::make_unique<TFilterExpr>(this, FFilterText, FFilterOptions);
}

bool TTestTableDataSet::RecordAccepted(TRow* Row) {
    if (!FFiltered || (!FFilterExpr && !FOnFilterRecord)) return true;
    // The temporary buffer shows the record while the filter reads its fields.
    TRecBuf* b = Buf(TempBuffer());
    b->RowId = Row->Id;
    b->Flag = bfCurrent;
    b->Values = Row->Values;
    b->Values.resize(FDataFieldCount, Null());
    b->Calc.assign(FieldCount(), Null());
    // In this state ActiveRecBuf answers with the temporary buffer, so the expression and the
    // handler read this row through the ordinary fields.
    TDataSetState old = SetTempState(dsFilter);
    bool accept = true;
    try {
        // Calculated fields of the record first, so the filter can read them.
        GetCalcFields(TempBuffer());
        if (FFilterExpr) accept = FFilterExpr->Accept();
        // The handler runs after the expression and is handed its answer as the starting value.
        if (FOnFilterRecord) FOnFilterRecord(this, accept);
    } catch (...) {
        // The state must go back on failure too, or later field reads would still go to the
        // temporary buffer.
        RestoreState(old);
        throw;
    }
    RestoreState(old);
    return accept;
}

void TTestTableDataSet::RebuildView() {
    // The view holds plain pointers into FRows, so this has to run after rows are erased and
    // before the view is used again.
    FView.clear();
    if (!FCursorOpen) return;
    for (auto& r : FRows)
        if (RecordAccepted(r.get())) FView.push_back(r.get());
    if (FSortField.isEmpty()) return;
    const int Def = FieldDefs()->IndexOf(FSortField);
    // An unknown sort field leaves the view in table order.
    if (Def < 0) return;
    const size_t i = static_cast<size_t>(Def);
    const Variant None = Null();
    std::stable_sort(FView.begin(), FView.end(), [&](const TRow* a, const TRow* b) {
        const Variant& va = i < a->Values.size() ? a->Values[i] : None;
        const Variant& vb = i < b->Values.size() ? b->Values[i] : None;
        // Descending order swaps the operands instead of reversing the result, so with the stable
        // sort rows of equal value keep their table order in both directions.
        return FSortDescending ? vb < va : va < vb;
    });
}

void TTestTableDataSet::SetSortField(const String& FieldName, bool Descending) {
    if (!Active()) {
        FSortField = FieldName;
        FSortDescending = Descending;
        return;
    }
    CheckBrowseMode();
    // The id is remembered because the position will not hold: a row at index 0 may be at index 4
    // after sorting. An empty dataset gives -1, which ends in First below.
    const int Id = IsEmpty() ? -1 : Buf(ActiveBuffer())->RowId;
    FSortField = FieldName;
    FSortDescending = Descending;
    RebuildView();
    const int vi = ViewIndexOf(Id);
    if (vi < 0) {
        First();
        return;
    }
    FRecordPos = vi;
    Resync({});
}

void TTestTableDataSet::RefreshView() {
    // Parsed before the rebuild, which tests each row with the new expression.
    ParseFilter();
    RebuildView();
    if (Active()) First();
}

void TTestTableDataSet::SetFilterText(const String& Value) {
    if (Value == FFilterText) return;
    if (Active() && FFiltered) {
        CheckBrowseMode();
        // Parse first: a bad text leaves the filter as it was.
        auto expr = Trim(Value).isEmpty() ? nullptr : std::make_unique<TFilterExpr>(this, Value, FFilterOptions);
        FFilterText = Value;
        FFilterExpr = std::move(expr);
        RebuildView();
        First();
    } else {
        // Just stored here; a mistake in the text shows up when filtering starts on an open
        // dataset or a filtered one is opened.
        FFilterText = Value;
    }
}

void TTestTableDataSet::SetFiltered(bool Value) {
    if (Active()) {
        CheckBrowseMode();
        if (FFiltered == Value) return;
        FFiltered = Value;
        RefreshView();
    } else {
        FFiltered = Value;
    }
}

void TTestTableDataSet::SetOnFilterRecord(const TFilterRecordEvent& Value) {
    if (Active()) {
        CheckBrowseMode();
        FOnFilterRecord = Value;
        // With filtering off the handler has no say in the view, so nothing needs rebuilding.
        if (FFiltered) RefreshView();
    } else {
        FOnFilterRecord = Value;
    }
}

void TTestTableDataSet::SetFilterOptions(TFilterOptions Value) {
    if (Value == FFilterOptions) return;
    if (Active()) CheckBrowseMode();
    FFilterOptions = Value;
    // Options are handed to the expression when it is built, so a change takes effect only through
    // the new parse in RefreshView.
    if (Active() && FFiltered) RefreshView();
}

// ---- counts and positions ----------------------------------------------------------------------

int TTestTableDataSet::GetRecordCount() {
    CheckActive();
    // Counts the rows the filter lets through, not the whole table.
    return static_cast<int>(FView.size());
}

int TTestTableDataSet::GetRecNo() {
    CheckActive();
    UpdateCursorPos();
    TRecordBuffer b = ActiveBuffer();
    if (FRecordCount == 0 || !b) return -1;
    if (FState == dsInsert) return -1;
    // Counted from 1; an id that is not in the view gives -1 + 1 = 0.
    return ViewIndexOf(Buf(b)->RowId) + 1;
}

void TTestTableDataSet::SetRecNoValue(int Value) {
    CheckBrowseMode();
    // A number out of range is ignored before any scroll event fires. Record 1 is position 0.
    if (Value <= 0 || Value > static_cast<int>(FView.size())) return;
    DoBeforeScroll();
    FRecordPos = Value - 1;
    Resync({rmCenter});
    DoAfterScroll();
}

// ---- field data --------------------------------------------------------------------------------

TTestTableDataSet::TRecBuf* TTestTableDataSet::ActiveRecBuf() {
    // The state decides whose values the fields see; GetFieldData and SetFieldData both go through
    // this choice, and a null answer means there is no record to read or write.
    switch (FState) {
        case dsBrowse:
        case dsBlockRead:
            return IsEmpty() ? nullptr : Buf(ActiveBuffer());
        case dsEdit:
        case dsInsert:
        case dsNewValue:
            return Buf(ActiveBuffer());
        case dsCalcFields:
            return Buf(CalcBuffer());
        case dsFilter:
            return Buf(TempBuffer());
        case dsOldValue:
        case dsCurValue: {
            // The stored record of the active buffer.
            if (IsEmpty()) return nullptr;
            TRecBuf* a = Buf(ActiveBuffer());
            // Only a buffer flagged as filled from a stored row has old values to show.
            if (a->Flag != bfCurrent) return nullptr;
            TRow* row = FindRow(a->RowId);
            if (!row) return nullptr;
            // The stored values go into the temporary buffer, overwriting what it held, so the
            // edited values in the active buffer stay untouched.
            TRecBuf* t = Buf(TempBuffer());
            t->RowId = row->Id;
            t->Values = row->Values;
            t->Values.resize(FDataFieldCount, Null());
            // Calculated values are not kept in the row, so the active buffer's are used.
            t->Calc = a->Calc;
            return t;
        }
        default:
            return nullptr;
    }
}

bool TTestTableDataSet::GetFieldData(TField* Field, Variant& Value) {
    TRecBuf* b = ActiveRecBuf();
    if (!b) return false;
    // Field number 3 reads Values[2]. Fields without a positive number are found in Calc by their
    // Index, and a slot past the end reads as Null.
    if (Field->FieldNo() > 0) {
        size_t i = static_cast<size_t>(Field->FieldNo() - 1);
        Value = i < b->Values.size() ? b->Values[i] : Null();
    } else {
        size_t i = static_cast<size_t>(Field->Index());
        Value = i < b->Calc.size() ? b->Calc[i] : Null();
    }
    return !VarIsNull(Value) && !VarIsEmpty(Value);
}

void TTestTableDataSet::SetFieldData(TField* Field, const Variant& Value) {
    // Data fields are written in the editing states and the calculation states of internal
    // calculated fields; calculated and lookup fields wherever there is a buffer.
    const bool dataField = Field->FieldKind() == fkData || Field->FieldKind() == fkInternalCalc;
    if (dataField && (!dsWriteModes.Contains(FState) || (FState == dsCalcFields && Field->FieldKind() == fkData)))
        DatabaseError(QString::fromLatin1(DbConsts::SNotEditing), this);
    if (Field->ReadOnly() && dataField && FState != dsSetKey && FState != dsFilter)
        DatabaseErrorFmt(QString::fromLatin1(DbConsts::SFieldReadOnly), {Field->DisplayName()}, this);
    TRecBuf* b = ActiveRecBuf();
    if (!b) return;
    // Runs before the write, so a rejected value leaves the buffer unchanged.
    Field->Validate(Value);
    if (Field->FieldNo() > 0) {
        size_t i = static_cast<size_t>(Field->FieldNo() - 1);
        if (i >= b->Values.size()) b->Values.resize(i + 1, Null());
        b->Values[i] = Value;
    } else {
        size_t i = static_cast<size_t>(Field->Index());
        if (i >= b->Calc.size()) b->Calc.resize(i + 1, Null());
        b->Calc[i] = Value;
    }
    // Values set while calculating or filtering are part of preparing a record, so they are not
    // announced as field changes.
    if (FState != dsCalcFields && FState != dsFilter && FState != dsNewValue && FState != dsInternalCalc)
        DataEvent(deFieldChange, reinterpret_cast<NativeInt>(Field));
}

void TTestTableDataSet::ClearCalcFields(TRecordBuffer Buffer) {
    TRecBuf* b = Buf(Buffer);
    // Values is left alone, so internal calculated fields, which have a column there, keep what
    // they hold.
    b->Calc.assign(FieldCount(), Null());
}

// ---- editing -----------------------------------------------------------------------------------

void TTestTableDataSet::InternalInitRecord(TRecordBuffer Buffer) {
    TRecBuf* b = Buf(Buffer);
    // Marks a record the table does not hold yet. Flag is not changed here, because InternalPost
    // reads it to tell an append from an insert.
    b->RowId = -1;
    b->RecNo = -1;
    b->Values.assign(FDataFieldCount, Null());
    b->Calc.assign(FieldCount(), Null());
}

void TTestTableDataSet::CopyToRow(TRecBuf* B, TRow* Row) {
    Row->Values = B->Values;
    Row->Values.resize(FDataFieldCount, Null());
}

void TTestTableDataSet::InternalAddRecord(TRecordBuffer Buffer, bool Append) {
    TRecBuf* b = Buf(Buffer);
    auto row = std::make_unique<TRow>();
    row->Id = FNextId++;
    CopyToRow(b, row.get());
    TRow* raw = row.get();
    // Inserted before the record the cursor is on (its table position), appended at the end.
    size_t at = FRows.size();
    // The view position has to be turned into a table position. With table A, B, C and view C, A,
    // a cursor at 0 means C, so the new row goes in at index 2.
    if (!Append && FRecordPos >= 0 && FRecordPos < static_cast<int>(FView.size())) {
        for (size_t i = 0; i < FRows.size(); ++i)
            if (FRows[i].get() == FView[FRecordPos]) {
                at = i;
                break;
            }
    }
    FRows.insert(FRows.begin() + static_cast<std::ptrdiff_t>(at), std::move(row));
    RebuildView();
    int vi = ViewIndexOf(raw->Id);
    // A record the filter does not accept leaves the cursor where it was.
    if (vi >= 0) FRecordPos = vi;
    else if (FRecordPos >= static_cast<int>(FView.size())) FRecordPos = static_cast<int>(FView.size()) - 1;
    // The buffer takes the new id, so a bookmark made from it finds the stored row.
    b->RowId = raw->Id;
}

void TTestTableDataSet::InternalPost() {
    // A failure here comes before the row is written, so the table stays as it was.
    inherited::InternalPost();  // Required fields
    TRecBuf* b = Buf(ActiveBuffer());
    if (FState == dsEdit) {
        TRow* row = FindRow(b->RowId);
        if (!row) DatabaseError(QString::fromLatin1(DbConsts::SRecordNotFound), this);
        CopyToRow(b, row);
        // The new values may move the row in the sort order or hide it. If hidden, the cursor
        // keeps its index unless the view became too short: index 3 in a view cut to 3 rows
        // becomes 2.
        RebuildView();
        int vi = ViewIndexOf(row->Id);
        if (vi >= 0) FRecordPos = vi;
        else if (FRecordPos >= static_cast<int>(FView.size())) FRecordPos = static_cast<int>(FView.size()) - 1;
    } else {
        // A buffer flagged bfEOF is appended; others go in before the cursor's row.
        InternalAddRecord(ActiveBuffer(), b->Flag == bfEOF);
    }
}

// Nothing to undo, since edits have not reached the table before posting.
void TTestTableDataSet::InternalCancel() {}

void TTestTableDataSet::InternalDelete() {
    TRecBuf* b = Buf(ActiveBuffer());
    // Looked up by id in the table itself, as a view index would not fit FRows under a filter or
    // sort.
    auto it = std::find_if(FRows.begin(), FRows.end(), [&](auto& r) { return r->Id == b->RowId; });
    if (it == FRows.end()) DatabaseError(QString::fromLatin1(DbConsts::SRecordNotFound), this);
    FRows.erase(it);
    RebuildView();
    // The index stays, so the following record moves into the gap. Deleting the last of 3 rows
    // takes the cursor from 2 to 1, and deleting the only row leaves -1.
    if (FRecordPos >= static_cast<int>(FView.size())) FRecordPos = static_cast<int>(FView.size()) - 1;
}

void TTestTableDataSet::InternalRefresh() {
    // Tests and sorts the rows again with the expression already parsed, which picks up a filter
    // handler whose answers have changed.
    RebuildView();
    if (FRecordPos >= static_cast<int>(FView.size())) FRecordPos = static_cast<int>(FView.size()) - 1;
}

// The in-memory table's views: instant reads of any row and the view events, the table viewed as
// a tree, and the detail records of a master.
#include "grid/memtable/memtablevz.h"

#include "grid/core/bmlistvz.h"
#include "grid/core/coretoolsvz.h"
#include "grid/core/valueutilsvz.h"
#include "grid/memtable/memtableimplvz.h"
#include "grid/memtable/memtableindexesvz.h"
#include "grid/memtable/recordsviewvz.h"
#include "platform/db/dbfilter.h"
#include "platform/rtl/apphooks.h"
#include "platform/rtl/filer.h"
#include "platform/rtl/streams.h"
#include "platform/rtl/sysutils.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace MemTableImplVz;

// ---- instant reads and view events --------------------------------------------------------------

int TCustomMemTableVz::GetInstantReadCurRow() {
    // Outside browse the stored number is answered as it stands: FollowEditedRow keeps it during
    // an edit, and an insert keeps the row it began on. In browse the cursor is placed first, and
    // if that fails with a database error the last known row is answered.
    if (Active() && BufferedRecordCount() > 0 && State() == dsBrowse) {
        try {
            UpdateCursorPos();
        } catch (const EDatabaseError&) {
        }
    }
    return FInstantReadCurRowNum;
}

// Takes the buffer released last, or allocates one when none is kept. MemRec and RecView are not
// reset here because InstantReadLeave has already cleared them.
TRecordBuffer TCustomMemTableVz::TakeInstantBuffer() {
    if (FInstantSpare.empty()) return AllocRecordBuffer();
    const TRecordBuffer h = FInstantSpare.back();
    FInstantSpare.pop_back();
    // A kept buffer is as AllocRecordBuffer leaves one (its values were left Null).
    TMTRecBuf* b = GetRecBuf(h);
    b->BookmarkData = {};
    b->BookmarkFlag = bfCurrent;
    b->RecordNumber = -2;
    b->UseMemRec = false;
    b->NeedUpdateCalcFields = false;
    // The table may have gained or lost fields since the buffer was kept. SetLength also sets the
    // values to Null.
    if (b->ValueCount() != FieldCount()) b->SetLength(FieldCount());
    return h;
}

void TCustomMemTableVz::DropInstantSpare() {
    for (TRecordBuffer h : FInstantSpare) FreeRecordBuffer(h);
    FInstantSpare.clear();
}

// Makes grid row RowNum the one the fields read: the pushed buffer is preferred by GetActiveRecBuf
// until InstantReadLeave pops it. Reads nest, and each needs its own leave, even for a row outside
// the view. If the calculation raises, the read has already been left.
void TCustomMemTableVz::InstantReadEnter(int RowNum) {
    TRecordBuffer h = TakeInstantBuffer();
    FInstantBuffers.push_back(h);
    TMTRecBuf* b = GetRecBuf(h);
    const TDataSetState st = State();
    // The row being typed is read from the active buffer, so that a grid shows the unsaved values
    // rather than the stored record.
    if ((st == dsEdit || st == dsInsert) && RowNum == FInstantReadCurRowNum) {
        TMTRecBuf* a = GetRecBuf(ActiveBuffer());
        b->BookmarkData = a->BookmarkData;
        b->BookmarkFlag = a->BookmarkFlag;
        b->RecordNumber = a->RecordNumber;
        b->RecView = a->RecView;
        b->MemRec = a->MemRec;
        b->Values = a->Values;
        b->UseMemRec = a->UseMemRec;
        b->NeedUpdateCalcFields = a->NeedUpdateCalcFields;
        // A record being inserted is not in the store yet, so the copy names no record and no
        // bookmark. InstantReadViewRow recognises it by the number -1.
        if (st == dsInsert) {
            b->RecordNumber = -1;
            b->RecView = nullptr;
            b->MemRec = nullptr;
            b->UseMemRec = false;
            b->BookmarkData = {};
        }
        return;
    }
    const int n = FRecordsView->ViewItemsCount();
    if (n > 0) {
        int row = RowNum;
        // The row being inserted takes a grid row that the view does not have, so grid rows below
        // it lie one lower in the view. With the insert at row 2, grid row 3 reads view row 2.
        if (st == dsInsert && FStateInsert && row > FInstantReadCurRowNum) --row;
        if (row >= 0 && row < n) {
            FillBufferFromRow(row, b);
            if (CalcFieldsCount() > 0) {
                TDataSetState old = SetTempState(dsCalcFields);
                RestoreState(old);
                CalculateEntered(h);
            }
            return;
        }
    }
    // Row outside the view, or an empty view: the read is entered all the same, over Null values
    // and no record.
    b->Clear();
    b->MemRec = nullptr;
    b->UseMemRec = false;
    b->RecordNumber = -1;
}

// Reads a given record, which need not have a row in the view. Item is set after the fill, because
// the fill clears the view item or takes the one standing at RowNum. With KeepOnRaise a failing
// calculation leaves the read entered, and the caller must leave it.
void TCustomMemTableVz::InstantReadEnter(TMemoryRecordVz* Rec, TMemRecViewVz* Item, int RowNum, bool KeepOnRaise) {
    TRecordBuffer h = TakeInstantBuffer();
    FInstantBuffers.push_back(h);
    TMTRecBuf* b = GetRecBuf(h);
    FillBufferFromRecord(Rec, RowNum, b);
    b->RecView = Item;
    if (CalcFieldsCount() == 0) return;
    if (KeepOnRaise) CalculateFields(h);
    else CalculateEntered(h);
}

void TCustomMemTableVz::CalculateEntered(TRecordBuffer Buffer) {
    // A calculation that raises leaves no read entered: the caller's read never began, and the
    // table's fields read the record they showed before. One that freed the table leaves
    // nothing to touch.
    TAlive alive(this);
    try {
        CalculateFields(Buffer);
    } catch (...) {
        if (alive) InstantReadLeave();
        throw;
    }
}

void TCustomMemTableVz::InstantReadLeave() {
    if (FInstantBuffers.empty()) {
        // InternalClose ends the reads still entered and counts them here, so their late leaves
        // use up the count quietly. A leave that matches no enter at all raises.
        if (FInstantReadsClosed == 0) throw Exception(L1(SNotInInstantRead));
        --FInstantReadsClosed;
        return;
    }
    TRecordBuffer h = FInstantBuffers.back();
    FInstantBuffers.pop_back();
    // Kept for the next read: it lets go of its record, and values a calculation or a write left
    // in it go back to Null.
    TMTRecBuf* b = GetRecBuf(h);
    b->MemRec = nullptr;
    b->RecView = nullptr;
    for (Variant& v : b->Values)
        if (v.VType() != varNull) v = Null();
    // Up to four buffers are kept, which spares shallow nesting an allocation per read; further
    // ones go back to the record buffer pool.
    if (FInstantSpare.size() < 4) FInstantSpare.push_back(h);
    else FreeRecordBuffer(h);
}

int TCustomMemTableVz::InstantReadViewRow() {
    if (FInstantBuffers.empty()) return GetInstantReadCurRow();
    const int r = GetRecBuf(FInstantBuffers.back())->RecordNumber;
    // The reverse of the shift in InstantReadEnter: with the insert at row 2, view row 1 stays
    // grid row 1 and view row 2 becomes grid row 3.
    if (State() == dsInsert && FStateInsert) {
        if (r == -1) return FInstantReadCurRowNum;
        return r >= FInstantReadCurRowNum ? r + 1 : r;
    }
    return r;
}

int TCustomMemTableVz::InstantReadRowCount() {
    const int n = RecordCount();
    return State() == dsInsert && FStateInsert ? n + 1 : n;
}

void TCustomMemTableVz::RegisterEventReceiver(TComponent* Receiver) {
    // Null and repeated registrations are ignored, so a receiver hears each event once. The free
    // notification lets Notification take a destroyed receiver off the list.
    if (!Receiver || std::find(FEventReceivers.begin(), FEventReceivers.end(), Receiver) != FEventReceivers.end()) return;
    FEventReceivers.push_back(Receiver);
    Receiver->FreeNotification(this);
}

// Answers the place the receiver had, or -1 when it was not registered. A receiver may call this
// while an event is being told, since MTViewDataEvent walks a copy of the list.
int TCustomMemTableVz::UnregisterEventReceiver(TComponent* Receiver) {
    auto it = std::find(FEventReceivers.begin(), FEventReceivers.end(), Receiver);
    if (it == FEventReceivers.end()) return -1;
    const int i = static_cast<int>(it - FEventReceivers.begin());
    FEventReceivers.erase(it);
    return i;
}

void TCustomMemTableVz::MTEnableControls(bool ForceUpdateState) {
    if (ControlsDisabled()) {
        // Told while controls are still disabled, the event is held, and DataEventHook passes it
        // on with the first data event after they are enabled.
        MTViewDataEvent(-1, mtViewDataChangedVz, -1);
        if (ForceUpdateState) DataEvent(deDisabledStateChange, 0);
    }
    EnableControls();
}

void TCustomMemTableVz::MTViewDataEvent(int RowNum, TMTViewEventTypeVz Event, int OldRowNum) {
    if (!Active() && State() != dsOpening) return;
    if (ControlsDisabled()) {
        // The first event is held as it came. A second one turns both into a single change of the
        // whole view, because row numbers of separate changes cannot be merged: row 3 inserted and
        // then row 5 deleted becomes one event with rows -1.
        if (FMTViewDataEventInactiveCount == 0) {
            FInactiveEventRowNum = RowNum;
            FInactiveEvent = Event;
            FInactiveEventOldRowNum = OldRowNum;
            FMTViewDataEventInactiveCount = 1;
        } else {
            FInactiveEventRowNum = -1;
            FInactiveEvent = mtViewDataChangedVz;
            FInactiveEventOldRowNum = -1;
            FMTViewDataEventInactiveCount = 2;
        }
        return;
    }
    FMTViewDataEventInactiveCount = 0;
    // A record that the post of an insert puts before the row being inserted moves that row down
    // before anyone reads the rows.
    if (FStateInsert && Event == mtRowInsertedVz && FStateInsertRowNum >= RowNum) {
        // With the insert at row 4 and a record arriving at row 2, or at row 4 itself, the insert
        // moves to row 5. Both numbers move together so that reads through the edit buffer still
        // find the typed row.
        if (State() == dsInsert && FInstantReadCurRowNum == FStateInsertRowNum) ++FInstantReadCurRowNum;
        ++FStateInsertRowNum;
    }
    // Every receiver hears the event; the first failure is raised after all of them.
    std::exception_ptr failure;
    // A receiver may register or unregister others, or free them, while it handles the event. The
    // loop therefore walks a copy and skips those no longer on the live list.
    const std::vector<TComponent*> receivers = FEventReceivers;
    for (TComponent* c : receivers) {
        if (std::find(FEventReceivers.begin(), FEventReceivers.end(), c) == FEventReceivers.end()) continue;
        if (auto* r = dynamic_cast<IMTEventReceiverVz*>(c)) {
            try {
                r->MTViewDataEvent(RowNum, Event, OldRowNum);
            } catch (...) {
                if (!failure) failure = std::current_exception();
            }
        }
    }
    if (failure) std::rethrow_exception(failure);
}

int TCustomMemTableVz::GridRowOfViewIndex(int Index) const {
    // Turns a view index into a grid row by counting the row being inserted: with the insert at
    // row 2, index 2 is shown at row 3.
    if (FStateInsert && Index >= FInstantReadCurRowNum) return Index + 1;
    return Index;
}

// While a record is edited the row read through the edit buffer is the edited record's own. The
// view may change under the edit (the post itself moves the record, takes it out of a filter or
// sorts it elsewhere) and its receivers read rows before the post is over: the row follows the
// record before they hear of it, and is none while the record is out of the view.
TMemoryRecordVz* TCustomMemTableVz::EditedRecord() {
    if (State() != dsEdit) return nullptr;
    TMTRecBuf* b = GetRecBuf(ActiveBuffer());
    return b ? b->MemRec : nullptr;
}

void TCustomMemTableVz::FollowEditedRow(TMemoryRecordVz* MemRec, int Index, TRecordsListNotification Action) {
    TMemoryRecordVz* edited = EditedRecord();
    if (!edited) return;
    int& row = FInstantReadCurRowNum;
    switch (Action) {
        // A record put at or above the edited row pushes it down: with the edit on row 5, an
        // addition at 5 makes it 6. A row of -1 stays -1 until the edited record itself comes back
        // and brings its index.
        case rlnRecAddedVz:
            if (MemRec == edited) row = Index;
            else if (row >= 0 && Index <= row) ++row;
            break;
        case rlnRecChangedVz:
            if (MemRec == edited) row = Index;
            break;
        // The edited record leaving the view sets the row to -1. Another one going from above it
        // pulls it up: with the edit on row 5, a deletion at 4 makes it 4.
        case rlnRecDeletedVz:
            if (MemRec == edited) row = -1;
            else if (row >= 0 && Index < row) --row;
            break;
        // After a change of the whole list there is no single index to count from, so the record
        // is looked up again.
        case rlnListChangedVz: row = FRecordsView->IndexOfLiveRec(edited); break;
        default: break;
    }
}

void TCustomMemTableVz::ViewDataEvent(TMemoryRecordVz* MemRec, int Index, TRecordsListNotification Action) {
    // FActive is tested because OpenCursor sets it before the records are read, while
    // InternalClose clears it before the fields go.
    if (!FActive) return;
    FollowEditedRow(MemRec, Index, Action);
    switch (Action) {
        case rlnRecAddedVz: MTViewDataEvent(GridRowOfViewIndex(Index), mtRowInsertedVz, -1); break;
        case rlnRecChangedVz: MTViewDataEvent(GridRowOfViewIndex(Index), mtRowChangedVz, -1); break;
        case rlnRecDeletedVz: MTViewDataEvent(GridRowOfViewIndex(Index), mtRowDeletedVz, -1); break;
        case rlnListChangedVz:
            MTViewDataEvent(-1, mtViewDataChangedVz, -1);
            break;
        default: break;
    }
    // Inside a view update the change is only noted, and EndViewUpdate can resync once for the
    // whole batch. Outside one, the window is read again in browse alone, as doing so during an
    // edit would overwrite the typed values.
    if (FRecordsViewUpdating > 0) FRecordsViewUpdated = true;
    else if (State() == dsBrowse) ResyncView();
}

void TCustomMemTableVz::ViewRecordMoved(TMemoryRecordVz* Item, int OldIndex, int NewIndex) {
    if (!FActive) return;
    if (TMemoryRecordVz* edited = EditedRecord()) {
        int& row = FInstantReadCurRowNum;
        // The edited record takes its new place; another one crossing it shifts it by one. With
        // the edit on row 5, a move from 2 to 7 makes it 4, and a move from 8 to 3 makes it 6.
        if (Item == edited) row = NewIndex;
        else if (row >= 0 && OldIndex < row && NewIndex >= row) --row;
        else if (row >= 0 && OldIndex > row && NewIndex <= row) ++row;
    }
    // Held like any other row event while controls are disabled: a move left untold would leave
    // a grid showing the row at its old place.
    MTViewDataEvent(GridRowOfViewIndex(NewIndex), mtRowMovedVz, GridRowOfViewIndex(OldIndex));
}

void TCustomMemTableVz::DataEventHook(TDataEvent Event, NativeInt /*Info*/) {
    // A change of the field definitions marks them for storing. DriverStructChanged sends the same
    // event under its flag, so that a structure coming from the driver does not.
    if (Event == dePropertyChange && !FDriverStructChanging) FStoreDefs = true;
    // Before anyone hears of a new field order, the buffers hold their values in it.
    if (!Active()) FBufferFieldOrder.clear();
    else if (Event == deLayoutChange || Event == deFieldListChange || Event == deUpdateState) FollowFieldOrder();
    // Passes on the event held while controls were disabled. It is copied and the count cleared
    // before the call, since a receiver may disable controls again and cause another event to be
    // held.
    if (FMTViewDataEventInactiveCount > 0 && Active() && !ControlsDisabled()) {
        const int row = FInactiveEventRowNum, old = FInactiveEventOldRowNum;
        const TMTViewEventTypeVz ev = FInactiveEvent;
        FMTViewDataEventInactiveCount = 0;
        MTViewDataEvent(row, ev, old);
    }
    if (Event == deUpdateState) {
        // FStateInsert keeps the extra row from being announced again on later state updates of
        // the same insert.
        if (State() == dsInsert && !FStateInsert) {
            FStateInsert = true;
            const int row = FInstantReadCurRowNum;
            MTViewDataEvent(row, mtRowInsertedVz, -1);
            // Set only after the event is told: MTViewDataEvent shifts a known insert row when a
            // row arrives at or above it, and would otherwise shift this one on its own
            // announcement.
            FStateInsertRowNum = row;
        } else if (State() == dsBrowse && FStateInsert) {
            // Cleared before the event, so that GridRowOfViewIndex no longer counts the extra row
            // when receivers respond.
            FStateInsert = false;
            // The row shown for the new record goes; a tree may have placed the rows after it
            // elsewhere meanwhile, so a tree's grid reads them all again.
            if (FRecordsView->ViewAsTreeList()) MTViewDataEvent(-1, mtViewDataChangedVz, -1);
            else MTViewDataEvent(FStateInsertRowNum, mtRowDeletedVz, -1);
            FStateInsertRowNum = -1;
        }
    }
    const bool active = Active();
    // The first data event after opening tells receivers once that the whole view is new.
    if (active && !FOldActive) {
        FOldActive = true;
        MTViewDataEvent(-1, mtViewDataChangedVz, -1);
    }
    // Read again rather than taken from the local copy, because a receiver may have closed the
    // table during the event.
    FOldActive = Active();
}

// ---- tree mode ----------------------------------------------------------------------------------

bool TMemTableTreeListVz::Active() const {
    if (FMemTable->ComponentState().Contains(csLoading)) return FStreamedActive;
    return FMemTable->RecordsView()->ViewAsTreeList();
}

void TMemTableTreeListVz::SetActive(bool Value) {
    if (FMemTable->ComponentState().Contains(csLoading)) {
        // During loading the other settings may not have been read yet, so the value is only
        // remembered and Loaded applies it.
        FStreamedActive = Value;
        return;
    }
    if (Value == Active()) return;
    FMemTable->CheckNotSorting();
    // Row events raised while the tree is built are held until controls are enabled. The catch
    // enables them too, as the disable count must stay balanced.
    FMemTable->DisableControls();
    try {
        FMemTable->RecordsView()->SetViewAsTreeList(Value);
        FMemTable->AfterTreeChange();
    } catch (...) {
        FMemTable->EnableControls();
        throw;
    }
    FMemTable->EnableControls();
}

const String& TMemTableTreeListVz::KeyFieldName() const { return FMemTable->RecordsView()->TreeViewKeyFieldName(); }
void TMemTableTreeListVz::SetKeyFieldName(const String& Value) { FMemTable->RecordsView()->SetTreeViewKeyFieldName(Value); }
const String& TMemTableTreeListVz::RefParentFieldName() const { return FMemTable->RecordsView()->TreeViewRefParentFieldName(); }
void TMemTableTreeListVz::SetRefParentFieldName(const String& Value) {
    FMemTable->RecordsView()->SetTreeViewRefParentFieldName(Value);
}
bool TMemTableTreeListVz::DefaultNodeExpanded() const { return FMemTable->RecordsView()->DefaultNodeExpanded(); }
void TMemTableTreeListVz::SetDefaultNodeExpanded(bool Value) { FMemTable->RecordsView()->SetDefaultNodeExpanded(Value); }
bool TMemTableTreeListVz::DefaultNodeHasChildren() const { return FMemTable->RecordsView()->DefaultNodeHasChildren(); }
void TMemTableTreeListVz::SetDefaultNodeHasChildren(bool Value) { FMemTable->RecordsView()->SetDefaultNodeHasChildren(Value); }
bool TMemTableTreeListVz::FullBuildCheck() const { return FMemTable->RecordsView()->FullBuildCheck(); }
void TMemTableTreeListVz::SetFullBuildCheck(bool Value) { FMemTable->RecordsView()->SetFullBuildCheck(Value); }
bool TMemTableTreeListVz::FilterNodeIfParentVisible() const { return FMemTable->RecordsView()->FilterNodeIfParentVisible(); }
void TMemTableTreeListVz::SetFilterNodeIfParentVisible(bool Value) {
    FMemTable->RecordsView()->SetFilterNodeIfParentVisible(Value);
    // The setting decides which nodes are shown, so the cursor may have to find its record at
    // another row.
    if (FMemTable->Active()) FMemTable->AfterTreeChange();
}

void TMemTableTreeListVz::FullExpand() {
    FMemTable->DisableControls();
    try {
        FMemTable->RecordsView()->FullExpand();
        FMemTable->AfterTreeChange();
    } catch (...) {
        FMemTable->EnableControls();
        throw;
    }
    FMemTable->EnableControls();
}

void TMemTableTreeListVz::FullCollapse() {
    FMemTable->DisableControls();
    try {
        FMemTable->RecordsView()->FullCollapse();
        FMemTable->AfterTreeChange();
    } catch (...) {
        FMemTable->EnableControls();
        throw;
    }
    FMemTable->EnableControls();
    // The current record may now be a row it was not on (its branch folded away).
    if (FMemTable->Active()) FMemTable->DoAfterScroll();
}

// Goes to the first matching node in tree order, starting from the beginning and not from the
// current record. A record being typed is posted first.
bool TMemTableTreeListVz::Locate(const String& KeyFields, const Variant& KeyValues, TLocateOptions Options) {
    FMemTable->CheckBrowseMode();
    if (FMemTable->IsEmpty()) return false;
    std::vector<TField*> fields;
    FMemTable->GetFieldList(fields, KeyFields);
    TRecordsViewVz* v = FMemTable->RecordsView();
    const std::vector<TMemRecViewVz*> all = v->TreeFlatItems();
    // A calculated or lookup key has no stored value: the node's record is read (with its
    // calculated values) as the grid reads a row.
    bool stored = true;
    // FieldNo counts store columns from 1, so a field without a positive number has no column to
    // read directly.
    for (TField* f : fields) stored = stored && IsDataField(f) && f->FieldNo() > 0;
    for (TMemRecViewVz* n : all) {
        // Row -1 is passed because a node in a folded branch has no row in the view; the node is
        // handed over instead, so that its tree properties can be read.
        if (!stored) FMemTable->InstantReadEnter(n->Rec(), n, -1);
        bool ok = true;
        try {
            for (size_t i = 0; i < fields.size() && ok; ++i) {
                const Variant val = stored ? n->Rec()->Value(fields[i]->FieldNo() - 1) : fields[i]->AsVariant();
                const Variant key = KeyAt(KeyValues, i, fields.size());
                // The options apply to a search by one field, where values are compared as text;
                // several fields are compared by value. With loPartialKey the stored text is cut
                // to the key's length, so key Sm meets Smith as Sm.
                if (!Options.Empty() && fields.size() == 1) {
                    String text = VarToStr(val);
                    const String k = VarToStr(key);
                    if (Options.Contains(loPartialKey)) text = text.left(k.size());
                    ok = Options.Contains(loCaseInsensitive) ? AnsiCompareText(text, k) == 0 : AnsiCompareStr(text, k) == 0;
                } else {
                    ok = VarEqualsVz(val, key);
                }
            }
        } catch (...) {
            if (!stored) FMemTable->InstantReadLeave();
            throw;
        }
        if (!stored) FMemTable->InstantReadLeave();
        if (!ok) continue;
        // The found node opens too, with every ancestor down to it.
        for (TMemRecViewVz* p = n; p; p = p->NodeParent())
            if (!p->NodeExpanded()) v->SetNodeExpanded(p, true);
        // This must follow the expansion: GotoRec looks for the record's row in the view, and a
        // node in a folded branch has none.
        return FMemTable->GotoRec(n->Rec());
    }
    return false;
}

void TCustomMemTableVz::AfterTreeChange() {
    if (Active()) ResyncView();
}

bool TCustomMemTableVz::GetViewAsTreeList() const { return FRecordsView->ViewAsTreeList(); }

// The node of the record the fields read now, an entered instant read included. It is null when
// the table is not shown as a tree, is empty, or is on a record being inserted.
TMemRecViewVz* TCustomMemTableVz::TreeNode() {
    CheckActive();
    if (!FRecordsView->ViewAsTreeList()) return nullptr;
    TMTRecBuf* b;
    if (!GetActiveRecBuf(b) || !b->MemRec) return nullptr;
    // The view item kept in the buffer counts only while it still stands for the buffer's own
    // record.
    return b->RecView && b->RecView->Rec() == b->MemRec ? b->RecView : nullptr;
}

int TCustomMemTableVz::TreeNodeLevel() {
    TMemRecViewVz* n = TreeNode();
    return n ? n->NodeLevel() : -1;
}

bool TCustomMemTableVz::TreeNodeExpanded() {
    TMemRecViewVz* n = TreeNode();
    return n && n->NodeExpanded();
}

void TCustomMemTableVz::SetTreeNodeExpanded(bool Value) {
    CheckActive();
    TMemRecViewVz* n = TreeNode();
    if (!n) {
        TMTRecBuf* b;
        // Without a node, as for a record still being inserted, the choice is kept in the buffer.
        // SetTreeNodeHasVisibleChildren does the same with its own value.
        if (GetActiveRecBuf(b)) b->NewTreeNodeExpanded = Value;
        return;
    }
    FRecordsView->SetNodeExpanded(n, Value);
    ResyncView();
}

bool TCustomMemTableVz::TreeNodeHasChildren() {
    TMemRecViewVz* n = TreeNode();
    // Counts children whether or not they are shown, unlike TreeNodeHasVisibleChildren and
    // TreeNodeChildCount.
    return n && n->NodesCount() > 0;
}

bool TCustomMemTableVz::TreeNodeHasVisibleChildren() {
    TMemRecViewVz* n = TreeNode();
    return n && n->NodeHasVisibleChildren();
}

void TCustomMemTableVz::SetTreeNodeHasVisibleChildren(bool Value) {
    CheckActive();
    TMemRecViewVz* n = TreeNode();
    if (!n) {
        TMTRecBuf* b;
        if (GetActiveRecBuf(b)) b->NewTreeNodeHasChildren = Value;
        return;
    }
    n->SetNodeHasVisibleChildren(Value);
    ResyncView();
}

int TCustomMemTableVz::TreeNodeChildCount() {
    TMemRecViewVz* n = TreeNode();
    return n ? n->VisibleNodesCount() : -1;
}

int TCustomMemTableVz::GetPriorRowTreeNodeLevel() {
    CheckActive();
    const int r = RecNo();
    if (!FRecordsView->ViewAsTreeList() || r <= 1) return -1;
    // RecNo starts at 1 and view indexes at 0: record 5 stands at index 4, so the row before it is
    // index 3. The first record has none and gives -1.
    return FRecordsView->GetRecordView(r - 2)->NodeLevel();
}

int TCustomMemTableVz::GetNextRowTreeNodeLevel() {
    CheckActive();
    const int r = RecNo();
    if (!FRecordsView->ViewAsTreeList() || r < 1 || r >= RecordCount()) return -1;
    // The record number is already the index of the following row: after record 5 comes index 5.
    // The last record gives -1.
    return FRecordsView->GetRecordView(r)->NodeLevel();
}

bool TCustomMemTableVz::AncestorHasNextSibling(int Level) {
    TMemRecViewVz* n = TreeNode();
    // Climbs from the current node to its ancestor at Level and asks that one for a shown sibling.
    // A node at level 4 asked about level 2 climbs two parents; a Level deeper than the node
    // itself answers false.
    if (Level <= 0 || !n) return false;
    while (n && n->NodeLevel() > Level) n = n->NodeParent();
    return n && n->NodeLevel() == Level && n->NextVisibleSibling() != nullptr;
}

bool TCustomMemTableVz::AncestorHasPriorSibling(int Level) {
    TMemRecViewVz* n = TreeNode();
    if (Level <= 0 || !n) return false;
    while (n && n->NodeLevel() > Level) n = n->NodeParent();
    return n && n->NodeLevel() == Level && n->PriorVisibleSibling() != nullptr;
}

// RowNum starts at 0, but the answer is a record number starting at 1: that of the ancestor the
// cursor moved to, or -1 when it did not have to move or the row is not valid.
int TCustomMemTableVz::SetRowTreeNodeExpanded(int RowNum, bool Expanded) {
    CheckActive();
    if (!FRecordsView->ViewAsTreeList() || RowNum < 0 || RowNum >= FRecordsView->Count()) return -1;
    TMemRecViewVz* current = TreeNode();
    TMemRecViewVz* node = FRecordsView->GetRecordView(RowNum);
    const unsigned freed = FRecordsView->MemoryTreeList()->NodesFreed();
    FRecordsView->SetNodeExpanded(node, Expanded);
    // An expansion handler that freed nodes (the table emptied, the tree switched off) may have
    // taken the current one with it: the cursor stays where the change left it.
    if (FRecordsView->MemoryTreeList()->NodesFreed() != freed) current = nullptr;
    int answer = -1;
    // Folding a branch can hide the current record. The cursor then goes to its nearest ancestor
    // that still has a row.
    if (current && FRecordsView->IndexOfLiveRec(current->Rec()) < 0) {
        TMemRecViewVz* p = current->NodeParent();
        while (p && FRecordsView->IndexOfLiveRec(p->Rec()) < 0) p = p->NodeParent();
        if (p) {
            answer = FRecordsView->IndexOfLiveRec(p->Rec()) + 1;
            FRecordPos = answer - 1;
        }
    }
    // With the buffers emptied, ResyncView places the cursor by FRecordPos instead of looking for
    // the record the active buffer held.
    ClearBuffers();
    ResyncView();
    if (Active()) DoAfterScroll();
    return answer;
}

// ---- master-detail ------------------------------------------------------------------------------

TDataSource* TCustomMemTableVz::MasterSource() const { return FMasterDataLink ? FMasterDataLink->DataSource() : nullptr; }

// The master-detail settings choose the rows the view shows: a record being typed is posted first.
void TCustomMemTableVz::SetMasterSource(TDataSource* Value) {
    if (Value && Value->DataSet() == this) DatabaseError(L1(DbConsts::SCircularDataLink), this);
    if (Active() && Value != MasterSource()) CheckBrowseMode();
    FMasterDataLink->SetDataSource(Value);
    UpdateDetailMode(true);
}

const String& TCustomMemTableVz::MasterFields() const { return FMasterDataLink->FieldNames(); }

void TCustomMemTableVz::SetMasterFields(const String& Value) {
    if (Active() && Value != MasterFields()) CheckBrowseMode();
    FMasterDataLink->SetFieldNames(Value);
    UpdateDetailMode(true);
}

void TCustomMemTableVz::SetDetailFields(const String& Value) {
    if (Active() && Value != FDetailFields) CheckBrowseMode();
    FDetailFields = Value;
    UpdateDetailMode(true);
}

void TCustomMemTableVz::SetMasterDetailSide(TMasterDetailSideVz Value) {
    if (Value == FMasterDetailSide) return;
    if (Active()) CheckBrowseMode();
    FMasterDetailSide = Value;
    // No refresh is asked for here, because the reload or refilter below follows anyway. Rows
    // chosen by the provider have to be read again, while the other sides only filter what the
    // store holds.
    UpdateDetailMode(false);
    if (!FDetailMode || !Active()) return;
    if (FMasterDetailSide == mdsOnProviderVz) {
        Close();
        Open();
    } else {
        RefreshFilteredView();
    }
}

void TCustomMemTableVz::SetReaderParamsFromMaster() {
    TDataSet* master = MasterSource() ? MasterSource()->DataSet() : nullptr;
    // In dsSetKey the master's fields hold search values and not those of a record, so they must
    // not become reader parameters.
    if (!master || !master->Active() || master->State() == dsSetKey || !FDataDriver) return;
    FDataDriver->SetReaderParamsFromCursor(master);
    // Notes that this master's rows have been requested, so that ProviderMasterChanged does not
    // request them again. The search before the addition keeps the list free of duplicates.
    if (FMasterDetailSide == mdsOnSelfAfterProviderVz) {
        int at = 0;
        const Variant values = CurrentMasterValues();
        if (!FMasterValList->FindKeyValueIndex(values, at)) FMasterValList->Add(New<TSortedVarItemVz>(values));
    }
}

void TCustomMemTableVz::ProviderMasterChanged() {
    TDataSet* master = MasterSource() ? MasterSource()->DataSet() : nullptr;
    if (!master || !master->Active() || master->State() == dsSetKey || !FDataDriver) {
        // Nothing to read; the rows the store holds are still shown by the master's values.
        if (FMasterDetailSide == mdsOnSelfAfterProviderVz && Active()) RefreshFilteredView();
        return;
    }
    DisableControls();
    try {
        if (FMasterDetailSide == mdsOnProviderVz) {
            // The table is reopened only when the driver answers true for the new master record.
            if (FDataDriver->RefreshReaderParamsFromCursor(master)) {
                Close();
                Open();
            }
        } else if (FMasterDetailSide == mdsOnSelfAfterProviderVz && Active()) {
            // Rows of earlier masters stay in the store. Going from master 1 to 2 and back to 1
            // reads nothing the third time and only filters again.
            int at = 0;
            if (!FMasterValList->FindKeyValueIndex(CurrentMasterValues(), at)) {
                // What the last master's reader still holds is read first; then the new master's.
                BeginViewUpdate();
                try {
                    FetchFromDriver(-1);
                } catch (...) {
                    EndViewUpdate(false);
                    throw;
                }
                EndViewUpdate(false);
                // The order matters: the old reader is given up, the parameters take the new
                // master's values, and only then is a new reader made from them.
                FDataDriver->ConsumerClosed(this);
                SetReaderParamsFromMaster();
                FDataSetReader = FDataDriver->GetDataReader();
            }
            RefreshFilteredView();
        }
    } catch (...) {
        EnableControls();
        throw;
    }
    EnableControls();
}

// Binary search over ascending values. On a miss, Index is where the value belongs: 25 among 10,
// 20, 30 gives 2 and false, and an empty list gives 0. On a hit the two assignments end the loop
// at the item met. Values that cannot be compared raise.
bool TSortedVarlistVz::FindKeyValueIndex(const Variant& Value, int& Index) const {
    int lo = 0, hi = Count() - 1;
    bool found = false;
    while (lo <= hi) {
        const int mid = (lo + hi) / 2;
        switch (CompareVarValuesVz(Items(mid)->Value, Value)) {
            case vrLessThan: lo = mid + 1; break;
            case vrGreaterThan: hi = mid - 1; break;
            case vrEqual:
                hi = mid - 1;
                lo = mid;
                found = true;
                break;
            default: throw Exception(u"TSortedVarlistVz.FindKeyValueIndex: values is not comparable."_S);
        }
    }
    Index = lo;
    return found;
}

// Takes over Item, and frees it when its value cannot be compared with those in the list.
int TSortedVarlistVz::Add(TSortedVarItemVz* Item) {
    int at = 0;
    try {
        FindKeyValueIndex(Item->Value, at);
    } catch (...) {
        Item->Free();
        throw;
    }
    TObjectListVz::Insert(at, Item);
    return at;
}

// The position asked for is ignored, because FindKeyValueIndex relies on the list staying sorted.
int TSortedVarlistVz::Insert(int, TSortedVarItemVz* Item) { return Add(Item); }

Variant TCustomMemTableVz::CurrentMasterValues() const {
    TDataSet* master = MasterSource() ? MasterSource()->DataSet() : nullptr;
    if (!master || !master->Active() || MasterFields().isEmpty()) return Null();
    return master->FieldValues(MasterFields());
}

void TCustomMemTableVz::UpdateDetailMode(bool Refresh) {
    FMasterKeysStale = true;
    FDetailStoreFields.clear();
    // A table without a structure cannot resolve the names yet; InternalOpen calls this method
    // again once there is one. A name the structure lacks raises.
    if (!FDetailFields.isEmpty() && MemTableData()->DataStruct()->Count() > 0)
        for (const String& n : ExtractFieldNames(FDetailFields)) {
            const int i = MemTableData()->DataStruct()->FieldIndex(n);
            if (i < 0) DatabaseErrorFmt(L1(DbConsts::SFieldNotFound), {n}, this);
            FDetailStoreFields.push_back(i);
        }
    bool mode;
    // On the provider side an active link is enough. Otherwise rows are matched here, which needs
    // both the detail columns and the master's fields.
    if (FMasterDetailSide == mdsOnProviderVz) mode = FMasterDataLink->Active();
    else mode = !FDetailStoreFields.empty() && FMasterDataLink->Active() && !FMasterDataLink->Fields().empty();
    if (mode != FDetailMode) {
        FDetailMode = mode;
        // The values the view is filtered by from now on; MasterChanged compares the master's
        // later values with them.
        FMasterValues = mode && FMasterDetailSide != mdsOnProviderVz ? CurrentMasterValues() : Null();
        if (Refresh && Active()) {
            if (ProviderSide()) ProviderMasterChanged();
            else RefreshFilteredView();
        }
    }
}

void TCustomMemTableVz::MasterChanged(bool Disabled) {
    // The rows are chosen again under a record being typed: it is posted first, as a master's
    // scroll does through the link (a master closed, freed or unlinked comes here alone). A post
    // that fails drops the typed record rather than leave it over a buffer read anew; when the
    // master is going, the failure is reported to the application instead of raised.
    if (Active() && (State() == dsEdit || State() == dsInsert)) {
        // The post's AfterPost may free the table.
        TWeakRef<TCustomMemTableVz> self(this);
        try {
            CheckBrowseMode();
        } catch (...) {
            if (!self) throw;
            if (Active() && (State() == dsEdit || State() == dsInsert)) Cancel();
            if (!Disabled) throw;
            InternalHandleException();
        }
    }
    const bool was = FDetailMode;
    // The old mode is saved above and no refresh is asked for, so that the view is chosen once
    // below, for a change of mode or of values.
    UpdateDetailMode(false);
    if (!Active()) return;
    if (FMasterDetailSide == mdsOnProviderVz) {
        ProviderMasterChanged();
        return;
    }
    const Variant values = FDetailMode ? CurrentMasterValues() : Null();
    // A master event that leaves the linked values as they were, such as a change to another
    // field, does not filter the view again.
    if (was != FDetailMode || (FDetailMode && !VarEqualsVz(values, FMasterValues))) {
        FMasterValues = values;
        FMasterKeysStale = true;
        if (FMasterDetailSide == mdsOnSelfAfterProviderVz) ProviderMasterChanged();
        else RefreshFilteredView();
    }
}

void TCustomMemTableVz::DoOnNewRecord() {
    // Defaults come first, the link to the master overrides them in the detail fields, and the
    // OnNewRecord handler has the last word.
    for (TField* f : *Fields())
        if (!f->DefaultExpression().isEmpty() && f->FieldKind() == fkData && !f->ReadOnly()) {
            String e = f->DefaultExpression();
            // A quoted default loses its outer quotes and its doubled inner ones: 'it''s' becomes
            // it's. An unquoted one, such as 0, is used as written.
            if (e.size() >= 2 && e.front() == u'\'' && e.back() == u'\'') e = AnsiDequotedStr(e, u'\'');
            f->SetAsString(e);
        }
    if (FDetailMode && !FDetailFields.isEmpty()) {
        TDataSet* master = MasterSource() ? MasterSource()->DataSet() : nullptr;
        // Fields are paired by position: the first detail field takes the first master field's
        // value, so that the new record belongs to the master record shown.
        if (master && master->Active()) SetFieldValues(FDetailFields, master->FieldValues(MasterFields()));
    }
    if (OnNewRecord) OnNewRecord(this);
}

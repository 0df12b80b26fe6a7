// The rules that enable the grid's edit actions, the keeping of the view position around work on
// the data set (filtering, sorting, searching), the data area and the sort markers.
#include "grid/dbgrid/gridnavvz.h"

#include "grid/dbgrid/dbgridvz.h"
#include "grid/dbgrid/gridinnervz.h"
#include "grid/dbmodel/gridselectvz.h"
#include "grid/memtable/memtablevz.h"
#include "platform/db/datasource.h"
#include "platform/gui/actnlist.h"
#include "platform/gui/clipbrd.h"

#include <algorithm>

// ---- edit actions ------------------------------------------------------------------------------

bool TCustomDBGridVz::CheckCopyAction() { return DataLink() && DataLink()->Active(); }

bool TCustomDBGridVz::CheckPasteAction() {
    if (!CheckCopyAction() || ReadOnly()) return false;
    TDataSet* ds = DataLink()->DataSet();
    if (!ds->CanModify()) return false;
    static const Word exchangeFormat = RegisterClipboardFormat(u"VCLDBIF"_S);
    if (!Clipboard()->HasFormat(exchangeFormat) && !Clipboard()->HasFormat(CF_TEXT)) return false;
    return ds->State() == dsInsert || AllowedOperations().Contains(alopUpdateVz);
}

bool TCustomDBGridVz::CheckCutAction() { return CheckCopyAction() && CheckDeleteAction(); }

bool TCustomDBGridVz::CheckSelectAllAction() {
    return CheckCopyAction() && !DataLink()->DataSet()->IsEmpty() && AllowedSelections().Contains(gstAll);
}

bool TCustomDBGridVz::CheckDeleteAction() {
    if (!CheckCopyAction() || ReadOnly()) return false;
    TDataSet* ds = DataLink()->DataSet();
    if (ds->IsEmpty() || !ds->CanModify()) return false;
    switch (Selection()->SelectionType()) {
        case gstRecordBookmarks:
        case gstAll: return AllowedOperations().Contains(alopDeleteVz);
        case gstRectangle:
        case gstColumns: return AllowedOperations().Contains(alopUpdateVz);
        case gstNon: return false;
    }
    return false;
}

namespace {

// The edit action of the grid's edit-action set, and what it runs. The clipboard and deletion
// routines are the add-ons' (copying falls back to the selection's texts without them).
struct TGridEditActionVz {
    TDBGridVzEditAction Flag;
    bool (TCustomDBGridVz::*Check)();
    bool (*Run)(TCustomDBGridVz* Grid);
};

bool RunRoutineVz(const TDBGridVzSelectionRoutine& R, TCustomDBGridVz* Grid) {
    if (!R) return false;
    R(Grid);
    return true;
}

const TGridEditActionVz* GridEditActionOfVz(TBasicAction* Action, TCustomDBGridVz* Grid) {
    static const TGridEditActionVz copy{geaCopyVz, &TCustomDBGridVz::CheckCopyAction, [](TCustomDBGridVz* G) {
        if (!RunRoutineVz(DBGridVzCopySelectionRoutine, G)) TDBGridInnerVz::CopySelectionToClipboard(*G);
        return true;
    }};
    static const TGridEditActionVz cut{geaCutVz, &TCustomDBGridVz::CheckCutAction,
                                       [](TCustomDBGridVz* G) { return RunRoutineVz(DBGridVzCutSelectionRoutine, G); }};
    static const TGridEditActionVz paste{geaPasteVz, &TCustomDBGridVz::CheckPasteAction, [](TCustomDBGridVz* G) {
        return RunRoutineVz(DBGridVzPasteSelectionRoutine, G);
    }};
    static const TGridEditActionVz selectAll{geaSelectAllVz, &TCustomDBGridVz::CheckSelectAllAction,
                                             [](TCustomDBGridVz* G) {
                                                 G->Selection()->SelectAll();
                                                 return true;
                                             }};
    static const TGridEditActionVz del{geaDeleteVz, &TCustomDBGridVz::CheckDeleteAction, [](TCustomDBGridVz* G) {
        return RunRoutineVz(DBGridVzDeleteSelectionRoutine, G);
    }};
    auto* edit = dynamic_cast<TEditAction*>(Action);
    // An action bound to another control is that control's.
    if (!edit || (edit->Control() && edit->Control() != Grid)) return nullptr;
    if (dynamic_cast<TEditCopy*>(edit)) return &copy;
    if (dynamic_cast<TEditCut*>(edit)) return &cut;
    if (dynamic_cast<TEditPaste*>(edit)) return &paste;
    if (dynamic_cast<TEditSelectAll*>(edit)) return &selectAll;
    if (dynamic_cast<TEditDelete*>(edit)) return &del;
    return nullptr;
}

}  // namespace

namespace {
// The grid's own window holds the keyboard: the grid is focused and its cell editor does not type.
bool GridKeepsKeyboardVz(TCustomDBGridVz* G) {
    return G->Focused() && !(G->InplaceEditor() && G->InplaceEditor()->Focused());
}
}  // namespace

bool TCustomDBGridVz::ExecuteAction(TBasicAction* Action) {
    const TGridEditActionVz* a = GridEditActionOfVz(Action, this);
    if (!a) return TCustomDBAxisGridVz::ExecuteAction(Action);
    if (!GridKeepsKeyboardVz(this) || !EditActions().Contains(a->Flag) || !(this->*a->Check)()) return false;
    return a->Run(this);
}

bool TCustomDBGridVz::UpdateAction(TBasicAction* Action) {
    const TGridEditActionVz* a = GridEditActionOfVz(Action, this);
    if (!a) return TCustomDBAxisGridVz::UpdateAction(Action);
    if (!GridKeepsKeyboardVz(this) || !EditActions().Contains(a->Flag)) return false;
    static_cast<TEditAction*>(Action)->SetEnabled((this->*a->Check)());
    return true;
}

// ---- kept positions ----------------------------------------------------------------------------

bool TCustomDBGridVz::BookmarkInVisibleView(const TBookmark& Bookmark) {
    if (MemTableInt()) return MemTableInt()->BookmarkInVisibleView(Bookmark);
    TDataSet* ds = DataLink() ? DataLink()->DataSet() : nullptr;
    return ds && ds->BookmarkValid(Bookmark);
}

// The current record's distance from the middle of the data link's window.
static int EditMiddleOffset(TAxisGridDataLinkVz* Link) {
    const int count = Link->RecordCount();
    return Link->ActiveRecord() + ((count + 1) % 2) - count / 2;
}

void TCustomDBGridVz::SaveBookmark() {
    TDBGridVzNavStateVz* n = Nav();
    if (!DataLink() || !DataLink()->Active()) return;
    TDataSet* ds = DataLink()->DataSet();
    if (MemTableInt()) {
        n->LockedBookmark = ds->Bookmark();
        n->LookedOffset = Row() - TopRow();
        return;
    }
    n->LookedOffset = EditMiddleOffset(DataLink());
    const int active = DataLink()->ActiveRecord();
    const int middle = active - n->LookedOffset;
    if (middle >= 1 && middle < DataLink()->RecordCount()) {
        DataLink()->SetActiveRecord(middle);
        try {
            n->LockedBookmark = ds->Bookmark();
        } catch (...) {
            DataLink()->SetActiveRecord(active);
            throw;
        }
        DataLink()->SetActiveRecord(active);
    } else {
        n->LookedOffset = 0;
        n->LockedBookmark = ds->Bookmark();
    }
}

void TCustomDBGridVz::RestoreBookmark() {
    TDBGridVzNavStateVz* n = Nav();
    if (!DataLink() || !DataLink()->Active()) return;
    TDataSet* ds = DataLink()->DataSet();
    if (ds->IsEmpty() || n->LockedBookmark.empty() || !BookmarkInVisibleView(n->LockedBookmark)) return;
    // The data set's scroll handlers may free the grid (a window closed by them), its kept place
    // with it: the grid is left alone from there.
    const TWeakRef<TCustomDBGridVz> self(this);
    const TBookmark kept = n->LockedBookmark;
    const int offset = n->LookedOffset;
    if (MemTableInt()) {
        // The data set is given back its painting whatever happens on the way.
        LockPaint();
        try {
            ds->GotoBookmark(kept);
            if (self) SafeSetTopRow(std::max(FixedRowCount(), Row() - offset));
        } catch (...) {
            if (self) {
                UnlockPaint();
                Invalidate();
            }
            throw;
        }
        if (!self) return;
        UnlockPaint();
        Invalidate();
        return;
    }
    ds->GotoBookmark(kept);
    if (!self) return;
    MoveBy(offset);
}

void TCustomDBGridVz::SaveVertPos(const String& KeyFieldName) {
    TDBGridVzNavStateVz* n = Nav();
    if (!DataLink() || !DataLink()->Active()) return;
    TDataSet* ds = DataLink()->DataSet();
    if (MemTableInt()) {
        n->LookedKeyValue = ds->FieldValues(KeyFieldName);
        n->LookedOffset = Row() - TopRow();
        return;
    }
    n->LookedOffset = EditMiddleOffset(DataLink());
    // The data set's scroll handlers may free the grid (a window closed by them), its kept place
    // with it: the call ends there.
    const TWeakRef<TCustomDBGridVz> self(this);
    const int moved = ds->MoveBy(-n->LookedOffset);
    if (!self) return;
    try {
        n->LookedKeyValue = ds->FieldValues(KeyFieldName);
    } catch (...) {
        ds->MoveBy(-moved);
        throw;
    }
    ds->MoveBy(-moved);
}

void TCustomDBGridVz::RestoreVertPos(const String& KeyFieldNames) {
    TDBGridVzNavStateVz* n = Nav();
    if (!DataLink() || !DataLink()->Active()) return;
    TDataSet* ds = DataLink()->DataSet();
    // The data set's scroll handlers may free the grid (a window closed by them), its kept place
    // with it: the grid is left alone from there.
    const TWeakRef<TCustomDBGridVz> self(this);
    const Variant key = n->LookedKeyValue;
    const int offset = n->LookedOffset;
    if (!MemTableInt()) {
        if (ds->Locate(KeyFieldNames, key, TLocateOptions{}) && self) MoveBy(offset);
        return;
    }
    LockPaint();
    try {
        if (ds->Locate(KeyFieldNames, key, TLocateOptions{}) && self)
            SafeSetTopRow(std::max(FixedRowCount(), Row() - offset));
    } catch (...) {
        if (self) {
            UnlockPaint();
            Invalidate();
        }
        throw;
    }
    if (!self) return;
    UnlockPaint();
    Invalidate();
}

// ---- data area ---------------------------------------------------------------------------------

TGridRect TCustomDBGridVz::DataBox() {
    return TGridRect{FIndicatorOffset, TopDataOffset(), ColCount() + ContraColCount() - 1,
                     RowCount() - 1};
}

int TCustomDBGridVz::DataRowToRecNo(int DataRow) {
    if (!DataLink() || !DataLink()->Active()) return 0;
    if (MemTableInt()) return DataRow + 1;
    const int active = DataLink()->ActiveRecord();
    DataLink()->SetActiveRecord(DataRow);
    int recNo = 0;
    try {
        recNo = DataLink()->DataSet()->RecNo();
    } catch (...) {
        DataLink()->SetActiveRecord(active);
        throw;
    }
    DataLink()->SetActiveRecord(active);
    return recNo;
}

void TCustomDBGridVz::ClearSortMarkers() {
    Columns()->BeginUpdate();
    try {
        for (int i = 0; i < Columns()->Count(); ++i) {
            Columns()->Items(i)->Title()->SetSortIndex(0);
            Columns()->Items(i)->Title()->SetSortMarker(smNoneVz);
        }
    } catch (...) {
        Columns()->EndUpdate();
        throw;
    }
    Columns()->EndUpdate();
}

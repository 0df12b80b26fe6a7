/*
 * Lets the filter, sorting and text search code work with a data grid through IFilterHostGridVz,
 * without touching the grid class itself. Questions about columns, options and selection are
 * answered from FGrid at the time of the call, and requests to apply, repaint or edit are passed
 * on to it. Row sets leave here as bookmarks, which callers can go to in the data set later.
 * Between calls the cursor position is kept in FSavedBookmark, so SaveBookmark has to come before
 * RestoreBookmark.
 */
#include "grid/dbgrid/dbgridfilterhostvz.h"

#include "grid/dbgrid/dbgridfiltervz.h"
#include "grid/dbgrid/dbgridvz.h"
#include "grid/dbgrid/filterrowfeaturevz.h"
#include "grid/dbgrid/filterrowvz.h"
#include "grid/dbgrid/gridcentervz.h"
#include "grid/dbgrid/gridlinesvz.h"
#include "grid/dbgrid/selectionhostvz.h"
#include "grid/memtable/memtablevz.h"
#include "platform/db/datasource.h"

#include <algorithm>

TDBGridFilterHostVz::~TDBGridFilterHostVz() { TStackMark::ObjectGone(FAlive); }

TDataSet* TDBGridFilterHostVz::STFilterDataSet() { return FGrid->DataLink() ? FGrid->DataLink()->DataSet() : nullptr; }

bool TDBGridFilterHostVz::STFilterDataLinkActive() { return FGrid->DataLink() && FGrid->DataLink()->Active(); }

int TDBGridFilterHostVz::STFilterColumnCount() { return FGrid->Columns() ? FGrid->Columns()->Count() : 0; }

// Index is not checked here: callers keep it from 0 to STFilterColumnCount() - 1, and that count
// is 0 when the grid has no column collection.
IFilterHostColumnVz* TDBGridFilterHostVz::STFilterColumn(int Index) { return FGrid->Columns()->Items(Index); }

// Once FCenterGone is set the answer is null, so callers test the result before using it, as
// STFilterDefaultOperator does.
TDBGridVzCenter* TDBGridFilterHostVz::STFilterCenter() { return FCenterGone ? nullptr : DBGridVzCenter(); }

TSTFilterRowSettingsVz* TDBGridFilterHostVz::STFilterSettings() { return FGrid->STFilter(); }

bool TDBGridFilterHostVz::STFilterDesigning() { return FGrid->ComponentState().Contains(csDesigning); }

bool TDBGridFilterHostVz::STFilterLoading() { return FGrid->ComponentState().Contains(csLoading); }

void TDBGridFilterHostVz::STFilterChanged(TSTFilterChangeVz What) {
    switch (What) {
    case fchShows: FGrid->Invalidate(); break;
    case fchTitle:
        // Row 0 is a title row only when the grid has title rows; without them there is no title
        // to repaint.
        if (FGrid->TitleRowCount() > 0) FGrid->RepaintRow(0);
        break;
    case fchLayout: FGrid->LayoutChanged(); break;
    case fchShown:
        // The layout is redone first, so that the in-place editor is repainted over the new
        // arrangement.
        FGrid->LayoutChanged();
        if (FGrid->IsEditorVisible()) FGrid->RepaintInplaceEditor();
        break;
    }
}

void TDBGridFilterHostVz::STFilterApply() { FGrid->InternalApplyFilter(); }

bool TDBGridFilterHostVz::STFilterEditorVisible() { return FGrid->FilterRow()->FilterEdit() && FGrid->FilterRow()->FilterEdit()->Visible(); }

void TDBGridFilterHostVz::STFilterUpdateEditor(bool Refresh) { FGrid->UpdateFilterEditor(Refresh); }

void TDBGridFilterHostVz::STFilterSetEditorText(const String& Text) {
    // Without a filter editor the text is dropped; nothing keeps it for an editor made later.
    if (FGrid->FilterRow()->FilterEdit()) FGrid->FilterRow()->FilterEdit()->SetText(Text);
}

void TDBGridFilterHostVz::STFilterEndFilterEditing() { FGrid->StopFilterEdit(); }

bool TDBGridFilterHostVz::STFilterSortItemsAllowed(IFilterHostColumnVz* Column) {
    // A null column, or one that is not a TColumnVz, gives a null cast and so the answer false.
    auto* c = dynamic_cast<TColumnVz*>(Column);
    return FGrid->OptionsVz().Contains(dghAutoSortMarking) && c && c->Title()->TitleButton();
}

// The sort markers in their order: the up marker sorts ascending, the down marker descending.
String TDBGridFilterHostVz::STFilterSortText() {
    // With Name marked up and City marked down the result is "Name; City DESC". The separator
    // depends on the text built so far, not on the index, so a skipped first column leaves no
    // leading separator. With no usable marker the text is empty.
    String s;
    const TColumnsVzList& marked = FGrid->SortMarkedColumns();
    for (int i = 0; i < marked.Count(); ++i) {
        TColumnVz* c = marked.Items(i);
        if (c->FieldName().isEmpty() || c->Title()->SortMarker() == smNoneVz) continue;
        if (!s.isEmpty()) s += u"; "_S;
        s += c->FieldName();
        if (c->Title()->SortMarker() == smDownVz) s += u" DESC"_S;
    }
    return s;
}

TFont* TDBGridFilterHostVz::STFilterGridFont() { return FGrid->Font(); }

TColor TDBGridFilterHostVz::STFilterFixedColor() { return FGrid->FixedColor(); }

TColor TDBGridFilterHostVz::STFilterDarkLineColor() { return FGrid->GridLineParams()->GetDarkColor(); }


int TDBGridFilterHostVz::STFilterColumnOfField(const String& FieldName) {
    TAxisBarVz* b = FGrid->FindFieldColumn(FieldName);
    return b ? b->Index() : -1;
}

int TDBGridFilterHostVz::SelectedIndex() { return FGrid->SelectedIndex(); }

void TDBGridFilterHostVz::SetSelectedIndex(int Value) { FGrid->SetSelectedIndex(Value); }

bool TDBGridFilterHostVz::RowSelectOption() { return FGrid->Options().Contains(dgRowSelect); }

IFilterHostGridVz::TSelectionKindVz TDBGridFilterHostVz::SelectionKind() {
    // A search inside the selection keeps to the selected cells, whatever their kind.
    if (TDBGridVzSelection* sel = FGrid->Selection()) {
        // The order of the tests decides: a rectangle comes before columns, and both before
        // selected rows. A rectangle over an inactive data link, or a column selection with no
        // columns, falls through to the row test.
        if (sel->SelectionType() == gstRectangle && STFilterDataLinkActive()) return gskRectVz;
        if (sel->SelectionType() == gstColumns && sel->Columns()->Count() > 0) return gskColumnsVz;
    }
    return FGrid->SelectedRows() && FGrid->SelectedRows()->Count() > 0 ? gskRowsVz : gskNoneVz;
}

std::vector<TBookmark> TDBGridFilterHostVz::SelectedRows() {
    std::vector<TBookmark> r;
    TBookmarkListVz* l = FGrid->SelectedRows();
    for (int i = 0; l && i < l->Count(); ++i) r.push_back(l->Items(i));
    return r;
}

void TDBGridFilterHostVz::SelectedRect(int& LeftCol, int& RightCol, TBookmark& TopRow, TBookmark& BottomRow) {
    // The results are cleared first, so a caller that has no rectangle sees -1 for both columns
    // and empty bookmarks.
    LeftCol = RightCol = -1;
    TopRow.clear();
    BottomRow.clear();
    TDBGridVzSelection* sel = FGrid->Selection();
    if (!sel || sel->SelectionType() != gstRectangle || !STFilterDataLinkActive()) return;
    TDBGridVzSelectionRect* r = sel->Rect();
    LeftCol = r->LeftCol();
    RightCol = r->RightCol();
    TopRow = r->TopRow();
    BottomRow = r->BottomRow();
}

std::vector<TBookmark> TDBGridFilterHostVz::SelectedRectRows() {
    TDBGridVzSelection* sel = FGrid->Selection();
    TDataSet* ds = STFilterDataSet();
    if (!sel || sel->SelectionType() != gstRectangle || !STFilterDataLinkActive() || !ds || !FGrid->MemTableInt() ||
        !FGrid->GroupingWorks())
        return {};
    // Read with the data set's controls quiet, the cursor put back.
    const TBookmark back = ds->Bookmark();
    std::vector<TBookmark> rows;
    // Each DisableControls needs its EnableControls, on the normal path and on an exception alike;
    // otherwise the controls attached to the data set would stop following it.
    ds->DisableControls();
    try {
        rows = sel->Rect()->Rows(ds);
        if (!back.empty() && ds->BookmarkValid(back)) ds->GotoBookmark(back);
    } catch (...) {
        ds->EnableControls();
        throw;
    }
    ds->EnableControls();
    return rows;
}

std::vector<TBookmark> TDBGridFilterHostVz::ShownRows() {
    TDataSet* ds = STFilterDataSet();
    IMemTableVz* table = FGrid->MemTableInt();
    if (!STFilterDataLinkActive() || !ds || !table) return {};
    const std::vector<int> rank = ShownRanksVz(FGrid);
    if (rank.empty()) return {};
    // The records in the order their rows show them, then any the rows do not show, in the
    // table's order; their bookmarks are read in place, so the cursor stays and no scroll
    // handler runs once a record.
    const int count = table->InstantReadRowCount();
    // Holds record indexes, while rank gives each record's place among the shown rows, negative
    // when it has none. With rank {2, -1, 0} and 4 records, the first loop takes 0 and 2, the sort
    // turns them into 2, 0, and the last loop adds 1 (not shown) and 3 (beyond rank): 2, 0, 1, 3.
    std::vector<int> order;
    // A negative count is raised to 0 before the cast, since as an unsigned size it would become
    // enormous.
    order.reserve(std::size_t(std::max(count, 0)));
    for (int at = 0; at < int(rank.size()); ++at)
        if (rank[std::size_t(at)] >= 0 && at < count) order.push_back(at);
    std::sort(order.begin(), order.end(),
              [&](int A, int B) { return rank[std::size_t(A)] < rank[std::size_t(B)]; });
    for (int at = 0; at < count; ++at)
        if (at >= int(rank.size()) || rank[std::size_t(at)] < 0) order.push_back(at);
    std::vector<TBookmark> rows;
    rows.reserve(order.size());
    for (const int at : order) {
        // While entered, the data set reads as record at, so Bookmark() gives that record's
        // bookmark. Every enter is matched by a leave, also when reading the bookmark throws.
        table->InstantReadEnter(at);
        try {
            rows.push_back(ds->Bookmark());
        } catch (...) {
            table->InstantReadLeave();
            throw;
        }
        table->InstantReadLeave();
    }
    return rows;
}

std::vector<int> TDBGridFilterHostVz::SelectedColumns() {
    std::vector<int> r;
    // The selection type is tested in the loop condition, so any other kind of selection gives an
    // empty list.
    if (TDBGridVzSelection* sel = FGrid->Selection())
        for (int i = 0; sel->SelectionType() == gstColumns && i < sel->Columns()->Count(); ++i)
            r.push_back(sel->Columns()->Items(i)->SelectionIndex());
    return r;
}

void TDBGridFilterHostVz::SaveBookmark() {
    TDataSet* ds = STFilterDataSet();
    // A closed or absent data set stores an empty bookmark, which also replaces one saved earlier.
    FSavedBookmark = ds && ds->Active() ? ds->Bookmark() : TBookmark();
}

void TDBGridFilterHostVz::RestoreBookmark() {
    TDataSet* ds = STFilterDataSet();
    // The record may have gone or the data set closed since the save; the cursor then stays where
    // it is.
    if (ds && ds->Active() && ds->BookmarkValid(FSavedBookmark)) ds->GotoBookmark(FSavedBookmark);
}

TComponent* TDBGridFilterHostVz::SearchGridComponent() { return FGrid; }

bool TDBGridFilterHostVz::SearchColumnReadable(int Index) { return SearchColumnReadableVz(this, Index); }

TSTFilterDefaultOperatorVz TDBGridFilterHostVz::STFilterDefaultOperator(IFilterHostColumnVz* Column,
                                                                        const TSTFilterExpressionVz& Expression) {
    TDBGridVzCenter* center = STFilterCenter();
    // With no centre to ask, the operator is left at fdoAuto.
    return center ? center->GetSTFilterDefaultOperator(this, Column, Expression) : fdoAuto;
}

// Two services of the data grid: copying the current column's value from the previous record into
// the current one, and fitting column widths to their titles, data and footers.
#include "grid/dbgrid/dbgridvz.h"
#include "grid/dbgrid/groupingviewvz.h"

#include "grid/axis/axisgridroutinesvz.h"
#include "grid/base/buttonpaintvz.h"
#include "grid/base/toolsvz.h"
#include "grid/dbgrid/dbgridfiltervz.h"
#include "grid/dbgrid/filterrowfeaturevz.h"
#include "grid/dbgrid/groupsgridvz.h"
#include "grid/dbgrid/titleshostvz.h"
#include "grid/dbmodel/grouptreevz.h"
#include "grid/memtable/memtablevz.h"
#include "platform/db/datasource.h"
#include "platform/db/fields.h"
#include "platform/gui/imaging.h"

#include <QElapsedTimer>

#include <algorithm>

// ---- value copy --------------------------------------------------------------------------------

void TCustomDBGridVz::SetValueFromPrevRecord() {
    if (!DataLink() || !DataLink()->Active()) return;
    // The current record's row in the table's view (the data link's active record without one);
    // a grouped grid's group or footer row shows no record of its own.
    const int pos = [this] {
        if (!MemTableInt()) return DataLink()->ActiveRecord();
        if (GroupingWorks()) {
            TGroupDataTreeNodeVz* node = FGroupingView->CurNode();
            return node && node->NodeType() == dntDataSetRecordVz ? node->DataSetRecordViewNo() : -1;
        }
        return MemTableInt()->GetInstantReadCurRow();
    }();
    const int index = SelectedIndex();
    TDataSet* ds = DataLink()->DataSet();
    // Read through the data link alone, the record before the first row of the link's window lies
    // outside the window: the data set steps back to it and forward again, which it may do only
    // while browsing (a step would post or cancel the record being edited).
    const bool outsideWindow = pos == 0 && !MemTableInt();
    if (pos < 0 || (pos == 0 && (!outsideWindow || ds->State() != dsBrowse || ds->Bof()))) return;
    if (index < 0 || index >= Columns()->Count()) return;
    TColumnVz* col = Columns()->Items(index);
    // Asked without editing: the record is put in edit only once the value above has been read
    // (a step off an edited record would post it, with whatever text the grid held).
    if (!col->CanModify(false)) return;
    TField* f = col->Field();
    if (!f) return;
    Variant value;
    String text;
    auto read = [&] {
        value = f->Lookup() ? ds->FieldValues(f->KeyFields()) : f->AsVariant();
        text = VarToStr(f->AsVariant());
    };
    if (outsideWindow) {
        ds->Prior();
        if (ds->Bof()) return;  // the current record was the first after all: it has not moved
        try {
            read();
        } catch (...) {
            ds->Next();
            throw;
        }
        ds->Next();
    } else {
        // The previous record is the one before the current record in the table's view, also
        // under grouping, where the row above may be a group row or a record of another group.
        if (MemTableInt()) MemTableInt()->InstantReadEnter(pos - 1);
        else InstantReadEnterRow(pos - 1);
        try {
            read();
        } catch (...) {
            if (MemTableInt()) MemTableInt()->InstantReadLeave();
            else InstantReadLeaveRow();
            throw;
        }
        if (MemTableInt()) MemTableInt()->InstantReadLeave();
        else InstantReadLeaveRow();
    }
    // The value is written through the grid's link, which puts the data set in edit state where
    // its source lets the grid edit. A handler of the edit or of the write may free the grid (a
    // window closed by it), or take the column away: the copy ends there.
    const TWeakRef<TCustomDBGridVz> self(this);
    const int columnID = col->ID();
    auto gone = [&] { return !self || ComponentState().Contains(csDestroying) || !Columns()->FindItemID(columnID); };
    // A copy the field refuses takes back the edit it began, and leaves the link with nothing
    // pending that the record's post would write.
    TBarWriteScopeVz scope(ds, DataLink(), this);
    if (!col->CanModify(true) || gone()) return;
    if (ds->State() == dsBrowse && !DataLink()->Edit()) return;
    if (gone()) return;
    // The value goes into the current cell alone: what was selected is no longer. The change is
    // told to the application, whose handler may free the grid.
    Selection()->Clear();
    if (gone()) return;
    try {
        if (f->Lookup() && !(col->LookupParams() && col->LookupParams()->Active())) {
            // The key fields take the copied key; the lookup's text follows from them.
            if (!ds->Modified() && ds->State() == dsBrowse) ds->Edit();
            ds->SetFieldValues(f->KeyFields(), value);
        } else {
            col->UpdateDataValues(text, value, false);
        }
    } catch (...) {
        scope.TakeBack();
        throw;
    }
    if (gone()) return;
    ShowEditor();
    if (InplaceEditor() && InplaceEditor()->Visible()) InplaceEditor()->SelectAll();
}

// ---- column widths -----------------------------------------------------------------------------

namespace {

int CopyTextWidthVz(TCanvas* C, TFont* Font, const String& Text) {
    C->Font()->Assign(Font);
    return C->TextWidth(Text);
}

int CopyAlignMarginVz(TColumnVz* Column) { return Column->Alignment() == taLeftJustify ? 5 : 6; }

}  // namespace

void TCustomDBGridVz::OptimizeColsWidth(const TColumnsVzList& ColumnsList, int CheckRowCount, int MaxWaitingTime) {
    if (!DataLink() || !DataLink()->Active() || ColumnsList.Count() == 0) return;
    // Measured on the screen's canvas: the grid's own draws only while it paints.
    TCanvas* c = GetScreenCanvasVz();
    const int n = ColumnsList.Count();
    std::vector<int> widths(size_t(n), 0);
    auto capped = [&](int I) {
        TColumnVz* col = ColumnsList.Items(I);
        return col->MaxWidth() > 0 && widths[size_t(I)] >= col->MaxWidth();
    };
    auto raise = [&](int I, int W) {
        TColumnVz* col = ColumnsList.Items(I);
        widths[size_t(I)] = std::max(widths[size_t(I)], W);
        if (col->MaxWidth() > 0) widths[size_t(I)] = std::min(widths[size_t(I)], col->MaxWidth());
    };
    // Titles.
    if (FOptions.Contains(dgTitles))
        for (int i = 0; i < n; ++i) {
            TColumnVz* col = ColumnsList.Items(i);
            const int mw = col->Title()->GetSortMarkingWidth();
            int marking = mw >= 3 ? mw + 3 : 5;
            // The filter button the title shows when the filter stands in the titles.
            if (FSTFilter && FSTFilter->Visible() && FSTFilter->Location() == stflInTitleFilterVz && col->STFilter() &&
                col->STFilter()->Visible())
                marking += TitleFilterButtonWidthVz(*this);
            // The title's image, and its text unless the title shows the image alone.
            const bool image = TitleImages() && col->Title()->ImageIndex() != -1;
            int w = image ? marking + TitleImages()->Width() : 0;
            if (!image || col->Title()->ShowImageAndText()) {
                c->Font()->Assign(col->Title()->Font());
                // Under multi-level titles the column's own cell shows the leaf's caption alone, its
                // super-titles spanning their columns. A turned title counts its line height.
                String caption = col->Title()->Caption();
                if (IsUseMultiTitle()) {
                    if (TDBGridMultiTitleNodeVz* leaf = FTitles->ShownLeaf(col->Index())) caption = leaf->Text();
                    else caption = caption.mid(caption.lastIndexOf(u'|') + 1);
                }
                // A title that wraps (multi-level titles, a set title height or line count) is
                // measured wrapped inside its cell less the marking, as it is painted: its long
                // caption takes more lines, not a wider column. A turned title keeps its one line.
                const TTextOrientationVz o = col->Title()->Orientation();
                const bool wrap = o != tohVertical && (IsUseMultiTitle() || TitleLines() > 0 || TitleHeight() > 0);
                w += marking + TitleTextExtentVz(c, caption, wrap ? std::max(1, col->Width() - marking) : 0, o, wrap).cx;
            }
            raise(i, w);
        }
    // The cells' and the footers' look handlers, and the walk's scroll handlers, may free the grid (a
    // window closed by them): the fitting ends there.
    const TWeakRef<TCustomDBGridVz> self(this);
    // Data. One record's cells: false while a column may still grow (true once the grid is gone).
    auto measureRecord = [&](TColumnVz* FirstVisible) {
        bool all = true;
        for (int i = 0; i < n; ++i) {
            if (capped(i)) continue;
            all = false;
            TColumnVz* col = ColumnsList.Items(i);
            TFont font;
            font.Assign(col->Font());
            TColor back = col->Color();
            GetCellParams(col, &font, back, TGridDrawState{});
            if (!self) return true;
            // The cell's content: a key image column's picture, a check box, else the text
            // (after the list's picture when the column shows picture and text).
            int w = CopyAlignMarginVz(col);
            const TAxisBarVzType kind = col->GetBarType();
            if (kind == ctKeyImageList) w += col->ImageList() ? col->ImageList()->Width() : 0;
            else if (kind == ctCheckboxes) w += CheckBoxSizeVz().cx;
            else w += CopyTextWidthVz(c, &font, col->DisplayText());
            if (col->ImageList() && col->ShowImageAndText()) w += col->ImageList()->Width() + 4;
            if (col->AlwaysShowEditButton()) w += col->EditButtonsWidth();
            // What stands before the text inside the first column's cell: the record's tree
            // area and the detail sign (the group indent lies outside the column's width).
            if (col == FirstVisible) w += GetCellTreeElmentsAreaWidth() + FRowDetail->RowDetailPanelSignWidth();
            raise(i, w);
        }
        return all;
    };
    TDataSet* ds = DataLink()->DataSet();
    const TWeakRef<TDataSet> dsAlive(ds);
    TColumnVz* firstVisible = FirstVisibleColumn();
    QElapsedTimer clock;
    clock.start();
    auto done = [&](int RecNo) {
        return (CheckRowCount >= 0 && RecNo >= CheckRowCount) || (MaxWaitingTime > 0 && clock.elapsed() > MaxWaitingTime);
    };
    if (ds->State() == dsEdit || ds->State() == dsInsert) {
        // An edit under way stays one: moving the data set would post it. The rows are read where
        // they stand (the table's rows, else the records the link holds), the edited one as typed.
        // A row entered on a grid freed meanwhile is left on its table, which outlives the grid.
        IMemTableVz* const table = MemTableInt();
        auto leaveRow = [&] {
            if (self) InstantReadLeaveRow();
            else if (table && dsAlive) table->InstantReadLeave();
        };
        const int rows = InstantReadRecordCount();
        for (int r = 0, recNo = 0; r < rows && !done(recNo); ++r) {
            const TGroupDataTreeNodeVz* node = GroupDataNodeOfRow(r);
            if (node && node->NodeType() != dntDataSetRecordVz) continue;
            ++recNo;
            if (IsCurrentDataRow(r)) {
                if (measureRecord(firstVisible)) break;
                continue;
            }
            InstantReadEnterRow(r);
            bool all = false;
            try {
                all = measureRecord(firstVisible);
            } catch (...) {
                leaveRow();
                throw;
            }
            leaveRow();
            if (all) break;
        }
        if (!self) return;
    } else {
        // From the first record on with the controls off. The grid keeps its place as the user
        // sees it, the current record and its row on the screen, not only the record.
        SaveBookmark();
        const TBookmark here = ds->Bookmark();
        const int recordCount = ds->IsSequenced() ? ds->RecordCount() : -1;
        ds->DisableControls();
        try {
            ds->First();
            int recNo = 0;
            while (self && !ds->Eof()) {
                const bool all = measureRecord(firstVisible);
                ++recNo;
                if (!self || all || done(recNo)) break;
                if (recordCount >= 0 && recNo >= recordCount) break;
                ds->Next();
            }
        } catch (...) {
            if (!self) {
                if (dsAlive) ds->EnableControls();
                throw;
            }
            // A data set that failed on the way may fail to go back as well: the first failure is
            // the one passed on, and the data set's controls come back whatever happens.
            try {
                RestoreBookmark();
            } catch (...) {
            }
            ds->EnableControls();
            throw;
        }
        if (!self) {
            // The grid that kept the place is gone: the table goes back to its record by itself.
            if (!dsAlive) return;
            try {
                if (!here.empty() && ds->Active() && DataSetBookmarkValidVz(ds, here)) ds->GotoBookmark(here);
            } catch (...) {
                if (dsAlive) ds->EnableControls();
                throw;
            }
            if (dsAlive) ds->EnableControls();
            return;
        }
        try {
            RestoreBookmark();
        } catch (...) {
            if (dsAlive) ds->EnableControls();
            throw;
        }
        if (dsAlive) ds->EnableControls();
        if (!self) return;
    }
    // Footers, then the widths, with one relayout at the end.
    const bool bracket = !FAutoFitColWidths;
    if (bracket) BeginLayout();
    try {
        for (int i = 0; i < n; ++i) {
            TColumnVz* col = ColumnsList.Items(i);
            for (int r = 0; r < FFooterRowCount; ++r) {
                TColumnFooterVz* footer = col->UsedFooter(r);
                TFont font;
                font.Assign(footer->Font());
                TColor back = footer->Color();
                TAlignment align = footer->Alignment();
                String text = GetFooterValue(r, col);
                DoGetFooterParams(col->Index(), r, col, &font, back, align, TGridDrawState{}, text);
                if (!self) return;
                raise(i, CopyAlignMarginVz(col) + CopyTextWidthVz(c, &font, text));
            }
            col->SetWidth(widths[size_t(i)]);
        }
    } catch (...) {
        if (bracket) EndLayout();
        throw;
    }
    if (bracket) EndLayout();
}

void TCustomDBGridVz::OptimizeSelectedColsWidth(TColumnVz* Column, int MaxWaitingTime) {
    TColumnsVzList list;
    const TDBGridVzSelectionType kind = Selection() ? Selection()->SelectionType() : gstNon;
    if (kind == gstColumns)
        for (int i = 0; i < Selection()->Columns()->Count(); ++i)
            list.Add(Selection()->Columns()->ItemAs<TColumnVz>(i));
    else if (kind == gstAll)
        for (int i = 0; i < Columns()->Count(); ++i) list.Add(Columns()->Items(i));
    if (Column && list.IndexOf(Column) < 0) list.Add(Column);
    OptimizeColsWidth(list, -1, MaxWaitingTime);
}

void TCustomDBGridVz::OptimizeAllColsWidth(int CheckRowCount, int MaxWaitingTime) {
    TColumnsVzList all;
    for (int i = 0; i < Columns()->Count(); ++i) all.Add(Columns()->Items(i));
    OptimizeColsWidth(all, CheckRowCount, MaxWaitingTime);
}

// The data grid's mouse: title buttons and sorting by a title click, selection of records in the
// indicator (or in a row-select grid), of cell rectangles by dragging or Shift+click, of columns in
// the strip at the bottom of the titles, scrolling while a selection is dragged outside the data
// area, copying the selection, and the indicator title's click (its menu, or selecting all). Column
// sizing and moving are the base grid's, but selected columns are sized and moved together.
#include "grid/dbgrid/dbgridvz.h"
#include "grid/dbgrid/celleditvz.h"
#include "grid/dbgrid/mouseopsvz.h"
#include "grid/dbgrid/filterrowfeaturevz.h"
#include "grid/dbgrid/grouppanelfeaturevz.h"

#include "grid/axis/axisgridcursorsvz.h"
#include "grid/axis/axisgridlinkvz.h"
#include "grid/axis/axisgridroutinesvz.h"
#include "grid/core/coretoolsvz.h"
#include "grid/core/uitextsvz.h"
#include "grid/dbgrid/dbgridfilterhostvz.h"
#include "grid/dbgrid/detailpanelvz.h"
#include "grid/dbgrid/selectionhostvz.h"
#include "grid/dbgrid/textsearchgridvz.h"
#include "grid/dbgrid/gridcentervz.h"
#include "grid/dbmodel/gridselectvz.h"
#include "grid/dbmodel/grouptreevz.h"
#include "grid/dbgrid/titledragwinvz.h"
#include "grid/dbgrid/titlepressvz.h"
#include "grid/dbgrid/titleshostvz.h"
#include "grid/base/toolsvz.h"
#include "grid/dbgrid/gridnavvz.h"
#include "platform/db/datasource.h"
#include "platform/gui/clipbrd.h"
#include "platform/gui/menus.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <utility>
#include <vector>

namespace {

// A move counts as a drag once the pointer is this far from the press.
constexpr int MouseDragThresholdVz = 3;
// The strip at the bottom of a title cell that selects columns.
constexpr int ColSelectionStripHeightVz = 7;

}  // namespace

// ---- selection helpers --------------------------------------------------------------------------

void TCustomDBGridVz::ClearSelectionIfAllowed() { FSelect->ClearIfAllowed(); }

void TCustomDBGridVz::MoveAndSelect(bool Select, int Distance, bool RowMode, bool ToEnd) {
    if (!DataLink() || !DataLink()->Active()) return;
    TDataSet* ds = DataLink()->DataSet();
    // A grouped grid steps over the rows it shows (group and footer rows among them), the data set
    // following; otherwise the data set steps over its records.
    const bool grouped = GroupingWorks();
    auto step = [&](int D) { return grouped ? MoveBy(D) : ds->MoveBy(D); };
    // A group or footer row stands on a record it does not show: a range passing it leaves that
    // record as it is.
    auto onRecordRow = [&] {
        if (!grouped) return true;
        TGroupDataTreeNodeVz* node = GroupDataNodeOfRow(Row() - TopDataOffset());
        return !node || node->NodeType() == dntDataSetRecordVz;
    };
    auto toEnd = [&](bool Last) {
        if (grouped) MoveBy(Last ? INT_MAX / 2 : -(INT_MAX / 2));
        else if (Last) ds->Last();
        else ds->First();
    };
    // A moved view's handler may free the grid (a window closed by it): the move ends there, the
    // data set's controls enabled again.
    const TWeakRef<TCustomDBGridVz> self(this);
    if (RowMode || FOptions.Contains(dgRowSelect)) {
        const bool extending = Select && IsSelectionTypeAllowed(gstRecordBookmarks);
        const int dir = Distance >= 0 ? 1 : -1;
        int left = std::abs(Distance);
        // A long stride runs with the data set's controls quiet, unless a value typed in the cell
        // is still to be written: the data set asks the grid for it on its first step, which quiet
        // controls would never hear, and the value would be lost.
        const bool blocked = dir > 0 ? ds->Eof() : ds->Bof();
        const bool disable = extending && !DataLink()->Modified() && !blocked &&
                             (ToEnd || left >= DataLink()->RecordCount());
        BeginUpdate();
        SelectedRows()->BeginUpdate();
        ++FLockRowPosFromDatasetPos;
        if (disable) ds->DisableControls();
        bool early = false;
        try {
            while (ToEnd || left > 0) {
                const bool reachSelected =
                    FOptions.Contains(dgMultiSelect) && FSelect->RangeBeforeStep(extending, dir, onRecordRow());
                // Marking a record runs the application's handler, which may free the grid.
                if (!self || step(dir) == 0 || !self) {
                    early = true;
                    break;
                }
                FSelect->RangeAfterStep(reachSelected, reachSelected && onRecordRow());
                if (!self) {
                    early = true;
                    break;
                }
                if (!ToEnd) --left;
            }
        } catch (...) {
            if (disable) ds->EnableControls();
            if (!self) throw;
            --FLockRowPosFromDatasetPos;
            SelectedRows()->EndUpdate();
            EndUpdate();
            throw;
        }
        if (disable) ds->EnableControls();
        if (!self) return;
        --FLockRowPosFromDatasetPos;
        SelectedRows()->EndUpdate();
        EndUpdate();
        if (early || !self) return;
    } else if (Select && IsSelectionTypeAllowed(gstRectangle)) {
        BeginUpdate();
        try {
            const int col = std::max(0, GetSelectedIndex());
            if (Selection()->SelectionType() != gstRectangle) Selection()->Rect()->Select(col, ds->Bookmark(), false);
            // The selection's change handler may free the grid too.
            if (!self) return;
            if (!ToEnd) step(Distance);
            else toEnd(Distance == 1);
            if (!self) return;
            Selection()->Rect()->Select(col, ds->Bookmark(), true);
            if (!self) return;
        } catch (...) {
            if (self) EndUpdate();
            throw;
        }
        EndUpdate();
    } else {
        step(Distance);
    }
    if (self && UpdateLock() == 0 && HandleAllocated()) Update();
}

void TCustomDBGridVz::CopySelectionToClipboard() {
    if (!DataLink() || !DataLink()->Active()) return;
    TDataSet* ds = DataLink()->DataSet();
    TColumnsVzList cols;
    const TDBGridVzSelectionType kind = FOptions.Contains(dgMultiSelect) ? Selection()->SelectionType() : gstNon;
    if (kind == gstNon) {
        const int i = GetSelectedIndex();
        if (i < 0 || i >= Columns()->Count() || ds->IsEmpty()) return;
        Clipboard()->SetAsText(Columns()->Items(i)->DisplayText());
        return;
    }
    int lo = 0;
    int hi = Columns()->Count() - 1;
    if (kind == gstRectangle) {
        lo = Selection()->Rect()->LeftCol();
        hi = Selection()->Rect()->RightCol();
    }
    for (int i = std::max(0, lo); i <= hi && i < Columns()->Count(); ++i) {
        TColumnVz* c = Columns()->Items(i);
        if (c->Visible() && (kind != gstColumns || Selection()->Columns()->IndexOf(c) >= 0)) cols.Add(c);
    }
    String text;
    auto line = [&] {
        for (int i = 0; i < cols.Count(); ++i) {
            if (i > 0) text += u'\t';
            text += cols.Items(i)->DisplayText();
        }
        text += u"\r\n"_S;
    };
    const TBookmark back = ds->Bookmark();
    ds->DisableControls();
    try {
        if (kind == gstRecordBookmarks) {
            // Top down as the grid shows them (a grouped grid group by group).
            std::vector<TBookmark> rows;
            for (int i = 0; i < SelectedRows()->Count(); ++i)
                if (ds->BookmarkValid(SelectedRows()->Items(i))) rows.push_back(SelectedRows()->Items(i));
            if (GroupingWorks())
                std::stable_sort(rows.begin(), rows.end(), [this](const TBookmark& A, const TBookmark& B) {
                    return CompareShownRowsVz(this, A, B) < 0;
                });
            for (const TBookmark& row : rows) {
                ds->GotoBookmark(row);
                line();
            }
        } else if (kind == gstRectangle) {
            for (const TBookmark& row : Selection()->Rect()->Rows(ds)) {
                ds->GotoBookmark(row);
                line();
            }
        } else {
            for (ds->First(); !ds->Eof(); ds->Next()) line();
        }
    } catch (...) {
        // A data set that failed on the way may fail to go back as well: the first failure is the
        // one passed on, and the data set's controls come back whatever happens.
        try {
            if (!back.empty() && ds->BookmarkValid(back)) ds->GotoBookmark(back);
        } catch (...) {
        }
        ds->EnableControls();
        throw;
    }
    try {
        if (!back.empty() && ds->BookmarkValid(back)) ds->GotoBookmark(back);
    } catch (...) {
        ds->EnableControls();
        throw;
    }
    ds->EnableControls();
    Clipboard()->SetAsText(text);
}

// ---- hit tests ---------------------------------------------------------------------------------

namespace {

// Whether the point lies in the strip at the bottom of a column's title that selects columns.
bool InColumnSelectionStrip(TCustomDBGridVz* G, int X, int Y) {
    if (!G->Options().Contains(dgTitles) || G->Options().Contains(dgRowSelect) ||
        !G->IsSelectionTypeAllowed(gstColumns))
        return false;
    const TGridCoord c = G->MouseCoord(X, Y);
    if (c.Y != 0 || G->GridColToDataCol(c.X) < 0) return false;
    const TRect r = G->CellRect(c.X, 0);
    return Y >= std::max(r.Top, r.Bottom - ColSelectionStripHeightVz) && Y < r.Bottom;
}

}  // namespace

TCursor TCustomDBGridVz::GetCursorAt(const TPoint& P) {
    const bool designing = ComponentState().Contains(csDesigning);
    const bool active = DataLink() && DataLink()->Active();
    if (designing && !active && Columns()->State() != csCustomized) return crDefault;
    // Sizing lines (the base grid's zones), and whatever an operation under way shows.
    const TCursor base = TCustomDBAxisGridVz::GetCursorAt(P);
    if (base != crDefault || !IsGridStateNormal()) return base;
    const TGridCoord cell = MouseCoord(P.X, P.Y);
    const bool overLink = cell == HotTrackCell() && cell.X >= 0 && IsHotTrackLink();
    if (designing || !active || !FOptions.Contains(dgMultiSelect)) return overLink ? crHandPoint : base;
    // The indicator of a record marks records (unless a press there starts dragging the record).
    if (cell.X >= 0 && cell.X < FIndicatorOffset && cell.Y >= TopDataOffset() && cell.Y < RowCount() &&
        !DataLink()->DataSet()->IsEmpty() && IsSelectionTypeAllowed(gstRecordBookmarks) &&
        !FIndicatorOptions.Contains(gioShowRowselCheckboxesVz) && !IndicatorRowMovingMouseDown(P.X, P.Y, true))
        return UseRightToLeftAlignment() ? LeftCursorVz() : RightCursorVz();
    // The strip at the bottom of a title selects columns (the title's filter button excepted).
    if (InColumnSelectionStrip(this, P.X, P.Y)) {
        TRect button, box;
        TColumnVz* column = nullptr;
        if (TitleFilterButtonAtPos(cell.X, cell.Y, P, button, column, box) != 8) return DownCursorVz();
    }
    return overLink ? crHandPoint : base;
}

void TCustomDBGridVz::UpdateCellTextBoundsAtPos(int ACol, int ARow) {
    const int dataCol = GridColToDataCol(ACol);
    const int dataRow = ARow - TopDataOffset();
    if (!DataSetActive() || dataCol < 0 || dataCol >= Columns()->Count() || dataRow < 0 ||
        dataRow >= InstantReadRecordCount() || ARow >= RowCount())
        return;
    InstantReadEnterRow(dataRow);
    try {
        UpdateCellTextBounds(ACol, ARow, Columns()->Items(dataCol));
    } catch (...) {
        InstantReadLeaveRow();
        throw;
    }
    InstantReadLeaveRow();
}

// ---- press -------------------------------------------------------------------------------------

namespace {
// A click or a drag onto another data column makes it current as the keyboard does: the column
// left hears of it while it is still the current one, and an exit handler that goes elsewhere
// itself ends the step there. Columns pinned at the right edge and row-select grids keep the
// plain move of the cell (false).
bool SelectColumnByMouse(TCustomDBGridVz* G, int GridCol) {
    if (!G->DataLink() || GridCol == G->Col() || G->Options().Contains(dgRowSelect)) return false;
    const int dataCol = G->GridColToDataCol(GridCol);
    if (dataCol < 0 || dataCol > G->Columns()->Count() - G->ContraColCount() - 1) return false;
    G->SelectDataColumn(dataCol, 0, false);
    return true;
}

// A column whose value is stepped through its list by a click or Space instead of being typed.
bool MouseValueCyclingColumn(TColumnVz* C) {
    if (!C) return false;
    const TAxisBarVzType t = C->GetBarType();
    return t == ctKeyImageList || t == ctCheckboxes;
}
}  // namespace

void TCustomDBGridVz::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
    // A handler run by the press (the focus's, a column's, a button's) may free the grid, a window
    // closed by it: the press ends there.
    const TWeakRef<TCustomDBGridVz> self(this);
    FMouseTrack->Press(TPoint(X, Y), Shift);
    FTitlePress->SetPressedDataCol(-1);
    // A press in the grid ends the search panel's editing.
    if (SearchEditorMode()) SetSearchEditorMode(false);
    if (FFilterRow->FilterRowMouseDown(Button, Shift, X, Y)) return;
    if (FGroupPanel->InPanel(X, Y)) {
        GroupPanelMouseDown(Button, Shift, X, Y);
        return;
    }
    if (GroupDataRowMouseDown(Button, Shift, X, Y)) return;
    if (Button == mbLeft && CellTreeElementMouseDown(X, Y, false)) return;
    const bool onSign = Button == mbLeft && RowDetailPanelSignAtPos(X, Y);
    if (!self) return;
    if (onSign) {
        // The sign opens the panel under its row (made current first) or closes it.
        const bool wasCurrent = MouseCoord(X, Y).Y == Row();
        if (!wasCurrent) TCustomDBAxisGridVz::MouseDown(Button, Shift, X, Y);
        if (!self) return;
        FRowDetailPanel->SetVisible(!(wasCurrent && FRowDetailPanel->Visible()));
        return;
    }
    if (RowPanels()->RowPanelMouseDown(Button, Shift, X, Y)) return;
    if (!ComponentState().Contains(csDesigning) && CanFocus() && !Focused()) {
        SetFocus();
        if (!self) return;
        // A filter row being edited takes the focus the grid gets on to its editor: the press is
        // the grid's all the same.
        if (!Focused() && !FFilterRow->FocusOnEditor()) return;
    }
    TGridCoord cell = MouseCoord(X, Y);
    TGridStateVz sizing = gsNormalVz;
    {
        int index = 0, pos = 0, ofs = 0;
        DetectSizingAt(X, Y, sizing, index, pos, ofs);
    }
    // A double click on a column's right border fits the column to its texts; it is no double click.
    if (Shift.Contains(ssDouble) && Button == mbLeft && sizing == gsColSizingVz &&
        FOptionsVz.Contains(dghDblClickOptimizeColWidth)) {
        int index = 0, pos = 0, ofs = 0;
        DetectSizingAt(X, Y, sizing, index, pos, ofs);
        const int dataCol = GridColToDataCol(index);
        if (dataCol >= 0 && dataCol < Columns()->Count())
            OptimizeSelectedColsWidth(Columns()->Items(dataCol), DBGridVzCenter()->ColWidthsOptimizationMaxWaitingTime);
        TCustomControlVz::MouseDown(Button, Shift, X, Y);
        return;
    }
    int dataCol = cell.X >= 0 ? GridColToDataCol(cell.X) : -1;
    TColumnVz* column = dataCol >= 0 && dataCol < Columns()->Count() ? Columns()->Items(dataCol) : nullptr;
    // A double click on a record's check box or image steps its value when the column asks for it.
    if (Shift.Contains(ssDouble) && Button == mbLeft && sizing == gsNormalVz && MouseValueCyclingColumn(column) &&
        column->DblClickNextVal() && cell.Y == Row() && GetCellAxisBar(cell.X, cell.Y) == column)
        column->SetNextFieldValue(Shift.Contains(ssShift) ? -1 : 1);
    // Double clicks and presses at a sizing position are the base grid's (it sizes the column).
    if (Shift.Contains(ssDouble) || sizing != gsNormalVz || cell.X < 0 || cell.Y < 0) {
        TCustomDBAxisGridVz::MouseDown(Button, Shift, X, Y);
        return;
    }

    // Titles: the column-selection strip, then the title button; elsewhere the base grid moves columns.
    if (cell.Y < TitleRowCount()) {
        if (column) {
            FMouseTrack->TitlePressedDataCol = dataCol;
            FMouseTrack->PressedColumnID = column->ID();
        }
        if (cell.X == 0 && cell.Y == 0 && FIndicatorOffset > 0) {
            const TRect r = CellRect(cell.X, cell.Y);
            DBGridVzCenter()->IndicatorTitleMouseDown(this, cell, Button, Shift, X - r.Left, Y - r.Top);
            if (!self) return;
            if (IsEditorVisible()) RepaintInplaceEditor();
            if (FMouseOps->State() == dgsTitleDown) {
                TCustomControlVz::MouseDown(Button, Shift, X, Y);
                return;
            }
        }
        if (Button == mbLeft && column && InColumnSelectionStrip(this, X, Y)) {
            FMouseOps->SetState(dgsColSelecting);
            SetGridTimer(true, 60);
            if (Shift.Contains(ssShift)) Selection()->Columns()->SelectShift(column);
            else if (Shift.Contains(ssCtrl)) Selection()->Columns()->InvertSelect(column);
            else Selection()->Columns()->Select(column, false);
            if (!self) return;
            Invalidate();
            return;
        }
        // Above its leaf caption a title of several levels is its super-titles', not a button.
        if (Button == mbLeft && column && cell.Y == 0 && FMouseOps->InTitleLeafPart(cell.X, Y)) {
            bool enabled = column->Title()->TitleButton();
            // The check's handler may free the grid or the column (the columns built anew): the
            // press ends there.
            const int columnID = column->ID();
            if (enabled) CheckButton(dataCol, enabled);
            if (!self || !Columns()->FindItemID(columnID)) return;
            if (enabled) {
                FTitlePress->Press(cell.X, dataCol, column->ID());
                RepaintCell(cell.X, 0);
                return;
            }
        }
        TCustomDBAxisGridVz::MouseDown(Button, Shift, X, Y);
        return;
    }
    if (cell.Y >= RowCount() || !DataLink() || !DataLink()->Active()) {
        TCustomDBAxisGridVz::MouseDown(Button, Shift, X, Y);
        return;
    }
    // An edit posted on leaving the record may put the records of a sorted or filtered table in
    // other rows: the press goes to the record that was under the pointer, wherever it is now.
    // A press on another row is never one on the current cell, even when the post has made the
    // record pressed the current one (the record edited left the filter, the next moved up).
    const bool pressedOtherRow = cell.Y != Row();
    if (pressedOtherRow && cell.Y >= TopDataOffset() && !FCellEdit->DataLinkRowsUnchangedByPost()) {
        cell = FCellEdit->RowOfPressedRecordAfterPost(cell);
        // The post's handlers may have reopened the table and so built the columns anew: the
        // press goes on with the column now in the place pressed.
        if (!self || ComponentState().Contains(csDestroying) || !DataLink() || !DataLink()->Active()) return;
        dataCol = GridColToDataCol(cell.X);
        column = dataCol >= 0 && dataCol < Columns()->Count() ? Columns()->Items(dataCol) : nullptr;
    }
    // A press on a cell button is the button's (its cell becomes current first).
    if (PressCellButton(Button, Shift, X, Y, true)) {
        if (self) TCustomControlVz::MouseDown(Button, Shift, X, Y);
        return;
    }

    // The indicator of a group row marks or unmarks the group's records; of a footer row, nothing.
    if (cell.X < FIndicatorOffset && GroupingWorks())
        if (TGroupDataTreeNodeVz* node = GroupDataNodeOfRow(cell.Y - TopDataOffset());
            node && node->NodeType() != dntDataSetRecordVz) {
            if (node->NodeType() == dntDataGroupVz) GroupRowIndicatorMouseDown(Button, Shift, node);
            if (self) TCustomControlVz::MouseDown(Button, Shift, X, Y);
            return;
        }
    // Data rows: a press in the indicator may pick up the record to drag it elsewhere.
    if (Button == mbLeft && IndicatorRowMovingMouseDown(X, Y, false)) {
        TCustomControlVz::MouseDown(Button, Shift, X, Y);
        return;
    }
    TDataSet* ds = DataLink()->DataSet();
    const bool indicator = cell.X < FIndicatorOffset;
    const bool multi = FOptions.Contains(dgMultiSelect);
    const bool shift = Shift.Contains(ssShift);
    const bool ctrl = Shift.Contains(ssCtrl);
    const bool rectAllowed = IsSelectionTypeAllowed(gstRectangle);
    const bool checkBoxes = FIndicatorOptions.Contains(gioShowRowselCheckboxesVz);
    const int rowDiff = cell.Y - Row();
    const int oldCol = GetSelectedIndex();
    const TBookmark oldBookmark = ds->Bookmark();
    const bool wasCurrent = !pressedOtherRow && cell.X == Col() && cell.Y == Row();
    // A press on another row ends a search typed in place, also on a group row that stands on
    // the record the search found.
    if (rowDiff != 0) FSearch->InplaceSearchRowLeft();
    // A press on another column writes the text typed into the cell left before the editor hides:
    // hidden, it may hand the focus out of the grid, whose exit would write it then, under the
    // editor. A field's handler of the write may free the grid (a window closed by it).
    if (!indicator && cell.X != Col() && EditorMode() && !FCellEdit->PostCellEdit()) return;
    BeginUpdate();
    try {
        HideEdit();
        // A Shift+click that extends a record selection steps there itself.
        const bool stepLater = shift && multi && (FOptions.Contains(dgRowSelect) || indicator);
        if (!stepLater || rowDiff == 0) MoveCurrentCell(Col(), cell.Y, true, true);
        if (!self) return;
        if (!indicator && cell.X != Col() && !SelectColumnByMouse(this, cell.X)) MoveCurrentCell(cell.X, Row(), true, true);
        if (!self) return;

        // In automatic drag mode a press on a selected cell picks the selection up: the next move
        // drags it, a release without a move is a click.
        if (FMouseTrack->AutoDrag && !shift && Button == mbLeft && !indicator && column &&
            Selection()->DataCellSelected(dataCol, ds->Bookmark()))
            FMouseTrack->SelectedCellPressed = true;
        // Dragging in the data area: a rectangle of cells.
        else if (!indicator && (!multi || !FOptions.Contains(dgRowSelect))) {
            FMouseTrack->DataTracking = true;
            if (!ctrl && !shift && FOptionsVz.Contains(dghClearSelection)) {
                const bool keep = Button == mbRight && column && Selection()->DataCellSelected(dataCol, ds->Bookmark());
                if (!keep) ClearSelectionIfAllowed();
                if (!self) return;
            }
            // A changed selection is told to the application, whose handler may free the grid:
            // the press ends there.
            if (column && rectAllowed && Button == mbLeft && !ds->IsEmpty()) {
                if (shift) {
                    if (Selection()->SelectionType() != gstRectangle)
                        Selection()->Rect()->Select(std::max(0, oldCol), oldBookmark, false);
                    if (!self) return;
                    Selection()->Rect()->Select(dataCol, ds->Bookmark(), true);
                } else if (FOptionsVz.Contains(dghClearSelection)) {
                    Selection()->Clear();
                    if (!self) return;
                    Selection()->Rect()->Select(dataCol, ds->Bookmark(), false);
                } else {
                    Selection()->Rect()->Select(dataCol, ds->Bookmark(), false);
                }
                if (!self) return;
                FMouseOps->SetState(dgsRectSelecting);
            }
        }

        // Marking records: in the indicator, in a row-select grid, or where rectangles are not allowed.
        if (!FMouseTrack->SelectedCellPressed && IsSelectionTypeAllowed(gstRecordBookmarks) && Button == mbLeft &&
            ((FOptions.Contains(dgRowSelect) && !checkBoxes) || indicator || (!rectAllowed && !checkBoxes))) {
            if (shift && rowDiff != 0 && !FSelect->Range()->Anchor.empty()) {
                // The range runs from the anchor of the earlier press to the row clicked.
                FSelect->Range()->Selecting = true;
                FSelect->Range()->AntiSelection = true;
                MoveAndSelect(true, rowDiff, true, false);
                if (!self) return;
            } else {
                FSelect->Range()->Selecting = false;
                // A marked or unmarked record is told to the application, whose handler may
                // free the grid: the press ends there.
                if (ctrl || !FOptionsVz.Contains(dghClearSelection) || checkBoxes) {
                    SelectedRows()->SetCurrentRowSelected(!SelectedRows()->CurrentRowSelected());
                    if (!self) return;
                } else {
                    Selection()->BeginUpdate();
                    try {
                        Selection()->Clear();
                        if (!self) return;
                        SelectedRows()->SetCurrentRowSelected(true);
                        if (!self) return;
                    } catch (...) {
                        if (self) Selection()->EndUpdate();
                        throw;
                    }
                    Selection()->EndUpdate();
                    if (!self) return;
                }
                FSelect->Range()->Anchor = ds->Bookmark();
                FSelect->Range()->AnchorSelected = !SelectedRows()->CurrentRowSelected();
                FSelect->Range()->AntiSelection = ctrl || !FOptionsVz.Contains(dghClearSelection) || checkBoxes;
            }
            if (FOptions.Contains(dgRowSelect) || !rectAllowed || indicator) {
                FMouseTrack->IndicatorPressed = true;
                FSelect->Range()->Selecting = true;
                FMouseOps->SetState(dgsRowSelecting);
            }
        }
    } catch (...) {
        if (self) EndUpdate();
        throw;
    }
    EndUpdate();
    if (Button == mbLeft && !indicator && MouseValueCyclingColumn(column) && GetCellAxisBar(cell.X, cell.Y) == column) {
        // No editor over a check box or an image: the release on this cell steps the value.
        FMouseTrack->PressedCell = cell;
        FMouseTrack->PressedColumnID = column->ID();
    } else if (Button == mbLeft && !indicator && !shift && !ctrl && !FMouseTrack->SelectedCellPressed &&
               (wasCurrent || FOptions.Contains(dgAlwaysShowEditor)) && AllowsAutoShowEditor() &&
               FMouseOps->State() != dgsRectSelecting) {
        // A press on the current cell of an editable grid opens the editor, as the base grid does.
        ShowEditor();
    }
    // A press on an edit button drawn in the cell: the editor's own button takes it, not a drag.
    if (Button == mbLeft && !indicator && !shift && !ctrl && PressInCellEditButton(Shift, X, Y)) {
        if (!self) return;
        FMouseTrack->EndTracking();
        FMouseOps->SetState(dgsNormal);
    }
    // The release on the same cell is a click of it (the base grid's CellMouseClick).
    FMouseDownCell = cell;
    TCustomControlVz::MouseDown(Button, Shift, X, Y);
}

void TCustomDBGridVz::DefaultIndicatorTitleMouseDown(const TGridCoord& Cell, TMouseButton Button, TShiftState Shift,
                                                     int X, int Y) {
    if (Button != mbLeft) return;
    TDBGridVzIndicatorTitle* title = IndicatorTitle();
    if (title->TitleButton()) {
        title->SetDown(true);
        RepaintCell(Cell.X, Cell.Y);
        TPopupMenu* menu = nullptr;
        BuildIndicatorTitleMenu(menu);
        if (menu && menu->Items()->Count() > 0) {
            const TRect r = CellRect(Cell.X, Cell.Y);
            const TPoint at = ClientToScreen(TPoint(r.Left, r.Bottom));
            // The button is up again however the menu closes, unless the item chosen freed the grid.
            const TWeakRef<TCustomDBGridVz> self(this);
            auto up = [&] {
                if (!self) return;
                title->SetDown(false);
                RepaintCell(Cell.X, Cell.Y);
            };
            try {
                menu->Popup(at.X, at.Y);
            } catch (...) {
                up();
                throw;
            }
            up();
            if (!self) return;
            // The press that closed the menu over the title does not open it again.
            RemoveQueuedClickInControlVz(this);
            return;
        }
        // No menu: the title is a button held until the release.
        FMouseOps->SetState(dgsTitleDown);
        FTitlePress->Press(Cell.X, FTitlePress->PressedDataCol());
        return;
    }
    if (!FOptions.Contains(dgMultiSelect) || !DataLink() || !DataLink()->Active()) return;
    if (!AllowedSelections().Contains(gstRecordBookmarks) && !AllowedSelections().Contains(gstAll)) return;
    // Each record marked, and the selection changed, is told to the application, whose handler may
    // free the grid.
    const TWeakRef<TCustomDBGridVz> self(this);
    if (Selection()->SelectionType() == gstNon) {
        if (AllowedSelections().Contains(gstAll)) Selection()->SelectAll();
        else SelectedRows()->SelectAll();
    } else {
        Selection()->Clear();
    }
    if (!self) return;
    Invalidate();
}

// ---- sizing and moving selected columns ---------------------------------------------------------

void TCustomDBGridVz::ApplyColSizing(int Index, int Len) {
    const int dataCol = GridColToDataCol(Index);
    TDBGridVzSelectionCols* cols = Selection()->Columns();
    if (Selection()->SelectionType() != gstColumns || dataCol < 0 || dataCol >= Columns()->Count() ||
        cols->IndexOf(Columns()->Items(dataCol)) < 0) {
        TCustomDBAxisGridVz::ApplyColSizing(Index, Len);
        return;
    }
    // A press on the border that ends where it began sizes nothing (a double click's first press).
    if (Len == ColWidths(Index)) return;
    // The grid's width holds the column's line; the columns' widths do not. The first visible
    // column's holds the groups' indent too: the block takes the width the drag gave the column.
    const int width = std::max(0, GridColWidthToColumnWidth(Columns()->Items(dataCol),
                                                            FOptions.Contains(dgColLines) && Len > 0 ? Len - 1 : Len));
    Columns()->BeginUpdate();
    try {
        for (int i = 0; i < cols->Count(); ++i) cols->ItemAs<TColumnVz>(i)->SetWidth(width);
    } catch (...) {
        Columns()->EndUpdate();
        throw;
    }
    Columns()->EndUpdate();
}

bool TCustomDBGridVz::BeginColumnDrag(int& Origin, int& Destination, const TPoint& MousePt) {
    TDBGridVzSelectionCols* cols = Selection()->Columns();
    if (cols->Count() == 0) return TCustomDBAxisGridVz::BeginColumnDrag(Origin, Destination, MousePt);
    const int dataCol = GridColToDataCol(Origin);
    return dataCol >= 0 && dataCol < Columns()->Count() && cols->IndexOf(Columns()->Items(dataCol)) >= 0;
}

// ---- move --------------------------------------------------------------------------------------

void TCustomDBGridVz::MouseMove(TShiftState Shift, int X, int Y) {
    const TPoint before = FMouseTrack->MovePos;
    FMouseTrack->MovePos = TPoint(X, Y);
    // A selected cell was pressed in automatic drag mode: the move drags the selection.
    if (FMouseTrack->SelectedCellPressed) {
        FMouseTrack->SelectedCellPressed = false;
        BeginDrag(true, -1);
        return;
    }
    if (RowPanels()->RowPanelMouseMove(Shift, X, Y)) return;
    if (FGroupPanel->TrackMouseMove(Shift, X, Y)) return;

    // A held title button: the pressed look follows the pointer; a drag moves the column.
    if (FTitlePress->Held()) {
        UpdatePressedState(X, Y);
        // The indicator's title button (and a title's filter button) stays a button held however
        // far the pointer goes: there is no column under it to move.
        const bool buttonOnly = FMouseOps->State() == dgsTitleDown || FMouseOps->State() == dgsTitleFilterButtonDown;
        if (!buttonOnly && FMouseTrack->PastThreshold(X, Y, MouseDragThresholdVz)) {
            if (!FOptionsVz.Contains(dghColumnMove)) return;
            RepaintCell(FTitlePress->Release(), 0);
            // The base grid takes the press from where it happened and moves the column.
            const TPoint down = FMouseTrack->DownPos;
            TCustomDBAxisGridVz::MouseDown(mbLeft, FMouseTrack->StartShift, down.X, down.Y);
        } else {
            return;
        }
    }

    if (FMouseOps->State() == dgsRowMoving) {
        TrackRowMoving(X, Y);
        return;
    }
    if (FMouseOps->TracedColSizing()) {
        FMouseOps->TraceColSizing(X);
        return;
    }
    if (FMouseTrack->Tracking() || FMouseOps->State() == dgsRectSelecting) {
        const TRect data = DataRect();
        const int cx = std::clamp(X, data.Left, std::max(data.Left, data.Right - 1));
        const int cy = std::clamp(Y, data.Top, std::max(data.Top, data.Bottom - 1));
        const TGridCoord c = MouseCoord(cx, cy);
        const bool moved = before.X != X || before.Y != Y;
        const bool left = Shift.Contains(ssLeft);
        // The selection's and the columns' handlers may free the grid (a window closed by them):
        // the move ends there.
        const TWeakRef<TCustomDBGridVz> self(this);
        if (Y > data.Top && Y < data.Bottom && c.Y >= TopDataOffset() && c.Y < RowCount() && c.Y != Row())
            MoveAndSelect(left && moved, c.Y - Row(), FMouseOps->State() != dgsRectSelecting, false);
        if (!self) return;
        // Multi-select switched off midway: the drag goes on moving the current cell, selecting nothing.
        const bool rect = FMouseOps->State() == dgsRectSelecting && left && IsSelectionTypeAllowed(gstRectangle);
        if (FMouseTrack->DataTracking && X > data.Left && X < data.Right && c.X >= FIndicatorOffset && c.X != Col()) {
            if (!SelectColumnByMouse(this, c.X)) MoveCurrentCell(c.X, Row(), true, true);
            if (!self) return;
            if (rect) Selection()->Rect()->Select(GridColToDataCol(c.X), DataLink()->DataSet()->Bookmark(), moved);
            if (!self) return;
        }
        if (rect && Selection()->SelectionType() != gstRectangle &&
            Selection()->Rect()->Anchor().Col >= 0 && GridColToDataCol(c.X) >= 0)
            Selection()->Rect()->Select(GridColToDataCol(c.X), DataLink()->DataSet()->Bookmark(), true);
        if (!self) return;
        FMouseTrack->DragMoved(TPoint(X, Y), Shift);
        AutoScrollSelecting();
        return;
    }

    if (FMouseOps->State() == dgsColSelecting) {
        const TRect data = DataRect();
        const TGridCoord c = MouseCoord(X, std::max(0, data.Top - 1));
        const int dc = GridColToDataCol(c.X);
        if (X >= data.Left && X < data.Right && dc >= 0 && dc < Columns()->Count()) {
            if (IsSelectionTypeAllowed(gstColumns)) Selection()->Columns()->SelectShift(Columns()->Items(dc));
        } else {
            AutoScrollSelecting();
        }
        return;
    }
    TCustomDBAxisGridVz::MouseMove(Shift, X, Y);
}

TRect TCustomDBGridVz::DataRect() {
    // From the first scrolling data pixel to the end of the last data row or column shown (a
    // cell's width and height take in its grid line). The fixed cells start past the grid's
    // margins: the search panel and the grouping panel above the titles are no part of the data.
    // Read right to left the cells stand mirrored in the client area, and so does the rectangle.
    const TRect cr = ClientRect();
    const bool rtl = UseRightToLeftAlignment();
    const int left = static_cast<int>(HorzAxis()->FixedBoundary());
    const int top = static_cast<int>(VertAxis()->FixedBoundary());
    const TRect last = CellRect(std::max(FixedColCount(), LastFullVisibleCol()), std::max(TopDataOffset(), LastFullVisibleRow()));
    const int end = std::min(cr.Right, std::max(left + 1, rtl ? cr.Right - last.Left : last.Right));
    const int bottom = std::min(cr.Bottom, std::max(top + 1, last.Bottom));
    return rtl ? TRect(cr.Right - end, top, cr.Right - left, bottom) : TRect(left, top, end, bottom);
}

void TCustomDBGridVz::AutoScrollSelecting() {
    const TRect data = DataRect();
    if (FMouseOps->State() == dgsColSelecting) {
        const TPoint p = FMouseTrack->MovePos;
        // Multi-select switched off midway: the titles still scroll, no column is selected.
        const bool select = IsSelectionTypeAllowed(gstColumns);
        // The selection's change handler may free the grid (a window closed by it).
        const TWeakRef<TCustomDBGridVz> self(this);
        // How far the pointer is past the end of the data shown, or before its start (read right
        // to left the end is on the left).
        const bool rtl = UseRightToLeftAlignment();
        const int pastEnd = rtl ? data.Left - p.X : p.X - data.Right + 1;
        const int pastStart = rtl ? p.X - data.Right + 1 : data.Left - p.X;
        if (pastEnd > 0) {
            if (LastFullVisibleCol() < ColCount() - 1) SetLeftCol(LeftCol() + 1);
            const int dc = GridColToDataCol(std::min(LastFullVisibleCol(), ColCount() - 1));
            if (dc >= 0 && select) Selection()->Columns()->SelectShift(Columns()->Items(dc));
            if (!self) return;
            SetGridTimer(true, std::max(0, 200 - 10 * (pastEnd - 1)));
        } else if (pastStart > 0) {
            if (LeftCol() > FixedColCount()) SetLeftCol(LeftCol() - 1);
            const int dc = GridColToDataCol(LeftCol());
            if (dc >= 0 && select) Selection()->Columns()->SelectShift(Columns()->Items(dc));
            if (!self) return;
            SetGridTimer(true, std::max(0, 200 - 10 * pastStart));
        }
        return;
    }
    // Without records to step there is nothing to scroll to.
    if (!DataLink() || !DataLink()->Active()) {
        SetGridTimer(false, 0);
        return;
    }
    const TPoint p = FMouseTrack->DragPos;
    int vdir = 0, vdist = 0, hdir = 0, hdist = 0;
    if (p.Y < data.Top) vdir = -1, vdist = data.Top - p.Y;
    else if (p.Y >= data.Bottom) vdir = 1, vdist = p.Y - data.Bottom + 1;
    if (p.X < data.Left) hdir = -1, hdist = data.Left - p.X;
    else if (p.X >= data.Right) hdir = 1, hdist = p.X - data.Right + 1;
    // Read right to left the columns run the other way.
    if (UseRightToLeftAlignment()) hdir = -hdir;
    const int distance = std::max(vdist, hdist);
    if (distance == 0) {
        SetGridTimer(false, 0);
        return;
    }
    // A row a step for every 6 pixels past the edge, at most 8: nothing moves in the first 5.
    const int rows = std::min(distance / 6, 8);
    // The data set's, the columns' and the selection's handlers may free the grid (a window closed
    // by them): the step ends there.
    const TWeakRef<TCustomDBGridVz> self(this);
    BeginUpdate();
    try {
        if (vdir != 0 && rows > 0 && FMouseOps->State() != dgsRectSelecting)
            MoveAndSelect(FMouseTrack->DragShift.Contains(ssLeft), vdir * rows, true, false);
        if (!self) return;
        if (hdir != 0 && FMouseTrack->DataTracking && FMouseOps->State() != dgsRowSelecting) {
            const int to = std::clamp(Col() + hdir, FIndicatorOffset, ColCount() - 1);
            if (to != Col() && !SelectColumnByMouse(this, to)) MoveCurrentCell(to, Row(), true, true);
            if (!self) return;
        }
        if (FMouseOps->State() == dgsRectSelecting && FMouseTrack->DragShift.Contains(ssLeft)) {
            if (vdir != 0 && rows > 0) DataLink()->DataSet()->MoveBy(vdir * rows);
            if (!self) return;
            if (IsSelectionTypeAllowed(gstRectangle))
                Selection()->Rect()->Select(std::max(0, GetSelectedIndex()), DataLink()->DataSet()->Bookmark(), true);
            if (!self) return;
        }
    } catch (...) {
        if (self) EndUpdate();
        throw;
    }
    EndUpdate();
    if (HandleAllocated()) Update();
    SetGridTimer(true, std::max(0, 200 - 15 * distance));
}

void TCustomDBGridVz::GridTimerEvent(TObject* Sender) {
    if (RowPanelMode() && GridState() == gsColMovingVz) {
        TrackRowPanelColumnMoving(FMouseTrack->MovePos.X, FMouseTrack->MovePos.Y);
        return;
    }
    if (FMouseOps->State() == dgsRowMoving) {
        TrackRowMoving(FMouseTrack->MovePos.X, FMouseTrack->MovePos.Y);
        return;
    }
    if (FMouseTrack->Tracking() || FMouseOps->State() == dgsColSelecting) {
        AutoScrollSelecting();
        return;
    }
    TCustomDBAxisGridVz::GridTimerEvent(Sender);
}

// ---- release -----------------------------------------------------------------------------------

void TCustomDBGridVz::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
    // A handler run by the release (the mouse's, a click's, a title's) may free the grid, a window
    // closed by it: the release ends there.
    const TWeakRef<TCustomDBGridVz> self(this);
    if (RowPanels()->RowPanelMouseUp(Button, Shift, X, Y)) return;
    if (FGroupPanel->TrackMouseUp(Button, Shift, X, Y)) return;
    if (FMouseOps->State() == dgsRowMoving) {
        FinishRowMoving(X, Y, true);
        if (self) TCustomControlVz::MouseUp(Button, Shift, X, Y);
        return;
    }
    const TDBGridVzState oldState = FMouseOps->State();
    const TGridStateVz baseState = GridState();
    FMouseOps->SetState(dgsNormal);
    const TGridCoord cell = MouseCoord(X, Y);
    const bool inClient = X >= 0 && Y >= 0 && X < ClientWidth() && Y < ClientHeight();

    // A held title button: a release on the same title is a click; it sorts.
    if (FTitlePress->Held()) {
        const int dataCol = FTitlePress->PressedDataCol();
        const int pressedID = FTitlePress->PressedColumnID();
        const int pressed = FTitlePress->Release();
        IndicatorTitle()->SetDown(false);
        const bool counts = inClient && cell.Y == 0 && cell.X == pressed && FMouseOps->InTitleLeafPart(pressed, Y);
        RepaintCell(pressed, 0);
        if (oldState != dgsNormal) SetGridTimer(false, 0);
        TCustomDBAxisGridVz::MouseUp(Button, Shift, X, Y);
        if (!self || !counts || dataCol < 0 || dataCol >= Columns()->Count()) return;
        TColumnVz* column = Columns()->Items(dataCol);
        // The column pressed went (freed, moved, or the columns built anew) while the button was
        // held: the column now at its place was never pressed.
        if (pressedID >= 0 && column->ID() != pressedID) return;
        const int columnID = column->ID();
        TitleBtnClick(dataCol, column);
        // The handler may have taken the column away (freed it, or reopened the table and so built
        // the columns anew) or the grid itself: the click ends with it.
        if (!self || ComponentState().Contains(csDestroying) || !Columns()->FindItemID(columnID)) return;
        const bool ctrl = Shift.Contains(ssCtrl);
        FTitlePress->TitleClicked(ctrl);
        if (!DBGridVzCenter()->ColumnValueTypeIsComparable(FilterHost(), FilterHost()->STFilterColumn(dataCol)))
            throw Exception(GetViZevLanguageConsts()->SortingByThisColumnIsNotPossibleVz());
        if (FOptionsVz.Contains(dghAutoSortMarking)) column->Title()->SetNextSortMarkerValue(ctrl);
        if (!ctrl) SortMarkingChanged();
        // Sorting may reopen the table and so build the columns anew: no click for one that went.
        if (!self || ComponentState().Contains(csDestroying) || !Columns()->FindItemID(columnID)) return;
        TitleClick(column);
        return;
    }

    // A selected cell pressed for a drag that never began: the press was a click after all.
    if (FMouseTrack->SelectedCellPressed) {
        FMouseTrack->SelectedCellPressed = false;
        if (Shift.Contains(ssCtrl) && FOptions.Contains(dgRowSelect))
            SelectedRows()->SetCurrentRowSelected(!SelectedRows()->CurrentRowSelected());
        else ClearSelectionIfAllowed();
        if (!self) return;
    }
    const TGridCoord pressedCell = FMouseTrack->PressedCell;
    FMouseTrack->PressedCell = TGridCoord{-1, -1};
    const int titlePressed = std::exchange(FMouseTrack->TitlePressedDataCol, -1);
    const int pressedID = std::exchange(FMouseTrack->PressedColumnID, -1);
    FSelect->Range()->Selecting = false;
    const bool wasTracking = FMouseTrack->EndTracking();
    if (oldState != dgsNormal || wasTracking) SetGridTimer(false, 0);
    TCustomDBAxisGridVz::MouseUp(Button, Shift, X, Y);
    if (!self) return;
    // A press on a title starts the base grid's column moving at once: a release where it began
    // moved no column, and it is a click on the title all the same.
    const bool movedNoColumn = baseState == gsColMovingVz && !FMouseTrack->PastThreshold(X, Y, MouseDragThresholdVz);
    if ((baseState != gsNormalVz && !movedNoColumn) || Button != mbLeft || !inClient) return;
    const int dataCol = GridColToDataCol(cell.X);
    if (dataCol < 0 || dataCol >= Columns()->Count() || cell.Y < 0) return;
    if (cell.Y < TitleRowCount()) {
        // A click on a title is a press and a release on it: a drag from the data, the indicator
        // or another title that ends over it clicks nothing.
        if (oldState != dgsColSelecting && titlePressed == dataCol && Columns()->Items(dataCol)->ID() == pressedID)
            TitleClick(Columns()->Items(dataCol));
    } else if (cell.Y < RowCount()) {
        TColumnVz* column = Columns()->Items(dataCol);
        const int columnID = column->ID();
        CellClick(column);
        // The handler may have freed the grid, or taken the column away (reopened the table and so
        // built the columns anew): the click ends with it.
        if (!self || ComponentState().Contains(csDestroying) || !Columns()->FindItemID(columnID)) return;
        // A click on a check box or an image steps its value (a double click is left to the
        // columns that step on it); a step the field refuses takes back the edit it began.
        if (cell == pressedCell && column->ID() == pressedID && cell.Y == Row() && MouseValueCyclingColumn(column) && !column->DblClickNextVal() &&
            !Shift.Contains(ssDouble) && FCellEdit->CurrentRowShowsRecord()) {
            TBarWriteScopeVz scope(DataLink()->DataSet(), DataLink(), this);
            try {
                if (column->CanModify(true)) column->SetNextFieldValue(Shift.Contains(ssShift) ? -1 : 1);
            } catch (...) {
                scope.TakeBack();
                throw;
            }
        }
    }
}

void TCustomDBGridVz::UpdatePressedState(int X, int Y) { FMouseOps->UpdatePressedState(X, Y); }

void TCustomDBGridVz::StopTracking() {
    if (FMouseOps->State() == dgsRowMoving) FinishRowMoving(0, 0, false);
    if (const int pressed = FTitlePress->Release(); pressed >= 0) RepaintCell(pressed, 0);
    FMouseTrack->PressedCell = TGridCoord{-1, -1};
    FMouseTrack->TitlePressedDataCol = -1;
    FMouseTrack->PressedColumnID = -1;
    FMouseTrack->EndTracking();
    FMouseOps->SetState(dgsNormal);
    IndicatorTitle()->SetDown(false);
}

void TCustomDBGridVz::CancelMode() {
    FinishRowPanelColumnMoving(false);
    if (FMouseOps->State() == dgsRowMoving) FinishRowMoving(0, 0, false);
    const TDBGridVzState old = FMouseOps->State();
    FGroupPanel->CancelMode();
    StopTracking();
    FMouseTrack->SelectedCellPressed = false;
    FSelect->Range()->Selecting = false;
    if (old != dgsNormal) SetGridTimer(false, 0);
    TCustomDBAxisGridVz::CancelMode();
}

// The release that ends a double click is a click of the cell as any release is, but not a second
// click of the link under it: the first release clicked it already.
void TCustomDBGridVz::CellMouseClick(const TGridCoord& Cell, TMouseButton Button, TShiftState Shift,
                                     const TPoint& InCellPos, const TPoint& MousePos) {
    if (Button == mbLeft && !Shift.Contains(ssDouble) && FMouseTrack->DoublePressed) {
        TCustomGridVz::CellMouseClick(Cell, Button, Shift, InCellPos, MousePos);
        return;
    }
    TCustomDBAxisGridVz::CellMouseClick(Cell, Button, Shift, InCellPos, MousePos);
}

void TCustomDBGridVz::WndProc(TMessage& Message) {
    if (Message.Msg == WM_LBUTTONDOWN || Message.Msg == WM_LBUTTONDBLCLK)
        FMouseTrack->DoublePressed = Message.Msg == WM_LBUTTONDBLCLK;
    // In automatic drag mode the grid takes a left press itself (as in manual mode), and begins
    // the drag from a selected cell only (MouseDown, then the first MouseMove).
    if ((Message.Msg == WM_LBUTTONDOWN || Message.Msg == WM_LBUTTONDBLCLK) && FDragMode == dmAutomatic &&
        !ComponentState().Contains(csDesigning)) {
        FDragMode = dmManual;
        FMouseTrack->AutoDrag = true;
        try {
            TCustomDBAxisGridVz::WndProc(Message);
        } catch (...) {
            FMouseTrack->AutoDrag = false;
            FDragMode = dmAutomatic;
            throw;
        }
        FMouseTrack->AutoDrag = false;
        FDragMode = dmAutomatic;
        return;
    }
    TCustomDBAxisGridVz::WndProc(Message);
}

// ---- the wheel ---------------------------------------------------------------------------------

bool TCustomDBGridVz::IsExtendedScrollingActive() const {
    return MemTableInt() != nullptr && DBGridVzCenter()->UseExtendedScrollingForMemTable;
}

bool TCustomDBGridVz::DoMouseWheelDown(TShiftState Shift, TPoint MousePos) {
    return FMouseOps->WheelStep(Shift, MousePos, 1);
}

bool TCustomDBGridVz::DoMouseWheelUp(TShiftState Shift, TPoint MousePos) {
    return FMouseOps->WheelStep(Shift, MousePos, -1);
}

// ---- the floating title of a moved column ------------------------------------------------------

void TCustomDBGridVz::DrawMove() {
    TCustomDBAxisGridVz::DrawMove();  // the marker line at the destination
    if (GridState() != gsColMovingVz || !HandleAllocated()) return;
    const int dataCol = GridColToDataCol(FMoveFromIndex);
    if (dataCol < 0 || dataCol >= Columns()->Count()) return;
    TColumnVz* column = Columns()->Items(dataCol);
    TDBGridTitleDragVz::TMoveVz m;
    m.SourceCell = CellRect(FMoveFromIndex, 0);
    const int idx = std::min(FMoveToIndex, ColCount() - 1);
    m.DestCell = CellRect(idx, 0);
    m.After = FMovePosRightSite || FMoveToIndex > idx;
    m.ColumnWidth = column->Width();
    m.ScrollLeft = static_cast<int>(HorzAxis()->FixedBoundary());
    m.ScrollRight = static_cast<int>(HorzAxis()->ContraStart()) - 1;
    m.PointerX = FMouseMovePos.X;
    m.GrabOffset = FMoveFromCellOriginDistance;
    m.ClientHeight = ClientHeight();
    FTitleDrag->Track(column, m);
}

void TCustomDBGridVz::HideMove() {
    // nothing flies from a grid that goes or is no longer on the screen
    if (ComponentState().Contains(csDestroying) || !Showing()) FTitleDrag->Cancel();
    if (FTitleDrag->Shown()) {
        // Into the destination cell, as wide as the moved column.
        const int idx = std::clamp(std::min(FMoveToIndex, ColCount() - 1), 0, std::max(0, ColCount() - 1));
        FTitleDrag->Drop(CellRect(idx, 0), FMoveToIndex > FMoveFromIndex);
    }
    TCustomDBAxisGridVz::HideMove();
}


// ---- the host the grid gives its mouse operations ----------------------------------------------

bool TCustomDBGridVz::IsGridStateNormal() const { return GridState() == gsNormalVz && FMouseOps->State() == dgsNormal; }

class TDBGridMouseOpsHostVz final : public IDBGridMouseOpsHostVz {
public:
    explicit TDBGridMouseOpsHostVz(TCustomDBGridVz& Grid) : G(Grid) {}
    ~TDBGridMouseOpsHostVz() override;

    bool TraceColSizingOn() override {
        return G.FOptionsVz.Contains(dghTraceColSizing) && G.GridState() == gsColSizingVz && !G.RowPanelMode() &&
               !G.ComponentState().Contains(csDesigning);
    }
    int SizingIndex() override { return G.FSizingIndex; }
    int SizingOffset() override { return G.FSizingOfs; }
    void SetSizingPos(int Pos) override { G.FSizingPos = Pos; }
    int SizingCellLength() override { return G.CalcSizingCelLen(G.HorzAxis()); }
    bool RightToLeft() override { return G.UseRightToLeftAlignment(); }
    int ClientWidth() override { return G.ClientWidth(); }
    int ColWidth(int ACol) override { return G.ColWidths(ACol); }
    void ApplyColSizing(int ACol, int Len) override { G.ApplyColSizing(ACol, Len); }

    int ColumnCount() override { return G.Columns()->Count(); }
    bool ColumnVisible(int Index) override { return G.Columns()->Items(Index)->Visible(); }
    bool ColumnAutoFit(int Index) override { return G.Columns()->Items(Index)->AutoFitColWidth(); }
    int ColumnWidth(int Index) override { return G.Columns()->Items(Index)->Width(); }
    int ColumnInitWidth(int Index) override { return G.Columns()->Items(Index)->InitWidth(); }
    void SetColumnWidth(int Index, int Width) override { G.Columns()->Items(Index)->SetWidth(Width); }
    void SetColumnInitWidth(int Index, int Width) override { G.Columns()->Items(Index)->SetInitWidth(Width); }
    std::vector<int> SelectedColumns() override {
        TDBGridVzSelectionCols* cols = G.Selection()->Columns();
        std::vector<int> indexes;
        indexes.reserve(size_t(cols->Count()));
        for (int i = 0; i < cols->Count(); ++i) indexes.push_back(cols->ItemAs<TColumnVz>(i)->Index());
        return indexes;
    }
    void OrderColumns(const std::vector<int>& Order) override {
        std::vector<TColumnVz*> order;
        order.reserve(Order.size());
        for (int i : Order) order.push_back(G.Columns()->Items(i));
        G.Columns()->BeginUpdate();
        try {
            for (int i = 0; i < int(order.size()); ++i) order[size_t(i)]->SetIndex(i);
        } catch (...) {
            G.Columns()->EndUpdate();
            throw;
        }
        G.Columns()->EndUpdate();
        G.Selection()->Columns()->Refresh();
    }
    int IndicatorOffset() override { return G.FIndicatorOffset; }

    TGridCoord MouseCoord(int X, int Y) override { return G.MouseCoord(X, Y); }
    int GridColToDataCol(int ACol) override { return G.GridColToDataCol(ACol); }
    int TitleCellTop(int ACol) override { return G.CellRect(ACol, 0).Top; }
    int TitleLeafTop(int DataCol, int CellTop) override { return G.FTitles->LeafTop(DataCol, CellTop); }
    TDBGridTitlePressVz& TitlePress() override { return *G.FTitlePress; }
    void RepaintTitle(int ACol) override { G.RepaintCell(ACol, 0); }

    bool DataActive() override { return G.DataLink() && G.DataLink()->Active(); }
    bool ExtendedScrolling() override { return G.IsExtendedScrollingActive(); }
    bool ScrollViewByWheel(int Direction, TShiftState Shift, TPoint MousePos) override {
        return Direction > 0 ? G.TCustomDBAxisGridVz::DoMouseWheelDown(Shift, MousePos)
                             : G.TCustomDBAxisGridVz::DoMouseWheelUp(Shift, MousePos);
    }
    bool FireWheel(int Direction, TShiftState Shift, TPoint MousePos, bool& Alive) override {
        // The handler may free the grid, and this host with it: only locals are touched after it.
        const TWeakRef<TCustomDBGridVz> self(&G);
        const bool handled = Direction > 0 ? G.FireMouseWheelDown(Shift, MousePos) : G.FireMouseWheelUp(Shift, MousePos);
        Alive = bool(self);
        return handled;
    }
    int VisibleDataRowCount() override { return G.VisibleDataRowCount(); }
    void MoveBy(int Distance) override { G.MoveBy(Distance); }

private:
    TCustomDBGridVz& G;
};

TDBGridMouseOpsHostVz::~TDBGridMouseOpsHostVz() = default;

std::unique_ptr<IDBGridMouseOpsHostVz> NewDBGridMouseOpsHostVz(TCustomDBGridVz& Grid) {
    return std::make_unique<TDBGridMouseOpsHostVz>(Grid);
}

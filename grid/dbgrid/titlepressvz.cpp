// The code of the data grid's small features that see no grid: the held title button with the sort
// marking (titlepressvz.h), the mouse's operations (mouseopsvz.h), the sizes (gridsizesvz.h), the
// hidden repeated values (duplicatesvz.h), the record numbers in painting (rownumbersvz.h) and the
// cell editing (celleditvz.h), in one file so that they cost the build one compile.
#include "grid/dbgrid/titlepressvz.h"

#include "grid/dbgrid/celleditvz.h"
#include "grid/dbgrid/columnsvz.h"
#include "grid/dbgrid/duplicatesvz.h"
#include "grid/dbgrid/rownumbersvz.h"
#include "grid/base/graphutilsvz.h"
#include "platform/gui/canvas.h"
#include "grid/dbgrid/gridrecalcvz.h"
#include "grid/dbgrid/gridsizesvz.h"
#include "grid/dbgrid/mouseopsvz.h"
#include "platform/rtl/rtlmath.h"

#include <algorithm>
#include <vector>

void TDBGridTitlePressVz::Press(int GridCol, int DataCol, int ColumnID) {
    FPressedCol = GridCol;
    FPressedDataCol = DataCol;
    FPressedColumnID = ColumnID;
    FPressedLook = true;
}

bool TDBGridTitlePressVz::FollowPointer(bool Over) {
    if (Over == FPressedLook) return false;
    FPressedLook = Over;
    return true;
}

int TDBGridTitlePressVz::Release() {
    const int col = FPressedCol;
    FPressedCol = -1;
    FPressedLook = false;
    return col;
}

bool TDBGridTitlePressVz::EndSortMarking() {
    if (!FSortMarking) return false;
    FSortMarking = false;
    return true;
}

void TDBGridTitlePressVz::RebuildSortMarkedColumns(TDBGridColumnsVz* Columns) {
    FSortMarkedColumns.Clear();
    std::vector<TColumnVz*> marked;
    for (int i = 0; i < Columns->Count(); ++i)
        if (Columns->Items(i)->Title()->SortIndex() > 0) marked.push_back(Columns->Items(i));
    std::stable_sort(marked.begin(), marked.end(), [](TColumnVz* a, TColumnVz* b) {
        return a->Title()->SortIndex() < b->Title()->SortIndex();
    });
    for (TColumnVz* c : marked) FSortMarkedColumns.Add(c);
}

void TDBGridTitlePressVz::KeepFirstSortMarker() {
    for (int i = FSortMarkedColumns.Count() - 1; i >= 1; --i)
        FSortMarkedColumns.Items(i)->Title()->SetSortMarker(smNoneVz);
}

// ---- the grid's operations of the mouse ----------------------------------------------------------

IDBGridMouseOpsHostVz::~IDBGridMouseOpsHostVz() = default;

TDBGridMouseOpsVz::TDBGridMouseOpsVz(std::unique_ptr<IDBGridMouseOpsHostVz> Host) : FHost(std::move(Host)) {}

TDBGridMouseOpsVz::~TDBGridMouseOpsVz() = default;

bool TDBGridMouseOpsVz::TracedColSizing() { return H().TraceColSizingOn(); }

void TDBGridMouseOpsVz::TraceColSizing(int X) {
    const int pos = X + H().SizingOffset();
    // The width is measured in the reading's terms.
    H().SetSizingPos(H().RightToLeft() ? H().ClientWidth() - pos : pos);
    const int len = std::max(1, H().SizingCellLength());
    H().SetSizingPos(pos);
    const int index = H().SizingIndex();
    if (len != H().ColWidth(index)) H().ApplyColSizing(index, len);
}

void TDBGridMouseOpsVz::ResizeWholeRightPart(int Index, int W) {
    const int old = std::max(1, H().ColumnWidth(Index));
    if (H().ColumnAutoFit(Index)) H().SetColumnInitWidth(Index, MulDiv(W, H().ColumnInitWidth(Index), old));
    else H().SetColumnWidth(Index, W);
    const int count = H().ColumnCount();
    int rest = 0;
    for (int j = Index + 1; j < count; ++j)
        if (H().ColumnVisible(j) && H().ColumnAutoFit(j)) rest += H().ColumnWidth(j);
    if (rest <= 0) return;
    for (int j = Index + 1; j < count; ++j)
        if (H().ColumnVisible(j) && H().ColumnAutoFit(j))
            H().SetColumnInitWidth(j, std::max(1, MulDiv(rest + old - W, H().ColumnInitWidth(j), rest)));
}

bool TDBGridMouseOpsVz::TitlePressed(int ACol) { return H().TitlePress().ShowsPressed(ACol); }

bool TDBGridMouseOpsVz::InTitleLeafPart(int ACol, int Y) {
    return Y >= H().TitleLeafTop(H().GridColToDataCol(ACol), H().TitleCellTop(ACol));
}

void TDBGridMouseOpsVz::UpdatePressedState(int X, int Y) {
    TDBGridTitlePressVz& press = H().TitlePress();
    const TGridCoord c = H().MouseCoord(X, Y);
    const bool over = c.X == press.PressedCol() && c.Y == 0 && InTitleLeafPart(c.X, Y);
    if (press.FollowPointer(over)) H().RepaintTitle(press.PressedCol());
}

bool TDBGridMouseOpsVz::WheelStep(TShiftState Shift, TPoint MousePos, int Direction) {
    const bool active = H().DataActive();
    // A grid that holds every row of a memory table scrolls its view; Shift moves the record.
    if (active && H().ExtendedScrolling() && !Shift.Contains(ssShift))
        return H().ScrollViewByWheel(Direction, Shift, MousePos);
    // The handler may free the grid (a window closed by it), and this feature with it: the turn
    // ends there, touching nothing of either.
    bool alive = true;
    const bool handled = H().FireWheel(Direction, Shift, MousePos, alive);
    if (handled || !alive || !active) return true;
    const int step = H().ExtendedScrolling() && Shift.Contains(ssCtrl) ? H().VisibleDataRowCount() : 1;
    H().MoveBy(Direction * std::max(1, step));
    return true;
}

bool TDBGridMouseOpsVz::MoveSelectedColumnsBlock(int FromIndex, int ToIndex) {
    const std::vector<int> block = H().SelectedColumns();
    if (block.empty()) return false;
    const int count = H().ColumnCount();
    auto selected = [&](int I) { return std::find(block.begin(), block.end(), I) != block.end(); };
    // The block goes after the nearest column left of the drop place that is not in it.
    int anchor = -1;
    for (int i = std::min(count - 1, ToIndex - H().IndicatorOffset() - (FromIndex >= ToIndex ? 1 : 0)); i >= 0; --i)
        if (!selected(i)) {
            anchor = i;
            break;
        }
    std::vector<int> order;
    order.reserve(size_t(count));
    if (anchor < 0) order.insert(order.end(), block.begin(), block.end());
    for (int i = 0; i < count; ++i) {
        if (selected(i)) continue;
        order.push_back(i);
        if (i == anchor) order.insert(order.end(), block.begin(), block.end());
    }
    H().OrderColumns(order);
    return true;
}

// ---- the grid's sizes ------------------------------------------------------------------------------

IDBGridSizesHostVz::~IDBGridSizesHostVz() = default;

TDBGridSizesVz::TDBGridSizesVz(std::unique_ptr<IDBGridSizesHostVz> Host) : FHost(std::move(Host)) {}

TDBGridSizesVz::~TDBGridSizesVz() = default;

void TDBGridSizesVz::UpdateStdDefaultRowHeight() {
    const int t = H().LineHeight();
    const int h = H().FullTextHeight();
    const int border = (H().Flat() ? 1 : 3) + H().RowLineWidth();
    int height;
    if (H().RowHeight() > 0 || H().RowLines() > 0) {
        height = H().RowHeight() + H().RowLines() * h;
        FStdDefaultTextHeight = h;
    } else {
        height = t + border;
        FStdDefaultTextHeight = t;
    }
    if (H().FitRowHeightToText() && t > 0) {
        height = FitRowHeightToTextVz(height, t, border);
        H().SetRowHeightAndLines(border, (height - border) / t);
    }
    FAllowWordWrap = H().Interlinear() + h < height;
    H().SetStdDefaultRowHeight(height);
    H().AskRowHeight();
}

void TDBGridSizesVz::SyncDataRowHeights() {
    if (H().ApplyGroupRowHeights()) return;  // the group rows' own heights
    if (H().FitRecordRowHeights()) return;   // each record's own height
    const int std = H().StdDefaultRowHeight();
    const int top = H().TopDataOffset();
    const int full = H().FullRowCount();
    if (H().RowCount() <= top || (H().RowHeights(top) == std && H().RowHeights(full - 1) == std)) return;
    const int detail = H().DetailPanelRow();
    for (int r = top; r < full; ++r)
        if (r != detail && H().RowHeights(r) != std) H().SetRowHeights(r, std);
}

bool TDBGridSizesVz::FooterWordWrapAllowed() { return H().StdDefaultRowHeight() >= 2 * H().CanvasLineHeight(); }

void TDBGridSizesVz::ScrollBarShowingChanged() {
    if (!H().FitsColumns() || H().GridClientWidth() == FFittedWidth) return;
    if (H().LoadingOrGoing()) return;
    // A layout pass at work drops a layout asked for meanwhile, and one asked for while the current
    // cell follows the record leaves the columns as they are: the refit waits for their end.
    FRefitPending = true;
    ApplyPendingAutoFit();
}

void TDBGridSizesVz::ApplyPendingAutoFit() {
    if (!FRefitPending || H().LayoutHeld()) return;
    FRefitPending = false;
    if (H().FitsColumns() && H().GridClientWidth() != FFittedWidth) H().LayoutChanged();
}

// ---- hidden repeated values --------------------------------------------------------------------

IDBGridDuplicatesHostVz::~IDBGridDuplicatesHostVz() = default;

TDBGridDuplicatesVz::TDBGridDuplicatesVz(std::unique_ptr<IDBGridDuplicatesHostVz> Host) : FHost(std::move(Host)) {}

TDBGridDuplicatesVz::~TDBGridDuplicatesVz() = default;

bool TDBGridDuplicatesVz::HasHideDuplicatesColumns() {
    for (int i = 0; i < H().ColumnCount(); ++i)
        if (H().ColumnHidesDuplicates(i)) return true;
    return false;
}

bool TDBGridDuplicatesVz::CheckColumnDuplicateValues(int DataCol, int DataRow, bool CheckPrevRow,
                                                     const String& Text) {
    const int other = CheckPrevRow ? DataRow - 1 : DataRow + 1;
    if (CheckPrevRow ? H().DataRowToGridRow(DataRow) <= H().TopRow() : other >= H().InstantReadRecordCount())
        return false;
    if (other < 0) return false;
    if (!H().RowsShowRecords(DataRow, other)) return false;
    const String otherText = H().CellText(DataCol, other);
    bool same = false;
    if (H().CompareByHandler(DataCol, Text, otherText, same)) return same;
    return otherText == Text;
}

bool TDBGridDuplicatesVz::HideDuplicateValue(int DataCol, int DataRow, bool BlankCell, String& Text,
                                             int& ImageIndex) {
    if (!H().ColumnHidesDuplicates(DataCol) || BlankCell) return false;
    const String text = Text;
    const bool nextSame = CheckColumnDuplicateValues(DataCol, DataRow, false, text);
    if (CheckColumnDuplicateValues(DataCol, DataRow, true, text)) {
        Text = String();
        ImageIndex = -1;
    }
    return nextSame;
}

void TDBGridDuplicatesVz::DrawDuplicateRowLine(const TRect& ARect, TColor Color) {
    if (!H().RowLines()) return;
    TCanvas* c = H().Canvas();
    c->Pen()->SetColor(Color);
    c->Pen()->SetStyle(psSolid);
    c->MoveTo(ARect.Left, ARect.Bottom);
    c->LineTo(ARect.Right, ARect.Bottom);
}

void TDBGridDuplicatesVz::InvalidateScrolledDuplicates(int Distance) {
    if (!HasHideDuplicatesColumns()) return;
    H().RepaintRow(H().TopRow());
    if (Distance < 0 && H().TopRow() - Distance < H().RowCount()) H().RepaintRow(H().TopRow() - Distance);
}

// ---- record numbers in painting ----------------------------------------------------------------

IDBGridRowNumbersHostVz::~IDBGridRowNumbersHostVz() = default;

TDBGridRowNumbersVz::TDBGridRowNumbersVz(std::unique_ptr<IDBGridRowNumbersHostVz> Host) : FHost(std::move(Host)) {}

TDBGridRowNumbersVz::~TDBGridRowNumbersVz() = default;

bool TDBGridRowNumbersVz::OddEvenRowColor(TColor& AColor) {
    const TColor odd = H().OddRowColor(), even = H().EvenRowColor();
    if (odd == even || !H().DataActive()) return false;
    // The number of the record being read, as the sum list counts it: its place in the view the
    // user sees (a filtered-out record takes no number, a sorted view numbers in its order).
    if (!H().RecordsNumbered()) return false;
    AColor = H().RecNo() % 2 != 0 ? odd : even;
    return true;
}

void TDBGridRowNumbersVz::WriteIndicatorNumber(const TRect& ARect, const String& Text) {
    if (Text.isEmpty()) return;
    TCanvas* c = H().Canvas();
    TFont* font = H().Font();
    const TColor color = c->Font()->Color();
    c->Font()->Assign(font);
    c->Font()->SetColor(color);
    c->Font()->SetSize(font->Size() - 1);
    c->Brush()->SetStyle(bsClear);
    WriteCellTextVz(c, ARect, false, 0, 0, Text, taCenter, tlCenter, true, false, 0, 0, false, false);
    c->Brush()->SetStyle(bsSolid);
}

void TDBGridRowNumbersVz::DrawIndicatorFooterRecordCount(const TRect& ARect) {
    if (!H().ShowRecNo() || H().PanelShowsRecordsInfo()) return;
    const int count = H().RecordCount();
    if (count < 1 || H().InsertingFirstRow()) return;
    WriteIndicatorNumber(ARect, IntToStr(count));
}

// ---- cell editing -------------------------------------------------------------------------------

IDBGridCellEditHostVz::~IDBGridCellEditHostVz() = default;

TDBGridCellEditVz::TDBGridCellEditVz(std::unique_ptr<IDBGridCellEditHostVz> Host) : FHost(std::move(Host)) {}

TDBGridCellEditVz::~TDBGridCellEditVz() = default;

bool TDBGridCellEditVz::PostCellEdit() {
    if (!H().DataActive()) return true;
    // The text typed so far is the cell's edit text before it goes into the field.
    if (H().EditorMode()) H().TakeEditorText();
    bool alive = true;
    H().UpdateRecord(alive);
    return alive;
}

bool TDBGridCellEditVz::WriteBeforeLeavingCol(int ACol) {
    if (ACol == H().Col() || FShiftingEditCol) return true;
    return PostCellEdit();
}

bool TDBGridCellEditVz::EscapeEditing() {
    if (!H().DataActive()) return false;
    // The open editor gets the field's text back first: re-reading the record compares the field
    // with the editor's text, and the typed text would otherwise be taken for the cell's.
    if (H().DataLinkModified() && H().EditorVisible()) H().ShowFieldTextInEditor();
    bool alive = true;
    H().ResetRecord(alive);
    if (!alive) return false;
    if (!H().AlwaysShowEditor()) H().HideEditor();
    return true;
}

TDBGridTypedEditVz TDBGridCellEditVz::TakeTypedEdit() {
    TDBGridTypedEditVz t;
    if (!H().EditorVisible() || !(H().EditorModified() || H().DataLinkModified())) return t;
    t.Typed = true;
    t.DataCol = H().SelectedIndex();
    t.Text = H().EditorText();
    t.SelStart = H().EditorSelStart();
    t.SelLength = H().EditorSelLength();
    return t;
}

void TDBGridCellEditVz::GiveTypedEditBack(const TDBGridTypedEditVz& Typed) {
    if (!Typed.Typed || H().SelectedIndex() != Typed.DataCol || !H().EditingAllowed()) return;
    if (!H().EditorVisible()) H().ShowEditor();
    if (!H().EditorVisible()) {
        H().WriteFieldText(Typed.DataCol, Typed.Text);
        return;
    }
    if (H().EditorText() != Typed.Text) H().SetEditorText(Typed.Text, Typed.SelStart, Typed.SelLength);
    H().SetEditorModified();
    // A rebuild between may have told the link its rows changed, which forgets the pending text;
    // the text given back is pending again, so that Enter or leaving the cell writes it.
    H().SetDataLinkModified();
}

void TDBGridCellEditVz::KeepTypedEditAcross(const std::function<void()>& Change) {
    const TDBGridTypedEditVz typed = TakeTypedEdit();
    bool alive = true;
    H().RunChange(Change, alive);
    if (alive) GiveTypedEditBack(typed);
}

bool TDBGridCellEditVz::CurrentRowShowsRecord() {
    return !H().GroupingWorks() || H().DataRowShowsRecord(H().Row() - H().TopDataOffset());
}

bool TDBGridCellEditVz::DataLinkRowsUnchangedByPost() { return !H().DataSetEditing(); }

TGridCoord TDBGridCellEditVz::RowOfPressedRecordAfterPost(TGridCoord Cell) {
    const int dataRow = Cell.Y - H().TopDataOffset();
    if (dataRow >= H().InstantReadRecordCount() || !H().DataRowShowsRecord(dataRow)) return Cell;
    const TBookmark target = H().RecordOfDataRow(dataRow);
    // A handler of the write or the post may free the grid (a window closed by it), this feature
    // with it: the caller ends the press then.
    if (!PostCellEdit()) return Cell;
    bool alive = true;
    H().CheckBrowseMode(alive);
    if (!alive) return Cell;
    if (target.empty() || !H().RecordValid(target)) return Cell;
    // The record is looked for among the rows shown; one the post took out of view is gone to.
    if (!H().GroupingWorks()) {
        const int top = H().TopRow() - H().TopDataOffset();
        const int last = std::min(H().InstantReadRecordCount(), top + H().VisibleDataRowCount() + 1);
        for (int r = std::max(0, top); r < last; ++r)
            if (H().DataRowIsRecord(r, target)) return TGridCoord{Cell.X, r + H().TopDataOffset()};
    }
    H().GotoRecord(target);
    return TGridCoord{Cell.X, H().Row()};
}

bool TDBGridCellEditVz::TakeTextWritten() {
    const bool written = FEditTextWritten;
    FEditTextWritten = false;
    return written;
}

void TDBGridCellEditVz::EditingChanged(bool Written) {
    const bool ended = H().EditJustEnded();
    // A cancel from elsewhere (a button, code) while the editor is open: the record re-read next
    // shows the value given back in the cell, the editor closes unless it is always shown.
    if (ended && !Written && !H().AlwaysShowEditor() && H().EditorVisible()) {
        H().ShowFieldTextInEditor();
        H().HideEditor();
    }
    // A post: the data set re-reads its records next and may then stand on another record (the one
    // edited left the filter); the editor follows it there.
    FPostedEditRecord.clear();
    if (ended && H().EditorVisible()) FPostedEditRecord = H().CurrentRecord();
}

void TDBGridCellEditVz::RecordsReread() {
    if (FPostedEditRecord.empty()) return;
    const TBookmark posted = std::move(FPostedEditRecord);
    FPostedEditRecord.clear();
    // The post's re-read put another record under the open editor: it closes, or, always shown,
    // takes that record's text.
    if (!H().DataSetBrowsing() || !H().EditorVisible() || H().StandsOnRecord(posted)) return;
    if (!H().AlwaysShowEditor()) H().HideEditor();
    else H().ShowFieldTextInEditor();
}

void TDBGridCellEditVz::ShiftCol(int ACol) {
    if (ACol == H().Col()) return;
    FShiftingEditCol = true;
    bool alive = true;
    try {
        H().SetCol(ACol, alive);
    } catch (...) {
        FShiftingEditCol = false;
        throw;
    }
    if (alive) FShiftingEditCol = false;
}

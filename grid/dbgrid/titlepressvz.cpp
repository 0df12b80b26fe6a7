// The code of the data grid's small features that see no grid: the held title button with the sort
// marking (titlepressvz.h), the mouse's operations (mouseopsvz.h), the sizes (gridsizesvz.h), the
// hidden repeated values (duplicatesvz.h), the record numbers in painting (rownumbersvz.h), the
// cell editing (celleditvz.h), the cell painting over the canvas (cellpaintvz.h), the hints
// (gridhintsfeaturevz.h), the option rules (optionrulesvz.h) and the group rows at work
// (groupingviewvz.h), in one file so that they cost the build one compile.
#include "grid/dbgrid/titlepressvz.h"

#include "grid/dbgrid/celleditvz.h"
#include "grid/dbgrid/cellpaintvz.h"
#include "grid/dbgrid/columnsvz.h"
#include "grid/dbgrid/gridareasvz.h"
#include "grid/dbgrid/gridhintsfeaturevz.h"
#include "grid/dbgrid/optionrulesvz.h"
#include "grid/dbgrid/groupingviewvz.h"
#include "grid/dbmodel/groupfootersvz.h"
#include "grid/dbmodel/groupsvz.h"
#include "grid/dbmodel/grouptreevz.h"
#include "grid/dbgrid/gridlinesvz.h"
#include "grid/dbgrid/gridparamsvz.h"
#include "platform/db/db.h"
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

void TDBGridSizesVz::CalcTitleRowHeight() {
    int h = H().TitleTextHeight();
    const int lines = H().TitleLines(), pixels = H().TitleHeight();
    if (lines > 0 || pixels > 0)
        h = LinesRowHeightVz(lines, H().TitleFontFullTextHeight(),
                             (lines > 0 ? 2LL : 0LL) + pixels + H().TitleLineWidth());
    for (int i = 0; i < H().ColumnCount(); ++i) {
        int length = 0;
        if (H().TurnedTitleLength(i, length)) h = std::max(h, length + 6 + H().TitleLineWidth());
    }
    FTitleRowHeight = h;
}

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

TDBGridDuplicatesVz::~TDBGridDuplicatesVz() { TStackMark::ObjectGone(FAlive); }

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
    // The neighbour's text is made by the application's handlers, which may free the grid.
    const TAliveVz alive(*this);
    const String otherText = H().CellText(DataCol, other);
    if (!alive) return false;
    bool same = false;
    if (H().CompareByHandler(DataCol, Text, otherText, same)) return same;
    return otherText == Text;
}

bool TDBGridDuplicatesVz::HideDuplicateValue(int DataCol, int DataRow, bool BlankCell, String& Text,
                                             int& ImageIndex) {
    if (!H().ColumnHidesDuplicates(DataCol) || BlankCell) return false;
    const String text = Text;
    const TAliveVz alive(*this);
    const bool nextSame = CheckColumnDuplicateValues(DataCol, DataRow, false, text);
    if (!alive) return false;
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

String TDBGridRowNumbersVz::IndicatorRecNoText(int DataRow) {
    const bool current = H().IsCurrentDataRow(DataRow);
    if (current && H().Inserting()) return String();
    const int recNo = H().DataRowRecNo(DataRow);
    if (recNo < 1) return String();
    const int step = H().RecNoShowStep();
    if (step <= 1 || recNo % step == 0 || recNo == 1 || current || recNo == H().RecordCount()) return IntToStr(recNo);
    // Between the marks: a dot, and a dash half way between two marks of an even step.
    if (step % 2 == 0 && recNo % step == step / 2) return u"-"_S;
    return String(QChar(0x00B7));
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

// ---- the cell painting ---------------------------------------------------------------------------

IDBGridCellPaintHostVz::~IDBGridCellPaintHostVz() = default;

TDBGridCellPaintVz::TDBGridCellPaintVz(std::unique_ptr<IDBGridCellPaintHostVz> Host) : FHost(std::move(Host)) {}

TDBGridCellPaintVz::~TDBGridCellPaintVz() { TStackMark::ObjectGone(FAlive); }

void TDBGridCellPaintVz::DrawDataCellFocusRect(TColumnVz* Column, const TRect& ARect, int ARow, TGridDrawState AState) {
    if (!H().FocusFrameWanted()) return;
    const bool rowSelect = H().RowSelect();
    if (rowSelect ? ARow != H().Row() : !AState.Contains(gdFocused)) return;
    TCanvas* c = H().Canvas();
    c->Brush()->SetStyle(bsSolid);
    if (!rowSelect) {
        TRect r = ARect;
        if (H().CellSelectionThemed(AState)) r = TRect{r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1};
        H().DrawClippedFocusRect(c, r, nullptr);
        return;
    }
    // The frame runs on past the cell's sides into its neighbours and is clipped to the cell, so
    // the pieces of the row's cells join into one frame.
    const bool first = H().FirstVisibleColumn(Column), isLast = H().LastVisibleColumn(Column);
    TRect r = ARect;
    if (H().ColLines() && !isLast) r.Right += 1;
    const TRect clip = ARect;
    if (!first) r.Left -= 2;
    if (!isLast) r.Right += 2;
    H().DrawClippedFocusRect(c, r, &clip);
}

void TDBGridCellPaintVz::DrawRequiredStateUnderline(int ACol, int ARow, int DataRow, TColumnVz* Column, TRect ARect,
                                                    TGridDrawState State, const String& Text) {
    TField* field = Column->Field();
    bool draw = Column->HighlightRequired() && H().EditingRecordAt(DataRow) && field && field->Required() &&
                field->IsNull();
    H().CheckDrawRequiredState(Column, Text, draw);
    if (!draw) return;
    // The rectangle the cell was filled in: inside a raised frame.
    if (H().CellDraw3D(ACol, ARow, State)) {
        if (H().Flat()) {
            ARect.Left += 1;
            ARect.Top += 1;
        } else {
            ARect = TRect{ARect.Left + 1, ARect.Top + 1, ARect.Right - 1, ARect.Bottom - 1};
        }
    }
    TCanvas* c = H().Canvas();
    const TColor color = c->Pen()->Color();
    const TPenStyle style = c->Pen()->Style();
    c->Pen()->SetColor(clRed);
    c->Pen()->SetStyle(psDot);
    c->MoveTo(ARect.Left + 2, ARect.Bottom - 1);
    c->LineTo(ARect.Right - 3, ARect.Bottom - 1);
    c->Pen()->SetColor(color);
    c->Pen()->SetStyle(style);
}

void TDBGridCellPaintVz::DrawRowselCheckbox(int ARow, const TRect& ARect) {
    int dataRow = -1;
    if (!H().ShowsRowselCheckboxes() || !H().RecordRowAt(ARow, dataRow)) return;
    TRect box = H().RowselCheckboxRect(ARow);
    box.Top = ARect.Top;
    box.Bottom = ARect.Bottom;
    if (box.Width() <= 0 || box.Height() <= 0) return;
    H().CenterCheckBoxRect(box);
    TCanvas* c = H().Canvas();
    if (TCheckBoxState state = cbUnchecked; H().GroupRowSelectionState(dataRow, state)) {
        // A group whose records are partly or all marked: a stack of two boxes, the front one
        // grayed or checked. Footers and groups with nothing marked have none.
        if (state == cbUnchecked) return;
        TRect back = box, front = box;
        back.Offset(1, 1);
        front.Offset(-1, -1);
        H().PaintCheckBox(c, back, c->Brush()->Color(), H().Flat(), cbUnchecked);
        H().PaintCheckBox(c, front, c->Brush()->Color(), H().Flat(), state);
        return;
    }
    const bool selected = H().RecordSelected(dataRow);
    H().PaintCheckBox(c, box, c->Brush()->Color(), H().Flat(), selected ? cbChecked : cbUnchecked);
    // The box under the mouse is framed in the selection colour.
    const TGridCoord hot = H().HotTrackCell();
    if (hot.X != 0 || hot.Y != ARow || H().IndicatorOffset() == 0 || H().HotEditButton() != 0) return;
    const TColor brush = c->Brush()->Color();
    c->Brush()->SetColor(H().SelectionColor());
    c->FrameRect(box);
    c->Brush()->SetColor(brush);
}

void TDBGridCellPaintVz::DrawColumnTitleTo(TCanvas* C, const TRect& ARect, TColumnVz* Column) {
    H().FillColumnTitleDrawParams(Column, ARect);
    H().PaintTitleBox(C, ARect);
}

namespace {
// The darker of two line colours; clNone counts as no colour.
TColor DarkerLineVz(TColor A, TColor B, TColor WhenNone) {
    if (A == clNone && B == clNone) return WhenNone;
    if (A == clNone) return B;
    if (B == clNone) return A;
    return ChooseDarkerColorVz(A, B);
}
}  // namespace

bool TDBGridCellPaintVz::CellBorderRules(int ACol, int ARow, TGridCellBorderTypeVz BorderType, bool& Extends,
                                         TColor& Color) {
    TDBGridLineParamsVz* lp = H().LineParams();
    Extends = true;
    const bool vert = BorderType == cbtLeftVz || BorderType == cbtRightVz;
    const bool horz = !vert;
    if (vert && ACol >= 0 && ACol < H().FullColCount() && H().ColWidths(ACol) <= 0) return false;
    bool drawn = vert ? H().ColLines() : H().RowLines();
    const bool fixed = ACol < H().FixedColCount() || ARow < H().FixedRowCount();
    const TColor dark = lp->GetDarkColor();
    Color = fixed ? dark : lp->GetBrightColor();

    int areaRow = 0, areaCol = 0;
    const TCellAreaTypeVz area = H().CellAreaType(ACol, ARow, areaRow, areaCol);
    const bool indicator = area.HorzType == hctIndicatorVz;
    TDBGridTitleParamsVz* tp = H().TitleParams();
    TDBGridIndicatorParamsVz* ip = H().IndicatorParams();
    TDBGridFooterParamsVz* fp = H().FooterParams();
    const bool firstFooterTop = BorderType == cbtTopVz && area.VertType == vctFooterVz && areaRow == 0;
    const bool lastRowBottom = BorderType == cbtBottomVz && ARow == H().FullRowCount() - 1;

    auto titleRules = [&] {
        if (tp->BorderInFillStyle()) {
            drawn = indicator && vert && tp->VertLines();
            Color = tp->GetVertLineColor();
            return;
        }
        if (vert) {
            drawn = tp->VertLines();
            Color = tp->GetVertLineColor();
            if (indicator && ip->VertLineColor() != clDefault &&
                GetColorLuminanceVz(ip->GetHorzLineColor()) < GetColorLuminanceVz(Color))
                Color = ip->GetVertLineColor();
        } else {
            drawn = tp->HorzLines();
            Color = tp->GetHorzLineColor();
        }
    };
    auto footerRules = [&] {
        if (vert) {
            drawn = fp->VertLines();
            Color = drawn ? fp->GetVertLineColor() : ip->GetVertLineColor();
        } else if (firstFooterTop) {
            drawn = H().RowLines() || lp->GridBoundaries();
            Color = fp->GetHorzLineColor();
        } else {
            drawn = fp->HorzLines();
            Color = fp->GetHorzLineColor();
        }
        if (firstFooterTop || lastRowBottom)
            Color = DarkerLineVz(fp->GetVertLineColor(), fp->GetHorzLineColor(), dark);
    };

    switch (area.VertType) {
    case vctTitleVz: titleRules(); break;
    case vctSubTitleVz: {
        titleRules();
        const TColor c = H().FilterRowLineColor(vert, false);
        if (c != clDefault) Color = c;
        break;
    }
    default:
        if (indicator) {
            if (area.VertType == vctFooterVz && !ip->HorzLines() && horz) {
                footerRules();
                break;
            }
            drawn = vert ? ip->VertLines() : ip->HorzLines();
            const TColor c = vert ? ip->GetVertLineColor() : ip->GetHorzLineColor();
            if (c != clNone) Color = c;
            if (area.VertType == vctFooterVz && horz) {
                if (firstFooterTop) drawn = H().RowLines() || lp->GridBoundaries();
                else if (lastRowBottom) drawn = fp->HorzLines();
                Color = DarkerLineVz(ip->GetVertLineColor(), ip->GetHorzLineColor(), dark);
            }
        } else if (area.VertType == vctDataVz) {
            if (horz) {
                drawn = lp->DataHorzLines();
                Color = lp->GetDataHorzColor();
            } else {
                drawn = lp->DataVertLines();
                Color = lp->GetDataVertColor();
                const int lastFixed = H().FixedColCount() - 1;
                if ((BorderType == cbtRightVz && ACol == lastFixed) || (BorderType == cbtLeftVz && ACol == lastFixed + 1))
                    Color = dark;
            }
        } else {
            footerRules();
        }
        break;
    }

    // The edges of the areas: the right side of the last column with a width, the left side of
    // the first pinned one.
    int lastCol = H().ColCount() - 1;
    while (lastCol >= 0 && H().ColWidths(lastCol) <= 0) --lastCol;
    const bool contraLeft = BorderType == cbtLeftVz && H().ContraColCount() > 0 && ACol == H().ColCount();
    if ((vert && ACol == lastCol && BorderType == cbtRightVz) || contraLeft) {
        const bool colLines = contraLeft && H().ColLines();
        const bool bounds = lp->GridBoundaries();
        const bool autoFit = H().AutoFitColWidths();
        auto dataBoundary = [&](bool& Drawn, TColor& C) {
            if (lp->DataBoundaryColor() == clDefault) {
                const TColor v = lp->DataVertColor(), h = lp->DataHorzColor();
                if (v == clDefault && h == clDefault) C = dark;
                else if (v == h) C = lp->GetDataVertColor();
                else C = ChooseDarkerColorVz(lp->GetDataVertColor(), lp->GetDataHorzColor());
                Drawn = true;
            } else {
                C = lp->DataBoundaryColor();
                Drawn = C != clNone;
            }
        };
        switch (area.VertType) {
        case vctTitleVz:
            if (bounds || (!autoFit && tp->VertLines()) || colLines) {
                drawn = true;
                Color = DarkerLineVz(tp->GetVertLineColor(), tp->GetHorzLineColor(), dark);
            }
            break;
        case vctSubTitleVz:
            if (bounds || (!autoFit && tp->VertLines()) || colLines) {
                drawn = true;
                Color = DarkerLineVz(H().FilterRowLineColor(true, true), H().FilterRowLineColor(false, true), dark);
            }
            break;
        case vctDataVz:
            if (bounds || colLines) dataBoundary(drawn, Color);
            break;
        case vctFooterVz:
            if (bounds || (!autoFit && fp->HorzLines()) || colLines) {
                drawn = true;
                Color = DarkerLineVz(fp->GetVertLineColor(), fp->GetHorzLineColor(), dark);
            }
            break;
        default:
            if (bounds && H().RowLines() &&
                (!H().ColLines() ||
                 GetColorLuminanceVz(lp->GetDataHorzColor()) < GetColorLuminanceVz(lp->GetDataVertColor()))) {
                drawn = true;
                Color = lp->GetDataHorzColor();
            }
            break;
        }
    }
    if (horz && lp->GridBoundaries() && lp->VertEmptySpaceStyle() == dessNonVz &&
        !(area.VertType == vctTitleVz || area.VertType == vctSubTitleVz)) {
        // The bottom side of the last row with a height.
        int lastRow = H().FullRowCount() - 1;
        while (lastRow >= 0 && H().RowHeights(lastRow) <= 0) --lastRow;
        if (ARow == lastRow) {
            if (indicator) {
                drawn = true;
                Color = dark;
            } else if (lp->DataBoundaryColor() == clNone) {
                drawn = false;
            } else {
                drawn = true;
                Color = lp->DataBoundaryColor() != clDefault ? lp->DataBoundaryColor() : dark;
            }
        }
    }
    if (!indicator && area.VertType == vctDataVz && BorderType != cbtTopVz)
        H().GroupingCellBorder(ACol, areaRow, BorderType, lastCol, drawn, Color);
    // Multi-level titles draw the vertical lines of the columns' titles themselves.
    if (vert && area.VertType == vctTitleVz && !indicator && H().MultiLevelTitles()) drawn = false;
    return drawn;
}

void TDBGridCellPaintVz::ReleasePaintHeldRow() {
    if (H().ReleasePaintHeld()) H().InstantReadLeaveRow();
}

// ---- the hints -----------------------------------------------------------------------------------

IDBGridHintsHostVz::~IDBGridHintsHostVz() = default;

TDBGridHintsVz::TDBGridHintsVz(std::unique_ptr<IDBGridHintsHostVz> Host) : FHost(std::move(Host)) {}

TDBGridHintsVz::~TDBGridHintsVz() = default;

TColumnVz* TDBGridHintsVz::HintColumnAt(const TPoint& P, TGridCoord& Cell) {
    Cell = H().MouseCoord(P.X, P.Y);
    if (Cell.X < H().IndicatorOffset() || Cell.Y < 0 || H().RowPanelMode()) return nullptr;
    return H().DataColumn(H().GridColToDataCol(Cell.X));
}

int TDBGridHintsVz::HintShowPauseAt(const TPoint& P, int Pause) {
    TGridCoord cell;
    TColumnVz* column = HintColumnAt(P, cell);
    if (!column) return Pause;
    bool handled = false;
    // A handler may free the grid, this feature with it, or the column (a window closed, the
    // columns rebuilt): the pause asked for stands then, nothing else touched.
    if (!H().AskHintShowPause(P, cell, column, Pause, handled) || handled) return Pause;
    const int rows = H().RowCount();
    if (cell.Y >= rows) {
        const int row = cell.Y - rows - H().GroupFooterRowCount();
        return row >= 0 && column->UsedFooter(row)->ToolTips() ? 0 : Pause;
    }
    if (cell.Y >= H().TopDataOffset()) {
        // A button in the cell has its own hint: it waits the usual pause.
        if (H().InCellButtonAt(cell, column, P)) return Pause;
        return H().DataActive() && column->ToolTips() ? 0 : Pause;
    }
    if (cell.Y == H().TitleRowCount() - 1 && column->Title()->ToolTips() && column->Title()->Hint().isEmpty()) return 0;
    return Pause;
}

TFont* TDBGridHintsVz::TextHintFont(TFont* TextFont) {
    FHintFont.Assign(TextFont);
    FHintFont.SetColor(clInfoText);
    return &FHintFont;
}

void TDBGridHintsVz::EndSortMarking() {
    if (H().EndTitleSortMarking()) H().SortMarkingChanged();
}

// ---- the option rules ----------------------------------------------------------------------------

IDBGridOptionRulesHostVz::~IDBGridOptionRulesHostVz() = default;

TDBGridOptionRulesVz::TDBGridOptionRulesVz(std::unique_ptr<IDBGridOptionRulesHostVz> Host) : FHost(std::move(Host)) {}

TDBGridOptionRulesVz::~TDBGridOptionRulesVz() = default;

void TDBGridOptionRulesVz::UpdateEngineOptions() {
    TGridOptionsVz e{goThumbTrackingVz};
    const bool rows = H().RowLines(), cols = H().ColLines(), bounds = H().GridBoundaries();
    if (rows || bounds) e.Include(goContraHorzBoundaryLineVz);
    if (cols || bounds) e.Include(goContraVertBoundaryLineVz);
    if (rows) e += TGridOptionsVz{goHorzLineVz, goFixedHorzLineVz};
    if (cols) e += TGridOptionsVz{goVertLineVz, goFixedVertLineVz};
    if (H().RowSizingAllowed()) e.Include(goRowSizingVz);
    if (H().ExtendVertLines()) e.Include(goExtendVertLinesVz);
    if (H().Tabs()) e.Include(goTabsVz);
    if (H().RowSelect()) e.Include(goRowSelectVz);
    if (H().Editing()) e.Include(goEditingVz);
    if (H().AlwaysShowEditor()) e.Include(goAlwaysShowEditorVz);
    if (H().ColumnResizeVz()) e.Include(goColSizingVz);
    if (H().ColumnMove()) e.Include(goColMovingVz);
    H().SetEngineOptions(e);
}

void TDBGridOptionRulesVz::ApplyColumnResizeRule(bool Resize, bool ResizeVz, bool MoveVz) {
    const bool was = H().ColumnResize();
    const bool both = ResizeVz && MoveVz;
    const bool storedBoth = H().ColumnResizeVz() && H().ColumnMove();
    if (Resize && !was) H().SetColumnResizeAndMove(true);
    else if (!Resize && was) H().SetColumnResizeAndMove(false);
    else if (both && !storedBoth) H().SetColumnResize(true);
    else if (!both && storedBoth) H().SetColumnResize(false);
}

// ---- the group rows at work (groupingviewvz.h) ------------------------------------------------

IDBGridGroupingViewHostVz::~IDBGridGroupingViewHostVz() = default;

TDBGridGroupingViewVz::TDBGridGroupingViewVz(std::unique_ptr<IDBGridGroupingViewHostVz> Host)
    : FHost(std::move(Host)) {}

TDBGridGroupingViewVz::~TDBGridGroupingViewVz() { TStackMark::ObjectGone(FAlive); }

TGroupDataTreeNodeVz* TDBGridGroupingViewVz::NodeOfRow(int DataRow) {
    TGridDataGroupsVz* g = H().WorkingGrouping();
    if (!g) return nullptr;
    TGridGroupDataTreeVz* tree = g->GroupDataTree();
    if (DataRow < 0 || DataRow >= tree->FlatVisibleCount()) return nullptr;
    return tree->FlatVisibleItem(DataRow);
}

TGroupDataTreeNodeVz* TDBGridGroupingViewVz::CurNode() { return NodeOfRow(H().CurrentDataRow()); }

void TDBGridGroupingViewVz::UpdateIndent() {
    TGridDataGroupsVz* g = H().WorkingGrouping();
    const int n = g ? g->ActiveGroupLevelsCount() : 0;
    FExtraFirstColumnWidth = n < 1 ? 0 : IndentStep * (g->ShiftFolldataGroupRow() ? n : n - 1);
}

void TDBGridGroupingViewVz::LookChanged() {
    H().Invalidate();
    // A font or colour of a level or footer changed: the group and footer rows are measured again.
    if (H().Destroying()) return;
    TGridDataGroupsVz* g = H().WorkingGrouping();
    if (!g) return;
    g->GroupDataTree()->UpdateAllDataRowHeights();
    ApplyRowHeights();
}

bool TDBGridGroupingViewVz::SignMouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
    if (Button != mbLeft || !H().WorkingGrouping()) return false;
    const TGridCoord cell = H().MouseCoord(X, Y);
    const int dataCol = H().GridColToDataCol(cell.X);
    TGroupDataTreeNodeVz* node = dataCol >= 0 ? NodeOfRow(cell.Y - H().TopDataOffset()) : nullptr;
    const int first = H().FirstVisibleGridCol();
    if (!node || first < 0 || node->NodeType() != dntDataGroupVz) return false;
    int depth = 0;
    for (TGroupDataTreeNodeVz* p = node->Parent(); p && p->Parent(); p = p->Parent()) ++depth;
    TRect r = H().CellRect(first, cell.Y);
    // Scrolled sideways out of view, the row is painted from the first column shown.
    if (r.Right <= r.Left) r = H().CellRect(H().LeftCol(), cell.Y);
    // Read right to left the row is painted mirrored: the sign stands at the cell's right end.
    if (H().RightToLeft()) X = r.Left + (r.Right - 1 - X);
    const int signLeft = r.Left + IndentStep * depth;
    if (r.Right <= r.Left || X < signLeft || X > signLeft + IndentStep) return false;
    TGridDataGroupLevelVz* level = node->DataGroupLevel();
    if (Shift.Contains(ssCtrl) && level) {
        if (node->Expanded()) level->CollapseNodes();
        else level->ExpandNodes();
    } else {
        node->SetExpanded(!node->Expanded());
    }
    return true;
}

bool TDBGridGroupingViewVz::MarkGroupRecords(TGroupDataTreeNodeVz* Node) {
    if (!Node || !H().RecordMarkingAllowed()) return true;
    // None of the group's records marked: all become marked; otherwise none stays.
    const bool mark = Node->ChildSelectionState() == cbUnchecked;
    // The records are taken first: marking one runs the application's handlers, which may close or
    // free the table (and the group tree with it); the marking stops then.
    std::vector<int> viewNos;
    Node->ForEachRecordViewNo([&](int ViewNo) { viewNos.push_back(ViewNo); });
    bool alive = true;
    H().BeginMarking();
    try {
        for (const int viewNo : viewNos) {
            if (!H().EnterRecordRead(viewNo)) break;
            // A record's read, counted with the group rows' reads (no node of its own: it may have
            // none made yet) so that the table's going ends it.
            EnterReadNode(nullptr, true);
            try {
                H().MarkReadRecord(mark, alive);
            } catch (...) {
                if (alive) LeaveMarkedRead();
                throw;
            }
            // The grid went, this feature with it: nothing here is touched any more.
            if (!alive) return false;
            LeaveMarkedRead();
        }
    } catch (...) {
        if (alive) H().EndMarking(alive);
        throw;
    }
    H().EndMarking(alive);
    if (!alive) return false;
    H().Invalidate();
    return true;
}

void TDBGridGroupingViewVz::LeaveMarkedRead() {
    bool read = false;
    if (LeaveReadNode(read) && read) H().LeaveRecordRead();
}

bool TDBGridGroupingViewVz::ApplyRowHeights() {
    TGridDataGroupsVz* g = H().WorkingGrouping();
    if (!g) return false;
    // Measuring runs the application's handlers, which may free the grid, this feature with it.
    const TAliveVz alive(*this);
    // Levels with a height of their own give their group rows that height, and footer rows take
    // theirs from the footer parameters' lines and height or from items with a font of their own;
    // every other row has the standard height. Without either the rows stay as the grid made them.
    const int std = H().StdDefaultRowHeight();
    bool groups = false;
    std::vector<std::pair<TGridDataGroupLevelVz*, int>> levelHeights;
    for (int i = 0; i < g->ActiveGroupLevelsCount(); ++i) {
        TGridDataGroupLevelVz* l = g->ActiveGroupLevels(i);
        levelHeights.emplace_back(l, H().LevelRowHeight(l));
        groups = groups || levelHeights.back().second != std;
    }
    // The application may give group rows images, which may make them taller; a panel's height is
    // no group row's.
    const bool eachOwn = H().GroupRowParamsAsked();
    groups = groups || eachOwn || H().RowPanelMode();
    bool footers = H().FooterRowsSized();
    auto ownFonts = [](TGridDataGroupFootersVz* fs) {
        for (int k = 0; fs && k < fs->Count(); ++k)
            for (int j = 0; j < fs->Items(k)->ColumnItems()->Count(); ++j)
                if (!fs->Items(k)->ColumnItems()->Items(j)->ParentFont()) return true;
        return false;
    };
    footers = footers || ownFonts(g->Footers());
    for (int i = 0; i < g->ActiveGroupLevelsCount() && !footers; ++i)
        footers = ownFonts(g->ActiveGroupLevels(i)->UsedFooters());
    const bool custom = groups || footers;
    if (!custom && !FOwnRowHeights) return false;
    if (footers) H().UpdateGroupFooterRowHeights();
    if (!alive) return true;
    FOwnRowHeights = custom;
    g = H().WorkingGrouping();
    if (!g) return true;
    TGridGroupDataTreeVz* tree = g->GroupDataTree();
    const int top = H().TopDataOffset();
    const int n = std::min(tree->FlatVisibleCount(), H().RowCount() - top);
    // A footer's height follows from its definition: measured once per footer.
    std::vector<std::pair<TGridDataGroupFooterVz*, int>> footerHeights;
    for (int r = 0; r < n; ++r) {
        // A record's row takes the standard height: its node need not be made for that.
        if (tree->FlatVisibleNodeType(r) == dntDataSetRecordVz) {
            if (H().RowHeights(top + r) != std) H().SetRowHeights(top + r, std);
            continue;
        }
        TGroupDataTreeNodeVz* node = tree->FlatVisibleItem(r);
        int h = std;
        if (groups && node->NodeType() == dntDataGroupVz) {
            // Measured per level; only an application's image makes one group row differ.
            if (eachOwn) {
                h = node->RowHeight();
            } else {
                auto it = std::find_if(levelHeights.begin(), levelHeights.end(),
                                       [node](const auto& p) { return p.first == node->DataGroupLevel(); });
                h = it != levelHeights.end() ? it->second : node->RowHeight();
            }
        } else if (footers && node->NodeType() == dntDataGroupFooterVz) {
            auto it = std::find_if(footerHeights.begin(), footerHeights.end(),
                                   [node](const auto& p) { return p.first == node->DataGroupFooter(); });
            if (it == footerHeights.end()) {
                footerHeights.emplace_back(node->DataGroupFooter(), H().NodeRowHeight(node));
                it = footerHeights.end() - 1;
            }
            h = it->second;
        }
        // Measuring ran the application's handlers, which may have closed or freed the table: the
        // rows are laid out anew then, and these heights are done with. A grid freed is gone
        // with this feature: nothing more is touched.
        if (!alive) return true;
        g = H().WorkingGrouping();
        if (!g || r >= g->GroupDataTree()->FlatVisibleCount() || top + r >= H().RowCount()) return true;
        if (h > 0 && H().RowHeights(top + r) != h) H().SetRowHeights(top + r, h);
    }
    return true;
}

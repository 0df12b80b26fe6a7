/*
 * Draws and runs a scrolling grid with fixed rows and columns, an in-place editor, and variants
 * that draw through events or hold strings. Painting, hit testing, scrolling and keys work from a
 * TGridDrawInfo computed on the spot from the fixed counts, FTopLeft, the extents and the client
 * size. FCurrent and FAnchor are opposite corners of the selection; a move changes them, scrolls
 * through MoveTopLeft if needed, and UpdateEdit then brings the editor along. FInplaceCol and
 * FInplaceRow name the edited cell, with a column of -1 for none. TStringGrid keeps its text in
 * step by overriding SizeChanged, ColumnMoved and RowMoved.
 */
#include "platform/gui/grids.h"

#include "platform/gui/drawtext.h"
#include "platform/gui/forms.h"

#include <QEvent>
#include <QScrollBar>
#include <QWidget>

#include <algorithm>
#include <utility>

namespace {

// The scroll bars' scale: positions 0..127 over what can be scrolled.
constexpr int MaxShortInt = 127;

const String SIndexOutOfRange = QStringLiteral("Grid index out of range");
const String SFixedColTooBig = QStringLiteral("Fixed column count must be less than column count");
const String SFixedRowTooBig = QStringLiteral("Fixed row count must be less than row count");
const String SGridStringsOp = QStringLiteral("Operation not supported on a grid's strings");

// A * B / C, rounded to the nearest, as MulDiv does; 0 when C is 0.
int LongMulDiv(int A, int B, int C) {
    // UpdateScrollPos relies on this when nothing can be scrolled and its range is zero.
    if (C == 0) return 0;
    // The product is taken in 64 bits, so two large ints cannot overflow before the division.
    long long p = static_cast<long long>(A) * B;
    // Half the divisor is added away from zero, because integer division truncates: 3 * 127 / 10
    // gives (381 + 5) / 10 = 38, and -3 gives -38.
    long long h = (C > 0 ? C : -C) / 2;
    return static_cast<int>(p >= 0 ? (p + h) / C : (p - h) / C);
}

// The corners may come in either order, since the anchor can lie on any side of the current cell:
// (4, 2) and (1, 5) give left 1, top 2, right 4, bottom 5.
TGridRect GridRect(TGridCoord A, TGridCoord B) {
    return {std::min(A.X, B.X), std::min(A.Y, B.Y), std::max(A.X, B.X), std::max(A.Y, B.Y)};
}

// The lower limit is applied last, so it wins if a maximum falls below its minimum.
void Restrict(TGridCoord& C, int MinX, int MinY, int MaxX, int MaxY) {
    C.X = std::max(MinX, std::min(C.X, MaxX));
    C.Y = std::max(MinY, std::min(C.Y, MaxY));
}

// Moves one element so that it ends at index To, with those between shifting by one: moving 0 to 2
// in a b c d gives b c a d.
template <class T>
void MoveItem(std::vector<T>& V, int From, int To) {
    // Indexes outside the vector leave it unchanged without an error; MoveColRow has already
    // thrown for them.
    if (From == To || From < 0 || To < 0 || From >= static_cast<int>(V.size()) || To >= static_cast<int>(V.size()))
        return;
    // The element is taken out before the erase, which would destroy it. To needs no correction
    // afterwards, because it means the final position.
    T item = std::move(V[static_cast<size_t>(From)]);
    V.erase(V.begin() + From);
    V.insert(V.begin() + To, std::move(item));
}

}  // namespace

// ================================================================================================
// Axis layout

int TGridAxisDrawInfo::GetExtent(int Index) const {
    // A cell outside the axis, or an axis not yet filled in, counts as size 0, so callers need no
    // range check of their own.
    if (!Extents || Index < 0 || Index >= static_cast<int>(Extents->size())) return 0;
    return (*Extents)[static_cast<size_t>(Index)];
}

// The room a cell takes including the line after it. A negative extent hides the cell and its line
// together, while 0 still leaves the line: with lines of 1, extents 64, 0 and -1 span 65, 1 and 0.
int TGridAxisDrawInfo::Span(int Index) const {
    int e = GetExtent(Index);
    return e < 0 ? 0 : e + EffectiveLineWidth;
}

// ================================================================================================
// TInplaceEdit

TInplaceEdit::TInplaceEdit(TComponent* AOwner) : TCustomMaskEdit(AOwner) {
    // The editor stays hidden until Move has given it the place of a cell.
    FVisible = false;
    FTabStop = false;
    SetAutoSelect(false);
    // Text reaches the grid at each change, not just when the editor closes. FUpdating holds this
    // back while the grid itself loads text, and a negative cell index means there is no cell to
    // write to.
    OnChange = [this](TObject*) {
        if (FUpdating || !FGrid) return;
        if (FGrid->FInplaceCol < 0 || FGrid->FInplaceRow < 0) return;
        FGrid->SetEditText(FGrid->FInplaceCol, FGrid->FInplaceRow, Text());
    };
}

// Loads the editor from the grid's current cell, not from FInplaceCol and FInplaceRow, which
// UpdateEdit sets after this returns.
void TInplaceEdit::UpdateContents() {
    if (!FGrid) return;
    ++FUpdating;
    try {
        // The previous cell's mask is removed first, so that it is not in force while the new
        // cell's text goes in.
        SetEditMask(String());
        SetText(FGrid->GetEditText(FGrid->Col(), FGrid->Row()));
        SetEditMask(FGrid->GetEditMask(FGrid->Col(), FGrid->Row()));
        SetMaxLength(FGrid->GetEditLimit());
        SetReadOnly(!FGrid->CanEditModify());
    } catch (...) {
        // The count must come back down when a grid handler throws, or OnChange would ignore what
        // the user types from then on.
        --FUpdating;
        throw;
    }
    --FUpdating;
    // With everything selected, the first character typed replaces the cell's text.
    SelectAll();
}

// The bounds are set before Show, so the editor does not appear at the place of the cell it was on
// before.
void TInplaceEdit::Move(const TRect& Loc) {
    SetBounds(Loc.Left, Loc.Top, Loc.Width(), Loc.Height());
    if (!Visible()) Show();
}

// Enters a character that was typed on the grid before the editor was open. KeyPress takes it by
// reference and may clear it, in which case nothing is inserted.
void TInplaceEdit::TypeChar(Char Key) {
    Char k = Key;
    KeyPress(k);
    // With a mask, nothing is inserted here beyond what KeyPress has done.
    if (k.isNull() || IsMasked()) return;
    if (k == Char(8)) {
        // Backspace removes just the selection. As UpdateContents selects all, Backspace on a cell
        // that has just been opened empties it.
        if (SelLength() > 0) SetSelText(String());
        return;
    }
    SetSelText(String(k));
}

// Splits the keys between the grid, which moves between cells, and the edit, which moves in the
// text. A key that ends up 0 is not passed to the base class.
void TInplaceEdit::KeyDown(Word& Key, TShiftState Shift) {
    auto sendToParent = [&] {
        if (FGrid) FGrid->KeyDown(Key, Shift);
        // Cleared even if the grid did not use the key, so the edit does not act on it as well.
        Key = 0;
    };
    // Left/Right leave the text at its ends; Home/End move in it.
    auto atEdge = [&](bool Forward) {
        // Example with 5 characters: the caret at 5, or a selection from 2 to 5, is at the forward
        // edge, while the backward edge needs the caret at 0 with nothing selected. In an empty
        // text both edges hold, so either arrow leaves the cell.
        int len = static_cast<int>(EditText().size());
        if (SelLength() == len && len > 0) return false;  // everything selected: moves in the text
        return Forward ? SelStart() + SelLength() >= len : SelStart() == 0 && SelLength() == 0;
    };
    switch (Key) {
    case VK_UP:
    case VK_DOWN:
    case VK_PRIOR:
    case VK_NEXT:
    case VK_ESCAPE: sendToParent(); break;
    case VK_INSERT:
        // Plain Insert goes to the grid. Shift+Insert pastes, so it is dropped when the cell may
        // not be modified.
        if (Shift.Empty()) sendToParent();
        else if (Shift == TShiftState{ssShift} && FGrid && !FGrid->CanEditModify()) Key = 0;
        break;
    case VK_LEFT:
    case VK_RIGHT:
    case VK_HOME:
    case VK_END:
        // With Ctrl all four keys go to the grid. Without it, Home and End match neither test here
        // and stay with the edit.
        if (Shift.Contains(ssCtrl)) sendToParent();
        else if ((Key == VK_LEFT && atEdge(false)) || (Key == VK_RIGHT && atEdge(true))) sendToParent();
        break;
    case VK_DELETE:
        // Ctrl+Delete goes to the grid; plain Delete changes the text and is dropped when the cell
        // may not be modified.
        if (Shift.Contains(ssCtrl)) sendToParent();
        else if (FGrid && !FGrid->CanEditModify()) Key = 0;
        break;
    case VK_TAB:
        if (!Shift.Contains(ssAlt)) sendToParent();
        break;
    default: break;
    }
    if (Key != 0) TCustomMaskEdit::KeyDown(Key, Shift);
}

// The grid sees the character first and may clear it; Enter, for example, closes the editor there.
// What is left is then checked against the grid's rules before the edit inserts it.
void TInplaceEdit::KeyPress(Char& Key) {
    if (FGrid) FGrid->KeyPress(Key);
    if (Key.isNull()) return;
    // Control characters skip this test, so Backspace and the clipboard keys are judged below by
    // CanEditModify instead.
    if (Key.unicode() >= 32 && FGrid && !FGrid->CanEditAcceptKey(Key)) {
        Key = Char();
        return;
    }
    switch (Key.unicode()) {
    // Tab, Enter and Escape act as keys and must not end up as characters in the text.
    case 9:
    case 13:
    case 27: Key = Char(); return;
    case 8:
    case 22:  // Ctrl+V
    case 24:  // Ctrl+X
        // Backspace, paste and cut change the text and need leave to modify. Ctrl+C, character 3,
        // matches no case and passes even in a cell that may not be modified.
        if (FGrid && !FGrid->CanEditModify()) Key = Char();
        break;
    default:
        if (Key.unicode() >= 32 && FGrid && !FGrid->CanEditModify()) Key = Char();
        break;
    }
    if (!Key.isNull()) TCustomMaskEdit::KeyPress(Key);
}

void TInplaceEdit::Dispatch(TMessage& Message) {
    if (Message.Msg == WM_GETDLGCODE) {
        // Asks for the arrows and the other keys, which a form could otherwise use for moving
        // between controls. Tab is asked for just when goTabs is set, so that without it Tab can
        // still leave the grid.
        Message.Result = DLGC_WANTARROWS | DLGC_WANTCHARS | DLGC_WANTALLKEYS;
        if (FGrid && FGrid->Options().Contains(goTabs)) Message.Result |= DLGC_WANTTAB;
        return;
    }
    TCustomMaskEdit::Dispatch(Message);
}

// ================================================================================================
// TCustomGrid

TCustomGrid::TCustomGrid(TComponent* AOwner) : TCustomControl(AOwner) {
    // csOpaque says the grid covers its whole area, which Paint does by also filling the space
    // past the last cells.
    FControlStyle = {csCaptureMouse, csOpaque, csDoubleClicks, csClickEvents};
    FColor = clWindow;
    FParentColor = false;
    FTabStop = true;
    FWidth = 320;
    FHeight = 120;
    // The extent vectors must have exactly FColCount and FRowCount elements, since ColWidths and
    // RowHeights check the index against the counts and then index directly. ChangeSize keeps this
    // up.
    FColWidths.assign(static_cast<size_t>(FColCount), FDefaultColWidth);
    FRowHeights.assign(static_cast<size_t>(FRowCount), FDefaultRowHeight);
    UpdateScrollRange();
}

TCustomGrid::~TCustomGrid() = default;

// The bars are children of the grid's widget, so Qt deletes them with it and the grid does not own
// them.
QWidget* TCustomGrid::CreateWidget(QWidget* ParentWidget) {
    QWidget* w = TCustomControl::CreateWidget(ParentWidget);
    FHBar = new QScrollBar(Qt::Horizontal, w);
    FVBar = new QScrollBar(Qt::Vertical, w);
    for (QScrollBar* b : {FHBar, FVBar}) {
        b->hide();
        // The range is fixed and does not follow the number of cells; UpdateScrollPos and
        // ModifyScrollBar convert between it and cell indexes.
        b->setRange(0, MaxShortInt);
        b->setSingleStep(1);
        b->setPageStep(8);
        // A click on a bar must not take the focus from the grid or its editor.
        b->setFocusPolicy(Qt::NoFocus);
        bool vertical = b == FVBar;
        // The widget is given as the context object, so Qt drops the connection when the widget is
        // destroyed.
        QObject::connect(b, &QAbstractSlider::actionTriggered, w, [this, vertical](int Action) {
            GuardedCall(this, [&] { BarAction(vertical, Action); });
        });
        QObject::connect(b, &QAbstractSlider::sliderReleased, w, [this, vertical] {
            GuardedCall(this, [&] {
                QScrollBar* bar = vertical ? FVBar : FHBar;
                // Letting go of the thumb applies its last position. Without goThumbTracking this
                // is what makes a drag scroll the grid at all.
                if (bar && !FBarSyncing) ModifyScrollBar(vertical ? SB_VERT : SB_HORZ, SB_THUMBPOSITION, bar->sliderPosition());
            });
        });
    }
    return w;
}

// The constructor's call came before the bars existed, so the range is worked out again to place
// and show them.
void TCustomGrid::InitWidget() {
    TCustomControl::InitWidget();
    UpdateScrollRange();
}

// The pointers are dropped before the window is destroyed, because the bars go with it; PlaceBars,
// UpdateScrollPos and BarAction test them for null.
void TCustomGrid::DestroyWnd() {
    FHBar = nullptr;
    FVBar = nullptr;
    TCustomControl::DestroyWnd();
}

// Turns Qt's slider actions into the Windows scroll codes that ModifyScrollBar takes. The
// horizontal bar uses the same codes, as line left and line up share a value.
void TCustomGrid::BarAction(bool Vertical, int Action) {
    // The grid is setting the bar itself, so this is not the user scrolling.
    if (FBarSyncing) return;
    QScrollBar* bar = Vertical ? FVBar : FHBar;
    if (!bar) return;
    int code = -1;
    switch (Action) {
    case QAbstractSlider::SliderSingleStepAdd: code = SB_LINEDOWN; break;
    case QAbstractSlider::SliderSingleStepSub: code = SB_LINEUP; break;
    case QAbstractSlider::SliderPageStepAdd: code = SB_PAGEDOWN; break;
    case QAbstractSlider::SliderPageStepSub: code = SB_PAGEUP; break;
    case QAbstractSlider::SliderToMinimum: code = SB_TOP; break;
    case QAbstractSlider::SliderToMaximum: code = SB_BOTTOM; break;
    case QAbstractSlider::SliderMove: code = SB_THUMBTRACK; break;
    default: return;
    }
    // Qt has already moved the slider position when it sends the action, but has not yet changed
    // the value.
    int pos = bar->sliderPosition();
    ModifyScrollBar(Vertical ? SB_VERT : SB_HORZ, code, pos);
    // The bar shows where the grid went (for a drag without tracking: where the thumb is).
    if (code != SB_THUMBTRACK && (Vertical ? FVBar : FHBar)) {
        // The step Qt made is one unit of 127, not one cell. UpdateScrollPos sets the value that
        // fits the new top-left cell, and putting the slider position back to it keeps Qt from
        // applying its own step.
        ++FBarSyncing;
        UpdateScrollPos();
        bar->setSliderPosition(bar->value());
        --FBarSyncing;
    }
}

// Worked out from the control's size and the bar flags rather than asked of the widget, so the
// layout also works before a window exists. A control smaller than its bars gives an empty area,
// not a negative one.
TRect TCustomGrid::ClientRect() const {
    int w = FWidth, h = FHeight;
    if (FVertShown) w -= GetSystemMetrics(SM_CXVSCROLL);
    if (FHorzShown) h -= GetSystemMetrics(SM_CYHSCROLL);
    return TRect(0, 0, std::max(0, w), std::max(0, h));
}

// Each bar is as long as the client area, which leaves the corner between them free when both
// show; Paint fills it.
void TCustomGrid::PlaceBars() {
    if (!FHandle || !FHBar) return;
    TRect cr = ClientRect();
    ++FBarSyncing;
    FHBar->setGeometry(0, cr.Bottom, cr.Width(), FHeight - cr.Bottom);
    FVBar->setGeometry(cr.Right, 0, FWidth - cr.Right, cr.Height());
    FHBar->setVisible(FHorzShown);
    FVBar->setVisible(FVertShown);
    --FBarSyncing;
    UpdateScrollPos();
}

// The range comes first, because it decides which bars show and so the client size from which
// UpdateEdit places the editor.
void TCustomGrid::Resize() {
    UpdateScrollRange();
    UpdateEdit();
    TCustomControl::Resize();
}

// ---- size --------------------------------------------------------------------------------------

void TCustomGrid::ChangeSize(int NewColCount, int NewRowCount) {
    // The old counts are kept for SizeChanged. Cells that stay keep their widths and heights, and
    // new ones get the defaults.
    int oldCols = FColCount, oldRows = FRowCount;
    FColCount = NewColCount;
    FRowCount = NewRowCount;
    FColWidths.resize(static_cast<size_t>(NewColCount), FDefaultColWidth);
    FRowHeights.resize(static_cast<size_t>(NewRowCount), FDefaultRowHeight);
    if (FFixedCols > NewColCount) FFixedCols = NewColCount - 1;
    if (FFixedRows > NewRowCount) FFixedRows = NewRowCount - 1;
    // Keeps a cell inside the scrolling area: with 1 fixed column and 3 left, column 4 becomes
    // min(4, 2) = 2. The fixed count is applied last and so wins.
    auto clamp = [&](TGridCoord& c) {
        c.X = std::max(FFixedCols, std::min(c.X, NewColCount - 1));
        c.Y = std::max(FFixedRows, std::min(c.Y, NewRowCount - 1));
    };
    clamp(FCurrent);
    clamp(FAnchor);
    clamp(FTopLeft);
    if (FOptions.Contains(goRowSelect)) {
        // With goRowSelect the current cell sits in the first scrolling column and the anchor in
        // the last, so that Selection covers the row. Code that moves either one has to restore
        // this.
        FCurrent.X = FFixedCols;
        FAnchor.X = FColCount - 1;
    }
    // An edited cell that went with the size takes its text along.
    if (FInplaceCol >= NewColCount || FInplaceRow >= NewRowCount) {
        // Cleared without UpdateText, as the cell no longer exists and storing its text would
        // address a cell outside the grid.
        FInplaceCol = FInplaceRow = -1;
        if (FInplaceEdit) FInplaceEdit->Hide();
    }
    // Descendants resize their data here. This has to come before the scrolling and UpdateEdit
    // below, which may read cells at the new size.
    SizeChanged(oldCols, oldRows);
    UpdateScrollRange();
    // The top-left cell may now leave space unused at the end.
    TGridDrawInfo di;
    CalcDrawInfo(di);
    // The furthest top-left cell at which the last cell still shows whole. After shrinking from
    // 100 rows to 20, a top row of 19 is pulled back to fill the window.
    TGridCoord maxTL = CalcMaxTopLeft({FColCount - 1, FRowCount - 1}, di);
    if (FTopLeft.X > maxTL.X || FTopLeft.Y > maxTL.Y)
        MoveTopLeft(std::min(FTopLeft.X, maxTL.X), std::min(FTopLeft.Y, maxTL.Y));
    if (FEditorMode || FOptions.Contains(goAlwaysShowEditor)) UpdateEdit();
    Invalidate();
}

void TCustomGrid::SetColCount(int Value) {
    // The grid keeps at least one column; 0 and negative counts become 1.
    if (Value < 1) Value = 1;
    if (Value == FColCount) return;
    // Leaves at least one scrolling column: with 3 fixed columns, a count of 2 leaves 1 fixed, and
    // a count of 1 leaves none.
    if (Value <= FFixedCols) FFixedCols = Value - 1;
    ChangeSize(Value, FRowCount);
}

void TCustomGrid::SetRowCount(int Value) {
    if (Value < 1) Value = 1;
    if (Value == FRowCount) return;
    // As for columns, at least one row stays outside the fixed ones.
    if (Value <= FFixedRows) FFixedRows = Value - 1;
    ChangeSize(FColCount, Value);
}

// Valid counts run from 0 to FColCount - 1, so one column can still scroll. Other values throw
// before anything has changed.
void TCustomGrid::SetFixedCols(int Value) {
    if (Value == FFixedCols) return;
    if (Value < 0) throw EInvalidGridOperation(SIndexOutOfRange);
    if (Value >= FColCount) throw EInvalidGridOperation(SFixedColTooBig);
    FFixedCols = Value;
    // Stores the text and closes the editor first, since the edited cell may be about to become a
    // fixed one.
    HideEditor();
    // The columns scroll back to their start, so FTopLeft cannot point into the fixed ones.
    FTopLeft.X = Value;
    FCurrent.X = std::max(FCurrent.X, Value);
    // A range selection shrinks to the current cell, or to its row with goRowSelect. The anchor
    // takes its row from FCurrent, and the column of FCurrent is set after that.
    FAnchor = FOptions.Contains(goRowSelect) ? TGridCoord{FColCount - 1, FCurrent.Y} : FCurrent;
    if (FOptions.Contains(goRowSelect)) FCurrent.X = Value;
    UpdateScrollRange();
    Invalidate();
}

// Works as SetFixedCols does for the rows. The column of FCurrent needs no correction here,
// because the fixed columns stay as they are.
void TCustomGrid::SetFixedRows(int Value) {
    if (Value == FFixedRows) return;
    if (Value < 0) throw EInvalidGridOperation(SIndexOutOfRange);
    if (Value >= FRowCount) throw EInvalidGridOperation(SFixedRowTooBig);
    FFixedRows = Value;
    HideEditor();
    FTopLeft.Y = Value;
    FCurrent.Y = std::max(FCurrent.Y, Value);
    FAnchor = FOptions.Contains(goRowSelect) ? TGridCoord{FColCount - 1, FCurrent.Y} : FCurrent;
    UpdateScrollRange();
    Invalidate();
}

void TCustomGrid::SetFixedColor(TColor Value) {
    if (Value == FFixedColor) return;
    FFixedColor = Value;
    Invalidate();
}

// Applies to the existing columns too, and overwrites widths that were set one by one.
void TCustomGrid::SetDefaultColWidth(int Value) {
    FDefaultColWidth = Value;
    std::fill(FColWidths.begin(), FColWidths.end(), Value);
    ColWidthsChanged();
}

// Applies to the existing rows too, and overwrites heights that were set one by one.
void TCustomGrid::SetDefaultRowHeight(int Value) {
    FDefaultRowHeight = Value;
    std::fill(FRowHeights.begin(), FRowHeights.end(), Value);
    RowHeightsChanged();
}

// Reading outside the grid gives the default width, while SetColWidths throws for the same index.
int TCustomGrid::ColWidths(int Index) const {
    if (Index < 0 || Index >= FColCount) return FDefaultColWidth;
    return FColWidths[static_cast<size_t>(Index)];
}

void TCustomGrid::SetColWidths(int Index, int Value) {
    if (Index < 0 || Index >= FColCount) throw EInvalidGridOperation(SIndexOutOfRange);
    // An unchanged width returns early, which spares a new layout and a repaint.
    if (FColWidths[static_cast<size_t>(Index)] == Value) return;
    FColWidths[static_cast<size_t>(Index)] = Value;
    ColWidthsChanged();
}

// Reading outside the grid gives the default height, while SetRowHeights throws for the same
// index.
int TCustomGrid::RowHeights(int Index) const {
    if (Index < 0 || Index >= FRowCount) return FDefaultRowHeight;
    return FRowHeights[static_cast<size_t>(Index)];
}

void TCustomGrid::SetRowHeights(int Index, int Value) {
    if (Index < 0 || Index >= FRowCount) throw EInvalidGridOperation(SIndexOutOfRange);
    if (FRowHeights[static_cast<size_t>(Index)] == Value) return;
    FRowHeights[static_cast<size_t>(Index)] = Value;
    RowHeightsChanged();
}

// The scroll range is settled first, as the bars it shows or hides change the client area that the
// editor's place depends on.
void TCustomGrid::ColWidthsChanged() {
    UpdateScrollRange();
    UpdateEdit();
    Invalidate();
}

void TCustomGrid::RowHeightsChanged() {
    UpdateScrollRange();
    UpdateEdit();
    Invalidate();
}

void TCustomGrid::SetGridLineWidth(int Value) {
    Value = std::max(0, Value);
    if (Value == FGridLineWidth) return;
    FGridLineWidth = Value;
    // The line width affects both directions, but one call is enough: what ColWidthsChanged does
    // covers rows as well.
    ColWidthsChanged();
}

// Sums all columns, including those scrolled out of view, with the line after the last one: 5
// columns of 64 with lines of 1 make 325.
int TCustomGrid::GridWidth() const {
    TGridDrawInfo di;
    CalcFixedInfo(di);
    int w = 0;
    for (int i = 0; i < FColCount; ++i) w += di.Horz.Span(i);
    return w;
}

int TCustomGrid::GridHeight() const {
    TGridDrawInfo di;
    CalcFixedInfo(di);
    int h = 0;
    for (int i = 0; i < FRowCount; ++i) h += di.Vert.Span(i);
    return h;
}

// Brings the selection and the editor into a state the new options allow, since other methods rely
// on it.
void TCustomGrid::SetOptions(TGridOptions Value) {
    if (Value == FOptions) return;
    // The editor is closed while the old options still hold, and its text is stored on the way.
    if (!Value.Contains(goEditing)) HideEditor();
    FOptions = Value;
    if (FOptions.Contains(goRowSelect)) {
        HideEditor();
        FCurrent.X = FFixedCols;
        FAnchor = {FColCount - 1, FCurrent.Y};
    } else if (!FOptions.Contains(goRangeSelect)) {
        // Without goRangeSelect the selection is a single cell, so an existing range collapses to
        // the current one.
        FAnchor = FCurrent;
    }
    // CanEditShow still decides: without goEditing, or with goRowSelect, the mode is set but no
    // editor appears.
    if (FOptions.Contains(goAlwaysShowEditor)) SetEditorMode(true);
    Invalidate();
}

void TCustomGrid::SetScrollBars(TScrollStyle Value) {
    if (Value == FScrollBars) return;
    FScrollBars = Value;
    UpdateScrollRange();
    Invalidate();
}

// ---- layout ------------------------------------------------------------------------------------

void TCustomGrid::CalcFixedInfo(TGridDrawInfo& DrawInfo) const {
    // Fills one axis; the same code serves columns and rows. Extents points at the grid's own
    // vector, so a width changed later shows through GetExtent while the boundaries stay as
    // computed.
    auto fixed = [](TGridAxisDrawInfo& A, int LineWidth, int FixedCount, int First, int Count,
                    const std::vector<int>& Extents) {
        A.EffectiveLineWidth = LineWidth;
        A.FixedCellCount = FixedCount;
        A.FirstGridCell = First;
        A.GridCellCount = Count;
        A.Extents = &Extents;
        A.FixedBoundary = 0;
        for (int i = 0; i < FixedCount; ++i) A.FixedBoundary += A.Span(i);
    };
    // Vertical lines stand between columns, so they take room on the horizontal axis. If either
    // the fixed or the normal lines are on, the room is kept along the whole axis, and Paint draws
    // just the lines that are asked for.
    int hl = FOptions.Contains(goVertLine) || FOptions.Contains(goFixedVertLine) ? FGridLineWidth : 0;
    int vl = FOptions.Contains(goHorzLine) || FOptions.Contains(goFixedHorzLine) ? FGridLineWidth : 0;
    fixed(DrawInfo.Horz, hl, FFixedCols, FTopLeft.X, FColCount, FColWidths);
    fixed(DrawInfo.Vert, vl, FFixedRows, FTopLeft.Y, FRowCount, FRowHeights);
}

// Finds how far the cells reach from FirstGridCell. With an extent of 200, a fixed boundary of 65
// and spans of 65, the sums are 130, 195 and 260: two scrolling cells show whole, FullVisBoundary
// is 195 and GridBoundary is cut to 200.
void TCustomGrid::CalcAxis(TGridAxisDrawInfo& A, int Extent) const {
    A.GridExtent = Extent;
    A.GridBoundary = A.FixedBoundary;
    A.FullVisBoundary = A.FixedBoundary;
    // If not even the first scrolling cell fits, it still counts as the last one, so a page is at
    // least one cell.
    A.LastFullVisibleCell = A.FirstGridCell;
    for (int i = A.FirstGridCell; i < A.GridCellCount; ++i) {
        A.GridBoundary += A.Span(i);
        // The line after the last cell may fall outside: at an extent of 194, a cell whose span
        // ends at 195 still shows whole.
        if (A.GridBoundary > A.GridExtent + A.EffectiveLineWidth) {
            A.GridBoundary = A.GridExtent;
            break;
        }
        A.LastFullVisibleCell = i;
        A.FullVisBoundary = A.GridBoundary;
    }
    // Takes back the line width that the test above let through, so GridBoundary stays within the
    // extent.
    if (A.GridBoundary > A.GridExtent) A.GridBoundary = A.GridExtent;
}

// The size is a parameter so that UpdateScrollRange can try out sizes with and without bars.
void TCustomGrid::CalcDrawInfoXY(TGridDrawInfo& DrawInfo, int UseWidth, int UseHeight) const {
    CalcFixedInfo(DrawInfo);
    CalcAxis(DrawInfo.Horz, UseWidth);
    CalcAxis(DrawInfo.Vert, UseHeight);
}

void TCustomGrid::CalcDrawInfo(TGridDrawInfo& DrawInfo) const {
    TRect cr = ClientRect();
    CalcDrawInfoXY(DrawInfo, cr.Width(), cr.Height());
}

TGridCoord TCustomGrid::CalcMaxTopLeft(const TGridCoord& Coord, const TGridDrawInfo& DrawInfo) const {
    // Walks back from Start to find the first cell from which Start still shows whole. Extent 200,
    // lines of 1, fixed boundary 65, spans of 65 and Start 9: the line goes from 201 to 136 (cell
    // 9 fits), 71 (cell 8 fits) and 6, which is below 65, so the result is 8.
    auto calcMaxCell = [](const TGridAxisDrawInfo& A, int Start) {
        int result = Start;
        int line = A.GridExtent + A.EffectiveLineWidth;
        for (int i = Start; i >= A.FixedCellCount; --i) {
            line -= A.Span(i);
            if (line < A.FixedBoundary) {
                // If Start is itself hidden or of size 0 and no shown cell has fitted so far, the
                // cell that broke the limit is taken, though it will not show whole.
                if (result == Start && A.GetExtent(Start) <= 0) result = i;
                break;
            }
            // Cells of size 0 or less are passed over, so the view does not begin with one that
            // cannot be seen.
            if (A.GetExtent(i) > 0) result = i;
        }
        return std::max(result, A.FixedCellCount);
    };
    return {calcMaxCell(DrawInfo.Horz, Coord.X), calcMaxCell(DrawInfo.Vert, Coord.Y)};
}

TGridCoord TCustomGrid::CalcCoordFromPoint(int X, int Y, const TGridDrawInfo& DrawInfo) const {
    // The line after a cell belongs to that cell. With a fixed boundary of 65, spans of 65 and
    // FirstGridCell 4, position 70 falls before 130 and gives cell 4.
    auto calc = [](const TGridAxisDrawInfo& A, int N) {
        // Positions past the last shown cell give -1. The two axes are judged apart, so one
        // coordinate can be -1 while the other is valid.
        if (N < 0 || N >= A.GridBoundary) return -1;
        int start = 0;
        if (N < A.FixedBoundary) {
            for (int i = 0; i < A.FixedCellCount; ++i) {
                start += A.Span(i);
                if (N < start) return i;
            }
            return -1;
        }
        start = A.FixedBoundary;
        for (int i = A.FirstGridCell; i < A.GridCellCount; ++i) {
            start += A.Span(i);
            if (N < start) return i;
        }
        return -1;
    };
    return {calc(DrawInfo.Horz, X), calc(DrawInfo.Vert, Y)};
}

TGridCoord TCustomGrid::MouseCoord(int X, int Y) const {
    TGridDrawInfo di;
    CalcDrawInfo(di);
    TGridCoord c = CalcCoordFromPoint(X, Y, di);
    // A point that misses on one axis misses as a whole: callers get both coordinates or -1 for
    // both.
    if (c.X < 0) c.Y = -1;
    else if (c.Y < 0) c.X = -1;
    return c;
}

void TCustomGrid::MouseToCell(int X, int Y, int& ACol, int& ARow) const {
    TGridCoord c = MouseCoord(X, Y);
    ACol = c.X;
    ARow = c.Y;
}

// Gives the visible part of a range of cells, or an empty rectangle when nothing of it shows.
// IncludeLine adds the line after the last cell, which repainting needs.
void TCustomGrid::GridRectToScreenRect(const TGridRect& GridRect, TRect& ScreenRect, bool IncludeLine) const {
    TGridDrawInfo di;
    CalcDrawInfo(di);
    // The start of a cell: fixed cells count from 0, the others from the fixed boundary beginning
    // with the first one in view.
    auto linePos = [](const TGridAxisDrawInfo& A, int Line) {
        int start = 0;
        if (Line < A.FixedCellCount) {
            for (int i = 0; i < Line; ++i) start += A.Span(i);
            return start;
        }
        start = A.FixedBoundary;
        for (int i = A.FirstGridCell; i < Line; ++i) start += A.Span(i);
        return start;
    };
    auto calcAxis = [&](const TGridAxisDrawInfo& A, int Min, int Max, int& SMin, int& SMax) {
        // Cells between the fixed ones and the first in view are scrolled out. A range lying
        // wholly there is not visible; one that reaches further is cut to begin at the first cell
        // in view.
        if (Min >= A.FixedCellCount && Min < A.FirstGridCell) {
            if (Max < A.FirstGridCell) return false;
            Min = A.FirstGridCell;
        }
        // The end is cut to the last whole cell plus one more, which may show in part, so a long
        // range does not sum the whole grid.
        if (Max > A.LastFullVisibleCell) {
            Max = A.LastFullVisibleCell;
            if (Max < A.GridCellCount - 1) ++Max;
        }
        if (Min > Max) return false;
        SMin = linePos(A, Min);
        // The first cell of the range can lie past the edge, as the cell after the last whole one
        // may have no room left.
        if (SMin >= A.GridExtent && Min >= A.FixedCellCount) return false;
        SMax = linePos(A, Max) + std::max(0, A.GetExtent(Max));
        if (SMax > A.GridExtent) SMax = A.GridExtent;
        if (IncludeLine) SMax += A.EffectiveLineWidth;
        return SMax > SMin;
    };
    TRect r;
    if (GridRect.Left > GridRect.Right || GridRect.Top > GridRect.Bottom ||
        !calcAxis(di.Horz, GridRect.Left, GridRect.Right, r.Left, r.Right) ||
        !calcAxis(di.Vert, GridRect.Top, GridRect.Bottom, r.Top, r.Bottom)) {
        // UpdateEdit and InvalidateGridRect take the empty rectangle to mean that the cells are
        // not in view.
        ScreenRect = TRect();
        return;
    }
    ScreenRect = r;
}

TRect TCustomGrid::BoxRect(int ALeft, int ATop, int ARight, int ABottom) const {
    TRect r;
    GridRectToScreenRect({ALeft, ATop, ARight, ABottom}, r, false);
    return r;
}

TRect TCustomGrid::CellRect(int ACol, int ARow) const { return BoxRect(ACol, ARow, ACol, ARow); }

int TCustomGrid::VisibleColCount() const {
    TGridDrawInfo di;
    CalcDrawInfo(di);
    // Counts whole scrolling cells without the fixed ones, and gives at least 1 even if the first
    // is larger than the window.
    return std::max(1, di.Horz.LastFullVisibleCell - FTopLeft.X + 1);
}

int TCustomGrid::VisibleRowCount() const {
    TGridDrawInfo di;
    CalcDrawInfo(di);
    return std::max(1, di.Vert.LastFullVisibleCell - FTopLeft.Y + 1);
}

int TCustomGrid::FixedBoundaryX() const {
    TGridDrawInfo di;
    CalcFixedInfo(di);
    return di.Horz.FixedBoundary;
}

// ---- scroll bars -------------------------------------------------------------------------------

void TCustomGrid::UpdateScrollRange() {
    // The old state is kept to see whether a bar appears or goes, as that changes the client area
    // and calls for a full repaint.
    bool oldH = FHorzShown, oldV = FVertShown;
    bool wantH = FScrollBars == ssHorizontal || FScrollBars == ssBoth;
    bool wantV = FScrollBars == ssVertical || FScrollBars == ssBoth;
    int sx = GetSystemMetrics(SM_CXVSCROLL), sy = GetSystemMetrics(SM_CYHSCROLL);
    auto need = [&](bool Vertical, int W, int H) {
        TGridDrawInfo di;
        CalcDrawInfoXY(di, W, H);
        // Can anything be scrolled: is the last cell's top-left beyond the first scrolling cell?
        TGridDrawInfo from = di;
        from.Horz.FirstGridCell = FFixedCols;
        from.Vert.FirstGridCell = FFixedRows;
        TGridCoord m = CalcMaxTopLeft({FColCount - 1, FRowCount - 1}, from);
        // If the last cell can show whole only when the view begins past the first scrolling cell,
        // then not all cells fit and a bar is needed.
        return Vertical ? m.Y > FFixedRows : m.X > FFixedCols;
    };
    bool h = false, v = false;
    // Each bar takes room from the other direction: settle in a few passes.
    for (int pass = 0; pass < 3; ++pass) {
        // A vertical bar narrows the client area, which can make the columns need a bar, and that
        // one lowers the height in turn. Later passes use the answers of the earlier ones.
        v = wantV && need(true, FWidth - (v ? sx : 0), FHeight - (h ? sy : 0));
        h = wantH && need(false, FWidth - (v ? sx : 0), FHeight - (h ? sy : 0));
    }
    FHorzShown = h;
    FVertShown = v;
    // PlaceBars also updates the thumb positions, so nothing more is needed for the bars here.
    if (FHandle && FHBar) PlaceBars();
    if (oldH != h || oldV != v) Invalidate();
}

void TCustomGrid::UpdateScrollPos() {
    // Without a window there are no bars to set; InitWidget catches up later.
    if (!FHandle || !FHBar) return;
    TGridDrawInfo di;
    CalcDrawInfo(di);
    TGridCoord maxTL = CalcMaxTopLeft({FColCount - 1, FRowCount - 1}, di);
    // Marks the changes to the bars as the grid's own, so that the handlers of the bars do not
    // scroll the grid in answer.
    ++FBarSyncing;
    auto pos = [](int Value, int Min, int Max) {
        // With 1 fixed row, a maximum of 21 and top row 6, the thumb goes to 5 * 127 / 20, rounded
        // to 32. The result is capped because code may set a top-left cell beyond that maximum.
        return std::min(MaxShortInt, std::max(0, LongMulDiv(Value - Min, MaxShortInt, Max - Min)));
    };
    if (FHorzShown) FHBar->setValue(pos(FTopLeft.X, FFixedCols, maxTL.X));
    if (FVertShown) FVBar->setValue(pos(FTopLeft.Y, FFixedRows, maxTL.Y));
    --FBarSyncing;
}

// Serves both the bars and the scroll messages: the code becomes a new first cell on one axis, and
// MoveTopLeft does the moving.
void TCustomGrid::ModifyScrollBar(int ScrollBar, int ScrollCode, int Pos, bool) {
    if (!Visible() || ScrollCode == SB_ENDSCROLL) return;
    TGridDrawInfo di;
    CalcDrawInfo(di);
    TGridCoord maxTL = CalcMaxTopLeft({FColCount - 1, FRowCount - 1}, di);
    bool vertical = ScrollBar == SB_VERT;
    int value = vertical ? FTopLeft.Y : FTopLeft.X;
    int minv = vertical ? FFixedRows : FFixedCols;
    int maxv = vertical ? maxTL.Y : maxTL.X;
    // A page is the number of whole cells in view, at least 1, so paging moves even when a cell is
    // larger than the window.
    int page = vertical ? std::max(1, di.Vert.LastFullVisibleCell - FTopLeft.Y + 1)
                        : std::max(1, di.Horz.LastFullVisibleCell - FTopLeft.X + 1);
    int result = value;
    switch (ScrollCode) {
    case SB_LINEUP: result = value - 1; break;
    case SB_LINEDOWN: result = value + 1; break;
    case SB_PAGEUP: result = value - page; break;
    case SB_PAGEDOWN: result = value + page; break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
        // While the thumb is dragged without goThumbTracking the result stays as it was, and the
        // grid moves on release. The inverse of UpdateScrollPos: position 32 with a range of 1 to
        // 21 gives 1 + 32 * 20 / 127, rounded to 6.
        if (FOptions.Contains(goThumbTracking) || ScrollCode == SB_THUMBPOSITION)
            result = minv + LongMulDiv(Pos, maxv - minv, MaxShortInt);
        break;
    case SB_TOP: result = minv; break;
    case SB_BOTTOM: result = maxv; break;
    default: break;
    }
    // Steps and pages may run past either end and are cut here, so the cases above need no checks
    // of their own.
    result = std::max(minv, std::min(result, maxv));
    if (result != value) {
        if (vertical) MoveTopLeft(FTopLeft.X, result);
        else MoveTopLeft(result, FTopLeft.Y);
    } else if (ScrollCode == SB_THUMBPOSITION) {
        // The thumb was let go between two cells without changing the first one. MoveTopLeft was
        // not called, so the thumb is put back to the position of that cell here.
        UpdateScrollPos();
    }
}

// ---- moving ------------------------------------------------------------------------------------

TGridRect TCustomGrid::Selection() const { return GridRect(FCurrent, FAnchor); }

// Sets the corners as given, without asking SelectCell, checking the range or scrolling. The
// bottom right corner becomes the current cell.
void TCustomGrid::SetSelection(const TGridRect& Value) {
    TGridRect old = Selection();
    FAnchor = Value.TopLeft();
    FCurrent = Value.BottomRight();
    if (FOptions.Contains(goRowSelect)) {
        FCurrent.X = FFixedCols;
        FAnchor.X = FColCount - 1;
    }
    SelectionMoved(old);
}

// Goes through FocusCell, so setting the column from code can also be refused by SelectCell,
// scrolls the cell into view and fires Click.
void TCustomGrid::SetCol(int Value) {
    if (Value != FCurrent.X) FocusCell(Value, FCurrent.Y, true);
}

void TCustomGrid::SetRow(int Value) {
    if (Value != FCurrent.Y) FocusCell(FCurrent.X, Value, true);
}

void TCustomGrid::SetTopRow(int Value) {
    if (Value != FTopLeft.Y) MoveTopLeft(FTopLeft.X, Value);
}

void TCustomGrid::SetLeftCol(int Value) {
    if (Value != FTopLeft.X) MoveTopLeft(Value, FTopLeft.Y);
}

// The editor is updated after the move, since it follows FCurrent. Click comes even if SelectCell
// refused the cell.
void TCustomGrid::FocusCell(int ACol, int ARow, bool MoveAnchor) {
    MoveCurrent(ACol, ARow, MoveAnchor, true);
    UpdateEdit();
    Click();
}

// The one way to move the current cell with checks. A bad index throws, and a refusal by
// SelectCell returns before anything has changed.
void TCustomGrid::MoveCurrent(int ACol, int ARow, bool MoveAnchor, bool Show) {
    if (ACol < 0 || ARow < 0 || ACol >= FColCount || ARow >= FRowCount)
        throw EInvalidGridOperation(SIndexOutOfRange);
    if (!SelectCell(ACol, ARow)) return;
    // Taken before the change, so that SelectionMoved can repaint the cells that are no longer
    // selected.
    TGridRect oldSel = Selection();
    // Stores the text into the cell being left and ends editor mode. With goAlwaysShowEditor the
    // editor stays, and UpdateEdit carries it over to the new cell.
    if (!FOptions.Contains(goAlwaysShowEditor)) HideEditor();
    FCurrent = {ACol, ARow};
    // Keeping the anchor is what extends a range; without goRangeSelect the anchor follows in any
    // case.
    if (MoveAnchor || !FOptions.Contains(goRangeSelect)) {
        FAnchor = FCurrent;
        if (FOptions.Contains(goRowSelect)) FAnchor.X = FColCount - 1;
    }
    if (FOptions.Contains(goRowSelect)) FCurrent.X = FFixedCols;
    if (Show) ClampInView(FCurrent);
    SelectionMoved(oldSel);
}

// Extends the selection to a cell while FCurrent stays. Where ranges are not allowed, or the grid
// can be edited, it becomes a plain move of the current cell.
void TCustomGrid::MoveAnchor(const TGridCoord& NewAnchor) {
    if (!FOptions.Contains(goRangeSelect) || FOptions.Contains(goEditing)) {
        MoveCurrent(NewAnchor.X, NewAnchor.Y, true, true);
        return;
    }
    TGridRect oldSel = Selection();
    FAnchor = NewAnchor;
    if (FOptions.Contains(goRowSelect)) FAnchor.X = FColCount - 1;
    ClampInView(NewAnchor);
    SelectionMoved(oldSel);
}

// Repaints the old and the new selection instead of the whole grid. The current cell is repainted
// too, for its focus look.
void TCustomGrid::SelectionMoved(const TGridRect& OldSel) {
    if (!FHandle) return;
    InvalidateGridRect(OldSel);
    InvalidateGridRect(Selection());
    InvalidateCell(FCurrent.X, FCurrent.Y);
}

void TCustomGrid::InvalidateGridRect(const TGridRect& R) {
    if (!FHandle) return;
    TRect sr;
    GridRectToScreenRect(R, sr, true);
    if (!sr.IsEmpty()) FHandle->update(sr.ToQRect());
}

// Scrolls as little as needed to show a cell whole. A coordinate in the fixed area is in view
// anyway and leaves its axis alone.
void TCustomGrid::ClampInView(const TGridCoord& Coord) {
    if (FColCount == 0 || FRowCount == 0) return;
    TGridDrawInfo di;
    CalcDrawInfo(di);
    TGridCoord maxTL = CalcMaxTopLeft(Coord, di);
    TGridCoord oldTL = FTopLeft;
    TGridCoord tl = FTopLeft;
    if (Coord.X >= FFixedCols) {
        // Past the last whole cell, the view moves on just until the cell fits, and the max keeps
        // it from moving back. Before the first cell in view, the cell itself becomes the first.
        if (Coord.X > di.Horz.LastFullVisibleCell) tl.X = std::max(tl.X, maxTL.X);
        else if (Coord.X < tl.X) tl.X = Coord.X;
    }
    if (Coord.Y >= FFixedRows) {
        if (Coord.Y > di.Vert.LastFullVisibleCell) tl.Y = std::max(tl.Y, maxTL.Y);
        else if (Coord.Y < tl.Y) tl.Y = Coord.Y;
    }
    if (tl != oldTL) MoveTopLeft(tl.X, tl.Y);
}

void TCustomGrid::MoveTopLeft(int ALeft, int ATop) {
    // Code may put any cell first (the keys and the bars stop where the last cell shows whole).
    ALeft = std::max(FFixedCols, std::min(ALeft, FColCount - 1));
    ATop = std::max(FFixedRows, std::min(ATop, FRowCount - 1));
    // Without a real change there is no repaint and no OnTopLeftChanged, which also ends a chain
    // of two grids that scroll each other.
    if (ALeft == FTopLeft.X && ATop == FTopLeft.Y) return;
    // The event comes last, after the bars, the repaint and the editor have been brought up to
    // date with the new position.
    FTopLeft = {ALeft, ATop};
    UpdateScrollPos();
    Invalidate();
    UpdateEdit();
    TopLeftChanged();
}

void TCustomGrid::TopLeftChanged() {
    if (OnTopLeftChanged) OnTopLeftChanged(this);
}

// The column is moved to the end and then cut off with the size. In a grid of one column the count
// stays 1, so that column remains with its contents.
void TCustomGrid::DeleteColumn(int ACol) {
    MoveColumn(ACol, FColCount - 1);
    SetColCount(FColCount - 1);
}

void TCustomGrid::DeleteRow(int ARow) {
    MoveRow(ARow, FRowCount - 1);
    SetRowCount(FRowCount - 1);
}

// Moves the size of a column or row, lets descendants move their data, and repaints. FCurrent
// keeps its index, so the current cell does not travel along; MouseUp sets it afterwards.
void TCustomGrid::MoveColRow(bool IsColumn, int FromIndex, int ToIndex) {
    int count = IsColumn ? FColCount : FRowCount;
    if (FromIndex < 0 || ToIndex < 0 || FromIndex >= count || ToIndex >= count)
        throw EInvalidGridOperation(SIndexOutOfRange);
    if (FromIndex == ToIndex) return;
    // The editor's text has to be stored while its cell still has its old index.
    HideEditor();
    if (IsColumn) {
        MoveItem(FColWidths, FromIndex, ToIndex);
        // TStringGrid moves its cells in this call, so it comes before ColWidthsChanged, which may
        // update the editor.
        ColumnMoved(FromIndex, ToIndex);
        ColWidthsChanged();
    } else {
        MoveItem(FRowHeights, FromIndex, ToIndex);
        RowMoved(FromIndex, ToIndex);
        RowHeightsChanged();
    }
    Invalidate();
}

void TCustomGrid::ColumnMoved(int FromIndex, int ToIndex) {
    if (OnColumnMoved) OnColumnMoved(this, FromIndex, ToIndex);
}

void TCustomGrid::RowMoved(int FromIndex, int ToIndex) {
    if (OnRowMoved) OnRowMoved(this, FromIndex, ToIndex);
}

// ---- invalidation ------------------------------------------------------------------------------

void TCustomGrid::InvalidateCell(int ACol, int ARow) { InvalidateGridRect({ACol, ARow, ACol, ARow}); }
void TCustomGrid::InvalidateCol(int ACol) { InvalidateGridRect({ACol, 0, ACol, FRowCount - 1}); }
void TCustomGrid::InvalidateRow(int ARow) { InvalidateGridRect({0, ARow, FColCount - 1, ARow}); }

// Forgets the edited cell without storing the editor's text, so that UpdateEdit takes the current
// cell for a new one and reads its text from the grid again.
void TCustomGrid::InvalidateEditor() {
    FInplaceCol = -1;
    FInplaceRow = -1;
    UpdateEdit();
}

// ---- the editor --------------------------------------------------------------------------------

TInplaceEdit* TCustomGrid::CreateEditor() { return New<TInplaceEdit>(this); }

// The editor's focus counts as the grid's, otherwise the focus look would go as soon as editing
// begins.
bool TCustomGrid::IsActiveControl() const {
    if (Focused()) return true;
    return FInplaceEdit && FInplaceEdit->Focused();
}

bool TCustomGrid::CanEditShow() {
    return FOptions.Contains(goEditing) && !FOptions.Contains(goRowSelect) && FEditorMode && FHandle != nullptr;
}

void TCustomGrid::SetEditorMode(bool Value) {
    if (!Value) {
        HideEditor();
    } else {
        ShowEditor();
    }
}

void TCustomGrid::ShowEditor() {
    // Set before UpdateEdit, because CanEditShow requires it.
    FEditorMode = true;
    UpdateEdit();
}

void TCustomGrid::ShowEditorChar(Char Ch) {
    ShowEditor();
    // The editor may still be hidden, for example when the current cell is scrolled out of view;
    // the character is then dropped.
    if (FInplaceEdit && FInplaceEdit->Visible()) FInplaceEdit->TypeChar(Ch);
}

// Writes to the cell the editor was opened on, not to FCurrent, which may already have moved on.
void TCustomGrid::UpdateText() {
    if (FInplaceCol >= 0 && FInplaceRow >= 0 && FInplaceEdit) SetEditText(FInplaceCol, FInplaceRow, FInplaceEdit->Text());
}

// Stores the text and closes the editor. Called without an open editor, it just clears the mode
// and the indexes.
void TCustomGrid::HideEditor() {
    FEditorMode = false;
    if (!FInplaceEdit || FInplaceCol < 0) {
        FInplaceCol = FInplaceRow = -1;
        return;
    }
    // Asked before Hide, since a hidden control loses the focus and the grid could no longer tell
    // whether to take it back.
    bool hadFocus = FInplaceEdit->Focused();
    UpdateText();
    // Cleared after the text is stored and before Hide, so that anything the hiding sets off finds
    // no edited cell.
    FInplaceCol = FInplaceRow = -1;
    FInplaceEdit->Hide();
    if (hadFocus && CanFocus()) SetFocus();
    InvalidateCell(FCurrent.X, FCurrent.Y);
}

// Each change has already gone to the grid while typing, so cancelling means writing the starting
// text back. HideEditor does that through UpdateText.
void TCustomGrid::CancelEdit() {
    if (!FInplaceEdit || FInplaceCol < 0) {
        FEditorMode = false;
        return;
    }
    // Holds back OnChange while the text is replaced, and the mask is removed so that the starting
    // text goes in as it was.
    ++FInplaceEdit->FUpdating;
    FInplaceEdit->SetEditMask(String());
    FInplaceEdit->SetText(FEditStartText);
    --FInplaceEdit->FUpdating;
    HideEditor();
}

// Brings the editor in line with the current cell: creates, loads, places, hides or closes it.
// Called after anything that moves the cell, the view or the sizes.
void TCustomGrid::UpdateEdit() {
    if (!CanEditShow()) {
        if (FInplaceEdit && FInplaceCol >= 0 && !FEditorMode) HideEditor();
        return;
    }
    if (!FInplaceEdit) {
        FInplaceEdit = CreateEditor();
        // Asks to be told when the editor is destroyed, so that Notification can clear the
        // pointer.
        FInplaceEdit->FreeNotification(this);
        FInplaceEdit->SetGrid(this);
        FInplaceEdit->SetParent(this);
    }
    // Noted before the steps below, because hiding the editor can take the focus away.
    bool focus = IsActiveControl();
    if (FInplaceCol != FCurrent.X || FInplaceRow != FCurrent.Y) {
        // FInplaceCol and FInplaceRow still name the previous cell here, so its text is stored
        // there before the editor loads the new one.
        if (FInplaceCol >= 0) UpdateText();
        FInplaceCol = -1;  // no SetEditText while the new cell's text is read
        FInplaceEdit->UpdateContents();
        // What CancelEdit puts back. It is taken after loading, when the mask of the new cell is
        // already set.
        FEditStartText = FInplaceEdit->Text();
        FInplaceCol = FCurrent.X;
        FInplaceRow = FCurrent.Y;
    }
    TRect r = CellRect(FCurrent.X, FCurrent.Y);
    if (r.IsEmpty()) {
        // The cell is out of view, so the editor is just hidden. Its indexes and text stay, and
        // scrolling back shows it again without reading the cell anew.
        FInplaceEdit->Hide();
        if (focus && CanFocus()) SetFocus();
        return;
    }
    FInplaceEdit->Move(r);
    // The focus goes to the editor just if the grid or the editor had it, so an update does not
    // pull it from another control.
    if (focus && FInplaceEdit->CanFocus()) FInplaceEdit->SetFocus();
}

void TCustomGrid::Notification(TComponent* AComponent, TOperation Operation) {
    TCustomControl::Notification(AComponent, Operation);
    // The editor is being destroyed, so its text can no longer be stored; the pointer and the
    // indexes are dropped and UpdateEdit can create another.
    if (Operation == opRemove && AComponent == FInplaceEdit) {
        FInplaceEdit = nullptr;
        FInplaceCol = FInplaceRow = -1;
    }
}

// ---- painting ----------------------------------------------------------------------------------

TColor TCustomGrid::GridLineColor() const {
    // Silver lines would not show on a silver background, so they turn gray there.
    return ColorToRGB(FColor) == ColorToRGB(clSilver) ? clGray : clSilver;
}

void TCustomGrid::DrawLines(HDC DC, bool DoHorz, bool DoVert, int StartCol, int StartRow, const TRect& Area,
                            TColor LineColor, const TGridDrawInfo& DrawInfo) {
    if (Area.IsEmpty()) return;
    TLogBrush b;
    b.lbColor = ColorToRGB(LineColor);
    bool fixedCols = Area.Left == 0, fixedRows = Area.Top == 0;
    if (DoVert && DrawInfo.Horz.EffectiveLineWidth > 0) {
        int x = Area.Left;
        int endCol = fixedCols ? DrawInfo.Horz.FixedCellCount : DrawInfo.Horz.GridCellCount;
        for (int c = StartCol; c < endCol && x < Area.Right; ++c) {
            int e = DrawInfo.Horz.GetExtent(c);
            // Hidden cells take up neither room nor a line, in step with Span.
            if (e < 0) continue;
            x += e;
            // Drawn just after the cell and cut at the edge of the area, so a wide line does not
            // run into the next one.
            DC->FillRect(TRect(x, Area.Top, std::min(x + DrawInfo.Horz.EffectiveLineWidth, Area.Right), Area.Bottom), b);
            x += DrawInfo.Horz.EffectiveLineWidth;
        }
    }
    if (DoHorz && DrawInfo.Vert.EffectiveLineWidth > 0) {
        int y = Area.Top;
        int endRow = fixedRows ? DrawInfo.Vert.FixedCellCount : DrawInfo.Vert.GridCellCount;
        for (int r = StartRow; r < endRow && y < Area.Bottom; ++r) {
            int e = DrawInfo.Vert.GetExtent(r);
            if (e < 0) continue;
            y += e;
            DC->FillRect(TRect(Area.Left, y, Area.Right, std::min(y + DrawInfo.Vert.EffectiveLineWidth, Area.Bottom)), b);
            y += DrawInfo.Vert.EffectiveLineWidth;
        }
    }
}

// Draws one of the four areas of the grid, starting at the given cell and point. The state passed
// in tells whether it is a fixed area.
void TCustomGrid::DrawCells(int ACol, int ARow, int StartX, int StartY, int StopX, int StopY, TColor AColor,
                            TGridDrawState IncludeDrawState, const TGridDrawInfo& DrawInfo) {
    TCanvas* cv = Canvas();
    TGridRect sel = Selection();
    bool focused = IsActiveControl();
    bool fixedArea = IncludeDrawState.Contains(gdFixed);
    // A fixed band ends with the last fixed cell. StopX is compared too, because without fixed
    // columns the scrolling cells also start at 0 and must run on to FColCount.
    int lastCol = StartX == 0 && StopX == DrawInfo.Horz.FixedBoundary ? DrawInfo.Horz.FixedCellCount : FColCount;
    int lastRow = StartY == 0 && StopY == DrawInfo.Vert.FixedBoundary ? DrawInfo.Vert.FixedCellCount : FRowCount;
    // The cells start from the grid's font: selected before them, it is what the device context
    // puts back after each cell, and a cell drawn in it does not make the font anew.
    if (FDefaultDrawing) {
        UseFont(cv, Font());
        cv->Handle();
    }
    int y = StartY;
    for (int row = ARow; row < lastRow && y < StopY; ++row) {
        int h = DrawInfo.Vert.GetExtent(row);
        if (h < 0) continue;
        int x = StartX;
        for (int col = ACol; col < lastCol && x < StopX; ++col) {
            int w = DrawInfo.Horz.GetExtent(col);
            if (w < 0) continue;
            TRect where(x, y, x + w, y + h);
            // Advanced before the cell can be skipped, so the cells after it keep their places.
            x += w + DrawInfo.Horz.EffectiveLineWidth;
            // Cells of size 0 and cells outside the area being repainted are skipped, which saves
            // calling DrawCell for them.
            if (where.IsEmpty() || !cv->Handle()->RectVisible(where)) continue;
            TGridDrawState state = IncludeDrawState;
            // Fixed cells show neither selection nor focus, even if a selection set from code
            // reaches into them.
            if (!fixedArea) {
                if (focused && row == FCurrent.Y && col == FCurrent.X) state.Include(gdFocused);
                if (sel.Contains(col, row)) state.Include(gdSelected);
                if (FOptions.Contains(goRowSelect) && sel.Contains(col, row)) state.Include(gdRowSelected);
            }
            if (FDefaultDrawing) {
                // Set again for each cell, since the highlight colour below and the drawing code
                // of the cell before may have changed it.
                UseFont(cv, Font());
                // The focused cell is drawn in normal colours with a focus frame, unless
                // goDrawFocusSelected or goRowSelect asks for the highlight.
                if (state.Contains(gdSelected) &&
                    (!state.Contains(gdFocused) || FOptions.Contains(goDrawFocusSelected) ||
                     FOptions.Contains(goRowSelect))) {
                    cv->Brush()->SetColor(clHighlight);
                    cv->Font()->SetColor(clHighlightText);
                } else {
                    cv->Brush()->SetColor(AColor);
                }
                cv->Brush()->SetStyle(bsSolid);
                cv->FillRect(where);
            }
            // DrawCell may run an event handler that changes the device context. Its state is put
            // back even if the handler throws, so that one cell does not affect the next.
            int saved = cv->Handle()->SaveDC();
            try {
                DrawCell(col, row, where, state);
            } catch (...) {
                cv->Handle()->RestoreDC(saved);
                throw;
            }
            cv->Handle()->RestoreDC(saved);
            cv->Refresh();
            if (FDefaultDrawing && fixedArea) {
                unsigned flags = 0;
                // The raised edge is drawn just on the sides where fixed lines are on.
                if (FOptions.Contains(goFixedVertLine)) flags |= BF_LEFT | BF_RIGHT;
                if (FOptions.Contains(goFixedHorzLine)) flags |= BF_TOP | BF_BOTTOM;
                if (flags) {
                    TRect r = where;
                    DrawEdge(cv->Handle(), r, BDR_RAISEDINNER, flags);
                }
            }
            // With goRowSelect, Paint frames the whole row instead. With an editor that is always
            // shown no frame is drawn, as the editor stands on that cell.
            if (FDefaultDrawing && state.Contains(gdFocused) && !FOptions.Contains(goRowSelect) &&
                !(FOptions.Contains(goEditing) && FOptions.Contains(goAlwaysShowEditor))) {
                cv->Brush()->SetColor(FColor);
                cv->Font()->SetColor(clWindowText);
                cv->DrawFocusRect(where);
            }
        }
        y += h + DrawInfo.Vert.EffectiveLineWidth;
    }
}

// Paints in an order that lets later steps cover earlier ones: fixed bands, lines, cells, the
// focus frame of a row, the space past the cells and the sizing line.
void TCustomGrid::Paint() {
    TCanvas* cv = Canvas();
    TGridDrawInfo di;
    CalcDrawInfo(di);
    HDC dc = cv->Handle();
    const auto& H = di.Horz;
    const auto& V = di.Vert;
    // The fixed bands under their lines, whatever lines are drawn.
    TLogBrush fixedBrush;
    fixedBrush.lbColor = ColorToRGB(FFixedColor);
    if (V.FixedBoundary > 0) dc->FillRect(TRect(0, 0, H.GridBoundary, V.FixedBoundary), fixedBrush);
    if (H.FixedBoundary > 0) dc->FillRect(TRect(0, V.FixedBoundary, H.FixedBoundary, V.GridBoundary), fixedBrush);
    if (H.EffectiveLineWidth > 0 || V.EffectiveLineWidth > 0) {
        bool fh = FOptions.Contains(goFixedHorzLine), fv = FOptions.Contains(goFixedVertLine);
        // The areas are the corner, the fixed rows, the fixed columns and the scrolling cells.
        // Those that scroll start at FTopLeft, the others at cell 0.
        DrawLines(dc, fh, fv, 0, 0, TRect(0, 0, H.FixedBoundary, V.FixedBoundary), clBlack, di);
        DrawLines(dc, fh, fv, FTopLeft.X, 0, TRect(H.FixedBoundary, 0, H.GridBoundary, V.FixedBoundary), clBlack, di);
        DrawLines(dc, fh, fv, 0, FTopLeft.Y, TRect(0, V.FixedBoundary, H.FixedBoundary, V.GridBoundary), clBlack, di);
        TLogBrush bg;
        bg.lbColor = ColorToRGB(FColor);
        TRect cells(H.FixedBoundary, V.FixedBoundary, H.GridBoundary, V.GridBoundary);
        // Room for lines is kept even when just the fixed ones are drawn, so the gaps between
        // cells need the background colour.
        if (!cells.IsEmpty()) dc->FillRect(cells, bg);
        DrawLines(dc, FOptions.Contains(goHorzLine), FOptions.Contains(goVertLine), FTopLeft.X, FTopLeft.Y, cells,
                  GridLineColor(), di);
    }
    DrawCells(0, 0, 0, 0, H.FixedBoundary, V.FixedBoundary, FFixedColor, {gdFixed}, di);
    DrawCells(FTopLeft.X, 0, H.FixedBoundary, 0, H.GridBoundary, V.FixedBoundary, FFixedColor, {gdFixed}, di);
    DrawCells(0, FTopLeft.Y, 0, V.FixedBoundary, H.FixedBoundary, V.GridBoundary, FFixedColor, {gdFixed}, di);
    DrawCells(FTopLeft.X, FTopLeft.Y, H.FixedBoundary, V.FixedBoundary, H.GridBoundary, V.GridBoundary, FColor, {},
              di);

    // DrawCells leaves out the focus frame with goRowSelect; here one frame goes around the
    // visible part of the selected rows.
    if (FOptions.Contains(goRowSelect) && FDefaultDrawing && IsActiveControl()) {
        TRect focRect;
        GridRectToScreenRect(Selection(), focRect, false);
        if (!focRect.IsEmpty()) {
            cv->Brush()->SetColor(FColor);
            cv->DrawFocusRect(focRect);
        }
    }

    // The area past the last cells, and the corner between the scroll bars.
    cv->Brush()->SetColor(FColor);
    cv->Brush()->SetStyle(bsSolid);
    // The strip on the right ends at the last row and the one below takes the full width, so
    // together they cover the rest without overlapping.
    if (H.GridBoundary < H.GridExtent) cv->FillRect(TRect(H.GridBoundary, 0, H.GridExtent, V.GridBoundary));
    if (V.GridBoundary < V.GridExtent) cv->FillRect(TRect(0, V.GridBoundary, H.GridExtent, V.GridExtent));
    if (FHorzShown && FVertShown) {
        TRect cr = ClientRect();
        cv->Brush()->SetColor(clBtnFace);
        cv->FillRect(TRect(cr.Right, cr.Bottom, FWidth, FHeight));
    }

    // The line a column or row follows while it is sized.
    if (FGridState == gsColSizing || FGridState == gsRowSizing) {
        cv->Brush()->SetColor(clBlack);
        if (FGridState == gsColSizing) cv->FillRect(TRect(FSizingPos, 0, FSizingPos + 1, V.GridExtent));
        else cv->FillRect(TRect(0, FSizingPos, H.GridExtent, FSizingPos + 1));
    }
}

// ---- keys --------------------------------------------------------------------------------------

void TCustomGrid::Dispatch(TMessage& Message) {
    switch (Message.Msg) {
    case WM_GETDLGCODE:
        Message.Result = DLGC_WANTARROWS;
        // A grid that selects rows asks for the arrows alone; Tab and characters have no use
        // there.
        if (FOptions.Contains(goRowSelect)) return;
        if (FOptions.Contains(goTabs)) Message.Result |= DLGC_WANTTAB;
        if (FOptions.Contains(goEditing)) Message.Result |= DLGC_WANTCHARS;
        return;
    case WM_VSCROLL:
    case WM_HSCROLL:
        // The low word of WParam carries the scroll code and the high word the thumb position.
        ModifyScrollBar(Message.Msg == WM_VSCROLL ? SB_VERT : SB_HORZ, static_cast<int>(Message.WParam & 0xFFFF),
                        static_cast<int>((Message.WParam >> 16) & 0xFFFF));
        Message.Result = 0;
        return;
    case WM_CANCELMODE:
    case CM_CANCELMODE:
        // Something else takes over the mouse, so a selection, sizing or moving in progress is
        // dropped without being applied. The message still goes on to the base class.
        if (FGridState != gsNormal) {
            FGridState = gsNormal;
            Invalidate();
        }
        break;
    default: break;
    }
    TCustomControl::Dispatch(Message);
}

void TCustomGrid::KeyDown(Word& Key, TShiftState Shift) {
    // The base class comes first, so a handler can change the key or set it to 0 to keep the grid
    // from acting on it.
    TCustomControl::KeyDown(Key, Shift);
    if (Key == 0) return;
    if (!CanGridAcceptKey(Key, Shift)) {
        Key = 0;
        return;
    }
    if (Key == VK_ESCAPE) {
        // With an editor open, Escape restores the old text. Without one the key is left as it is
        // for others to use.
        if (FEditorMode || (FInplaceEdit && FInplaceCol >= 0)) {
            CancelEdit();
            // The editor may not stay closed in this mode, so it opens again with the restored
            // text.
            if (FOptions.Contains(goAlwaysShowEditor)) ShowEditor();
            Key = 0;
        }
        return;
    }
    TGridDrawInfo di;
    CalcDrawInfo(di);
    int pageWidth = std::max(1, di.Horz.LastFullVisibleCell - FTopLeft.X + 1);
    int pageHeight = std::max(1, di.Vert.LastFullVisibleCell - FTopLeft.Y + 1);
    // The keys change these copies freely, even past the ends. They are restricted and applied
    // together below.
    TGridCoord newTopLeft = FTopLeft, newCurrent = FCurrent;
    bool rowSelect = FOptions.Contains(goRowSelect);
    bool handled = true;
    if (Shift.Contains(ssCtrl)) {
        switch (Key) {
        // Ctrl+Up and Ctrl+Down scroll by a row and leave the current cell where it is.
        case VK_UP: --newTopLeft.Y; break;
        case VK_DOWN: ++newTopLeft.Y; break;
        case VK_LEFT:
            if (!rowSelect) {
                newCurrent.X -= pageWidth;
                newTopLeft.X -= pageWidth;
            }
            break;
        case VK_RIGHT:
            if (!rowSelect) {
                newCurrent.X += pageWidth;
                newTopLeft.X += pageWidth;
            }
            break;
        // Ctrl+Page Up and Ctrl+Page Down go to the first and last whole row in view, without
        // scrolling.
        case VK_PRIOR: newCurrent.Y = FTopLeft.Y; break;
        case VK_NEXT: newCurrent.Y = di.Vert.LastFullVisibleCell; break;
        case VK_HOME:
            newCurrent.X = FFixedCols;
            newCurrent.Y = FFixedRows;
            break;
        case VK_END:
            newCurrent.X = FColCount - 1;
            newCurrent.Y = FRowCount - 1;
            break;
        default: handled = false; break;
        }
    } else {
        switch (Key) {
        case VK_UP: --newCurrent.Y; break;
        case VK_DOWN: ++newCurrent.Y; break;
        case VK_LEFT:
            // When whole rows are selected there is no column to move to, so Left and Right move
            // by rows.
            if (rowSelect) --newCurrent.Y;
            else --newCurrent.X;
            break;
        case VK_RIGHT:
            if (rowSelect) ++newCurrent.Y;
            else ++newCurrent.X;
            break;
        case VK_NEXT:
            // The view and the current cell move by the same amount, so the cell keeps its place
            // in the window except near the ends.
            newCurrent.Y += pageHeight;
            newTopLeft.Y += pageHeight;
            break;
        case VK_PRIOR:
            newCurrent.Y -= pageHeight;
            newTopLeft.Y -= pageHeight;
            break;
        case VK_HOME:
            if (rowSelect) newCurrent.Y = FFixedRows;
            else newCurrent.X = FFixedCols;
            break;
        case VK_END:
            if (rowSelect) newCurrent.Y = FRowCount - 1;
            else newCurrent.X = FColCount - 1;
            break;
        case VK_TAB:
            if (Shift.Contains(ssAlt) || !FOptions.Contains(goTabs)) {
                handled = false;
                break;
            }
            if (Shift.Contains(ssShift)) {
                --newCurrent.X;
                // Going back from the first scrolling column leads to the last column of the row
                // above, and from the first scrolling row to the last row.
                if (newCurrent.X < FFixedCols) {
                    newCurrent.X = FColCount - 1;
                    --newCurrent.Y;
                    if (newCurrent.Y < FFixedRows) newCurrent.Y = FRowCount - 1;
                }
                // Shift gave the direction here and must not extend the selection, which the
                // FocusCell call below would otherwise read from it.
                Shift = {};
            } else {
                ++newCurrent.X;
                // With 5 columns, 1 of them fixed, Tab in column 4 gives 5 and wraps to column 1
                // of the next row; after the last row it goes on in the first scrolling one.
                if (newCurrent.X >= FColCount) {
                    newCurrent.X = FFixedCols;
                    ++newCurrent.Y;
                    if (newCurrent.Y >= FRowCount) newCurrent.Y = FFixedRows;
                }
            }
            break;
        case VK_F2:
            if (FOptions.Contains(goEditing)) ShowEditor();
            else handled = false;
            break;
        default: handled = false; break;
        }
    }
    // Key keeps its value, so the caller can see that the grid did not use it.
    if (!handled) return;
    TGridCoord maxTL = CalcMaxTopLeft({FColCount - 1, FRowCount - 1}, di);
    // Scrolling by key stops where the last cell shows whole, unlike MoveTopLeft, which lets code
    // go further.
    Restrict(newTopLeft, FFixedCols, FFixedRows, std::max(FFixedCols, maxTL.X), std::max(FFixedRows, maxTL.Y));
    if (newTopLeft != FTopLeft) MoveTopLeft(newTopLeft.X, newTopLeft.Y);
    Restrict(newCurrent, FFixedCols, FFixedRows, FColCount - 1, FRowCount - 1);
    // Shift keeps the anchor and so extends the range, if goRangeSelect allows it.
    if (newCurrent != FCurrent) FocusCell(newCurrent.X, newCurrent.Y, !Shift.Contains(ssShift));
    // The key counts as used even if the cell was already at the edge and nothing moved.
    Key = 0;
}

void TCustomGrid::KeyPress(Char& Key) {
    TCustomControl::KeyPress(Key);
    if (Key.isNull()) return;
    // Enter toggles the editor. It is consumed even in a grid that cannot be edited, but passes on
    // when the editor is always shown.
    if (Key == Char(13) && !FOptions.Contains(goAlwaysShowEditor)) {
        if (FEditorMode) HideEditor();
        else if (FOptions.Contains(goEditing)) ShowEditor();
        Key = Char();
        return;
    }
    // A character typed on the grid opens the editor with it.
    bool typing = Key.unicode() == 8 || Key.unicode() >= 32;
    // The editor hands its own characters to this method first. The tests for its focus and
    // visibility keep such a character from being sent back to it in a loop.
    if (typing && FOptions.Contains(goEditing) && !FOptions.Contains(goRowSelect) && !(FInplaceEdit && FInplaceEdit->Focused()) &&
        !(FInplaceEdit && FInplaceCol >= 0 && FInplaceEdit->Visible())) {
        Char ch = Key;
        Key = Char();
        // The character is consumed in either case, but opens the editor just if the cell may be
        // modified.
        if (CanEditModify()) ShowEditorChar(ch);
    }
}

// ---- mouse -------------------------------------------------------------------------------------

void TCustomGrid::SizingState(int X, int Y, const TGridDrawInfo& DrawInfo) {
    // Looks for a cell border near the pointer. With a line of 1 the range is 7 and the reach back
    // 3, so a border at 64 is caught from 61 to 68.
    auto axisState = [&](const TGridAxisDrawInfo& A, int Pos, TGridState NewState) {
        int range = std::max(A.EffectiveLineWidth, 7);
        int back = (range - A.EffectiveLineWidth) / 2;
        int line = 0;
        for (int i = 0; i < A.GridCellCount; ++i) {
            // Cells scrolled out of view take no room, so they must not add to the position of the
            // border.
            if (i >= A.FixedCellCount && i < A.FirstGridCell) continue;
            int e = A.GetExtent(i);
            if (e < 0) continue;
            line += e;
            if (line > A.GridBoundary) break;
            if (Pos >= line - back && Pos <= line - back + range) {
                FGridState = NewState;
                FSizingPos = line;
                // The distance from the pointer to the border, kept through the drag so the line
                // does not jump: caught at 62 with the border at 64, it is 2, and the pointer at
                // 92 puts the line at 94.
                FSizingOfs = line - Pos;
                FSizingIndex = i;
                return;
            }
            line += A.EffectiveLineWidth;
        }
    };
    FGridState = gsNormal;
    // Columns are sized in the fixed rows and rows in the fixed columns; in the corner, column
    // sizing is tried alone if it is on.
    if (Y >= 0 && Y < DrawInfo.Vert.FixedBoundary && FOptions.Contains(goColSizing))
        axisState(DrawInfo.Horz, X, gsColSizing);
    else if (X >= 0 && X < DrawInfo.Horz.FixedBoundary && FOptions.Contains(goRowSizing))
        axisState(DrawInfo.Vert, Y, gsRowSizing);
}

// Turns the position of the sizing line into a new size by subtracting the start of the cell: a
// line at 165 for a column that starts at 65 gives 100.
void TCustomGrid::ResizeLine(const TGridDrawInfo& DrawInfo) {
    bool col = FGridState == gsColSizing;
    const TGridAxisDrawInfo& A = col ? DrawInfo.Horz : DrawInfo.Vert;
    int start = 0;
    if (FSizingIndex < A.FixedCellCount) {
        for (int i = 0; i < FSizingIndex; ++i) start += A.Span(i);
    } else {
        start = A.FixedBoundary;
        for (int i = A.FirstGridCell; i < FSizingIndex; ++i) start += A.Span(i);
    }
    int newSize = FSizingPos - start;
    // The drag is ended before the size is set, so the layout and repaint that follow no longer
    // see it.
    FGridState = gsNormal;
    // Dragging to within a pixel of the start, or before it, leaves the old size, so a cell cannot
    // be hidden this way.
    if (newSize > 1) {
        if (col) SetColWidths(FSizingIndex, newSize);
        else SetRowHeights(FSizingIndex, newSize);
    }
    Invalidate();
}

// Decides what a press begins: sizing near a border comes first, then the cells, then moving a row
// or column by its fixed cell.
void TCustomGrid::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
    if (CanFocus() && !Focused() && !(FInplaceEdit && FInplaceEdit->Focused())) {
        SetFocus();
        // Taking the focus can run handlers, and the grid may have lost its window by the time
        // they return.
        if (!FHandle) return;
    }
    if (Button == mbLeft && Shift.Contains(ssDouble)) {
        DblClick();
    } else if (Button == mbLeft) {
        TGridDrawInfo di;
        CalcDrawInfo(di);
        SizingState(X, Y, di);
        if (FGridState != gsNormal) {
            Invalidate();
        } else {
            TGridCoord hit = CalcCoordFromPoint(X, Y, di);
            // A point outside the cells gives -1 and fails this test, as the fixed counts are not
            // negative.
            if (hit.X >= FFixedCols && hit.Y >= FFixedRows) {
                if (FOptions.Contains(goEditing) && !FOptions.Contains(goRowSelect)) {
                    // In an editable grid a press on the current cell opens the editor, while a
                    // press on another cell goes there first. No range is dragged in this case.
                    if (hit == FCurrent) {
                        ShowEditor();
                    } else {
                        MoveCurrent(hit.X, hit.Y, true, true);
                        UpdateEdit();
                    }
                    Click();
                } else if (Shift.Contains(ssShift)) {
                    // Shift extends the selection from the current cell to the one pressed, and
                    // the drag goes on from there.
                    FGridState = gsSelecting;
                    MoveAnchor(hit);
                } else {
                    MoveCurrent(hit.X, hit.Y, true, true);
                    // A cell OnSelectCell refused starts no drag: the range would reach it.
                    if (FCurrent.Y == hit.Y && (FCurrent.X == hit.X || FOptions.Contains(goRowSelect)))
                        FGridState = gsSelecting;
                }
            } else if (FOptions.Contains(goRowMoving) && hit.X >= 0 && hit.X < FFixedCols && hit.Y >= FFixedRows) {
                // The place of origin and the target start out equal; MouseMove changes just the
                // target, and the move is made on release.
                FMoveIndex = hit.Y;
                FMovePos = hit.Y;
                if (BeginRowDrag(FMoveIndex, FMovePos, TPoint(X, Y))) FGridState = gsRowMoving;
            } else if (FOptions.Contains(goColMoving) && hit.Y >= 0 && hit.Y < FFixedRows && hit.X >= FFixedCols) {
                FMoveIndex = hit.X;
                FMovePos = hit.X;
                if (BeginColumnDrag(FMoveIndex, FMovePos, TPoint(X, Y))) FGridState = gsColMoving;
            }
        }
    }
    // The base class comes last, after the selection has already moved to the pressed cell.
    TCustomControl::MouseDown(Button, Shift, X, Y);
}

void TCustomGrid::MouseMove(TShiftState Shift, int X, int Y) {
    TGridDrawInfo di;
    CalcDrawInfo(di);
    switch (FGridState) {
    case gsSelecting: {
        TGridCoord hit = CalcCoordFromPoint(X, Y, di);
        // A pointer outside the scrolling cells keeps the selection as it is, and one still over
        // the anchor's cell causes no repeated repaint.
        if (hit.X >= FFixedCols && hit.Y >= FFixedRows && hit.X < FColCount && hit.Y < FRowCount &&
            (hit.X != FAnchor.X || hit.Y != FAnchor.Y))
            MoveAnchor(hit);
        break;
    }
    case gsColSizing:
    case gsRowSizing:
        // Just the line moves while dragging; the size itself is set on release by ResizeLine.
        FSizingPos = (FGridState == gsColSizing ? X : Y) + FSizingOfs;
        Invalidate();
        break;
    case gsColMoving: {
        TGridCoord hit = CalcCoordFromPoint(X, Y, di);
        if (hit.X >= FFixedCols && hit.X < FColCount) FMovePos = hit.X;
        break;
    }
    case gsRowMoving: {
        TGridCoord hit = CalcCoordFromPoint(X, Y, di);
        if (hit.Y >= FFixedRows && hit.Y < FRowCount) FMovePos = hit.Y;
        break;
    }
    default: {
        // The sizing cursor over a line of the fixed area.
        TGridState saved = FGridState;
        int idx = FSizingIndex, pos = FSizingPos, ofs = FSizingOfs;
        // SizingState is used as a mere test here. It writes to the drag fields, so they are saved
        // before and put back after, or moving the mouse alone would begin a drag.
        SizingState(X, Y, di);
        TGridState s = FGridState;
        FGridState = saved;
        FSizingIndex = idx;
        FSizingPos = pos;
        FSizingOfs = ofs;
        if (FHandle) {
            if (s == gsColSizing) FHandle->setCursor(Qt::SplitHCursor);
            else if (s == gsRowSizing) FHandle->setCursor(Qt::SplitVCursor);
            else if (FCursor == crDefault) FHandle->unsetCursor();
        }
        break;
    }
    }
    TCustomControl::MouseMove(Shift, X, Y);
}

void TCustomGrid::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
    TGridDrawInfo di;
    CalcDrawInfo(di);
    switch (FGridState) {
    case gsSelecting:
        // Takes in the cell under the pointer at release, which needs the selecting state to be
        // still in force.
        MouseMove(Shift, X, Y);
        FGridState = gsNormal;
        UpdateEdit();
        Click();
        break;
    case gsColSizing:
    case gsRowSizing:
        FSizingPos = (FGridState == gsColSizing ? X : Y) + FSizingOfs;
        ResizeLine(di);
        break;
    case gsColMoving:
    case gsRowMoving: {
        bool col = FGridState == gsColMoving;
        // Cleared before the drag handlers and the move run, so that they do not see a drag that
        // is already over.
        FGridState = gsNormal;
        bool ok = col ? EndColumnDrag(FMoveIndex, FMovePos, TPoint(X, Y)) : EndRowDrag(FMoveIndex, FMovePos, TPoint(X, Y));
        // A drag can be refused by its handler, and one that ended where it began changes nothing.
        if (ok && FMoveIndex != FMovePos) {
            MoveColRow(col, FMoveIndex, FMovePos);
            // MoveColRow leaves FCurrent at its index, so the current cell is now set to the
            // column or row that was moved.
            if (col) FocusCell(FMovePos, FCurrent.Y, true);
            else FocusCell(FCurrent.X, FMovePos, true);
        }
        break;
    }
    default: break;
    }
    FGridState = gsNormal;
    TCustomControl::MouseUp(Button, Shift, X, Y);
}

bool TCustomGrid::DoMouseWheel(TShiftState Shift, int WheelDelta, TPoint MousePos) {
    // A handler that has dealt with the wheel keeps the grid from moving as well.
    if (TCustomControl::DoMouseWheel(Shift, WheelDelta, MousePos)) return true;
    if (WheelDelta == 0) return false;
    // A notch moves the current row by one, as the framework's grid does.
    int row = FCurrent.Y + (WheelDelta < 0 ? 1 : -1);
    // The row stops at the first scrolling row and at the last one. The wheel counts as used even
    // there, so it is not passed on at the ends.
    row = std::max(FFixedRows, std::min(row, FRowCount - 1));
    if (row != FCurrent.Y) FocusCell(FCurrent.X, row, true);
    return true;
}

// The base class sees the event first. Answering true for focus and enabled changes keeps Qt's own
// handling, and its full repaint, from following.
bool TCustomGrid::HostEvent(QEvent* Event) {
    bool r = TCustomControl::HostEvent(Event);
    switch (Event->type()) {
    case QEvent::FocusIn:
    case QEvent::FocusOut:
        // The window system's own handling would repaint the whole window.
        InvalidateFocusLook();
        // An editor that is always shown opens once the grid gets the focus.
        if (Event->type() == QEvent::FocusIn && FOptions.Contains(goAlwaysShowEditor)) ShowEditor();
        return true;
    case QEvent::EnabledChange: return true;  // as above; EnabledChanged repaints what changes
    default: return r;
    }
}

void TCustomGrid::InvalidateFocusLook() { InvalidateGridRect(Selection()); }

// Full repaints are held back while the enabled state changes; EnabledChanged then repaints what
// looks different.
void TCustomGrid::Invalidate() {
    if (!FEnabledChanging) TCustomControl::Invalidate();
}

void TCustomGrid::EnabledChanged() {
    // The window takes the state (and the focus leaves it when disabled: the focus look repaints).
    const bool was = std::exchange(FEnabledChanging, true);
    try {
        TCustomControl::EnabledChanged();
    } catch (...) {
        // Puts back the earlier value rather than false, so a nested change does not end the outer
        // one too soon.
        FEnabledChanging = was;
        throw;
    }
    FEnabledChanging = was;
    if (FHandle) InvalidateEnabledLook();
}

// Assigns just when the colour or the font data differ, since assigning makes the canvas build its
// font again.
void TCustomGrid::UseFont(TCanvas* Canvas, TFont* Font) {
    TFont* f = Canvas->Font();
    if (f->Color() != Font->Color() || !(f->LogFont() == Font->LogFont())) f->Assign(Font);
}

// ================================================================================================
// TDrawGrid

void TDrawGrid::DrawCell(int ACol, int ARow, const TRect& ARect, TGridDrawState AState) {
    if (OnDrawCell) OnDrawCell(this, ACol, ARow, ARect, AState);
}

// Cells can be selected unless the handler sets its argument to false; MoveCurrent then leaves
// everything as it was.
bool TDrawGrid::SelectCell(int ACol, int ARow) {
    bool can = true;
    if (OnSelectCell) OnSelectCell(this, ACol, ARow, can);
    return can;
}

String TDrawGrid::GetEditText(int ACol, int ARow) {
    String s;
    if (OnGetEditText) OnGetEditText(this, ACol, ARow, s);
    return s;
}

void TDrawGrid::SetEditText(int ACol, int ARow, const String& Value) {
    if (OnSetEditText) OnSetEditText(this, ACol, ARow, Value);
}

String TDrawGrid::GetEditMask(int ACol, int ARow) {
    String s;
    if (OnGetEditMask) OnGetEditMask(this, ACol, ARow, s);
    return s;
}

// A handler may draw its cells differently when the grid is disabled, so all visible cells are
// repainted if there is one.
void TDrawGrid::InvalidateEnabledLook() {
    if (OnDrawCell) InvalidateGridRect({0, 0, ColCount() - 1, RowCount() - 1});
}

// ================================================================================================
// TStringGridStrings

String TStringGridStrings::Get(int Index) const {
    // The index counts along the column or row that this list shows: entry 3 of column 2 is the
    // cell in column 2, row 3.
    if (Index < 0 || Index >= GetCount()) Error(QStringLiteral("List index out of bounds (%d)"), Index);
    return FGrid->Cells(ColOf(Index), RowOf(Index));
}

// A column has as many entries as the grid has rows, and a row as many as it has columns, so the
// count follows the grid's size.
int TStringGridStrings::GetCount() const { return FIsCol ? FGrid->RowCount() : FGrid->ColCount(); }

TObject* TStringGridStrings::GetObject(int Index) const {
    if (Index < 0 || Index >= GetCount()) Error(QStringLiteral("List index out of bounds (%d)"), Index);
    return FGrid->Objects(ColOf(Index), RowOf(Index));
}

// Writes through SetCells, so the cell is repainted and an editor open on it takes the new text.
void TStringGridStrings::Put(int Index, const String& S) {
    if (Index < 0 || Index >= GetCount()) Error(QStringLiteral("List index out of bounds (%d)"), Index);
    FGrid->SetCells(ColOf(Index), RowOf(Index), S);
}

void TStringGridStrings::PutObject(int Index, TObject* AObject) {
    if (Index < 0 || Index >= GetCount()) Error(QStringLiteral("List index out of bounds (%d)"), Index);
    FGrid->SetObjects(ColOf(Index), RowOf(Index), AObject);
}

int TStringGridStrings::Add(const String& S) { return AddObject(S, nullptr); }

// A list over cells cannot grow, so this fills the first cell that has neither text nor object,
// fixed cells included. It returns -1 and stores nothing when none is free.
int TStringGridStrings::AddObject(const String& S, TObject* AObject) {
    for (int i = 0; i < GetCount(); ++i) {
        if (Get(i).isEmpty() && !GetObject(i)) {
            // An empty string would leave the cell looking free: it holds a space instead.
            Put(i, S.isEmpty() ? QStringLiteral(" ") : S);
            PutObject(i, AObject);
            return i;
        }
    }
    return -1;
}

// Inserting or deleting would change the number of entries, which is set by the grid.
void TStringGridStrings::Insert(int, const String&) { throw EInvalidGridOperation(SGridStringsOp); }
void TStringGridStrings::Delete(int) { throw EInvalidGridOperation(SGridStringsOp); }

// Empties the cells and drops their objects; the count stays the same.
void TStringGridStrings::Clear() {
    for (int i = 0; i < GetCount(); ++i) {
        Put(i, String());
        PutObject(i, nullptr);
    }
}

void TStringGridStrings::Assign(TPersistent* Source) {
    if (auto* src = dynamic_cast<TStrings*>(Source)) {
        // The target keeps its length: with 5 cells and 3 strings the last 2 cells are emptied,
        // and with 8 strings the last 3 are left out.
        int n = GetCount();
        for (int i = 0; i < n; ++i) {
            if (i < src->Count()) {
                Put(i, src->Strings(i));
                PutObject(i, src->Objects(i));
            } else {
                Put(i, String());
                PutObject(i, nullptr);
            }
        }
        return;
    }
    TStrings::Assign(Source);
}

// ================================================================================================
// TStringGrid

TStringGrid::TStringGrid(TComponent* AOwner) : TDrawGrid(AOwner) {
    // Stored by rows, so FData is indexed by row first and column second. SizeChanged keeps both
    // dimensions equal to the grid's counts.
    FData.assign(static_cast<size_t>(RowCount()), std::vector<TCell>(static_cast<size_t>(ColCount())));
}

TStringGrid::~TStringGrid() = default;

void TStringGrid::CheckCell(int ACol, int ARow) const {
    if (ACol < 0 || ARow < 0 || ACol >= ColCount() || ARow >= RowCount())
        throw EInvalidGridOperation(SIndexOutOfRange);
}

// Throws for a cell outside the grid and so does not return null. The pointer holds until the rows
// or columns are resized or moved.
TStringGrid::TCell* TStringGrid::CellAt(int ACol, int ARow) const {
    CheckCell(ACol, ARow);
    return &FData[static_cast<size_t>(ARow)][static_cast<size_t>(ACol)];
}

String TStringGrid::Cells(int ACol, int ARow) const { return CellAt(ACol, ARow)->Text; }

void TStringGrid::SetCells(int ACol, int ARow, const String& Value) {
    TCell* c = CellAt(ACol, ARow);
    // Equal text causes no repaint and does not reload the editor.
    if (c->Text == Value) return;
    c->Text = Value;
    InvalidateCell(ACol, ARow);
    // The editor of this cell shows the new text, unless the text comes from it.
    if (!FEditUpdate && FInplaceEdit && FInplaceCol == ACol && FInplaceRow == ARow) InvalidateEditor();
}

TObject* TStringGrid::Objects(int ACol, int ARow) const { return CellAt(ACol, ARow)->Object; }

void TStringGrid::SetObjects(int ACol, int ARow, TObject* Value) { CellAt(ACol, ARow)->Object = Value; }

// Views are made on first use and kept, so asking again for the same column gives the same object.
// The grid owns it, and the caller must not delete it.
TStrings* TStringGrid::Cols(int Index) {
    if (Index < 0 || Index >= ColCount()) throw EInvalidGridOperation(SIndexOutOfRange);
    // The vector grows when columns have been added but does not shrink; the check above keeps
    // views past the end from being handed out.
    if (FColViews.size() < static_cast<size_t>(ColCount())) FColViews.resize(static_cast<size_t>(ColCount()));
    auto& v = FColViews[static_cast<size_t>(Index)];
    if (!v) v = NewOwned<TStringGridStrings>(this, true, Index);
    return v.get();
}

// Works as Cols does, with a separate set of views for the rows.
TStrings* TStringGrid::Rows(int Index) {
    if (Index < 0 || Index >= RowCount()) throw EInvalidGridOperation(SIndexOutOfRange);
    if (FRowViews.size() < static_cast<size_t>(RowCount())) FRowViews.resize(static_cast<size_t>(RowCount()));
    auto& v = FRowViews[static_cast<size_t>(Index)];
    if (!v) v = NewOwned<TStringGridStrings>(this, false, Index);
    return v.get();
}

void TStringGrid::SizeChanged(int OldColCount, int OldRowCount) {
    // Text in the cells that remain is kept, new cells start empty, and what lies outside the new
    // size is lost.
    FData.resize(static_cast<size_t>(RowCount()));
    for (auto& row : FData) row.resize(static_cast<size_t>(ColCount()));
    TDrawGrid::SizeChanged(OldColCount, OldRowCount);
}

void TStringGrid::ColumnMoved(int FromIndex, int ToIndex) {
    // A column is spread over all rows, so each row moves its own cell. The event follows and
    // finds the text already in its new place.
    for (auto& row : FData) MoveItem(row, FromIndex, ToIndex);
    TDrawGrid::ColumnMoved(FromIndex, ToIndex);
}

void TStringGrid::RowMoved(int FromIndex, int ToIndex) {
    // A row is one element of FData and moves as a whole.
    MoveItem(FData, FromIndex, ToIndex);
    TDrawGrid::RowMoved(FromIndex, ToIndex);
}

String TStringGrid::GetEditText(int ACol, int ARow) {
    String s = Cells(ACol, ARow);
    // The handler gets the stored text and may replace what the editor will show, without changing
    // the cell.
    if (OnGetEditText) OnGetEditText(this, ACol, ARow, s);
    return s;
}

void TStringGrid::SetEditText(int ACol, int ARow, const String& Value) {
    // Tells SetCells that the text comes from the editor, which must not be reloaded while the
    // user is typing in it.
    ++FEditUpdate;
    try {
        SetCells(ACol, ARow, Value);
    } catch (...) {
        // Without this a failed write would leave the count raised, and the editor would no longer
        // follow changes made to its cell.
        --FEditUpdate;
        throw;
    }
    --FEditUpdate;
    // Called after the count is back down, so a handler that changes the same cell again does
    // refresh the editor.
    TDrawGrid::SetEditText(ACol, ARow, Value);
}

void TStringGrid::DrawCell(int ACol, int ARow, const TRect& ARect, TGridDrawState AState) {
    // The text is drawn before the event, so a handler can paint over it or add to it.
    if (DefaultDrawing()) Canvas()->TextRect(ARect, ARect.Left + 2, ARect.Top + 2, Cells(ACol, ARow));
    TDrawGrid::DrawCell(ACol, ARow, ARect, AState);
}

SDELKA_EXCEPTION_DEFINE(EInvalidGridOperation)

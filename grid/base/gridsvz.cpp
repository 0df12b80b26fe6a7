#include "grid/base/gridsvz.h"
#include "grid/base/gridsvzimpl.h"

#include "grid/base/dragwinvz.h"

#include "grid/base/buttonpaintvz.h"
#include "grid/base/graphutilsvz.h"
#include "platform/gui/forms.h"
#include "platform/gui/imaging.h"
#include "platform/gui/themes.h"
#include "platform/rtl/filer.h"

#include <QLineEdit>

#include <algorithm>
#include <limits>

using namespace GridsVzImpl;
using GridsVz::TInplaceEdit;
using GridsVz::TInplaceEditCoreControl;

TGridCoord MakeGridCoord(int X, int Y) { return TGridCoord{X, Y}; }

TGridRect GridRectFromCoords(const TGridCoord& C1, const TGridCoord& C2) {
    return TGridRect{std::min(C1.X, C2.X), std::min(C1.Y, C2.Y), std::max(C1.X, C2.X), std::max(C1.Y, C2.Y)};
}

bool PointInGridRect(int Col, int Row, const TGridRect& Rect) { return Rect.Contains(Col, Row); }

// ================================================================================================
// TCustomGridVz: construction, counts and options

TCustomGridVz::TCustomGridVz(TComponent* AOwner)
    : TCustomControlVz(AOwner), FHorzAxis(NewOwned<TGridAxisDataVz>(this)), FVertAxis(NewOwned<TGridAxisDataVz>(this)) {
    FControlStyle = {csCaptureMouse, csOpaque, csDoubleClicks};
    FOptions = TGridOptionsVz::FromBits(DefaultGridOptionsVzBits);
    FDesignOptionsBoost = TGridOptionsVz{goRowSizingVz, goColSizingVz, goColMovingVz};
    FColor = clWindow;
    FParentColor = false;
    FTabStop = true;
    FInteractiveGestures = TInteractiveGestures{igPan, igPressAndTap};
}

void TCustomGridVz::AfterConstruction() {
    TCustomControlVz::AfterConstruction();
    BeginBoundariesUpdate();
    AssignDefaultDrawStyle();
    FHorzScrollBar = CreateScrollBar(sbHorizontal);
    FVertScrollBar = CreateScrollBar(sbVertical);
    FScrollBarSize = GetSystemMetrics(SM_CYHSCROLL);
    FHorzAxis->SetDefaultCelLen(50);
    FVertAxis->SetDefaultCelLen(20);
    FGridLineColors = CreateGridLineColors();
    FOutBoundaryData = New<TGridOutBoundaryDataVz>(this);
    FGridTimer = New<TTimer>(nullptr);
    FGridTimer->SetEnabled(false);
    FGridTimer->OnTimer = [this](TObject* S) { GridTimerEvent(S); };
    FNewHotTrackSpot = CreateHotTrackSpot();
    FOldHotTrackSpot = CreateHotTrackSpot();
    FBackgroundData = CreateBackgroundData();
    auto panel = [this](TWinControl* P, const char* Name) {
        P->SetName(QString::fromLatin1(Name));
        P->SetVisible(false);
        P->SetBounds(0, 0, 0, 0);
        P->SetParent(this);
    };
    FHorzScrollBarPanelControl = CreateHorzScrollBarPanel();
    panel(FHorzScrollBarPanelControl, "HorzScrollBarPanelControl");
    FVertScrollBarPanelControl = CreateVertScrollBarPanel();
    panel(FVertScrollBarPanelControl, "VertScrollBarPanelControl");
    FCornerScrollBarPanelControl = CreateCornerScrollBarPanel();
    panel(FCornerScrollBarPanelControl, "CornerScrollBarPanelControl");
    FExtraSizeGripControl = New<TSizeGripPanelVz>(this);
    FExtraSizeGripControl->SetGripActiveStatus(gasNeverVz);
    panel(FExtraSizeGripControl, "ExtraSizeGripControl");
    FHorzAxis->SetRolCelCount(5);
    FVertAxis->SetRolCelCount(5);
    FHorzAxis->SetFixedCelCount(1);
    FVertAxis->SetFixedCelCount(1);
    FSelectionDrawParams = New<TGridSelectionDrawParamsVz>(this);
    FCurCell = FAnchorCell = TGridCoord{1, 1};
    EndBoundariesUpdate();
    SetBounds(FLeft, FTop, ColCount() * DefaultColWidth(), RowCount() * DefaultRowHeight());
    UpdateFixedLineColor();
    UpdateBoundaries();
}

TCustomGridVz::~TCustomGridVz() = default;

void TCustomGridVz::BeforeDestruction() {
    if (FDrawStyle) FDrawStyle->RemoveChangeNotification(this);
    FDrawStyle = nullptr;
    if (FGridTimer) FGridTimer->SetEnabled(false);
    if (FGridState == gsColMovingVz || FGridState == gsRowMovingVz) HideMove();
    BeginBoundariesUpdate();  // nothing lays itself out any more
    TCustomControlVz::BeforeDestruction();  // frees the owned editor and panels
    FInplaceEdit = nullptr;
    FreeAndNil(FSelectionDrawParams);
    FreeAndNil(FGridTimer);
    FreeAndNil(FOutBoundaryData);
    FreeAndNil(FHorzScrollBar);
    FreeAndNil(FVertScrollBar);
    FreeAndNil(FGridLineColors);
    FreeAndNil(FNewHotTrackSpot);
    FreeAndNil(FOldHotTrackSpot);
    FreeAndNil(FBackgroundData);
}

TGridScrollBarVz* TCustomGridVz::CreateScrollBar(TScrollBarKind Kind) { return New<TGridScrollBarVz>(this, Kind); }
TGridLineColorsVz* TCustomGridVz::CreateGridLineColors() { return New<TGridLineColorsVz>(this); }
TGridBackgroundDataVz* TCustomGridVz::CreateBackgroundData() { return New<TGridBackgroundDataVz>(this); }
TGridHotTrackSpotVz* TCustomGridVz::CreateHotTrackSpot() { return New<TGridHotTrackSpotVz>(); }
TInplaceEdit* TCustomGridVz::CreateEditor() { return New<TInplaceEdit>(this); }
TGridScrollBarPanelControlVz* TCustomGridVz::CreateHorzScrollBarPanel() {
    return New<TGridScrollBarPanelControlVz>(this, sbHorizontal);
}
TGridScrollBarPanelControlVz* TCustomGridVz::CreateVertScrollBarPanel() {
    return New<TGridScrollBarPanelControlVz>(this, sbVertical);
}
TSizeGripPanelVz* TCustomGridVz::CreateCornerScrollBarPanel() { return New<TSizeGripPanelVz>(this); }

void TCustomGridVz::AssignDefaultDrawStyle() {
    FDrawStyle = GetGridDefaultDrawStyle();
    if (FDrawStyle) FDrawStyle->AddChangeNotification(this);
    else DrawStyleChanged();
}

void TCustomGridVz::SetDrawStyle(TGridDrawStyleVz* Style) {
    if (FDrawStyle) FDrawStyle->RemoveChangeNotification(this);
    FDrawStyle = nullptr;
    if (!Style) {
        // Back on the default style (its own freed, or taken away), the grid takes its look.
        AssignDefaultDrawStyle();
        if (FDrawStyle) DrawStyleChanged();
        return;
    }
    FDrawStyle = Style;
    Style->AddChangeNotification(this);
    DrawStyleChanged();
}

TGridSelectionDrawStyleVz TCustomGridVz::GetDefaultSelectionStyle() {
    return FDrawStyle ? FDrawStyle->GetActualSelectionStyle() : gsdsClassicVz;
}

bool TCustomGridVz::GetDefaultDrawFocusFrame() { return FDrawStyle ? FDrawStyle->DrawFocusFrame() : true; }

int TCustomGridVz::ColWidths(int Index) const {
    if (Index < 0 || Index >= FHorzAxis->FullCelCount()) GridIndexError();
    return FHorzAxis->GetCelLens(Index);
}

void TCustomGridVz::SetColWidths(int Index, int Value) {
    if (Index < 0 || Index >= FHorzAxis->FullCelCount()) GridIndexError();
    FHorzAxis->SetCelLens(Index, CelLenInRange(Value));
}

int TCustomGridVz::RowHeights(int Index) const {
    if (Index < 0 || Index >= FVertAxis->FullCelCount()) GridIndexError();
    return FVertAxis->GetCelLens(Index);
}

void TCustomGridVz::SetRowHeights(int Index, int Value) {
    if (Index < 0 || Index >= FVertAxis->FullCelCount()) GridIndexError();
    FVertAxis->SetCelLens(Index, CelLenInRange(Value));
}

void TCustomGridVz::SetCol(int Value) {
    if (Value != FCurCell.X) MoveFocusToCell(Value, FCurCell.Y, true);
}

void TCustomGridVz::SetRow(int Value) {
    if (Value != FCurCell.Y) MoveFocusToCell(FCurCell.X, Value, true);
}

int TCustomGridVz::VisibleColCount() { return FHorzAxis->RolLastFullVisCel() - FHorzAxis->RolStartVisCel() + 1; }
int TCustomGridVz::VisibleRowCount() { return FVertAxis->RolLastFullVisCel() - FVertAxis->RolStartVisCel() + 1; }

void TCustomGridVz::SetOptions(TGridOptionsVz Value) {
    if (Value == FOptions) return;
    if (Value.Contains(goRowSelectVz)) Value.Exclude(goAlwaysShowEditorVz);
    FOptions = Value;
    if (!FEditorMode) {
        // The editor's text written back may free the grid.
        const TWeakRef<TCustomGridVz> self(this);
        if (FOptions.Contains(goAlwaysShowEditorVz)) ShowEditor();
        else HideEdit();
        if (!self) return;
    }
    const TWeakRef<TCustomGridVz> self(this);
    if (FOptions.Contains(goRowSelectVz)) MoveCurrentCell(FCurCell.X, FCurCell.Y, true, false);
    if (self && HandleAllocated()) UpdateBoundaries();
    if (self) Invalidate();
}

void TCustomGridVz::SetFixedColor(TColor Value) {
    if (Value == FFixedColor) return;
    FFixedColor = Value;
    Invalidate();
}

void TCustomGridVz::SetFlat(bool Value) {
    if (Value == FFlat) return;
    FFlat = Value;
    UpdateFixedLineColor();
    FlatChanged();
    Invalidate();
}

void TCustomGridVz::UpdateFixedLineColor() { FFixedLineColor = FFlat ? clGray : clBlack; }

void TCustomGridVz::SetGridLineWidth(int Value) {
    if (Value == FGridLineWidth) return;
    FGridLineWidth = Value;
    UpdateBoundaries();
    Invalidate();
}

void TCustomGridVz::SetBorderStyle(TFormBorderStyle Value) {
    if (Value == FBorderStyle) return;
    FBorderStyle = Value;
    FrameChanged();
    if (HandleAllocated()) RecreateWnd();
}

void TCustomGridVz::SetSizeGripAlwaysShow(bool Value) {
    if (Value == FSizeGripAlwaysShow) return;
    FSizeGripAlwaysShow = Value;
    UpdateScrollBarPanels();
}

void TCustomGridVz::SetSizeGripPostion(TSizeGripPosition Value) {
    if (Value == FSizeGripPostion) return;
    FSizeGripPostion = Value;
    UpdateScrollBarPanels();
}

int TCustomGridVz::GetVertLineWidth() {
    return FOptions.Contains(goFixedVertLineVz) || FOptions.Contains(goVertLineVz) ? FGridLineWidth : 0;
}

int TCustomGridVz::GetHorzLineWidth() {
    return FOptions.Contains(goFixedHorzLineVz) || FOptions.Contains(goHorzLineVz) ? FGridLineWidth : 0;
}

bool TCustomGridVz::LinesVisible(bool Horz) {
    return Horz ? FOptions.Contains(goFixedHorzLineVz) || FOptions.Contains(goHorzLineVz)
                : FOptions.Contains(goFixedVertLineVz) || FOptions.Contains(goVertLineVz);
}

void TCustomGridVz::UnlockPaint() {
    if (FLockPaint > 0) --FLockPaint;
}

void TCustomGridVz::SetFixedColCount(int Value) {
    FixedCountChanging(true, Value);
    FHorzAxis->SetFixedCelCount(Value);
}

void TCustomGridVz::SetFixedRowCount(int Value) {
    FixedCountChanging(false, Value);
    FVertAxis->SetFixedCelCount(Value);
}

// The rolling cells keep their count when the fixed count changes, so their indexes move by the
// change: the editor's cell moves with its own column or row (its text is written back where it
// came from); on a fixed cell that goes, the editor has no cell left to write to.
// A drag on that axis the same way: a moved row or column goes on being dragged; a sizing ends,
// as the line the user holds moved away from the pointer with the new fixed cells.
void TCustomGridVz::FixedCountChanging(bool Cols, int Value) {
    const int old = Cols ? FixedColCount() : FixedRowCount();
    if (Value < 0 || Value == old) return;  // the axis refuses a negative count
    const TGridStateVz sizing = Cols ? gsColSizingVz : gsRowSizingVz;
    const TGridStateVz moving = Cols ? gsColMovingVz : gsRowMovingVz;
    if (FGridState == sizing) CancelMode();
    else if (FGridState == moving) {
        // The dragged cell is a rolling one; the target, when it was fixed, is pulled into the
        // rolling zone once the count has changed (CancelDragOfGoneCells).
        FMoveFromIndex += Value - old;
        if (FMoveToIndex >= old) FMoveToIndex += Value - old;
    }
    int& cell = Cols ? FInplaceCol : FInplaceRow;
    if (cell < 0) return;
    if (cell >= old) cell += Value - old;
    else if (cell >= Value) ForgetGoneEditorCell();
}

void TCustomGridVz::SetFrozenColCount(int Value) {
    FHorzAxis->SetFrozenCelCount(Value);
    FrozenCountChanged();
}

void TCustomGridVz::SetFrozenRowCount(int Value) {
    FVertAxis->SetFrozenCelCount(Value);
    FrozenCountChanged();
}

// Fewer frozen cells leave the fixed cells they gave up to the titles: a current cell standing in
// one moves to the first cell that may be current, as it does when the fixed count grows over it.
void TCustomGridVz::FrozenCountChanged() {
    const int loC = std::max(0, FixedColCount() - FrozenColCount()), loR = std::max(0, FixedRowCount() - FrozenRowCount());
    if (FCurCell.X >= loC && FCurCell.Y >= loR) return;
    const TGridRect oldSel = GetSelection();
    ClampCurrentToCounts();
    InvalidateRect(oldSel);
    if (FInplaceEdit && FEditorMode) RefreshInplaceEditor();
}

void TCustomGridVz::RemoveColumn(int Index) {
    MoveColumn(Index, ColCount() - 1);
    SetColCount(ColCount() - 1);
}

void TCustomGridVz::RemoveRow(int Index) {
    // The editor's cell keeps its row: the rows after the removed one move up by one; on the
    // removed row itself the editor has no cell left to write to. A row outside the rolling
    // zone, or the only rolling row, is refused by the axis below, and the editor keeps its cell.
    if (Index >= FixedRowCount() && Index < RowCount() && RolRowCount() > 1) {
        if (FInplaceRow > Index) --FInplaceRow;
        else if (FInplaceRow == Index) ForgetGoneEditorCell();
    }
    LockPaint();
    try {
        FVertAxis->DeleteRolCels(Index - FixedRowCount(), 1);
    } catch (...) {
        UnlockPaint();
        throw;
    }
    UnlockPaint();
    Invalidate();
}

// ---- notifications from the axes ---------------------------------------------------------------

void TCustomGridVz::ClampCurrentToCounts() {
    int loC = std::max(0, FixedColCount() - FrozenColCount()), loR = std::max(0, FixedRowCount() - FrozenRowCount());
    FCurCell.X = std::max(std::min(FCurCell.X, ColCount() - 1), loC);
    FCurCell.Y = std::max(std::min(FCurCell.Y, RowCount() - 1), loR);
    FAnchorCell = FCurCell;
}

void TCustomGridVz::CellCountsChanged() {
    Invalidate();
    ClampCurrentToCounts();
    CancelDragOfGoneCells();
    if (FInplaceCol >= ColCount() || FInplaceRow >= RowCount()) ForgetGoneEditorCell();
}

// The editor's cell is gone: its text has nowhere to go, and no other cell takes it.
void TCustomGridVz::ForgetGoneEditorCell() {
    FInplaceCol = FInplaceRow = -1;
    FEditorScrolledOut = false;
    if (FInplaceEdit) FInplaceEdit->Hide();
}

// A sizing or moving drag whose cell went while the button was held (a data layer laid the grid
// out again) ends there: its release would size or move a cell that is no longer there.
void TCustomGridVz::CancelDragOfGoneCells() {
    switch (FGridState) {
    case gsColSizingVz:
    case gsRowSizingVz: {
        TGridAxisDataVz* a = FGridState == gsColSizingVz ? FHorzAxis.get() : FVertAxis.get();
        if (FSizingContraIndex >= 0) FSizingIndex = a->CelCount() + FSizingContraIndex;
        if (FSizingIndex >= a->FullCelCount()) CancelMode();
        break;
    }
    case gsColMovingVz:
    case gsRowMovingVz: {
        TGridAxisDataVz* a = FGridState == gsColMovingVz ? FHorzAxis.get() : FVertAxis.get();
        if (FMoveFromIndex < a->FixedCelCount() || FMoveFromIndex >= a->CelCount()) CancelMode();
        else {
            // A column's target may be one past the last column (its right half was pointed at).
            const int last = a->CelCount() - (FGridState == gsColMovingVz ? 0 : 1);
            FMoveToIndex = std::clamp(FMoveToIndex, a->FixedCelCount(), last);
        }
        break;
    }
    default: break;
    }
}

void TCustomGridVz::AxisCelLenChanged(TGridAxisDataVz* Axis, Integer Index, Integer OldLen) {
    if (Index < Axis->FixedCelCount() || Index >= Axis->CelCount()) UpdateBoundaries();
    if (Axis == FHorzAxis.get()) ColumnWidthsChanged();
    else RowHeightsAdjusted();
}

void TCustomGridVz::ColumnWidthsChanged() {
    if (RolCelPosArrsActual()) RefreshInplaceEditor();
}

void TCustomGridVz::RowHeightsAdjusted() {
    if (RolCelPosArrsActual()) RefreshInplaceEditor();
}

namespace {
// Where a cell index stands after the cell at From moved to To (the cells between shift by one).
int IndexAfterMove(int Index, int From, int To) {
    if (Index == From) return To;
    if (From < Index && Index <= To) return Index - 1;
    if (To <= Index && Index < From) return Index + 1;
    return Index;
}
}  // namespace

void TCustomGridVz::AxisCelMoved(TGridAxisDataVz* Axis, Integer FromIndex, Integer ToIndex) {
    Invalidate();
    // The editor's cell goes with its column or row: its text is written back where it came from.
    if (Axis == FHorzAxis.get()) {
        if (FInplaceCol >= 0) FInplaceCol = IndexAfterMove(FInplaceCol, FromIndex, ToIndex);
        NotifyColumnMoved(FromIndex, ToIndex);
    } else {
        if (FInplaceRow >= 0) FInplaceRow = IndexAfterMove(FInplaceRow, FromIndex, ToIndex);
        NotifyRowMoved(FromIndex, ToIndex);
    }
}

void TCustomGridVz::NotifyColumnMoved(int FromIndex, int ToIndex) {
    bool anchorOnCurrent = FAnchorCell == FCurCell;
    FCurCell.X = IndexAfterMove(FCurCell.X, FromIndex, ToIndex);
    if (anchorOnCurrent) FAnchorCell = FCurCell;
}

void TCustomGridVz::UpdateRolCelPosArrs() {
    FHorzAxis->CheckUpdateRolCelPosArr();
    FVertAxis->CheckUpdateRolCelPosArr();
}

bool TCustomGridVz::RolCelPosArrsActual() const {
    return !FHorzAxis->RolLocCelPosArrObsolete() && !FVertAxis->RolLocCelPosArrObsolete();
}

void TCustomGridVz::AxisRolStartVisPosChanged(TGridAxisDataVz* Axis, Int64 OldPos) {
    if (Axis == FHorzAxis.get()) StartVisPosChanged(OldPos, FVertAxis->RolStartVisPos());
    else StartVisPosChanged(FHorzAxis->RolStartVisPos(), OldPos);
}

// ---- layout ------------------------------------------------------------------------------------

void TCustomGridVz::UpdateBoundaries() {
    if (BoundariesUpdating() || ComponentState().Contains(csLoading) || ComponentState().Contains(csDestroying))
        return;
    if (!FHorzScrollBar || !FVertScrollBar || !FOutBoundaryData) return;
    BeginBoundariesUpdate();
    try {
        UpdateRolCelPosArrs();
        FWinClientBoundary = TRect(0, 0, ClientWidth(), ClientHeight());
        TGridAxisDataVz* h = FHorzAxis.get();
        TGridAxisDataVz* v = FVertAxis.get();
        h->SetWinClientBoundSta(FWinClientBoundary.Left);
        h->SetWinClientBoundSto(FWinClientBoundary.Right);
        v->SetWinClientBoundSta(FWinClientBoundary.Top);
        v->SetWinClientBoundSto(FWinClientBoundary.Bottom);
        h->SetGridClientStart(FWinClientBoundary.Left + FOutBoundaryData->LeftIndent());
        h->SetGridClientStop(FWinClientBoundary.Right - FOutBoundaryData->RightIndent());
        v->SetGridClientStart(FWinClientBoundary.Top + FOutBoundaryData->TopIndent());
        v->SetGridClientStop(FWinClientBoundary.Bottom - FOutBoundaryData->BottomIndent());
        auto contra = [this](TGridAxisDataVz* A, TGridOptionVz LineOption) {
            int len = ClampToClient(SumLens(A, A->CelCount(), A->ContraCelCount()));
            const int line = A->ContraCelCount() > 0 && FOptions.Contains(LineOption) ? FGridLineWidth : 0;
            len += line;
            A->SetContraLen(len);
            A->SetContraLineLen(line);
            A->SetContraStart(A->GridClientStop() - len);
            A->SetFixedBoundary(ClampToClient(A->GridClientStart() + SumLens(A, 0, A->FixedCelCount())));
            int fz = std::min(A->FrozenCelCount(), A->FixedCelCount());
            A->SetFrozenLen(ClampToClient(SumLens(A, A->FixedCelCount() - fz, fz)));
        };
        contra(h, goContraVertBoundaryLineVz);
        contra(v, goContraHorzBoundaryLineVz);
        auto shrink = [](TGridAxisDataVz* A, int Size) {
            A->SetGridClientStop(A->GridClientStop() - Size);
            A->SetContraStart(A->ContraStart() - Size);
        };
        if (FHorzScrollBar->IsScrollBarShowing()) {
            shrink(v, FHorzScrollBar->ActualSize());
            if (FVertScrollBar->IsScrollBarShowing()) shrink(h, FVertScrollBar->ActualSize());
        } else {
            if (FVertScrollBar->IsScrollBarShowing()) shrink(h, FVertScrollBar->ActualSize());
            if (FHorzScrollBar->IsScrollBarShowing()) shrink(v, FHorzScrollBar->ActualSize());
        }
        ClampScrollPositions(!IsSmoothHorzScroll(), !IsSmoothVertScroll());
        h->UpdateVisCells();
        v->UpdateVisCells();
        UpdateScrollBars();
    } catch (...) {
        EndBoundariesUpdate();
        throw;
    }
    EndBoundariesUpdate();
    if (FInplaceEdit) {
        // The editor follows its cell once the layout is done: the text it writes back as it
        // closes may free the grid (a handler of the cell's data closing the window), or change
        // its rows or columns, which lays the grid out again.
        const TWeakRef<TCustomGridVz> self(this);
        RefreshInplaceEditor();
        if (!self) return;
    }
    Invalidate();
}

void TCustomGridVz::Resize() {
    // The resize handler may close the window the grid stands in (freeing the grid).
    const TWeakRef<TCustomGridVz> self(this);
    TCustomControlVz::Resize();
    if (self) UpdateBoundaries();
}

void TCustomGridVz::CreateWnd() {
    TCustomControlVz::CreateWnd();
    UpdateBoundaries();
}

void TCustomGridVz::Loaded() {
    TCustomControlVz::Loaded();
    UpdateBoundaries();
}

void TCustomGridVz::DefineProperties(TFiler* Filer) {
    TCustomControlVz::DefineProperties(Filer);
    if (!FSaveCellExtents) return;
    auto* anc = dynamic_cast<TCustomGridVz*>(Filer->Ancestor());
    auto define = [&](const char* Name, bool Cols) {
        TGridAxisDataVz* mine = Cols ? FHorzAxis.get() : FVertAxis.get();
        const bool has = !anc || !AxisCelLensEqual(Cols ? anc->HorzAxis() : anc->VertAxis(), mine);
        Filer->DefineProperty(
            QString::fromLatin1(Name),
            [this, Cols](TReader* R) {
                // A stored list longer than the grid (written when it had more cells) gives its
                // first extents; the rest are read past.
                R->ReadListBegin();
                for (int i = 0; !R->EndOfList(); ++i) {
                    const int v = static_cast<int>(R->ReadInteger());
                    if (i >= (Cols ? ColCount() : RowCount())) continue;
                    if (Cols) SetColWidths(i, v);
                    else SetRowHeights(i, v);
                }
                R->ReadListEnd();
            },
            [this, Cols](TWriter* W) {
                W->WriteListBegin();
                const int n = Cols ? ColCount() : RowCount();
                for (int i = 0; i < n; ++i) W->WriteInteger(Cols ? ColWidths(i) : RowHeights(i));
                W->WriteListEnd();
            },
            has);
    };
    define("ColWidths", true);
    define("RowHeights", false);
}

void TCustomGridVz::FontChanged() {
    TCustomControlVz::FontChanged();
    if (FInplaceEdit) FInplaceEdit->SetFont(Font());
}

// ---- geometry ----------------------------------------------------------------------------------

Int64 TCustomGridVz::CalcColsLen(int Start, int Count) { return Count <= 0 ? 0 : SumLens(FHorzAxis.get(), Start, Count); }
Int64 TCustomGridVz::CalcRowsLen(int Start, int Count) { return Count <= 0 ? 0 : SumLens(FVertAxis.get(), Start, Count); }

namespace {
// One axis of a cell range in client coordinates; false when the range is scrolled out.
bool AxisSpan(TGridAxisDataVz* A, int Lo, int Hi, bool Clip, int& S, int& E) {
    if (Lo < 0 || Hi >= A->FullCelCount()) return false;  // a cell the grid does not have
    const int f = A->FixedCelCount(), cc = A->CelCount();
    const int gcs = A->GridClientStart(), fb = A->FixedBoundary(), cs = A->ContraStart();
    const int ccs = A->ContraCelStart();  // the contra cells start past their boundary line
    const Int64 sp = A->RolStartVisPos();
    if (Lo < f) S = gcs + static_cast<int>(SumLens(A, 0, Lo));
    else if (Lo < cc) {
        Int64 d = A->GetRolLocCelPosArr(Lo - f) - sp;
        S = (!Clip || d >= 0) ? ClampToClient(fb + d) : fb;
    } else S = ccs + static_cast<int>(SumLens(A, cc, Lo - cc));
    if (Hi < f) E = std::min<Int64>(gcs + SumLens(A, 0, Hi + 1), cs);
    else if (Hi < cc) {
        Int64 d = A->GetRolLocCelPosArr(Hi - f) + A->GetRolCelLens(Hi - f) - sp;
        E = (!Clip || d >= 0) ? ClampToClient(fb + d) : fb - 1;
        if (Clip) E = std::min(E, cs);
    } else E = ccs + static_cast<int>(SumLens(A, cc, Hi - cc + 1));
    return E >= S;
}
}  // namespace

TRect TCustomGridVz::GridRectToScreenRect(const TGridRect& ARect, bool Clip, bool Reflect) {
    if (ARect.Right < ARect.Left || ARect.Bottom < ARect.Top) return TRect();
    TRect r;
    if (!AxisSpan(FHorzAxis.get(), ARect.Left, ARect.Right, Clip, r.Left, r.Right)) return TRect();
    if (!AxisSpan(FVertAxis.get(), ARect.Top, ARect.Bottom, Clip, r.Top, r.Bottom)) return TRect();
    if (Reflect && UseRightToLeftAlignment() && !FCanvasRightToLeftReflected) FHorzAxis->SwapRightToLeftPoses(r.Left, r.Right);
    return r;
}

TRect TCustomGridVz::CellRangeRect(int Left, int Top, int Right, int Bottom) {
    return GridRectToScreenRect(TGridRect{Left, Top, Right, Bottom}, true, true);
}

TRect TCustomGridVz::CellDataRect(int ACol, int ARow) {
    TRect r = CellRect(ACol, ARow);
    if (r.IsEmpty()) return r;
    bool ext;
    TColor c;
    if (GetCellBorder(ACol, ARow, cbtRightVz, ext, c) && r.Width() >= FHorzAxis->GetCelLens(ACol)) {
        if (UseRightToLeftAlignment()) r.Left += FGridLineWidth;
        else r.Right -= FGridLineWidth;
    }
    if (GetCellBorder(ACol, ARow, cbtBottomVz, ext, c)) r.Bottom -= FGridLineWidth;
    return r;
}

namespace {
// The cell along one axis at a client coordinate (see CalcCoordFromPoint); ContraAtStart: a
// point exactly on ContraStart belongs to the contra zone.
int AxisCellAt(TGridAxisDataVz* A, int X, bool ContraAtStart) {
    const int gcs = A->GridClientStart(), fb = A->FixedBoundary(), cs = A->ContraStart(), stop = A->GridClientStop();
    if (X < gcs) return -1;
    if (X < fb) {
        int pos = gcs;
        for (int i = 0; i < A->FixedCelCount(); ++i) {
            pos += A->GetFixedCelLens(i);
            if (pos > X) return i;
        }
        return -1;
    }
    if (X > cs || (ContraAtStart && X == cs && A->ContraCelCount() > 0)) {
        if (X >= stop) return A->FullCelCount();
        // The boundary line counts to the first contra cell.
        int pos = A->ContraCelStart();
        for (int i = 0; i < A->ContraCelCount(); ++i) {
            pos += A->GetContraCelLens(i);
            if (pos > X) return A->CelCount() + i;
        }
        return -1;
    }
    Int64 pos = fb - A->RolStartVisCelOfst();
    for (int c = A->RolStartVisCel(); c < A->RolCelCount(); ++c) {
        pos += A->GetRolCelLens(c);
        if (pos > X) return A->FixedCelCount() + c;
    }
    return A->FullCelCount();
}
}  // namespace

TGridCoord TCustomGridVz::CalcCoordFromPoint(int X, int Y) {
    if (UseRightToLeftAlignment()) X = ClientWidth() - X;
    return TGridCoord{AxisCellAt(FHorzAxis.get(), X, false), AxisCellAt(FVertAxis.get(), Y, true)};
}

TGridCoord TCustomGridVz::MouseCoord(int X, int Y) {
    TGridCoord c = CalcCoordFromPoint(X, Y);
    if (c.X < 0 || c.X >= FullColCount()) c.X = -1;
    if (c.Y < 0 || c.Y >= FullRowCount()) c.Y = -1;
    return c;
}

void TCustomGridVz::ClampCoord(TGridCoord& Coord) {
    Coord.X = std::clamp(Coord.X, 0, FullColCount() - 1);
    Coord.Y = std::clamp(Coord.Y, 0, FullRowCount() - 1);
}

void TCustomGridVz::ValidateCoord(TGridCoord& Coord) {
    if (Coord.X < 0 || Coord.X >= FullColCount() || Coord.Y < 0 || Coord.Y >= FullRowCount()) Coord = TGridCoord{-1, -1};
}

// ---- current cell and selection -----------------------------------------------------------------

void TCustomGridVz::MoveCurrentCell(int ACol, int ARow, bool ScrollHorz, bool ScrollVert) {
    InternalMoveCurrent(ACol, ARow, ScrollHorz, ScrollVert);
}

void TCustomGridVz::InternalMoveCurrent(int ACol, int ARow, bool ScrollHorz, bool ScrollVert) {
    if (ACol < 0 || ARow < 0 || ACol >= ColCount() || ARow >= RowCount()) GridIndexError();
    if (!CanSelectCell(ACol, ARow)) return;
    TGridRect oldSel = GetSelection();
    TGridCoord oldCur = FCurCell;
    bool wasMulti = IsMultiCellSelection();
    // The editor's text written back may free the grid (a handler of the cell's data closing the
    // window), or take rows or columns away (a record that leaves a filter or moves in a sorted
    // table): the move ends there, or goes no further than the last cell left.
    const TWeakRef<TCustomGridVz> self(this);
    if (!FOptions.Contains(goAlwaysShowEditorVz)) HideInplaceEditor();
    if (!self) return;
    ACol = std::min(ACol, ColCount() - 1);
    ARow = std::min(ARow, RowCount() - 1);
    FCurCell = FAnchorCell = TGridCoord{ACol, ARow};
    if (ScrollHorz || ScrollVert) {
        // A notice of the moved view may free the grid (a window closed by it).
        ScrollCellIntoView(FCurCell, ScrollHorz, ScrollVert);
        if (!self) return;
    }
    if (wasMulti != IsMultiCellSelection()) Invalidate();
    else {
        if (FOptions.Contains(goRowSelectVz)) {
            RepaintRow(oldCur.Y);
            RepaintRow(ARow);
        }
        RepaintCell(oldCur.X, oldCur.Y);
        RepaintCell(ACol, ARow);
    }
    SelectionChanged(oldSel);
    CurrentCellMoved(oldCur);
}

void TCustomGridVz::MoveFocusToCell(int ACol, int ARow, bool MoveAnchor) {
    const TWeakRef<TCustomGridVz> self(this);
    MoveCurrentCell(ACol, ARow, true, true);
    if (self) RefreshInplaceEditor();
}

void TCustomGridVz::SetAnchorCell(int ACol, int ARow, bool Show) {
    if (FAnchorCell == TGridCoord{ACol, ARow}) return;
    if (ACol < 0 || ARow < 0 || ACol >= FullColCount() || ARow >= FullRowCount())
        throw EInvalidGridOperationVz(QStringLiteral("TCustomGridVz.SetAnchorCell: Grid index out of range"));
    TGridRect oldSel = GetSelection();
    FAnchorCell = TGridCoord{ACol, ARow};
    // A notice of the moved view may free the grid (a window closed by it).
    const TWeakRef<TCustomGridVz> self(this);
    ScrollCellIntoView(FAnchorCell, true, true);
    if (self) SelectionChanged(oldSel);
}

void TCustomGridVz::SelectionChanged(const TGridRect& OldSelection) {
    InvalidateRect(OldSelection);
    InvalidateRect(GetSelection());
}

void TCustomGridVz::FindNextSelectableCell(int CurCol, int CurRow, TGridCoord& NewCell, int TargetRow, int TargetCol) {
    NewCell = TGridCoord{TargetCol, TargetRow};
    if (TargetCol > CurCol) {
        for (int c = TargetCol; c <= ColCount() - 1; ++c)
            if (CanSelectCell(c, TargetRow)) {
                NewCell.X = c;
                break;
            }
    } else if (TargetCol < CurCol) {
        for (int c = TargetCol; c >= 0; --c)
            if (CanSelectCell(c, TargetRow)) {
                NewCell.X = c;
                break;
            }
    }
    if (TargetRow > CurRow) {
        for (int r = TargetRow; r <= RowCount() - 1; ++r)
            if (CanSelectCell(TargetCol, r)) {
                NewCell.Y = r;
                break;
            }
    } else if (TargetRow < CurRow) {
        for (int r = TargetRow; r >= 0; --r)
            if (CanSelectCell(TargetCol, r)) {
                NewCell.Y = r;
                break;
            }
    }
}

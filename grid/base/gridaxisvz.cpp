/*
 * Keeps the cell lengths of one grid axis in three zones, fixed, rolling and contra, and works out
 * which rolling cells the scroll position shows. Full indexes count through the zones in that
 * order, while each zone's array counts from 0. Changes to rolling lengths only mark the start
 * positions as obsolete; the next query that needs them rebuilds them together with the visible
 * range. An axis may have no grid; if it has one, changes are reported to it after the axis has
 * updated its own data. The array routines at the top do the shifting and searching for the class.
 */
#include "grid/base/gridaxisvz.h"

#include "platform/rtl/exceptions.h"

#include <algorithm>

// ---- integer-array routines ---------------------------------------------------------------------

void ArrayInsertRange(TIntegerDynArrayVz& Extents, Integer StartIndex, Integer Amount) {
    if (Amount < 0) throw Exception(QStringLiteral("ArrayInsertRange: (Amount < 0)"));
    const auto OldLen = static_cast<Integer>(Extents.size());
    if (StartIndex > OldLen) throw Exception(QStringLiteral("ArrayInsertRange: StartIndex > Length(Extents)"));
    // A negative start (a fixed cell's index taken for a rolling one) would write before the array.
    if (StartIndex < 0) throw Exception(QStringLiteral("ArrayInsertRange: (StartIndex < 0)"));
    if (Amount == 0) return;
    Extents.resize(static_cast<std::size_t>(OldLen) + Amount);
    // The tail moves from its end, as source and target may overlap. The gap is not cleared:
    // inserting 2 at index 1 of 10, 20, 30 leaves 10, 20, 30, 20, 30, so the caller has to fill
    // slots 1 and 2.
    std::move_backward(Extents.begin() + StartIndex, Extents.begin() + OldLen, Extents.end());
}

void ArrayDeleteRange(TIntegerDynArrayVz& Extents, Integer StartIndex, Integer Amount) {
    if (Amount < 0) throw Exception(QStringLiteral("ArrayDeleteRange: (Amount < 0)"));
    // The sum is taken in 64 bits, so a large start plus a large amount cannot wrap round and pass
    // the test.
    if (static_cast<Int64>(StartIndex) + Amount > static_cast<Int64>(Extents.size()))
        throw Exception(QStringLiteral("ArrayDeleteRange: StartIndex + Amount > Length(Extents)"));
    if (StartIndex < 0) throw Exception(QStringLiteral("ArrayDeleteRange: (StartIndex < 0)"));
    Extents.erase(Extents.begin() + StartIndex, Extents.begin() + StartIndex + Amount);
}

// Checks no bounds: the caller must have made sure the range exists, as InsertRolCels does by
// inserting it first.
void ArrayFillRange(TIntegerDynArrayVz& Extents, Integer StartIndex, Integer Count, Integer Value) {
    std::fill(Extents.begin() + StartIndex, Extents.begin() + StartIndex + Count, Value);
}

// ToIndex is where the item stands afterwards; the items between shift by one. In a, b, c, d,
// moving 0 to 2 gives b, c, a, d and moving 3 to 1 gives a, d, b, c. Indexes are not checked here;
// MoveCel does that.
void ArrayMoveItem(TIntegerDynArrayVz& Extents, Integer FromIndex, Integer ToIndex) {
    if (Extents.empty() || FromIndex == ToIndex) return;
    const auto From = Extents.begin() + FromIndex;
    const auto To = Extents.begin() + ToIndex;
    if (FromIndex < ToIndex)
        std::rotate(From, From + 1, To + 1);
    else
        std::rotate(To, From, From + 1);
}

// Compares by full index, so two axes with the same lengths are equal even if the border between
// their zones lies elsewhere.
bool AxisCelLensEqual(const TGridAxisDataVz* Axis1, const TGridAxisDataVz* Axis2) {
    const Integer Count = Axis1->FullCelCount();
    if (Count != Axis2->FullCelCount()) return false;
    for (Integer I = 0; I < Count; ++I)
        if (Axis1->GetCelLens(I) != Axis2->GetCelLens(I)) return false;
    return true;
}

// Positions holds the cell starts in ascending order. With 0, 50, 120, position 70 gives cell 1
// and offset 20. Cell ends are unknown here, so 500 gives cell 2 with offset 380, and a position
// before the first start gives a negative offset. An empty array answers cell -1.
void FindCelAtPos(const TInt64DynArrayVz& Positions, Int64 Pos, Integer& Cel, Int64& Offset) {
    if (Positions.empty()) {
        Cel = -1;
        Offset = 0;
        return;
    }
    const auto Last = static_cast<Integer>(Positions.size()) - 1;
    if (Pos <= Positions[0]) {
        Cel = 0;
        Offset = Pos - Positions[0];
        return;
    }
    if (Pos >= Positions[Last]) {
        Cel = Last;
        Offset = Pos - Positions[Last];
        return;
    }
    // Here Positions[0] < Pos < Positions[Last]: the answer lies in lo .. hi-1.
    Integer Lo = 0, Hi = Last, Mid = (Hi - Lo) / 2;
    // Positions[Lo] stays below Pos and Positions[Hi] above it. When the middle repeats, the two
    // are neighbours and Lo is the cell. Zero-length cells share a start; on an exact match the
    // answer is whichever of them the halving meets.
    for (;;) {
        if (Positions[Mid] > Pos)
            Hi = Mid;
        else if (Positions[Mid] == Pos) {
            Cel = Mid;
            Offset = 0;
            return;
        } else
            Lo = Mid;
        const Integer Next = (Lo + Hi) / 2;
        if (Next == Mid) {
            Cel = Mid;
            Offset = Pos - Positions[Mid];
            return;
        }
        Mid = Next;
    }
}

// ---- TGridAxisDataVz ----------------------------------------------------------------------------

void TGridAxisDataVz::NotifyCellCountsChanged() {
    if (FGrid) FGrid->CellCountsChanged();
}

void TGridAxisDataVz::NotifyUpdateBoundaries() {
    if (FGrid) FGrid->UpdateBoundaries();
}

// Lens and Count must belong to the same zone. Growing appends cells of the default length,
// shrinking drops cells from the end, and both fields agree before the grid is called.
void TGridAxisDataVz::ResizeZone(TIntegerDynArrayVz& Lens, Integer& Count, Integer Value) {
    Lens.resize(static_cast<std::size_t>(Value), FDefaultCelLen);
    Count = Value;
    NotifyCellCountsChanged();
    NotifyUpdateBoundaries();
}

void TGridAxisDataVz::SetFixedCelCount(Integer Value) {
    if (Value == FFixedCelCount) return;
    if (Value < 0) throw Exception(QStringLiteral("RolColCount can't be less then 0"));
    ResizeZone(FFixedCelLens, FFixedCelCount, Value);
}

void TGridAxisDataVz::SetContraCelCount(Integer Value) {
    if (Value == FContraCelCount) return;
    if (Value < 0) throw Exception(QStringLiteral("ContraCelCount can't be less then 0"));
    ResizeZone(FContraCelLens, FContraCelCount, Value);
}

// Frozen cells have no length array of their own, so only the boundaries need updating.
void TGridAxisDataVz::SetFrozenCelCount(Integer Value) {
    if (Value == FFrozenCelCount) return;
    FFrozenCelCount = Value;
    NotifyUpdateBoundaries();
}

// Cells are added or removed at the end of the zone: going from 5 to 3 deletes 2 cells from index
// 3.
void TGridAxisDataVz::SetRolCelCount(Integer Value) {
    if (Value == FRolCelCount) return;
    if (Value <= 0) throw Exception(QStringLiteral("RolCelCount can't be less then 1"));
    if (Value > FRolCelCount)
        InsertRolCels(FRolCelCount, Value - FRolCelCount);
    else
        DeleteRolCels(Value, FRolCelCount - Value);
}

void TGridAxisDataVz::InsertRolCels(Integer Index, Integer Count) {
    // Index counts within the rolling zone. A bad range throws here, before anything has changed.
    ArrayInsertRange(FRolCelLens, Index, Count);
    ArrayFillRange(FRolCelLens, Index, Count, FDefaultCelLen);
    FRolLocCelPosArr.resize(FRolCelLens.size());
    FRolCelCount = static_cast<Integer>(FRolCelLens.size());
    // The position array now has the right size but old contents. The flag has to be set before
    // the notification, so that a grid asking for positions in reply gets rebuilt ones.
    FRolLocCelPosArrObsolete = true;
    NotifyCellCountsChanged();
}

void TGridAxisDataVz::DeleteRolCels(Integer Index, Integer Count) {
    // The rolling zone keeps at least one cell, as its count's writer does: without one the
    // current cell would have nowhere to stand but a fixed cell.
    if (Count > 0 && Index >= 0 && static_cast<Int64>(Index) + Count <= FRolCelCount && Count >= FRolCelCount)
        throw Exception(QStringLiteral("RolCelCount can't be less then 1"));
    // A range outside the zone passes the test above and is refused here, with the axis still
    // unchanged.
    ArrayDeleteRange(FRolCelLens, Index, Count);
    FRolLocCelPosArr.resize(FRolCelLens.size());
    FRolCelCount = static_cast<Integer>(FRolCelLens.size());
    FRolLocCelPosArrObsolete = true;
    NotifyCellCountsChanged();
}

// With 2 fixed, 5 rolling and 1 contra cell, index 1 is fixed cell 1, index 4 is rolling cell 2
// and index 7 is contra cell 0.
Integer TGridAxisDataVz::GetCelLens(Integer Index) const {
    if (Index < FFixedCelCount) return GetFixedCelLens(Index);
    if (Index < CelCount()) return GetRolCelLens(Index - FFixedCelCount);
    return GetContraCelLens(Index - CelCount());
}

void TGridAxisDataVz::SetCelLens(Integer Index, Integer Value) {
    if (Index < FFixedCelCount)
        SetFixedCelLens(Index, Value);
    else if (Index < CelCount())
        SetRolCelLens(Index - FFixedCelCount, Value);
    else
        SetContraCelLens(Index - CelCount(), Value);
}

void TGridAxisDataVz::SetFixedCelLens(Integer Index, Integer Value) {
    const Integer OldLen = FFixedCelLens[Index];
    if (OldLen == Value) return;
    FFixedCelLens[Index] = Value;
    // Rolling positions count from the start of their own zone, so a fixed length leaves them
    // valid and no flag is set. The index passed is the full one, with the length before the
    // change.
    if (FGrid) FGrid->AxisCelLenChanged(this, Index, OldLen);
}

void TGridAxisDataVz::SetRolCelLens(Integer Index, Integer Value) {
    const Integer OldLen = FRolCelLens[Index];
    if (OldLen == Value) return;
    FRolCelLens[Index] = Value;
    // Every rolling cell behind this one starts elsewhere now; the positions are recomputed on the
    // next query.
    FRolLocCelPosArrObsolete = true;
    NotifyCellCountsChanged();
    // The grid hears last: its handlers may free it, and this axis with it.
    if (FGrid) FGrid->AxisCelLenChanged(this, FFixedCelCount + Index, OldLen);
}

void TGridAxisDataVz::SetContraCelLens(Integer Index, Integer Value) {
    const Integer OldLen = FContraCelLens[Index];
    if (OldLen == Value) return;
    FContraCelLens[Index] = Value;
    if (FGrid) FGrid->AxisCelLenChanged(this, CelCount() + Index, OldLen);
}

// Sums the lengths before Index, so passing the number of fixed cells gives the length of the
// whole zone.
Integer TGridAxisDataVz::GetFixedCelPos(Integer Index) const {
    Integer Result = 0;
    for (Integer I = 0; I < Index; ++I) Result += FFixedCelLens[I];
    return Result;
}

void TGridAxisDataVz::MoveCel(Integer FromIndex, Integer ToIndex) {
    // A move is a user's drag: an index outside the axis must not reach the arrays.
    if (FromIndex < 0 || ToIndex < 0 || FromIndex >= FullCelCount() || ToIndex >= FullCelCount())
        throw Exception(QStringLiteral("Grid index out of range"));
    // A cell can move only within its own zone; a move across a border throws and leaves the
    // arrays as they were.
    if (FromIndex < FFixedCelCount && ToIndex < FFixedCelCount)
        ArrayMoveItem(FFixedCelLens, FromIndex, ToIndex);
    else if (FromIndex >= FFixedCelCount && ToIndex >= FFixedCelCount && FromIndex < CelCount() &&
             ToIndex < CelCount()) {
        ArrayMoveItem(FRolCelLens, FromIndex - FFixedCelCount, ToIndex - FFixedCelCount);
        FRolLocCelPosArrObsolete = true;
    } else if (FromIndex >= CelCount() && ToIndex >= CelCount())
        ArrayMoveItem(FContraCelLens, FromIndex - CelCount(), ToIndex - CelCount());
    else
        throw Exception(QStringLiteral("MoveCel in different areas[FromIndex:%D, ToIndex:%D"),
                        {FromIndex, ToIndex});
    if (FGrid) FGrid->AxisCelMoved(this, FromIndex, ToIndex);
}

Integer TGridAxisDataVz::GridClientStart() {
    CheckUpdateAxises();
    return FGridClientStart;
}

Integer TGridAxisDataVz::GridClientStop() {
    CheckUpdateAxises();
    return FGridClientStop;
}

// The viewport is what remains between the fixed and the contra zone, and 0 when the two meet or
// overlap.
Integer TGridAxisDataVz::RolClientLen() const {
    return std::max(FContraStart - FFixedBoundary, 0);
}

// The last start plus the last length: lengths 50, 70, 30 start at 0, 50, 120 and give 150.
Int64 TGridAxisDataVz::RolLen() {
    CheckUpdateRolCelPosArr();
    if (FRolCelCount == 0) return 0;
    const Integer Last = FRolCelCount - 1;
    return FRolLocCelPosArr[Last] + FRolCelLens[Last];
}

// Where the rolling content ends in the client area, at most at the contra start. With a fixed
// boundary of 40, length 150, scroll position 100 and contra start 300, that is 90.
Integer TGridAxisDataVz::RolInClientBoundary() {
    const Int64 Boundary = FFixedBoundary + RolLen() - FRolStartVisPos;
    return static_cast<Integer>(std::min<Int64>(Boundary, FContraStart));
}

bool TGridAxisDataVz::InEndOfRol() {
    return FContraStart >= FFixedBoundary + RolLen() - FRolStartVisPos;
}

void TGridAxisDataVz::SetRolStartVisPos(Int64 Pos) {
    if (Pos == FRolStartVisPos) return;
    // RolLen itself is still accepted. The tighter limit, which keeps the viewport filled, comes
    // from CheckRolStartVisPos.
    if (Pos > RolLen()) throw Exception(QStringLiteral("RolStartVisPos can't be > RolLen"));
    if (Pos < 0) throw Exception(QStringLiteral("RolStartVisPos can't be < 0"));
    const Int64 OldPos = FRolStartVisPos;
    FRolStartVisPos = Pos;
    CheckUpdateRolCelPosArr();
    // A new scroll position leaves the start positions valid, so no rebuild would refresh the
    // visible range; it is done here, before the grid hears of the change.
    UpdateVisCells();
    if (FGrid) FGrid->AxisRolStartVisPosChanged(this, OldPos);
}

Integer TGridAxisDataVz::RolLastVisCel() {
    CheckUpdateRolCelPosArr();
    return FRolLastVisCel;
}

Integer TGridAxisDataVz::RolLastFullVisCel() {
    CheckUpdateRolCelPosArr();
    return FRolLastFullVisCel;
}

Int64 TGridAxisDataVz::GetRolLocCelPosArr(Integer Index) {
    CheckUpdateRolCelPosArr();
    return FRolLocCelPosArr[Index];
}

void TGridAxisDataVz::CheckUpdateRolCelPosArr() {
    if (!FRolLocCelPosArrObsolete) return;
    // The rebuild clears the flag before the grid is told, so a grid that queries the axis from
    // its handler does not start another rebuild.
    RebuildRolLocCelPosArr();
    if (FGrid) FGrid->RolCelPosArrRebuilt();
}

void TGridAxisDataVz::CheckUpdateAxises() {
    if (FGrid)
        FGrid->UpdateRolCelPosArrs();
    else
        CheckUpdateRolCelPosArr();
}

void TGridAxisDataVz::RebuildRolLocCelPosArr() {
    FRolLocCelPosArr.resize(FRolCelLens.size());
    for (Integer I = 0; I < FRolCelCount; ++I)
        FRolLocCelPosArr[I] = I == 0 ? 0 : FRolLocCelPosArr[I - 1] + static_cast<Int64>(FRolCelLens[I - 1]);
    // The flag is still set at this point. UpdateVisCells and CalcLastVisCels therefore have to
    // read the fields directly; a getter that checks the flag would start the rebuild again
    // without end.
    UpdateVisCells();
    FRolLocCelPosArrObsolete = false;
}

void TGridAxisDataVz::RolCellAtPos(Int64 Pos, Integer& Cel, Int64& Offset) {
    CheckUpdateRolCelPosArr();
    FindCelAtPos(FRolLocCelPosArr, Pos, Cel, Offset);
}

Int64 TGridAxisDataVz::CheckRolStartVisPos(Int64 Pos) {
    // Content shorter than the viewport gives 0, so it cannot be scrolled. Length 150 in a
    // viewport of 100 scrolls to 50 at most.
    const Int64 MaxPos = std::max<Int64>(RolLen() - RolClientLen(), 0);
    return std::clamp<Int64>(Pos, 0, MaxPos);
}

void TGridAxisDataVz::SafeSetRolStartVisCel(Integer NewStartCell, TScrollStepTypeVz ScrollStepType) {
    if (FRolCelCount == 0) return;
    NewStartCell = std::clamp(NewStartCell, 0, FRolCelCount - 1);
    const Int64 P = GetRolLocCelPosArr(NewStartCell);
    const Int64 EndPos = RolLen() - RolClientLen();
    // With lengths 50, 70, 30 and a viewport of 90, the end position is 60. Cell 1 starts at 50
    // and is taken as it is. Cell 2 starts at 120: by cell it stays at 120, since cells 1 and 2
    // together need 100; otherwise the position becomes 60.
    if (P <= EndPos)
        SetRolStartVisPos(CheckRolStartVisPos(P));
    else if (ScrollStepType == sstByCellVz)
        SetRolStartVisPos(GetRolLocCelPosArr(CalcMaxStartCellFor(FRolCelCount - 1)));
    else
        SetRolStartVisPos(CheckRolStartVisPos(EndPos));
}

// Walks back from Index while everything up to its end still fits the viewport. A cell longer than
// the viewport answers itself.
Integer TGridAxisDataVz::CalcMaxStartCellFor(Integer Index) {
    CheckUpdateRolCelPosArr();
    const Int64 CelEnd = FRolLocCelPosArr[Index] + FRolCelLens[Index];
    const Integer ClientLen = RolClientLen();
    Integer Result = Index;
    for (Integer I = Index; I >= 0; --I) {
        if (CelEnd - FRolLocCelPosArr[I] > ClientLen) break;
        Result = I;
    }
    return Result;
}

void TGridAxisDataVz::UpdateVisCells() {
    if (FRolCelCount == 0) {
        FRolStartVisCel = 0;
        FRolStartVisCelOfst = 0;
    } else {
        Integer Cel = 0;
        Int64 Offset = 0;
        FindCelAtPos(FRolLocCelPosArr, FRolStartVisPos, Cel, Offset);
        FRolStartVisCel = Cel;
        FRolStartVisCelOfst = static_cast<Integer>(Offset);
    }
    CalcLastVisCels();
}

void TGridAxisDataVz::CalcLastVisCels() {
    if (FRolCelCount == 0) {
        FRolLastVisCel = -1;
        FRolLastFullVisCel = -1;
        return;
    }
    // With no viewport left, the first visible cell also counts as the last, so the range is never
    // empty while rolling cells exist.
    if (FFixedBoundary >= FContraStart) {
        FRolLastVisCel = FRolStartVisCel;
        FRolLastFullVisCel = FRolStartVisCel;
        return;
    }
    // The last pixel shown, hence the -1: a viewport of 120 at position 0 ends at 119 and does not
    // touch a cell starting at 120.
    const Int64 LastPos = FRolStartVisPos + RolClientLen() - 1;
    Integer Cel = 0;
    Int64 Offset = 0;
    FindCelAtPos(FRolLocCelPosArr, LastPos, Cel, Offset);
    // Cells that start inside the viewport are visible, and so are zero-length cells that start
    // (and end) exactly at its far edge.
    while (Cel + 1 < FRolCelCount &&
           (FRolLocCelPosArr[Cel + 1] <= LastPos ||
            (FRolLocCelPosArr[Cel + 1] == LastPos + 1 && FRolCelLens[Cel + 1] == 0)))
        ++Cel;
    // Taken again because the loop may have moved Cel on.
    Offset = LastPos - FRolLocCelPosArr[Cel];
    FRolLastVisCel = Cel;
    FRolLastFullVisCel = Cel;
    // A cut-off last cell is not fully visible, unless it is also the first one shown. With
    // lengths 50, 70, 30 and a viewport of 100, cell 1 is last and cell 0 last in full.
    if (Offset < FRolCelLens[Cel] - 1 && Cel > FRolStartVisCel) FRolLastFullVisCel = Cel - 1;
}

// A twentieth of the viewport: 400 pixels give 20, and fewer than 20 pixels give 1.
Integer TGridAxisDataVz::GetScrollStep() const {
    // Fixed cells that reach past the contra start leave no viewport: a step is still one pixel
    // forward, never a step back.
    const Integer Step = RolClientLen() / 20;
    return Step == 0 ? 1 : Step;
}

// Mirrors a position within the client width: with 300, position 40 becomes 260.
Integer TGridAxisDataVz::RightToLeftReflect(Integer APos) const {
    return (FWinClientBoundSto - FWinClientBoundSta) - APos;
}

void TGridAxisDataVz::SwapRightToLeftPoses(Integer& Pos1, Integer& Pos2) const {
    // Computed first because Pos1 is overwritten next. The ends change places so that a range
    // keeps its order: with width 300, 40 and 100 become 200 and 260.
    const Integer Reflected1 = RightToLeftReflect(Pos1);
    Pos1 = RightToLeftReflect(Pos2);
    Pos2 = Reflected1;
}

// Out of line: each class's vtable and typeinfo have their home in this library.
TGridAxisDataVz::~TGridAxisDataVz() = default;
TGridAxisOwnerVz::~TGridAxisOwnerVz() = default;

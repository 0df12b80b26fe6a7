// Helpers the base grid's source files share (private to grid/base).
#pragma once

#include "grid/base/gridsvz.h"

#include <algorithm>

namespace GridsVzImpl {

inline constexpr int MaxClient = 0x3FFFFFFF;

inline int ClampToClient(Int64 V) { return static_cast<int>(std::clamp<Int64>(V, -MaxClient, MaxClient)); }

[[noreturn]] inline void GridIndexError() { throw EInvalidGridOperationVz(QStringLiteral("Grid index out of range")); }

// Sum of the lengths of Count cells from absolute index Start.
inline Int64 SumLens(TGridAxisDataVz* A, int Start, int Count) {
    Int64 s = 0;
    for (int i = 0; i < Count; ++i) s += A->GetCelLens(Start + i);
    return s;
}

// The rolling cell and its offset at a position (cell 0 for an empty rolling zone).
inline void CellAt(TGridAxisDataVz* A, Int64 Pos, int& Cel, Int64& Ofs) {
    A->RolCellAtPos(Pos, Cel, Ofs);
    if (Cel < 0) Cel = 0;
}

}  // namespace GridsVzImpl

/*
 * Exercises one axis of a grid, first through the free routines on integer arrays and cell starts,
 * then through the axis object that builds on cells in three zones: fixed, rolling and contra.
 * Tests usually set counts and lengths, give the axis a viewport between the fixed boundary and
 * the contra start, then read positions, visible cells or scroll limits. A recording owner logs
 * the callbacks as text, so the tests can check which notifications come, in which order, and that
 * a refused call sends none. Cell starts are rebuilt lazily, so the log is often cleared after the
 * setup and the obsolete flag checked before a read that would rebuild them.
 */
#include "grid/base/gridaxisvz.h"

#include "platform/rtl/exceptions.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

// A grid that owns a horizontal and a vertical axis and records what they tell it.
class TRecordingGrid : public TGridAxisOwnerVz {
public:
    // Both axes get the owner's address while it is still under construction, and they are built
    // before Log. An axis constructor that called back would push into a vector that does not
    // exist yet.
    TRecordingGrid() : Horz(this), Vert(this) {}

    TGridAxisDataVz Horz;
    TGridAxisDataVz Vert;
    std::vector<std::string> Log;

    // Tells the axes apart by address, so anything but this grid's own Horz is logged as "V".
    std::string Name(TGridAxisDataVz* Axis) const { return Axis == &Horz ? "H" : "V"; }

    void CellCountsChanged() override { Log.push_back("CellCountsChanged"); }
    void UpdateBoundaries() override { Log.push_back("UpdateBoundaries"); }
    // The entry holds the absolute index and the old length, but not the new one: a test reads
    // that from the axis.
    void AxisCelLenChanged(TGridAxisDataVz* Axis, Integer Index, Integer OldLen) override {
        Log.push_back("AxisCelLenChanged " + Name(Axis) + " " + std::to_string(Index) + " " + std::to_string(OldLen));
    }
    void AxisCelMoved(TGridAxisDataVz* Axis, Integer FromIndex, Integer ToIndex) override {
        Log.push_back("AxisCelMoved " + Name(Axis) + " " + std::to_string(FromIndex) + " " + std::to_string(ToIndex));
    }
    void RolCelPosArrRebuilt() override { Log.push_back("RolCelPosArrRebuilt"); }
    // Logs its own entry before the axes rebuild, so "RolCelPosArrRebuilt" entries come after it.
    // Tests that look at the first log positions depend on this order.
    void UpdateRolCelPosArrs() override {
        Log.push_back("UpdateRolCelPosArrs");
        Horz.CheckUpdateRolCelPosArr();
        Vert.CheckUpdateRolCelPosArr();
    }
    void AxisRolStartVisPosChanged(TGridAxisDataVz* Axis, Int64 OldPos) override {
        Log.push_back("AxisRolStartVisPosChanged " + Name(Axis) + " " + std::to_string(OldPos));
    }
};

std::string MessageOf(const Exception& E) { return E.Message().toStdString(); }

// Returns the message of the exception raised by Action, or a marker text when none comes, so
// comparing with the expected message also fails if the call is wrongly accepted. Exceptions of
// other types pass through to the test framework.
template <class F>
std::string RaisedText(F&& Action) {
    try {
        Action();
    } catch (const Exception& E) {
        return MessageOf(E);
    }
    return "<nothing raised>";
}

// Gives the axis rolling cells of the given lengths and a viewport of ClientLen pixels starting at
// client coordinate 10, as the grid's layout would.
void SetUpRolling(TGridAxisDataVz& Axis, const std::vector<Integer>& Lens, Integer ClientLen) {
    // The count goes first because the lengths are set by index into existing cells. Lens must not
    // be empty, as a rolling count of 0 is refused.
    Axis.SetRolCelCount(static_cast<Integer>(Lens.size()));
    for (Integer I = 0; I < static_cast<Integer>(Lens.size()); ++I) Axis.SetRolCelLens(I, Lens[I]);
    Axis.SetFixedBoundary(10);
    Axis.SetContraStart(10 + ClientLen);
    // The visible cells follow from the cell starts, so the starts are brought up to date first.
    Axis.CheckUpdateRolCelPosArr();
    Axis.UpdateVisCells();
}

// ---- integer-array routines ---------------------------------------------------------------------

TEST(GridAxisArrays, InsertDeleteFillMove) {
    TIntegerDynArrayVz A{1, 2, 3};
    // Opens two places at index 1, pushing 2 and 3 to indexes 3 and 4. The contents of the new
    // places are not checked until the fill has written them.
    ArrayInsertRange(A, 1, 2);
    ASSERT_EQ(A.size(), 5u);
    EXPECT_EQ(A[0], 1);
    EXPECT_EQ(A[3], 2);
    EXPECT_EQ(A[4], 3);
    ArrayFillRange(A, 1, 2, 9);
    EXPECT_EQ(A, (TIntegerDynArrayVz{1, 9, 9, 2, 3}));
    ArrayInsertRange(A, 5, 1);  // at the end
    EXPECT_EQ(A.size(), 6u);
    // The range ends exactly at the array's end: 4 + 2 = 6 items, the largest sum that is
    // accepted.
    ArrayDeleteRange(A, 4, 2);
    EXPECT_EQ(A, (TIntegerDynArrayVz{1, 9, 9, 2}));
    ArrayDeleteRange(A, 0, 0);
    EXPECT_EQ(A.size(), 4u);

    // To is the index the item has after the move, not a gap before it. Moving 0 to 3 takes 10
    // out, shifts 20, 30 and 40 down, and leaves 10 at index 3.
    struct Case { Integer From, To; TIntegerDynArrayVz Expected; };
    const Case Cases[] = {
        {0, 3, {20, 30, 40, 10, 50}},
        {3, 0, {40, 10, 20, 30, 50}},
        {4, 1, {10, 50, 20, 30, 40}},
        {2, 2, {10, 20, 30, 40, 50}},
    };
    for (const auto& C : Cases) {
        TIntegerDynArrayVz M{10, 20, 30, 40, 50};
        ArrayMoveItem(M, C.From, C.To);
        EXPECT_EQ(M, C.Expected) << C.From << " -> " << C.To;
    }
    // A move from 0 to 0 in an empty array does nothing and raises nothing, though index 0 does
    // not exist.
    TIntegerDynArrayVz Empty;
    ArrayMoveItem(Empty, 0, 0);
    EXPECT_TRUE(Empty.empty());
}

// An insert may start at the length itself, 3 here, so 4 is the first start refused. A delete
// needs its whole range inside: 2 + 2 = 4 exceeds 3. All the calls share one array, so the last
// comparison shows that the arguments are checked before anything is moved.
TEST(GridAxisArrays, RangeErrorsLeaveTheArrayAlone) {
    TIntegerDynArrayVz A{1, 2, 3};
    EXPECT_EQ(RaisedText([&] { ArrayInsertRange(A, 0, -1); }), "ArrayInsertRange: (Amount < 0)");
    EXPECT_EQ(RaisedText([&] { ArrayInsertRange(A, 4, 1); }), "ArrayInsertRange: StartIndex > Length(Extents)");
    EXPECT_EQ(RaisedText([&] { ArrayDeleteRange(A, 0, -1); }), "ArrayDeleteRange: (Amount < 0)");
    EXPECT_EQ(RaisedText([&] { ArrayDeleteRange(A, 2, 2); }),
              "ArrayDeleteRange: StartIndex + Amount > Length(Extents)");
    // A start before the array (a fixed cell's index taken as a rolling one).
    EXPECT_EQ(RaisedText([&] { ArrayInsertRange(A, -1, 1); }), "ArrayInsertRange: (StartIndex < 0)");
    EXPECT_EQ(RaisedText([&] { ArrayDeleteRange(A, -1, 1); }), "ArrayDeleteRange: (StartIndex < 0)");
    EXPECT_EQ(A, (TIntegerDynArrayVz{1, 2, 3}));
}

// ---- locating a cell by position ----------------------------------------------------------------

TEST(GridAxisFindCel, TableOfPositions) {
    // Lengths 10, 0, 0, 30, 5: starts 0, 10, 10, 10, 40 (end 45).
    const TInt64DynArrayVz Starts{0, 10, 10, 10, 40};
    struct Case { Int64 Pos; Integer Cel; Int64 Offset; };
    const Case Cases[] = {
        {-7, 0, -7},  // before the first start
        {0, 0, 0},    // exactly at the first start
        {9, 0, 9},
        {11, 3, 1},   // past the zero-length cells
        {39, 3, 29},
        {40, 4, 0},   // exactly at the last start
        {44, 4, 4},
        {100, 4, 60}, // past the end: offset beyond the cell's length
    };
    for (const auto& C : Cases) {
        // No case expects -2, so an output left unwritten shows up as a failure.
        Integer Cel = -2;
        Int64 Offset = -2;
        FindCelAtPos(Starts, C.Pos, Cel, Offset);
        EXPECT_EQ(Cel, C.Cel) << "Pos " << C.Pos;
        EXPECT_EQ(Offset, C.Offset) << "Pos " << C.Pos;
    }
    // At a start shared by zero-length cells any of them may answer, with offset 0.
    Integer Cel = -2;
    Int64 Offset = -2;
    // Cells 1, 2 and 3 all start at 10, and which one a search hits is left open. The offset is 0
    // for each of them, so callers may rely on the offset but not on the index.
    FindCelAtPos(Starts, 10, Cel, Offset);
    EXPECT_GE(Cel, 1);
    EXPECT_LE(Cel, 3);
    EXPECT_EQ(Offset, 0);

    // The outputs still hold the previous answer, so this also shows that an empty array
    // overwrites them with -1 and 0.
    FindCelAtPos(TInt64DynArrayVz{}, 5, Cel, Offset);
    EXPECT_EQ(Cel, -1);
    EXPECT_EQ(Offset, 0);
}

// Compares the search with a plain scan over random starts. The seed is fixed, so a failing round
// comes back on the next run.
TEST(GridAxisFindCel, AgreesWithALinearScan) {
    std::mt19937 Rng(20240611);
    for (int Round = 0; Round < 300; ++Round) {
        const int N = 1 + static_cast<int>(Rng() % 12);
        TInt64DynArrayVz Starts(N);
        // Steps are 0, 3, 6 or 9, so some starts coincide and others leave positions strictly
        // between them.
        for (int I = 1; I < N; ++I) Starts[I] = Starts[I - 1] + static_cast<Int64>(Rng() % 4) * 3;  // zeros often
        const Int64 End = Starts[N - 1] + 3;
        for (Int64 Pos = -2; Pos <= End + 2; ++Pos) {
            Integer Cel = -1;
            Int64 Offset = 0;
            FindCelAtPos(Starts, Pos, Cel, Offset);
            ASSERT_GE(Cel, 0);
            ASSERT_LT(Cel, N);
            // The greatest start not above Pos (cell 0 before the first start).
            Int64 Expected = Starts[0];
            // The starts never decrease, so the last one accepted is also the greatest not above
            // Pos.
            for (int I = 0; I < N; ++I)
                if (Starts[I] <= Pos) Expected = Starts[I];
            // Compares start values and not indexes, because cells that share a start are equally
            // good answers.
            ASSERT_EQ(Starts[Cel], Expected) << "round " << Round << " pos " << Pos;
            ASSERT_EQ(Offset, Pos - Starts[Cel]);
        }
    }
}

// ---- counts -------------------------------------------------------------------------------------

TEST(GridAxisCounts, NewAxisIsEmpty) {
    TRecordingGrid G;
    TGridAxisDataVz& A = G.Horz;
    EXPECT_EQ(A.FixedCelCount(), 0);
    EXPECT_EQ(A.RolCelCount(), 0);
    EXPECT_EQ(A.ContraCelCount(), 0);
    EXPECT_EQ(A.FullCelCount(), 0);
    EXPECT_EQ(A.Grid(), &G);
    // Reading positions of an empty axis is harmless: nothing to see, nothing to scroll.
    EXPECT_EQ(A.RolLen(), 0);
    EXPECT_EQ(A.RolLastVisCel(), -1);
    EXPECT_EQ(A.RolLastFullVisCel(), -1);
    Integer Cel = 0;
    Int64 Offset = 0;
    A.RolCellAtPos(0, Cel, Offset);
    EXPECT_EQ(Cel, -1);
    // The checking and the safe calls clamp to 0 on an empty axis, while the plain setter refuses
    // position 1, since RolLen is 0.
    EXPECT_EQ(A.CheckRolStartVisPos(50), 0);
    A.SafeSetRolStartVisCel(3, sstByCellVz);
    EXPECT_EQ(A.RolStartVisPos(), 0);
    EXPECT_EQ(RaisedText([&] { A.SetRolStartVisPos(1); }), "RolStartVisPos can't be > RolLen");
    A.UpdateVisCells();
    EXPECT_EQ(A.RolLastVisCel(), -1);
    EXPECT_TRUE(G.Log.empty());
}

// A new axis has no rolling cells, but 0 cannot be set as their count, while the fixed and contra
// counts may be 0. A refused count must change nothing and tell the grid nothing.
TEST(GridAxisCounts, RefusedCountsKeepTheAxis) {
    TRecordingGrid G;
    TGridAxisDataVz& A = G.Vert;
    A.SetRolCelCount(3);
    A.SetFixedCelCount(1);
    A.SetContraCelCount(1);
    G.Log.clear();
    EXPECT_EQ(RaisedText([&] { A.SetRolCelCount(0); }), "RolCelCount can't be less then 1");
    EXPECT_EQ(RaisedText([&] { A.SetRolCelCount(-4); }), "RolCelCount can't be less then 1");
    EXPECT_EQ(RaisedText([&] { A.SetFixedCelCount(-1); }), "RolColCount can't be less then 0");
    EXPECT_EQ(RaisedText([&] { A.SetContraCelCount(-1); }), "ContraCelCount can't be less then 0");
    EXPECT_EQ(A.RolCelCount(), 3);
    EXPECT_EQ(A.FixedCelCount(), 1);
    EXPECT_EQ(A.ContraCelCount(), 1);
    EXPECT_TRUE(G.Log.empty());
}

// The default length is applied when a cell is created and not looked up later, so changing the
// default leaves existing cells alone.
TEST(GridAxisCounts, AddedCellsTakeTheDefaultLength) {
    TRecordingGrid G;
    TGridAxisDataVz& A = G.Horz;
    A.SetDefaultCelLen(64);
    A.SetFixedCelCount(1);
    A.SetFixedCelLens(0, 12);
    A.SetDefaultCelLen(20);  // existing cells keep theirs
    EXPECT_EQ(A.GetFixedCelLens(0), 12);
    G.Log.clear();
    A.SetFixedCelCount(3);
    EXPECT_EQ(A.GetFixedCelLens(0), 12);
    EXPECT_EQ(A.GetFixedCelLens(1), 20);
    EXPECT_EQ(A.GetFixedCelLens(2), 20);
    EXPECT_EQ(G.Log, (std::vector<std::string>{"CellCountsChanged", "UpdateBoundaries"}));
    G.Log.clear();
    A.SetFixedCelCount(3);  // unchanged
    // The frozen count is 0 already, so setting it again is no change and sends nothing.
    A.SetFrozenCelCount(0);
    EXPECT_TRUE(G.Log.empty());
    // Freezing cells moves a boundary but changes no count, so only "UpdateBoundaries" is logged.
    A.SetFrozenCelCount(2);
    EXPECT_EQ(A.FrozenCelCount(), 2);
    EXPECT_EQ(G.Log, (std::vector<std::string>{"UpdateBoundaries"}));

    // Rolling cells grow and shrink at the end; the survivors keep their lengths.
    A.SetRolCelCount(2);
    A.SetRolCelLens(0, 5);
    A.SetRolCelCount(4);
    EXPECT_EQ(A.GetRolCelLens(0), 5);
    EXPECT_EQ(A.GetRolCelLens(3), 20);
    EXPECT_EQ(A.RolLen(), 5 + 20 * 3);
    A.SetRolCelCount(1);
    EXPECT_EQ(A.RolCelCount(), 1);
    EXPECT_EQ(A.RolLen(), 5);

    A.SetContraCelCount(2);
    EXPECT_EQ(A.GetContraCelLens(1), 20);
    // CelCount covers 3 fixed and 1 rolling cell; FullCelCount adds the 2 contra cells.
    EXPECT_EQ(A.CelCount(), 4);
    EXPECT_EQ(A.FullCelCount(), 6);
}

TEST(GridAxisCounts, InsertAndDeleteInTheMiddle) {
    TRecordingGrid G;
    TGridAxisDataVz& A = G.Vert;
    A.SetDefaultCelLen(10);
    SetUpRolling(A, {1, 2, 3, 4}, 100);
    G.Log.clear();
    // The lengths become 1, 10, 10, 2, 3, 4, the new cells taking the default 10. Their running
    // sums are the starts listed below, and the total is 30.
    A.InsertRolCels(1, 2);
    EXPECT_EQ(G.Log, (std::vector<std::string>{"CellCountsChanged"}));
    // Must be checked before the starts are read, since reading them rebuilds them and clears the
    // flag.
    EXPECT_TRUE(A.RolLocCelPosArrObsolete());
    EXPECT_EQ(A.RolCelCount(), 6);
    const Int64 Starts[] = {0, 1, 11, 21, 23, 26};
    for (Integer I = 0; I < 6; ++I) EXPECT_EQ(A.GetRolLocCelPosArr(I), Starts[I]) << I;
    EXPECT_EQ(A.RolLen(), 30);
    // Removes lengths 1, 10 and 10, leaving 2, 3 and 4 with a total of 9.
    A.DeleteRolCels(0, 3);
    EXPECT_EQ(A.RolCelCount(), 3);
    EXPECT_EQ(A.GetRolCelLens(0), 2);
    EXPECT_EQ(A.RolLen(), 9);
    EXPECT_EQ(RaisedText([&] { A.DeleteRolCels(2, 2); }), "ArrayDeleteRange: StartIndex + Amount > Length(Extents)");
    EXPECT_EQ(A.RolCelCount(), 3);
    // The last rolling cell stays, as with the count's writer.
    G.Log.clear();
    // The range is valid for the array, but it would leave no rolling cell, so the axis refuses it
    // before touching its lengths.
    EXPECT_EQ(RaisedText([&] { A.DeleteRolCels(0, 3); }), "RolCelCount can't be less then 1");
    EXPECT_EQ(A.RolCelCount(), 3);
    EXPECT_EQ(A.RolLen(), 9);
    EXPECT_TRUE(G.Log.empty());
}

// ---- lengths and positions ----------------------------------------------------------------------

TEST(GridAxisLengths, ZonesByAbsoluteIndex) {
    // Starts and RolLen cover the rolling zone alone. In the second case the rolling cells start
    // at 0, 64 and 128 and end at 145, whatever the fixed 30 and 18 or the contra 21 are.
    struct Case {
        std::vector<Integer> Fixed, Rolling, Contra;
        std::vector<Int64> Starts;
        Int64 RolLen;
    };
    const Case Cases[] = {
        {{}, {25}, {}, {0}, 25},
        {{30, 18}, {64, 64, 17}, {21}, {0, 64, 128}, 145},
        {{5}, {0, 0, 40, 0}, {}, {0, 0, 0, 40}, 40},
        {{}, {0}, {8, 9}, {0}, 0},
    };
    for (const auto& C : Cases) {
        TRecordingGrid G;
        TGridAxisDataVz& A = G.Horz;
        A.SetFixedCelCount(static_cast<Integer>(C.Fixed.size()));
        A.SetRolCelCount(static_cast<Integer>(C.Rolling.size()));
        A.SetContraCelCount(static_cast<Integer>(C.Contra.size()));
        std::vector<Integer> All = C.Fixed;
        All.insert(All.end(), C.Rolling.begin(), C.Rolling.end());
        All.insert(All.end(), C.Contra.begin(), C.Contra.end());
        // Sets each length by absolute index, which runs through the fixed, rolling and contra
        // cells in turn. The zone getters below then show that each index reached the right zone.
        for (Integer I = 0; I < static_cast<Integer>(All.size()); ++I) A.SetCelLens(I, All[I]);
        ASSERT_EQ(A.FullCelCount(), static_cast<Integer>(All.size()));
        for (Integer I = 0; I < A.FullCelCount(); ++I) EXPECT_EQ(A.GetCelLens(I), All[I]) << I;
        for (Integer I = 0; I < A.RolCelCount(); ++I) {
            EXPECT_EQ(A.GetRolCelLens(I), C.Rolling[I]);
            EXPECT_EQ(A.GetRolLocCelPosArr(I), C.Starts[I]) << I;
        }
        Integer FixedPos = 0;
        // Goes one past the last fixed cell on purpose: that position is the length of the whole
        // fixed zone. For lengths 30 and 18 the positions are 0, 30 and 48.
        for (Integer I = 0; I <= A.FixedCelCount(); ++I) {
            EXPECT_EQ(A.GetFixedCelPos(I), FixedPos);
            if (I < A.FixedCelCount()) FixedPos += C.Fixed[I];
        }
        EXPECT_EQ(A.RolLen(), C.RolLen);
    }
}

// With 2 fixed, 3 rolling and 2 contra cells, absolute index 3 is rolling cell 1 and index 6 is
// contra cell 1. Only the rolling change also sends "CellCountsChanged".
TEST(GridAxisLengths, ChangesNotifyWithAbsoluteIndexAndOldLength) {
    TRecordingGrid G;
    TGridAxisDataVz& A = G.Horz;
    A.SetDefaultCelLen(10);
    A.SetFixedCelCount(2);
    A.SetRolCelCount(3);
    A.SetContraCelCount(2);
    A.CheckUpdateRolCelPosArr();
    G.Log.clear();

    A.SetCelLens(1, 15);
    A.SetCelLens(3, 40);
    A.SetCelLens(6, 7);
    A.SetCelLens(6, 7);  // unchanged: nothing
    // The grid hears of a length last, after the counts: its handlers may free it and the axis.
    EXPECT_EQ(G.Log, (std::vector<std::string>{"AxisCelLenChanged H 1 10", "CellCountsChanged",
                                               "AxisCelLenChanged H 3 10", "AxisCelLenChanged H 6 10"}));
    EXPECT_EQ(A.GetFixedCelLens(1), 15);
    EXPECT_EQ(A.GetRolCelLens(1), 40);
    EXPECT_EQ(A.GetContraCelLens(1), 7);
}

// Changing lengths only marks the starts obsolete; the next read does the work. Four changes
// followed by two reads therefore give one rebuild.
TEST(GridAxisLengths, PositionsRebuildOnceOnTheNextRead) {
    TRecordingGrid G;
    TGridAxisDataVz& A = G.Vert;
    A.SetDefaultCelLen(10);
    A.SetRolCelCount(4);
    A.CheckUpdateRolCelPosArr();
    G.Log.clear();
    for (Integer I = 0; I < 4; ++I) A.SetRolCelLens(I, 20 + I);
    EXPECT_TRUE(A.RolLocCelPosArrObsolete());
    G.Log.clear();
    // The lengths are now 20, 21, 22 and 23, so the last cell starts at 63 and the total is 86.
    EXPECT_EQ(A.GetRolLocCelPosArr(3), 20 + 21 + 22);
    EXPECT_EQ(A.RolLen(), 86);
    EXPECT_FALSE(A.RolLocCelPosArrObsolete());
    EXPECT_EQ(G.Log, (std::vector<std::string>{"RolCelPosArrRebuilt"}));

    // Reading the grid client bounds asks the grid to bring both axes up to date.
    A.SetRolCelLens(0, 1);
    A.SetGridClientStart(3);
    A.SetGridClientStop(90);
    G.Log.clear();
    EXPECT_EQ(A.GridClientLen(), 87);
    EXPECT_FALSE(A.RolLocCelPosArrObsolete());
    EXPECT_EQ(G.Log[0], "UpdateRolCelPosArrs");
    EXPECT_EQ(G.Log[1], "RolCelPosArrRebuilt");
    EXPECT_EQ(A.GetRolLocCelPosArr(1), 1);
}

// The last cell starts at 4,999,999,000, beyond 32 bits, although each length and offset still
// fits in an Integer. The first factor is widened before the multiplication, as the product would
// overflow otherwise.
TEST(GridAxisLengths, SixtyFourBitPositions) {
    TRecordingGrid G;
    TGridAxisDataVz& A = G.Vert;
    A.SetDefaultCelLen(1000);
    A.SetRolCelCount(5'000'000);
    A.SetRolCelLens(4'999'999, 2'000'000'000);
    const Int64 LastStart = Int64(4'999'999) * 1000;
    EXPECT_EQ(A.GetRolLocCelPosArr(4'999'999), LastStart);
    EXPECT_EQ(A.RolLen(), LastStart + 2'000'000'000);
    Integer Cel = 0;
    Int64 Offset = 0;
    // Each earlier cell is 1000 long, so 3,000,000,123 lies 123 pixels into cell 3,000,000.
    A.RolCellAtPos(Int64(3'000'000'123), Cel, Offset);
    EXPECT_EQ(Cel, 3'000'000);
    EXPECT_EQ(Offset, 123);
    A.RolCellAtPos(LastStart + 1'999'999'999, Cel, Offset);
    EXPECT_EQ(Cel, 4'999'999);
    EXPECT_EQ(Offset, 1'999'999'999);
}

// ---- visible cells ------------------------------------------------------------------------------

TEST(GridAxisVisible, FirstAndLastVisibleCells) {
    // A cell is visible if it starts before the viewport's end, and fully visible if it also ends
    // by then. With 50, 50, 50 and a viewport of 120, cell 2 starts at 100 but ends at 150, so
    // LastVis is 2 and LastFull 1. A start cell too long for the viewport still counts as the last
    // full one. Zero-length cells lying exactly on the viewport's end count as visible, but a cell
    // with a length starting there does not.
    struct Case {
        const char* What;
        std::vector<Integer> Lens;
        Integer ClientLen;
        Int64 Pos;
        Integer Start, StartOfst, LastVis, LastFull;
    };
    const Case Cases[] = {
        {"cells fit exactly", {50, 50}, 100, 0, 0, 0, 1, 1},
        {"last cell cut", {50, 50, 50}, 120, 0, 0, 0, 2, 1},
        {"last pixel of a cell is the last viewport pixel", {50, 50, 50}, 100, 0, 0, 0, 1, 1},
        {"scrolled inside a cell", {50, 50, 50}, 60, 30, 0, 30, 1, 0},
        {"viewport longer than the rolling zone", {20, 20}, 300, 0, 0, 0, 1, 1},
        {"one cell longer than the viewport", {500, 10}, 100, 0, 0, 0, 0, 0},
        {"scrolled into a cell longer than the viewport", {10, 500, 10}, 100, 20, 1, 10, 1, 1},
        {"scrolled to the end", {50, 50, 50}, 100, 50, 1, 0, 2, 2},
        {"zero-length cells at the viewport end", {50, 0, 0, 50}, 50, 0, 0, 0, 2, 2},
        {"zero-length cells inside the viewport", {50, 0, 0, 50}, 60, 0, 0, 0, 3, 2},
        {"zero-length cells at the very end", {50, 50, 0, 0}, 100, 0, 0, 0, 3, 3},
        {"zero-length cells at the viewport start", {0, 0, 30, 30}, 40, 0, 0, 0, 3, 2},
    };
    for (const auto& C : Cases) {
        TRecordingGrid G;
        TGridAxisDataVz& A = G.Horz;
        SetUpRolling(A, C.Lens, C.ClientLen);
        A.SetRolStartVisPos(C.Pos);
        EXPECT_EQ(A.RolStartVisCel(), C.Start) << C.What;
        EXPECT_EQ(A.RolStartVisCelOfst(), C.StartOfst) << C.What;
        EXPECT_EQ(A.RolLastVisCel(), C.LastVis) << C.What;
        EXPECT_EQ(A.RolLastFullVisCel(), C.LastFull) << C.What;
    }
}

TEST(GridAxisVisible, NoViewportShowsOnlyTheStartCell) {
    TRecordingGrid G;
    TGridAxisDataVz& A = G.Horz;
    SetUpRolling(A, {30, 30, 30}, 0);
    A.SetFixedBoundary(80);
    // The viewport would be 70 - 80 = -10 long; it is taken as 0. Position 35 lies in cell 1,
    // which then serves as first, last and last full cell.
    A.SetContraStart(70);  // the fixed zone overlaps the contra zone
    A.SetRolStartVisPos(35);
    EXPECT_EQ(A.RolClientLen(), 0);
    EXPECT_EQ(A.RolStartVisCel(), 1);
    EXPECT_EQ(A.RolLastVisCel(), 1);
    EXPECT_EQ(A.RolLastFullVisCel(), 1);
    // The scroll step stays at least 1 without a viewport, so a step still moves.
    EXPECT_EQ(A.GetScrollStep(), 1);
}

// StartVisCel adds the fixed cells to the rolling index, so rolling cell 1 reads as 3. The
// boundary is where the rolling cells end on screen, limited to the contra start: 10 + 160 - 0 =
// 170 is cut to 110, while at position 100 it is 70.
TEST(GridAxisVisible, StartCellIsAbsoluteAndBoundariesFollowTheScroll) {
    TRecordingGrid G;
    TGridAxisDataVz& A = G.Horz;
    A.SetFixedCelCount(2);
    SetUpRolling(A, {40, 40, 40, 40}, 100);  // viewport 10 .. 110, RolLen 160
    EXPECT_EQ(A.StartVisCel(), 2);
    EXPECT_EQ(A.RolInClientBoundary(), 110);
    EXPECT_FALSE(A.InEndOfRol());
    A.SetRolStartVisPos(60);
    EXPECT_EQ(A.StartVisCel(), 3);
    EXPECT_EQ(A.RolStartVisCelOfst(), 20);
    EXPECT_EQ(A.RolInClientBoundary(), 110);  // 10 + 160 - 60
    // From position 60 the remaining 100 pixels just fill the viewport, so the end is reached.
    EXPECT_TRUE(A.InEndOfRol());
    EXPECT_EQ(A.RolStopVisPos(), 60 + 160);
    A.SetRolStartVisPos(100);
    EXPECT_EQ(A.RolInClientBoundary(), 70);  // the cells end before the contra zone
    EXPECT_TRUE(A.InEndOfRol());
    EXPECT_EQ(A.GetScrollStep(), 5);
}

// ---- scrolling ----------------------------------------------------------------------------------

TEST(GridAxisScroll, SetRolStartVisPosNotifiesOncePerChange) {
    TRecordingGrid G;
    TGridAxisDataVz& A = G.Vert;
    SetUpRolling(A, {20, 20, 20}, 30);
    G.Log.clear();
    // The notification carries the position before the change, 0; the new one is read from the
    // axis. Setting 25 a second time is silent.
    A.SetRolStartVisPos(25);
    A.SetRolStartVisPos(25);
    EXPECT_EQ(G.Log, (std::vector<std::string>{"AxisRolStartVisPosChanged V 0"}));
    EXPECT_EQ(A.RolStartVisCel(), 1);
    EXPECT_EQ(A.RolStartVisCelOfst(), 5);

    // Past the viewport end is accepted; past RolLen and below 0 are refused.
    A.SetRolStartVisPos(60);
    EXPECT_EQ(A.RolStartVisCel(), 2);
    EXPECT_EQ(A.RolStartVisCelOfst(), 20);
    G.Log.clear();
    EXPECT_EQ(RaisedText([&] { A.SetRolStartVisPos(61); }), "RolStartVisPos can't be > RolLen");
    EXPECT_EQ(RaisedText([&] { A.SetRolStartVisPos(-1); }), "RolStartVisPos can't be < 0");
    EXPECT_EQ(A.RolStartVisPos(), 60);
    EXPECT_TRUE(G.Log.empty());
}

TEST(GridAxisScroll, CheckRolStartVisPosLimits) {
    TRecordingGrid G;
    TGridAxisDataVz& A = G.Horz;
    SetUpRolling(A, {40, 40, 40}, 100);  // RolLen 120, last start position 20
    struct Case { Int64 Pos, Expected; };
    const Case Cases[] = {{-5, 0}, {0, 0}, {19, 19}, {20, 20}, {21, 20}, {1000, 20}};
    for (const auto& C : Cases) EXPECT_EQ(A.CheckRolStartVisPos(C.Pos), C.Expected) << C.Pos;
    // The viewport of 500 exceeds RolLen 120. The limit then is 0 and not the negative difference.
    A.SetContraStart(10 + 500);  // everything fits
    EXPECT_EQ(A.CheckRolStartVisPos(30), 0);
}

TEST(GridAxisScroll, CalcMaxStartCellFor) {
    TRecordingGrid G;
    TGridAxisDataVz& A = G.Horz;
    SetUpRolling(A, {30, 20, 10, 40, 120, 5}, 70);
    // Expected is the lowest start cell with which everything through Index still fits the
    // viewport of 70. For Index 3, counting back gives 40 + 10 + 20 = 70, and the 30 before them
    // is too much, so the answer is 1. A cell that does not fit even alone gets its own index.
    struct Case { Integer Index, Expected; };
    const Case Cases[] = {
        {0, 0},
        {2, 0},  // 30 + 20 + 10 = 60 fits
        {3, 1},  // 20 + 10 + 40 = 70 is exactly the viewport
        {4, 4},  // longer than the viewport on its own
        {5, 5},  // 120 + 5 does not fit
    };
    for (const auto& C : Cases) EXPECT_EQ(A.CalcMaxStartCellFor(C.Index), C.Expected) << C.Index;
}

// Steps by pixel stop at the exact end, 300 - 75 = 225. Steps by cell must land on a cell start,
// so they go on to 240, where cells 8 and 9 take 60 pixels and 15 stay blank.
TEST(GridAxisScroll, SafeSetRolStartVisCelNearTheEnd) {
    // Lengths 30 x 10, viewport 75: RolLen 300, exact end 225 (inside cell 7).
    struct Case { Integer Cell; TScrollStepTypeVz Step; Int64 Expected; };
    const Case Cases[] = {
        {2, sstByCellVz, 60},
        {7, sstByCellVz, 210},   // still before the exact end
        {8, sstByCellVz, 240},   // 225 is not a cell start: cells 8 and 9 end inside the viewport
        {9, sstByCellVz, 240},
        {8, sstByPixelVz, 225},
        {20, sstByPixelVz, 225}, // clamped to the last cell
        {-3, sstByCellVz, 0},
    };
    for (const auto& C : Cases) {
        TRecordingGrid G;
        TGridAxisDataVz& A = G.Horz;
        SetUpRolling(A, std::vector<Integer>(10, 30), 75);
        // Starts away from every expected position, so each case, the one clamped to 0 included,
        // has to move the axis.
        A.SetRolStartVisPos(15);
        A.SafeSetRolStartVisCel(C.Cell, C.Step);
        EXPECT_EQ(A.RolStartVisPos(), C.Expected) << C.Cell << " " << C.Step;
        // From cell 7 the viewport covers 210 to 285 and cuts cell 9, so only the later start
        // cells are checked for showing the last cell whole.
        if (C.Cell >= 8) {
            EXPECT_EQ(A.RolLastFullVisCel(), 9) << C.Cell << " " << C.Step;
        }
    }
}

// ---- moving cells -------------------------------------------------------------------------------

TEST(GridAxisMove, InsideEachZone) {
    TRecordingGrid G;
    TGridAxisDataVz& A = G.Horz;
    A.SetFixedCelCount(2);
    A.SetRolCelCount(3);
    A.SetContraCelCount(2);
    const Integer Lens[] = {1, 2, 10, 20, 30, 100, 200};
    for (Integer I = 0; I < 7; ++I) A.SetCelLens(I, Lens[I]);
    A.CheckUpdateRolCelPosArr();
    G.Log.clear();

    // MoveCel takes absolute indexes. The second move brings rolling length 30 to the front,
    // giving 30, 10, 20 with starts 0, 30 and 40.
    A.MoveCel(0, 1);
    A.MoveCel(4, 2);
    EXPECT_TRUE(A.RolLocCelPosArrObsolete());
    A.MoveCel(6, 5);
    const Integer Expected[] = {2, 1, 30, 10, 20, 200, 100};
    for (Integer I = 0; I < 7; ++I) EXPECT_EQ(A.GetCelLens(I), Expected[I]) << I;
    EXPECT_EQ(A.GetRolLocCelPosArr(1), 30);
    EXPECT_EQ(A.GetRolLocCelPosArr(2), 40);
    // Looks at the first three entries alone, because reading the starts above logs a rebuild
    // after them.
    EXPECT_EQ(G.Log[0], "AxisCelMoved H 0 1");
    EXPECT_EQ(G.Log[1], "AxisCelMoved H 4 2");
    EXPECT_EQ(G.Log[2], "AxisCelMoved H 6 5");
}

// Indexes 0 and 1 are fixed, 2 to 4 rolling and 5 contra. An index outside 0 to 5 gives the range
// message and not the one about different areas, even where the two ends could not share a zone.
TEST(GridAxisMove, AcrossZonesOrOutsideTheAxisIsRefused) {
    TRecordingGrid G;
    TGridAxisDataVz& A = G.Horz;
    A.SetDefaultCelLen(10);
    A.SetFixedCelCount(2);
    A.SetRolCelCount(3);
    A.SetContraCelCount(1);
    G.Log.clear();
    EXPECT_EQ(RaisedText([&] { A.MoveCel(1, 3); }), "MoveCel in different areas[FromIndex:1, ToIndex:3");
    EXPECT_EQ(RaisedText([&] { A.MoveCel(4, 5); }), "MoveCel in different areas[FromIndex:4, ToIndex:5");
    EXPECT_EQ(RaisedText([&] { A.MoveCel(2, 6); }), "Grid index out of range");
    EXPECT_EQ(RaisedText([&] { A.MoveCel(-1, 0); }), "Grid index out of range");
    EXPECT_TRUE(G.Log.empty());
}

// ---- comparing and mirroring --------------------------------------------------------------------

TEST(GridAxisMisc, CelLensEqualAndRightToLeft) {
    TRecordingGrid G1, G2;
    for (TGridAxisDataVz* A : {&G1.Horz, &G2.Horz}) {
        A->SetDefaultCelLen(10);
        A->SetFixedCelCount(1);
        A->SetRolCelCount(2);
    }
    EXPECT_TRUE(AxisCelLensEqual(&G1.Horz, &G2.Horz));
    // Absolute index 2 is the second rolling cell, so one differing length is enough to make the
    // axes unequal.
    G2.Horz.SetCelLens(2, 11);
    EXPECT_FALSE(AxisCelLensEqual(&G1.Horz, &G2.Horz));
    G2.Horz.SetCelLens(2, 10);
    G2.Horz.SetContraCelCount(1);
    EXPECT_FALSE(AxisCelLensEqual(&G1.Horz, &G2.Horz));
    // The zones differ but every absolute length is the same.
    G1.Horz.SetRolCelCount(3);
    // Both axes end with four cells of length 10, split as 1 fixed and 3 rolling against 2 and 2.
    G2.Horz.SetContraCelCount(0);
    G2.Horz.SetFixedCelCount(2);
    EXPECT_TRUE(AxisCelLensEqual(&G1.Horz, &G2.Horz));

    TGridAxisDataVz& A = G1.Vert;
    A.SetWinClientBoundSta(0);
    A.SetWinClientBoundSto(200);
    EXPECT_EQ(A.RightToLeftReflect(30), 170);
    Integer Left = 30, Right = 80;
    // Each edge is mirrored within 0 to 200 and the two are exchanged: 80 becomes the new left at
    // 120 and 30 the new right at 170, so Left stays below Right.
    A.SwapRightToLeftPoses(Left, Right);
    EXPECT_EQ(Left, 120);
    EXPECT_EQ(Right, 170);
}

// An axis may have no owner, so notifications must cope with a null grid. Reading GridClientStart
// leaves the starts up to date even with no grid to ask.
TEST(GridAxisMisc, AxisWithoutGrid) {
    TGridAxisDataVz A(nullptr);
    A.SetDefaultCelLen(15);
    A.SetRolCelCount(4);
    A.SetFixedBoundary(0);
    A.SetContraStart(40);
    EXPECT_EQ(A.GridClientStart(), 0);
    EXPECT_FALSE(A.RolLocCelPosArrObsolete());
    // Sets the visible cells without a call to UpdateVisCells. The viewport of 40 now covers 20 to
    // 60, exactly to the end of the four cells of 15, so the last one is fully visible.
    A.SetRolStartVisPos(20);
    EXPECT_EQ(A.RolStartVisCel(), 1);
    EXPECT_EQ(A.RolLastVisCel(), 3);
    EXPECT_EQ(A.RolLastFullVisCel(), 3);
}

}  // namespace

// Counting the cells that match a grid's search text: a worker thread paces the count and
// publishes a partial sum every 500 ms, while every row is tested on the user-interface thread
// through a synchronised call (the record store's views are not thread-safe). A key the window
// system handed to one of the program's windows since the count started ends the count after the
// rows in hand; a grid that shows another table by then abandons it.
#pragma once

#include "platform/rtl/threads.h"

#include <cstdint>

class TCustomDBGridVz;

class TSearchResultThread : public TThread {
    SDELKA_CLASS(TSearchResultThread, TThread)
protected:
    explicit TSearchResultThread(TCustomDBGridVz* Grid);
    ~TSearchResultThread() override = default;

public:
    // -1 while nothing is published, the partial sum at each publication, the final sum, or -1
    // when the count was ended early or a cell test failed (the error is the thread's
    // FatalException then).
    int FoundCells = -1;
    int RowCount() const { return FRowCount; }
    int ColCount() const { return FColCount; }
    // Fired on the user-interface thread for each partial publication.
    TNotifyEvent OnUpdateHitCount;
    // The user-interface thread is inside this count's test of its rows, where a cell test's
    // handler may free the grid or its panel: the thread cannot be waited for from there.
    bool InRowTest() const { return FInRowTest; }
    // Given up by a panel that goes while the rows are tested: the count forgets the grid and its
    // events, stops after the cell in hand and frees itself once it has ended.
    void Abandon();

protected:
    void Execute() override;
    int GetHitCountAt(int Row, int Col);
    void DoGetHitCountAt();
    void DoUpdateHitCount();
    void SyncUpdateHitCount();
    // The user pressed a key in one of the program's windows since the count began: the count
    // stops after the row in hand.
    bool KeyDownPendingVz() const;

private:
    // owner: the grid's search panel holds the thread and ends it before the grid goes, or
    // abandons it (nullptr then)
    TCustomDBGridVz* FGrid;
    int FRowCount = 0;
    int FColCount = 0;
    int FCurRow = 0;
    // Rows tested from FCurRow in one call on the user-interface thread: at most FBatchLimit,
    // and no longer than a few milliseconds, so the window answers between calls.
    int FBatchLimit = 1;
    int FBatchRows = 0;
    int FDoGetHitCountAtResult = 0;
    bool FInRowTest = false;
    std::uint64_t FKeySerial = 0;
    // The grid's in-memory table the count began on, for comparison only (never reached through).
    std::uintptr_t FTableId = 0;
};

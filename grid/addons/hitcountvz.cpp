#include "grid/addons/hitcountvz.h"

#include "grid/addons/searchpanelvz.h"
#include "grid/base/toolsvz.h"
#include "grid/core/coretoolsvz.h"
#include "grid/dbgrid/dbgridvz.h"
#include "grid/memtable/memtablevz.h"
#include "platform/gui/forms.h"
#include "platform/gui/messages.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <optional>

// ---- the counting thread ----------------------------------------------------------------------

TSearchResultThread::TSearchResultThread(TCustomDBGridVz* Grid) : TThread(true), FGrid(Grid) {
    FColCount = Grid->VisibleColumns().Count();
    FRowCount = Grid->MemTableInt() ? Grid->MemTableInt()->InstantReadRowCount() : 0;
    FTableId = reinterpret_cast<std::uintptr_t>(Grid->MemTableInt());
    FKeySerial = KeyPressSerial();
}

void TSearchResultThread::Execute() {
    int sum = 0;
    Int64 last = GetTickCountVz();
    // Each call on the user-interface thread tests a run of rows for a few milliseconds (one row
    // a call made a million rows cost a million thread switches).
    try {
        for (int row = 0; row < FRowCount;) {
            if (TicksSinceVz(last) > 500) {
                FoundCells = sum;
                SyncUpdateHitCount();
                last = GetTickCountVz();
            }
            FCurRow = row;
            FBatchLimit = FRowCount - row;
            Synchronize([this] { DoGetHitCountAt(); });
            sum += FDoGetHitCountAtResult;
            if (Terminated()) {
                FoundCells = -1;
                return;
            }
            if (FBatchRows == 0) break;  // the rows went since the count started
            row += FBatchRows;
        }
    } catch (...) {
        // A cell test that failed leaves no count: the sum of the rows before it is not the
        // number of matches. The error stays the thread's, for the panel to report.
        FoundCells = -1;
        throw;
    }
    FoundCells = sum;
    SetReturnValue(1);
}

bool TSearchResultThread::KeyDownPendingVz() const { return KeyPressSerial() != FKeySerial; }

int TSearchResultThread::GetHitCountAt(int Row, int) {
    FCurRow = Row;
    FBatchLimit = 1;
    Synchronize([this] { DoGetHitCountAt(); });
    return FDoGetHitCountAtResult;
}

void TSearchResultThread::Abandon() {
    OnTerminate.Clear();
    OnUpdateHitCount.Clear();
    FGrid = nullptr;
    SetFreeOnTerminate(true);
    Terminate();
}

void TSearchResultThread::DoGetHitCountAt() {
    FDoGetHitCountAtResult = 0;
    FBatchRows = 0;
    if (!FGrid) {
        Terminate();
        return;
    }
    IMemTableVz* mt = FGrid->MemTableInt();
    // The grid shows another table (or none) since the count began: a number made of both tables
    // would be shown as the new one's, so the count is abandoned.
    if (!mt || reinterpret_cast<std::uintptr_t>(mt) != FTableId) {
        Terminate();
        return;
    }
    if (KeyDownPendingVz()) Terminate();
    // Rows may have gone since the count started.
    const int end = std::min(mt->InstantReadRowCount(), FCurRow + FBatchLimit);
    const TColumnsVzList cols = FGrid->VisibleColumns();
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(8);
    // A cell test's handler may free the grid or its panel (which abandons this count, FGrid
    // cleared) or the table: the count ends at that cell and touches neither again.
    FInRowTest = true;
    struct TRowTestEnd {
        bool& InRowTest;
        ~TRowTestEnd() { InRowTest = false; }
    } rowTestEnd{FInRowTest};
    TComponent* table = dynamic_cast<TComponent*>(mt);
    const TWeakRef<TComponent> tableAlive(table);
    auto tableGone = [&] { return table && !tableAlive; };
    for (int row = FCurRow; row < end; ++row) {
        if (((row - FCurRow) & 63) == 63 && std::chrono::steady_clock::now() > until) break;
        mt->InstantReadEnter(row);
        bool gone = false;
        try {
            for (int i = 0; i < cols.Count() && !gone; ++i) {
                bool accept = false;
                FGrid->CheckCellHitSearchPanelData(cols.Items(i), accept);
                gone = !FGrid || tableGone();
                if (accept && !gone) ++FDoGetHitCountAtResult;
            }
        } catch (...) {
            if (!tableGone()) mt->InstantReadLeave();
            throw;
        }
        if (!tableGone()) mt->InstantReadLeave();
        if (gone) {
            Terminate();
            return;
        }
        ++FBatchRows;
    }
}

void TSearchResultThread::DoUpdateHitCount() {
    if (OnUpdateHitCount) OnUpdateHitCount(this);
}

void TSearchResultThread::SyncUpdateHitCount() {
    Synchronize([this] { DoUpdateHitCount(); });
}

// ---- the panel's side -------------------------------------------------------------------------

void TDBGridSearchPanelControlVz::FreeSearchResultThread() {
    if (!FSearchResultThread) return;
    TSearchResultThread* t = FSearchResultThread;
    FSearchResultThread = nullptr;
    // Called from a cell test of the count's own (a handler freeing the grid): the thread waits
    // for this very call to return, so it is left to end and free itself.
    if (t->InRowTest()) {
        t->Abandon();
        FoundCells = -1;  // as its terminate event would have stored
        return;
    }
    t->Terminate();
    // A running thread finishes its row and fires its terminate event (which stores -1).
    if (t->Started()) t->WaitFor();
    t->Free();
}

void TDBGridSearchPanelControlVz::UpdateFoundInfoInThread() {
    FRecountPending = false;  // this count is the one asked for
    FreeSearchResultThread();
    TCustomDBGridVz* g = Grid();
    if (!g) return;
    if (FFindEditor->Text().isEmpty()) {
        UpdateFoundInfoNoThread();
        return;
    }
    if (!g->MemTableInt()) return;
    FSearchResultFinished = false;
    TSearchResultThread* t = New<TSearchResultThread>(g);
    t->OnTerminate = TNotifyEvent(this, &TDBGridSearchPanelControlVz::SearchResultThreadTerminate);
    t->OnUpdateHitCount = TNotifyEvent(this, &TDBGridSearchPanelControlVz::SearchResultThreadUpdateHitCount);
    FSearchResultThread = t;
    t->Start();
}

void TDBGridSearchPanelControlVz::UpdateFoundInfoNoThread() {
    TCustomDBGridVz* g = Grid();
    IMemTableVz* mt = g ? g->MemTableInt() : nullptr;
    if (!mt) return;
    int count = -1;
    if (!FFindEditor->Text().isEmpty()) {
        count = 0;
        const int rows = mt->InstantReadRowCount(), cols = g->VisibleColumns().Count();
        // a cell test's handler may free the grid, and this panel with it
        const TWeakRef<TDBGridSearchPanelControlVz> self(this);
        try {
            for (int r = 0; r < rows; ++r)
                for (int c = 0; c < cols; ++c) {
                    count += GetHitCountAt(r, c);
                    if (!self) return;
                }
        } catch (...) {
            if (!self) throw;
            // A failed cell test leaves no count: the box would show the last one as this text's.
            FoundCells = -1;
            RealignControls();
            g->Invalidate();
            throw;
        }
        // a table the handler freed or the grid left meanwhile counted only in part
        if (g->MemTableInt() != mt) count = -1;
    }
    FoundCells = count;
    RealignControls();
    g->Invalidate();
}

int TDBGridSearchPanelControlVz::GetHitCountAt(int Row, int Col) {
    TCustomDBGridVz* g = Grid();
    IMemTableVz* mt = g ? g->MemTableInt() : nullptr;
    if (!mt) return 0;
    const TColumnsVzList cols = g->VisibleColumns();
    if (Col < 0 || Col >= cols.Count()) return 0;
    bool accept = false;
    // The handler of the cell test may free the table. Called for every cell of a count: the
    // table's stack mark costs no allocation, where a weak reference would make a link per cell.
    auto* table = dynamic_cast<TDataSet*>(mt);
    std::optional<TDataSet::TAlive> tableAlive;
    if (table) tableAlive.emplace(table);
    auto leave = [&] {
        if (!tableAlive || *tableAlive) mt->InstantReadLeave();
    };
    mt->InstantReadEnter(Row);
    try {
        g->CheckCellHitSearchPanelData(cols.Items(Col), accept);
    } catch (...) {
        leave();
        throw;
    }
    leave();
    return accept ? 1 : 0;
}

void TDBGridSearchPanelControlVz::SearchResultThreadUpdateHitCount(TObject* Sender) {
    FoundCells = static_cast<TSearchResultThread*>(Sender)->FoundCells;
    RealignControls();
    FindButtons[gnfbSearchInfoBoxVz]->Invalidate();
}

void TDBGridSearchPanelControlVz::SearchResultThreadTerminate(TObject* Sender) {
    auto* t = static_cast<TSearchResultThread*>(Sender);
    FoundCells = t->FoundCells;
    if (const std::exception_ptr error = t->FatalException()) {
        // The count broke off on a failed cell test: the box shows no number (a partial one
        // published before would read as the final count) and the user learns why, unless the
        // count was being ended anyway.
        FoundCells = -1;
        FSearchResultFinished = false;
        RealignControls();
        FindButtons[gnfbSearchInfoBoxVz]->Invalidate();
        if (!t->Terminated()) {
            try {
                std::rethrow_exception(error);
            } catch (...) {
                Application->HandleException(this);
            }
        }
        return;
    }
    if (FoundCells < 0) return;
    FSearchResultFinished = true;
    RealignControls();
    FindButtons[gnfbSearchInfoBoxVz]->Invalidate();
}

String TDBGridSearchPanelControlVz::GetFoundInfoText() {
    if (FoundCells == -1) return String();
    const String n = QString::number(FoundCells);
    return FSearchResultFinished ? n : u"("_S + n + u")"_S;
}

int TDBGridSearchPanelControlVz::CalcFoundInfoWidth() {
    if (!HandleAllocated() || FoundCells == -1) return 0;
    TCanvas* c = GetScreenCanvasVz();
    c->Font()->Assign(Font());
    return c->TextWidth(QString::number(FoundCells)) + 2 * c->TextWidth(u"0"_S);
}

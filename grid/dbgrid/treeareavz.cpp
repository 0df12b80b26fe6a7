// The tree area of a data grid over an in-memory table viewed as a tree: the tree area object's
// painting, presses and expanding.
#include "grid/dbgrid/treeareavz.h"

#include "grid/axis/dbaxisgridvz.h"
#include "grid/base/buttonpaintvz.h"
#include "grid/core/bmlistvz.h"
#include "grid/memtable/memtablevz.h"
#include "platform/db/datasource.h"

#include <algorithm>

namespace {
constexpr int TreeStepVz = TDBGridTreeAreaVz::StepWidth;

// The element of the node's own step: with children a button (expanded 0.., collapsed 5..), else
// lines; at level 1 the siblings on both sides count, deeper only the following one.
int OwnTreeElementVz(int Level, bool HasChildren, bool Expanded, bool Next, bool Prior) {
    if (HasChildren) {
        const int base = Expanded ? 0 : 5;
        if (Level == 1) return base + (Next && Prior ? 0 : Prior ? 1 : Next ? 2 : 3);
        return base + (Next ? 0 : 1);
    }
    if (Level == 1) return Next && Prior ? 10 : Prior ? 11 : Next ? 12 : 14;
    return Next ? 10 : 11;
}
}  // namespace

TDBGridTreeAreaVz::TDBGridTreeAreaVz(std::unique_ptr<IDBGridTreeAreaHostVz> Host) : FHost(std::move(Host)) {}

TDBGridTreeAreaVz::~TDBGridTreeAreaVz() = default;

bool TDBGridTreeAreaVz::Active() const {
    IMemTableVz* mt = FHost->MemTable();
    return mt && mt->GetViewAsTreeList() && !FHost->GroupingWorks();
}

int TDBGridTreeAreaVz::AreaWidth() const {
    IMemTableVz* mt = FHost->MemTable();
    if (!mt || !mt->GetViewAsTreeList()) return 0;
    return TreeStepVz * std::max(0, mt->GetTreeNodeLevel());
}

TRect TDBGridTreeAreaVz::DrawCell(const TRect& ARect) const {
    if (!Active()) return ARect;
    TCustomDBAxisGridVz& g = FHost->Control();
    TCanvas* c = g.Canvas();
    const TColor brush = c->Brush()->Color(), pen = c->Pen()->Color();
    c->Brush()->SetColor(g.InternalColor());
    c->Pen()->SetColor(g.InternalColor());
    const int right = Draw(c, ARect, false, true);
    c->Brush()->SetColor(brush);
    c->Pen()->SetColor(pen);
    TRect rest = ARect;
    rest.Left = std::min(right, ARect.Right);
    return rest;
}

int TDBGridTreeAreaVz::Draw(TCanvas* C, const TRect& ARect, bool LinesOnly, bool WithRowLines) const {
    IMemTableVz* mt = FHost->MemTable();
    const int level = mt->GetTreeNodeLevel();
    if (level < 1) return ARect.Left;
    const bool showLines = FHost->ShowTreeLines();
    const int nextLevel = mt->GetNextRowTreeNodeLevel();
    // The last row of the view keeps the boundary line under it.
    const bool lastRow = FHost->GridBoundaries() && mt->GetInstantReadCurRow() == mt->InstantReadRowCount() - 1;
    const bool rowLines = FHost->RowLines() && WithRowLines && !lastRow;
    const int phase = (FHost->StdDefaultRowHeight() % 2 == 1 && FHost->Control().TopRow() % 2 == 1) ? 1 : 0;
    const TRect clip = ARect;
    auto fillStep = [&](const TRect& S, int StepLevel) {
        const TRect r{S.Left, S.Top, std::min(S.Right, clip.Right), S.Bottom};
        if (r.Left >= r.Right) return;
        C->FillRect(r);
        // The tree runs on into the next row: no row line under the steps it shares with it.
        if (rowLines && (StepLevel == 1 || nextLevel < 0 || StepLevel <= nextLevel))
            C->FillRect(TRect{r.Left, r.Bottom, r.Right, r.Bottom + 1});
    };
    auto drawClipped = [&](const TRect& S, int Kind) {
        if (S.Right > clip.Right) {
            // Narrower than the area: the element is drawn clipped to the cell.
            HDC dc = C->Handle();
            const int saved = dc->SaveDC();
            dc->IntersectClipRect(clip);
            FHost->DrawTreeElement(C, S, Kind, phase);
            dc->RestoreDC(saved);
        } else {
            FHost->DrawTreeElement(C, S, Kind, phase);
        }
    };
    auto element = [&](const TRect& S, int Kind) {
        if (S.Left >= clip.Right) return;
        drawClipped(S, Kind);
        // A line that runs on downward crosses the row line below the step.
        if (rowLines && (Kind == 0 || Kind == 2 || Kind == 5 || Kind == 7 || Kind == 10 || Kind == 12 || Kind == 13)) {
            const TRect strip{S.Left, S.Bottom, S.Right, S.Bottom + 1};
            C->FillRect(TRect{strip.Left, strip.Top, std::min(strip.Right, clip.Right), strip.Bottom});
            drawClipped(strip, 13);
        }
    };
    TRect step{ARect.Left, ARect.Top, ARect.Left + TreeStepVz, ARect.Bottom};
    for (int i = 1; i < level; ++i) {
        fillStep(step, i);
        if (showLines && mt->AncestorHasNextSibling(i)) element(step, 13);
        step.Left += TreeStepVz;
        step.Right += TreeStepVz;
    }
    fillStep(step, level);
    int kind = OwnTreeElementVz(level, mt->GetTreeNodeHasVisibleChildren(), mt->GetTreeNodeExpanded(),
                                mt->AncestorHasNextSibling(level), mt->AncestorHasPriorSibling(level));
    if (LinesOnly) kind = showLines && (kind == 0 || kind == 5 || kind == 10) ? 13 : -1;
    // Without tree lines a node with children shows its bare button and a leaf nothing.
    else if (!showLines) kind = kind < 5 ? 4 : kind < 10 ? 9 : -1;
    if (kind >= 0) element(step, kind);
    // With horizontal data lines the area ends in a vertical line along its last step's right edge,
    // from the step's bottom up to two pixels above its top.
    if (FHost->RowLines() && step.Right - 1 < clip.Right) {
        const TColor pen = C->Pen()->Color();
        C->Pen()->SetColor(FHost->DataHorzLineColor());
        C->MoveTo(step.Right - 1, step.Bottom);
        C->LineTo(step.Right - 1, step.Top - 2);
        C->Pen()->SetColor(pen);
    }
    return step.Right;
}

int TDBGridTreeAreaVz::AreaWidthOfRow(int DataRow) const {
    IDBGridTreeAreaHostVz& h = *FHost;
    if (!Active() || !h.Control().DataSetActive() || DataRow < 0 || DataRow >= h.InstantReadRecordCount()) return 0;
    const bool current = h.IsCurrentDataRow(DataRow);
    if (!current) h.InstantReadEnterRow(DataRow);
    int tree = 0;
    try {
        tree = AreaWidth();
    } catch (...) {
        if (!current) h.InstantReadLeaveRow();
        throw;
    }
    if (!current) h.InstantReadLeaveRow();
    return tree;
}

bool TDBGridTreeAreaVz::MouseDown(int X, int Y, bool CheckOnly) {
    IDBGridTreeAreaHostVz& h = *FHost;
    if (!Active() || !h.Control().DataSetActive()) return false;
    TCustomDBAxisGridVz& g = h.Control();
    const TGridCoord cell = g.MouseCoord(X, Y);
    const int dataRow = cell.Y - h.TopDataOffset();
    TColumnVz* first = h.FirstVisibleColumn();
    if (!first || dataRow < 0 || dataRow >= h.InstantReadRecordCount() || cell.X != h.DataColToGridCol(first->Index()))
        return false;
    TRect r = g.CellRect(cell.X, cell.Y);
    // In a record's panel the tree area starts the first column's cell, in the layout's reading.
    if (h.RowPanelMode()) {
        if (h.RowPanelColumnAt(X, Y, &r) != first) return false;
        X = h.RowPanelLayoutX(X);
    } else if (g.UseRightToLeftAlignment()) {
        // Read right to left the area starts at the cell's right end.
        X = r.Left + (r.Right - 1 - X);
    }
    TDataSet* ds = g.DataLink()->DataSet();
    const bool current = h.IsCurrentDataRow(dataRow);
    if (!current) h.InstantReadEnterRow(dataRow);
    int area = 0;
    bool expanded = false;
    TBookmark pressed;
    try {
        area = AreaWidth();
        expanded = h.MemTable()->GetTreeNodeExpanded();
        // The post below may move the rows (a record filtered out or sorted elsewhere): the node
        // pressed is found again by its record.
        if (!CheckOnly && ds->State() != dsBrowse) pressed = ds->GetBookmark();
    } catch (...) {
        if (!current) h.InstantReadLeaveRow();
        throw;
    }
    if (!current) h.InstantReadLeaveRow();
    if (X < r.Left || X >= r.Left + area) return false;
    if (CheckOnly) return true;
    // A handler run by the write or the post may free the grid (a window closed by it), this area
    // with it: the press ends there.
    const TWeakRef<TCustomDBAxisGridVz> alive(&g);
    g.DataLink()->UpdateRecord();
    if (!alive) return true;
    ds->CheckBrowseMode();
    if (!alive) return true;
    if (X < r.Left + area - TreeStepVz) return true;  // a line step only takes the click
    int row = dataRow;
    if (!pressed.empty()) {
        row = h.MemTable()->InstantReadIndexOfBookmark(pressed);
        if (row < 0) return true;  // the pressed node left the view with the post
        if (row != dataRow) expanded = RowExpanded(row);
    }
    SetRowExpanded(row, !expanded);
    return true;
}

void TDBGridTreeAreaVz::SetRowExpanded(int DataRow, bool Expanded) {
    IDBGridTreeAreaHostVz& h = *FHost;
    if (!Active() || !h.Control().DataSetActive()) return;
    TCustomDBAxisGridVz& g = h.Control();
    TDataSet* ds = g.DataLink()->DataSet();
    // The post below may move the rows (a record sorted elsewhere or filtered out): the row's node
    // is found again by its record.
    TBookmark node;
    if (ds->State() != dsBrowse && DataRow >= 0 && DataRow < h.InstantReadRecordCount()) {
        const bool current = h.IsCurrentDataRow(DataRow);
        if (!current) h.InstantReadEnterRow(DataRow);
        try {
            node = ds->GetBookmark();
        } catch (...) {
            if (!current) h.InstantReadLeaveRow();
            throw;
        }
        if (!current) h.InstantReadLeaveRow();
    }
    // A handler run by the write or the post may free the grid, this area with it.
    const TWeakRef<TCustomDBAxisGridVz> alive(&g);
    g.DataLink()->UpdateRecord();
    if (!alive) return;
    ds->CheckBrowseMode();
    if (!alive) return;
    if (!node.empty()) {
        DataRow = h.MemTable()->InstantReadIndexOfBookmark(node);
        if (DataRow < 0) return;  // the node left the view with the post
    }
    const int before = ds->RecNo();
    const int top = g.TopRow();
    // The move to the record left shown runs the table's scroll handlers, which may free the grid
    // (this area with it) or the table: the table gets its controls back and the grid is left alone.
    const TWeakRef<TDataSet> table(ds);
    ds->DisableControls();
    int moveTo = -1;
    try {
        moveTo = h.MemTable()->SetRowTreeNodeExpanded(DataRow, Expanded);
        if (moveTo > 0 && moveTo != before) ds->SetRecNo(moveTo);
        else if (ds->RecNo() != before && before <= ds->RecordCount()) ds->SetRecNo(before);
    } catch (...) {
        if (table) ds->EnableControls();
        throw;
    }
    if (table) ds->EnableControls();
    if (!alive) return;
    h.UpdateMemTableRowCount();
    const int newTop = std::max(h.TopDataOffset(), std::min(top, g.RowCount() - 1));
    if (newTop != g.TopRow()) g.SetTopRow(newTop);
    g.Invalidate();
    h.DataChanged();
}

bool TDBGridTreeAreaVz::RowExpanded(int DataRow) const {
    IDBGridTreeAreaHostVz& h = *FHost;
    if (!Active() || !h.Control().DataSetActive() || DataRow < 0 || DataRow >= h.InstantReadRecordCount()) return false;
    const bool current = h.IsCurrentDataRow(DataRow);
    if (!current) h.InstantReadEnterRow(DataRow);
    bool expanded = false;
    try {
        expanded = h.MemTable()->GetTreeNodeExpanded();
    } catch (...) {
        if (!current) h.InstantReadLeaveRow();
        throw;
    }
    if (!current) h.InstantReadLeaveRow();
    return expanded;
}

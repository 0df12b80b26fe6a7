// The tree area of a data grid over an in-memory table viewed as a tree: the tree area object's
// painting, presses and expanding, and the grid's members of the tree area forwarding to it.
#include "grid/dbgrid/treeareavz.h"

#include "grid/dbgrid/dbgridvz.h"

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

TDBGridTreeAreaVz::TDBGridTreeAreaVz(TCustomDBGridVz& Grid) : FGrid(Grid) {}

bool TDBGridTreeAreaVz::Active() const {
    return FGrid.MemTableInt() && FGrid.MemTableInt()->GetViewAsTreeList() && !FGrid.GroupingWorks();
}

int TDBGridTreeAreaVz::AreaWidth() const {
    IMemTableVz* mt = FGrid.MemTableInt();
    if (!mt || !mt->GetViewAsTreeList()) return 0;
    return TreeStepVz * std::max(0, mt->GetTreeNodeLevel());
}

TRect TDBGridTreeAreaVz::DrawCell(const TRect& ARect) const {
    if (!Active()) return ARect;
    TCanvas* c = FGrid.Canvas();
    const TColor brush = c->Brush()->Color(), pen = c->Pen()->Color();
    c->Brush()->SetColor(FGrid.Color());
    c->Pen()->SetColor(FGrid.Color());
    const int right = Draw(c, ARect, false, true);
    c->Brush()->SetColor(brush);
    c->Pen()->SetColor(pen);
    TRect rest = ARect;
    rest.Left = std::min(right, ARect.Right);
    return rest;
}

int TDBGridTreeAreaVz::Draw(TCanvas* C, const TRect& ARect, bool LinesOnly, bool WithRowLines) const {
    IMemTableVz* mt = FGrid.MemTableInt();
    const int level = mt->GetTreeNodeLevel();
    if (level < 1) return ARect.Left;
    const bool showLines = true;
    const int nextLevel = mt->GetNextRowTreeNodeLevel();
    const bool rowLines = FGrid.Options().Contains(dgRowLines) && WithRowLines;
    const int phase = (FGrid.FStdDefaultRowHeight % 2 == 1 && FGrid.TopRow() % 2 == 1) ? 1 : 0;
    const TRect clip = ARect;
    auto fillStep = [&](const TRect& S, int StepLevel) {
        const TRect r{S.Left, S.Top, std::min(S.Right, clip.Right), S.Bottom};
        if (r.Left >= r.Right) return;
        C->FillRect(r);
        // The tree runs on into the next row: no row line under the steps it shares with it.
        if (rowLines && (StepLevel == 1 || nextLevel < 0 || StepLevel <= nextLevel))
            C->FillRect(TRect{r.Left, r.Bottom, r.Right, r.Bottom + 1});
    };
    auto element = [&](const TRect& S, int Kind) {
        if (S.Left >= clip.Right) return;
        if (S.Right > clip.Right) {
            // Narrower than the area: the element is drawn clipped to the cell.
            HDC dc = C->Handle();
            const int saved = dc->SaveDC();
            dc->IntersectClipRect(clip);
            DrawTreeElementVz(C, S, Kind, tvgsClassicVz, true, false, 1.0, 1.0, phase);
            dc->RestoreDC(saved);
        } else {
            DrawTreeElementVz(C, S, Kind, tvgsClassicVz, true, false, 1.0, 1.0, phase);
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
    if (LinesOnly) kind = (kind == 0 || kind == 5 || kind == 10) ? 13 : -1;
    if (kind >= 0) element(step, kind);
    return step.Right;
}

int TDBGridTreeAreaVz::AreaWidthOfRow(int DataRow) const {
    TCustomDBGridVz& g = FGrid;
    if (!Active() || !g.DataSetActive() || DataRow < 0 || DataRow >= g.InstantReadRecordCount()) return 0;
    const bool current = g.IsCurrentDataRow(DataRow);
    if (!current) g.InstantReadEnterRow(DataRow);
    int tree = 0;
    try {
        tree = AreaWidth();
    } catch (...) {
        if (!current) g.InstantReadLeaveRow();
        throw;
    }
    if (!current) g.InstantReadLeaveRow();
    return tree;
}

bool TDBGridTreeAreaVz::MouseDown(int X, int Y, bool CheckOnly) {
    TCustomDBGridVz& g = FGrid;
    if (!Active() || !g.DataSetActive()) return false;
    const TGridCoord cell = g.MouseCoord(X, Y);
    const int dataRow = cell.Y - g.TopDataOffset();
    TColumnVz* first = g.FirstVisibleColumn();
    if (!first || dataRow < 0 || dataRow >= g.InstantReadRecordCount() || cell.X != g.DataColToGridCol(first->Index()))
        return false;
    TRect r = g.CellRect(cell.X, cell.Y);
    // In a record's panel the tree area starts the first column's cell, in the layout's reading.
    if (g.RowPanelMode()) {
        if (g.RowPanels()->RowPanelColumnAt(X, Y, &r) != first) return false;
        X = g.RowPanels()->RowPanelLayoutX(X);
    }
    const bool current = g.IsCurrentDataRow(dataRow);
    if (!current) g.InstantReadEnterRow(dataRow);
    int area = 0;
    bool expanded = false;
    try {
        area = AreaWidth();
        expanded = g.MemTableInt()->GetTreeNodeExpanded();
    } catch (...) {
        if (!current) g.InstantReadLeaveRow();
        throw;
    }
    if (!current) g.InstantReadLeaveRow();
    if (X < r.Left || X >= r.Left + area) return false;
    if (CheckOnly) return true;
    TDataSet* ds = g.DataLink()->DataSet();
    g.DataLink()->UpdateRecord();
    ds->CheckBrowseMode();
    if (X < r.Left + area - TreeStepVz) return true;  // a line step only takes the click
    SetRowExpanded(dataRow, !expanded);
    return true;
}

void TDBGridTreeAreaVz::SetRowExpanded(int DataRow, bool Expanded) {
    TCustomDBGridVz& g = FGrid;
    if (!Active() || !g.DataSetActive()) return;
    TDataSet* ds = g.DataLink()->DataSet();
    g.DataLink()->UpdateRecord();
    ds->CheckBrowseMode();
    const int before = ds->RecNo();
    const int top = g.TopRow();
    ds->DisableControls();
    int moveTo = -1;
    try {
        moveTo = g.MemTableInt()->SetRowTreeNodeExpanded(DataRow, Expanded);
        if (moveTo > 0 && moveTo != before) ds->SetRecNo(moveTo);
        else if (ds->RecNo() != before && before <= ds->RecordCount()) ds->SetRecNo(before);
    } catch (...) {
        ds->EnableControls();
        throw;
    }
    ds->EnableControls();
    g.UpdateMemTableRowCount();
    const int newTop = std::max(g.TopDataOffset(), std::min(top, g.RowCount() - 1));
    if (newTop != g.TopRow()) g.SetTopRow(newTop);
    g.Invalidate();
    g.DataLinkDataChanged();
}

bool TDBGridTreeAreaVz::RowExpanded(int DataRow) const {
    TCustomDBGridVz& g = FGrid;
    if (!Active() || !g.DataSetActive() || DataRow < 0 || DataRow >= g.InstantReadRecordCount()) return false;
    const bool current = g.IsCurrentDataRow(DataRow);
    if (!current) g.InstantReadEnterRow(DataRow);
    bool expanded = false;
    try {
        expanded = g.MemTableInt()->GetTreeNodeExpanded();
    } catch (...) {
        if (!current) g.InstantReadLeaveRow();
        throw;
    }
    if (!current) g.InstantReadLeaveRow();
    return expanded;
}

// ---- the grid's members of the tree area ----------------------------------------------------------

bool TCustomDBGridVz::TreeViewMode() const { return FTreeArea->Active(); }
int TCustomDBGridVz::GetCellTreeElmentsAreaWidth() { return FTreeArea->AreaWidth(); }
int TCustomDBGridVz::TreeAreaWidthOfRow(int DataRow) { return FTreeArea->AreaWidthOfRow(DataRow); }
TRect TCustomDBGridVz::DrawCellTreeArea(const TRect& ARect, TGridDrawState) { return FTreeArea->DrawCell(ARect); }

int TCustomDBGridVz::DrawTreeArea(TCanvas* C, const TRect& ARect, bool LinesOnly, bool WithRowLines) {
    return FTreeArea->Draw(C, ARect, LinesOnly, WithRowLines);
}

bool TCustomDBGridVz::CellTreeElementMouseDown(int X, int Y, bool CheckOnly) {
    return FTreeArea->MouseDown(X, Y, CheckOnly);
}

int TCustomDBGridVz::CellPlaceBoxLeftMargin(int ACol, int ARow) {
    TColumnVz* first = FirstVisibleColumn();
    if (!first || ACol != DataColToGridCol(first->Index()) || RowPanelMode()) return 0;
    const int dataRow = ARow - TopDataOffset();
    int margin = RowDetail()->RowDetailPanelSignWidth();
    if (GroupDataNodeOfRow(dataRow)) margin += ExtraFirstColumnWidth();
    return margin + TreeAreaWidthOfRow(dataRow);
}

void TCustomDBGridVz::CenterCurRowInView() {
    if (!MemTableInt()) return;
    SetTopRow(std::max(TopDataOffset(), Row() - VisibleDataRowCount() / 2));
}

// ---- moving records ----------------------------------------------------------------------------

bool TCustomDBGridVz::MoveDataRows(TBMListVz* BookmarkList, int DataRow, int TreeLevel, bool CheckOnly) {
    // The table's rows are its view's records; a data link's rows are its buffer's.
    int toRecNo = DataRow + 1;
    if (!MemTableInt() && DataSetActive())
        toRecNo = DataLink()->DataSet()->RecNo() - DataLink()->ActiveRecord() + DataRow;
    if (OnMoveRecords) return OnMoveRecords(this, BookmarkList, toRecNo, TreeLevel, CheckOnly);
    return DefaultMoveDataRows(BookmarkList, toRecNo, TreeLevel, CheckOnly);
}

bool TCustomDBGridVz::DefaultMoveDataRows(TBMListVz* BookmarkList, int ToRecNo, int TreeLevel, bool CheckOnly) {
    if (MemTableInt() && DataSetActive()) return MemTableInt()->MoveRecords(BookmarkList, ToRecNo, TreeLevel, CheckOnly);
    // No dataset handler of this system moves records of other datasets.
    return false;
}

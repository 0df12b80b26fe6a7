// The grid's side of its tree area: the host it gives the tree area object, its members of the tree
// area that forward to that object, and moving records through the application's event or the
// in-memory table.
#include "grid/dbgrid/dbgridvz.h"
#include "grid/base/buttonpaintvz.h"
#include "grid/dbgrid/detailpanelvz.h"
#include "grid/dbgrid/groupsgridvz.h"
#include "grid/dbgrid/rowpanelvz.h"
#include "grid/dbgrid/rowsgridvz.h"
#include "grid/dbgrid/treeareavz.h"
#include "grid/dbmodel/grouptreevz.h"
#include "grid/memtable/memtablevz.h"
#include "platform/db/datasource.h"

#include <algorithm>

// ---- the host the grid gives its tree area -------------------------------------------------------

IDBGridTreeAreaHostVz::~IDBGridTreeAreaHostVz() = default;

class TDBGridTreeAreaHostVz final : public TDBGridRowPanelPointAnswersVz<IDBGridTreeAreaHostVz> {
public:
    explicit TDBGridTreeAreaHostVz(TCustomDBGridVz& Grid) : TDBGridRowPanelPointAnswersVz(Grid) {}
    ~TDBGridTreeAreaHostVz() override;

    IMemTableVz* MemTable() override { return G.MemTableInt(); }
    bool GroupingWorks() override { return G.GroupingWorks(); }
    bool RowLines() override { return G.Options().Contains(dgRowLines); }
    bool GridBoundaries() override { return G.GridLineParams() && G.GridLineParams()->GridBoundaries(); }
    TColor DataHorzLineColor() override { return G.GridLineColors()->GetDataHorzColor(); }
    bool ShowTreeLines() override { return G.TreeViewParams()->ShowTreeLines(); }
    void DrawTreeElement(TCanvas* C, const TRect& ARect, int Kind, int DotPhase) override {
        G.DrawTreeElementMirrored(C, ARect, Kind, tvgsClassicVz, DotPhase);
    }
    int StdDefaultRowHeight() override { return G.StdDataRowHeight(); }
    int DataColToGridCol(int DataCol) override { return G.DataColToGridCol(DataCol); }
    bool IsCurrentDataRow(int DataRow) override { return G.IsCurrentDataRow(DataRow); }
    void UpdateMemTableRowCount() override { G.UpdateMemTableRowCount(); }
    void DataChanged() override { G.DataLinkDataChanged(); }
};

// Out of line: the class's vtable has its home in this library.
TDBGridTreeAreaHostVz::~TDBGridTreeAreaHostVz() = default;

std::unique_ptr<IDBGridTreeAreaHostVz> NewDBGridTreeAreaHostVz(TCustomDBGridVz& Grid) {
    return std::make_unique<TDBGridTreeAreaHostVz>(Grid);
}

// ---- the grid's members of the tree area ----------------------------------------------------------

int TCustomDBGridVz::GetCellTreeElmentsAreaWidth() { return FTreeArea->AreaWidth(); }
TRect TCustomDBGridVz::DrawCellTreeArea(const TRect& ARect, TGridDrawState) { return FTreeArea->DrawCell(ARect); }

int TCustomDBGridVz::DrawTreeArea(TCanvas* C, const TRect& ARect, bool LinesOnly, bool WithRowLines) {
    return FTreeArea->Draw(C, ARect, LinesOnly, WithRowLines);
}

void TCustomDBGridVz::DrawTreeElementMirrored(TCanvas* C, const TRect& ARect, int Kind,
                                              TTreeViewGlyphStyleVz GlyphStyle, int DotPhase) {
    HDC dc = C->Handle();
    if (!UseRightToLeftAlignment() || !dc || dc->Mirrored()) {
        DrawTreeElementVz(C, ARect, Kind, GlyphStyle, true, false, 1.0, 1.0, DotPhase);
        return;
    }
    const int w = ClientWidth();
    const TRect mirrored{w - ARect.Right, ARect.Top, w - ARect.Left, ARect.Bottom};
    const unsigned layout = dc->SetLayout(dc->Layout() | LAYOUT_RTL);
    try {
        DrawTreeElementVz(C, mirrored, Kind, GlyphStyle, true, false, 1.0, 1.0, DotPhase);
    } catch (...) {
        dc->SetLayout(layout);
        throw;
    }
    dc->SetLayout(layout);
}

bool TCustomDBGridVz::CellTreeElementMouseDown(int X, int Y, bool CheckOnly) {
    return FTreeArea->MouseDown(X, Y, CheckOnly);
}

int TCustomDBGridVz::CellPlaceBoxLeftMargin(int ACol, int ARow) {
    TColumnVz* first = FirstVisibleColumn();
    if (!first || ACol != DataColToGridCol(first->Index()) || RowPanelMode()) return 0;
    const int dataRow = ARow - TopDataOffset();
    int margin = FRowDetail->RowDetailPanelSignWidth();
    if (GroupDataNodeOfRow(dataRow)) margin += ExtraFirstColumnWidth();
    return margin + FTreeArea->AreaWidthOfRow(dataRow);
}

void TCustomDBGridVz::CenterCurRowInView() {
    if (!MemTableInt()) return;
    SetTopRow(std::max(TopDataOffset(), Row() - VisibleDataRowCount() / 2));
}

// ---- moving records ----------------------------------------------------------------------------

bool TCustomDBGridVz::MoveDataRows(TBMListVz* BookmarkList, int DataRow, int TreeLevel, bool CheckOnly) {
    // The table's rows are its view's records; a data link's rows are its buffer's; grouped, the
    // rows are the group tree's, where a group or footer row stands for no record.
    int toRecNo = DataRow + 1;
    if (GroupingWorks()) {
        TGroupDataTreeNodeVz* node = GroupDataNodeOfRow(DataRow);
        if (!node || node->NodeType() != dntDataSetRecordVz) return false;
        toRecNo = node->DataSetRecordViewNo() + 1;
    } else if (!MemTableInt() && DataSetActive()) {
        toRecNo = DataLink()->DataSet()->RecNo() - DataLink()->ActiveRecord() + DataRow;
    }
    if (OnMoveRecords) return OnMoveRecords(this, BookmarkList, toRecNo, TreeLevel, CheckOnly);
    return DefaultMoveDataRows(BookmarkList, toRecNo, TreeLevel, CheckOnly);
}

bool TCustomDBGridVz::DefaultMoveDataRows(TBMListVz* BookmarkList, int ToRecNo, int TreeLevel, bool CheckOnly) {
    if (MemTableInt() && DataSetActive()) {
        // A flat table shown in a sort order puts every record where its values say: a record
        // dropped elsewhere would stay where it is, so no place is offered and nothing is said
        // to have moved.
        auto* table = dynamic_cast<TCustomMemTableVz*>(DataLink()->DataSet());
        if (table && !table->SortOrder().isEmpty() && !FTreeArea->Active()) return false;
        const bool moved = MemTableInt()->MoveRecords(BookmarkList, ToRecNo, TreeLevel, CheckOnly);
        // The group tree numbers its records by their places in the table's view, which the move
        // has changed: the groups are read again, so that every record row shows its own record.
        if (!CheckOnly && GroupingWorks()) {
            // The footers are summed with the application's handlers, which may free the grid.
            const TGridGroupDataTreeVz::TAliveVz alive(DataGrouping()->GroupDataTree());
            DataGrouping()->GroupDataTree()->RebuildDataTreeEx(MemTableInt());
            if (!alive) return moved;
            DataLinkDataChanged();
        }
        return moved;
    }
    // No dataset handler of this system moves records of other datasets.
    return false;
}

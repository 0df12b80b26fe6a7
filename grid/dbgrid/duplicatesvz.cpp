// The grid's side of its hidden repeated values (duplicatesvz.h): the host the feature sees the
// grid through, and the grid's members that forward to it.
#include "grid/dbgrid/duplicatesvz.h"

#include "grid/dbgrid/dbgridvz.h"
#include "grid/dbmodel/grouptreevz.h"

#include "grid/core/valueutilsvz.h"

// Answers the duplicates feature's questions straight from the live grid, keeping no state beyond
// a reference to it. A comparison draws on two members: CellText produces a neighbouring row's
// text through the column's own parameter calls, and CompareByHandler lets the column's handler
// decide equality. Both can run application code, so each holds an alive mark and tests it before
// touching the grid again.
class TDBGridDuplicatesHostVz final : public IDBGridDuplicatesHostVz {
public:
    explicit TDBGridDuplicatesHostVz(TCustomDBGridVz& Grid) : G(Grid) {}
    ~TDBGridDuplicatesHostVz() override;

    int ColumnCount() override { return G.Columns()->Count(); }
    bool ColumnHidesDuplicates(int DataCol) override { return G.Columns()->Items(DataCol)->HideDuplicates(); }
    String CellText(int DataCol, int DataRow) override {
        TColumnVz* column = G.Columns()->Items(DataCol);
        String text;
        // The column's handler may free the grid, which leaves the read it entered as it goes.
        const TDBGridDuplicatesVz::TAliveVz alive(*G.FDuplicates);
        // Moves the read to DataRow until InstantReadLeaveRow; each path that leaves the grid
        // alive must make that matching call.
        G.InstantReadEnterRow(DataRow);
        try {
            TColCellParamsVz p;
            column->FillColCellParams(&p);
            // The parameters take grid coordinates, so the data column and row are converted
            // first.
            p.FCol = G.DataColToGridCol(DataCol);
            p.FRow = G.DataRowToGridRow(DataRow);
            column->GetColCellParams(false, &p);
            if (!alive) return String();
            text = p.FText;
        } catch (...) {
            // A handler may free the grid and then throw, so the row is left only while the grid
            // exists.
            if (alive) G.InstantReadLeaveRow();
            throw;
        }
        G.InstantReadLeaveRow();
        return text;
    }
    bool CompareByHandler(int DataCol, const String& A, const String& B, bool& Same) override {
        TColumnVz* column = G.Columns()->Items(DataCol);
        if (!column->OnGetHideDuplicatesValue) return false;
        Variant mine(A), theirs(B);
        // The handler may free the grid, the column with it: the values are then not the same.
        const TDBGridDuplicatesVz::TAliveVz alive(*G.FDuplicates);
        // Set before the handler runs, so both early returns report different values.
        Same = false;
        // The handler works on the Variant itself: if it turns "10:15" and "10:40" both into 10,
        // the cells count as equal.
        column->OnGetHideDuplicatesValue(&G, column, mine);
        if (!alive) return true;
        column->OnGetHideDuplicatesValue(&G, column, theirs);
        if (!alive) return true;
        Same = VarEqualsVz(mine, theirs);
        return true;
    }

    int TopRow() override { return G.TopRow(); }
    int RowCount() override { return G.RowCount(); }
    int DataRowToGridRow(int DataRow) override { return G.DataRowToGridRow(DataRow); }
    int InstantReadRecordCount() override { return G.InstantReadRecordCount(); }
    bool RowsShowRecords(int DataRow, int OtherDataRow) override {
        if (!G.GroupingWorks()) return true;
        // A row without a node counts as showing no record, so it is not compared.
        TGroupDataTreeNodeVz* own = G.GroupDataNodeOfRow(DataRow);
        TGroupDataTreeNodeVz* node = G.GroupDataNodeOfRow(OtherDataRow);
        return own && node && own->NodeType() == dntDataSetRecordVz && node->NodeType() == dntDataSetRecordVz;
    }
    void RepaintRow(int ARow) override { G.RepaintRow(ARow); }

    bool RowLines() override { return G.Options().Contains(dgRowLines); }
    TCanvas* Canvas() override { return G.Canvas(); }

private:
    TCustomDBGridVz& G;
};

TDBGridDuplicatesHostVz::~TDBGridDuplicatesHostVz() = default;

std::unique_ptr<IDBGridDuplicatesHostVz> NewDBGridDuplicatesHostVz(TCustomDBGridVz& Grid) {
    return std::make_unique<TDBGridDuplicatesHostVz>(Grid);
}

bool TCustomDBGridVz::CheckColumnDuplicateValues(TColumnVz* Column, int DataRow, bool CheckPrevRow,
                                                 const String& Text) {
    // The column's index serves as the data column, matching the Items(DataCol) lookups in the
    // host.
    return FDuplicates->CheckColumnDuplicateValues(Column->Index(), DataRow, CheckPrevRow, Text);
}

bool TCustomDBGridVz::HasHideDuplicatesColumns() const { return FDuplicates->HasHideDuplicatesColumns(); }

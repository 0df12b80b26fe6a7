// Hidden repeated values: a cell of a column with HideDuplicates shows nothing when the record
// above it on screen shows the same value, and a run of equal values reads as one cell showing the
// value once at its top (the row lines inside the run take the cell's colour). The first row on
// screen always shows its value.
#include "grid/dbgrid/dbgridvz.h"
#include "grid/dbmodel/grouptreevz.h"

#include "grid/core/valueutilsvz.h"

bool TCustomDBGridVz::CheckColumnDuplicateValues(TColumnVz* Column, int DataRow, bool CheckPrevRow,
                                                 const String& Text) {
    const int other = CheckPrevRow ? DataRow - 1 : DataRow + 1;
    if (CheckPrevRow ? DataRowToGridRow(DataRow) <= TopRow() : other >= InstantReadRecordCount()) return false;
    if (other < 0) return false;
    if (GroupingWorks()) {
        // Group rows and group footers are never compared, nor is a record with one of them.
        TGroupDataTreeNodeVz* own = GroupDataNodeOfRow(DataRow);
        TGroupDataTreeNodeVz* node = GroupDataNodeOfRow(other);
        if (!own || !node || own->NodeType() != dntDataSetRecordVz || node->NodeType() != dntDataSetRecordVz)
            return false;
    }
    // The neighbour's text is made as a cell's is.
    String otherText;
    InstantReadEnterRow(other);
    try {
        TColCellParamsVz p;
        Column->FillColCellParams(&p);
        p.FCol = DataColToGridCol(Column->Index());
        p.FRow = DataRowToGridRow(other);
        Column->GetColCellParams(false, &p);
        otherText = p.FText;
    } catch (...) {
        InstantReadLeaveRow();
        throw;
    }
    InstantReadLeaveRow();
    if (!Column->OnGetHideDuplicatesValue) return otherText == Text;
    Variant mine(Text), theirs(otherText);
    Column->OnGetHideDuplicatesValue(this, Column, mine);
    Column->OnGetHideDuplicatesValue(this, Column, theirs);
    return VarEqualsVz(mine, theirs);
}

bool TCustomDBGridVz::HideDuplicateValue(TColumnVz* Column, int DataRow, TColCellParamsVz& Params) {
    if (!Column->HideDuplicates() || Params.FBlankCell) return false;
    const String text = Params.FText;
    const bool nextSame = CheckColumnDuplicateValues(Column, DataRow, false, text);
    if (CheckColumnDuplicateValues(Column, DataRow, true, text)) {
        Params.FText = String();
        Params.FImageIndex = -1;
    }
    return nextSame;
}

void TCustomDBGridVz::DrawDuplicateRowLine(const TRect& ARect, TColor Color) {
    if (!FOptions.Contains(dgRowLines)) return;
    TCanvas* c = Canvas();
    c->Pen()->SetColor(Color);
    c->Pen()->SetStyle(psSolid);
    c->MoveTo(ARect.Left, ARect.Bottom);
    c->LineTo(ARect.Right, ARect.Bottom);
}

bool TCustomDBGridVz::HasHideDuplicatesColumns() const {
    for (int i = 0; i < Columns()->Count(); ++i)
        if (Columns()->Items(i)->HideDuplicates()) return true;
    return false;
}

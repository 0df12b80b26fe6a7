/*
 * Answers the title tree's questions from the grid's live columns, by column index, and maps
 * between columns and tree nodes. Build hands this object to the tree, which reads the grid
 * through the MultiTitle overrides. ShownLeaf and LeafTop go from a column to its node, ColumnOf
 * from a node back to its column.
 */
#include "grid/dbgrid/titleshostvz.h"

#include "grid/dbgrid/dbgridfiltervz.h"
#include "grid/dbgrid/dbgridvz.h"
#include "grid/dbgrid/gridsizesvz.h"

TDBGridTitlesHostVz::TDBGridTitlesHostVz(TCustomDBGridVz* AGrid)
    : FGrid(AGrid), FTree(NewOwned<TDBGridMultiTitleTreeListVz>()) {}

TDBGridMultiTitleNodeVz* TDBGridTitlesHostVz::ShownLeaf(int DataCol) const {
    return FGrid->UseMultiTitle() ? FTree->Leaf(DataCol) : nullptr;
}

int TDBGridTitlesHostVz::LeafTop(int DataCol, int CellTop) const {
    const TDBGridMultiTitleNodeVz* leaf = ShownLeaf(DataCol);
    if (!leaf) return CellTop;
    // Starts at the parent, so the leaf's own height stays out, and stops before the root: a cell
    // top of 10 under super-titles 20 and 18 high gives 48.
    for (const TDBGridMultiTitleNodeVz* n = leaf->ParentNode(); n && n->NodeType != gmtnRootVz; n = n->ParentNode())
        CellTop += n->Height;
    return CellTop;
}

int TDBGridTitlesHostVz::MultiTitleColumnCount() { return FGrid->Columns()->Count(); }

// Index is not checked here; ColumnOf tests the range before calling.
TColumnVz* TDBGridTitlesHostVz::MultiTitleColumn(int Index) const { return FGrid->Columns()->Items(Index); }

TColumnVz* TDBGridTitlesHostVz::ColumnOf(const TDBGridMultiTitleNodeVz* Node) const {
    const int i = Node ? Node->ColumnIndex : -1;
    // The node keeps its index from the build: index 4 with three columns left gives nil.
    return i >= 0 && i < FGrid->Columns()->Count() ? MultiTitleColumn(i) : nullptr;
}

String TDBGridTitlesHostVz::MultiTitleCaption(int Index) { return MultiTitleColumn(Index)->Title()->Caption(); }

bool TDBGridTitlesHostVz::MultiTitleColumnVisible(int Index) { return MultiTitleColumn(Index)->Visible(); }

int TDBGridTitlesHostVz::MultiTitleColumnWidth(int Index) { return MultiTitleColumn(Index)->FullWidth(); }

bool TDBGridTitlesHostVz::MultiTitleSorted(int Index) {
    return MultiTitleColumn(Index)->Title()->SortMarker() != smNoneVz;
}

int TDBGridTitlesHostVz::MultiTitleFilterButtonWidth(int Index) {
    TSTDBGridVzFilter* f = FGrid->STFilter();
    // Only buttons that are always drawn reserve width.
    if (!f || f->FilterButtonDrawTime() != fbdtAlwaysVz) return 0;
    return MultiTitleColumn(Index)->Title()->GetFilterButtonAreaWidth();
}

bool TDBGridTitlesHostVz::MultiTitleColLines() { return FGrid->Options().Contains(dgColLines); }

bool TDBGridTitlesHostVz::MultiTitleVertLines() { return FGrid->TitleParams()->VertLines(); }

int TDBGridTitlesHostVz::MultiTitleRowHeight() {
    // Without title rows, row 0 would not be a title, so the height comes from FSizes.
    return FGrid->RowCount() > 0 && FGrid->TitleRowCount() > 0 ? FGrid->RowHeights(0) : FGrid->FSizes->TitleRowHeight();
}

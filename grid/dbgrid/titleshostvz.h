// The data grid's multi-level titles, an object the grid owns: the title tree with the leaf of
// each column (grid/dbmodel/titlesvz.h), built again from the columns on every relayout while the
// grid shows multi-level titles, and what the tree sees of the grid while it is built: the
// columns' captions, widths and sort markers and the title row's lines and height.
#pragma once

#include "grid/dbmodel/titlesvz.h"

class TColumnVz;
class TCustomDBGridVz;

class TDBGridTitlesHostVz : public IMultiTitleGridVz {
public:
    explicit TDBGridTitlesHostVz(TCustomDBGridVz* AGrid);
    virtual ~TDBGridTitlesHostVz() = default;
    TDBGridTitlesHostVz(const TDBGridTitlesHostVz&) = delete;
    TDBGridTitlesHostVz& operator=(const TDBGridTitlesHostVz&) = delete;

    // The grid's title tree (HeadTree) and the leaf of each column (LeafFieldArr).
    TDBGridMultiTitleTreeListVz* Tree() const { return FTree.get(); }
    // Builds the tree from the grid's columns, or empties it (single-level titles).
    void Build() { FTree->CreateFieldTree(this); }
    void Clear() { FTree->ClearFieldTree(); }
    // The leaf of a column while the grid shows multi-level titles; nil otherwise, and outside
    // the columns.
    TDBGridMultiTitleNodeVz* ShownLeaf(int DataCol) const;
    // Where the leaf's own part of a column's title cell begins, under its super-titles (the
    // cell's top without multi-level titles).
    int LeafTop(int DataCol, int CellTop) const;
    // The column a leaf stands for; nil for a super-title and for a column gone since the build.
    TColumnVz* ColumnOf(const TDBGridMultiTitleNodeVz* Node) const;

    int MultiTitleColumnCount() override;
    String MultiTitleCaption(int Index) override;
    bool MultiTitleColumnVisible(int Index) override;
    int MultiTitleColumnWidth(int Index) override;
    bool MultiTitleSorted(int Index) override;
    int MultiTitleFilterButtonWidth(int Index) override;
    bool MultiTitleColLines() override;
    bool MultiTitleVertLines() override;
    int MultiTitleRowHeight() override;

private:
    TColumnVz* MultiTitleColumn(int Index) const;
    TCustomDBGridVz* FGrid;  // owner
    TOwned<TDBGridMultiTitleTreeListVz> FTree;
};

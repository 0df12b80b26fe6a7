// The tree of multi-level titles. A column caption "A|B|x" puts the column's leaf "x" under the
// super-title "B", itself under "A"; neighbouring columns whose captions begin with the same words
// share those super-titles. The grid builds the tree from its columns on every relayout while it
// uses multi-level titles, measures the title row from it and paints the titles from it.
#pragma once

#include "grid/memtable/treelistvz.h"

#include <vector>

// What the title tree asks of its grid: the columns in their order and the title row's lines and
// height. The data grid answers it; a test answers it without a window.
class IMultiTitleGridVz {
public:
    virtual int MultiTitleColumnCount() = 0;
    virtual String MultiTitleCaption(int Index) = 0;
    virtual bool MultiTitleColumnVisible(int Index) = 0;
    // The column's width with what it shows beside its cells.
    virtual int MultiTitleColumnWidth(int Index) = 0;
    // The column shows a sort marker in its title.
    virtual bool MultiTitleSorted(int Index) = 0;
    // The room the column's title keeps for a filter button it always shows (0 when none).
    virtual int MultiTitleFilterButtonWidth(int Index) = 0;
    // Lines between the data cells (dgColLines) and between the title cells.
    virtual bool MultiTitleColLines() = 0;
    virtual bool MultiTitleVertLines() = 0;
    // The height of the whole title row.
    virtual int MultiTitleRowHeight() = 0;

protected:
    virtual ~IMultiTitleGridVz();
};

enum TDBGridMultiTitleNodeTypeVz { gmtnSuperTitleVz, gmtnColumnTitleVz, gmtnRootVz };

class TDBGridMultiTitleNodeVz : public TBaseTreeNodeVz {
    SDELKA_CLASS(TDBGridMultiTitleNodeVz, TBaseTreeNodeVz)
public:
    ~TDBGridMultiTitleNodeVz() override;
    TDBGridMultiTitleNodeVz() = default;

    int Width = 0;
    int Height = 0;
    TDBGridMultiTitleNodeTypeVz NodeType = gmtnSuperTitleVz;
    // The index of the column a leaf stands for when the tree was built (-1 for a super-title).
    int ColumnIndex = -1;
    // Room on the right of the text (sort marker, filter button).
    int Indent = 0;
    int VLineWidth = 0;
    bool Drawn = false;

    TDBGridMultiTitleNodeVz* FirstChild() const;
    // The next child of the parent, the first one after the last.
    TDBGridMultiTitleNodeVz* NextSibling() const;
    TDBGridMultiTitleNodeVz* ParentNode() const { return static_cast<TDBGridMultiTitleNodeVz*>(Parent()); }
    TDBGridMultiTitleNodeVz* Child(int Index) const { return static_cast<TDBGridMultiTitleNodeVz*>(Item(Index)); }
};

class TDBGridMultiTitleTreeListVz : public TTreeListVz {
    SDELKA_CLASS(TDBGridMultiTitleTreeListVz, TTreeListVz)
protected:
    TDBGridMultiTitleTreeListVz() : TTreeListVz(TDBGridMultiTitleNodeVz::StaticClass()) {}
    ~TDBGridMultiTitleTreeListVz() override = default;

public:
    void AfterConstruction() override;
    TDBGridMultiTitleNodeVz* Root() const { return static_cast<TDBGridMultiTitleNodeVz*>(TTreeListVz::Root()); }

    TDBGridMultiTitleNodeVz* CreateChild(const String& Text, int Height, int Width);
    TDBGridMultiTitleNodeVz* Add(TDBGridMultiTitleNodeVz* After, const String& Text, int Width, int Height);
    TDBGridMultiTitleNodeVz* AddChild(TDBGridMultiTitleNodeVz* Node, const String& Text, TNodeAttachModeVz Mode,
                                      int Width, int Height);
    int GetDepth(TDBGridMultiTitleNodeVz* Node) const { return Node->Level(); }
    // Puts the sibling run From..To under a new super-title Text; "ATo not in level" when To is
    // not a sibling of From.
    TDBGridMultiTitleNodeVz* Union(TDBGridMultiTitleNodeVz* From, TDBGridMultiTitleNodeVz* To, int Height,
                                   const String& Text);
    // Groups the leaves (already children of the root, in column order) by the words of their
    // texts until nothing changes. Leaves keep their order.
    void GroupLeaves(const std::vector<TDBGridMultiTitleNodeVz*>& Leaves);
    // Clears the tree and builds it from the grid's columns, keeping the leaf of each column.
    void CreateFieldTree(IMultiTitleGridVz* Grid);
    // Empties the tree and the leaves.
    void ClearFieldTree();
    // The leaf of each column, by the column's index, as the last build left them; one column's
    // leaf (nil outside the columns).
    const std::vector<TDBGridMultiTitleNodeVz*>& Leaves() const { return FLeaves; }
    TDBGridMultiTitleNodeVz* Leaf(int Index) const;
    void ResetDrawnFlags();

private:
    std::vector<TDBGridMultiTitleNodeVz*> FLeaves;
};

// The n-th (1-based) "|"-separated word of a caption and where it starts (0 when there is none).
String ExtractMultiTitleWordVz(const String& Text, int N, int* Position = nullptr);

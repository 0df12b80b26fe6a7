// The tree of multi-level titles: captions grouped by their words into super-titles, and the tree
// built from a grid's columns, over a stand-in grid without any window.
#include "grid/dbmodel/titlesvz.h"
#include "platform/rtl/exceptions.h"

#include <gtest/gtest.h>


namespace {

// ---- the title tree ----------------------------------------------------------------------------

struct TitleTree {
    TOwned<TDBGridMultiTitleTreeListVz> Tree = NewOwned<TDBGridMultiTitleTreeListVz>();
    std::vector<TDBGridMultiTitleNodeVz*> Leaves;
    explicit TitleTree(std::initializer_list<const char16_t*> Captions) {
        for (const char16_t* c : Captions)
            Leaves.push_back(Tree->AddChild(Tree->Root(), String::fromUtf16(c), naAddChildVz, 50, 60));
        Tree->GroupLeaves(Leaves);
    }
    // The tree as text: "A(x,y)" for a node A over leaves x and y.
    static String Dump(TDBGridMultiTitleNodeVz* N) {
        String s = N->Text();
        if (N->Count() == 0) return s;
        s += u"("_S;
        for (int i = 0; i < N->Count(); ++i) s += (i ? u","_S : String()) + Dump(N->Child(i));
        return s + u")"_S;
    }
    String Dump() const {
        String s;
        for (int i = 0; i < Tree->Root()->Count(); ++i) s += (i ? u" "_S : String()) + Dump(Tree->Root()->Child(i));
        return s;
    }
};

TEST(MultiTitleTree, CaptionsGroupByTheirWords) {
    struct Case {
        std::initializer_list<const char16_t*> Captions;
        const char16_t* Tree;
    };
    const Case cases[] = {
        {{u"Year|Q1", u"Year|Q2"}, u"Year(Q1,Q2)"},
        {{u"Year|Q1", u"Other", u"Year|Q2"}, u"Year(Q1) Other Year(Q2)"},
        {{u"Plain"}, u"Plain"},
        {{u"A|B|x", u"A|B|y", u"A|D|z"}, u"A(B(x,y),D(z))"},
        // The same inner word under two super-titles stays two: no run crosses a parent.
        {{u"A|Q|x", u"A|Q|y", u"B|Q|z"}, u"A(Q(x,y)) B(Q(z))"},
    };
    for (const Case& c : cases) {
        TitleTree t(c.Captions);
        EXPECT_EQ(t.Dump(), String::fromUtf16(c.Tree));
    }
}

TEST(MultiTitleTree, UnionSumsWidthsAndShortensTheChildren) {
    TitleTree t({u"A|x", u"A|y", u"A|z"});
    TDBGridMultiTitleNodeVz* a = t.Tree->Root()->Child(0);
    EXPECT_EQ(a->Height, 20);
    EXPECT_EQ(a->Width, 150);  // no vertical lines between them
    for (TDBGridMultiTitleNodeVz* leaf : t.Leaves) {
        EXPECT_EQ(leaf->Height, 40);
        EXPECT_EQ(leaf->ParentNode(), a);
    }
    EXPECT_EQ(a->Child(2)->NextSibling(), a->Child(0));  // the sibling after the last is the first
    // Union of nodes that are not siblings is refused.
    TitleTree u({u"A|x", u"B|y"});
    EXPECT_THROW(u.Tree->Union(u.Leaves[0], u.Leaves[1], 20, u"C"_S), Exception);
}

// ---- the tree built from a grid's columns -----------------------------------------------------

// A grid of columns as the title tree sees it.
struct StandInTitlesGrid : IMultiTitleGridVz {
    struct Column {
        const char16_t* Caption;
        int Width;
        bool Visible = true;
        bool Sorted = false;
        int FilterButton = 0;
    };
    std::vector<Column> Columns;
    bool ColLines = true;
    bool VertLines = true;
    int RowHeight = 60;

    int MultiTitleColumnCount() override { return static_cast<int>(Columns.size()); }
    String MultiTitleCaption(int Index) override { return String::fromUtf16(Columns[static_cast<size_t>(Index)].Caption); }
    bool MultiTitleColumnVisible(int Index) override { return Columns[static_cast<size_t>(Index)].Visible; }
    int MultiTitleColumnWidth(int Index) override { return Columns[static_cast<size_t>(Index)].Width; }
    bool MultiTitleSorted(int Index) override { return Columns[static_cast<size_t>(Index)].Sorted; }
    int MultiTitleFilterButtonWidth(int Index) override { return Columns[static_cast<size_t>(Index)].FilterButton; }
    bool MultiTitleColLines() override { return ColLines; }
    bool MultiTitleVertLines() override { return VertLines; }
    int MultiTitleRowHeight() override { return RowHeight; }
};

TEST(MultiTitleTree, BuiltFromTheColumnsInTheirOrder) {
    StandInTitlesGrid g;
    g.Columns = {{u"Pay|Rate", 40, true, true}, {u"Pay|Sum", 50, true, false, 17}, {u"Name", 70, true, true, 17}};
    TOwned<TDBGridMultiTitleTreeListVz> tree = NewOwned<TDBGridMultiTitleTreeListVz>();
    tree->CreateFieldTree(&g);
    const std::vector<TDBGridMultiTitleNodeVz*>& leaves = tree->Leaves();
    ASSERT_EQ(leaves.size(), 3u);
    EXPECT_EQ(TitleTree::Dump(tree->Root()), u"(Pay(Rate,Sum),Name)"_S);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(leaves[static_cast<size_t>(i)]->ColumnIndex, i);
        EXPECT_EQ(leaves[static_cast<size_t>(i)]->NodeType, gmtnColumnTitleVz);
    }
    // Room for the sort marker and a filter button always shown, beside each other.
    EXPECT_EQ(leaves[0]->Indent, 16);
    EXPECT_EQ(leaves[1]->Indent, 17);
    EXPECT_EQ(leaves[2]->Indent, 16 + 17);
    TDBGridMultiTitleNodeVz* pay = tree->Root()->Child(0);
    EXPECT_EQ(pay->Height, 20);
    EXPECT_EQ(leaves[0]->Height, 40);
    EXPECT_EQ(leaves[2]->Height, 60);
    EXPECT_EQ(pay->Width, 40 + 1 + 50);  // the line between its two columns
    // A second build starts from an empty tree.
    g.Columns = {{u"Only", 30}};
    tree->CreateFieldTree(&g);
    EXPECT_EQ(TitleTree::Dump(tree->Root()), u"(Only)"_S);
    EXPECT_EQ(leaves.size(), 1u);
}

TEST(MultiTitleTree, KeepsTheLeafOfEachColumnUntilEmptied) {
    StandInTitlesGrid g;
    g.Columns = {{u"Pay|Rate", 40}, {u"Pay|Sum", 50}};
    TOwned<TDBGridMultiTitleTreeListVz> tree = NewOwned<TDBGridMultiTitleTreeListVz>();
    EXPECT_EQ(tree->Leaf(0), nullptr);  // nothing built yet
    tree->CreateFieldTree(&g);
    EXPECT_EQ(tree->Leaf(1), tree->Leaves()[1]);
    EXPECT_EQ(tree->Leaf(1)->Text(), u"Sum"_S);
    EXPECT_EQ(tree->Leaf(-1), nullptr);
    EXPECT_EQ(tree->Leaf(2), nullptr);
    // Emptied for single-level titles: no leaf is left pointing into the freed nodes.
    tree->ClearFieldTree();
    EXPECT_EQ(tree->Root()->Count(), 0);
    EXPECT_TRUE(tree->Leaves().empty());
    EXPECT_EQ(tree->Leaf(0), nullptr);
}

TEST(MultiTitleTree, LeafWidthsFollowTheLinesAndHiddenColumns) {
    struct Case {
        bool ColLines, VertLines, Visible;
        int Width, VLineWidth;
    };
    const Case cases[] = {
        {true, true, true, 50, 1},     // the title's line is the column's
        {false, true, true, 49, 1},    // the title draws a line the data cells do not
        {true, false, true, 51, 0},    // the column's line belongs to the title cell
        {false, false, true, 50, 0},
        {true, true, false, -1, 1},    // a hidden column between lines
        {false, true, false, -1, 1},
        {true, false, false, 0, 0},
        {false, false, false, 0, 0},
    };
    for (const Case& c : cases) {
        StandInTitlesGrid g;
        g.ColLines = c.ColLines;
        g.VertLines = c.VertLines;
        g.Columns = {{u"A", 50, c.Visible}};
        TOwned<TDBGridMultiTitleTreeListVz> tree = NewOwned<TDBGridMultiTitleTreeListVz>();
        tree->CreateFieldTree(&g);
        const std::vector<TDBGridMultiTitleNodeVz*>& leaves = tree->Leaves();
        SCOPED_TRACE(testing::Message() << c.ColLines << c.VertLines << c.Visible);
        EXPECT_EQ(leaves[0]->Width, c.Width);
        EXPECT_EQ(leaves[0]->VLineWidth, c.VLineWidth);
    }
}

TEST(MultiTitleTree, WordsOfACaption) {
    struct Case {
        const char16_t* Text;
        int N;
        const char16_t* Word;
        int Position;
    };
    const Case cases[] = {
        {u"A|Bc|d", 1, u"A", 1}, {u"A|Bc|d", 2, u"Bc", 3}, {u"A|Bc|d", 3, u"d", 6},
        {u"A|Bc|d", 4, u"", 0},  {u"Plain", 1, u"Plain", 1}, {u"|x", 1, u"", 1},
    };
    for (const Case& c : cases) {
        int p = -1;
        EXPECT_EQ(ExtractMultiTitleWordVz(String::fromUtf16(c.Text), c.N, &p), String::fromUtf16(c.Word));
        EXPECT_EQ(p, c.Position) << c.N;
    }
}

}  // namespace

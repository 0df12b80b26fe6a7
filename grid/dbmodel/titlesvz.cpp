/*
 * Builds the tree behind a multi-level grid title, in which neighbouring columns whose captions
 * share a leading word, split at '|', sit under a common node bearing that word. CreateFieldTree
 * clears the old tree, adds one leaf per column under the root and passes the leaves to
 * GroupLeaves, which calls Union until no leaf has a second word. FLeaves keeps the leaves in
 * column order, so Leaf finds a column's node however deep it was moved.
 */
#include "grid/dbmodel/titlesvz.h"

#include "platform/rtl/exceptions.h"

#include <algorithm>

// ---- nodes -------------------------------------------------------------------------------------

TDBGridMultiTitleNodeVz* TDBGridMultiTitleNodeVz::FirstChild() const {
    return Count() > 0 ? Child(0) : nullptr;
}

// Wraps round: the last sibling answers the first, and an only child answers itself. A loop over
// siblings must therefore stop at the node it began with, not wait for nullptr.
TDBGridMultiTitleNodeVz* TDBGridMultiTitleNodeVz::NextSibling() const {
    TBaseTreeNodeVz* p = Parent();
    if (!p || p->Count() == 0) return nullptr;
    const int i = Index() + 1;
    return static_cast<TDBGridMultiTitleNodeVz*>(p->Item(i < p->Count() ? i : 0));
}

// Words and positions count from 1: word 2 of "Total|Net" is "Net" at Position 7. A missing word
// gives an empty string and Position 0, which tells it from a word that is there but empty.
String ExtractMultiTitleWordVz(const String& Text, int N, int* Position) {
    int start = 0;
    for (int w = 1;; ++w) {
        const int bar = Text.indexOf(u'|', start);
        if (w == N) {
            if (Position) *Position = start + 1;
            return bar < 0 ? Text.mid(start) : Text.mid(start, bar - start);
        }
        if (bar < 0) break;
        start = bar + 1;
    }
    if (Position) *Position = 0;
    return String();
}

namespace {
bool HasSecondTitleWord(const String& Text) { return Text.indexOf(u'|') >= 0; }
}  // namespace

// ---- the tree ----------------------------------------------------------------------------------

void TDBGridMultiTitleTreeListVz::AfterConstruction() {
    TTreeListVz::AfterConstruction();
    Root()->NodeType = gmtnRootVz;
}

// The node is not attached yet; AddChild does that. Height comes before Width here, the reverse of
// Add and AddChild, and both are int, so a swap goes unnoticed.
TDBGridMultiTitleNodeVz* TDBGridMultiTitleTreeListVz::CreateChild(const String& Text, int Height, int Width) {
    auto* n = static_cast<TDBGridMultiTitleNodeVz*>(CreateNode(Text, nullptr));
    n->Height = Height;
    n->Width = Width;
    return n;
}

TDBGridMultiTitleNodeVz* TDBGridMultiTitleTreeListVz::Add(TDBGridMultiTitleNodeVz* After, const String& Text,
                                                          int Width, int Height) {
    return AddChild(After, Text, naAddAfterVz, Width, Height);
}

TDBGridMultiTitleNodeVz* TDBGridMultiTitleTreeListVz::AddChild(TDBGridMultiTitleNodeVz* Node, const String& Text,
                                                               TNodeAttachModeVz Mode, int Width, int Height) {
    TDBGridMultiTitleNodeVz* n = CreateChild(Text, Height, Width);
    AttachNode(n, Node, Mode, true);
    return n;
}

// Puts a new node over the siblings From to To, which may be the same node. The order and parent
// checks throw before the tree is changed.
TDBGridMultiTitleNodeVz* TDBGridMultiTitleTreeListVz::Union(TDBGridMultiTitleNodeVz* From,
                                                            TDBGridMultiTitleNodeVz* To, int Height,
                                                            const String& Text) {
    TBaseTreeNodeVz* parent = From->Parent();
    if (!parent || To->Parent() != parent || To->Index() < From->Index()) throw Exception(u"ATo not in level"_S);
    // Inserted after To, so the indexes of the run read below are not shifted by it.
    TDBGridMultiTitleNodeVz* n = Add(To, Text, 0, Height);
    n->VLineWidth = To->VLineWidth;
    const int first = From->Index(), last = To->Index();
    // The run is collected before moving, since each MoveTo takes a child out of parent and shifts
    // those behind it.
    std::vector<TDBGridMultiTitleNodeVz*> run;
    for (int i = first; i <= last; ++i) run.push_back(static_cast<TDBGridMultiTitleNodeVz*>(parent->Item(i)));
    int width = 0;
    for (TDBGridMultiTitleNodeVz* c : run) {
        MoveTo(c, n, naAddChildVz, true);
        // The child gives up what the new node takes, so both together are as tall as the child
        // was.
        c->Height -= Height;
        width += c->Width + n->VLineWidth;
    }
    // The last child's line is left out, as the new node has its own: widths 50 and 70 with lines
    // of 1 give 51 + 71 - 1 = 121.
    if (n->VLineWidth > 0) width -= n->VLineWidth;
    n->Width = width;
    return n;
}

// Each union ends the pass and the scan restarts, as the shortened captions may group again.
// "A|B|C" and "A|B|D" first go under A as "B|C" and "B|D", then under a B inside A as "C" and "D".
void TDBGridMultiTitleTreeListVz::GroupLeaves(const std::vector<TDBGridMultiTitleNodeVz*>& Leaves) {
    bool changed = true;
    while (changed) {
        changed = false;
        for (std::size_t i = 0; i < Leaves.size(); ++i) {
            TDBGridMultiTitleNodeVz* leaf = Leaves[i];
            if (!HasSecondTitleWord(leaf->Text())) continue;
            const String w = ExtractMultiTitleWordVz(leaf->Text(), 1);
            int p = 0;
            ExtractMultiTitleWordVz(leaf->Text(), 2, &p);
            // The run stays among the leaf's siblings: two runs of the same word under different
            // super-titles are two super-titles, never one across them.
            std::size_t j = i;
            while (j + 1 < Leaves.size() && Leaves[j + 1]->Parent() == leaf->Parent() &&
                   HasSecondTitleWord(Leaves[j + 1]->Text()) && ExtractMultiTitleWordVz(Leaves[j + 1]->Text(), 1) == w)
                ++j;
            // The whole run shares the first word, so one offset fits all: for "A|B" p is 3 and
            // mid(2) leaves "B".
            for (std::size_t k = i; k <= j; ++k) Leaves[k]->SetText(Leaves[k]->Text().mid(p - 1));
            {
                Union(leaf, Leaves[j], 20, w);
                changed = true;
                break;
            }
        }
    }
}

void TDBGridMultiTitleTreeListVz::CreateFieldTree(IMultiTitleGridVz* Grid) {
    ClearFieldTree();
    FLeaves.assign(static_cast<std::size_t>(Grid->MultiTitleColumnCount()), nullptr);
    const bool colLines = Grid->MultiTitleColLines();
    const bool titleVLines = Grid->MultiTitleVertLines();
    const int h = Grid->MultiTitleRowHeight();
    for (int i = 0; i < Grid->MultiTitleColumnCount(); ++i) {
        // A hidden column must add nothing to a super-title: -1 here, or the adjustment below,
        // brings its Width plus VLineWidth to 0 in each combination of the line options.
        const int w = Grid->MultiTitleColumnVisible(i) ? Grid->MultiTitleColumnWidth(i) : (colLines ? -1 : 0);
        TDBGridMultiTitleNodeVz* n = AddChild(Root(), Grid->MultiTitleCaption(i), naAddChildVz, w, h);
        n->ColumnIndex = i;
        n->NodeType = gmtnColumnTitleVz;
        n->Indent = (Grid->MultiTitleSorted(i) ? 16 : 0) + std::max(0, Grid->MultiTitleFilterButtonWidth(i));
        // Width plus VLineWidth comes to the column with its grid line, if any: a width of 80
        // becomes 80 + 1 with both kinds of line, 81 + 0 with column lines only and 79 + 1 with
        // title lines only.
        if (titleVLines) {
            n->VLineWidth = 1;
            if (!colLines) n->Width -= 1;
        } else {
            n->VLineWidth = 0;
            if (colLines) n->Width += 1;
        }
        FLeaves[static_cast<std::size_t>(i)] = n;
    }
    GroupLeaves(FLeaves);
}

void TDBGridMultiTitleTreeListVz::ClearFieldTree() {
    FLeaves.clear();
    Clear();
}

// Answers nullptr for an index out of range, which is every index before CreateFieldTree has run
// or after ClearFieldTree.
TDBGridMultiTitleNodeVz* TDBGridMultiTitleTreeListVz::Leaf(int Index) const {
    return Index >= 0 && Index < static_cast<int>(FLeaves.size()) ? FLeaves[static_cast<std::size_t>(Index)] : nullptr;
}

void TDBGridMultiTitleTreeListVz::ResetDrawnFlags() {
    for (TBaseTreeNodeVz* n = GetFirst(); n; n = GetNext(n)) static_cast<TDBGridMultiTitleNodeVz*>(n)->Drawn = false;
}

// Out of line: each class's vtable and typeinfo have their home in this library.
IMultiTitleGridVz::~IMultiTitleGridVz() = default;
TDBGridMultiTitleNodeVz::~TDBGridMultiTitleNodeVz() = default;

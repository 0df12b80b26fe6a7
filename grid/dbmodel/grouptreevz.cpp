#include "grid/dbmodel/grouptreevz.h"

#include "grid/core/valueutilsvz.h"
#include "grid/dbmodel/groupfootersrowsvz.h"
#include "grid/dbmodel/groupsvz.h"
#include "grid/dbmodel/grouptreeseqvz.h"
#include "grid/memtable/memtablevz.h"
#include "platform/db/db.h"
#include "platform/db/fields.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/sysutils.h"

#include <algorithm>
#include <climits>

namespace {

// Where a child stands against a key under a sort order: vrLessThan when it lies before the key,
// vrGreaterThan after it, vrEqual for a match (equal or not comparable).
TVariantRelationship GroupTreeChildPlace(const Variant& ChildKey, const Variant& Key, TSortOrderVz SortOrder) {
    TVariantRelationship R = CompareVarValuesVz(ChildKey, Key);
    if (R != vrLessThan && R != vrGreaterThan) return vrEqual;
    if (SortOrder == soDescVz) return R == vrLessThan ? vrGreaterThan : vrLessThan;
    return R;
}

// The last element of a key array: the record's view number.
void SetGroupTreeKeyTail(Variant& Key, Integer ViewNo) {
    if (VarIsArray(Key)) Key.PutElement(VarArrayHighBound(Key, 1), Variant(ViewNo));
}

// The key of a record of Group with view number ViewNo: the keys of Group and the groups above
// it from the top, then the view number.
Variant GroupTreeRecordKey(const TGroupDataTreeNodeVz* Group, Integer ViewNo) {
    const Integer Depth = Group->Level();
    Variant Key = VarArrayCreate({0, Depth}, varVariant);
    const TGroupDataTreeNodeVz* N = Group;
    for (Integer I = Depth - 1; I >= 0 && N; --I, N = N->Parent()) Key.PutElement(I, N->KeyValue());
    Key.PutElement(Depth, Variant(ViewNo));
    return Key;
}

}  // namespace

// ---- TGroupDataTreeNodeVz ----

TGridGroupDataTreeVz* TGroupDataTreeNodeVz::Owner() const {
    return static_cast<TGridGroupDataTreeVz*>(TBaseTreeNodeVz::Owner());
}

Integer TGroupDataTreeNodeVz::Count() const { return std::max<Integer>(0, FullItemCount() - FooterItemCount()); }

void TGroupDataTreeNodeVz::SetFooterItemCount(Integer Value) {
    if (Value < 0) Value = 0;
    TGridGroupDataTreeVz* T = Owner();
    if (!FExtra && Value == 0) return;
    Integer& Footers = Extra().FooterItemCount;
    while (Footers < Value) {
        auto* F = static_cast<TGroupDataTreeNodeVz*>(T->CreateNode(String(), nullptr));
        F->SetNodeType(dntDataGroupFooterVz);
        T->AttachNode(F, this, naAddChildVz, false);
        ++Footers;
    }
    while (Footers > Value && FullItemCount() > 0) {
        T->DeleteNode(Item(FullItemCount() - 1), false);
        --Footers;
    }
    Footers = Value;
}

const String& TGroupDataTreeNodeVz::DisplayValue() const {
    static const String Empty;
    return FExtra ? FExtra->DisplayValue : Empty;
}

void TGroupDataTreeNodeVz::FollowViewShifts() const {
    const TGridGroupDataTreeVz* T = Owner();
    const std::vector<TGridGroupDataTreeVz::TViewShiftVz>& Shifts = T->FViewShifts;
    // A node that saw none of the notes kept (made since) has nothing before them to follow.
    std::size_t I = FViewShiftsSeen > T->FViewShiftBase ? std::size_t(FViewShiftsSeen - T->FViewShiftBase) : 0;
    Integer V = FDataSetRecordViewNo;
    for (; I < Shifts.size(); ++I)
        if (V >= Shifts[I].From) V += Shifts[I].Delta;
    FViewShiftsSeen = T->ViewShiftCount();
    if (V == FDataSetRecordViewNo) return;
    FDataSetRecordViewNo = V;
    if (FGroupDataTreeNodeType == dntDataSetRecordVz && FullKeyStored()) SetGroupTreeKeyTail(FExtra->FullKey, V);
}

Variant TGroupDataTreeNodeVz::KeyValue() const {
    if (FGroupDataTreeNodeType == dntDataSetRecordVz && Parent()) {
        const Integer V = DataSetRecordViewNo();
        return V >= 0 ? Variant(V) : Variant();
    }
    return FExtra ? FExtra->KeyValue : Variant();
}

Variant TGroupDataTreeNodeVz::FullKey() const {
    DataSetRecordViewNo();
    if (FullKeyStored() || FGroupDataTreeNodeType != dntDataSetRecordVz || !Parent()) return FExtra ? FExtra->FullKey : Variant();
    return GroupTreeRecordKey(Parent(), DataSetRecordViewNo());
}

Variant TGroupDataTreeNodeVz::FooterValues(int Index) const {
    if (!FExtra || Index < 0 || Index >= static_cast<int>(FExtra->FooterValue.size())) return Unassigned();
    return FExtra->FooterValue[std::size_t(Index)];
}

Integer TGroupDataTreeNodeVz::RowHeight() {
    if (FRowHeightNeedUpdate && Owner()) {
        // Measuring may free the grid, and this tree and node with it: no height then.
        const TGridGroupDataTreeVz::TAliveVz alive(Owner());
        UpdateRowHeight();
        if (!alive) return 0;
    } else if (FRowHeightNeedUpdate) {
        UpdateRowHeight();
    }
    return FRowHeight;
}

void TGroupDataTreeNodeVz::UpdateRowHeight() {
    TGridDataGroupsVz* G = Owner() ? Owner()->GridDataGroups() : nullptr;
    if (!G) return;
    if (FGroupDataTreeNodeType != dntDataSetRecordVz) {
        // The grid measures the row with the application's handlers, which may free the grid,
        // and this tree and node with it.
        const TGridGroupDataTreeVz::TAliveVz alive(Owner());
        const Integer h = G->GroupsGrid().GroupRowHeight(this);
        if (alive) SetRowHeight(h);
        return;
    }
    IMemTableVz* MT = G->GroupsGrid().GridMemTable();
    if (MT) MT->InstantReadEnter(DataSetRecordViewNo());
    TGroupFinallyVz Leave([MT] {
        if (MT) MT->InstantReadLeave();
    });
    // The record's text is measured with the application's handlers, which may free the grid and
    // this tree with it; the table, which is not the grid's, still leaves its read.
    const TGridGroupDataTreeVz::TAliveVz alive(Owner());
    const Integer h = G->GroupsGrid().CalcStdDataRowHeight();
    if (alive) SetRowHeight(h);
}

void TGroupDataTreeNodeVz::SortData(const TCompareNodesVz& CompareProg, TObject* ParamSort, bool /*ARecurse*/) {
    if (Count() > 1) QuickSort(0, Count() - 1, CompareProg, ParamSort);
}

void TGroupDataTreeNodeVz::ResetFooters() {
    TGridGroupDataTreeVz* T = Owner();
    TGridDataGroupsVz* G = T ? T->GridDataGroups() : nullptr;
    if (!G) return;
    const bool IsRoot = Parent() == nullptr;
    Integer N = 0;
    if (IsRoot)
        N = G->Footers() ? G->Footers()->Count() : 0;
    else if (DataGroupLevel())
        N = DataGroupLevel()->VisibleFootersCount();
    SetFooterItemCount(N);
    for (Integer I = 0; I < N; ++I) {
        TGroupDataTreeNodeVz* F = FooterItems(I);
        TGridDataGroupFooterVz* Footer = IsRoot ? G->Footers()->Items(I) : DataGroupLevel()->GetVisibleFooter(I);
        F->SetNodeType(dntDataGroupFooterVz);
        F->SetDataGroupFooter(Footer);
        F->FooterValue().assign(std::size_t(Footer->ColumnItems()->Count()), Variant());
        F->FooterAcc().clear();
        F->RowDataChanged();
    }
}

bool TGroupDataTreeNodeVz::RecordNodeLastInGroup() const {
    if (FGroupDataTreeNodeType != dntDataSetRecordVz || !Parent()) return false;
    return Parent()->Count() > 0 && Parent()->Items(Parent()->Count() - 1) == this;
}

Integer TGroupDataTreeNodeVz::RowRecordViewNo() const {
    if (FGroupDataTreeNodeType == dntDataSetRecordVz) return DataSetRecordViewNo();
    // A group's first record is down its first data children (whichever record started the
    // group, it may have left it since); the footers follow their group's data children, so the
    // last record below the group comes right before them.
    const bool First = FGroupDataTreeNodeType == dntDataGroupVz;
    TGroupDataTreeNodeVz* N = First ? const_cast<TGroupDataTreeNodeVz*>(this) : Parent();
    while (N && N->NodeType() != dntDataSetRecordVz && N->Count() > 0) {
        if (N->ChildrenPending() > 0) return N->Owner()->PendingRows(N)[First ? 0 : N->ChildrenPending() - 1];
        N = N->Items(First ? 0 : N->Count() - 1);
    }
    return N && N->NodeType() == dntDataSetRecordVz ? N->DataSetRecordViewNo() : -1;
}

bool TGroupDataTreeNodeVz::CanAppendDataRec() const {
    TGridDataGroupsVz* G = Owner() ? Owner()->GridDataGroups() : nullptr;
    if (!G || G->ActiveGroupLevelsCount() == 0) return false;
    const Integer Deepest = G->ActiveGroupLevelsCount();
    if (FGroupDataTreeNodeType == dntDataGroupVz) return Level() == Deepest;
    if (FGroupDataTreeNodeType == dntDataGroupFooterVz) {
        TGroupDataTreeNodeVz* P = Parent();
        return P && P->Parent() && P->NodeType() == dntDataGroupVz && P->Level() == Deepest &&
               P->FooterItemCount() > 0 && P->FooterItems(0) == this;
    }
    return false;
}

void TGroupDataTreeNodeVz::AppendDataRec(IMemTableVz* AIntMemTable, TDataSet* ADataSet) {
    TGroupDataTreeNodeVz* Group = FGroupDataTreeNodeType == dntDataGroupFooterVz ? Parent() : this;
    Owner()->AppendDataRec(Group, AIntMemTable, ADataSet);
}

TCheckBoxState TGroupDataTreeNodeVz::ChildSelectionState() {
    TGridGroupDataTreeVz* T = Owner();
    TGridDataGroupsVz* G = T ? T->GridDataGroups() : nullptr;
    if (!G) return cbUnchecked;
    IMemTableVz* MT = G->GroupsGrid().GridMemTable();
    Integer Total = 0;
    Integer Selected = 0;
    auto Count = [&](Integer V) {
        ++Total;
        if (MT) MT->InstantReadEnter(V);
        TGroupFinallyVz Leave([MT] {
            if (MT) MT->InstantReadLeave();
        });
        if (G->GroupsGrid().IsCurrentRecordSelected()) ++Selected;
    };
    ForEachRecordViewNo(Count);
    if (Selected == 0) return cbUnchecked;
    return Selected == Total ? cbChecked : cbGrayed;
}

void TGroupDataTreeNodeVz::ForEachRecordViewNo(const std::function<void(Integer ViewNo)>& Fn) {
    TGridGroupDataTreeVz* T = Owner();
    if (!T) return;
    struct Walk {
        TGridGroupDataTreeVz* T;  // for the call
        const std::function<void(Integer)>& Fn;
        void operator()(TGroupDataTreeNodeVz* P) const {
            if (const Integer Pending = P->ChildrenPending()) {
                const int* Rows = T->PendingRows(P);
                for (Integer I = 0; I < Pending; ++I) Fn(Rows[I]);
            }
            for (Integer I = 0; I < P->MadeCount(); ++I) {
                auto* N = static_cast<TGroupDataTreeNodeVz*>(P->MadeItem(I));
                if (N->NodeType() == dntDataSetRecordVz) Fn(N->DataSetRecordViewNo());
                else (*this)(N);
            }
        }
    };
    Walk{T, Fn}(this);
}

// ---- TGridGroupDataTreeVz ----

TGridGroupDataTreeVz::TGridGroupDataTreeVz(TGridDataGroupsVz* AGridDataGroups, TTreeNodeClassVz ItemClass)
    : TTreeListVz(ItemClass),
      FGridDataGroups(AGridDataGroups),
      FFlatVisibleList(std::make_unique<TGroupTreeSeqVz<TGroupDataTreeNodeVz*>>(
          [](TGroupDataTreeNodeVz* const& N, std::uint32_t Block) {
              // A pending record's row names its group, tagged: it has no node to tell.
              if (!PendingGroupOf(N)) N->FFlatBlock = Block;
          })),
      FRecordNodes(std::make_unique<TGroupTreeSeqVz<TRecordEntryVz>>()) {}

TGridGroupDataTreeVz::~TGridGroupDataTreeVz() { TStackMark::ObjectGone(FAlive); }

Integer TGridGroupDataTreeVz::ActiveCount() const { return FGridDataGroups ? FGridDataGroups->ActiveGroupLevelsCount() : 0; }

TGroupDataTreeNodeVz* TGridGroupDataTreeVz::FlatVisibleItem(Integer Index) const {
    if (Index < 0 || Index >= FlatVisibleCount()) throw EListError(Format(u"List index out of bounds (%d)"_S, {Index}));
    TGroupDataTreeNodeVz* N = (*FFlatVisibleList)[std::size_t(Index)];
    if (TGroupDataTreeNodeVz* Group = PendingGroupOf(N)) {
        // A row of a pending record: the group's records are made, and take their rows' places.
        Group->TBaseTreeNodeVz::Items();
        N = (*FFlatVisibleList)[std::size_t(Index)];
        // Rows listed for records that are gone stand for their group until it is listed anew.
        if (PendingGroupOf(N)) return Group;
    }
    return N;
}

TGroupDataTreeNodeTypeVz TGridGroupDataTreeVz::FlatVisibleNodeType(Integer Index) const {
    if (Index < 0 || Index >= FlatVisibleCount()) throw EListError(Format(u"List index out of bounds (%d)"_S, {Index}));
    TGroupDataTreeNodeVz* N = (*FFlatVisibleList)[std::size_t(Index)];
    return PendingGroupOf(N) ? dntDataSetRecordVz : N->NodeType();
}

void TGridGroupDataTreeVz::PendingRecordsListed(TGroupDataTreeNodeVz* Group) {
    // The group's rows of pending records follow its own row (the root's start the list), when
    // its records are shown.
    if (FFlatVisibleList->empty() || !Group->Visible() || (Group != Root() && (!Group->Expanded() || !NodeParentsVisible(Group, true))))
        return;
    Integer At = 0;
    if (Group != Root()) {
        At = IndexOfVisibleNode(Group);
        if (At < 0) return;
        ++At;
    }
    TGroupDataTreeNodeVz* Tag = PendingTag(Group);
    const Integer Count = Group->Count();
    for (Integer I = 0; I < Count && std::size_t(At + I) < FFlatVisibleList->size(); ++I) {
        TGroupDataTreeNodeVz*& Row = (*FFlatVisibleList)[std::size_t(At + I)];
        if (Row != Tag) break;
        Row = Group->Items(I);
        Row->FFlatBlock = UINT32_MAX;
    }
}

Integer TGridGroupDataTreeVz::FlatVisibleCount() const { return static_cast<Integer>(FFlatVisibleList->size()); }

Integer TGridGroupDataTreeVz::IndexOfVisibleNode(TGroupDataTreeNodeVz* Node) const {
    // A node knows the block its row was put in; a node listed before the list was made anew
    // is not found in the block its number names now.
    if (!Node) return -1;
    const Integer At = static_cast<Integer>(FFlatVisibleList->IndexIn(Node->FFlatBlock, Node));
    if (At >= 0 || Node->NodeType() != dntDataSetRecordVz || !Node->Parent()) return At;
    // A record whose row took the place of its pending row knows no block: the records' rows
    // follow their group's row in their order.
    TGroupDataTreeNodeVz* P = Node->Parent();
    Integer Row = Node->Index();
    if (P != Root()) {
        const Integer G = IndexOfVisibleNode(P);
        if (G < 0) return -1;
        Row += G + 1;
    }
    if (Row < 0 || Row >= FlatVisibleCount() || (*FFlatVisibleList)[std::size_t(Row)] != Node) return -1;
    return Row;
}

Integer TGridGroupDataTreeVz::IndexOfVisibleRecordViewNo(Integer RecordViewNo) const {
    // The nodes that carry a record's number are the record's own and the groups above it that
    // it starts: the first row is the highest of them that is listed.
    // A pending record of a shut group has no row: its groups are looked at without making it.
    // A pending record of an open group has the row its number has among the group's.
    TGroupDataTreeNodeVz* Rec = nullptr;
    Integer RecRow = -1;
    if (TGroupDataTreeNodeVz* Group = PendingGroupOfRecord(RecordViewNo)) {
        Rec = Group;
        RecRow = PendingRecordRow(Group, RecordViewNo);
    } else if (FRecordNodesValid && RecordViewNo >= 0 && std::size_t(RecordViewNo) < FRecordNodes->size()) {
        TGroupDataTreeNodeVz* Group = PendingGroupOf((*FRecordNodes)[std::size_t(RecordViewNo)].Node);
        if (Group && !Group->Expanded()) Rec = Group;
    }
    if (!Rec) Rec = GetNodeByRecordViewNo(RecordViewNo);
    Integer Found = RecRow;
    for (TGroupDataTreeNodeVz* N = Rec; N && N != Root(); N = N->Parent()) {
        if (N->DataSetRecordViewNo() != RecordViewNo) continue;
        const Integer At = IndexOfVisibleNode(N);
        if (At >= 0 && (Found < 0 || At < Found)) Found = At;
    }
    return Found;
}

void TGridGroupDataTreeVz::SetFlatVisibleList(const std::vector<TGroupDataTreeNodeVz*>& Rows) { FFlatVisibleList->assign(Rows); }

std::uint32_t TGridGroupDataTreeVz::RowSlot(Integer V) const {
    if (!FRecordNodesValid || V < 0 || std::size_t(V) >= FRecordNodes->size()) return UINT32_MAX;
    return (*FRecordNodes)[std::size_t(V)].Slot;
}

void TGridGroupDataTreeVz::SetRecordNodes(TGroupDataTreeNodeVz* const* Nodes, std::size_t Count) {
    FRecordNodes->assign(Count, [Nodes](std::size_t V) { return TRecordEntryVz{Nodes[V], std::uint32_t(V)}; });
    FFreeSlots.clear();
    FRecordNodesValid = true;
}

bool TGridGroupDataTreeVz::IsRowNode(TGroupDataTreeNodeVz* N) const {
    if (N->NodeType() != dntDataGroupFooterVz) return true;
    TGroupDataTreeNodeVz* P = N->Parent();
    if (P == Root()) return false;
    TGridDataGroupFooterVz* F = N->DataGroupFooter();
    if (!F || !F->Visible()) return false;
    return !(P && P->DataGroupLevel() && P->DataGroupLevel()->FooterInGroupRow() && P->FooterItemCount() > 0 &&
             P->FooterItems(0) == N);
}

void TGridGroupDataTreeVz::CollectRows(TGroupDataTreeNodeVz* N, std::vector<TGroupDataTreeNodeVz*>& Out) const {
    if (!N->Visible() || !IsRowNode(N)) return;
    Out.push_back(N);
    if (!N->Expanded()) return;
    // Pending records are listed as their group, tagged, one row each.
    Out.insert(Out.end(), std::size_t(N->ChildrenPending()), PendingTag(N));
    for (Integer I = 0; I < N->MadeCount(); ++I) CollectRows(Cast(N->MadeItem(I)), Out);
}

TGroupDataTreeNodeVz* TGridGroupDataTreeVz::LoneChainTop(TGroupDataTreeNodeVz* RecNode) const {
    TGroupDataTreeNodeVz* X = RecNode;
    for (Integer K = 0; K < ActiveCount(); ++K) {
        TGroupDataTreeNodeVz* P = X->Parent();
        if (!P || P == Root() || P->Count() != 1) break;
        X = P;
    }
    return X;
}

bool TGridGroupDataTreeVz::UnlistRows(TGroupDataTreeNodeVz* X) {
    if (!NodeParentsVisible(X, true) || !X->Visible()) return true;
    std::vector<TGroupDataTreeNodeVz*> Rows;
    CollectRows(X, Rows);
    if (Rows.empty()) return true;
    const Integer At = IndexOfVisibleNode(X);
    if (At < 0 || std::size_t(At) + Rows.size() > FFlatVisibleList->size()) return false;
    for (std::size_t I = 0; I < Rows.size(); ++I)
        if ((*FFlatVisibleList)[std::size_t(At) + I] != Rows[I]) return false;
    for (std::size_t I = 0; I < Rows.size(); ++I) {
        FFlatVisibleList->erase(std::size_t(At));
        if (!PendingGroupOf(Rows[I])) Rows[I]->FFlatBlock = UINT32_MAX;
    }
    return true;
}

bool TGridGroupDataTreeVz::ListRows(TGroupDataTreeNodeVz* X) {
    if (!NodeParentsVisible(X, true)) return true;
    std::vector<TGroupDataTreeNodeVz*> Rows;
    CollectRows(X, Rows);
    if (Rows.empty()) return true;
    TGroupDataTreeNodeVz* P = X->Parent();
    const Integer I = X->Index();
    if (!P || I < 0 || I >= P->FullItemCount() || P->Item(I) != X) return false;
    // The rows go after the last row listed before X: the deepest last row of a previous sibling,
    // else the parent's own row.
    TGroupDataTreeNodeVz* Before = nullptr;
    // The row after the last pending row of an open group, when that is the last row before X.
    Integer AfterPending = -1;
    for (Integer J = I - 1; J >= 0 && !Before; --J) {
        TGroupDataTreeNodeVz* S = P->Items(J);
        while (S && S->Visible() && IsRowNode(S)) {
            Before = S;
            TGroupDataTreeNodeVz* Deeper = nullptr;
            if (S->Expanded())
                for (Integer K = S->MadeCount() - 1; K >= 0 && !Deeper; --K) {
                    TGroupDataTreeNodeVz* C = Cast(S->MadeItem(K));
                    if (C->Visible() && IsRowNode(C)) Deeper = C;
                }
            if (!Deeper && S->Expanded() && S->ChildrenPending() > 0) {
                const Integer G = IndexOfVisibleNode(S);
                if (G < 0) return false;
                AfterPending = G + S->ChildrenPending() + 1;
            }
            S = Deeper;
        }
    }
    Integer Row = 0;
    if (AfterPending >= 0) {
        Row = AfterPending;
    } else if (Before) {
        Row = IndexOfVisibleNode(Before);
        if (Row < 0) return false;
        ++Row;
    } else if (P != Root()) {
        Row = IndexOfVisibleNode(P);
        if (Row < 0) return false;
        ++Row;
    }
    for (std::size_t I = 0; I < Rows.size(); ++I) FFlatVisibleList->insert(std::size_t(Row) + I, Rows[I]);
    return true;
}

void TGridGroupDataTreeVz::RebuildFlatVisibleList() {
    ++FFlatListBuilds;
    // The visible nodes in the tree's order below expanded visible nodes (the root's children
    // whatever the root's state), those that are rows.
    FFlatVisibleList->clear();
    struct Walk {
        const TGridGroupDataTreeVz* T;  // for the call
        void operator()(TGroupDataTreeNodeVz* P) const {
            // Pending records are listed as their group, tagged: their nodes are made when a
            // row of theirs is asked for.
            if (const Integer Pending = P->ChildrenPending()) {
                TGroupDataTreeNodeVz* Tag = PendingTag(P);
                for (Integer I = 0; I < Pending; ++I) T->FFlatVisibleList->Append(Tag);
            }
            const Integer Count = P->MadeCount();
            for (Integer I = 0; I < Count; ++I) {
                auto* N = Cast(P->MadeItem(I));
                if (!N->Visible()) continue;
                if (T->IsRowNode(N)) T->FFlatVisibleList->Append(N);
                if (N->Expanded() && N->FullItemCount() > 0) (*this)(N);
            }
        }
    };
    Walk{this}(Root());
    FFlatVisibleList->Appended();
    if (FGridDataGroups) FGridDataGroups->GroupsGrid().GroupsChanged(gchRowCount);
}

void TGridGroupDataTreeVz::ExpandedChanged(TBaseTreeNodeVz* Node) {
    inherited::ExpandedChanged(Node);
    if (FUpateCount == 0) RelistExpanded();
}

void TGridGroupDataTreeVz::RelistExpanded() {
    IDataGroupsGridVz& Grid = FGridDataGroups->GroupsGrid();
    // The rows listed anew are measured with the application's handlers, which may free the grid
    // and this tree with it.
    const TAliveVz alive(this);
    Grid.GroupRowsRelisting(true);
    TGroupFinallyVz Done([&Grid, &alive] {
        if (alive) Grid.GroupRowsRelisting(false);
    });
    RebuildFlatVisibleList();
}

void TGridGroupDataTreeVz::IndexRecordNodes() {
    std::vector<TGroupDataTreeNodeVz*> Nodes;
    for (TGroupDataTreeNodeVz* N = GetFirst(); N; N = GetNext(N)) {
        if (N->NodeType() != dntDataSetRecordVz) continue;
        const Integer V = N->DataSetRecordViewNo();
        if (V < 0) continue;
        if (std::size_t(V) >= Nodes.size()) Nodes.resize(std::size_t(V) + 1, nullptr);
        if (!Nodes[std::size_t(V)]) Nodes[std::size_t(V)] = N;
    }
    // The records' slots among the kept footer values are not known any more.
    FRowValues.reset();
    SetRecordNodes(Nodes.data(), Nodes.size());
}

TGroupDataTreeNodeVz* TGridGroupDataTreeVz::GetNodeByRecordViewNo(Integer RecordViewNo) const {
    if (RecordViewNo < 0) return nullptr;
    if (!FRecordNodesValid) const_cast<TGridGroupDataTreeVz*>(this)->IndexRecordNodes();
    if (std::size_t(RecordViewNo) >= FRecordNodes->size()) return nullptr;
    TRecordEntryVz& E = (*FRecordNodes)[std::size_t(RecordViewNo)];
    TGroupDataTreeNodeVz* Group = PendingGroupOf(E.Node);
    if (!Group) return E.Node;
    // A record of a group whose records were pending: the group's records are made (if they are
    // not yet) and the record is found among them by its number (they stand in view order); the
    // look-up names it from then on.
    const Integer Count = Group->Count();
    Integer Low = 0, High = Count - 1;
    TGroupDataTreeNodeVz* Found = nullptr;
    while (Low <= High && !Found) {
        const Integer Mid = (Low + High) / 2;
        TGroupDataTreeNodeVz* C = Group->Items(Mid);
        const Integer V = C->DataSetRecordViewNo();
        if (V == RecordViewNo && C->NodeType() == dntDataSetRecordVz) Found = C;
        else if (V < RecordViewNo) Low = Mid + 1;
        else High = Mid - 1;
    }
    for (Integer I = 0; I < Count && !Found; ++I)
        if (Group->Items(I)->DataSetRecordViewNo() == RecordViewNo && Group->Items(I)->NodeType() == dntDataSetRecordVz) Found = Group->Items(I);
    E.Node = Found;
    return Found;
}

// The next node at depth Level after Node, not descending below Level.
TGroupDataTreeNodeVz* TGridGroupDataTreeVz::GetNextNodeAtLevel(TGroupDataTreeNodeVz* Node, Integer Level) const {
    TBaseTreeNodeVz* N = Node;
    bool Descend = false;
    while (N) {
        if (Descend && N->Level() < Level && N->Count() > 0) {
            N = N->Item(0);
        } else {
            while (N && N != TTreeListVz::Root() && !GetNextSibling(N)) N = N->Parent();
            if (!N || N == TTreeListVz::Root()) return nullptr;
            N = GetNextSibling(N);
        }
        if (N->Level() == Level) return Cast(N);
        Descend = true;
    }
    return nullptr;
}

TGroupDataTreeNodeVz* TGridGroupDataTreeVz::GetFirstNodeAtLevel(Integer Level) const {
    TBaseTreeNodeVz* R = TTreeListVz::Root();
    if (Level <= 0) return Level == 0 ? Cast(R) : nullptr;
    if (R->Count() == 0) return nullptr;
    TBaseTreeNodeVz* First = R->Item(0);
    if (First->Level() == Level) return Cast(First);
    // Start the walk from the first child as if it had just been reached.
    TBaseTreeNodeVz* N = First;
    while (N) {
        if (N->Level() < Level && N->Count() > 0) {
            N = N->Item(0);
        } else {
            while (N && N != R && !GetNextSibling(N)) N = N->Parent();
            if (!N || N == R) return nullptr;
            N = GetNextSibling(N);
        }
        if (N->Level() == Level) return Cast(N);
    }
    return nullptr;
}

Integer TGridGroupDataTreeVz::CompareNodes(TBaseTreeNodeVz* Node1, TBaseTreeNodeVz* Node2, TSortOrderVz SortOrder) {
    auto* A = Cast(Node1);
    auto* B = Cast(Node2);
    if (A->NodeType() != dntDataGroupVz) return 0;
    const TVariantRelationship R = CompareVarValuesVz(A->KeyValue(), B->KeyValue());
    Integer Result = R == vrLessThan ? -1 : R == vrGreaterThan ? 1 : 0;
    return SortOrder == soDescVz ? -Result : Result;
}

TGroupDataTreeNodeVz* TGridGroupDataTreeVz::GetNodeToInsertForKey1(TGroupDataTreeNodeVz* ParentNode, const Variant& Key1,
                                                                   TNodeAttachModeVz& InsertMode, TSortOrderVz SortOrder) {
    const Integer N = ParentNode->Count();
    if (N == 0) {
        InsertMode = naAddChildVz;
        return nullptr;
    }
    TGroupDataTreeNodeVz* First = ParentNode->Items(0);
    if (GroupTreeChildPlace(First->KeyValue(), Key1, SortOrder) == vrGreaterThan) {
        InsertMode = naInsertVz;
        return First;
    }
    TGroupDataTreeNodeVz* Last = ParentNode->Items(N - 1);
    if (GroupTreeChildPlace(Last->KeyValue(), Key1, SortOrder) == vrLessThan) {
        InsertMode = naAddVz;
        return Last;
    }
    Integer Low = 0, High = N - 1, Mid = High / 2;
    for (;;) {
        TGroupDataTreeNodeVz* C = ParentNode->Items(Mid);
        const TVariantRelationship R = GroupTreeChildPlace(C->KeyValue(), Key1, SortOrder);
        Integer Next;
        if (R == vrGreaterThan) {
            High = Mid;
            Next = (Mid + Low) / 2;
        } else if (R == vrLessThan) {
            Low = Mid;
            Next = (Mid + High) / 2;
        } else {
            InsertMode = naAddChildVz;
            return C;
        }
        if (Next == Mid) {
            TGroupDataTreeNodeVz* After = ParentNode->Items(std::min(Mid + 1, N - 1));
            InsertMode = CompareVarValuesVz(After->KeyValue(), Key1) == vrEqual ? naAddChildVz : naInsertVz;
            return After;
        }
        Mid = Next;
    }
}

void TGridGroupDataTreeVz::AddDataNode(TGroupDataTreeNodeVz* Node, TGroupDataTreeNodeVz* Destination, bool ReIndex,
                                       TNodeAttachModeVz Mode) {
    if (Mode == naAddChildVz && Destination && Destination->FooterItemCount() > 0 && Destination->FullItemCount() > 0) {
        Destination = Destination->FooterItems(0);
        Mode = naInsertVz;
    } else if (Mode == naAddVz && Destination && Destination->Parent() && Destination->Parent()->FooterItemCount() > 0) {
        Destination = Destination->Parent()->FooterItems(0);
        Mode = naInsertVz;
    }
    AttachNode(Node, Destination, Mode, ReIndex);
}

TGroupDataTreeNodeVz* TGridGroupDataTreeVz::AddChildDataNode(const String& Text, TGroupDataTreeNodeVz* Parent, TObject* Data) {
    auto* Node = Cast(CreateNode(Text, Data));
    if (Parent->FooterItemCount() == 0 || Parent->FullItemCount() == 0)
        AttachNode(Node, Parent, naAddChildVz, false);
    else
        AttachNode(Node, Parent->TBaseTreeNodeVz::Item(Parent->Count()), naInsertVz, true);
    return Node;
}

TGroupDataTreeNodeVz* TGridGroupDataTreeVz::AddRecordNodeForKey(const Variant& AKey, Integer RecViewNo) {
    TGridDataGroupsVz* G = FGridDataGroups;
    const Integer N = ActiveCount();
    // A new group's caption comes from the application's handlers, which may free the grid and
    // this tree with it: no node is made then (nil).
    const TAliveVz alive(this);
    BeginUpdate();
    TGroupFinallyVz End([this, &alive] {
        if (alive) EndUpdate();
    });
    TGroupDataTreeNodeVz* Node = Root();
    TGroupDataTreeNodeVz* Parent = Root();
    TNodeAttachModeVz InsertMode = naAddChildVz;
    for (Integer I = 0; I < N; ++I) {
        TGridDataGroupLevelVz* L = G->ActiveGroupLevels(I);
        const Variant K = AKey.GetElement(I);
        if (InsertMode == naAddChildVz && Node) Node = GetNodeToInsertForKey1(Parent, K, InsertMode, L->SortOrder());
        if (InsertMode == naAddChildVz && Node) {
            if (Node->DataSetRecordViewNo() == -1) Node->SetDataSetRecordViewNo(RecViewNo);
            Parent = Node;
            continue;
        }
        TGroupDataTreeNodeVz* Group;
        if (Node) {
            Group = Cast(CreateNode(String(), nullptr));
            AddDataNode(Group, Node, true, InsertMode);
        } else {
            Group = AddChildDataNode(String(), Parent, nullptr);
        }
        Group->SetDataGroupLevel(L);
        Group->SetNodeType(dntDataGroupVz);
        Group->SetDataSetRecordViewNo(RecViewNo);
        Group->SetKeyValue(K);
        const String Caption = L->GetKeyValueAsText(Group);
        if (!alive) return nullptr;
        Group->SetDisplayValue(Caption);
        Group->SetExpanded(G->DefaultStateExpanded());
        Group->RowDataChanged();
        Group->ResetFooters();
        Parent = Group;
        Node = nullptr;
    }
    TGroupDataTreeNodeVz* Destination = GetNodeToInsertForKey1(Parent, AKey.GetElement(N), InsertMode, soAscVz);
    if (!Destination) return AddChildDataNode(String(), Parent, nullptr);
    if (InsertMode == naAddChildVz) InsertMode = naInsertVz;
    auto* Rec = Cast(CreateNode(String(), nullptr));
    AddDataNode(Rec, Destination, true, InsertMode);
    return Rec;
}

void TGridGroupDataTreeVz::FillRecordNode(TGroupDataTreeNodeVz* Node, Integer ViewNo, const Variant& FullKey) {
    Node->SetDataGroupLevel(nullptr);
    Node->SetNodeType(dntDataSetRecordVz);
    Node->SetDataSetRecordViewNo(ViewNo);
    Node->SetFullKey(FullKey);
    Node->RowDataChanged();
}

void TGridGroupDataTreeVz::ShiftViewNumbers(Integer From, Integer Delta) {
    FViewShifts.push_back({From, Delta});
    // Kept notes cost a node that catches up one step each: past a few thousand every node is
    // brought up to date (a walk of the tree once in so many records coming or going).
    if (FViewShifts.size() < 4096) return;
    // The nodes made and the pending numbers, without making any record.
    struct Walk {
        void operator()(TGroupDataTreeNodeVz* P) const {
            for (Integer I = 0; I < P->MadeCount(); ++I) {
                auto* N = Cast(P->MadeItem(I));
                N->DataSetRecordViewNo();
                (*this)(N);
            }
        }
    };
    Walk{}(Root());
    CatchUpPendingRows();
    FViewShiftBase += std::uint32_t(FViewShifts.size());
    FViewShifts.clear();
}

void TGridGroupDataTreeVz::DeleteRecordNodes() {
    FRecordNodesValid = false;
    FRecordNodes->clear();
    // Records are leaves standing first among their parent's children: each parent loses them
    // from the last one down and is renumbered once.
    std::vector<TGroupDataTreeNodeVz*> Parents;
    struct Collect {
        std::vector<TGroupDataTreeNodeVz*>& Out;
        void operator()(TGroupDataTreeNodeVz* P) const {
            // Records not made yet go unmade.
            if (P->ChildrenPending() > 0) {
                P->SetChildrenPending(0);
                return;
            }
            if (P->Count() == 0) return;
            if (P->Items(0)->NodeType() == dntDataSetRecordVz) {
                Out.push_back(P);
                return;
            }
            for (Integer I = 0; I < P->Count(); ++I) (*this)(P->Items(I));
        }
    };
    Collect{Parents}(Root());
    for (TGroupDataTreeNodeVz* P : Parents) {
        for (Integer I = P->Count() - 1; I >= 0; --I)
            if (P->Items(I)->NodeType() == dntDataSetRecordVz) DeleteNode(P->Items(I), false);
        UpdateNodeIndexes(P, false, -1, -1);
    }
    const Integer Active = ActiveCount();
    for (TGroupDataTreeNodeVz* N = GetFirst(); N;) {
        N->SetDataSetRecordViewNo(-1);
        if (N->NodeType() == dntDataGroupVz && N->Count() == 0) {
            const Integer Depth = N->Level();
            const bool LevelGone =
                Depth > Active || FGridDataGroups->ActiveGroupLevels(Depth - 1) != N->DataGroupLevel();
            if (LevelGone) {
                // Continue after the deleted subtree.
                TGroupDataTreeNodeVz* After = nullptr;
                for (TGroupDataTreeNodeVz* A = N; A && A != Root() && !After; A = A->Parent()) After = Cast(GetNextSibling(A));
                DeleteNode(N, true);
                N = After;
                continue;
            }
        }
        N = GetNext(N);
    }
}

void TGridGroupDataTreeVz::DeleteEmptyNodes() {
    // Deepest first, so that a parent emptied by its children's deletion goes too.
    struct Walk {
        TGridGroupDataTreeVz* T;  // for the call
        Integer Deepest;
        void operator()(TGroupDataTreeNodeVz* P) const {
            // The groups of the deepest level hold records only.
            if (P->Level() >= Deepest) return;
            bool Deleted = false;
            for (Integer I = P->Count() - 1; I >= 0; --I) {
                TGroupDataTreeNodeVz* C = P->Items(I);
                if (C->NodeType() != dntDataGroupVz) continue;
                (*this)(C);
                if (C->Count() == 0) {
                    T->DeleteNode(C, false);
                    Deleted = true;
                }
            }
            if (Deleted) T->UpdateNodeIndexes(P, false, -1, -1);
        }
    };
    Walk{this, ActiveCount()}(Root());
}

void TGridGroupDataTreeVz::DeleteRecordNode(TGroupDataTreeNodeVz* RecNode) {
    if (!RecNode) return;
    const Integer V = RecNode->DataSetRecordViewNo();
    TGroupDataTreeNodeVz* P = RecNode->Parent();
    if (FRecordNodesValid && V >= 0 && std::size_t(V) < FRecordNodes->size()) {
        // The look-up may still name the record's group, as it did while the record was pending.
        TGroupDataTreeNodeVz*& E = (*FRecordNodes)[std::size_t(V)].Node;
        if (E == RecNode || (P && PendingGroupOf(E) == P)) E = nullptr;
    }
    DeleteNode(RecNode, true);
    for (Integer K = 0; K < ActiveCount() && P && P != Root() && P->Count() == 0; ++K) {
        TGroupDataTreeNodeVz* Up = P->Parent();
        DeleteNode(P, true);
        P = Up;
    }
    FSurvivingParent = P;
}

void TGridGroupDataTreeVz::DeleteRecordNodesUpToLevel(Integer Level) {
    if (Level < 1) return;
    FRecordNodesValid = false;
    for (TGroupDataTreeNodeVz* P = GetFirstNodeAtLevel(Level - 1); P; P = GetNextNodeAtLevel(P, Level - 1)) {
        bool Deleted = false;
        for (Integer I = P->Count() - 1; I >= 0; --I)
            if (P->Items(I)->NodeType() == dntDataGroupVz) {
                DeleteNode(P->Items(I), false);
                Deleted = true;
            }
        if (Deleted) {
            UpdateNodeIndexes(P, false, -1, -1);
            // The visible rows may name freed nodes until the regrouping lists them anew.
            FFlatVisibleList->clear();
        }
    }
}

void TGridGroupDataTreeVz::RebuildDataTreeEx(IMemTableVz* AIntMemTable) {
    TGridDataGroupsVz* G = FGridDataGroups;
    // The values kept from the last build give their memory to this build's (a million records'
    // worth is not asked of the system anew at every regrouping).
    TGroupFooterRowsVz FooterRows;
    if (FRowValues) FooterRows = std::move(*FRowValues);
    FRowValues.reset();
    bool Bulk = false;
    // The keys and the groups' captions come from the application's handlers, which may free the
    // grid and this tree with it: the build ends there.
    const TAliveVz building(this);
    {
        BeginUpdate();
        TGroupFinallyVz End([this, &building] {
            if (building) EndUpdate();
        });
        DeleteRecordNodes();
        if (Root()->FooterItemCount() != (G->Footers() ? G->Footers()->Count() : 0)) Root()->ResetFooters();
        const Integer N = ActiveCount();
        const Integer Rows = AIntMemTable ? AIntMemTable->InstantReadRowCount() : 0;
        // The build also takes the values the footers sum, so that each record is read once.
        if (AIntMemTable && FBulkBuild) {
            TGroupFooterRowsVz* Values = FooterRows.Prepare(G, std::size_t(std::max(Rows, 0))) ? &FooterRows : nullptr;
            Bulk = BuildRecordNodesInBulk(AIntMemTable, Rows, Values);
            if (!building) return;
        }
        std::vector<TGroupDataTreeNodeVz*> Nodes(Bulk ? 0 : std::size_t(std::max(Rows, 0)), nullptr);
        for (Integer R = Bulk ? Rows : 0; R < Rows; ++R) {
            AIntMemTable->InstantReadEnter(R);
            TGroupFinallyVz Leave([AIntMemTable] { AIntMemTable->InstantReadLeave(); });
            Variant Key = VarArrayCreate({0, N}, varVariant);
            for (Integer I = 0; I < N; ++I) {
                const Variant V = G->ActiveGroupLevels(I)->GetKeyValue();
                if (!building) return;
                Key.PutElement(I, V);
            }
            Key.PutElement(N, Variant(R));
            TGroupDataTreeNodeVz* Node = AddRecordNodeForKey(Key, R);
            if (!building) return;
            FillRecordNode(Node, R, Key);
            Nodes[std::size_t(R)] = Node;
        }
        if (!Bulk) SetRecordNodes(Nodes.data(), Nodes.size());
        DeleteEmptyNodes();
    }
    {
        // The footers are summed with the application's handlers, which may free the grid and
        // this tree with it: the build ends there.
        const TAliveVz alive(this);
        if (Bulk && !FooterRows.Fields.empty()) FFooterRows = &FooterRows;
        TGroupFinallyVz Done([this, &alive] {
            if (alive) FFooterRows = nullptr;
        });
        RecalculateFootersValues();
        if (!alive) return;
    }
    // Without a bulk build the footers were summed by reading every record: what that kept stays.
    if (Bulk) KeepRowValues(&FooterRows);
    RebuildFlatVisibleList();
    // The records are new: only the other rows are marked.
    MarkRowHeights(false);
}

void TGridGroupDataTreeVz::Clear() {
    inherited::Clear();
    FFlatVisibleList->clear();
    FRecordNodes->clear();
    FRecordNodesValid = false;
    FFreeSlots.clear();
    FRowValues.reset();
}

void TGridGroupDataTreeVz::RebuildDataTree(IMemTableVz* AIntMemTable) {
    TGridDataGroupsVz* G = FGridDataGroups;
    {
        BeginUpdate();
        TGroupFinallyVz End([this] { EndUpdate(); });
        Clear();
        Root()->SetFooterItemCount(0);
        FRowValues.reset();
        FRecordNodes->clear();
        FRecordNodesValid = false;
        const Integer N = ActiveCount();
        const Integer Rows = AIntMemTable ? AIntMemTable->InstantReadRowCount() : 0;
        const bool Bulk = AIntMemTable && FBulkBuild && BuildRecordNodesInBulk(AIntMemTable, Rows, nullptr);
        for (Integer R = Bulk ? Rows : 0; R < Rows; ++R) {
            AIntMemTable->InstantReadEnter(R);
            TGroupFinallyVz Leave([AIntMemTable] { AIntMemTable->InstantReadLeave(); });
            Variant Key = VarArrayCreate({0, N}, varVariant);
            for (Integer I = 0; I < N; ++I) Key.PutElement(I, G->ActiveGroupLevels(I)->GetKeyValue());
            Key.PutElement(N, Variant(R));
            FillRecordNode(AddRecordNodeForKey(Key, R), R, Key);
        }
    }
    RebuildFlatVisibleList();
    UpdateAllDataRowHeights();
}

void TGridGroupDataTreeVz::SetDataSetkeyValue() {
    TGridDataGroupsVz* G = FGridDataGroups;
    const Variant& Key = G->InsertingKeyValue();
    if (VarIsEmpty(Key) || !VarIsArray(Key)) return;
    for (Integer I = 0; I < ActiveCount(); ++I) {
        IDataGroupsColumnVz* C = DataGroupsColumnVz(G->ActiveGroupLevels(I)->Column());
        if (TField* F = C ? C->GroupingField() : nullptr) F->SetValue(Key.GetElement(I));
    }
}

void TGridGroupDataTreeVz::RecordInserted(Integer RecNum) {
    TGridDataGroupsVz* G = FGridDataGroups;
    IMemTableVz* MT = G->GroupsGrid().GridMemTable();
    ShiftViewNumbers(RecNum, 1);
    if (FRecordNodesValid && RecNum >= 0 && std::size_t(RecNum) <= FRecordNodes->size())
        FRecordNodes->insert(std::size_t(RecNum), TRecordEntryVz{});
    else
        FRecordNodesValid = false;

    TDataSet* DS = G->GroupsGrid().GridDataSet();
    const bool UserInsert = DS && DS->State() == dsInsert && MT && MT->GetInstantReadCurRow() == RecNum;
    // The rows listed anew are measured with the application's handlers, which may free the grid
    // and this tree with it: the insert's handling ends there.
    const TAliveVz alive(this);
    // The key fields of the record being inserted are written before it is read as the instant
    // record, so that the write goes to the record itself.
    if (UserInsert) SetDataSetkeyValue();
    TGroupDataTreeNodeVz* Node;
    {
        if (MT) MT->InstantReadEnter(RecNum);
        TGroupFinallyVz Leave([MT] {
            if (MT) MT->InstantReadLeave();
        });
        Variant Key = G->GetKeyValueForViewRecNo(RecNum);
        if (!alive) return;
        if (UserInsert) {
            if (!VarIsEmpty(G->InsertingKeyValue())) Key = G->InsertingKeyValue();
            G->SetInsertingKeyValue(Unassigned());
        }
        Node = AddRecordNodeForKey(Key, RecNum);
        if (!alive) return;
        FillRecordNode(Node, RecNum, Key);
    }
    if (FRecordNodesValid) (*FRecordNodes)[std::size_t(RecNum)].Node = Node;
    RowValuesInserted(RecNum);
    // A record typed in opens the groups it lands in. Only the rows that come into view are
    // listed: the new record's own chain of groups, or everything under the highest group that
    // was closed before (its closed row is taken out and listed again open).
    TGroupDataTreeNodeVz* Closed = nullptr;
    if (UserInsert)
        for (TGroupDataTreeNodeVz* P = Node->Parent(); P && P != Root(); P = P->Parent())
            if (!P->Expanded()) Closed = P;
    TGroupDataTreeNodeVz* Shown = LoneChainTop(Node);
    bool Listed = true;
    if (Closed) {
        for (TGroupDataTreeNodeVz* P = Shown->Parent(); P; P = P->Parent())
            if (P == Closed) {
                Shown = Closed;
                Listed = UnlistRows(Closed);
                break;
            }
        ExpandNodePathToView(Node);
    }
    if (!Listed || !ListRows(Shown)) RebuildFlatVisibleList();
    if (!alive) return;
    if (!AdjustFootersByRecord(Node->Parent(), Node->DataSetRecordViewNo(), true) && alive) RecalculateFootersOnPaths({Node->Parent()});
    if (!alive) return;
    G->GroupsGrid().GroupsChanged(gchRowCount);
}

TGroupDataTreeNodeVz* TGridGroupDataTreeVz::PendingGroupOfRecord(Integer RecNum) const {
    if (!FRecordNodesValid || RecNum < 0 || std::size_t(RecNum) >= FRecordNodes->size()) return nullptr;
    TGroupDataTreeNodeVz* Group = PendingGroupOf((*FRecordNodes)[std::size_t(RecNum)].Node);
    return Group && Group->ChildrenPending() > 0 ? Group : nullptr;
}

Integer TGridGroupDataTreeVz::PendingRecordRow(TGroupDataTreeNodeVz* Group, Integer RecNum) const {
    // The group's pending rows follow its own row (the root's start the list), in their order.
    const Integer At = Group == Root() ? 0 : IndexOfVisibleNode(Group) + 1;
    if (At <= 0 && Group != Root()) return -1;
    const int* Rows = const_cast<TGridGroupDataTreeVz*>(this)->PendingRows(Group);
    const int* End = Rows + Group->ChildrenPending();
    const int* It = std::lower_bound(Rows, End, RecNum);
    const Integer Row = At + Integer(It - Rows);
    if (It == End || *It != RecNum || Row >= FlatVisibleCount() || (*FFlatVisibleList)[std::size_t(Row)] != PendingTag(Group))
        return -1;
    return Row;
}

bool TGridGroupDataTreeVz::PendingRecordChanged(TGroupDataTreeNodeVz* Group, Integer RecNum) {
    // The record stays in its groups when its keys are still theirs: its footers then follow by
    // the difference and its row keeps its place, and no node of the group's records is made.
    // (The record's key is compared as a made record's is.)
    TGridDataGroupsVz* G = FGridDataGroups;
    // The key, the row's measure and the footers' sums come from the application's handlers,
    // which may free the grid and this tree with it: the change's handling ends there.
    const TAliveVz alive(this);
    const Variant Key = G->GetKeyValueForViewRecNo(RecNum);
    if (!alive) return true;
    if (CompareVarValuesVz(Key, GroupTreeRecordKey(Group, RecNum)) != vrEqual) return false;
    const Integer Row = PendingRecordRow(Group, RecNum);
    if (Row >= 0) G->GroupsGrid().GroupsChanged(gchRowHeight, Row);
    if (!alive) return true;
    if (!AdjustFootersForEdit(Group, RecNum) && alive) {
        RowValuesRead(RecNum);
        RecalculateFootersOnPaths({Group});
    }
    return true;
}

void TGridGroupDataTreeVz::RecordChanged(Integer RecNum) {
    TGridDataGroupsVz* G = FGridDataGroups;
    if (TGroupDataTreeNodeVz* Group = PendingGroupOfRecord(RecNum))
        if (PendingRecordChanged(Group, RecNum)) return;
    TGroupDataTreeNodeVz* Node = GetNodeByRecordViewNo(RecNum);
    if (!Node) return;
    // The key, the new group's caption and the rows' measures come from the application's
    // handlers, which may free the grid and this tree with it: the change's handling ends there.
    const TAliveVz alive(this);
    const Variant Key = G->GetKeyValueForViewRecNo(RecNum);
    if (!alive) return;
    if (CompareVarValuesVz(Key, Node->FullKey()) != vrEqual) {
        Node->SetFullKey(Key);
        bool Relist = !UnlistRows(LoneChainTop(Node));
        RowValuesRead(RecNum);
        UpdateRecordNodePosInTree(Node);
        if (!alive) return;
        TGroupDataTreeNodeVz* Moved = GetNodeByRecordViewNo(RecNum);
        if (Relist || !Moved || !ListRows(LoneChainTop(Moved))) RebuildFlatVisibleList();
        if (!alive) return;
        RecalculateFootersOnPaths({FSurvivingParent, Moved ? Moved->Parent() : nullptr});
        if (!alive) return;
        G->GroupsGrid().GroupsChanged(gchRowCount);
    } else {
        const Integer I = IndexOfVisibleNode(Node);
        if (I >= 0) G->GroupsGrid().GroupsChanged(gchRowHeight, I);
        if (!alive) return;
        if (!AdjustFootersForEdit(Node->Parent(), Node->DataSetRecordViewNo()) && alive) {
            RowValuesRead(RecNum);
            RecalculateFootersOnPaths({Node->Parent()});
        }
    }
}

void TGridGroupDataTreeVz::UpdateRecordNodePosInTree(TGroupDataTreeNodeVz* RecNode) {
    const Variant Key = RecNode->FullKey();
    const Integer V = RecNode->DataSetRecordViewNo();
    DeleteRecordNode(RecNode);
    IMemTableVz* MT = FGridDataGroups->GroupsGrid().GridMemTable();
    if (MT) MT->InstantReadEnter(V);
    TGroupFinallyVz Leave([MT] {
        if (MT) MT->InstantReadLeave();
    });
    TGroupDataTreeNodeVz* Node = AddRecordNodeForKey(Key, V);
    if (!Node) return;  // a caption's handler freed the tree
    FillRecordNode(Node, V, Key);
    if (FRecordNodesValid && V >= 0 && std::size_t(V) < FRecordNodes->size()) (*FRecordNodes)[std::size_t(V)].Node = Node;
}

void TGridGroupDataTreeVz::RecordDeleted(Integer RecNum) {
    TGridDataGroupsVz* G = FGridDataGroups;
    TGroupDataTreeNodeVz* Survivor = nullptr;
    const std::uint32_t Slot = FRowValues ? RowSlot(RecNum) : UINT32_MAX;
    // The rows of the record and of the groups it leaves empty go by themselves.
    bool Relist = false;
    if (TGroupDataTreeNodeVz* Node = GetNodeByRecordViewNo(RecNum)) {
        Relist = !UnlistRows(LoneChainTop(Node));
        DeleteRecordNode(Node);
        Survivor = FSurvivingParent;
    }
    RowValuesDeleted(RecNum);
    if (FRecordNodesValid && RecNum >= 0 && std::size_t(RecNum) < FRecordNodes->size())
        FRecordNodes->erase(std::size_t(RecNum));
    ShiftViewNumbers(RecNum + 1, -1);
    // The rows listed anew are measured with the application's handlers, which may free the grid
    // and this tree with it.
    const TAliveVz alive(this);
    if (Relist) RebuildFlatVisibleList();
    if (!alive) return;
    if (!AdjustFootersForDelete(Survivor, Slot) && alive) RecalculateFootersOnPaths({Survivor});
    if (!alive) return;
    G->GroupsGrid().GroupsChanged(gchRowCount);
}

void TGridGroupDataTreeVz::ExpandNodePathToView(TGroupDataTreeNodeVz* Node) {
    if (!Node) return;
    BeginUpdate();
    TGroupFinallyVz End([this] { EndUpdate(); });
    for (TGroupDataTreeNodeVz* P = Node->Parent(); P && P != Root(); P = P->Parent()) P->SetExpanded(true);
}

void TGridGroupDataTreeVz::SetLevelExpanded(Integer Level, bool Expanded) {
    {
        BeginUpdate();
        TGroupFinallyVz End([this] { EndUpdate(); });
        for (TGroupDataTreeNodeVz* N = GetFirstNodeAtLevel(Level); N; N = GetNextNodeAtLevel(N, Level))
            if (N->NodeType() == dntDataGroupVz) N->SetExpanded(Expanded);
    }
    RelistExpanded();
}

void TGridGroupDataTreeVz::ResortLevel(Integer LevelIndex, TSortOrderVz SortOrder) {
    const TCompareNodesVz Compare = [this, SortOrder](TBaseTreeNodeVz* A, TBaseTreeNodeVz* B, TObject*) {
        return CompareNodes(A, B, SortOrder);
    };
    if (LevelIndex == 0) {
        Root()->SortData(Compare, nullptr, false);
    } else {
        BeginUpdate();
        TGroupFinallyVz End([this] { EndUpdate(); });
        for (TGroupDataTreeNodeVz* N = GetFirstNodeAtLevel(LevelIndex); N; N = GetNextNodeAtLevel(N, LevelIndex))
            if (N->NodeType() == dntDataGroupVz) N->SortData(Compare, nullptr, false);
    }
    RebuildFlatVisibleList();
}

void TGridGroupDataTreeVz::RebuildFooters() {
    Root()->ResetFooters();
    // Every group in the tree's order; the walk stops at the records (a group whose records are
    // pending keeps them so while its number of footers stays).
    struct Walk {
        void operator()(TGroupDataTreeNodeVz* P) const {
            if (HoldsRecords(P)) return;
            for (Integer I = 0; I < P->Count(); ++I) {
                TGroupDataTreeNodeVz* N = P->Items(I);
                if (N->NodeType() != dntDataGroupVz) continue;
                N->ResetFooters();
                (*this)(N);
            }
        }
    };
    Walk{}(Root());
    if (FGridDataGroups->Active()) {
        // Summed with the application's handlers, which may free the grid and this tree with it.
        const TAliveVz alive(this);
        RecalculateFootersValues();
        if (!alive) return;
        UpdateAllDataRowHeights();
        RebuildFlatVisibleList();
    }
}

void TGridGroupDataTreeVz::UpdateAllDataRowHeights() { MarkRowHeights(true); }

void TGridGroupDataTreeVz::MarkRowHeights(bool Records) {
    // Every row is measured again when the grid next reads its height.
    struct Walk {
        bool Records;
        void operator()(TGroupDataTreeNodeVz* P) const {
            // Pending records are marked when they are made: only the footers after them are.
            if (P->ChildrenPending() > 0) {
                for (Integer I = 0; I < P->MadeCount(); ++I) Cast(P->MadeItem(I))->RowDataChanged();
                return;
            }
            const Integer Count = P->FullItemCount();
            // A group's records stand first among its children.
            Integer I = !Records && Count > 0 && P->Items(0)->NodeType() == dntDataSetRecordVz ? P->Count() : 0;
            for (; I < Count; ++I) {
                TGroupDataTreeNodeVz* N = P->Items(I);
                N->RowDataChanged();
                if (N->FullItemCount() > 0) (*this)(N);
            }
        }
    };
    Walk{Records}(Root());
}

void TGridGroupDataTreeVz::AppendDataRec(TGroupDataTreeNodeVz* Group, IMemTableVz* AIntMemTable, TDataSet* ADataSet) {
    TGridDataGroupsVz* G = FGridDataGroups;
    if (!Group || !AIntMemTable || !ADataSet || Group->Count() == 0) return;
    TGroupDataTreeNodeVz* Last = Group->Items(Group->Count() - 1);
    if (Last->NodeType() != dntDataSetRecordVz) return;
    const Integer V = Last->DataSetRecordViewNo();
    // The key's handlers may free the grid and this tree with it: nothing is appended then.
    const TAliveVz alive(this);
    Variant Key = G->GetKeyValueForViewRecNo(V);
    if (!alive) return;
    SetGroupTreeKeyTail(Key, INT_MAX);
    const bool SetGuard = !G->GroupsGrid().InternalUpdatingDatasetPos();
    if (SetGuard) G->GroupsGrid().SetInternalUpdatingDatasetPos(true);
    G->SetInsertingKeyValue(Key);
    // The key serves this insert only: whatever happens, a later insert does not find it.
    TGroupFinallyVz Done([G, SetGuard] {
        G->SetInsertingKeyValue(Unassigned());
        if (SetGuard) {
            G->GroupsGrid().CurrentGroupNodeToDataSetRow();
            G->GroupsGrid().SetInternalUpdatingDatasetPos(false);
        }
    });
    if (V == AIntMemTable->InstantReadRowCount() - 1) {
        ADataSet->Append();
    } else {
        TBookmark BM;
        {
            AIntMemTable->InstantReadEnter(V);
            TGroupFinallyVz Leave([AIntMemTable] { AIntMemTable->InstantReadLeave(); });
            BM = ADataSet->GetBookmark();
        }
        ADataSet->GotoBookmark(BM);
        ADataSet->Next();
        ADataSet->Insert();
    }
}

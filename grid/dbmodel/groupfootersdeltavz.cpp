// An edit that leaves a record in its groups changes the footers on its path by the difference of
// its values: the values the footers read from every record are kept from the last build (and
// follow every inserted, changed and deleted record), so the record's old value is known. Sums of
// money and of 64-bit integers and counts move by the difference, and a maximum or minimum takes a
// value beyond it; whatever the difference cannot give exactly as summing again would (a sum of
// 32-bit integers, whose type follows its running value, real numbers, averages, a value that comes
// from or goes to Null under a sum, the extreme itself moving back) is summed again as before.
#include "grid/dbmodel/groupfootersrowsvz.h"
#include "grid/dbmodel/groupfootersvz.h"
#include "grid/dbmodel/groupsvz.h"
#include "grid/dbmodel/grouptreeseqvz.h"
#include "grid/dbmodel/grouptreevz.h"
#include "grid/memtable/memtablevz.h"
#include "platform/db/fields.h"
#include "platform/rtl/currency.h"

namespace {

bool FooterDeltaReadsValue(TGroupFooterValueTypeVz T) {
    return T == gfvSumVz || T == gfvAvgVz || T == gfvMaxVz || T == gfvMinVz || T == gfvCountVz;
}

Variant FooterDeltaNumber(TFooterSlotKindVz Kind, long long Raw) {
    switch (Kind) {
    case fskIntVz: return Variant(int(Raw));
    case fskInt64Vz: return Variant(Raw);
    case fskCurrencyVz: return Variant(Currency::FromRaw(Raw));
    default: return Null();
    }
}

// A footer value set by the difference a record made.
struct TFooterChangeVz {
    std::vector<Variant>* Acc;
    int J;
    Variant Value;
};

// Walks the footers of the groups from From up to the root and asks Item(Group, ColumnItem, Acc,
// J, Plan) what each column item's value becomes. Every change is worked out before any is made:
// when a footer is not the grouping's own or an item answers false (the difference cannot serve
// it), nothing changes and false is returned for the summing again. Otherwise the planned values
// are set and the touched footers show them anew. The values are finalised with the application's
// handlers, which may free the grid and the tree with it (Alive, the tree's mark, reads false):
// true is returned then at once, the caller touching nothing of the tree after.
template <class ItemFn>
bool ApplyFooterDeltaVz(TGridDataGroupFootersVz* Footers, TGroupDataTreeNodeVz* From, const TStackMark& Alive,
                        ItemFn&& Item) {
    std::vector<TFooterChangeVz> Plan;
    std::vector<TGroupDataTreeNodeVz*> Touched;
    for (TGroupDataTreeNodeVz* P = From; P; P = P->Parent()) {
        if (P->FooterItemCount() != Footers->Count()) return false;
        for (Integer K = 0; K < P->FooterItemCount(); ++K) {
            TGroupDataTreeNodeVz* F = P->FooterItems(K);
            TGridDataGroupFooterColumnItemsVz* Items = Footers->Items(K)->ColumnItems();
            if (F->DataGroupFooter() != Footers->Items(K)) return false;
            std::vector<Variant>& Acc = F->FooterAcc();
            if (Acc.size() != std::size_t(Items->Count())) return false;
            Touched.push_back(F);
            for (int J = 0; J < Items->Count(); ++J)
                if (!Item(P, Items->Items(J), Acc, J, Plan)) return false;
        }
    }
    for (TFooterChangeVz& C : Plan) (*C.Acc)[std::size_t(C.J)] = std::move(C.Value);
    for (TGroupDataTreeNodeVz* F : Touched) {
        TGridDataGroupFooterColumnItemsVz* Items = F->DataGroupFooter()->ColumnItems();
        F->FooterValue() = F->FooterAcc();
        for (int J = 0; J < Items->Count(); ++J) {
            Items->Items(J)->FinalizeValue(F->FooterValue()[std::size_t(J)]);
            if (!Alive) return true;
        }
        F->RowDataChanged();
    }
    return true;
}

}  // namespace

void TGridGroupDataTreeVz::KeepRowValues(TGroupFooterRowsVz* Rows) {
    FRowValues.reset();
    FFreeSlots.clear();
    // The build's values stand in view order: each record's slot is its number then.
    if (Rows && !Rows->Fields.empty() && FRecordNodesValid)
        FRowValues = std::make_unique<TGroupFooterRowsVz>(std::move(*Rows));
}

void TGridGroupDataTreeVz::KeepRowValuesInViewOrder(TGroupFooterRowsVz& Rows) {
    FRowValues = std::make_unique<TGroupFooterRowsVz>(std::move(Rows));
    for (std::size_t V = 0; V < FRecordNodes->size(); ++V) (*FRecordNodes)[V].Slot = std::uint32_t(V);
    FFreeSlots.clear();
}

// A record's values keep their slot while records come and go before it: a new record takes a
// slot a deleted one left, or a new one at the end.
void TGridGroupDataTreeVz::RowValuesInserted(Integer RecNum) {
    TGroupFooterRowsVz* Rows = FRowValues.get();
    if (!Rows) return;
    const std::size_t W = Rows->Fields.size();
    if (!FRecordNodesValid || RecNum < 0 || std::size_t(RecNum) >= FRecordNodes->size()) {
        FRowValues.reset();
        return;
    }
    std::uint32_t Slot;
    if (!FFreeSlots.empty()) {
        Slot = FFreeSlots.back();
        FFreeSlots.pop_back();
    } else {
        Slot = std::uint32_t(Rows->Raw.size() / W);
        Rows->Raw.resize(Rows->Raw.size() + W, 0);
        Rows->Null.resize(Rows->Null.size() + W, 1);
    }
    (*FRecordNodes)[std::size_t(RecNum)].Slot = Slot;
    RowValuesRead(RecNum);
}

std::uint32_t TGridGroupDataTreeVz::KeptRowSlot(Integer RecNum) {
    TGroupFooterRowsVz* Rows = FRowValues.get();
    if (!Rows) return UINT32_MAX;
    const std::uint32_t Slot = RowSlot(RecNum);
    if (Slot == UINT32_MAX || (std::size_t(Slot) + 1) * Rows->Fields.size() > Rows->Raw.size()) {
        FRowValues.reset();
        return UINT32_MAX;
    }
    return Slot;
}

void TGridGroupDataTreeVz::RowValuesDeleted(Integer RecNum) {
    const std::uint32_t Slot = KeptRowSlot(RecNum);
    if (Slot != UINT32_MAX) FFreeSlots.push_back(Slot);
}

void TGridGroupDataTreeVz::RowValuesRead(Integer RecNum) {
    IMemTableVz* MT = FGridDataGroups ? FGridDataGroups->GroupsGrid().GridMemTable() : nullptr;
    if (!MT) {
        FRowValues.reset();
        return;
    }
    const std::uint32_t Slot = KeptRowSlot(RecNum);
    if (Slot == UINT32_MAX) return;
    MT->InstantReadEnter(RecNum);
    TGroupFinallyVz Leave([MT] { MT->InstantReadLeave(); });
    FRowValues->ReadRow(std::size_t(Slot));
}

void TGridGroupDataTreeVz::RowValuesReadEntered(Integer RecNum) {
    const std::uint32_t Slot = KeptRowSlot(RecNum);
    if (Slot != UINT32_MAX) FRowValues->ReadRow(std::size_t(Slot));
}

bool TGridGroupDataTreeVz::AdjustFootersForEdit(TGroupDataTreeNodeVz* Group, Integer V) { return AdjustFootersByRecord(Group, V, false); }

bool TGridGroupDataTreeVz::AdjustFootersByRecord(TGroupDataTreeNodeVz* Group, Integer V, bool Inserted) {
    TGridDataGroupsVz* G = FGridDataGroups;
    TGroupFooterRowsVz* Rows = FRowValues.get();
    IMemTableVz* MT = G ? G->GroupsGrid().GridMemTable() : nullptr;
    if (!Group || !Rows || !MT || !G->Footers() || G->GroupsGrid().FooterAggregateEventsAssigned()) return false;
    const std::size_t W = Rows->Fields.size();
    const std::uint32_t Slot = RowSlot(V);
    if (Slot == UINT32_MAX || (std::size_t(Slot) + 1) * W > Rows->Raw.size()) return false;
    for (int I = 0; I < G->ActiveGroupLevelsCount(); ++I)
        if (G->ActiveGroupLevels(I)->UsedFooters() != G->Footers()) return false;

    // The record's values now (a record just inserted has them read already); a field whose
    // values turn to another kind is summed again.
    const std::size_t At = std::size_t(Slot) * W;
    std::vector<TFooterSlotKindVz> Kind = Rows->Kind;
    std::vector<long long> NewRaw(Rows->Raw.begin() + std::ptrdiff_t(At), Rows->Raw.begin() + std::ptrdiff_t(At + W));
    std::vector<unsigned char> NewNull(Rows->Null.begin() + std::ptrdiff_t(At), Rows->Null.begin() + std::ptrdiff_t(At + W));
    if (!Inserted) {
        MT->InstantReadEnter(V);
        TGroupFinallyVz Leave([MT] { MT->InstantReadLeave(); });
        for (std::size_t S = 0; S < W; ++S)
            NewNull[S] = FooterSlotNumberVz(FooterFieldValueVz(Rows->Fields[S]), Kind[S], NewRaw[S]) ? 0 : 1;
    }
    if (Kind != Rows->Kind) return false;

    // Every change is worked out before any is made, so that a footer the difference cannot serve
    // leaves every value as it was for the summing again.
    const TAliveVz alive(this);
    const bool Done = ApplyFooterDeltaVz(G->Footers(), Group, alive, [&](TGroupDataTreeNodeVz*,
    TGridDataGroupFooterColumnItemVz* Item, std::vector<Variant>& Acc, int J, std::vector<TFooterChangeVz>& Plan) {
        const TGroupFooterValueTypeVz T = Item->ValueType();
        const Variant& A = Acc[std::size_t(J)];
        // One more record: an item that shows nothing holds an empty text from its
        // second record on; the texts stay.
        if (Inserted && VarIsEmpty(A)) return false;
        if (Inserted && T == gfvNonVz) {
            Plan.push_back({&Acc, J, Variant(String())});
            return true;
        }
        TField* Field = Item->Field();
        if (!FooterDeltaReadsValue(T) || !Field) return true;
        const int S = Rows->IndexOf(Field);
        if (S < 0) return false;
        const bool NowNull = NewNull[std::size_t(S)] != 0;
        const long long Now = NewRaw[std::size_t(S)];
        const TFooterSlotKindVz K2 = Kind[std::size_t(S)];
        if (Inserted) {
            // The record's value joins the group's: nothing from a Null.
            if (NowNull) return true;
            switch (T) {
            case gfvCountVz:
                if (VarIsNullish(A)) return false;
                Plan.push_back({&Acc, J, A + Variant(1)});
                break;
            case gfvSumVz:
                if (K2 != fskCurrencyVz && K2 != fskInt64Vz) return false;
                Plan.push_back({&Acc, J, VarIsNull(A) ? FooterDeltaNumber(K2, Now) : A + FooterDeltaNumber(K2, Now)});
                break;
            case gfvMaxVz:
            case gfvMinVz: {
                if (K2 == fskDoubleVz || K2 == fskOtherVz) return false;
                if (VarIsNull(A)) {
                    Plan.push_back({&Acc, J, FooterDeltaNumber(K2, Now)});
                    break;
                }
                const long long Ext = K2 == fskCurrencyVz ? A.AsCurrency().Raw() : A.AsInt64();
                if (T == gfvMaxVz ? Now > Ext : Now < Ext) Plan.push_back({&Acc, J, FooterDeltaNumber(K2, Now)});
                break;
            }
            default: return false;
            }
            return true;
        }
        const bool OldNull = Rows->Null[At + std::size_t(S)] != 0;
        const long long Old = Rows->Raw[At + std::size_t(S)];
        if (OldNull == NowNull && (OldNull || Old == Now)) return true;
        switch (T) {
        case gfvCountVz:
            if (VarIsNullish(A)) return false;
            Plan.push_back({&Acc, J, A + Variant(int(NowNull ? 0 : 1) - int(OldNull ? 0 : 1))});
            break;
        case gfvSumVz:
            if (OldNull || NowNull || VarIsNullish(A) || (K2 != fskCurrencyVz && K2 != fskInt64Vz)) return false;
            Plan.push_back({&Acc, J, A + FooterDeltaNumber(K2, Now - Old)});
            break;
        case gfvMaxVz:
        case gfvMinVz: {
            if (OldNull || NowNull || VarIsNullish(A) || K2 == fskDoubleVz || K2 == fskOtherVz) return false;
            const long long Ext = K2 == fskCurrencyVz ? A.AsCurrency().Raw() : A.AsInt64();
            const bool Beyond = T == gfvMaxVz ? Now > Ext : Now < Ext;
            if (Beyond || (Old == Ext && Now == Ext)) Plan.push_back({&Acc, J, FooterDeltaNumber(K2, Now)});
            // The extreme itself moved back: only the records can tell the new one.
            else if (Old == Ext) return false;
            break;
        }
        default: return false;
        }
        return true;
    });
    if (!Done) return false;
    // The tree went with its grid (a finalising handler freed it): nothing is kept.
    if (!alive) return true;
    for (std::size_t S = 0; S < W; ++S) {
        Rows->Raw[At + S] = NewRaw[S];
        Rows->Null[At + S] = NewNull[S];
    }
    return true;
}

namespace {

// Whether the group holds two records or more (its groups each hold one at least).
bool FooterDeltaTwoRecords(TGroupDataTreeNodeVz* P) {
    while (P && P->Count() == 1 && P->ChildrenPending() == 0 && P->Items(0)->NodeType() == dntDataGroupVz) P = P->Items(0);
    return P && P->Count() >= 2;
}

}  // namespace

bool TGridGroupDataTreeVz::AdjustFootersForDelete(TGroupDataTreeNodeVz* From, std::uint32_t Slot) {
    TGridDataGroupsVz* G = FGridDataGroups;
    TGroupFooterRowsVz* Rows = FRowValues.get();
    if (!From || !Rows || !G || !G->Footers() || G->GroupsGrid().FooterAggregateEventsAssigned()) return false;
    const std::size_t W = Rows->Fields.size();
    if (Slot == UINT32_MAX || (std::size_t(Slot) + 1) * W > Rows->Raw.size()) return false;
    for (int I = 0; I < G->ActiveGroupLevelsCount(); ++I)
        if (G->ActiveGroupLevels(I)->UsedFooters() != G->Footers()) return false;
    const std::size_t At = std::size_t(Slot) * W;

    // The record's values leave every group it stood in (those left standing: From and above).
    // Whatever the difference cannot tell exactly is summed again: a sum that may have lost its
    // last value (Null, not 0), an extreme that was the record's own, averages.
    TGroupDataTreeNodeVz* SeveralOf = nullptr;
    bool Several = false;
    const TAliveVz alive(this);
    return ApplyFooterDeltaVz(G->Footers(), From, alive, [&](TGroupDataTreeNodeVz* P,
    TGridDataGroupFooterColumnItemVz* Item, std::vector<Variant>& Acc, int J, std::vector<TFooterChangeVz>& Plan) {
        if (P != SeveralOf) {
            SeveralOf = P;
            Several = FooterDeltaTwoRecords(P);
        }
        const TGroupFooterValueTypeVz T = Item->ValueType();
        const Variant& A = Acc[std::size_t(J)];
        if (VarIsEmpty(A)) return false;
        // An item that shows nothing holds Null for a lone record, an empty text for more.
        if (T == gfvNonVz) {
            Plan.push_back({&Acc, J, Several ? Variant(String()) : Null()});
            return true;
        }
        TField* Field = Item->Field();
        if (!FooterDeltaReadsValue(T) || !Field) return true;
        const int S = Rows->IndexOf(Field);
        if (S < 0) return false;
        if (Rows->Null[At + std::size_t(S)]) return true;
        const long long Old = Rows->Raw[At + std::size_t(S)];
        const TFooterSlotKindVz K2 = Rows->Kind[std::size_t(S)];
        switch (T) {
        case gfvCountVz:
            if (VarIsNullish(A)) return false;
            Plan.push_back({&Acc, J, A - Variant(1)});
            break;
        case gfvSumVz: {
            if (VarIsNullish(A) || (K2 != fskCurrencyVz && K2 != fskInt64Vz)) return false;
            const long long Now = (K2 == fskCurrencyVz ? A.AsCurrency().Raw() : A.AsInt64()) - Old;
            // Other values summing to nothing and no other value at all look alike.
            if (Now == 0) return false;
            Plan.push_back({&Acc, J, A - FooterDeltaNumber(K2, Old)});
            break;
        }
        case gfvMaxVz:
        case gfvMinVz: {
            if (VarIsNullish(A) || K2 == fskDoubleVz || K2 == fskOtherVz) return false;
            const long long Ext = K2 == fskCurrencyVz ? A.AsCurrency().Raw() : A.AsInt64();
            if (Old == Ext) return false;
            break;
        }
        default: return false;
        }
        return true;
    });
}

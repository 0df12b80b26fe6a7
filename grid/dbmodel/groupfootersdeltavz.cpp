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

}  // namespace

void TGridGroupDataTreeVz::KeepRowValues(TGroupFooterRowsVz* Rows) {
    FRowValues.reset();
    if (Rows && !Rows->Fields.empty()) FRowValues = std::make_unique<TGroupFooterRowsVz>(std::move(*Rows));
}

void TGridGroupDataTreeVz::RowValuesInserted(Integer RecNum) {
    TGroupFooterRowsVz* Rows = FRowValues.get();
    if (!Rows) return;
    const std::size_t W = Rows->Fields.size();
    if (RecNum < 0 || std::size_t(RecNum) * W > Rows->Raw.size()) {
        FRowValues.reset();
        return;
    }
    Rows->Raw.insert(Rows->Raw.begin() + std::ptrdiff_t(std::size_t(RecNum) * W), W, 0);
    Rows->Null.insert(Rows->Null.begin() + std::ptrdiff_t(std::size_t(RecNum) * W), W, 1);
    RowValuesRead(RecNum);
}

void TGridGroupDataTreeVz::RowValuesDeleted(Integer RecNum) {
    TGroupFooterRowsVz* Rows = FRowValues.get();
    if (!Rows) return;
    const std::size_t W = Rows->Fields.size();
    if (RecNum < 0 || (std::size_t(RecNum) + 1) * W > Rows->Raw.size()) {
        FRowValues.reset();
        return;
    }
    const auto From = std::ptrdiff_t(std::size_t(RecNum) * W);
    Rows->Raw.erase(Rows->Raw.begin() + From, Rows->Raw.begin() + From + std::ptrdiff_t(W));
    Rows->Null.erase(Rows->Null.begin() + From, Rows->Null.begin() + From + std::ptrdiff_t(W));
}

void TGridGroupDataTreeVz::RowValuesRead(Integer RecNum) {
    TGroupFooterRowsVz* Rows = FRowValues.get();
    IMemTableVz* MT = FGridDataGroups ? FGridDataGroups->GroupsGrid().GridMemTable() : nullptr;
    if (!Rows) return;
    if (!MT || RecNum < 0 || (std::size_t(RecNum) + 1) * Rows->Fields.size() > Rows->Raw.size()) {
        FRowValues.reset();
        return;
    }
    MT->InstantReadEnter(RecNum);
    TGroupFinallyVz Leave([MT] { MT->InstantReadLeave(); });
    Rows->ReadRow(std::size_t(RecNum));
}

bool TGridGroupDataTreeVz::AdjustFootersForEdit(TGroupDataTreeNodeVz* Rec) { return AdjustFootersByRecord(Rec, false); }

bool TGridGroupDataTreeVz::AdjustFootersForInsert(TGroupDataTreeNodeVz* Rec) { return AdjustFootersByRecord(Rec, true); }

bool TGridGroupDataTreeVz::AdjustFootersByRecord(TGroupDataTreeNodeVz* Rec, bool Inserted) {
    TGridDataGroupsVz* G = FGridDataGroups;
    TGroupFooterRowsVz* Rows = FRowValues.get();
    IMemTableVz* MT = G ? G->GroupsGrid().GridMemTable() : nullptr;
    if (!Rows || !MT || !G->Footers() || G->GroupsGrid().FooterAggregateEventsAssigned()) return false;
    const Integer V = Rec->DataSetRecordViewNo();
    const std::size_t W = Rows->Fields.size();
    if (V < 0 || (std::size_t(V) + 1) * W > Rows->Raw.size()) return false;
    for (int I = 0; I < G->ActiveGroupLevelsCount(); ++I)
        if (G->ActiveGroupLevels(I)->UsedFooters() != G->Footers()) return false;

    // The record's values now (a record just inserted has them read already); a field whose
    // values turn to another kind is summed again.
    const std::size_t At = std::size_t(V) * W;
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
    struct Change {
        std::vector<Variant>* Acc;
        int J;
        Variant Value;
    };
    std::vector<Change> Plan;
    std::vector<TGroupDataTreeNodeVz*> Touched;
    TGridDataGroupFootersVz* Footers = G->Footers();
    for (TGroupDataTreeNodeVz* P = Rec->Parent(); P; P = P->Parent()) {
        if (P->FooterItemCount() != Footers->Count()) return false;
        for (Integer K = 0; K < P->FooterItemCount(); ++K) {
            TGroupDataTreeNodeVz* F = P->FooterItems(K);
            TGridDataGroupFooterColumnItemsVz* Items = Footers->Items(K)->ColumnItems();
            if (F->DataGroupFooter() != Footers->Items(K)) return false;
            std::vector<Variant>& Acc = F->FooterAcc();
            if (Acc.size() != std::size_t(Items->Count())) return false;
            Touched.push_back(F);
            for (int J = 0; J < Items->Count(); ++J) {
                TGridDataGroupFooterColumnItemVz* Item = Items->Items(J);
                const TGroupFooterValueTypeVz T = Item->ValueType();
                const Variant& A = Acc[std::size_t(J)];
                // One more record: an item that shows nothing holds an empty text from its
                // second record on; the texts stay.
                if (Inserted && VarIsEmpty(A)) return false;
                if (Inserted && T == gfvNonVz) {
                    Plan.push_back({&Acc, J, Variant(String())});
                    continue;
                }
                TField* Field = Item->Field();
                if (!FooterDeltaReadsValue(T) || !Field) continue;
                const int S = Rows->IndexOf(Field);
                if (S < 0) return false;
                const bool NowNull = NewNull[std::size_t(S)] != 0;
                const long long Now = NewRaw[std::size_t(S)];
                const TFooterSlotKindVz K2 = Kind[std::size_t(S)];
                if (Inserted) {
                    // The record's value joins the group's: nothing from a Null.
                    if (NowNull) continue;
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
                    continue;
                }
                const bool OldNull = Rows->Null[At + std::size_t(S)] != 0;
                const long long Old = Rows->Raw[At + std::size_t(S)];
                if (OldNull == NowNull && (OldNull || Old == Now)) continue;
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
            }
        }
    }
    for (Change& C : Plan) (*C.Acc)[std::size_t(C.J)] = std::move(C.Value);
    for (std::size_t S = 0; S < W; ++S) {
        Rows->Raw[At + S] = NewRaw[S];
        Rows->Null[At + S] = NewNull[S];
    }
    for (TGroupDataTreeNodeVz* F : Touched) {
        TGridDataGroupFooterColumnItemsVz* Items = F->DataGroupFooter()->ColumnItems();
        F->FooterValue() = F->FooterAcc();
        for (int J = 0; J < Items->Count(); ++J) Items->Items(J)->FinalizeValue(F->FooterValue()[std::size_t(J)]);
        F->RowDataChanged();
    }
    return true;
}

// Summing every footer of the group tree from its records. Each record is read once; each of its
// fields that the footers use is read once, and the record's values go into the footers of every
// group above it, in the tree's order. Over numbers of one kind per field (integers, money, real
// numbers) the running values are kept as plain numbers and turned into values only at the end,
// with the same results, types and errors as stepping the values one record at a time; anything
// else (other kinds, handlers that aggregate) takes the general road.
#include "grid/dbmodel/groupfootersvz.h"
#include "grid/dbmodel/groupfootersrowsvz.h"
#include "grid/dbmodel/groupsvz.h"
#include "grid/dbmodel/grouptreeseqvz.h"
#include "grid/dbmodel/grouptreevz.h"
#include "grid/memtable/memtablevz.h"
#include "platform/db/fields.h"
#include "platform/rtl/currency.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <optional>
#include <unordered_map>

namespace {

// The running value of one column item of one footer node.
struct TFooterItemAccVz {
    long long Records = 0;
    long long NonNull = 0;
    __int128 Sum = 0;
    double DSum = 0;
    // An integer sum that left the 32-bit range stays a 64-bit value, as stepping it does.
    bool Wide = false;
    // The least and the greatest the running integer sum was (from 0 on), so that a group's sum
    // added to its parent's tells whether the parent's running sum would have left a range.
    __int128 Low = 0, High = 0;
    long long Best = 0;
    double DBest = 0;
};

bool FooterItemReadsValue(TGroupFooterValueTypeVz T) {
    return T == gfvSumVz || T == gfvAvgVz || T == gfvMaxVz || T == gfvMinVz || T == gfvCountVz;
}

}  // namespace

TFooterSlotKindVz FooterSlotKindOfVz(TVarType T) {
    switch (T) {
    case varInteger: return fskIntVz;
    case varInt64: return fskInt64Vz;
    case varCurrency: return fskCurrencyVz;
    case varDouble: return fskDoubleVz;
    default: return fskOtherVz;
    }
}

bool FooterMoneyFieldVz(TField* F) {
    if (!F) return false;
    auto* FF = dynamic_cast<TFloatField*>(F);
    return F->DataType() == ftCurrency || (FF && FF->Currency());
}

namespace {

// A real number read from a money field as money: an amount that is a whole number of
// ten-thousandths (as money is) is taken as it stands, without the decimal rounding of any other
// real number.
Currency FooterMoneyOfVz(double D) {
    if (std::fabs(D) < 1e11) {
        const long long Raw = std::llround(D * 10000.0);
        if (double(Raw) / 10000.0 == D) return Currency::FromRaw(Raw);
    }
    return Currency(D);
}

}  // namespace

Variant FooterFieldValueVz(bool Money, Variant V) {
    if (Money && V.VType() == varDouble) return Variant(FooterMoneyOfVz(V.AsDouble()));
    return V;
}

Variant FooterFieldValueVz(TField* F) {
    if (!F) return Null();
    Variant V = F->AsVariant();
    return V.VType() == varDouble ? FooterFieldValueVz(FooterMoneyFieldVz(F), std::move(V)) : V;
}

bool FooterSlotNumberVz(const Variant& X, TFooterSlotKindVz& Kind, long long& Raw) {
    if (VarIsNullish(X)) return false;
    const TFooterSlotKindVz K = FooterSlotKindOfVz(X.VType());
    if (Kind == fskNoneVz) Kind = K;
    else if (Kind != K) Kind = fskOtherVz;
    switch (Kind) {
    case fskIntVz:
    case fskInt64Vz: Raw = X.AsInt64(); break;
    case fskCurrencyVz: Raw = X.AsCurrency().Raw(); break;
    case fskDoubleVz: {
        const double D = X.AsDouble();
        std::memcpy(&Raw, &D, sizeof D);
        break;
    }
    default: break;
    }
    return true;
}

bool TGroupFooterRowsVz::Prepare(TGridDataGroupsVz* G, std::size_t Rows) {
    Fields.clear();
    auto Take = [this](TGridDataGroupFootersVz* Footers) {
        for (int K = 0; Footers && K < Footers->Count(); ++K) {
            TGridDataGroupFooterColumnItemsVz* Items = Footers->Items(K)->ColumnItems();
            for (int J = 0; J < Items->Count(); ++J) {
                TField* F = Items->Items(J)->Field();
                if (F && FooterItemReadsValue(Items->Items(J)->ValueType()) && IndexOf(F) < 0) Fields.push_back(F);
            }
        }
    };
    Take(G->Footers());
    for (int I = 0; I < G->ActiveGroupLevelsCount(); ++I) Take(G->ActiveGroupLevels(I)->UsedFooters());
    if (Fields.empty()) return false;
    Kind.assign(Fields.size(), fskNoneVz);
    Money.clear();
    for (TField* F : Fields) Money.push_back(FooterMoneyFieldVz(F) ? 1 : 0);
    // Room for as many records again, so that records inserted later take their slots without the
    // whole store being copied (room not written to is address space only).
    Raw.reserve(2 * Rows * Fields.size());
    Null.reserve(2 * Rows * Fields.size());
    Raw.assign(Rows * Fields.size(), 0);
    Null.assign(Rows * Fields.size(), 1);
    return true;
}

void TGroupFooterRowsVz::ReadRow(std::size_t Row) {
    const std::size_t At = Row * Fields.size();
    for (std::size_t S = 0; S < Fields.size(); ++S)
        Null[At + S] = FooterSlotNumberVz(FooterFieldValueVz(Fields[S]), Kind[S], Raw[At + S]) ? 0 : 1;
}

void TGroupFooterRowsVz::Put(std::size_t Row, std::size_t S, const Variant& Value) {
    const std::size_t At = Row * Fields.size() + S;
    Null[At] = FooterSlotNumberVz(FooterFieldValueVz(Money[S] != 0, Value), Kind[S], Raw[At]) ? 0 : 1;
}

void TGroupFooterRowsVz::Put(std::size_t Row, std::size_t S, TVarType Type, long long Int, double Float, bool MoneyCount) {
    // As FooterSlotNumberVz takes the value's Variant (FooterFieldValueVz).
    const std::size_t At = Row * Fields.size() + S;
    if (Type == varNull) {
        Null[At] = 1;
        return;
    }
    Null[At] = 0;
    if (Type == varDouble && Money[S]) {
        // Money read as a real number comes back as the same money while the real number holds
        // every digit of it (well below 10^11), so a count of it is taken as it stands.
        constexpr long long Exact = 1LL << 49;
        Type = varCurrency;
        if (!MoneyCount || Int <= -Exact || Int >= Exact)
            Int = FooterMoneyOfVz(MoneyCount ? double(Currency::FromRaw(Int).ToExtended()) : Float).Raw();
    } else if (MoneyCount) {
        Float = double(Currency::FromRaw(Int).ToExtended());
    }
    const TFooterSlotKindVz K = FooterSlotKindOfVz(Type);
    TFooterSlotKindVz& Was = Kind[S];
    if (Was == fskNoneVz) Was = K;
    else if (Was != K) Was = fskOtherVz;
    switch (Was) {
    case fskIntVz:
    case fskInt64Vz:
    case fskCurrencyVz: Raw[At] = Int; break;
    case fskDoubleVz: std::memcpy(&Raw[At], &Float, sizeof Float); break;
    default: break;
    }
}

int TGroupFooterRowsVz::IndexOf(TField* F) const {
    for (std::size_t S = 0; S < Fields.size(); ++S)
        if (Fields[S] == F) return int(S);
    return -1;
}

void TGridGroupDataTreeVz::AssignFooterSlots(TGridDataGroupFooterColumnItemsVz* Items, std::vector<TField*>& Fields) {
    for (int J = 0; J < Items->Count(); ++J) {
        TGridDataGroupFooterColumnItemVz* Item = Items->Items(J);
        TField* F = Item->Field();
        auto It = std::find(Fields.begin(), Fields.end(), F);
        Item->FAggrSlot = static_cast<int>(It - Fields.begin());
        if (It == Fields.end()) Fields.push_back(F);
    }
}

void TGridGroupDataTreeVz::CollectFooterNodes(TGroupDataTreeNodeVz* P, std::vector<TGroupDataTreeNodeVz*>& Out) {
    for (Integer K = 0; K < P->FooterItemCount(); ++K)
        if (P->FooterItems(K)->DataGroupFooter()) Out.push_back(P->FooterItems(K));
    if (P->Count() == 0 || HoldsRecords(P)) return;
    for (Integer I = 0; I < P->Count(); ++I)
        if (P->Items(I)->NodeType() == dntDataGroupVz) CollectFooterNodes(P->Items(I), Out);
}

void TGridGroupDataTreeVz::CollectRecordParents(TGroupDataTreeNodeVz* P, std::vector<TGroupDataTreeNodeVz*>& Out) {
    if (P->Count() == 0) return;
    if (HoldsRecords(P)) {
        Out.push_back(P);
        return;
    }
    for (Integer I = 0; I < P->Count(); ++I)
        if (P->Items(I)->NodeType() == dntDataGroupVz) CollectRecordParents(P->Items(I), Out);
}

bool TGridGroupDataTreeVz::ForEachRecordNode(TGroupDataTreeNodeVz* P, const std::function<bool(TGroupDataTreeNodeVz*)>& Fn) {
    for (Integer I = 0; I < P->Count(); ++I) {
        TGroupDataTreeNodeVz* C = P->Items(I);
        if (C->NodeType() == dntDataSetRecordVz) {
            if (!Fn(C)) return false;
        } else if (C->NodeType() == dntDataGroupVz) {
            if (!ForEachRecordNode(C, Fn)) return false;
        }
    }
    return true;
}

void TGridGroupDataTreeVz::RecalculateFootersValues() {
    TGridDataGroupsVz* G = FGridDataGroups;
    // Outside a build the footers' fields may have changed: the values kept per record go.
    if (!FFooterRows) FRowValues.reset();
    if (!G || !G->Footers() || !G->GroupLevels()) return;
    bool AnyFooters = G->Footers()->Count() > 0;
    for (int I = 0; !AnyFooters && I < G->GroupLevels()->Count(); ++I)
        AnyFooters = G->GroupLevels()->Items(I)->Footers()->Count() > 0;
    if (!AnyFooters) return;

    // Every footer node starts over, and every field the items read gets one slot, so that a
    // record's value is read once however many footers above it count it.
    std::vector<TField*> Fields;
    std::vector<TGroupDataTreeNodeVz*> FooterNodes;
    CollectFooterNodes(Root(), FooterNodes);
    for (TGroupDataTreeNodeVz* N : FooterNodes) {
        TGridDataGroupFooterColumnItemsVz* Items = N->DataGroupFooter()->ColumnItems();
        N->FooterValue().assign(std::size_t(Items->Count()), Variant());
        AssignFooterSlots(Items, Fields);
    }

    // The application's handlers that aggregate and finalise the values may free the grid, and
    // this tree with it: the summing ends there, the table it read from leaving its read.
    const TAliveVz alive(this);
    if (G->GroupsGrid().FooterAggregateEventsAssigned() || !SumFootersTyped(FooterNodes, Fields)) {
        IMemTableVz* MT = G->GroupsGrid().GridMemTable();
        std::vector<Variant> Values(Fields.size());
        ForEachRecordNode(Root(), [&](TGroupDataTreeNodeVz* R) {
            if (!alive) return false;
            if (MT) MT->InstantReadEnter(R->DataSetRecordViewNo());
            TGroupFinallyVz Leave([MT] {
                if (MT) MT->InstantReadLeave();
            });
            for (std::size_t S = 0; S < Fields.size(); ++S) Values[S] = FooterFieldValueVz(Fields[S]);
            TGroupDataTreeNodeVz* N = R;
            for (TGroupDataTreeNodeVz* P = N->Parent(); P; N = P, P = P->Parent()) {
                for (Integer K = 0; K < P->FooterItemCount(); ++K) {
                    TGroupDataTreeNodeVz* F = P->FooterItems(K);
                    if (!F->DataGroupFooter()) continue;
                    TGridDataGroupFooterColumnItemsVz* Items = F->DataGroupFooter()->ColumnItems();
                    std::vector<Variant>& Acc = F->FooterValue();
                    const int N2 = std::min(Items->Count(), static_cast<int>(Acc.size()));
                    for (int J = 0; J < N2; ++J) {
                        TGridDataGroupFooterColumnItemVz* Item = Items->Items(J);
                        Item->AggregateFieldValue(Acc[std::size_t(J)], Values[std::size_t(Item->FAggrSlot)], N);
                        if (!alive) return false;
                    }
                }
            }
            return true;
        });
        if (!alive) return;
    }

    for (TGroupDataTreeNodeVz* F : FooterNodes) {
        TGridDataGroupFooterColumnItemsVz* Items = F->DataGroupFooter()->ColumnItems();
        F->FooterAcc() = F->FooterValue();
        std::vector<Variant>& Values = F->FooterValue();
        const int N2 = std::min(Items->Count(), static_cast<int>(Values.size()));
        for (int J = 0; J < N2; ++J) {
            Items->Items(J)->FinalizeValue(Values[std::size_t(J)]);
            if (!alive) return;
        }
        // New values may need another height; no row comes or goes.
        F->RowDataChanged();
    }
}

bool TGridGroupDataTreeVz::SumFootersTyped(const std::vector<TGroupDataTreeNodeVz*>& FooterNodes,
                                           const std::vector<TField*>& Fields) {
    TGridDataGroupsVz* G = FGridDataGroups;
    IMemTableVz* MT = G->GroupsGrid().GridMemTable();
    if (!MT) return false;
    // The running values of every footer node's items, and where each node's block starts.
    std::unordered_map<TGroupDataTreeNodeVz*, std::size_t> BlockOf;
    std::vector<TFooterItemAccVz> Accs;
    for (TGroupDataTreeNodeVz* F : FooterNodes) {
        BlockOf[F] = Accs.size();
        Accs.resize(Accs.size() + F->FooterValue().size());
    }
    // The records' values: read while the tree was built, else read here one record at a time.
    const TGroupFooterRowsVz* Pre = FFooterRows;
    for (TGroupDataTreeNodeVz* F : FooterNodes) {
        TGridDataGroupFooterColumnItemsVz* Items = F->DataGroupFooter()->ColumnItems();
        for (int J = 0; Pre && J < Items->Count(); ++J) {
            TField* Field = Fields[std::size_t(Items->Items(J)->FAggrSlot)];
            if (Field && FooterItemReadsValue(Items->Items(J)->ValueType()) && Pre->IndexOf(Field) < 0) Pre = nullptr;
        }
    }
    // Read here, every record's values are kept for the edits that follow, as a build keeps them.
    const std::size_t Keep = !Pre && FRecordNodesValid ? FRecordNodes->size() : 0;
    bool KeepAll = Keep > 0;
    TGroupFooterRowsVz Own;
    if (!Pre) Own.Prepare(G, std::max<std::size_t>(Keep, 1));
    const TGroupFooterRowsVz& Rows = Pre ? *Pre : Own;
    // The row store's place of each slot (-1: an item that does not look at the value).
    std::vector<int> StoreOf(Fields.size(), -1);
    for (std::size_t S = 0; S < Fields.size(); ++S) StoreOf[S] = Fields[S] ? Rows.IndexOf(Fields[S]) : -1;
    const std::size_t Width = Rows.Fields.size();
    // Values read here come straight from the table's records where it allows that.
    std::optional<TMTRowReaderVz> Reader;
    if (!Pre && Width > 0)
        if (auto* Table = dynamic_cast<TCustomMemTableVz*>(MT)) {
            Reader.emplace(Table, Own.Fields);
            if (!Reader->Direct()) Reader.reset();
        }
    // With the reader and a slot kept for every record, the records are read in row order first
    // (far cheaper than one at a time in the tree's order), then summed as a build's values are.
    const bool ReadAhead = Reader && KeepAll;
    std::vector<TMTRowReaderVz::TTypedVz> Typed(Width);
    auto ReadRow = [&](std::size_t Row, Integer ViewNo) {
        Reader->TypedRow(ViewNo, Typed.data());
        for (std::size_t S = 0; S < Width; ++S)
            if (Typed[S].Type != varEmpty) Own.Put(Row, S, Typed[S].Type, Typed[S].Int, Typed[S].Float, Typed[S].Money);
            else Own.Put(Row, S, Reader->Value(ViewNo, int(S)));
    };
    if (ReadAhead)
        for (std::size_t Row = 0; Row < Keep; ++Row) ReadRow(Row, Integer(Row));

    // Per footer node on the path of the current records: its items' plans and running values.
    // With every record's values at hand their kinds are known: an item whose running value is
    // exact whatever the order of the additions (counts, integers, money) is summed over a
    // group's own records only, and the group's result is then added to the groups above it; real
    // numbers, which round at every step, are stepped record by record in every footer.
    const bool KindsKnown = Pre || ReadAhead;
    struct Plan {
        int Store;
        TGroupFooterValueTypeVz Type;
        bool Exact;
    };
    std::unordered_map<TGroupDataTreeNodeVz*, std::vector<Plan>> PlansOf;
    for (TGroupDataTreeNodeVz* F : FooterNodes) {
        TGridDataGroupFooterColumnItemsVz* Items = F->DataGroupFooter()->ColumnItems();
        std::vector<Plan>& P = PlansOf[F];
        const int N2 = std::min(Items->Count(), int(F->FooterValue().size()));
        for (int J = 0; J < N2; ++J) {
            TGridDataGroupFooterColumnItemVz* Item = Items->Items(J);
            const int Store = FooterItemReadsValue(Item->ValueType()) ? StoreOf[std::size_t(Item->FAggrSlot)] : -1;
            const bool Exact = KindsKnown && (Store < 0 || Item->ValueType() == gfvCountVz || Rows.Kind[std::size_t(Store)] != fskDoubleVz);
            P.push_back({Store, Item->ValueType(), Exact});
        }
    }
    struct Step {
        const Plan* Plans;
        TFooterItemAccVz* Acc;
        int Count;
        const TGridDataGroupFooterVz* Footer;
    };
    std::vector<Step> Path;
    bool Sound = true;
    // A group's exact running values added to a group above it, as stepping its records there
    // would leave them.
    auto Fold = [&Sound](TFooterItemAccVz& A, const TFooterItemAccVz& C, const Plan& Pl, TFooterSlotKindVz K) {
        A.Records += C.Records;
        if (Pl.Store < 0 || C.NonNull == 0) return;
        const long long Before = A.NonNull;
        A.NonNull += C.NonNull;
        if (Pl.Type == gfvCountVz) return;
        if (K != fskIntVz && K != fskInt64Vz && K != fskCurrencyVz) {
            Sound = false;
            return;
        }
        if (Pl.Type == gfvMaxVz || Pl.Type == gfvMinVz) {
            if (Before == 0 || (Pl.Type == gfvMaxVz ? A.Best < C.Best : A.Best > C.Best)) A.Best = C.Best;
            return;
        }
        const __int128 Low = A.Sum + C.Low, High = A.Sum + C.High;
        if (Low < INT_MIN || High > INT_MAX) A.Wide = true;
        if (Low < LLONG_MIN || High > LLONG_MAX) Sound = false;
        A.Sum += C.Sum;
        A.Low = std::min(A.Low, Low);
        A.High = std::max(A.High, High);
    };
    std::vector<TGroupDataTreeNodeVz*> Leaves;
    CollectRecordParents(Root(), Leaves);
    for (TGroupDataTreeNodeVz* Leaf : Leaves) {
        Path.clear();
        std::size_t LeafSteps = 0;
        for (TGroupDataTreeNodeVz* P = Leaf; P; P = P->Parent()) {
            for (Integer K = 0; K < P->FooterItemCount(); ++K) {
                TGroupDataTreeNodeVz* F = P->FooterItems(K);
                if (!F->DataGroupFooter()) continue;
                const std::vector<Plan>& Pl = PlansOf[F];
                Path.push_back({Pl.data(), Accs.data() + BlockOf[F], int(Pl.size()), F->DataGroupFooter()});
            }
            if (P == Leaf) LeafSteps = Path.size();
        }
        // The groups above take the group's exact values at its end when they show the same
        // footers in the same order.
        bool Folds = KindsKnown && LeafSteps > 0 && Path.size() % LeafSteps == 0;
        for (std::size_t K = LeafSteps; Folds && K < Path.size(); ++K) Folds = Path[K].Footer == Path[K % LeafSteps].Footer;
        const std::size_t StepAll = Folds ? LeafSteps : Path.size();
        const Integer Count = Leaf->Count();
        // A group's pending records are read by their view numbers, without making their nodes.
        const int* Pending = Leaf->ChildrenPending() > 0 ? PendingRows(Leaf) : nullptr;
        for (Integer C = 0; C < Count && Sound; ++C) {
            Integer V;
            if (Pending) {
                V = Pending[C];
            } else {
                TGroupDataTreeNodeVz* R = Leaf->Items(C);
                if (R->NodeType() != dntDataSetRecordVz) continue;
                V = R->DataSetRecordViewNo();
            }
            std::size_t At = 0;
            if (Pre) {
                At = std::size_t(V) * Width;
                if (V < 0 || At + Width > Rows.Null.size()) return false;
            } else if (ReadAhead) {
                if (V < 0 || std::size_t(V) >= Keep) return false;
                At = std::size_t(V) * Width;
            } else if (Width > 0) {
                const std::size_t Row = KeepAll && V >= 0 && std::size_t(V) < Keep ? std::size_t(V) : 0;
                if (Row == 0 && V != 0) KeepAll = false;
                if (Reader) {
                    ReadRow(Row, V);
                } else {
                    MT->InstantReadEnter(V);
                    TGroupFinallyVz Leave([MT] { MT->InstantReadLeave(); });
                    Own.ReadRow(Row);
                }
                At = Row * Width;
            }
            for (std::size_t K = 0; K < Path.size(); ++K) {
                const Step& St = Path[K];
                const bool Stepped = K < StepAll;
                for (int J = 0; J < St.Count; ++J) {
                    const Plan& Pl = St.Plans[J];
                    if (!Stepped && Pl.Exact) continue;
                    TFooterItemAccVz& A = St.Acc[J];
                    ++A.Records;
                    if (Pl.Store < 0 || Rows.Null[At + std::size_t(Pl.Store)]) continue;
                    ++A.NonNull;
                    const TGroupFooterValueTypeVz T = Pl.Type;
                    if (T == gfvCountVz) continue;
                    const long long I = Rows.Raw[At + std::size_t(Pl.Store)];
                    switch (Rows.Kind[std::size_t(Pl.Store)]) {
                    case fskIntVz:
                    case fskInt64Vz:
                    case fskCurrencyVz:
                        if (T == gfvMaxVz || T == gfvMinVz) {
                            if (A.NonNull == 1 || (T == gfvMaxVz ? A.Best < I : A.Best > I)) A.Best = I;
                        } else {
                            A.Sum += I;
                            if (A.Sum < INT_MIN || A.Sum > INT_MAX) A.Wide = true;
                            // Past the 64-bit range an integer turns unsigned and money raises:
                            // the general road does what it should.
                            if (A.Sum < LLONG_MIN || A.Sum > LLONG_MAX) Sound = false;
                            A.Low = std::min(A.Low, A.Sum);
                            A.High = std::max(A.High, A.Sum);
                        }
                        break;
                    case fskDoubleVz: {
                        double D;
                        std::memcpy(&D, &I, sizeof D);
                        if (T == gfvMaxVz || T == gfvMinVz) {
                            if (A.NonNull == 1 || (T == gfvMaxVz ? A.DBest < D : A.DBest > D)) A.DBest = D;
                        } else {
                            // Each step adds in extended precision and keeps a double, as the values do.
                            A.DSum = A.NonNull == 1 ? D : double(static_cast<long double>(A.DSum) + static_cast<long double>(D));
                        }
                        break;
                    }
                    default: Sound = false; break;
                    }
                }
            }
        }
        if (!Folds) continue;
        for (std::size_t K = LeafSteps; K < Path.size() && Sound; ++K) {
            const Step& St = Path[K];
            const TFooterItemAccVz* Group = Path[K % LeafSteps].Acc;
            for (int J = 0; J < St.Count; ++J) {
                const Plan& Pl = St.Plans[J];
                if (Pl.Exact) Fold(St.Acc[J], Group[J], Pl, Pl.Store < 0 ? fskNoneVz : Rows.Kind[std::size_t(Pl.Store)]);
            }
        }
    }
    if (!Sound) return false;

    // The running values as the one-record-at-a-time steps leave them.
    for (TGroupDataTreeNodeVz* F : FooterNodes) {
        TGridDataGroupFooterColumnItemsVz* Items = F->DataGroupFooter()->ColumnItems();
        std::vector<Variant>& Out = F->FooterValue();
        const TFooterItemAccVz* Acc = Accs.data() + BlockOf[F];
        const int N2 = std::min(Items->Count(), int(Out.size()));
        for (int J = 0; J < N2; ++J) {
            TGridDataGroupFooterColumnItemVz* Item = Items->Items(J);
            const TFooterItemAccVz& A = Acc[J];
            if (A.Records == 0) continue;
            const int Store = FooterItemReadsValue(Item->ValueType()) ? StoreOf[std::size_t(Item->FAggrSlot)] : -1;
            const TFooterSlotKindVz K = Store < 0 ? fskOtherVz : Rows.Kind[std::size_t(Store)];
            auto Number = [&A, K](bool Extreme) -> Variant {
                switch (K) {
                case fskIntVz:
                    if (Extreme) return Variant(int(A.Best));
                    return A.Wide ? Variant(static_cast<long long>(A.Sum)) : Variant(int(A.Sum));
                case fskInt64Vz: return Variant(static_cast<long long>(Extreme ? A.Best : static_cast<long long>(A.Sum)));
                case fskCurrencyVz: return Variant(Currency::FromRaw(Extreme ? A.Best : static_cast<long long>(A.Sum)));
                case fskDoubleVz: return Variant(Extreme ? A.DBest : A.DSum);
                default: return Null();
                }
            };
            auto Count = [](long long C) { return C > INT_MAX ? Variant(C) : Variant(int(C)); };
            switch (Item->ValueType()) {
            case gfvNonVz: Out[std::size_t(J)] = A.Records == 1 ? Null() : Variant(String()); break;
            case gfvStaticTextVz: Out[std::size_t(J)] = Variant(Item->Text()); break;
            case gfvCustomVz: Out[std::size_t(J)] = Variant(u"Custom"_S); break;
            case gfvCountVz: Out[std::size_t(J)] = Count(A.NonNull); break;
            case gfvSumVz: Out[std::size_t(J)] = A.NonNull == 0 ? Null() : Number(false); break;
            case gfvMaxVz:
            case gfvMinVz: Out[std::size_t(J)] = A.NonNull == 0 ? Null() : Number(true); break;
            case gfvAvgVz: {
                Variant V = VarArrayCreate({0, 1}, varVariant);
                V.PutElement(0, A.NonNull == 0 ? Null() : Number(false));
                V.PutElement(1, Count(A.NonNull));
                Out[std::size_t(J)] = V;
                break;
            }
            }
        }
    }
    if (KeepAll && Width > 0) KeepRowValuesInViewOrder(Own);
    return true;
}

// Building the group tree over every row of the view at once. The keys of every level are read
// once per record and reduced to a small number per distinct value; the distinct values of a level
// are put in the level's order once, the records are ordered by their group path with one stable
// counting pass per level, and the groups are then made (or found among the groups that survive a
// rebuild) in a single walk that gives each group its records. The result is the tree that
// adding the records one at a time gives, at a fraction of the cost. A group's records are not
// made as nodes by the walk: the group keeps their range of the ordered view numbers, and its
// record nodes are made from it the first time they are asked for.
#include "grid/dbmodel/grouptreevz.h"

#include "grid/core/valueutilsvz.h"
#include "grid/dbmodel/groupfootersrowsvz.h"
#include "grid/dbmodel/groupsvz.h"
#include "grid/dbmodel/grouptreememvz.h"
#include "grid/dbmodel/grouptreeseqvz.h"
#include "grid/memtable/memtablevz.h"
#include "platform/rtl/sysutils.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <unordered_map>

namespace {

// A key value reduced to its kind and payload: a text, or the bits of a number.
struct TGroupBuildKeyVz {
    TVarType Type = varNull;
    quint64 Bits = 0;
    const String* Text = nullptr;
};

// A real number's key bits; false for NaN, which is not ordered. -0 takes the bits of 0, which it
// equals.
bool RealKeyBits(double D, quint64& Bits) {
    if (std::isnan(D)) return false;
    const double Z = D == 0 ? 0.0 : D;
    std::memcpy(&Bits, &Z, sizeof Z);
    return true;
}

// The kinds whose equal values are equal bit for bit (so that a hash finds them) and which are
// ordered among themselves by the comparison the tree uses. False for anything else. K.Text
// points into V.
bool GroupBuildKeyOf(const Variant& V, String& Text, TGroupBuildKeyVz& K) {
    K.Type = V.VType();
    K.Bits = 0;
    K.Text = nullptr;
    switch (K.Type) {
    case varNull: return true;
    case varSmallint:
    case varInteger:
    case varShortInt:
    case varByte:
    case varWord:
    case varLongWord:
    case varInt64:
    case varBoolean: K.Bits = quint64(V.AsInt64()); return true;
    case varUInt64: K.Bits = V.AsUInt64(); return true;
    case varCurrency: K.Bits = quint64(V.AsCurrency().Raw()); return true;
    case varDouble:
    case varDate: return RealKeyBits(V.AsDouble(), K.Bits);
    case varUString:
    case varString:
    case varOleStr:
        Text = V.AsString();
        K.Text = &Text;
        return true;
    default: return false;
    }
}

// The same of a value the row reader read without a Variant.
bool GroupBuildKeyOf(const TMTRowReaderVz::TTypedVz& V, TGroupBuildKeyVz& K) {
    K.Type = V.Type;
    K.Bits = 0;
    K.Text = nullptr;
    switch (V.Type) {
    case varNull: return true;
    case varUString: K.Text = V.Text; return true;
    case varDouble:
    case varDate: return RealKeyBits(V.RealValue(), K.Bits);
    default: K.Bits = quint64(V.Int); return true;
    }
}

// The distinct keys of one level, numbered in the order they are first met. Besides Null a level
// takes keys of one kind only, so that the order of the ranks below is the order of the values.
// The keys are found through a table of their hashes (open addressing); the key of the record
// before is tried first, as records often come in runs of one key. A key is hashed over all its
// bytes, eight at a time; should the keys of a level crowd one stretch of the table all the
// same, the level takes the library's seeded hash from then on.
class TGroupKeyIdsVz {
public:
    // Each distinct key's value as the record that brought it holds it.
    std::vector<Variant> Distinct;

    // K's number; Value() gives its value when it is new. False when K is of another kind than
    // the level's other keys.
    template <class ValueFn>
    bool IdOf(const TGroupBuildKeyVz& K, ValueFn&& Value, int& Id) {
        if (K.Type == varNull) {
            if (FNull < 0) FNull = Add(K, 0, Value());
            Id = FNull;
            return true;
        }
        if (FKind != K.Type) {
            if (FKind != varNull) return false;
            FKind = K.Type;
        }
        if (FLast >= 0 && Equal(FLast, K)) {
            Id = FLast;
            return true;
        }
        if (FSlots.empty()) FSlots.assign(64, -1);
        const std::size_t H = HashOf(K);
        const std::size_t Mask = FSlots.size() - 1;
        std::size_t Steps = 0;
        for (std::size_t At = H & Mask;; At = (At + 1) & Mask, ++Steps) {
            const int Slot = FSlots[At];
            if (Slot < 0) break;
            if (FHash[std::size_t(Slot)] == H && Equal(Slot, K)) {
                Id = FLast = Slot;
                return true;
            }
        }
        Id = FLast = Add(K, H, Value());
        if (Steps > 64 && !FSeeded) {
            FSeeded = true;
            const bool Texts = K.Text != nullptr;
            for (std::size_t J = 0; J < FHash.size(); ++J)
                if (int(J) != FNull) FHash[J] = HashOf({FKind, FBits[J], Texts ? &FText[J] : nullptr});
            Place(FSlots.size());
        } else if (FHash.size() * 2 > FSlots.size()) {
            Place(FSlots.size() * 2);
        } else {
            std::size_t At = H & Mask;
            while (FSlots[At] >= 0) At = (At + 1) & Mask;
            FSlots[At] = Id;
        }
        return true;
    }

private:
    std::size_t HashOf(const TGroupBuildKeyVz& K) const {
        if (FSeeded) return K.Text ? std::size_t(qHash(*K.Text)) : std::size_t(qHash(K.Bits));
        quint64 H = 0x243F6A8885A308D3ULL;
        auto Mix = [&H](quint64 W) {
            H = (H ^ W) * 0x9E3779B97F4A7C15ULL;
            H ^= H >> 32;
        };
        if (K.Text) {
            const char* P = reinterpret_cast<const char*>(K.Text->utf16());
            std::size_t N = std::size_t(K.Text->size()) * sizeof(char16_t);
            H ^= N;
            for (; N >= 8; N -= 8, P += 8) {
                quint64 W;
                std::memcpy(&W, P, 8);
                Mix(W);
            }
            if (N > 0) {
                quint64 W = 0;
                std::memcpy(&W, P, N);
                Mix(W);
            }
        } else {
            Mix(K.Bits);
        }
        // The table's place is taken from the low bits: every bit of the key reaches them.
        H ^= H >> 29;
        H *= 0xBF58476D1CE4E5B9ULL;
        return std::size_t(H ^ (H >> 32));
    }
    bool Equal(int Id, const TGroupBuildKeyVz& K) const {
        if (!K.Text) return K.Bits == FBits[std::size_t(Id)];
        const String& T = FText[std::size_t(Id)];
        return K.Text->size() == T.size() && std::memcmp(K.Text->utf16(), T.utf16(), std::size_t(T.size()) * sizeof(char16_t)) == 0;
    }
    int Add(const TGroupBuildKeyVz& K, std::size_t H, Variant V) {
        const int Id = int(Distinct.size());
        Distinct.push_back(std::move(V));
        FText.push_back(K.Text ? *K.Text : String());
        FBits.push_back(K.Bits);
        FHash.push_back(H);
        return Id;
    }
    // Every key but Null into a table of Size places.
    void Place(std::size_t Size) {
        FSlots.assign(Size, -1);
        const std::size_t Mask = Size - 1;
        for (std::size_t J = 0; J < FHash.size(); ++J) {
            if (int(J) == FNull) continue;
            std::size_t At = FHash[J] & Mask;
            while (FSlots[At] >= 0) At = (At + 1) & Mask;
            FSlots[At] = int(J);
        }
    }
    TVarType FKind = varNull;
    int FNull = -1;
    int FLast = -1;
    bool FSeeded = false;
    // Per key: its text (kept, it shares the record's), its bits, its hash.
    std::vector<String> FText;
    std::vector<quint64> FBits;
    std::vector<std::size_t> FHash;
    // The numbers of the keys other than Null by their hashes; -1 free.
    std::vector<int> FSlots;
};

// Every record's key number at one level: two bytes each while the level has at most 65 536
// distinct keys (a build of a million records asks for half the memory), four from then on.
class TGroupRowIdsVz {
public:
    explicit TGroupRowIdsVz(std::size_t Rows) { FNarrow.resize(Rows); }
    int operator[](std::size_t Row) const { return FWide ? FWideIds[Row] : int(FNarrow[Row]); }
    void Set(std::size_t Row, int Id) {
        if (!FWide) {
            if (Id <= 0xFFFF) {
                FNarrow[Row] = std::uint16_t(Id);
                return;
            }
            FWideIds.assign(FNarrow.begin(), FNarrow.end());
            TGroupTreeArrayVz<std::uint16_t>().swap(FNarrow);
            FWide = true;
        }
        FWideIds[Row] = Id;
    }

private:
    bool FWide = false;
    TGroupTreeArrayVz<std::uint16_t> FNarrow;
    TGroupTreeArrayVz<int> FWideIds;
};

}  // namespace

struct TGridGroupDataTreeVz::TBulkSpaceVz {
    TGroupTreeArrayVz<int> Sorted, Tmp;
    // Per view number: the run (and so the group) its record went to.
    TGroupTreeArrayVz<int> RunOf;
};

void TGridGroupDataTreeVz::TBulkSpaceFreeVz::operator()(TBulkSpaceVz* P) const { delete P; }

void TGroupDataTreeNodeVz::MakePendingChildren(Integer Count) {
    if (TGridGroupDataTreeVz* T = Owner()) T->MakePendingRecords(this, Count);
}

void TGridGroupDataTreeVz::ForEachPendingGroup(TGroupDataTreeNodeVz* P, const std::function<void(TGroupDataTreeNodeVz*)>& Fn) {
    if (P->ChildrenPending() > 0) Fn(P);
    for (Integer I = 0; I < P->MadeCount(); ++I) {
        auto* C = Cast(P->MadeItem(I));
        if (C->NodeType() == dntDataGroupVz) ForEachPendingGroup(C, Fn);
    }
}

void TGridGroupDataTreeVz::CatchUpPendingRows() {
    const std::uint32_t Now = ViewShiftCount();
    if (FPendingShiftsSeen == Now) return;
    // The notes not followed yet (a pending number has followed every note applied to all nodes).
    const std::size_t From = FPendingShiftsSeen > FViewShiftBase ? std::size_t(FPendingShiftsSeen - FViewShiftBase) : 0;
    FPendingShiftsSeen = Now;
    if (!FBulkSpace || From >= FViewShifts.size()) return;
    int* Rows = FBulkSpace->Sorted.data();
    ForEachPendingGroup(Root(), [&](TGroupDataTreeNodeVz* Group) {
        int* P = Rows + Group->FExtra->PendingFrom;
        for (Integer I = 0; I < Group->ChildrenPending(); ++I)
            for (std::size_t S = From; S < FViewShifts.size(); ++S)
                if (P[I] >= FViewShifts[S].From) P[I] += FViewShifts[S].Delta;
    });
}

const int* TGridGroupDataTreeVz::PendingRows(TGroupDataTreeNodeVz* Group) {
    CatchUpPendingRows();
    return FBulkSpace->Sorted.data() + Group->FExtra->PendingFrom;
}

void TGridGroupDataTreeVz::MakePendingRecords(TGroupDataTreeNodeVz* Group, Integer Count) {
    MakeRecordsOfRun(Group, Group->FExtra->PendingFrom, Count, 0);
    PendingRecordsListed(Group);
}

void TGridGroupDataTreeVz::MakeRecordsOfRun(TGroupDataTreeNodeVz* Group, Integer From, Integer Count, Integer At) {
    const int* Rows = FBulkSpace->Sorted.data() + From;
    // The renumberings the pending numbers have not followed yet.
    const std::size_t Shift = FPendingShiftsSeen > FViewShiftBase ? std::size_t(FPendingShiftsSeen - FViewShiftBase) : 0;
    std::vector<TBaseTreeNodeVz*> Batch(std::size_t(std::max<Integer>(Count, 0)));
    for (std::size_t I = 0; I < Batch.size(); ++I) {
        auto* Rec = Cast(CreateNode(String(), nullptr));
        Integer V = Rows[I];
        for (std::size_t S = Shift; S < FViewShifts.size(); ++S)
            if (V >= FViewShifts[S].From) V += FViewShifts[S].Delta;
        FillRecordNode(Rec, V, Variant());
        Batch[I] = Rec;
    }
    FPendingRecordsMade += Count;
    AttachChildren(Group, At, Batch.data(), Integer(Batch.size()));
}

bool TGridGroupDataTreeVz::BuildRecordNodesInBulk(IMemTableVz* MT, Integer Rows, TGroupFooterRowsVz* FooterRows) {
    TGridDataGroupsVz* G = FGridDataGroups;
    // The keys and the groups' captions may come from the application's handlers, which may free
    // the grid and this tree with it: the build ends there (the caller sees the tree gone).
    const TAliveVz alive(this);
    const Integer N = ActiveCount();
    const std::size_t R = std::size_t(std::max<Integer>(Rows, 0));
    const std::size_t Nl = std::size_t(N);
    std::vector<TGridDataGroupLevelVz*> Levels(Nl);
    for (Integer I = 0; I < N; ++I) Levels[std::size_t(I)] = G->ActiveGroupLevels(I);

    // Every record's key of every level, as the number of its distinct value.
    std::vector<TGroupRowIdsVz> Ids;
    Ids.reserve(Nl);
    for (std::size_t I = 0; I < Nl; ++I) Ids.emplace_back(R);
    std::vector<TGroupKeyIdsVz> Keys(Nl);
    {
        // The keys' and the footers' fields read straight from the table's records when it
        // allows that for all of them (no key handler, fields the table reads so): no instant
        // read of each record then, and the common kinds read without a Variant.
        std::optional<TMTRowReaderVz> Reader;
        if (auto* Table = dynamic_cast<TCustomMemTableVz*>(MT)) {
            std::vector<TField*> Read;
            for (TGridDataGroupLevelVz* L : Levels) {
                IDataGroupsColumnVz* C = L->KeyIsFieldValue() ? DataGroupsColumnVz(L->Column()) : nullptr;
                TField* F = C ? C->GroupingField() : nullptr;
                if (!F) break;
                Read.push_back(F);
            }
            if (Read.size() == Nl) {
                if (FooterRows) Read.insert(Read.end(), FooterRows->Fields.begin(), FooterRows->Fields.end());
                Reader.emplace(Table, Read);
                if (!Reader->Direct()) Reader.reset();
            }
        }
        TGroupBuildKeyVz K;
        String Text;
        const std::size_t Width = FooterRows && Reader ? FooterRows->Fields.size() : 0;
        if (Reader) {
            std::vector<TMTRowReaderVz::TTypedVz> Typed(Nl + Width);
            for (std::size_t Row = 0; Row < R; ++Row) {
                Reader->TypedRow(int(Row), Typed.data());
                for (std::size_t I = 0; I < Nl; ++I) {
                    Variant V;
                    const bool Ok = Typed[I].Type != varEmpty ? GroupBuildKeyOf(Typed[I], K)
                                                              : GroupBuildKeyOf(V = Reader->Value(int(Row), int(I)), Text, K);
                    // A new key's value is the one the record holds, as the reader gives it.
                    int Id;
                    if (!Ok || !Keys[I].IdOf(K, [&] { return VarIsEmpty(V) ? Reader->Value(int(Row), int(I)) : V; }, Id))
                        return false;
                    Ids[I].Set(Row, Id);
                }
                for (std::size_t S = 0; S < Width; ++S) {
                    const TMTRowReaderVz::TTypedVz& T = Typed[Nl + S];
                    if (T.Type != varEmpty) FooterRows->Put(Row, S, T.Type, T.Int, T.Float, T.Money);
                    else FooterRows->Put(Row, S, Reader->Value(int(Row), int(Nl + S)));
                }
            }
        } else {
            for (std::size_t Row = 0; Row < R; ++Row) {
                MT->InstantReadEnter(Integer(Row));
                TGroupFinallyVz Leave([MT] { MT->InstantReadLeave(); });
                for (std::size_t I = 0; I < Nl; ++I) {
                    Variant V = Levels[I]->GetKeyValue();
                    if (!alive) return false;
                    int Id;
                    if (!GroupBuildKeyOf(V, Text, K) || !Keys[I].IdOf(K, [&V] { return V; }, Id)) return false;
                    Ids[I].Set(Row, Id);
                }
                if (FooterRows) FooterRows->ReadRow(Row);
            }
        }
    }
    std::vector<std::vector<Variant>> Distinct(Nl);
    for (std::size_t I = 0; I < Nl; ++I) Distinct[I] = std::move(Keys[I].Distinct);

    // The rank of each distinct value in its level's order; values that compare equal share one.
    std::vector<std::vector<int>> Rank(Nl);
    for (std::size_t I = 0; I < std::size_t(N); ++I) {
        const std::vector<Variant>& D = Distinct[I];
        std::vector<int> Order(D.size());
        for (std::size_t J = 0; J < D.size(); ++J) Order[J] = int(J);
        std::sort(Order.begin(), Order.end(),
                  [&D](int A, int B) { return CompareVarValuesVz(D[std::size_t(A)], D[std::size_t(B)]) == vrLessThan; });
        Rank[I].assign(D.size(), 0);
        int Next = -1;
        for (std::size_t J = 0; J < Order.size(); ++J) {
            if (J == 0 || CompareVarValuesVz(D[std::size_t(Order[J - 1])], D[std::size_t(Order[J])]) != vrEqual) ++Next;
            Rank[I][std::size_t(Order[J])] = Next;
        }
        if (Levels[I]->SortOrder() == soDescVz)
            for (int& X : Rank[I]) X = Next - X;
    }

    // The records in the order of their group paths, as runs of records with one path (each in
    // view order). While the paths are few, one counting pass over the records' path numbers
    // (their ranks as digits) orders them; else one stable counting pass per level, from the
    // deepest up. Each run keeps its ranks, so that the walks below read nothing per record.
    // What a much larger build left is given back.
    if (!FBulkSpace || FBulkSpace->Sorted.capacity() > 4 * R + 65536) FBulkSpace.reset(new TBulkSpaceVz);
    TGroupTreeArrayVz<int>& Sorted = FBulkSpace->Sorted;
    Sorted.resize(R);
    std::vector<std::size_t> RunStart;
    std::vector<std::vector<int>> RunRank(Nl);
    std::vector<std::uint32_t> Width(Nl, 1);
    std::uint64_t Paths = 1;
    for (std::size_t I = 0; I < Nl; ++I) {
        for (int X : Rank[I]) Width[I] = std::max<std::uint32_t>(Width[I], std::uint32_t(X) + 1);
        Paths = std::min<std::uint64_t>(Paths * Width[I], std::uint64_t(1) << 40);
    }
    if (Paths <= (std::uint64_t(1) << 18)) {
        auto Code = [&](std::size_t Row) {
            std::uint32_t C = 0;
            for (std::size_t I = 0; I < Nl; ++I) C = C * Width[I] + std::uint32_t(Rank[I][std::size_t(Ids[I][Row])]);
            return C;
        };
        std::vector<std::uint32_t> Start(std::size_t(Paths) + 1, 0);
        for (std::size_t Row = 0; Row < R; ++Row) ++Start[Code(Row) + 1];
        for (std::size_t B = 0; B < std::size_t(Paths); ++B) {
            if (Start[B + 1] != 0) {
                std::uint32_t C = std::uint32_t(B);
                for (std::size_t I = Nl; I-- > 0;) {
                    RunRank[I].push_back(int(C % Width[I]));
                    C /= Width[I];
                }
            }
            Start[B + 1] += Start[B];
            if (Start[B + 1] != Start[B]) RunStart.push_back(Start[B]);
        }
        for (std::size_t Row = 0; Row < R; ++Row) Sorted[Start[Code(Row)]++] = int(Row);
    } else {
        TGroupTreeArrayVz<int>& Tmp = FBulkSpace->Tmp;
        Tmp.resize(R);
        for (std::size_t Row = 0; Row < R; ++Row) Sorted[Row] = int(Row);
        for (Integer I = N - 1; I >= 0; --I) {
            const TGroupRowIdsVz& Id = Ids[std::size_t(I)];
            const std::vector<int>& Rk = Rank[std::size_t(I)];
            std::vector<std::size_t> Start(Width[std::size_t(I)] + 1, 0);
            for (std::size_t Row = 0; Row < R; ++Row) ++Start[std::size_t(Rk[std::size_t(Id[Row])]) + 1];
            for (std::size_t J = 1; J < Start.size(); ++J) Start[J] += Start[J - 1];
            for (int Row : Sorted) Tmp[Start[std::size_t(Rk[std::size_t(Id[std::size_t(Row)])])]++] = Row;
            Sorted.swap(Tmp);
        }
        std::vector<int> Last(Nl, -1);
        for (std::size_t K = 0; K < R; ++K) {
            bool Changed = K == 0;
            for (std::size_t I = 0; I < Nl && !Changed; ++I)
                Changed = Rank[I][std::size_t(Ids[I][std::size_t(Sorted[K])])] != Last[I];
            if (!Changed) continue;
            RunStart.push_back(K);
            for (std::size_t I = 0; I < Nl; ++I) {
                Last[I] = Rank[I][std::size_t(Ids[I][std::size_t(Sorted[K])])];
                RunRank[I].push_back(Last[I]);
            }
        }
    }
    const std::size_t Runs = RunStart.size();
    RunStart.push_back(R);

    // Each group's first record in view order (the one that makes it, as adding the records one
    // at a time does): the smallest first row of the runs with one path down to that level (a
    // run's first row is its smallest).
    std::vector<std::vector<int>> FirstRow(Nl);
    {
        std::vector<int> Last(Nl, -1);
        for (std::size_t K = 0; K < Runs; ++K) {
            const int Row = Sorted[RunStart[K]];
            bool Changed = false;
            for (std::size_t I = 0; I < Nl; ++I) {
                const int Rk = RunRank[I][K];
                if (Changed || Rk != Last[I]) {
                    Changed = true;
                    Last[I] = Rk;
                    FirstRow[I].push_back(Row);
                } else {
                    FirstRow[I].back() = std::min(FirstRow[I].back(), Row);
                }
            }
        }
    }
    std::vector<std::size_t> Run(Nl, 0);

    // One walk: a change of rank at a level starts a new group there and below. A parent that
    // already has groups (they survived the rebuild) is merged with, in the level's order.
    std::vector<TGroupDataTreeNodeVz*> Path(Nl + 1, nullptr);
    std::vector<Integer> Cursor(Nl, 0);
    std::vector<int> Prev(Nl, -1);
    Path[0] = Root();
    TGroupDataTreeNodeVz* Leaf = nullptr;
    // Every record stands in one run.
    TGroupTreeArrayVz<int>& RunOf = FBulkSpace->RunOf;
    RunOf.resize(R);
    // New groups get their footers after the walk; then each group of the deepest level takes its
    // run of records as pending children (the footers stand after them).
    std::vector<TGroupDataTreeNodeVz*> NewGroups;
    TGroupFinallyVz GiveFooters([&NewGroups, &alive] {
        if (alive)
            for (TGroupDataTreeNodeVz* Group : NewGroups) Group->ResetFooters();
    });
    struct TLeafRunVz {
        TGroupDataTreeNodeVz* Leaf;
        std::size_t Run;
    };
    std::vector<TLeafRunVz> LeafRuns;
    LeafRuns.reserve(Runs);
    for (std::size_t Kth = 0; Kth < Runs; ++Kth) {
        Integer From = N;
        for (Integer I = 0; I < N; ++I)
            if (RunRank[std::size_t(I)][Kth] != Prev[std::size_t(I)]) {
                From = I;
                break;
            }
        if (From < N || !Leaf) {
            for (Integer I = From; I < N; ++I) {
                const std::size_t L = std::size_t(I);
                Prev[L] = RunRank[L][Kth];
                const int First = FirstRow[L][Run[L]++];
                const Variant& K = Distinct[L][std::size_t(Ids[L][std::size_t(First)])];
                TGroupDataTreeNodeVz* Parent = Path[L];
                if (I > From) Cursor[L] = 0;
                // Existing groups before the key stay where they are; an equal one is taken over.
                TGroupDataTreeNodeVz* Found = nullptr;
                TGroupDataTreeNodeVz* Before = nullptr;
                while (Cursor[L] < Parent->Count()) {
                    TGroupDataTreeNodeVz* C = Parent->Items(Cursor[L]);
                    TVariantRelationship Place = CompareVarValuesVz(C->KeyValue(), K);
                    if (Place != vrLessThan && Place != vrGreaterThan) Place = vrEqual;
                    else if (Levels[L]->SortOrder() == soDescVz) Place = Place == vrLessThan ? vrGreaterThan : vrLessThan;
                    if (Place == vrLessThan) {
                        ++Cursor[L];
                        continue;
                    }
                    if (Place == vrEqual) Found = C;
                    else Before = C;
                    break;
                }
                if (Found) {
                    if (Found->DataSetRecordViewNo() == -1) Found->SetDataSetRecordViewNo(First);
                    ++Cursor[L];
                    Path[L + 1] = Found;
                    continue;
                }
                TGroupDataTreeNodeVz* Group;
                if (Before) {
                    Group = Cast(CreateNode(String(), nullptr));
                    AttachNode(Group, Before, naInsertVz, true);
                    ++Cursor[L];
                } else {
                    Group = AddChildDataNode(String(), Parent, nullptr);
                    Cursor[L] = Parent->Count();
                }
                Group->SetDataGroupLevel(Levels[L]);
                Group->SetNodeType(dntDataGroupVz);
                Group->SetDataSetRecordViewNo(First);
                Group->SetKeyValue(K);
                {
                    // The text of the key is the first record's.
                    MT->InstantReadEnter(First);
                    TGroupFinallyVz Leave([MT] { MT->InstantReadLeave(); });
                    const String Caption = Levels[L]->GetKeyValueAsText(Group);
                    if (!alive) return false;
                    Group->SetDisplayValue(Caption);
                }
                Group->SetExpanded(G->DefaultStateExpanded());
                Group->RowDataChanged();
                NewGroups.push_back(Group);
                Path[L + 1] = Group;
            }
            Leaf = Path[std::size_t(N)];
        }
        for (std::size_t J = RunStart[Kth]; J < RunStart[Kth + 1]; ++J) RunOf[std::size_t(Sorted[J])] = int(LeafRuns.size());
        LeafRuns.push_back({Leaf, Kth});
    }
    for (TGroupDataTreeNodeVz* Group : NewGroups) Group->ResetFooters();
    NewGroups.clear();
    // The records are found through their group until their nodes are made.
    FRecordNodes->assign(R, [&](std::size_t V) {
        return TRecordEntryVz{PendingTag(LeafRuns[std::size_t(RunOf[V])].Leaf), std::uint32_t(V)};
    });
    FFreeSlots.clear();
    FRecordNodesValid = true;
    FPendingShiftsSeen = ViewShiftCount();
    for (const TLeafRunVz& L : LeafRuns) {
        // A group holds one run (its path), in view order; a group that a rebuild kept holds no
        // record before it.
        const Integer From = Integer(RunStart[L.Run]), Count = Integer(RunStart[L.Run + 1] - RunStart[L.Run]);
        if (L.Leaf->Count() > 0) {
            MakeRecordsOfRun(L.Leaf, From, Count, L.Leaf->Count());
            continue;
        }
        L.Leaf->Extra().PendingFrom = From;
        L.Leaf->SetChildrenPending(Count);
    }
    return true;
}

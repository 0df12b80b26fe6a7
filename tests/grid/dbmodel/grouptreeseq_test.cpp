// The group tree's block sequence against a plain vector: insertions and deletions anywhere, many
// enough to split blocks and to empty them, keep every entry in its place, and each entry's block
// number (handed to it when it is put in a block) finds its position.
#include "grid/dbmodel/grouptreeseqvz.h"

#include <gtest/gtest.h>

#include <random>
#include <unordered_map>
#include <vector>

namespace {

std::unordered_map<int, std::uint32_t>* BlockOf = nullptr;

TEST(GroupTreeSeq, FollowsAVectorThroughInsertsAndDeletesAnywhere) {
    std::unordered_map<int, std::uint32_t> Blocks;
    BlockOf = &Blocks;
    TGroupTreeSeqVz<int> Seq([](const int& X, std::uint32_t B) { (*BlockOf)[X] = B; });
    std::vector<int> Model;
    for (int I = 0; I < 3000; ++I) Model.push_back(I);
    Seq.assign(Model);
    int Next = 3000;
    std::mt19937 Rnd(5);
    auto Check = [&](int Step) {
        ASSERT_EQ(Seq.size(), Model.size()) << "step " << Step;
        for (std::size_t I = 0; I < Model.size(); ++I) {
            ASSERT_EQ(Seq[I], Model[I]) << "step " << Step << " at " << I;
            ASSERT_EQ(Seq.IndexIn(Blocks.at(Model[I]), Model[I]), std::ptrdiff_t(I)) << "step " << Step << " at " << I;
        }
    };
    // Growing (blocks split), then shrinking from the front and at random (blocks empty and go),
    // then growing again at the ends.
    for (int Step = 0; Step < 12000; ++Step) {
        const std::size_t N = Model.size();
        if (Step < 4000) {
            const std::size_t At = Rnd() % (N + 1);
            Seq.insert(At, Next);
            Model.insert(Model.begin() + std::ptrdiff_t(At), Next++);
        } else if (Step < 9000) {
            const std::size_t At = Step % 3 == 0 ? 0 : Rnd() % N;
            Seq.erase(At);
            Model.erase(Model.begin() + std::ptrdiff_t(At));
        } else {
            const std::size_t At = Step % 2 ? 0 : N;
            Seq.insert(At, Next);
            Model.insert(Model.begin() + std::ptrdiff_t(At), Next++);
        }
        if (Step % 1000 == 999) {
            Check(Step);
            ASSERT_FALSE(HasFailure());
        }
    }
    // An entry gone is not found in the block it stood in; nor is any entry once all are gone.
    const int Gone = Model[10];
    const std::uint32_t Was = Blocks.at(Gone);
    Seq.erase(10);
    EXPECT_EQ(Seq.IndexIn(Was, Gone), -1);
    while (!Seq.empty()) Seq.erase(Seq.size() / 2);
    EXPECT_EQ(Seq.IndexIn(Was, Model[0]), -1);
    EXPECT_EQ(Seq.IndexIn(TGroupTreeSeqVz<int>::NoBlock, 1), -1);
    Seq.insert(0, 7);
    EXPECT_EQ(Seq[0], 7);
    EXPECT_EQ(Seq.IndexIn(Blocks.at(7), 7), 0);
    BlockOf = nullptr;
}

}  // namespace

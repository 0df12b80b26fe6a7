// dgColumnResize of Options and the pair dghColumnResize + dghColumnMove of OptionsVz move
// together, and only when one side of them changes.
#include "dbgridfixture.h"

#include "platform/rtl/filer.h"

namespace {

class ColumnResizeRule : public DBGridFixture {};

TEST_F(ColumnResizeRule, EachSideFollowsTheOtherWhenItChanges) {
    struct Case {
        const char* What;
        TDBGridOptions Options;      // written first (nothing when empty)
        TDBGridVzOptions Add, Drop;  // then OptionsVz changed by these
        bool Resize;                 // dgColumnResize after both
        bool Pair;                   // both dghColumnResize and dghColumnMove after both
    } Cases[] = {
        {"Options without it clears the pair", G->Options() - dgColumnResize, {}, {}, false, false},
        {"the pair back adds it", G->Options() - dgColumnResize, {dghColumnResize, dghColumnMove}, {}, true, true},
        {"half the pair removes it", {}, {}, {dghColumnMove}, false, false},
        {"another flag leaves it", {}, {dghShowRecNo}, {}, true, true},
    };
    for (const Case& c : Cases) {
        G->SetOptions(G->Options() + dgColumnResize);
        G->SetOptionsVz(G->OptionsVz() + dghColumnResize + dghColumnMove - dghShowRecNo);
        if (!c.Options.Empty()) G->SetOptions(c.Options);
        G->SetOptionsVz(G->OptionsVz() + c.Add - c.Drop);
        EXPECT_EQ(G->Options().Contains(dgColumnResize), c.Resize) << c.What;
        EXPECT_EQ(G->OptionsVz().Contains(dghColumnResize) && G->OptionsVz().Contains(dghColumnMove), c.Pair) << c.What;
    }
}

// A stream may leave Options without dgColumnResize while OptionsVz keeps the pair: a later change of
// another flag of OptionsVz leaves Options as it was read.
TEST_F(ColumnResizeRule, AnotherFlagKeepsWhatTheStreamGave) {
    TDBGridVz* read = MakeGrid(u"Read"_S);
    TextToComponent(u"object Read: TDBGridVz\n"
                    u"  Options = [dgEditing, dgTitles, dgIndicator, dgColLines, dgRowLines, dgTabs]\n"
                    u"end\n"_S,
                    read);
    ASSERT_FALSE(read->Options().Contains(dgColumnResize));
    ASSERT_TRUE(read->OptionsVz().Contains(dghColumnResize) && read->OptionsVz().Contains(dghColumnMove));
    read->SetOptionsVz(read->OptionsVz() + dghShowRecNo);
    EXPECT_FALSE(read->Options().Contains(dgColumnResize));
    read->SetOptionsVz(read->OptionsVz() - dghColumnMove);
    EXPECT_FALSE(read->Options().Contains(dgColumnResize));
    read->SetOptionsVz(read->OptionsVz() + dghColumnMove);
    EXPECT_TRUE(read->Options().Contains(dgColumnResize));
}

}  // namespace

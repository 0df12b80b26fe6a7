// The loading overlay: the grid dimmed over grey with its caption while loading calls are open,
// faded in and out by a fade whose frames follow the time they take.
#include "dbgridfixture.h"
#include "tests/grid/dbgrid/dbgridtestaccess.h"

#include "grid/dbgrid/overlayvz.h"

#include <vector>

namespace {

// The tick count starts at Start and wraps at 2^32 as the system's does.
std::vector<int> FadeWeights(int Duration, int MsPerFrame, Int64 Start = 0) {
    std::vector<int> w;
    Int64 now = Start;
    RunFadeVz(
        Duration, [&](int Weight) { w.push_back(Weight), now = (now + MsPerFrame) % (Int64(1) << 32); },
        [&] { return now; });
    return w;
}

TEST(LoadingFade, FramesFollowTheTimeTheyTake) {
    EXPECT_TRUE(FadeWeights(0, 10).empty());
    EXPECT_TRUE(FadeWeights(1, 10).empty());
    // 10 ms a frame over 100 ms: d = 1, 11, 21 ... 91.
    const std::vector<int> w = FadeWeights(100, 10);
    ASSERT_EQ(w.size(), 10u);
    EXPECT_EQ(w.front(), 3);  // 255 / 100 rounded
    EXPECT_EQ(w[1], 28);
    EXPECT_EQ(w.back(), 232);
    // Frames that take no time still step by a millisecond, so a fade always ends.
    const std::vector<int> fast = FadeWeights(50, 0);
    EXPECT_EQ(fast.size(), 49u);
    for (std::size_t i = 1; i < fast.size(); ++i) EXPECT_GE(fast[i], fast[i - 1]);
    EXPECT_LT(fast.back(), 255);
    // A fade over the tick count's wrap takes its frames as any other.
    EXPECT_EQ(FadeWeights(100, 10, (Int64(1) << 32) - 25), w);
}

class LoadingOverlay : public DBGridFixture {};

TEST_F(LoadingOverlay, TheGridShowsDimmedWithItsCaptionUntilTheLastFinish) {
    Show();
    const TRect cell = G->CellRect(3, 3);
    const QPoint probe(cell.Left + 3, cell.Top + 3);  // left of the right-aligned number
    ASSERT_EQ(Grab(G).pixel(probe), Rgb(clWindow));

    G->StartLoadingStatus(String(), 40);
    EXPECT_EQ(TDBGridVzTestAccess::LoadingOverlay(G)->Caption(), GetViZevLanguageConsts()->GridLoadingModeTextVz());
    G->StartLoadingStatus(u"Чтение табеля"_S, 0);
    G->FinishLoadingStatus(0);
    ASSERT_TRUE(TDBGridVzTestAccess::LoadingOverlay(G)->Shown()) << "one call is still open";
    EXPECT_EQ(TDBGridVzTestAccess::LoadingOverlay(G)->Caption(), u"Чтение табеля"_S);
    const QImage dimmed = Grab(G);
    Save(dimmed, "loading.png");
    // White at 102/255 over grey 128: 179.
    const QRgb p = dimmed.pixel(probe);
    EXPECT_NEAR(qRed(p), 179, 2);
    EXPECT_NEAR(qBlue(p), 179, 2);
    // The caption's box in the grid's colour in the middle.
    const QPoint mid(G->ClientWidth() / 2, G->ClientHeight() / 2);
    int boxPixels = 0;
    for (int x = mid.x() - 60; x < mid.x() + 60; ++x)
        if (dimmed.pixel(x, mid.y() - 8) == Rgb(G->Color())) ++boxPixels;
    EXPECT_GT(boxPixels, 20);

    G->FinishLoadingStatus(40);
    EXPECT_FALSE(TDBGridVzTestAccess::LoadingOverlay(G)->Shown());
    EXPECT_EQ(Grab(G).pixel(probe), Rgb(clWindow));
    EXPECT_THROW(G->FinishLoadingStatus(0), Exception);
    EXPECT_EQ(Grab(G).pixel(probe), Rgb(clWindow)) << "a failed finish changes nothing";
}

// A grid that grows while its data is loading is veiled all over in its new size, the caption's
// box in its new middle; shrunk, it shows no part of the old, larger picture.
TEST_F(LoadingOverlay, AGridResizedWhileLoadingIsVeiledInItsNewSize) {
    Form->SetBounds(0, 0, 800, 400);
    Show();
    G->SetBounds(0, 0, 800, 400);
    const QImage big = Grab(G);
    const QPoint far(760, 370), near(G->CellRect(3, 1).Left + 3, G->CellRect(3, 1).Top + 3);
    G->SetBounds(0, 0, 400, 200);
    Application->ProcessMessages();
    G->StartLoadingStatus(String(), 0);
    G->SetBounds(0, 0, 800, 400);
    Application->ProcessMessages();
    const QImage veiled = Grab(G);
    Save(veiled, "loading-resized.png");
    for (const QPoint p : {far, near}) {
        const QRgb was = big.pixel(p), now = veiled.pixel(p);
        EXPECT_NEAR(qRed(now), (128 * 153 + qRed(was) * 102) / 255, 2) << p.x() << "," << p.y();
        EXPECT_NEAR(qGreen(now), (128 * 153 + qGreen(was) * 102) / 255, 2) << p.x() << "," << p.y();
    }
    const QPoint mid(G->ClientWidth() / 2, G->ClientHeight() / 2);
    int boxPixels = 0;
    for (int x = mid.x() - 60; x < mid.x() + 60; ++x)
        if (veiled.pixel(x, mid.y() - 8) == Rgb(G->Color())) ++boxPixels;
    EXPECT_GT(boxPixels, 20) << "the caption's box in the middle";
    G->FinishLoadingStatus(0);
    EXPECT_EQ(Grab(G).pixel(far), big.pixel(far));
}

// A cell's paint handler that frees the grid (its window closed by it) while the overlay takes the
// grid's picture or fades, as loading starts or finishes, ends the call there: nothing of the
// freed grid or its overlay is touched after it.
TEST_F(LoadingOverlay, APaintHandlerThatFreesTheGridEndsTheLoadingCall) {
    struct TCase {
        const char* Name;
        bool StartFirst;  // the handler is set after loading started
        int Duration;
        bool Resize = false;  // the grid grows while loading instead of the call
    };
    for (const TCase& c : {TCase{"start, no fade", false, 0}, TCase{"start with a fade", false, 40},
                           TCase{"finish, no fade", true, 0}, TCase{"finish with a fade", true, 40},
                           TCase{"resized while loading", true, 0, true}}) {
        SCOPED_TRACE(c.Name);
        if (!G) G = MakeGrid(u"Grid1"_S);
        Show();
        if (c.StartFirst) G->StartLoadingStatus(String(), 0);
        const TWeakRef<TDBGridVz> alive(G);
        int calls = 0;
        G->OnDrawColumnCell = [&](TObject*, const TRect&, int, TColumnVz*, TGridDrawState) {
            ++calls;
            if (G) std::exchange(G, nullptr)->Free();
        };
        if (c.Resize) alive->SetBounds(0, 0, 600, 250);
        else if (c.StartFirst) alive->FinishLoadingStatus(c.Duration);
        else alive->StartLoadingStatus(String(), c.Duration);
        Application->ProcessMessages();
        EXPECT_FALSE(alive);
        EXPECT_EQ(calls, 1);
    }
}

}  // namespace

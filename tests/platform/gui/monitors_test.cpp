// The screen's monitors: the one a rectangle or a point lies on, or the nearest, over a stand-in
// list of monitors; without one, the desktop's screens with the injectable work area.
#include "platform/gui/forms.h"

#include <gtest/gtest.h>

namespace {

class Monitors : public ::testing::Test {
protected:
    void SetUp() override {
        // A primary monitor with a task bar at its bottom, a taller one to its right, and a small
        // one above the primary.
        Screen->SetMonitorRects({{TRect(0, 0, 1000, 800), TRect(0, 0, 1000, 760)},
                                 {TRect(1000, 0, 2200, 1000), TRect(1000, 0, 2200, 1000)},
                                 {TRect(0, -600, 800, 0), TRect(0, -600, 800, 0)}});
    }
    void TearDown() override { Screen->ResetMonitorRects(); }
    int Num(TMonitor* M) { return M ? M->MonitorNum() : -1; }
};

TEST_F(Monitors, ARectangleBelongsToTheMonitorHoldingMostOfIt) {
    ASSERT_EQ(Screen->MonitorCount(), 3);
    EXPECT_TRUE(Screen->Monitors(0)->Primary());
    EXPECT_FALSE(Screen->Monitors(1)->Primary());
    EXPECT_EQ(Screen->Monitors(1)->WorkareaRect(), TRect(1000, 0, 2200, 1000));
    EXPECT_EQ(Screen->PrimaryMonitor()->WorkareaRect(), TRect(0, 0, 1000, 760));
    struct Case {
        const char* what;
        TRect r;
        TMonitorDefaultTo def;
        int monitor;
    } cases[] = {
        {"inside the primary", {10, 10, 100, 100}, mdNearest, 0},
        {"across, more on the second", {900, 100, 1200, 200}, mdNearest, 1},
        {"across, more on the primary", {700, 100, 1100, 200}, mdNearest, 0},
        {"on the one above", {100, -300, 200, -200}, mdNearest, 2},
        {"an empty rectangle counts as its corner", {1500, 50, 1500, 50}, mdNearest, 1},
        {"below the primary: the nearest", {100, 850, 200, 900}, mdNearest, 0},
        {"right of the second: the nearest", {2300, 500, 2400, 600}, mdNearest, 1},
        {"off every monitor, none asked", {2300, 500, 2400, 600}, mdNull, -1},
        {"off every monitor, the primary asked", {2300, 500, 2400, 600}, mdPrimary, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(Num(Screen->MonitorFromRect(c.r, c.def)), c.monitor) << c.what;
    EXPECT_EQ(Num(Screen->MonitorFromPoint(TPoint(1999, 999))), 1);
    EXPECT_EQ(Num(Screen->MonitorFromPoint(TPoint(2200, 1000), mdNull)), -1);
    EXPECT_THROW(Screen->Monitors(3), EListError);
}

TEST_F(Monitors, WithoutAStandInTheDesktopsScreensWithTheInjectedWorkArea) {
    Screen->ResetMonitorRects();
    ASSERT_GE(Screen->MonitorCount(), 1);
    TMonitor* primary = Screen->PrimaryMonitor();
    EXPECT_TRUE(primary->Primary());
    EXPECT_EQ(primary->WorkareaRect(), Screen->WorkAreaRect());
    Screen->SetWorkAreaRect(TRect(0, 20, 640, 460));
    EXPECT_EQ(Screen->PrimaryMonitor()->WorkareaRect(), TRect(0, 20, 640, 460));
    EXPECT_EQ(Screen->MonitorFromRect(TRect(5, 25, 10, 30))->WorkareaRect(), TRect(0, 20, 640, 460));
    Screen->ResetWorkAreaRect();
}

}  // namespace

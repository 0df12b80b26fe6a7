// The test entry point's guard puts the grid environment back after every test, also after one
// that fails half-way. The planted pair below runs only in a child run of this executable: the
// first changes routine variables, the behaviour centre, the default style, the shortcuts, the busy
// cursor and the shared menu and title-drag window and then fails; the second, run next in the
// same process, must find them all as they are made.
#include "grid/dbmodel/filterexprvz.h"
#include "grid/dbgrid/filterrowvz.h"
#include "grid/dbgrid/gridcentervz.h"
#include "grid/dbgrid/gridinplacevz.h"
#include "grid/dbgrid/gridmenusvz.h"
#include "grid/dbgrid/gridnavvz.h"
#include "grid/dbgrid/gridstylevz.h"
#include "grid/dbgrid/textsearchgridvz.h"
#include "grid/dbgrid/titledragwinvz.h"
#include "platform/gui/forms.h"
#include "platform/gui/menus.h"

#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

namespace {

TEST(GridEnvironmentGuard, DISABLED_PlantedChangesTheEnvironmentAndFails) {
    DBGridVzInplaceSearchTimeOut = 1;
    DBGridVzCopySelectionRoutine = [](TCustomDBGridVz*) {};
    ExecuteDBGridVzFindDialogProc = [](TCustomDBGridVz*, const String&, const String&, bool) {};
    DBGridSimpleFilterDialogRoutine = [](TColumnVz*) { return true; };
    FilterFieldNameOpen = u"\""_S;
    DBGridVzCenter()->UseExtendedScrollingForMemTable = false;
    DBGridVzCenter()->OnApplyFilter = [](IFilterHostGridVz*) {};
    DBGridVzDefaultStyle()->SetSelectionColor(clRed);
    DBGridVzFindDialogKey() = 0;
    StartWaitCursorVz();
    StartWaitCursorVz();
    DBGridVzGlobalPopupMenu()->Items()->Add(New<TMenuItem>(DBGridVzGlobalPopupMenu()));
    TDBGridTitleDragWin::GetTitleDragWin()->SetTag(7);
    ASSERT_TRUE(false) << "planted failure";
}

TEST(GridEnvironmentGuard, DISABLED_PlantedFindsTheEnvironmentAsMade) {
    EXPECT_EQ(DBGridVzInplaceSearchTimeOut, 1500);
    EXPECT_FALSE(DBGridVzCopySelectionRoutine);
    EXPECT_FALSE(ExecuteDBGridVzFindDialogProc);
    EXPECT_FALSE(DBGridSimpleFilterDialogRoutine);
    EXPECT_EQ(FilterFieldNameOpen, u"["_S);
    EXPECT_TRUE(DBGridVzCenter()->UseExtendedScrollingForMemTable);
    EXPECT_FALSE(DBGridVzCenter()->OnApplyFilter);
    EXPECT_EQ(DBGridVzDefaultStyle()->SelectionColor(), clDefault);
    EXPECT_EQ(DBGridVzFindDialogKey(), ShortCut('F', TShiftState{ssCtrl}));
    EXPECT_EQ(Screen->Cursor(), crDefault);
    StartWaitCursorVz();
    StopWaitCursorVz();
    EXPECT_EQ(Screen->Cursor(), crDefault);
    EXPECT_EQ(DBGridVzGlobalPopupMenu()->Items()->Count(), 0);
    EXPECT_EQ(TDBGridTitleDragWin::GetTitleDragWin()->Tag(), 0);
}

TEST(GridEnvironmentGuard, AFailedTestLeavesTheNextOneUnaffected) {
    QProcess run;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("SDELKA_TEST_SHARD"));
    run.setProcessEnvironment(env);
    run.setProcessChannelMode(QProcess::MergedChannels);
    run.start(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath(),
              {QStringLiteral("--gtest_filter=GridEnvironmentGuard.DISABLED_Planted*"),
               QStringLiteral("--gtest_also_run_disabled_tests")});
    ASSERT_TRUE(run.waitForFinished(120000));
    const std::string out = run.readAll().toStdString();
    EXPECT_NE(run.exitCode(), 0) << out;
    EXPECT_NE(out.find("[  FAILED  ] GridEnvironmentGuard.DISABLED_PlantedChangesTheEnvironmentAndFails"), std::string::npos)
        << out;
    EXPECT_NE(out.find("[       OK ] GridEnvironmentGuard.DISABLED_PlantedFindsTheEnvironmentAsMade"), std::string::npos)
        << out;
}

}  // namespace

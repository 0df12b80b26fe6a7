// The test entry point's guard puts the grid environment back after every test, also after one
// that fails half-way. The planted pair below runs only in a child run of this executable, in the
// order declared: the first changes routine variables, the behaviour centre, the default styles of
// the data grid, the base grid and the date pickers, the shortcuts, the busy cursor, the shared menu,
// title-drag window, memo, rich-text and picture windows, the library manager's week and calendar,
// the thread's locale, the language manager, its resources and the texts, the registries of server
// types, of property stores and of shared drop-down forms, the SQL resolver, the measured button
// widths and the buttons' picture cache, and then fails; the second, run next in the same process,
// must find them all as they are made. (The add-ons' share has a pair of its own in their tests.)
#include "grid/axis/axisbardefvaluesvz.h"
#include "grid/axis/axisbarsvz.h"
#include "grid/axis/editbuttonsvz.h"
#include "grid/base/buttonpaintvz.h"
#include "grid/base/dropdownparamsvz.h"
#include "grid/base/gridsvz.h"
#include "grid/base/propstorevz.h"
#include "grid/base/vizevmanagervz.h"
#include "grid/core/langmanvz.h"
#include "grid/core/uitextsvz.h"
#include "grid/dbmodel/filterexprvz.h"
#include "grid/dbgrid/filterrowvz.h"
#include "grid/dbgrid/gridcentervz.h"
#include "grid/dbgrid/gridinplacevz.h"
#include "grid/dbgrid/gridmenusvz.h"
#include "grid/dbgrid/gridnavvz.h"
#include "grid/dbgrid/gridstylevz.h"
#include "grid/dbgrid/textsearchgridvz.h"
#include "grid/dbgrid/titledragwinvz.h"
#include "grid/editors/dropdownformvz.h"
#include "grid/editors/memoeditwinvz.h"
#include "grid/editors/pickerstylevz.h"
#include "grid/editors/pictureeditformvz.h"
#include "grid/editors/richeditformvz.h"
#include "grid/memtable/dynasqlvz.h"
#include "platform/gui/forms.h"
#include "platform/gui/menus.h"

#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

namespace {

// The forms of a class on the screen.
int FormsOf(TClass Class) {
    int n = 0;
    for (int i = 0; i < Screen->FormCount(); ++i) n += Screen->Forms(i)->ClassType() == Class;
    return n;
}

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
    // the base grid's and the pickers' default styles
    GetGridDefaultDrawStyle()->SetSelectionStyle(gsdsClassicVz);
    GetDateTimeCalendarPickerDrawStyleVz()->SetHolidayBaseFontColor(clRed);
    static TDateTimeCalendarPickerDrawStyleVz* otherStyle = New<TDateTimeCalendarPickerDrawStyleVz>();
    SetDateTimeCalendarPickerDrawStyleVz(otherStyle);
    // the library manager's working week and the calendar
    GetViZevManager()->SetWeekWorkingDays(TWeekDaysVz{wwdSundayVz});
    static TViZevManager otherManager;
    SetViZevManager(&otherManager);
    SetWorkingTimeCalendarVz(New<TWorkingTimeCalendarVz>(Application));
    // the thread's locale, the language manager, its resources and the texts
    SetThreadLocaleVz(0x0409);
    GetLanguageResourceManagerVz()->SetResourcePlacement(lrpEmbeddedVz);
    GetLanguageResourceManagerVz()->LanguageList()->Add(u"DEU"_S);
    RegisterLanguageResourceVz(u"PLANTED_DEU"_S, QByteArray("object X: TForm\nend\n"));
    GetViZevLanguageConsts()->SetOKButtonVz(u"planted"_S);
    // the registries: server types, the SQL resolver, property stores, shared drop-down forms
    RegisterServerSpecOperationsClass(u"Planted"_S, [] { return New<TServerSpecOperationsVz>(); });
    static TSQLDataDriverResolver* otherResolver = New<TSQLDataDriverResolver>();
    SetSQLDataDriverResolver(otherResolver);
    RegisterClassPropertyInterceptorVz(TForm::StaticClass(), TForm::StaticClass());
    TCustomDropDownFormVz::RegisterGlobalRef(TForm::StaticClass(), [] { return static_cast<TCustomForm*>(nullptr); });
    DropDownFormGlobalRefVz() = nullptr;
    AxisBarDefaultDropDownFormClassVz() = nullptr;
    DropDownListColumnDefValuesFactory() = []() -> TAxisBarDefValuesVz* { return nullptr; };
    // the measured widths and the buttons' pictures
    FlatEditButtonWidthVz() = 99;
    TButtonBitmapInfoVz info;
    info.Size = TPoint(9, 9);
    ButtonsBitmapCacheVz()->GetButtonBitmap(info);
    // the shared windows
    TMemoEditWinVz::Shared()->SetTag(7);
    TRichEditWinVz::GetGlobalRef()->SetTag(7);
    PictureEditorDialogClass() = TCustomPictureEditorDialog::StaticClass();
    DefaultEditPictureVz(nullptr);
    ASSERT_EQ(FormsOf(TCustomPictureEditorDialog::StaticClass()), 1);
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
    EXPECT_EQ(GetGridDefaultDrawStyle()->SelectionStyle(), gsdsDefaultVz);
    EXPECT_EQ(GetDateTimeCalendarPickerDrawStyleVz()->HolidayBaseFontColor(), clDefault);
    EXPECT_EQ(SetDateTimeCalendarPickerDrawStyleVz(nullptr), GetDateTimeCalendarPickerDrawStyleVz()) << "the unit's own";
    EXPECT_EQ(GetViZevManager()->WeekWorkingDays(),
              (TWeekDaysVz{wwdMondayVz, wwdTuesdayVz, wwdWednesdayVz, wwdThursdayVz, wwdFridayVz}));
    TViZevManager* own = GetViZevManager();
    EXPECT_EQ(SetViZevManager(nullptr), own) << "the unit's own";
    TWorkingTimeCalendarVz* calendar = GetWorkingTimeCalendarVz();
    EXPECT_EQ(SetWorkingTimeCalendarVz(nullptr), calendar) << "the unit's own";
    EXPECT_EQ(GetThreadLocaleVz(), 0x0419u);
    EXPECT_EQ(GetLanguageResourceManagerVz()->ResourcePlacement(), lrpExternalVz);
    EXPECT_EQ(GetLanguageResourceManagerVz()->LanguageList()->Count(), 0);
    QByteArray data;
    EXPECT_FALSE(FindLanguageResourceVz(u"PLANTED_DEU"_S, data));
    EXPECT_EQ(GetViZevLanguageConsts()->OKButtonVz(), u"OK"_S);
    for (int i = 0; i < ServerSpecOperationsCount(); ++i) EXPECT_NE(ServerSpecOperationsName(i), u"Planted"_S);
    TSQLDataDriverResolver* resolver = GetSQLDataDriverResolver();
    EXPECT_EQ(SetSQLDataDriverResolver(nullptr), resolver) << "the unit's own";
    for (const auto& [target, interceptor] : RegisteredClassPropertyInterceptorsVz())
        EXPECT_FALSE(target == TForm::StaticClass() && interceptor == TForm::StaticClass());
    EXPECT_EQ(TCustomDropDownFormVz::GetGlobalRef(TForm::StaticClass()), nullptr);
    EXPECT_TRUE(DropDownFormGlobalRefVz());
    EXPECT_EQ(AxisBarDefaultDropDownFormClassVz(), TMemoEditWinVz::StaticClass());
    EXPECT_FALSE(DropDownListColumnDefValuesFactory()) << "the add-ons that set it are not in this program";
    EXPECT_LT(FlatEditButtonWidthVz(), 99);
    EXPECT_EQ(ButtonsBitmapCacheVz()->Count(), 0);
    EXPECT_EQ(TMemoEditWinVz::Shared()->Tag(), 0);
    EXPECT_EQ(TRichEditWinVz::GetGlobalRef()->Tag(), 0);
    EXPECT_EQ(PictureEditorDialogClass(), TPictureEditorDialog::StaticClass());
    EXPECT_EQ(FormsOf(TCustomPictureEditorDialog::StaticClass()), 0);
}

TEST(GridEnvironmentGuard, AFailedTestLeavesTheNextOneUnaffected) {
    QProcess run;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("SDELKA_TEST_SHARD"));
    env.remove(QStringLiteral("SDELKA_TEST_SHUFFLE"));  // the pair runs in the order declared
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

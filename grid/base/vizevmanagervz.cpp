#include "grid/base/vizevmanagervz.h"

#include "grid/base/toolsvz.h"
#include "grid/core/gridenvvz.h"
#include "platform/rtl/dateutils.h"

#include <cmath>
#include <memory>

namespace {

// Open controls that draw with these settings (the date pickers) repaint on WM_THEMECHANGED
// posted once to the application window.
void PostThemeChangedOnce() { PostApplicationMessageOnceVz(WM_THEMECHANGED, 0, 0); }

}  // namespace

// An installed manager is its caller's: the part refers to it weakly and reads nullptr (the unit's
// own) from the moment it is freed, also in a state saved while it was installed.
class TViZevManagerRefVz {
public:
    TViZevManagerRefVz() = default;
    TViZevManagerRefVz(TViZevManager* Value) { *this = Value; }
    TViZevManagerRefVz& operator=(TViZevManager* Value) {
        FManager = Value;
        FAlive = Value ? std::weak_ptr<const bool>(Value->FAlive) : std::weak_ptr<const bool>();
        return *this;
    }
    TViZevManager* Get() const { return FAlive.expired() ? nullptr : FManager; }

private:
    TViZevManager* FManager = nullptr;
    std::weak_ptr<const bool> FAlive;
};

// The manager and the calendar the library consults, a part of the grid environment: the unit's own
// ones keep their identity and their settings are put back (as they were, without telling the open
// pickers: nothing of a test is open any more); one installed by a test is replaced by what was
// installed before.
class TViZevManagerPartVz : public TGridEnvironmentPartVz {
public:
    ~TViZevManagerPartVz() override;
    struct TStateVz {
        Char AltDecimalSeparator;
        bool HighlightHolidays, ShowTimeSelectionPage, UseAlphaFormatInAlphaBlend;
        TWinControlClass PopupDateTimePickerClass, PopupCalculatorClass;
        TWeekDaysVz WeekWorkingDays;
        TViZevManagerRefVz Current;
        TWeakRef<TWorkingTimeCalendarVz> CurrentCalendar;
    };
    std::any Save() const override { return StateOf(*OwnManager, Current.Get(), CurrentCalendar); }
    void Restore(const std::any& Saved) override {
        TViZevManager made;
        const TStateVz s = Saved.has_value() ? std::any_cast<TStateVz>(Saved) : StateOf(made, nullptr, nullptr);
        TViZevManager& m = *OwnManager;
        m.FAltDecimalSeparator = s.AltDecimalSeparator;
        m.FDateTimeCalendarPickerHighlightHolidays = s.HighlightHolidays;
        m.FDateTimeCalendarPickerShowTimeSelectionPage = s.ShowTimeSelectionPage;
        m.FUseAlphaFormatInAlphaBlend = s.UseAlphaFormatInAlphaBlend;
        m.FPopupDateTimePickerClass = s.PopupDateTimePickerClass;
        m.FPopupCalculatorClass = s.PopupCalculatorClass;
        m.FWeekWorkingDays = s.WeekWorkingDays;
        Current = s.Current;
        CurrentCalendar = s.CurrentCalendar;
    }
    static TStateVz StateOf(const TViZevManager& M, TViZevManager* Current, TWorkingTimeCalendarVz* Calendar) {
        return {M.FAltDecimalSeparator,      M.FDateTimeCalendarPickerHighlightHolidays,
                M.FDateTimeCalendarPickerShowTimeSelectionPage, M.FUseAlphaFormatInAlphaBlend,
                M.FPopupDateTimePickerClass, M.FPopupCalculatorClass,
                M.FWeekWorkingDays,          Current,
                TWeakRef<TWorkingTimeCalendarVz>(Calendar)};
    }
    TOwned<TViZevManager> OwnManager = NewOwned<TViZevManager>();
    TViZevManagerRefVz Current;  // nullptr: the unit's own (a freed one gives way to it)
    TOwned<TWorkingTimeCalendarVz> OwnCalendar = NewOwned<TWorkingTimeCalendarVz>(nullptr);
    // nullptr: the unit's own (a freed one gives way to it)
    TWeakRef<TWorkingTimeCalendarVz> CurrentCalendar;
};

TViZevManagerPartVz::~TViZevManagerPartVz() = default;

namespace {
TViZevManagerPartVz& ManagerPart() { return GridEnvironmentVz().Part<TViZevManagerPartVz>(); }
}  // namespace

void TViZevManager::SettingsForDrawingChanged() { PostThemeChangedOnce(); }

void TViZevManager::SetDateTimeCalendarPickerHighlightHolidays(bool Value) {
    if (FDateTimeCalendarPickerHighlightHolidays == Value) return;
    FDateTimeCalendarPickerHighlightHolidays = Value;
    SettingsForDrawingChanged();
}

void TViZevManager::SetWeekWorkingDays(TWeekDaysVz Value) {
    if (FWeekWorkingDays == Value) return;
    FWeekWorkingDays = Value;
    SettingsForDrawingChanged();
}

TViZevManager* GetViZevManager() {
    TViZevManagerPartVz& part = ManagerPart();
    TViZevManager* installed = part.Current.Get();
    return installed ? installed : part.OwnManager.get();
}

TViZevManager* SetViZevManager(TViZevManager* Value) {
    TViZevManager* previous = GetViZevManager();
    ManagerPart().Current = Value;
    return previous;
}

bool TWorkingTimeCalendarVz::IsWorkday(TDateTime ADate) {
    // Monday 0 .. Sunday 6, counted from the day number itself (day 0, 30 December 1899, was a
    // Saturday): a calendar page around the first or the last year shows days beyond them too.
    const auto number = static_cast<long long>(std::trunc(ADate));
    const auto day = static_cast<TWeekDayVz>(((number + 5) % 7 + 7) % 7);
    return GetViZevManager()->WeekWorkingDays().Contains(day);
}

void TWorkingTimeCalendarVz::GetWorkingTime(TDateTime /*ADate*/, TTimeRangesVz& ATimeRanges) {
    ATimeRanges = {TTimeRangeVz{EncodeTime(8, 0, 0, 0), EncodeTime(17, 0, 0, 0)}};
}

TWorkingTimeCalendarVz* GetWorkingTimeCalendarVz() {
    TViZevManagerPartVz& part = ManagerPart();
    return part.CurrentCalendar ? part.CurrentCalendar : part.OwnCalendar.get();
}

TWorkingTimeCalendarVz* SetWorkingTimeCalendarVz(TWorkingTimeCalendarVz* Value) {
    TWorkingTimeCalendarVz* previous = GetWorkingTimeCalendarVz();
    ManagerPart().CurrentCalendar = Value;
    return previous;
}

// Out of line: each class's vtable and typeinfo have their home in this library.
TViZevManager::~TViZevManager() = default;

/*
 * Grid pages for picking the time of day: one page shows hours, minutes and seconds with arrows
 * and an OK cell, and further pages offer 24 hours, AM/PM hours, and minutes or seconds in steps
 * of five. The pages share one picker, found through Calendar(); a step on the time page goes to
 * its SetDateTime, and the value comes back to the page as FDate. A click on a value opens the
 * page for that unit, and a pick there leads back to the time page or on to a finer unit.
 * ResetGrid must have set the column types before the time page can size, draw or hit-test its
 * cells.
 */
#include "grid/editors/timeviewsvz.h"

#include "grid/base/graphutilsvz.h"
#include "grid/base/listboxvz.h"
#include "grid/base/toolsvz.h"
#include "grid/core/valueutilsvz.h"
#include "grid/editors/datetimepickervz.h"
#include "grid/editors/pickerstylevz.h"
#include "platform/gui/canvas.h"
#include "platform/gui/stdctrls.h"
#include "platform/rtl/dateutils.h"
#include "platform/rtl/sysutils.h"

#include <algorithm>

namespace {

// Replaces the hour and keeps the date, minutes, seconds and milliseconds: the time part is taken
// apart, encoded again with the new hour and put onto the bare date. Hour must lie in 0..23;
// TryDateFromCell checks this first, and IncrementHour wraps into it.
TDateTime WithHour(TDateTime Value, int Hour) {
    Word h, n, s, ms;
    DecodeTime(Value, h, n, s, ms);
    TDateTime result = DateOf(Value);
    ReplaceTimePartVz(result, EncodeTime(Word(Hour), n, s, ms));
    return result;
}

// As WithHour, for the minute: 10:37:20 with 15 becomes 10:15:20 on the same day. Nothing carries
// into the hour.
TDateTime WithMinute(TDateTime Value, int Minute) {
    Word h, n, s, ms;
    DecodeTime(Value, h, n, s, ms);
    TDateTime result = DateOf(Value);
    ReplaceTimePartVz(result, EncodeTime(h, Word(Minute), s, ms));
    return result;
}

TDateTime WithSecond(TDateTime Value, int Second) {
    Word h, n, s, ms;
    DecodeTime(Value, h, n, s, ms);
    TDateTime result = DateOf(Value);
    ReplaceTimePartVz(result, EncodeTime(h, n, Word(Second), ms));
    return result;
}

// The nearest multiple of 5 minus the value (-2..2).
int SnapOffset(int Value) { return ((Value + 2) / 5) * 5 - Value; }

// Draws a triangle 7 wide and 4 high in the middle of R out of four level lines. Line i runs from
// left + i to left + 7 - i, so the spans shrink 7, 5, 3, 1; for Up the widest is drawn at the
// bottom and the next ones above it.
void DrawArrow(TCanvas* Canvas, const TRect& R, bool Up) {
    const int left = R.Left + (R.Width() - 7) / 2, top = R.Top + (R.Height() - 4) / 2;
    Canvas->Pen()->SetColor(clWindowText);
    Canvas->Pen()->SetStyle(psSolid);
    Canvas->Pen()->SetWidth(1);
    for (int i = 0; i < 4; ++i) {
        const int y = Up ? top + 3 - i : top + i;
        Canvas->MoveTo(left + i, y);
        Canvas->LineTo(left + 7 - i, y);
    }
}

bool Contains(const TCalendarDateTimeUnitsVz& Units, TCalendarDateTimeUnitVz Unit) { return Units.Contains(Unit); }

} // namespace

// Moves by N minutes, then to the nearest multiple of five, carrying into the hour and the day
// where needed. 10:58 plus 5 gives 11:03, whose offset is +2, so 11:05; 10:57 plus 5 gives 11:02,
// whose offset is -2, so 11:00.
TDateTime StepMinutesSnappedVz(TDateTime Value, int N) {
    const TDateTime stepped = IncMinute(Value, N);
    return IncMinute(stepped, SnapOffset(MinuteOf(stepped)));
}

TDateTime StepSecondsSnappedVz(TDateTime Value, int N) {
    const TDateTime stepped = IncSecond(Value, N);
    return IncSecond(stepped, SnapOffset(SecondOf(stepped)));
}

// ---- unit pages --------------------------------------------------------------------------------

TTimeUnitCalendarViewVz::TTimeUnitCalendarViewVz(TComponent* AOwner) : TCustomCalendarViewVz(AOwner) {
    // The CellMouseClick overrides of these pages choose where to go after a click.
    FSelectNextViewOnClick = false;
}

// The unit pages are the last level, so forward is refused with false. Back leads to the time
// page, and the result is true even when there is no picker to switch.
bool TTimeUnitCalendarViewVz::ShowNextView(bool Forward, bool Animated) {
    if (Forward) return false;
    if (TDateTimeCalendarPickerVz* picker = Calendar()) picker->ShowCalendarView(picker->TimeView(), false, Animated);
    return true;
}

String TTimeUnitCalendarViewVz::GetDateInfoText() { return DateToStr(FDate); }

void TTimeUnitCalendarViewVz::BackToTimePage() { ShowNextView(false, true); }

void TTimeUnitCalendarViewVz::GoToPage(TCustomCalendarViewVz* Page) {
    if (TDateTimeCalendarPickerVz* picker = Calendar()) picker->ShowCalendarView(Page, true, true);
}

// Enter takes the value and returns to the time page with the next region active, so that Enter on
// the hours leads on to the minutes. With Ctrl the active region stays where it was. The base
// handler still runs, but with Key at zero.
void TTimeUnitCalendarViewVz::KeyDown(Word& Key, TShiftState Shift) {
    if (Key == VK_RETURN) {
        TDateTimeCalendarPickerVz* picker = Calendar();
        BackToTimePage();
        if (picker && !Shift.Contains(ssCtrl)) picker->TimeView()->MoveActiveRegion(true);
        Key = 0;
    }
    TCustomCalendarViewVz::KeyDown(Key, Shift);
}

// ---- 24 hours ----------------------------------------------------------------------------------

THours24CalendarViewVz::THours24CalendarViewVz(TComponent* AOwner) : TTimeUnitCalendarViewVz(AOwner) {}

// Eight hours to a row: column 5 of row 1 is 13. SelectedCell does the reverse, 13 % 8 = 5 and 13
// / 8 = 1, and DrawCellData and TryDateFromCell use the same formula, so the four must change
// together.
String THours24CalendarViewVz::CellText(int ACol, int ARow) { return FormatFloat("0", ARow * 8 + ACol); }

TGridCoord THours24CalendarViewVz::SelectedCell() {
    const int h = HourOf(FDate);
    return TGridCoord{h % 8, h / 8};
}

void THours24CalendarViewVz::DrawCellData(int ACol, int ARow, TGridDrawState State, TRect ARect) {
    DrawDateCell(ARect, State, CellText(ACol, ARow), ARow * 8 + ACol == HourOf(FDate), false, false, clNone, clNone);
}

// ADateTime is set on both paths: to the unchanged FDate with false for a cell outside 0..23, or
// to FDate with the cell's hour and true.
bool THours24CalendarViewVz::TryDateFromCell(const TGridCoord& Cell, TDateTime& ADateTime) {
    const int h = Cell.Y * 8 + Cell.X;
    ADateTime = FDate;
    if (h < 0 || h > 23) return false;
    ADateTime = WithHour(FDate, h);
    return true;
}

// The page covers one day, so any time on FDate's day is in range and GetNextPeriodDate moves by
// whole days.
bool THours24CalendarViewVz::DateInViewRange(TDateTime ADateTime) { return IsSameDay(ADateTime, FDate); }
TDateTime THours24CalendarViewVz::GetNextPeriodDate(bool MoveForward, TDateTime ADateTime) {
    return IncDay(ADateTime, MoveForward ? 1 : -1);
}
// Steps in real time, so one hour on from 23:10 is 00:10 of the next day, whereas the arrows of
// the time page wrap within the day.
void THours24CalendarViewVz::StepCell(bool Forward) { MoveDateTime(IncHour(FDate, Forward ? 1 : -1)); }
// Eight hours are one row, so the column stays the same even when the step crosses midnight.
void THours24CalendarViewVz::StepRow(bool Forward) { MoveDateTime(IncHour(FDate, Forward ? 8 : -8)); }

void THours24CalendarViewVz::CellMouseClick(const TGridCoord& Cell, TMouseButton Button, TShiftState Shift,
                                            const TPoint& InCellPos, const TPoint& MousePos) {
    TTimeUnitCalendarViewVz::CellMouseClick(Cell, Button, Shift, InCellPos, MousePos);
    TDateTimeCalendarPickerVz* picker = Calendar();
    if (!picker) return;
    const TCalendarDateTimeUnitsVz units = picker->TimeUnits();
    // A left click goes straight on to the minutes when they are the last unit shown. With seconds
    // shown as well, or with no minutes, it returns to the time page, as a right click does in any
    // case.
    if (Button == mbLeft && Contains(units, cdtuMinuteVz) && !Contains(units, cdtuSecondVz))
        GoToPage(picker->MinutesView());
    else if (Button == mbLeft || Button == mbRight)
        BackToTimePage();
}

// ---- 12 hours ----------------------------------------------------------------------------------

THours12CalendarViewVz::THours12CalendarViewVz(TComponent* AOwner) : TTimeUnitCalendarViewVz(AOwner) {}

// Maps a cell to an hour of 0..23, six to a row: rows 1 and 2 hold 0..5 and 6..11, rows 4 and 5
// hold 12..17 and 18..23. Column 3 of row 4 gives 3 + 24 - 12 = 15. The label rows 0 and 3, and
// rows outside the grid, give -1, which callers test for.
int THours12CalendarViewVz::CellHour(int ACol, int ARow) {
    if (ARow != 1 && ARow != 2 && ARow != 4 && ARow != 5) return -1;
    return ACol + ARow * 6 + (ARow < 4 ? 6 : 0) - 12;
}

// The label rows carry their text in column 0, from where DrawLabelRow takes it for the whole row.
// Hours are shown on the 12-hour clock, so both 0 and 12 read 12.
String THours12CalendarViewVz::CellText(int ACol, int ARow) {
    if (ARow == 0) return ACol == 0 ? QStringLiteral("AM") : String();
    if (ARow == 3) return ACol == 0 ? QStringLiteral("PM") : String();
    const int h = CellHour(ACol, ARow) % 12;
    return IntToStr(h == 0 ? 12 : h);
}

// The reverse of CellHour: 20 lies in the afternoon half, so its row is 4 + 8 / 6 = 5 and its
// column 20 % 6 = 2. The label rows are never returned.
TGridCoord THours12CalendarViewVz::SelectedCell() {
    const int h = HourOf(FDate);
    const int row = (h < 12 ? 1 : 4) + (h % 12) / 6;
    return TGridCoord{h % 6, row};
}

// The flags hold for one pass of painting. Without this reset the AM and PM rows would be drawn
// the first time and then never again.
void THours12CalendarViewVz::Paint() {
    FRow0Drawn = false;
    FRow3Drawn = false;
    TTimeUnitCalendarViewVz::Paint();
}

// Draws AM or PM centred over the full width of the row. Whichever cell of the row is painted
// first does it, and the calls for the others return at once, so the text is not painted over.
// ARow must be 0 or 3, as DrawCellData makes sure.
void THours12CalendarViewVz::DrawLabelRow(int ARow) {
    bool& drawn = ARow == 0 ? FRow0Drawn : FRow3Drawn;
    if (drawn) return;
    drawn = true;
    // The first cell's rectangle is widened by the widths of the other columns to span the row.
    TRect r = CellRect(0, ARow);
    for (int c = 1; c < ColCount(); ++c) r.Right += ColWidths(c);
    Canvas()->SetFont(Font());
    SetCellCanvasColors(false, false);
    Canvas()->FillRect(r);
    WriteCellTextVz(Canvas(), r, false, 0, 0, CellText(0, ARow), taCenter, tlCenter, false, false, 0, 0, false, true);
}

void THours12CalendarViewVz::DrawCellData(int ACol, int ARow, TGridDrawState State, TRect ARect) {
    if (ARow == 0 || ARow == 3) {
        DrawLabelRow(ARow);
        return;
    }
    DrawDateCell(ARect, State, CellText(ACol, ARow), CellHour(ACol, ARow) == HourOf(FDate), false, false, clNone,
                 clNone);
}

bool THours12CalendarViewVz::TryDateFromCell(const TGridCoord& Cell, TDateTime& ADateTime) {
    ADateTime = FDate;
    // The label rows come back as -1 and are refused below, so AM and PM cannot be picked as a
    // time.
    const int h = CellHour(Cell.X, Cell.Y);
    if (h < 0 || h > 23) return false;
    ADateTime = WithHour(FDate, h);
    return true;
}

bool THours12CalendarViewVz::DateInViewRange(TDateTime ADateTime) { return IsSameDay(ADateTime, FDate); }
TDateTime THours12CalendarViewVz::GetNextPeriodDate(bool MoveForward, TDateTime ADateTime) {
    return IncDay(ADateTime, MoveForward ? 1 : -1);
}
void THours12CalendarViewVz::StepCell(bool Forward) { MoveDateTime(IncHour(FDate, Forward ? 1 : -1)); }
// Six hours are one row of hours, and the step passes over the PM label: 7 in row 2 goes to 13 in
// row 4, in the same column.
void THours12CalendarViewVz::StepRow(bool Forward) { MoveDateTime(IncHour(FDate, Forward ? 6 : -6)); }

// Picking an hour goes on to the finest unit shown after it, once.
void THours12CalendarViewVz::CellMouseClick(const TGridCoord& Cell, TMouseButton Button, TShiftState Shift,
                                            const TPoint& InCellPos, const TPoint& MousePos) {
    TTimeUnitCalendarViewVz::CellMouseClick(Cell, Button, Shift, InCellPos, MousePos);
    TDateTimeCalendarPickerVz* picker = Calendar();
    if (!picker) return;
    const TCalendarDateTimeUnitsVz units = picker->TimeUnits();
    // The test on CellHour keeps a left click on AM or PM on this page; a right click goes back
    // from any cell.
    if (Button == mbLeft && CellHour(Cell.X, Cell.Y) >= 0) {
        if (Contains(units, cdtuMinuteVz)) GoToPage(picker->MinutesView());
        else if (Contains(units, cdtuSecondVz)) GoToPage(picker->SecondsView());
        else BackToTimePage();
    } else if (Button == mbRight) {
        BackToTimePage();
    }
}

// ---- minutes and seconds -----------------------------------------------------------------------

TMinutesCalendarViewVz::TMinutesCalendarViewVz(TComponent* AOwner) : TTimeUnitCalendarViewVz(AOwner) {}

// SelectedCell and DrawCellData read the value through UnitOf. Together with StepSnapped it is
// where the seconds page puts its own unit in place of the minute.
int TMinutesCalendarViewVz::UnitOf(TDateTime Value) { return MinuteOf(Value); }
int TSecondsCalendarViewVz::UnitOf(TDateTime Value) { return SecondOf(Value); }

// Four columns in steps of five: column 3 of row 1 is (4 + 3) * 5 = 35. SelectedCell, DrawCellData
// and both TryDateFromCell versions rely on this layout.
String TMinutesCalendarViewVz::CellText(int ACol, int ARow) { return FormatFloat("00", (ARow * 4 + ACol) * 5); }

TGridCoord TMinutesCalendarViewVz::SelectedCell() {
    const int v = UnitOf(FDate);
    // A value between the steps, such as 37, has no cell of its own, so no cell is reported as
    // selected.
    if (v % 5 != 0) return TGridCoord{-1, -1};
    return TGridCoord{(v / 5) % 4, (v / 5) / 4};
}

void TMinutesCalendarViewVz::DrawCellData(int ACol, int ARow, TGridDrawState State, TRect ARect) {
    DrawDateCell(ARect, State, CellText(ACol, ARow), (ARow * 4 + ACol) * 5 == UnitOf(FDate), false, false, clNone,
                 clNone);
}

// Accepts the cells for 0..55 and keeps the hour, the seconds and the milliseconds. For other
// cells ADateTime is FDate unchanged and the result is false.
bool TMinutesCalendarViewVz::TryDateFromCell(const TGridCoord& Cell, TDateTime& ADateTime) {
    const int v = (Cell.Y * 4 + Cell.X) * 5;
    ADateTime = FDate;
    if (v < 0 || v > 55) return false;
    ADateTime = WithMinute(FDate, v);
    return true;
}

bool TSecondsCalendarViewVz::TryDateFromCell(const TGridCoord& Cell, TDateTime& ADateTime) {
    const int v = (Cell.Y * 4 + Cell.X) * 5;
    ADateTime = FDate;
    if (v < 0 || v > 55) return false;
    ADateTime = WithSecond(FDate, v);
    return true;
}

// The date and the hour, with a fixed mark in place of the minutes, as in 14:(M) after the date.
// The seconds page adds the minutes, as in 14:35:(S).
String TMinutesCalendarViewVz::GetDateInfoText() {
    return DateToStr(FDate) + u' ' + FormatDateTime(QStringLiteral("HH"), FDate) + QStringLiteral(":(M)");
}
String TSecondsCalendarViewVz::GetDateInfoText() {
    return DateToStr(FDate) + u' ' + FormatDateTime(QStringLiteral("HH:NN"), FDate) + QStringLiteral(":(S)");
}

// The minutes page covers a single hour of a single day, and the seconds page narrows that to a
// single minute. The GetNextPeriodDate versions move by the same span, an hour or a minute, and
// carry past midnight.
bool TMinutesCalendarViewVz::DateInViewRange(TDateTime ADateTime) {
    return IsSameDay(ADateTime, FDate) && HourOf(ADateTime) == HourOf(FDate);
}
bool TSecondsCalendarViewVz::DateInViewRange(TDateTime ADateTime) {
    return TMinutesCalendarViewVz::DateInViewRange(ADateTime) && MinuteOf(ADateTime) == MinuteOf(FDate);
}

TDateTime TMinutesCalendarViewVz::GetNextPeriodDate(bool MoveForward, TDateTime ADateTime) {
    return IncHour(ADateTime, MoveForward ? 1 : -1);
}
TDateTime TSecondsCalendarViewVz::GetNextPeriodDate(bool MoveForward, TDateTime ADateTime) {
    return IncMinute(ADateTime, MoveForward ? 1 : -1);
}

void TMinutesCalendarViewVz::StepSnapped(int N) { MoveDateTime(StepMinutesSnappedVz(FDate, N)); }
void TSecondsCalendarViewVz::StepSnapped(int N) { MoveDateTime(StepSecondsSnappedVz(FDate, N)); }
void TMinutesCalendarViewVz::StepCell(bool Forward) { StepSnapped(Forward ? 5 : -5); }
// Four columns of five make a row of 20. From 50 a step down gives 10 in the next hour, which is
// again column 2.
void TMinutesCalendarViewVz::StepRow(bool Forward) { StepSnapped(Forward ? 20 : -20); }

void TMinutesCalendarViewVz::CellMouseClick(const TGridCoord& Cell, TMouseButton Button, TShiftState Shift,
                                            const TPoint& InCellPos, const TPoint& MousePos) {
    TTimeUnitCalendarViewVz::CellMouseClick(Cell, Button, Shift, InCellPos, MousePos);
    // The pick is complete here for minutes and seconds alike; no finer page follows.
    if (Button == mbLeft || Button == mbRight) BackToTimePage();
}

// ---- the time page -----------------------------------------------------------------------------

TTimeCalendarViewVz::TTimeCalendarViewVz(TComponent* AOwner) : TCustomCalendarViewVz(AOwner) {}

TTimeCalendarViewVz::~TTimeCalendarViewVz() = default;

// The locale's clock format is read before ResetGrid lays out the columns. The popup list is made
// after that, which is why ClosePopupList allows for it being null.
void TTimeCalendarViewVz::AfterConstruction() {
    TCustomCalendarViewVz::AfterConstruction();
    bool is24 = true, amPmFirst = false;
    GetLocaleTimeFormatVz(is24, amPmFirst);
    // 1 stands for the 24-hour clock and 0 for the 12-hour clock; UpdateLocaleTimeFormat compares
    // with the same coding.
    FHoursFormat = is24 ? 1 : 0;
    FAmPmPos = amPmFirst;
    FSelectNextViewOnClick = false;
    // Quick clicks on an arrow are each a step: the second press of a pair is a press.
    SetControlStyle(ControlStyle() - TControlStyle{csDoubleClicks});
    FTimer = New<TTimer>(this);
    // The timer stays off until StartButtonRepeat turns it on for a held arrow.
    FTimer->SetEnabled(false);
    FTimer->OnTimer = [this](TObject* Sender) { RepeatTimer(Sender); };
    ResetGrid();
    FPopupList = New<TPopupListboxVz>(this);
    FPopupList->SetVisible(false);
    FPopupList->SetCtl3D(false);
    FPopupList->SetItemAlignment(taCenter);
    FPopupList->OnMouseUp = [this](TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y) {
        PopupListMouseUp(Sender, Button, Shift, X, Y);
    };
    FActiveRegion = tcarHoursVz;
}

// Hides the list and, with Accept, stores the chosen number in the one unit that FPopupListKind
// names. Nothing is stored when the list is not showing, no item is selected or there is no
// picker.
void TTimeCalendarViewVz::ClosePopupList(bool Accept) {
    if (!FPopupList || !FPopupList->Visible()) return;
    // Hidden before the value is set, so that a nested call, such as the one in DateTimeChanged,
    // finds the list invisible and returns at once.
    FPopupList->Hide();
    const int index = FPopupList->ItemIndex();
    if (!Accept || index < 0) return;
    TDateTimeCalendarPickerVz* picker = Calendar();
    if (!picker) return;
    const int n = StrToInt(FPopupList->GetItemText(index).trimmed());
    const Word keep = RecodeLeaveFieldAsIs;
    const Word h = FPopupListKind == tclcHoursVz ? Word(n) : keep, m = FPopupListKind == tclcMinutesVz ? Word(n) : keep,
               sec = FPopupListKind == tclcSecondsVz ? Word(n) : keep;
    // The fields left as they are include the date and the milliseconds, so choosing 30 in the
    // minutes list turns 10:15:20 into 10:30:20.
    picker->SetDateTime(RecodeDateTime(picker->DateTime(), keep, keep, keep, h, m, sec, keep));
    // Reported after the new time is stored: 4 for hours, 5 for minutes, 6 for seconds.
    // OkRegionAction reports 7.
    picker->DateTimeUnitChosen(FPopupListKind == tclcHoursVz ? 4 : FPopupListKind == tclcMinutesVz ? 5 : 6);
}

void TTimeCalendarViewVz::PopupListMouseUp(TObject*, TMouseButton, TShiftState, int, int) { ClosePopupList(true); }

void TTimeCalendarViewVz::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
    // A press on the page itself drops an open list without taking its item, before the press is
    // handled.
    ClosePopupList(false);
    TCustomCalendarViewVz::MouseDown(Button, Shift, X, Y);
}

void TTimeCalendarViewVz::Dispatch(TMessage& Message) {
    switch (Message.Msg) {
    case WM_CANCELMODE:
    case WM_KILLFOCUS:
    case CM_SHOWINGCHANGED: ClosePopupList(false); break;
    case CM_CANCELMODE:
        // The message names the control it was sent for. When that is the list itself it must stay
        // open, or the press would close it before the release could accept an item.
        if (reinterpret_cast<TControl*>(Message.LParam) != FPopupList) ClosePopupList(false);
        break;
    default: break;
    }
    TCustomCalendarViewVz::Dispatch(Message);
}

// Rebuilds the columns when the clock or the place of the AM/PM mark has changed; otherwise the
// layout and the active region are left alone.
void TTimeCalendarViewVz::UpdateLocaleTimeFormat() {
    bool is24 = true, amPmFirst = false;
    GetLocaleTimeFormatVz(is24, amPmFirst);
    const int format = is24 ? 1 : 0;
    if (format == FHoursFormat && amPmFirst == FAmPmPos) return;
    FHoursFormat = format;
    FAmPmPos = amPmFirst;
    ResetGrid();
}

// Picks the layout: 1 for hours and minutes, 2 for hours alone, 0 for the full one. Any other set,
// such as minutes alone, falls to 0, and so does a page without a picker.
int TTimeCalendarViewVz::LayoutUnits() const {
    TDateTimeCalendarPickerVz* picker = Calendar();
    if (!picker) return 0;
    const TCalendarDateTimeUnitsVz u = picker->TimeUnits();
    const bool h = u.Contains(cdtuHourVz), m = u.Contains(cdtuMinuteVz), s = u.Contains(cdtuSecondVz);
    if (h && m && !s) return 1;
    if (h && !m && !s) return 2;
    return 0;
}

// Lays out six rows: up arrows in row 1, values in row 2, down arrows in row 3 and OK in row 5.
// The columns depend on the units and the clock. OK sits in the last column but one, which in the
// full 24-hour layout is the seconds column.
void TTimeCalendarViewVz::ResetGrid() {
    SetFixedColCount(0);
    SetFixedRowCount(0);
    SetRowCount(6);
    const int units = LayoutUnits();
    if (AmPm12()) {
        SetColCount(units == 0 ? 9 : 6);
        FOkButtonCol = units == 0 ? 7 : 4;
    } else {
        SetColCount(7);
        FOkButtonCol = 5;
    }
    using T = TTimeCalendarViewColTypeVz;
    const T B = tcvctBlankVz, H = tcvctHourVz, C = tcvctColonVz, M = tcvctMinuteVz, S = tcvctSecondVz,
            A = tcvctAmPmVz;
    // Each list must be as long as the column count set above (9 or 6 with AM/PM, 7 without),
    // since UpdateCellSizes does nothing while the two differ.
    if (units == 0) {
        FColTypes = AmPm12() ? std::vector<T>{B, H, C, M, C, S, B, A, B} : std::vector<T>{B, H, C, M, C, S, B};
        FVisibleRegions = {tcarHoursVz, tcarMinutesVz, tcarSecondsVz, tcarOKButtonVz};
    } else if (units == 1) {
        FColTypes = AmPm12() ? std::vector<T>{B, H, C, M, A, B} : std::vector<T>{B, B, H, C, M, B, B};
        FVisibleRegions = {tcarHoursVz, tcarMinutesVz, tcarOKButtonVz};
    } else {
        FColTypes = AmPm12() ? std::vector<T>{B, B, H, A, B, B} : std::vector<T>{B, B, B, H, B, B, B};
        FVisibleRegions = {tcarHoursVz, tcarOKButtonVz};
    }
    // The active region may belong to a unit that is no longer shown; the hours are part of all
    // three layouts.
    if (std::find(FVisibleRegions.begin(), FVisibleRegions.end(), FActiveRegion) == FVisibleRegions.end())
        FActiveRegion = tcarHoursVz;
    UpdateCellSizes();
}

// Gives the blank and colon columns marked as fixed the width of two digits and shares the rest of
// the client width among the others.
void TTimeCalendarViewVz::UpdateCellSizes() {
    const int n = ColCount();
    // While ResetGrid is under way the column count can be new and FColTypes still old, so a call
    // in between is ignored. ResetGrid calls again once both agree.
    if (n != int(FColTypes.size()) || ClientWidth() <= 0) return;
    TCanvas* c = GetScreenCanvasVz();
    c->SetFont(Font());
    const int W = c->TextWidth(QStringLiteral("00"));
    const int units = LayoutUnits();
    std::vector<bool> fixed(n, false);
    if (units == 0) {
        for (int i = 0; i < n; i += 2) fixed[i] = true;
    } else if (units == 1) {
        if (AmPm12()) fixed[0] = fixed[2] = fixed[n - 1] = true;
        else fixed[0] = fixed[3] = fixed[n - 1] = true;
    } else {
        if (AmPm12()) fixed[0] = fixed[n - 1] = true;
        else fixed[0] = fixed[2] = fixed[4] = fixed[n - 1] = true;
    }
    int fixedCount = int(std::count(fixed.begin(), fixed.end(), true));
    const std::vector<int> shared = ShareLengthVz(ClientWidth() - fixedCount * W, n - fixedCount);
    std::vector<int> widths(n);
    // The index k moves on for shared columns alone, so the shares are handed out in order and the
    // fixed columns are skipped.
    for (int i = 0, k = 0; i < n; ++i) widths[i] = fixed[i] ? W : shared[k++];
    // The blank between seconds and AM/PM is closed up and its width goes to the three value
    // columns. The parts add up to W without loss: for W = 20 they are 6, 7 and 7.
    if (units == 0 && AmPm12()) {
        widths[6] = 0;
        widths[1] += W / 3;
        widths[3] += (2 * W) / 3 - W / 3;
        widths[5] += W - (2 * W) / 3;
    }
    // In a narrow window the fixed columns may need more than there is, which makes the shared
    // length negative; a width never goes below zero.
    for (int i = 0; i < n; ++i) SetColWidths(i, std::max(widths[i], 0));
    std::vector<int> rows = ShareLengthVz(ClientHeight(), 6);
    // Half of the empty row 4 goes to the OK row: shares of 20 each become 10 and 30, and the
    // total height stays the same.
    const int half = rows[4] / 2;
    rows[4] -= half;
    rows[5] += half;
    for (int i = 0; i < 6; ++i) SetRowHeights(i, rows[i]);
}

// Text stands in row 2 and in the OK cell; other cells, the arrows among them, give an empty
// string. On the 12-hour clock 0 and 12 read 12, and 13 reads 1.
String TTimeCalendarViewVz::CellText(int ACol, int ARow) {
    if (ACol < 0 || ACol >= int(FColTypes.size())) return String();
    if (ARow == 5 && ACol == FOkButtonCol) return QStringLiteral("OK");
    if (ARow != 2) return String();
    switch (FColTypes[ACol]) {
    case tcvctHourVz: {
        const int h = HourOf(FDate);
        if (!AmPm12()) return FormatFloat("0", h);
        return IntToStr(h % 12 == 0 ? 12 : h % 12);
    }
    case tcvctMinuteVz: return FormatFloat("00", MinuteOf(FDate));
    case tcvctSecondVz: return FormatFloat("00", SecondOf(FDate));
    case tcvctAmPmVz: return FormatDateTime(QStringLiteral("AMPM"), FDate);
    case tcvctColonVz: return QStringLiteral(":");
    default: return String();
    }
}

void TTimeCalendarViewVz::DrawCellData(int ACol, int ARow, TGridDrawState State, TRect ARect) {
    if (ACol < 0 || ACol >= int(FColTypes.size())) return;
    const TTimeCalendarViewColTypeVz type = FColTypes[ACol];
    const bool unitCol = type == tcvctHourVz || type == tcvctMinuteVz || type == tcvctSecondVz;
    const bool okCell = ACol == FOkButtonCol && ARow == 5;
    // Under the mouse the arrows and the value of a unit light up, as does OK; blanks, colons and
    // AM/PM do not.
    bool hot = MouseHot(State) && ((unitCol && ARow >= 1 && ARow <= 3) || okCell);
    TDateTimeCalendarPickerVz* picker = Calendar();
    // With the keyboard in use the active region is marked as well, on its value or on OK but not
    // on its arrows.
    if (picker && picker->InputMethod() == iimKeyboardVz) {
        const bool activeValue = ARow == 2 && ((type == tcvctHourVz && FActiveRegion == tcarHoursVz) ||
                                               (type == tcvctMinuteVz && FActiveRegion == tcarMinutesVz) ||
                                               (type == tcvctSecondVz && FActiveRegion == tcarSecondsVz));
        if (activeValue || (okCell && FActiveRegion == tcarOKButtonVz)) hot = true;
    }
    Canvas()->SetFont(Font());
    SetCellCanvasColors(hot, false);
    GetDateTimeCalendarPickerDrawStyleVz()->DrawCalendarViewCellBackgraund(this, Canvas(), hot ? cvcsHotVz : 0, ARect);
    if (unitCol && (ARow == 1 || ARow == 3)) {
        DrawArrow(Canvas(), ARect, ARow == 1);
        return;
    }
    const String text = CellText(ACol, ARow);
    if (!text.isEmpty())
        WriteCellTextVz(Canvas(), ARect, false, 0, 0, text, taCenter, tlCenter, false, false, 0, 0, false, true);
}

void TTimeCalendarViewVz::DateTimeChanged() {
    Invalidate();
    // An open list was offered for the previous time, so it closes without its item being taken.
    ClosePopupList(false);
}
String TTimeCalendarViewVz::GetDateInfoText() { return DateToStr(FDate); }
TDateTime TTimeCalendarViewVz::GetNextPeriodDate(bool MoveForward, TDateTime ADateTime) {
    return IncDay(ADateTime, MoveForward ? 1 : -1);
}

// Wraps within the day and leaves the date alone: 23 plus 1 gives 0, and 0 minus 1 gives 23.
void TTimeCalendarViewVz::IncrementHour(int N) {
    if (N == 0) return;
    const int h = HourOf(FDate);
    const int nh = h + N >= 24 ? 0 : h + N < 0 ? h + N + 24 : h + N;
    if (TDateTimeCalendarPickerVz* picker = Calendar()) picker->SetDateTime(WithHour(FDate, nh));
}

// Wraps within the hour without touching it: 10:59 goes up to 10:00, and 10:00 goes down to 10:59.
// The callers here pass 1 or -1.
void TTimeCalendarViewVz::IncrementMinute(int N) {
    if (N == 0) return;
    const int m = MinuteOf(FDate);
    const int nm = m + N >= 60 ? 0 : m + N < 0 ? 59 : m + (N > 0 ? 1 : -1);
    if (TDateTimeCalendarPickerVz* picker = Calendar()) picker->SetDateTime(WithMinute(FDate, nm));
}

void TTimeCalendarViewVz::IncrementSecond(int N) {
    if (N == 0) return;
    const int s = SecondOf(FDate);
    const int ns = s + N >= 60 ? 0 : s + N < 0 ? 59 : s + (N > 0 ? 1 : -1);
    if (TDateTimeCalendarPickerVz* picker = Calendar()) picker->SetDateTime(WithSecond(FDate, ns));
}

// The region actions share one coding: 0 steps down, 1 steps up, 2 opens the page for the unit.
// For the hours that page follows the 12- or 24-hour clock.
void TTimeCalendarViewVz::HoursRegionAction(int Action) {
    TDateTimeCalendarPickerVz* picker = Calendar();
    if (Action == 0) IncrementHour(-1);
    else if (Action == 1) IncrementHour(1);
    else if (Action == 2 && picker)
        picker->ShowCalendarView(AmPm12() ? static_cast<TCustomCalendarViewVz*>(picker->Hours12View())
                                          : picker->Hours24View(),
                                 true, true);
}

void TTimeCalendarViewVz::MinutesRegionAction(int Action) {
    TDateTimeCalendarPickerVz* picker = Calendar();
    if (Action == 0) IncrementMinute(-1);
    else if (Action == 1) IncrementMinute(1);
    else if (Action == 2 && picker) picker->ShowCalendarView(picker->MinutesView(), true, true);
}

void TTimeCalendarViewVz::SecondsRegionAction(int Action) {
    TDateTimeCalendarPickerVz* picker = Calendar();
    if (Action == 0) IncrementSecond(-1);
    else if (Action == 1) IncrementSecond(1);
    else if (Action == 2 && picker) picker->ShowCalendarView(picker->SecondsView(), true, true);
}

// OK has nothing to step, so the up and down actions are ignored here.
void TTimeCalendarViewVz::OkRegionAction(int Action) {
    if (Action == 2)
        if (TDateTimeCalendarPickerVz* picker = Calendar()) picker->DateTimeUnitChosen(7);
}

void TTimeCalendarViewVz::RunRegionAction(TTimeCalendarViewActiveRegionVz Region, int Action) {
    switch (Region) {
    case tcarHoursVz: HoursRegionAction(Action); break;
    case tcarMinutesVz: MinutesRegionAction(Action); break;
    case tcarSecondsVz: SecondsRegionAction(Action); break;
    case tcarOKButtonVz: OkRegionAction(Action); break;
    }
}

void TTimeCalendarViewVz::MoveActiveRegion(bool Forward) {
    if (FVisibleRegions.empty()) return;
    auto it = std::find(FVisibleRegions.begin(), FVisibleRegions.end(), FActiveRegion);
    int index = it == FVisibleRegions.end() ? 0 : int(it - FVisibleRegions.begin());
    const int n = int(FVisibleRegions.size());
    // Adding n - 1 is a step back that never goes negative: with four regions, back from 0 gives
    // 3. Both ends therefore join, and a region not found in the list counts as the first.
    index = (index + (Forward ? 1 : n - 1)) % n;
    FActiveRegion = FVisibleRegions[index];
    Invalidate();
}

void TTimeCalendarViewVz::ResetRegion() {
    FActiveRegion = tcarHoursVz;
    Invalidate();
}

// Remembers the held arrow for the repeat; the caller has already made the first step. The 400 ms
// wait is set again if a former repeat left the interval at 100.
void TTimeCalendarViewVz::StartButtonRepeat(const TGridCoord& Cell, TTimeCalendarViewPressedButtonTypeVz ButtonType) {
    FPressedCell = Cell;
    FPressedButtonType = ButtonType;
    if (!FTimer->Enabled() || FTimer->Interval() != 400) {
        FTimer->SetInterval(400);
        FTimer->SetEnabled(true);
    }
}

void TTimeCalendarViewVz::RunPressedButton() {
    switch (FPressedButtonType) {
    case tcpbtHoursUpVz: IncrementHour(1); break;
    case tcpbtHoursDownVz: IncrementHour(-1); break;
    case tcpbtMinutesUpVz: IncrementMinute(1); break;
    case tcpbtMinutesDownVz: IncrementMinute(-1); break;
    case tcpbtSecondsUpVz: IncrementSecond(1); break;
    case tcpbtSecondsDownVz: IncrementSecond(-1); break;
    }
}

void TTimeCalendarViewVz::RepeatTimer(TObject*) {
    // A page that went out of sight with its arrow held repeats no more.
    if (!Showing()) {
        FTimer->SetEnabled(false);
        return;
    }
    // The first tick comes after 400 ms and makes a step too; from then on the ticks follow at 100
    // ms.
    if (FTimer->Interval() == 400) FTimer->SetInterval(100);
    // With the pointer off the pressed arrow the steps pause, but the timer runs on, so they
    // resume when the pointer comes back.
    if (HotTrackCell() == FPressedCell) RunPressedButton();
}

void TTimeCalendarViewVz::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
    // A release on OK chooses the value, and the handler told of it may free the picker.
    const TWeakRef<TTimeCalendarViewVz> self(this);
    TCustomCalendarViewVz::MouseUp(Button, Shift, X, Y);
    if (self) FTimer->SetEnabled(false);
}

void TTimeCalendarViewVz::CellMouseDown(const TGridCoord& Cell, TMouseButton Button, TShiftState Shift,
                                        const TPoint& InCellPos, const TPoint& MousePos) {
    TCustomCalendarViewVz::CellMouseDown(Cell, Button, Shift, InCellPos, MousePos);
    // Row 1 holds the up arrows and row 3 the down arrows. Values and OK wait for the click in
    // CellMouseClick.
    if (Button != mbLeft || Cell.X < 0 || Cell.X >= int(FColTypes.size()) || (Cell.Y != 1 && Cell.Y != 3)) return;
    const bool up = Cell.Y == 1;
    switch (FColTypes[Cell.X]) {
    case tcvctHourVz:
        IncrementHour(up ? 1 : -1);
        StartButtonRepeat(Cell, up ? tcpbtHoursUpVz : tcpbtHoursDownVz);
        // The region follows the mouse, so the arrow keys go on with the same unit afterwards.
        FActiveRegion = tcarHoursVz;
        break;
    case tcvctMinuteVz:
        IncrementMinute(up ? 1 : -1);
        StartButtonRepeat(Cell, up ? tcpbtMinutesUpVz : tcpbtMinutesDownVz);
        FActiveRegion = tcarMinutesVz;
        break;
    case tcvctSecondVz:
        IncrementSecond(up ? 1 : -1);
        StartButtonRepeat(Cell, up ? tcpbtSecondsUpVz : tcpbtSecondsDownVz);
        FActiveRegion = tcarSecondsVz;
        break;
    default: break;
    }
    Invalidate();
}

void TTimeCalendarViewVz::CellMouseClick(const TGridCoord& Cell, TMouseButton Button, TShiftState Shift,
                                         const TPoint& InCellPos, const TPoint& MousePos) {
    TCustomCalendarViewVz::CellMouseClick(Cell, Button, Shift, InCellPos, MousePos);
    TDateTimeCalendarPickerVz* picker = Calendar();
    if (!picker) return;
    if (Button == mbRight) {
        const auto& list = picker->CalendarViewList();
        // A right click goes back to the days, provided the picker has that page among its views;
        // if not, the page stays.
        if (std::find(list.begin(), list.end(), picker->DaysView()) != list.end())
            picker->ShowCalendarView(picker->DaysView(), false, true);
        return;
    }
    if (Button != mbLeft || Cell.X < 0 || Cell.X >= int(FColTypes.size())) return;
    if (Cell.X == FOkButtonCol && Cell.Y == 5) {
        // The choice may end this page's life, so the method returns without touching a member
        // again.
        OkRegionAction(2);
        return;
    }
    // The arrow rows have already stepped on the press, so a click there must not act a second
    // time. In the value row the AM/PM and colon cells do nothing.
    if (Cell.Y != 2) return;
    switch (FColTypes[Cell.X]) {
    case tcvctHourVz: HoursRegionAction(2); break;
    case tcvctMinuteVz: MinutesRegionAction(2); break;
    case tcvctSecondVz: SecondsRegionAction(2); break;
    default: break;
    }
}

void TTimeCalendarViewVz::KeyDown(Word& Key, TShiftState Shift) {
    // Enter on OK chooses the value, and the handler told of it may free the picker.
    const TWeakRef<TTimeCalendarViewVz> self(this);
    const bool ctrl = Shift.Contains(ssCtrl);
    switch (Key) {
    case VK_RETURN:
        // Ctrl+Enter goes back a view. Plain Enter acts on the active region: it opens the page
        // for a unit, or chooses the value on OK.
        if (ctrl) ShowNextView(false, true);
        else RunRegionAction(FActiveRegion, 2);
        Key = 0;
        break;
    // Up raises the value with action 1 and Down lowers it with action 0; on OK both do nothing,
    // yet the key still counts as used.
    case VK_UP: RunRegionAction(FActiveRegion, 1); Key = 0; break;
    case VK_DOWN: RunRegionAction(FActiveRegion, 0); Key = 0; break;
    case VK_LEFT: MoveActiveRegion(false); Key = 0; break;
    case VK_RIGHT: MoveActiveRegion(true); Key = 0; break;
    default: break;
    }
    if (self) TCustomCalendarViewVz::KeyDown(Key, Shift);
}

// Steps the unit whose column is under the pointer, whatever the row, and leaves the active region
// as it is. MousePos is in screen coordinates. The result is true even over a blank or outside the
// cells, where nothing changes.
bool TTimeCalendarViewVz::MouseWheelAt(const TPoint& MousePos, bool Up) {
    const TPoint p = ScreenToClient(MousePos);
    const TGridCoord cell = MouseCoord(p.X, p.Y);
    if (cell.X < 0 || cell.X >= int(FColTypes.size()) || cell.Y < 0) return true;
    switch (FColTypes[cell.X]) {
    case tcvctHourVz: IncrementHour(Up ? 1 : -1); break;
    case tcvctMinuteVz: IncrementMinute(Up ? 1 : -1); break;
    case tcvctSecondVz: IncrementSecond(Up ? 1 : -1); break;
    default: break;
    }
    return true;
}

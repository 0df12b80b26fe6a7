/*
 * Draws the four zoom levels of the picker's calendar (decades, years, months, days) as grids
 * whose cells are all computed from one date, FDate. The base class handles mouse, keys, wheel and
 * colours; each view supplies the arithmetic between cells and dates, the size of its steps and
 * its period. Input does not write FDate directly: a view works out a new date and hands it to the
 * owning picker, while SetDateTime is how a view receives one. Without a picker as owner a view
 * still paints, but input changes no date.
 */
#include "grid/editors/calendarviewsvz.h"

#include "grid/base/graphutilsvz.h"
#include "grid/base/toolsvz.h"
#include "grid/base/vizevmanagervz.h"
#include "grid/core/coretoolsvz.h"
#include "grid/editors/datetimepickervz.h"
#include "grid/editors/pickerstylevz.h"
#include "platform/gui/canvas.h"
#include "platform/rtl/dateutils.h"
#include "platform/rtl/formatsettings.h"
#include "platform/rtl/rtlmath.h"
#include "platform/rtl/sysutils.h"

#include <algorithm>
#include <cstdlib>

// Splits a length into whole pixels with nothing left over: the first Total % Count parts get one
// more. 233 over 7 gives 34, 34 and five times 33. A negative total counts as 0, and a count of 0
// or less gives an empty list.
std::vector<int> ShareLengthVz(int Total, int Count) {
    std::vector<int> result(std::max(Count, 0), 0);
    if (Count <= 0) return result;
    Total = std::max(Total, 0);
    for (int i = 0; i < Count; ++i) result[i] = Total / Count + (i < Total % Count ? 1 : 0);
    return result;
}

namespace {

// Adds months to the date part keeping the time; a date out of 1..9999 leaves the value as it was.
TDateTime AddMonthsKeepingTime(TDateTime Value, int Months) {
    Word y, m, d;
    DecodeDate(Value, y, m, d);
    // Counts months from year 0 so that the year carries by itself. 31 January 2023 plus 1 gives
    // 2023 * 12 + 0 + 1 = 24277, which is year 2023, month index 1, so February; the day is then
    // clamped from 31 to 28.
    int total = y * 12 + (m - 1) + Months;
    const int ny = total / 12, nm = total % 12 + 1;
    // A total below 12 lies before year 1. The check has to come before the casts to Word below,
    // which would wrap a negative year.
    if (total < 12 || ny > 9999) return Value;
    const int nd = std::min<int>(d, DaysInAMonth(Word(ny), Word(nm)));
    TDateTime result = 0;
    if (!TryEncodeDate(Word(ny), Word(nm), Word(nd), result)) return Value;
    ReplaceTimePartVz(result, Value);
    return result;
}

TDateTime AddDaysChecked(TDateTime Value, int Days) {
    // A step over either end of the date range is dropped as a whole, so the date stays put.
    const TDateTime result = IncDay(Value, Days);
    return (result < MinDateTime || result > MaxDateTime) ? Value : result;
}

// The same month, day and time in another year; the day is clamped to the month's length
// (29 February in a common year becomes the 28th).
bool DateWithYear(TDateTime Value, int Year, TDateTime& Result) {
    if (Year < 1 || Year > 9999) return false;
    Word y, m, d;
    DecodeDate(Value, y, m, d);
    const Word nd = std::min<Word>(d, DaysInAMonth(Word(Year), m));
    if (!TryEncodeDate(Word(Year), m, nd, Result)) return false;
    ReplaceTimePartVz(Result, Value);
    return true;
}

// Rounds towards minus infinity, where plain division rounds towards zero. In the first century
// the first decade cell starts at -10: plain division by 100 gives 0, the same century as year 50,
// while this gives -1 and so marks the cell as outside.
int FloorDiv(int A, int B) { return A >= 0 ? A / B : -((-A + B - 1) / B); }

} // namespace

// ---- paint buffer ------------------------------------------------------------------------------

void TCustomCalendarViewPaintBufferVz::Assign(TPersistent* Source) {
    // Takes over the colours from a buffer of this kind; another source goes to the inherited
    // Assign. A colour added to the class needs its line here, or the views will not get the
    // picker's value.
    auto* s = dynamic_cast<TCustomCalendarViewPaintBufferVz*>(Source);
    if (!s) return TPersistent::Assign(Source);
    HolidayFontColor = s->HolidayFontColor;
    HolidayOutsidePeriodFontColor = s->HolidayOutsidePeriodFontColor;
    HolidaySelectedFontColor = s->HolidaySelectedFontColor;
    HotTrackCellBrushColor = s->HotTrackCellBrushColor;
    HotTrackCellFontColor = s->HotTrackCellFontColor;
    InsideHorzFrameColor = s->InsideHorzFrameColor;
    InsideVertFrameColor = s->InsideVertFrameColor;
    NormalCellBrushColor = s->NormalCellBrushColor;
    NormalCellFontColor = s->NormalCellFontColor;
    OutsidePeriodCellFontColor = s->OutsidePeriodCellFontColor;
    SelectedCellBrushColor = s->SelectedCellBrushColor;
    SelectedCellFontColor = s->SelectedCellFontColor;
    TodayCellFrameColor = s->TodayCellFrameColor;
}

// ---- the view base -----------------------------------------------------------------------------

TCustomCalendarViewVz::TCustomCalendarViewVz(TComponent* AOwner)
    : TCustomGridVz(AOwner), FPaintBuffer(NewOwned<TCustomCalendarViewPaintBufferVz>()) {
    FDate = Now();
}

TCustomCalendarViewVz::~TCustomCalendarViewVz() = default;

void TCustomCalendarViewVz::AfterConstruction() {
    TCustomGridVz::AfterConstruction();
    SetOptions(TGridOptionsVz{goDrawFocusSelectedVz});
    SetParentFont(true);
    SetBorderStyle(bsNone);
    HorzScrollBar()->SetVisibleMode(sbNeverShowVz);
    VertScrollBar()->SetVisibleMode(sbNeverShowVz);
    // Sizes can be shared out only once the column and row counts stand. Resize calls arriving
    // before then are held off by FShapeReady, and the call below makes up for them.
    InitShape();
    FShapeReady = true;
    UpdateCellSizes();
}

void TCustomCalendarViewVz::InitShape(int Cols, int Rows, int FixedCols, int FixedRows) {
    // The fixed cells are part of the counts: they are set first, and the counts then add only
    // what they lack.
    SetFixedColCount(FixedCols);
    SetFixedRowCount(FixedRows);
    SetColCount(Cols);
    SetRowCount(Rows);
}

TDateTimeCalendarPickerVz* TCustomCalendarViewVz::Calendar() const {
    // Null when something other than a picker owns the view, so callers have to check the result.
    return dynamic_cast<TDateTimeCalendarPickerVz*>(Owner());
}

void TCustomCalendarViewVz::SetDateTime(TDateTime Value) {
    if (FDate == Value) return;
    FDate = Value;
    DateTimeChanged();
}

void TCustomCalendarViewVz::DateTimeChanged() { Invalidate(); }

bool TCustomCalendarViewVz::ShowNextView(bool Forward, bool Animated) {
    TDateTimeCalendarPickerVz* picker = Calendar();
    if (!picker) return false;
    const auto& list = picker->CalendarViewList();
    auto it = std::find(list.begin(), list.end(), this);
    if (it == list.end()) return false;
    const auto index = it - list.begin() + (Forward ? 1 : -1);
    // False at either end of the picker's list. Going forward, the callers take that as there
    // being no finer view left and treat the date as chosen.
    if (index < 0 || index >= Integer(list.size())) return false;
    picker->ShowCalendarView(list[index], Forward, Animated);
    return true;
}

void TCustomCalendarViewVz::UpdateCellSizes() {
    const std::vector<int> cols = ShareLengthVz(ClientWidth(), ColCount());
    const std::vector<int> rows = ShareLengthVz(ClientHeight(), RowCount());
    for (int i = 0; i < int(cols.size()); ++i) SetColWidths(i, cols[i]);
    for (int i = 0; i < int(rows.size()); ++i) SetRowHeights(i, rows[i]);
}

void TCustomCalendarViewVz::Resize() {
    TCustomGridVz::Resize();
    if (FShapeReady) UpdateCellSizes();
}

void TCustomCalendarViewVz::UpdatePaintBuffer() {
    if (TDateTimeCalendarPickerVz* picker = Calendar()) {
        // The picker refreshes its own colours first, and this view then copies them. Doing so on
        // each paint picks up a changed style without any notice.
        picker->UpdatePaintBuffer();
        FPaintBuffer->Assign(picker->PaintBuffer());
    }
}

void TCustomCalendarViewVz::Paint() {
    UpdatePaintBuffer();
    TCustomGridVz::Paint();
}

void TCustomCalendarViewVz::SetCellCanvasColors(bool HotTrack, bool Selected) {
    const TCustomCalendarViewPaintBufferVz& b = *FPaintBuffer;
    Canvas()->Brush()->SetStyle(bsSolid);
    // Selection wins over the hot look when a cell has both.
    if (Selected) {
        Canvas()->Brush()->SetColor(b.SelectedCellBrushColor);
        Canvas()->Font()->SetColor(b.SelectedCellFontColor);
    } else if (HotTrack) {
        Canvas()->Brush()->SetColor(b.HotTrackCellBrushColor);
        Canvas()->Font()->SetColor(b.HotTrackCellFontColor);
    } else {
        Canvas()->Brush()->SetColor(b.NormalCellBrushColor);
        Canvas()->Font()->SetColor(b.NormalCellFontColor);
    }
}

void TCustomCalendarViewVz::DoDateTimeSelected() {
    if (TDateTimeCalendarPickerVz* picker = Calendar()) picker->DateTimeUnitChosen(7);
}

String TCustomCalendarViewVz::GetDateInfoText() { return QStringLiteral("TCustomCalendarViewVz.GetDateInfoText"); }

bool TCustomCalendarViewVz::TryDateFromCell(const TGridCoord&, TDateTime& ADateTime) {
    // The base has no mapping from cells to dates: it reports failure and still leaves a valid
    // date in the output.
    ADateTime = FDate;
    return false;
}

// The pointer's place is not known until it reports itself: its first report only sets the place.
void TCustomCalendarViewVz::UpdateMousePos() { FMousePos = TPoint(-2, -2); }

void TCustomCalendarViewVz::CellMouseClick(const TGridCoord& Cell, TMouseButton Button, TShiftState Shift,
                                           const TPoint& InCellPos, const TPoint& MousePos) {
    TCustomGridVz::CellMouseClick(Cell, Button, Shift, InCellPos, MousePos);
    if (!FSelectNextViewOnClick) return;
    // The date itself was already set on the press, in CellMouseDown; the click only moves to the
    // next view or ends the choice. Fixed cells, such as the day names and week numbers, do
    // neither. The right button goes back one view.
    if (Button == mbLeft && Cell.X >= FixedColCount() && Cell.Y >= FixedRowCount()) {
        if (!ShowNextView(true, true)) DoDateTimeSelected();
    } else if (Button == mbRight) {
        ShowNextView(false, true);
    }
}

void TCustomCalendarViewVz::CellMouseDown(const TGridCoord& Cell, TMouseButton Button, TShiftState Shift,
                                          const TPoint& InCellPos, const TPoint& MousePos) {
    TCustomGridVz::CellMouseDown(Cell, Button, Shift, InCellPos, MousePos);
    TDateTime d;
    // Cells without a valid date fail the test, so pressing them leaves the picker's date alone.
    if (Button == mbLeft && TryDateFromCell(Cell, d))
        if (TDateTimeCalendarPickerVz* picker = Calendar()) picker->SetDateTime(d);
}

void TCustomCalendarViewVz::KeyDown(Word& Key, TShiftState Shift) {
    TDateTimeCalendarPickerVz* picker = Calendar();
    const bool ctrl = Shift.Contains(ssCtrl);
    // The grid's own key handling is not called: the arrows move the date, not a grid cursor.
    // Ctrl+Enter goes back a view, while plain Enter goes forward or, in the last view, chooses
    // the date.
    switch (Key) {
    case VK_RETURN:
        if (ctrl) {
            if (ShowNextView(false, true)) Key = 0;
        } else if (!ShowNextView(true, true)) {
            DoDateTimeSelected();
            Key = 0;
        }
        break;
    case VK_PRIOR:
        if (picker) picker->PriorPeriod(true);
        Key = 0;
        break;
    case VK_NEXT:
        if (picker) picker->NextPeriod(true);
        Key = 0;
        break;
    case VK_LEFT: StepCell(false); Key = 0; break;
    case VK_RIGHT: StepCell(true); Key = 0; break;
    case VK_UP: StepRow(false); Key = 0; break;
    case VK_DOWN: StepRow(true); Key = 0; break;
    default: break;
    }
}

bool TCustomCalendarViewVz::DoMouseWheel(TShiftState Shift, int WheelDelta, TPoint MousePos) {
    if (TCustomGridVz::DoMouseWheel(Shift, WheelDelta, MousePos)) return true;
    TDateTimeCalendarPickerVz* picker = Calendar();
    if (!picker) return false;
    // The grid took the turn only once it made a notch: a fast turn may have made several.
    const int notches = std::max(std::abs(WheelDelta) / 120, 1);
    // A turn of 360 makes three notches. The last argument is true for the final one only, so the
    // picker can tell where the turn ends.
    for (int i = 0; i < notches; ++i) picker->MouseWheelNotch(Shift, WheelDelta < 0, i == notches - 1);
    return true;
}

void TCustomCalendarViewVz::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
    if (TDateTimeCalendarPickerVz* picker = Calendar()) picker->SetInputMethod(iimMouseVz);
    TCustomGridVz::MouseDown(Button, Shift, X, Y);
}

void TCustomCalendarViewVz::MouseMove(TShiftState Shift, int X, int Y) {
    if (FMousePos == TPoint(-2, -2)) FMousePos = TPoint(X, Y);
    // A repeated report of the same place is no movement. Only a real move makes the mouse the
    // input method again, so a pointer at rest does not light up a cell while the user works with
    // the keys.
    if (FMousePos != TPoint(X, Y)) {
        FMousePos = TPoint(X, Y);
        if (TDateTimeCalendarPickerVz* picker = Calendar()) picker->SetInputMethod(iimMouseVz);
    }
    TCustomGridVz::MouseMove(Shift, X, Y);
}

bool TCustomCalendarViewVz::MouseHot(TGridDrawState State) {
    TDateTimeCalendarPickerVz* picker = Calendar();
    // Hot tracking alone is not enough: the last input must also have come from the mouse.
    return State.Contains(gdHotTrack) && picker && picker->InputMethod() == iimMouseVz;
}

void TCustomCalendarViewVz::MoveDateTime(TDateTime Value) {
    if (TDateTimeCalendarPickerVz* picker = Calendar()) picker->SetDateTimeAnimated(Value);
}

void TCustomCalendarViewVz::DrawCellData(int, int, TGridDrawState, TRect ARect) {
    Canvas()->Brush()->SetColor(FPaintBuffer->NormalCellBrushColor);
    Canvas()->FillRect(ARect);
}

void TCustomCalendarViewVz::DrawDateCell(TRect ARect, TGridDrawState State, const String& Text, bool Selected,
                                         bool Outside, bool Today, TColor OutsideColor, TColor InsideColor) {
    // Set before the colours, since assigning the font replaces the canvas font's colour along
    // with the rest.
    Canvas()->SetFont(Font());
    const bool hot = MouseHot(State);
    SetCellCanvasColors(hot, Selected);
    int bits = 0;
    if (Selected) bits |= cvcsSelectedVz;
    if (hot) bits |= cvcsHotVz;
    if (Today) bits |= cvcsTodayVz;
    GetDateTimeCalendarPickerDrawStyleVz()->DrawCalendarViewCellBackgraund(this, Canvas(), bits, ARect);
    // Applied after the style has drawn the background, and over the colour picked above. The
    // outside colour goes first; clNone means that the colour stays as it is.
    if (Outside) Canvas()->Font()->SetColor(OutsideColor);
    else if (InsideColor != clNone) Canvas()->Font()->SetColor(InsideColor);
    // A line break in the text, as the decade cells have, switches both flags that depend on it.
    WriteCellTextVz(Canvas(), ARect, false, 0, 0, Text, taCenter, tlCenter, Text.contains(u'\n'), false, 0, 0,
                    false, !Text.contains(u'\n'));
}

// ---- decades -----------------------------------------------------------------------------------

TDecadesCalendarViewVz::TDecadesCalendarViewVz(TComponent* AOwner) : TCustomCalendarViewVz(AOwner) {}

int TDecadesCalendarViewVz::CellStart(int ACol, int ARow) {
    // The grid starts one decade before the century, with four decades to a row. For 2024 cell
    // (0,0) is 1990, (1,0) is 2000 and (0,1) is 2030.
    return (YearOf(FDate) / 100) * 100 + ARow * 40 + ACol * 10 - 10;
}

String TDecadesCalendarViewVz::CellText(int ACol, int ARow) {
    const int start = CellStart(ACol, ARow);
    return QStringLiteral("%1-\r\n%2  ").arg(start).arg(start + 9);
}

bool TDecadesCalendarViewVz::CellOutsidePeriod(int ACol, int ARow) {
    return FloorDiv(CellStart(ACol, ARow), 100) != YearOf(FDate) / 100;
}

TGridCoord TDecadesCalendarViewVz::SelectedCell() {
    // The inverse of CellStart; the +1 skips the leading cell of the previous century. 2024 gives
    // 24 / 10 + 1 = 3, so column 3 of row 0, which starts at 2020.
    const int index = (YearOf(FDate) % 100) / 10 + 1;
    return TGridCoord{index % 4, index / 4};
}

void TDecadesCalendarViewVz::DrawCellData(int ACol, int ARow, TGridDrawState State, TRect ARect) {
    const int start = CellStart(ACol, ARow), y = YearOf(FDate);
    DrawDateCell(ARect, State, CellText(ACol, ARow), start <= y && y <= start + 9, CellOutsidePeriod(ACol, ARow),
                 false, FPaintBuffer->OutsidePeriodCellFontColor, clNone);
}

bool TDecadesCalendarViewVz::TryDateFromCell(const TGridCoord& Cell, TDateTime& ADateTime) {
    const int y = YearOf(FDate);
    ADateTime = FDate;
    // Keeps the last digit of the year: from 2024 the cell starting at 2040 leads to 2044.
    // DateWithYear refuses years outside 1 to 9999, and ADateTime then keeps FDate from the line
    // above.
    return DateWithYear(FDate, (y / 100) * 100 + Cell.Y * 40 + Cell.X * 10 + y % 10 - 10, ADateTime);
}

String TDecadesCalendarViewVz::GetDateInfoText() {
    const int c = (YearOf(FDate) / 100) * 100;
    return QStringLiteral("%1-%2").arg(c).arg(c + 99);
}

bool TDecadesCalendarViewVz::DateInViewRange(TDateTime ADateTime) {
    const int c = (YearOf(FDate) / 100) * 100, y = YearOf(ADateTime);
    return c <= y && y < c + 100;
}

TDateTime TDecadesCalendarViewVz::GetNextPeriodDate(bool MoveForward, TDateTime ADateTime) {
    // 1200 months are the one century the view shows.
    return AddMonthsKeepingTime(ADateTime, MoveForward ? 1200 : -1200);
}

// Neighbouring cells are 120 months apart, a decade; a row of four is 480 months. Near the ends of
// the range a step is refused rather than shortened.
void TDecadesCalendarViewVz::StepCell(bool Forward) { MoveDateTime(AddMonthsKeepingTime(FDate, Forward ? 120 : -120)); }
void TDecadesCalendarViewVz::StepRow(bool Forward) { MoveDateTime(AddMonthsKeepingTime(FDate, Forward ? 480 : -480)); }

// ---- years -------------------------------------------------------------------------------------

TYearsCalendarViewVz::TYearsCalendarViewVz(TComponent* AOwner) : TCustomCalendarViewVz(AOwner) {}

// Begins with the last year of the previous decade, four years to a row. For 2024 cell (0,0) is
// 2019 and (1,1) is 1 + 4 + 2020 - 1 = 2024.
int TYearsCalendarViewVz::CellYear(int ACol, int ARow) { return ACol + ARow * 4 + (YearOf(FDate) / 10) * 10 - 1; }

String TYearsCalendarViewVz::CellText(int ACol, int ARow) { return IntToStr(CellYear(ACol, ARow)); }

bool TYearsCalendarViewVz::CellOutsidePeriod(int ACol, int ARow) {
    // FloorDiv matters in the first decade, where the leading cell is year -1 and plain division
    // would place it in the same decade.
    return FloorDiv(CellYear(ACol, ARow), 10) != YearOf(FDate) / 10;
}

TGridCoord TYearsCalendarViewVz::SelectedCell() {
    // The inverse of CellYear: 2024 gives 4 + 1 = 5, so column 1 of row 1.
    const int index = YearOf(FDate) % 10 + 1;
    return TGridCoord{index % 4, index / 4};
}

void TYearsCalendarViewVz::DrawCellData(int ACol, int ARow, TGridDrawState State, TRect ARect) {
    DrawDateCell(ARect, State, CellText(ACol, ARow), CellYear(ACol, ARow) == YearOf(FDate),
                 CellOutsidePeriod(ACol, ARow), false, FPaintBuffer->OutsidePeriodCellFontColor, clNone);
}

bool TYearsCalendarViewVz::TryDateFromCell(const TGridCoord& Cell, TDateTime& ADateTime) {
    ADateTime = FDate;
    // The same arithmetic as CellYear, so a press lands on the year the cell shows. The cells
    // before year 1 are refused by DateWithYear.
    return DateWithYear(FDate, 4 * Cell.Y + (YearOf(FDate) / 10) * 10 + Cell.X - 1, ADateTime);
}

String TYearsCalendarViewVz::GetDateInfoText() {
    const int d = (YearOf(FDate) / 10) * 10;
    return QStringLiteral("%1-%2").arg(d).arg(d + 9);
}

bool TYearsCalendarViewVz::DateInViewRange(TDateTime ADateTime) {
    return YearOf(ADateTime) / 10 == YearOf(FDate) / 10;
}

TDateTime TYearsCalendarViewVz::GetNextPeriodDate(bool MoveForward, TDateTime ADateTime) {
    return AddMonthsKeepingTime(ADateTime, MoveForward ? 120 : -120);
}

// Cells are 12 months apart and rows 48, four years. Stepping from 29 February into a common year
// gives the 28th.
void TYearsCalendarViewVz::StepCell(bool Forward) { MoveDateTime(AddMonthsKeepingTime(FDate, Forward ? 12 : -12)); }
void TYearsCalendarViewVz::StepRow(bool Forward) { MoveDateTime(AddMonthsKeepingTime(FDate, Forward ? 48 : -48)); }

// ---- months ------------------------------------------------------------------------------------

TMonthsCalendarViewVz::TMonthsCalendarViewVz(TComponent* AOwner) : TCustomCalendarViewVz(AOwner) {}

String TMonthsCalendarViewVz::CellText(int ACol, int ARow) {
    // The name list counts from 0, so January is cell (0,0) and May, index 4, is cell (0,1).
    return FormatSettings.ShortMonthNames[ACol + ARow * 4];
}

TGridCoord TMonthsCalendarViewVz::SelectedCell() {
    const int index = MonthOf(FDate) - 1;
    return TGridCoord{index % 4, index / 4};
}

void TMonthsCalendarViewVz::DrawCellData(int ACol, int ARow, TGridDrawState State, TRect ARect) {
    DrawDateCell(ARect, State, CellText(ACol, ARow), ACol + ARow * 4 + 1 == MonthOf(FDate), false, false,
                 FPaintBuffer->OutsidePeriodCellFontColor, clNone);
}

bool TMonthsCalendarViewVz::TryDateFromCell(const TGridCoord& Cell, TDateTime& ADateTime) {
    Word y, m, d;
    DecodeDate(FDate, y, m, d);
    const Word month = Word(Cell.X + Cell.Y * 4 + 1);
    ADateTime = FDate;
    // A negative cell gives 0 or wraps to a large Word, and both fail this test.
    if (month < 1 || month > 12) return false;
    TDateTime result;
    // The day is clamped to the new month: from 31 March a press on April gives 30 April.
    if (!TryEncodeDate(y, month, std::min<Word>(d, DaysInAMonth(y, month)), result)) return false;
    ReplaceTimePartVz(result, FDate);
    ADateTime = result;
    return true;
}

String TMonthsCalendarViewVz::GetDateInfoText() { return IntToStr(YearOf(FDate)); }

bool TMonthsCalendarViewVz::DateInViewRange(TDateTime ADateTime) { return YearOf(ADateTime) == YearOf(FDate); }

TDateTime TMonthsCalendarViewVz::GetNextPeriodDate(bool MoveForward, TDateTime ADateTime) {
    return AddMonthsKeepingTime(ADateTime, MoveForward ? 12 : -12);
}

// A row holds four months, so up and down move by four; the year carries over when needed.
void TMonthsCalendarViewVz::StepCell(bool Forward) { MoveDateTime(AddMonthsKeepingTime(FDate, Forward ? 1 : -1)); }
void TMonthsCalendarViewVz::StepRow(bool Forward) { MoveDateTime(AddMonthsKeepingTime(FDate, Forward ? 4 : -4)); }

// ---- days --------------------------------------------------------------------------------------

TDaysCalendarViewVz::TDaysCalendarViewVz(TComponent* AOwner) : TCustomCalendarViewVz(AOwner) {}

TDaysCalendarViewVz::~TDaysCalendarViewVz() {
    while (!FDatesInfoList.empty()) FDatesInfoList.pop_back();
}

void TDaysCalendarViewVz::AfterConstruction() {
    TCustomCalendarViewVz::AfterConstruction();
    // Six weeks of seven days, one record for each day cell. They have to exist before
    // DateTimeChanged below, which fills only what is in the list.
    for (int i = 0; i < 42; ++i) FDatesInfoList.emplace_back(CreateDayInfoItem());
    // Read before DateTimeChanged, because the first date shown depends on it.
    FFirstWeekDayNum = GetLocaleFirstDayOfWeekVz();
    DateTimeChanged();
}

TDaysCalendarViewDayInfoItem* TDaysCalendarViewVz::CreateDayInfoItem() {
    // The picker may supply its own kind of record, which its FillDayInfo then fills; without a
    // picker a plain one will do.
    if (TDateTimeCalendarPickerVz* picker = Calendar()) return picker->CreateDayInfoItem();
    return New<TDaysCalendarViewDayInfoItem>();
}

void TDaysCalendarViewVz::UpdateFirstWeekDay() {
    const int first = GetLocaleFirstDayOfWeekVz();
    if (first != FFirstWeekDayNum) {
        FFirstWeekDayNum = first;
        UpdateStartDate();
    }
    // Done even when the first weekday stayed the same, so that the holiday marks are read again.
    DateTimeChanged();
    Invalidate();
}

void TDaysCalendarViewVz::UpdateStartDate() {
    // FFirstWeekDayNum counts from Monday = 0, and StartOfTheWeek gives a Monday. For May 2024
    // that is 29 April; with weeks from Sunday (6) the start moves by 6 - 7 = -1 to 28 April.
    FStartDate = StartOfTheWeek(StartOfTheMonth(FDate));
    if (FFirstWeekDayNum != 0) FStartDate = IncDay(FStartDate, FFirstWeekDayNum - 7);
}

void TDaysCalendarViewVz::DateTimeChanged() {
    TCustomCalendarViewVz::DateTimeChanged();
    // Must come before the loop, which dates each record by its distance from FStartDate.
    UpdateStartDate();
    TDateTimeCalendarPickerVz* picker = Calendar();
    for (int i = 0; i < int(FDatesInfoList.size()); ++i) {
        if (picker) picker->FillDayInfo(FDatesInfoList[i].get(), IncDay(FStartDate, i));
        else FDatesInfoList[i]->IsHoliday = !GetWorkingTimeCalendarVz()->IsWorkday(IncDay(FStartDate, i));
    }
}

String TDaysCalendarViewVz::CellText(int ACol, int ARow) {
    if (ARow == 0) {
        if (ACol == 0) return String();
        // ShortDayNames begins with Sunday, while FFirstWeekDayNum begins with Monday, hence the
        // extra 1. With weeks from Monday column 1 gives 2, Monday; with weeks from Sunday it
        // gives 8, which wraps to 1, Sunday.
        int d = ACol + FFirstWeekDayNum + 1;
        if (d > 7) d -= 7;
        return FormatSettings.ShortDayNames[d - 1];
    }
    if (ACol == 0) {
        const TDateTime first = IncDay(FStartDate, (ARow - 1) * 7);
        // In December 9999, with weeks from Monday, the last row would begin on 3 January 10000,
        // so it gets no week number.
        return first > MaxDateTime ? String() : IntToStr(WeekOf(first));
    }
    return FormatDateTime(QStringLiteral("D"), IncDay(FStartDate, (ARow - 1) * 7 + (ACol - 1)));
}

bool TDaysCalendarViewVz::CellOutsidePeriod(int ACol, int ARow) {
    if (ACol < 1 || ARow < 1) return false;
    // Comparing month numbers is enough: 42 days cannot reach the same month of another year.
    return MonthOf(IncDay(FStartDate, (ARow - 1) * 7 + (ACol - 1))) != MonthOf(FDate);
}

TGridCoord TDaysCalendarViewVz::SelectedCell() {
    // Whole days from the first shown day. With weeks from Monday, 15 May 2024 is 16 days after 29
    // April: column 16 % 7 + 1 = 3, row 16 / 7 + 1 = 3. The added ones skip the week numbers and
    // the day names.
    const int index = int(DaysBetween(DateOf(FDate), DateOf(FStartDate)));
    if (index < 0 || index >= 42) return TGridCoord{-1, -1};
    return TGridCoord{index % 7 + 1, index / 7 + 1};
}

void TDaysCalendarViewVz::DrawCellData(int ACol, int ARow, TGridDrawState State, TRect ARect) {
    // Row 0 is tested first, so the corner cell goes to DrawDayNameCell, which leaves it blank.
    if (ARow == 0) DrawDayNameCell(ACol, ARow, State, ARect);
    else if (ACol == 0) DrawWeekNoCell(ACol, ARow, State, ARect);
    else DrawDayCell(ACol, ARow, State, ARect);
}

void TDaysCalendarViewVz::DrawDayCell(int ACol, int ARow, TGridDrawState State, TRect ARect) {
    const int index = (ARow - 1) * 7 + (ACol - 1);
    const TDateTime date = IncDay(FStartDate, index);
    const bool selected = IsSameDay(date, FDate);
    const bool outside = MonthOf(date) != MonthOf(FDate);
    const TCustomCalendarViewPaintBufferVz& b = *FPaintBuffer;
    TColor outsideColor = b.OutsidePeriodCellFontColor, insideColor = clNone;
    // With highlighting off, or for a day without a holiday mark, the ordinary colours from above
    // stay.
    if (GetViZevManager()->DateTimeCalendarPickerHighlightHolidays() && index >= 0 &&
        index < int(FDatesInfoList.size()) && FDatesInfoList[index]->IsHoliday) {
        outsideColor = b.HolidayOutsidePeriodFontColor;
        insideColor = selected ? b.HolidaySelectedFontColor : b.HolidayFontColor;
    }
    DrawDateCell(ARect, State, CellText(ACol, ARow), selected, outside && !selected, IsSameDay(date, Now()),
                 outsideColor, insideColor);
}

void TDaysCalendarViewVz::DrawDayNameCell(int ACol, int ARow, TGridDrawState, TRect ARect) {
    const TCustomCalendarViewPaintBufferVz& b = *FPaintBuffer;
    Canvas()->SetFont(Font());
    Canvas()->Brush()->SetStyle(bsSolid);
    Canvas()->Brush()->SetColor(b.NormalCellBrushColor);
    Canvas()->FillRect(ARect);
    // The corner gets its background but no text and no line, so the line under the names starts
    // at column 1.
    if (ACol == 0) return;
    Canvas()->Font()->SetColor(b.NormalCellFontColor);
    // Counts from Monday = 0, as FFirstWeekDayNum does: with weeks from Sunday column 1 gives 6.
    const int weekDay = (ACol - 1 + FFirstWeekDayNum) % 7;
    if (GetViZevManager()->DateTimeCalendarPickerHighlightHolidays() &&
        !GetViZevManager()->WeekWorkingDays().Contains(TWeekDayVz(weekDay)))
        Canvas()->Font()->SetColor(b.HolidayFontColor);
    WriteCellTextVz(Canvas(), ARect, false, 0, 0, CellText(ACol, ARow), taCenter, tlCenter, false, false, 0, 0,
                    false, true);
    int left = ARect.Left, right = ARect.Right;
    // Each cell draws its own piece of one line across the names. The first and last pieces are
    // cut by 15% of the cell's width, so the line stops short of the edges.
    if (ACol == 1) left += RoundToInt(ARect.Width() * 0.15);
    if (ACol == ColCount() - 1) right -= RoundToInt(ARect.Width() * 0.15);
    Canvas()->Pen()->SetColor(b.InsideHorzFrameColor);
    Canvas()->Pen()->SetStyle(psSolid);
    Canvas()->Pen()->SetWidth(1);
    Canvas()->MoveTo(left, ARect.Bottom - 1);
    Canvas()->LineTo(right, ARect.Bottom - 1);
}

void TDaysCalendarViewVz::DrawWeekNoCell(int ACol, int ARow, TGridDrawState, TRect ARect) {
    const TCustomCalendarViewPaintBufferVz& b = *FPaintBuffer;
    TDateTimeCalendarPickerVz* picker = Calendar();
    // The week number font is not among the things Assign copies, so it is read from the picker's
    // own buffer.
    Canvas()->SetFont(picker ? picker->PaintBuffer()->CalendarWeekNoFont() : Font());
    Canvas()->Brush()->SetStyle(bsSolid);
    Canvas()->Brush()->SetColor(b.NormalCellBrushColor);
    Canvas()->FillRect(ARect);
    Canvas()->Font()->SetColor(b.NormalCellFontColor);
    WriteCellTextVz(Canvas(), ARect, false, 0, 0, CellText(ACol, ARow), taCenter, tlCenter, false, false, 0, 0,
                    false, true);
    int top = ARect.Top, bottom = ARect.Bottom;
    // As under the day names, but upright: the pieces join into one line beside the week numbers,
    // cut by a quarter of a row at the top and bottom.
    if (ARow == 1) top += RoundToInt(ARect.Height() * 0.25);
    if (ARow == RowCount() - 1) bottom -= RoundToInt(ARect.Height() * 0.25);
    Canvas()->Pen()->SetColor(b.InsideVertFrameColor);
    Canvas()->Pen()->SetStyle(psSolid);
    Canvas()->Pen()->SetWidth(1);
    Canvas()->MoveTo(ARect.Right - 1, top);
    Canvas()->LineTo(ARect.Right - 1, bottom);
}

bool TDaysCalendarViewVz::TryDateFromCell(const TGridCoord& Cell, TDateTime& ADateTime) {
    ADateTime = FDate;
    if (Cell.X < 1 || Cell.Y < 1) return false;
    TDateTime d = IncDay(FStartDate, (Cell.Y - 1) * 7 + (Cell.X - 1));
    // The time goes in before the range check, so it is the final value that is tested. On failure
    // ADateTime keeps FDate.
    ReplaceTimePartVz(d, FDate);
    if (d < MinDateTime || d > MaxDateTime) return false;
    ADateTime = d;
    return true;
}

String TDaysCalendarViewVz::GetDateInfoText() { return FormatDateTime(QStringLiteral("MMMM YYYY"), FDate); }

bool TDaysCalendarViewVz::DateInViewRange(TDateTime ADateTime) {
    return YearOf(ADateTime) == YearOf(FDate) && MonthOf(ADateTime) == MonthOf(FDate);
}

TDateTime TDaysCalendarViewVz::GetNextPeriodDate(bool MoveForward, TDateTime ADateTime) {
    return AddMonthsKeepingTime(ADateTime, MoveForward ? 1 : -1);
}

// Days are added directly, so a step at the end of a month runs on into the next one instead of
// being clamped.
void TDaysCalendarViewVz::StepCell(bool Forward) { MoveDateTime(AddDaysChecked(FDate, Forward ? 1 : -1)); }
void TDaysCalendarViewVz::StepRow(bool Forward) { MoveDateTime(AddDaysChecked(FDate, Forward ? 7 : -7)); }

void TDaysCalendarViewVz::UpdateCellSizes() {
    UpdatePaintBuffer();
    TCanvas* c = GetScreenCanvasVz();
    c->SetFont(Font());
    // The week number column takes the width of three digits and the seven days share the rest.
    // The cap at the client width keeps that rest from going negative in a very narrow view.
    const int first = std::min(c->TextWidth(QStringLiteral("000")), ClientWidth());
    SetColWidths(0, first);
    const std::vector<int> cols = ShareLengthVz(ClientWidth() - first, 7);
    for (int i = 0; i < 7; ++i) SetColWidths(i + 1, cols[i]);
    const std::vector<int> rows = ShareLengthVz(ClientHeight(), RowCount());
    for (int i = 0; i < int(rows.size()); ++i) SetRowHeights(i, rows[i]);
}

void TDaysCalendarViewVz::GetRecommendedSize(int& AWidth, int& AHeight) {
    // Without a window handle both outputs are left untouched, so the caller must set them
    // beforehand.
    if (!HandleAllocated()) return;
    TCanvas* c = GetScreenCanvasVz();
    c->SetFont(Font());
    // Seven rows: the day names and six weeks.
    AHeight = c->TextHeight(QStringLiteral("Wg")) * 7;
    int w = c->TextWidth(QStringLiteral("0000"));
    for (const String& name : FormatSettings.ShortDayNames) w = std::max(w, c->TextWidth(name));
    // Eight equal columns, the week numbers included, each as wide as the widest text plus a space
    // on both sides. A widest text of 28 and a space of 3 give 8 * 34 = 272.
    AWidth = 8 * (w + 2 * c->TextWidth(QStringLiteral(" ")));
}

// Out of line: each class's vtable and typeinfo have their home in this library.
TDaysCalendarViewDayInfoItem::~TDaysCalendarViewDayInfoItem() = default;

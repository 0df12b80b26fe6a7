/*
 * Implements a calendar control that keeps one date-time value and shows it through one view at a
 * time, and the drop-down form that hosts it. The picker owns the value: a change is stored there
 * first and then passed to the current view, and a view that takes over gets the stored value as
 * it is shown. Wheel notches and header presses turn into period moves, zooms between views or a
 * choice. Moving the value and choosing it are separate: a choice goes from DateTimeUnitChosen(7)
 * through OnDateTimeSelected to the form, which closes with mrOk. Colours and fonts pass through
 * one paint buffer, which a control refreshes before it draws from it.
 */
#include "grid/editors/datetimepickervz.h"

#include "grid/base/graphutilsvz.h"
#include "grid/base/vizevmanagervz.h"
#include "grid/core/dynvarsvz.h"
#include "grid/core/uitextsvz.h"
#include "grid/editors/pickerstylevz.h"
#include "grid/editors/timeviewsvz.h"
#include "platform/gui/canvas.h"
#include "platform/gui/modalresults.h"
#include "platform/rtl/dateutils.h"
#include "platform/rtl/rtlmath.h"

#include <algorithm>
#include <cstdlib>

namespace {

// The pickers' drop-down class is the popup form unless the settings name another.
struct TDateTimeCalendarPickersUnitVz {
    // Runs during static initialization, so the class registry and the manager must already be
    // usable at that point. Both steps test first, so a class registered or chosen earlier stays
    // in place.
    TDateTimeCalendarPickersUnitVz() {
        if (!GetClass(u"TPopupDateTimeCalendarFormVz"_S)) RegisterClass(TPopupDateTimeCalendarFormVz::StaticClass());
        if (!GetViZevManager()->PopupDateTimePickerClass())
            GetViZevManager()->SetPopupDateTimePickerClass(TPopupDateTimeCalendarFormVz::StaticClass());
    }
} DateTimeCalendarPickersUnitVz;

// Takes its colours from the picker's paint buffer, so the caller runs UpdatePaintBuffer first.
// Themed matters just under the mouse: the period buttons and the date text get the styled hot
// cell there, the today line a flat fill.
void FillLabelBackground(TSpeedButtonVz* Button, TCanvas* Canvas, TDateTimeCalendarPickerVz* Picker, bool Themed) {
    const TRect r(0, 0, Button->Width(), Button->Height());
    Canvas->Brush()->SetStyle(bsSolid);
    if (Button->MouseInControl()) {
        Canvas->Brush()->SetColor(Picker->PaintBuffer()->HotTrackCellBrushColor);
        if (Themed)
            GetDateTimeCalendarPickerDrawStyleVz()->DrawCalendarViewCellBackgraund(nullptr, Canvas, cvcsHotVz, r);
        else Canvas->FillRect(r);
    } else {
        Canvas->Brush()->SetColor(Picker->PaintBuffer()->NormalCellBrushColor);
        Canvas->FillRect(r);
    }
}

// A value the calendar can show: a step or a period move that would leave the years 1 to 9999
// leaves the value as it was (outside them a value decodes to no date at all).
bool IsCalendarDate(TDateTime Value) { return YearOf(Value) != 0; }

} // namespace

// ---- paint buffer and header controls ----------------------------------------------------------

TDateTimePickCalendarPaintBufferVz::TDateTimePickCalendarPaintBufferVz() : FCalendarWeekNoFont(NewOwned<TFont>()) {}
TDateTimePickCalendarPaintBufferVz::~TDateTimePickCalendarPaintBufferVz() = default;

// The picker is found through the owner, not the parent. With an owner of another type the result
// is null and Paint draws nothing; the two labels follow the same rule.
TDateTimeCalendarPickerVz* TDateTimePickCalendarButtonVz::PickCalendar() const {
    return dynamic_cast<TDateTimeCalendarPickerVz*>(Owner());
}
TDateTimeCalendarPickerVz* TDateTimePickCalendarDateInfoLabelVz::PickCalendar() const {
    return dynamic_cast<TDateTimeCalendarPickerVz*>(Owner());
}
TDateTimeCalendarPickerVz* TDateTimePickCalendarTodayInfoLabelVz::PickCalendar() const {
    return dynamic_cast<TDateTimeCalendarPickerVz*>(Owner());
}

void TDateTimePickCalendarButtonVz::Paint() {
    TDateTimeCalendarPickerVz* picker = PickCalendar();
    if (!picker) return;
    picker->UpdatePaintBuffer();
    TCanvas* c = Canvas();
    FillLabelBackground(this, c, picker, true);
    // A solid arrow of four vertical lines (7, 5, 3, 1 pixels) in a 4 x 7 box.
    const int left = (Width() - 4) / 2, top = (Height() - 7) / 2;
    c->Pen()->SetColor(clWindowText);
    c->Pen()->SetStyle(psSolid);
    c->Pen()->SetWidth(1);
    // LineTo leaves out its end point, which gives the odd lengths. For the prior style, i = 0
    // draws 7 pixels at left + 3 and i = 3 draws 1 pixel at left, so the tip points left; the next
    // style mirrors the columns.
    for (int i = 0; i < 4; ++i) {
        const int x = FStyle == cmpsPriorPeriodVz ? left + 3 - i : left + i;
        c->MoveTo(x, top + i);
        c->LineTo(x, top + 7 - i);
    }
}

// The text is asked from the current view at paint time and not stored here, so whoever changes
// the value or the view has to invalidate this label, as SetDateTime and ShowCalendarView do.
void TDateTimePickCalendarDateInfoLabelVz::Paint() {
    TDateTimeCalendarPickerVz* picker = PickCalendar();
    if (!picker || !picker->CurrentCalendarView()) return;
    picker->UpdatePaintBuffer();
    TCanvas* c = Canvas();
    FillLabelBackground(this, c, picker, true);
    c->SetFont(picker->Font());
    c->Font()->SetColor(picker->PaintBuffer()->NormalCellFontColor);
    WriteCellTextVz(c, TRect(0, 0, Width(), Height()), false, 0, 0, picker->CurrentCalendarView()->GetDateInfoText(),
                    taCenter, tlCenter, false, false, 0, 0, false, true);
}

String TDateTimePickCalendarTodayInfoLabelVz::TodayText() const {
    return GetViZevLanguageConsts()->TodayVz() + QStringLiteral(": ") + DateToStr(Date()) + u' ';
}

void TDateTimePickCalendarTodayInfoLabelVz::Paint() {
    TDateTimeCalendarPickerVz* picker = PickCalendar();
    if (!picker) return;
    picker->UpdatePaintBuffer();
    TCanvas* c = Canvas();
    FillLabelBackground(this, c, picker, false);
    c->SetFont(picker->Font());
    c->Font()->SetColor(picker->PaintBuffer()->NormalCellFontColor);
    const String text = TodayText();
    const TRect r(0, 0, Width(), Height());
    WriteCellTextVz(c, r, false, 0, 0, text, taRightJustify, tlCenter, false, false, 0, 0, false, true);
    // The today frame, the size of a day cell, left of the text.
    TDaysCalendarViewVz* days = picker->DaysView();
    // Measured from the second column and row of the days view, with 20 and 16 used while the grid
    // has no second one. A row height of 17 gives a frame 16 high; the max keeps it at least 1.
    const int cellW = days->ColCount() > 1 ? days->ColWidths(1) : 20;
    const int cellH = std::max((days->RowCount() > 1 ? days->RowHeights(1) : 16) - 1, 1);
    // The text is right-aligned, so the frame is placed back from its left end. With a width of
    // 200, a text of 120 and a cell of 24, right is 75 and the frame spans 51 to 75.
    const int right = Width() - c->TextWidth(text) - 5;
    const int top = (Height() - cellH) / 2 + 1;
    const TRect frame(right - cellW, top, right, top + cellH);
    c->Brush()->SetColor(picker->PaintBuffer()->NormalCellBrushColor);
    c->Brush()->SetStyle(bsClear);
    // The states are combined as bits: under the mouse the cell is drawn as today and hot
    // together, not as one instead of the other.
    int state = cvcsTodayVz | (MouseInControl() ? cvcsHotVz : 0);
    TColor brush = MouseInControl() ? picker->PaintBuffer()->HotTrackCellBrushColor
                                    : picker->PaintBuffer()->NormalCellBrushColor;
    c->Brush()->SetStyle(bsSolid);
    c->Brush()->SetColor(brush);
    GetDateTimeCalendarPickerDrawStyleVz()->DrawCalendarViewCellBackgraund(nullptr, c, state, frame);
}

// ---- the picker --------------------------------------------------------------------------------

TDateTimeCalendarPickerVz::TDateTimeCalendarPickerVz(TComponent* AOwner)
    : TCustomControlVz(AOwner), FPaintBuffer(NewOwned<TDateTimePickCalendarPaintBufferVz>()) {
    FDateTime = Now();
}

TDateTimeCalendarPickerVz::~TDateTimeCalendarPickerVz() = default;

template <class T>
T* TDateTimeCalendarPickerVz::NewView() {
    // The picker becomes both owner and parent. The view is hidden before it gets its parent, so
    // the stacked views do not show up one after another while they are being made.
    T* view = New<T>(this);
    view->SetVisible(false);
    view->SetParent(this);
    return view;
}

// The order matters: UpdateCalendarViewList stores view pointers and touches the header controls,
// so all of them must exist by then. FTimeUnits is set directly because SetTimeUnits would also
// pick a start view, which the lines before have done by hand. The closing Resize lays out the
// finished set of children.
void TDateTimeCalendarPickerVz::AfterConstruction() {
    TCustomControlVz::AfterConstruction();
    RegisterCalendarPickerVz(this, true);
    SetTabStop(true);
    SetBounds(Left(), Top(), 250, 220);
    FPriorPeriodButton = New<TDateTimePickCalendarButtonVz>(this);
    FPriorPeriodButton->SetStyle(cmpsPriorPeriodVz);
    FNextPeriodButton = New<TDateTimePickCalendarButtonVz>(this);
    FNextPeriodButton->SetStyle(cmpsNextPeriodVz);
    for (TDateTimePickCalendarButtonVz* b : {FPriorPeriodButton, FNextPeriodButton}) {
        b->SetParent(this);
        b->SetFlat(true);
        b->OnDown = TButtonDownEventVz(this, &TDateTimeCalendarPickerVz::PeriodButtonDown);
    }
    FDateInfo = New<TDateTimePickCalendarDateInfoLabelVz>(this);
    FTodayInfo = New<TDateTimePickCalendarTodayInfoLabelVz>(this);
    for (TSpeedButtonVz* b : std::initializer_list<TSpeedButtonVz*>{FDateInfo, FTodayInfo}) {
        b->SetParent(this);
        b->SetFlat(true);
        b->OnDown = [this](TObject* Sender, bool, bool&, bool& Handled) {
            InfoLabelDown(Sender);
            Handled = true;
        };
    }
    FDecadesView = NewView<TDecadesCalendarViewVz>();
    FYearsView = NewView<TYearsCalendarViewVz>();
    FMonthsView = NewView<TMonthsCalendarViewVz>();
    FDaysView = NewView<TDaysCalendarViewVz>();
    FHours24View = NewView<THours24CalendarViewVz>();
    FHours12View = NewView<THours12CalendarViewVz>();
    FMinutesView = NewView<TMinutesCalendarViewVz>();
    FSecondsView = NewView<TSecondsCalendarViewVz>();
    FTimeView = NewView<TTimeCalendarViewVz>();
    FCurrentCalendarView = FDaysView;
    FDaysView->SetDateTime(FDateTime);
    FDaysView->SetVisible(true);
    FImageTrans = New<TImageTransformatorVz>(this);
    FImageTrans->SetVisible(false);
    FImageTrans->SetParent(this);
    FTimeUnits = TCalendarDateTimeUnitsVz{cdtuYearVz, cdtuMonthVz, cdtuDayVz};
    UpdateCalendarViewList();
    ApplyFontConversion(Font());
    Resize();
}

// The picker leaves the register first, then forgets its views. Handlers that still arrive during
// the teardown test FCurrentCalendarView for null and so do not reach a view that is going away.
void TDateTimeCalendarPickerVz::BeforeDestruction() {
    RegisterCalendarPickerVz(this, false);
    FCalendarViewList.clear();
    FCurrentCalendarView = nullptr;
    TCustomControlVz::BeforeDestruction();
}

// CalcRecommendedSize leaves the size alone while there is no handle, so a sizing asked for
// earlier may have changed nothing; it is done again here.
void TDateTimeCalendarPickerVz::InitWidget() {
    TCustomControlVz::InitWidget();
    SizeToRecommended();
}

// The result is built in a local font and assigned afterwards, so Master may be the picker's own
// font, as it is in AfterConstruction. The paint buffer is refreshed at the end because its week
// number font is derived from Font().
void TDateTimeCalendarPickerVz::ApplyFontConversion(TFont* Master) {
    TFont converted;
    GetDateTimeCalendarPickerDrawStyleVz()->SetCalendarFontData(this, Master, &converted);
    FInternalFontSet = true;
    try {
        Font()->Assign(&converted);
    } catch (...) {
        FInternalFontSet = false;
        throw;
    }
    FInternalFontSet = false;
    UpdatePaintBuffer();
}

void TDateTimeCalendarPickerVz::CMParentFontChanged(TMessage& Message) {
    const bool fromParent = ParentFont() && Parent();
    TCustomControlVz::CMParentFontChanged(Message);
    // A picker that does not follow its parent stops here: going on could convert an already
    // converted font a second time.
    if (!fromParent) return;
    TFont master;
    master.Assign(Font());
    ApplyFontConversion(&master);
    FParentFont = true;  // the conversion's change cleared it: the picker still follows its parent
}

void TDateTimeCalendarPickerVz::SetPickerFont(TFont* Master) {
    ApplyFontConversion(Master);
    SizeToRecommended();
}

void TDateTimeCalendarPickerVz::SizeToRecommended() {
    int w = Width(), h = Height();
    CalcRecommendedSize(w, h);
    SetBounds(Left(), Top(), w, h);
}

TDaysCalendarViewDayInfoItem* TDateTimeCalendarPickerVz::CreateDayInfoItem() {
    return New<TDaysCalendarViewDayInfoItem>();
}

void TDateTimeCalendarPickerVz::FillDayInfo(TDaysCalendarViewDayInfoItem* Item, TDateTime ADate) {
    Item->IsHoliday = !GetWorkingTimeCalendarVz()->IsWorkday(ADate);
}

bool TDateTimeCalendarPickerVz::CanAnimate() const { return HandleAllocated() && Showing(); }

// Stores the value as given and raises no selection event. The year test sits in the period moves
// and in SetDateTimeAnimated. Just the current view is told; hidden views get the value when they
// are shown.
void TDateTimeCalendarPickerVz::SetDateTime(TDateTime Value) {
    if (FDateTime == Value) return;
    FDateTime = Value;
    if (FCurrentCalendarView) FCurrentCalendarView->SetDateTime(Value);
    Invalidate();
    // Repainted after the view has taken the new value, because the label's text comes from that
    // view.
    if (HandleAllocated() && FDateInfo) FDateInfo->Invalidate();
}

// The slide needs a picture of the view before and after the change, so the value is set in the
// middle of the preparation. Without a showing window there is nothing to slide and the value is
// set directly.
void TDateTimeCalendarPickerVz::SetDateTimeAnimated(TDateTime Value) {
    if (FDateTime == Value || !FCurrentCalendarView || !IsCalendarDate(Value)) return;
    if (FCurrentCalendarView->DateInViewRange(Value) || !CanAnimate()) {
        SetDateTime(Value);
        return;
    }
    // Compared with the view's date while that is still the old one: an earlier value slides in
    // from the left, a later one from the right.
    FImageTrans->SetTransformStyle(Value <= FCurrentCalendarView->DateTime() ? itsLeftToRightTransformVz
                                                                              : itsRightToLeftTransformVz);
    // Must come before SetDateTime, while the view still shows the old period. The new period is
    // then painted into the second bitmap by hand.
    FImageTrans->Reset(FCurrentCalendarView, nullptr);
    SetDateTime(Value);
    FCurrentCalendarView->PaintTo(FImageTrans->Bitmap2()->Canvas()->Handle());
    FImageTrans->SetTransformTime(250);
    FImageTrans->BringToFront();
    FImageTrans->SetVisible(true);
    // The overlay is hidden right after this call, so the slide has to be over when it returns.
    FImageTrans->AnimatedTransform();
    FImageTrans->SetVisible(false);
    Invalidate();
}

void TDateTimeCalendarPickerVz::SetTimeUnits(TCalendarDateTimeUnitsVz Value) {
    if (FTimeUnits == Value) return;
    FTimeUnits = Value;
    // The list is rebuilt first, since the start view is picked from it.
    UpdateCalendarViewList();
    ResetStartCalendarView();
}

void TDateTimeCalendarPickerVz::SetInputMethod(TInteractiveInputMethodVz Value) {
    if (FInputMethod == Value) return;
    FInputMethod = Value;
    Invalidate();
    if (FCurrentCalendarView) FCurrentCalendarView->Invalidate();
}

// The year adds two views, decades and years, while hour, minute and second share the one time
// page, and that needs the manager's consent as well. Year, month and day give decades, years,
// months, days; adding the hour appends the time page. The separate hour, minute and second pages
// are not put in the list here.
void TDateTimeCalendarPickerVz::UpdateCalendarViewList() {
    FCalendarViewList.clear();
    const TCalendarDateTimeUnitsVz u = FTimeUnits;
    if (u.Contains(cdtuYearVz)) {
        FCalendarViewList.push_back(FDecadesView);
        FCalendarViewList.push_back(FYearsView);
    }
    if (u.Contains(cdtuMonthVz)) FCalendarViewList.push_back(FMonthsView);
    if (u.Contains(cdtuDayVz)) FCalendarViewList.push_back(FDaysView);
    if ((u.Contains(cdtuHourVz) || u.Contains(cdtuMinuteVz) || u.Contains(cdtuSecondVz)) &&
        GetViZevManager()->DateTimeCalendarPickerShowTimeSelectionPage())
        FCalendarViewList.push_back(FTimeView);
    FTimeView->ResetGrid();
    // With time units alone there is no period to page through or name, so the header controls are
    // hidden.
    const bool dates = u.Contains(cdtuYearVz) || u.Contains(cdtuMonthVz) || u.Contains(cdtuDayVz);
    FPriorPeriodButton->SetVisible(dates);
    FNextPeriodButton->SetVisible(dates);
    FDateInfo->SetVisible(dates);
}

// Takes the first view in this order of preference that is also in the list; the order differs
// from the list's own. Year, month and day start on the days view, year and month on the months
// view, time units alone on the time page. With an empty list the current view stays as it is.
void TDateTimeCalendarPickerVz::ResetStartCalendarView() {
    for (TCustomCalendarViewVz* v : std::initializer_list<TCustomCalendarViewVz*>{
             FDaysView, FMonthsView, FYearsView, FDecadesView, FTimeView, FHours24View, FHours12View, FMinutesView,
             FSecondsView}) {
        if (std::find(FCalendarViewList.begin(), FCalendarViewList.end(), v) == FCalendarViewList.end()) continue;
        if (FCurrentCalendarView && FCurrentCalendarView != v) FCurrentCalendarView->SetVisible(false);
        FCurrentCalendarView = v;
        v->SetVisible(true);
        // While hidden the view was not told of value changes, so it is brought up to date here.
        v->SetDateTime(FDateTime);
        UpdateTodayInfoVisibility();
        return;
    }
}

void TDateTimeCalendarPickerVz::UpdateTodayInfoVisibility() {
    if (FTodayInfo && FCurrentCalendarView) FTodayInfo->SetVisible(FCurrentCalendarView->ShowTodayInfo());
    Invalidate();
}

// Swaps the views under an overlay that plays the transition. The zoom rectangle is the selected
// cell of the coarser view: zooming in, that is the old view and the cell is known at once;
// zooming out, it is the new view and the cell is read after the swap.
void TDateTimeCalendarPickerVz::ShowCalendarView(TCustomCalendarViewVz* View, bool ZoomIn, bool Animated) {
    if (!View || View == FCurrentCalendarView) return;
    TCustomCalendarViewVz* old = FCurrentCalendarView;
    Animated = Animated && CanAnimate() && old;
    if (Animated) {
        // The value and the bounds go to the new view before Reset, so that both views are ready,
        // at the same size, when the overlay takes them.
        View->SetDateTime(FDateTime);
        View->SetBoundsRect(old->BoundsRect());
        FImageTrans->Reset(old, View);
        FImageTrans->SetTransformTime(300);
        const TGridCoord cell = old->SelectedCell();
        // A negative X means that no cell is selected. There is then no rectangle to zoom from,
        // and the transparent transition is used.
        if (ZoomIn && cell.X >= 0) {
            FImageTrans->SetTransformStyle(itsZoomInTransformVz);
            FImageTrans->SetZoomWinRect(old->CellRect(cell.X, cell.Y));
        } else {
            FImageTrans->SetTransformStyle(itsTransparentTransformVz);
        }
        // The overlay covers the views before they are swapped, so the swap itself is not seen.
        FImageTrans->BringToFront();
        FImageTrans->SetVisible(true);
    }
    if (old) old->SetVisible(false);
    FCurrentCalendarView = View;
    View->SetVisible(true);
    View->SetDateTime(FDateTime);
    View->UpdateMousePos();
    UpdateTodayInfoVisibility();
    if (FDateInfo) FDateInfo->Invalidate();
    if (Animated) {
        const TGridCoord cell = View->SelectedCell();
        // Replaces the transparent style set above. It has to happen before AnimatedTransform, and
        // it waits until here because the new view has just been shown and given its value.
        if (!ZoomIn && cell.X >= 0) {
            FImageTrans->SetTransformStyle(itsZoomOutTransformVz);
            FImageTrans->SetZoomWinRect(View->CellRect(cell.X, cell.Y));
        }
        FImageTrans->AnimatedTransform();
        FImageTrans->SetVisible(false);
    }
    // Just the height is taken from the recommended size; the width stays as it is during a zoom.
    int w = Width(), h = Height();
    CalcRecommendedSize(w, h);
    AnimateHeight(h);
}

// Moves in steps of 2 pixels until at most 2 are left, then sets the exact height. From 220 to 225
// it goes 222, 224, 225. Repaint draws each step at once; otherwise the steps in between would not
// show. Without a showing window the height changes in one go.
void TDateTimeCalendarPickerVz::AnimateHeight(int NewHeight) {
    if (CanAnimate()) {
        while (std::abs(Height() - NewHeight) > 2) {
            SetHeight(Height() + (NewHeight > Height() ? 2 : -2));
            Repaint();
        }
    }
    SetHeight(NewHeight);
}

// Uses the screen canvas, so no window of the picker's own is needed. The font is set on each
// call, since Resize and others may have left theirs on it.
int TDateTimeCalendarPickerVz::LineHeight() {
    TCanvas* c = GetScreenCanvasVz();
    c->SetFont(Font());
    return c->TextHeight(QStringLiteral("Wg"));
}

// Both arguments are input and output: they bring the present size and return the wanted one. With
// a line height of 16, B is 24; a height of 220 offers the days view 220 - 32 - 24 = 164, and if
// it answers 150 the result is 32 + 150 + 24 + 2 = 208. Without a handle both stay unchanged. The
// bands must agree with those in Resize.
void TDateTimeCalendarPickerVz::CalcRecommendedSize(int& AWidth, int& AHeight) {
    if (!HandleAllocated()) return;
    const int H = LineHeight(), B = RoundToInt(1.5 * H);
    AHeight = AHeight - 2 * H - B;
    FDaysView->HandleNeeded();
    FDaysView->GetRecommendedSize(AWidth, AHeight);
    AHeight = 2 * H + AHeight + B + 2;
}

void TDateTimeCalendarPickerVz::Resize() {
    TCustomControlVz::Resize();
    // A resize can come while the picker is still being built; there are no children to place
    // before the views exist.
    if (!FDaysView) return;
    TCanvas* c = GetScreenCanvasVz();
    c->SetFont(Font());
    const int H = c->TextHeight(QStringLiteral("Wg")), B = RoundToInt(1.5 * H);
    const int M = c->TextWidth(QStringLiteral("0")) / 2, W3 = c->TextWidth(QStringLiteral("000"));
    const int cw = ClientWidth(), ch = ClientHeight();
    // The header takes two text lines at the top and the today line one and a half at the bottom.
    // All views, hidden ones too, and the overlay share this rectangle, so a swap needs no layout
    // and the overlay covers the view exactly.
    const TRect viewRect(M, 2 * H, cw - M, ch - B);
    for (TControl* v : std::initializer_list<TControl*>{FDecadesView, FYearsView, FMonthsView, FDaysView, FHours24View,
                                                       FHours12View, FMinutesView, FSecondsView, FTimeView, FImageTrans})
        v->SetBounds(viewRect.Left, viewRect.Top, std::max(viewRect.Width(), 0), std::max(viewRect.Height(), 0));
    // Centres the controls in the header band: with H = 16 and B = 24 they start at 4. With W3 =
    // 21 and a client width of 250 the buttons span 5 to 26 and 224 to 245, and the date text
    // fills 26 to 224. The max calls keep sizes from going negative in a very small picker.
    const int top = (2 * H - B) / 2;
    FPriorPeriodButton->SetBounds(5, top, W3, B);
    FNextPeriodButton->SetBounds(cw - W3 - 5, top, W3, B);
    FDateInfo->SetBounds(W3 + 5, top, std::max(cw - 2 * (W3 + 5), 0), B);
    FTodayInfo->SetBounds(W3 + 5, ch - B, std::max(cw - 2 * (W3 + 5), 0), std::max(B - 5, 0));
}

void TDateTimeCalendarPickerVz::Paint() {
    UpdatePaintBuffer();
    Canvas()->Brush()->SetStyle(bsSolid);
    Canvas()->Brush()->SetColor(clWindow);
    Canvas()->FillRect(TRect(0, 0, Width(), Height()));
    Canvas()->Brush()->SetColor(clWindowFrame);
    Canvas()->FrameRect(TRect(0, 0, Width(), Height()));
}

// Read again from the draw style on each call rather than cached, so a changed style shows at the
// next paint. The header controls draw from this same buffer, and the week number font is derived
// from the picker's current font.
void TDateTimeCalendarPickerVz::UpdatePaintBuffer() {
    TDateTimeCalendarPickerDrawStyleVz* s = GetDateTimeCalendarPickerDrawStyleVz();
    TDateTimePickCalendarPaintBufferVz& b = *FPaintBuffer;
    b.HolidayFontColor = s->GetHolidayFontColor();
    b.HolidayOutsidePeriodFontColor = s->GetHolidayOutsidePeriodFontColor();
    b.HolidaySelectedFontColor = s->GetHolidaySelectedFontColor();
    b.HotTrackCellBrushColor = s->GetHotTrackCellBrushColor();
    b.HotTrackCellFontColor = s->GetHotTrackCellFontColor();
    b.InsideHorzFrameColor = s->GetInsideHorzFrameColor();
    b.InsideVertFrameColor = s->GetInsideVertFrameColor();
    b.NormalCellBrushColor = s->GetNormalCellBrushColor();
    b.NormalCellFontColor = s->GetNormalCellFontColor();
    b.OutsidePeriodCellFontColor = s->GetOutsidePeriodCellFontColor();
    b.SelectedCellBrushColor = s->GetSelectedCellBrushColor();
    b.SelectedCellFontColor = s->GetSelectedCellFontColor();
    b.TodayCellFrameColor = s->GetTodayCellFrameColor();
    s->SetCalendarWeekNoFontData(this, Font(), b.CalendarWeekNoFont());
}

void TDateTimeCalendarPickerVz::InfoLabelDown(TObject* Sender) {
    if (Sender == FDateInfo) {
        if (FCurrentCalendarView) FCurrentCalendarView->ShowNextView(false, true);
    } else if (Sender == FTodayInfo) {
        // Today takes over the time of the current value, so moving there does not reset the clock
        // to midnight. With a value of the 3rd at 14:30 and today the 5th, the first press gives
        // the 5th at 14:30 and the next one chooses it.
        if (!IsSameDay(FDateTime, Date())) {
            TDateTime today = Date();
            ReplaceTimePartVz(today, FDateTime);
            SetDateTime(today);
        } else {
            DateTimeUnitChosen(7);
        }
    }
}

// A sender other than the next button counts as the prior button.
void TDateTimeCalendarPickerVz::PeriodButtonDown(TObject* Sender, bool, bool&, bool& Handled) {
    if (Sender == FNextPeriodButton) NextPeriod(true);
    else PriorPeriod(true);
    Handled = true;
}

// The current view decides how long a period is. The date is tested here because the path without
// animation goes to SetDateTime, which makes no such test; a step out of the calendar leaves the
// value alone. PriorPeriod works the same way backwards.
void TDateTimeCalendarPickerVz::NextPeriod(bool Animated) {
    if (!FCurrentCalendarView) return;
    const TDateTime v = FCurrentCalendarView->GetNextPeriodDate(true, FDateTime);
    if (!IsCalendarDate(v)) return;
    Animated ? SetDateTimeAnimated(v) : SetDateTime(v);
}

void TDateTimeCalendarPickerVz::PriorPeriod(bool Animated) {
    if (!FCurrentCalendarView) return;
    const TDateTime v = FCurrentCalendarView->GetNextPeriodDate(false, FDateTime);
    if (!IsCalendarDate(v)) return;
    Animated ? SetDateTimeAnimated(v) : SetDateTime(v);
}

// Numbers other than 7 do nothing here; the method is virtual, so a descendant can act on them.
void TDateTimeCalendarPickerVz::DateTimeUnitChosen(int NextUnit) {
    if (NextUnit == 7) DoDateTimeSelected();
}

void TDateTimeCalendarPickerVz::DoDateTimeSelected() {
    if (OnDateTimeSelected) OnDateTimeSelected(this);
}

void TDateTimeCalendarPickerVz::SystemSettingsChanged() {
    FDaysView->UpdateFirstWeekDay();
    FTimeView->UpdateLocaleTimeFormat();
}

void TDateTimeCalendarPickerVz::KeyDown(Word& Key, TShiftState Shift) {
    SetInputMethod(iimKeyboardVz);
    // The view gets the key first. If it sets Key to 0 the key is used up, and the inherited
    // handler is not called.
    if (FCurrentCalendarView) FCurrentCalendarView->ViewKeyDown(Key, Shift);
    if (Key != 0) TCustomControlVz::KeyDown(Key, Shift);
}

void TDateTimeCalendarPickerVz::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
    SetInputMethod(iimMouseVz);
    TCustomControlVz::MouseDown(Button, Shift, X, Y);
    // A press on the picker itself falls outside the view, so the view is told to leave a mode it
    // may be in; the last parameter names the picker as the sender.
    if (FCurrentCalendarView) FCurrentCalendarView->Perform(CM_CANCELMODE, 0, reinterpret_cast<LPARAM>(this));
}

void TDateTimeCalendarPickerVz::Dispatch(TMessage& Message) {
    // The arrows step the value: the form must not take them to move the focus.
    if (Message.Msg == WM_GETDLGCODE) {
        // Asks for the arrows alone, so Tab still moves the focus. The message is answered here
        // and does not reach the base class.
        Message.Result = DLGC_WANTARROWS;
        return;
    }
    TCustomControlVz::Dispatch(Message);
    if (Message.Msg == CM_SHOWINGCHANGED && FCurrentCalendarView)
        FCurrentCalendarView->Perform(CM_CANCELMODE, 0, reinterpret_cast<LPARAM>(this));
}

void TDateTimeCalendarPickerVz::MouseMove(TShiftState Shift, int X, int Y) {
    TCustomControlVz::MouseMove(Shift, X, Y);
}

// An inherited handler that takes the wheel ends the matter. Otherwise turns are collected into
// whole notches. If Add returns -3, three steps down follow: the first two jump, and the third
// slides when no rest remains. A turn too small for a notch runs no step but still counts as
// handled.
bool TDateTimeCalendarPickerVz::DoMouseWheel(TShiftState Shift, int WheelDelta, TPoint MousePos) {
    if (TCustomControlVz::DoMouseWheel(Shift, WheelDelta, MousePos)) return true;
    if (WheelDelta == 0 || !FCurrentCalendarView) return false;
    const int notches = FWheelNotches.Add(WheelDelta);
    // Several notches at once move without sliding, but for the last when no part of one is left.
    for (int i = std::abs(notches); i > 0; --i)
        MouseWheelNotch(Shift, notches < 0, i == 1 && FWheelNotches.Rest == 0);
    return true;
}

void TDateTimeCalendarPickerVz::MouseWheelNotch(TShiftState Shift, bool Down, bool Animated) {
    if (!FCurrentCalendarView) return;
    if (Shift.Contains(ssCtrl)) FCurrentCalendarView->ShowNextView(!Down, true);
    else if (Down) NextPeriod(Animated);
    else PriorPeriod(Animated);
}

// ---- the popup form ----------------------------------------------------------------------------

TPopupDateTimeCalendarFormVz::TPopupDateTimeCalendarFormVz(TComponent* AOwner) : TCustomDropDownFormVz(AOwner) {}

// Defined here, where TDynVarsVz is a complete type; the header just declares the class, and
// FDynVars owns one.
TPopupDateTimeCalendarFormVz::~TPopupDateTimeCalendarFormVz() = default;

void TPopupDateTimeCalendarFormVz::AfterConstruction() {
    TCustomDropDownFormVz::AfterConstruction();
    SetFormElements({});
    SetBorderWidth(0);
    // Lets the form see keys before the focused picker does; its KeyDown relies on this to catch
    // Escape.
    SetKeyPreview(true);
    SetFormStyle(fsStayOnTop);
    FCalendar = New<TDateTimeCalendarPickerVz>(this);
    FCalendar->SetName(u"Calendar"_S);
    FCalendar->SetBounds(0, 0, FCalendar->Width(), FCalendar->Height());
    FCalendar->SetParent(this);
    FCalendar->SetDateTime(Now());
    // Turns on all six units, which puts the time page after the days view if the manager allows
    // it. The editor can narrow the set through SetTimeUnits before it opens the form.
    FCalendar->SetTimeUnits(TCalendarDateTimeUnitsVz{cdtuYearVz, cdtuMonthVz, cdtuDayVz, cdtuHourVz, cdtuMinuteVz,
                                                     cdtuSecondVz});
    FCalendar->OnDateTimeSelected = TNotifyEvent(this, &TPopupDateTimeCalendarFormVz::CalendarDateTimeSelected);
}

// The form keeps no value or units of its own; these methods pass straight to the picker.
TDateTime TPopupDateTimeCalendarFormVz::DateTime() const { return FCalendar->DateTime(); }
void TPopupDateTimeCalendarFormVz::SetDateTime(TDateTime Value) { FCalendar->SetDateTime(Value); }
TCalendarDateTimeUnitsVz TPopupDateTimeCalendarFormVz::TimeUnits() const { return FCalendar->TimeUnits(); }
void TPopupDateTimeCalendarFormVz::SetTimeUnits(TCalendarDateTimeUnitsVz Units) { FCalendar->SetTimeUnits(Units); }

void TPopupDateTimeCalendarFormVz::SetPickerFont(TFont* Font) { FCalendar->SetPickerFont(Font); }

void TPopupDateTimeCalendarFormVz::CalendarDateTimeSelected(TObject*) {
    // Set before Close, so that the closing code finds the accepted result.
    SetModalResult(mrOk);
    Close();
}

void TPopupDateTimeCalendarFormVz::ClosePicker() {
    SetModalResult(mrCancel);
    Close();
}

void TPopupDateTimeCalendarFormVz::KeyDown(Word& Key, TShiftState Shift) {
    // The base class comes first; if it clears the key, Escape is not acted on below. Clearing Key
    // at the end keeps the press from going on to the picker.
    TCustomDropDownFormVz::KeyDown(Key, Shift);
    if (Key == VK_ESCAPE) {
        SetModalResult(mrCancel);
        Close();
        Key = 0;
    }
}

void TPopupDateTimeCalendarFormVz::UpdateSize() {
    TCustomDropDownFormVz::UpdateSize();
    // The picker's recommended size needs a handle, so one is made first. The form then takes its
    // client size from the picker, not the other way round.
    FCalendar->HandleNeeded();
    FCalendar->SizeToRecommended();
    SetClientWidth(FCalendar->Width());
    SetClientHeight(FCalendar->Height());
}

void TPopupDateTimeCalendarFormVz::ShowPicker(const TPoint& Pos, TPopupDateTimePickerCloseProcVz CloseCallback,
                                              TObject* CallbackData, TDateTime ADateTime) {
    EndOpenRun();  // before the callback and the parameters of this opening take the place of its
    FCalendar->SetDateTime(ADateTime);
    // The last opening may have ended on another view, so each one starts afresh. It follows
    // SetDateTime because it hands the stored value to the start view.
    FCalendar->ResetStartCalendarView();
    FCloseCallback = std::move(CloseCallback);
    FCallbackData = CallbackData;
    // Held in members because the form runs without blocking: ExecuteNomodal returns while it is
    // still open, and both objects must last until the closing handler runs.
    FDynVars.reset(New<TDynVarsVz>(nullptr));
    FSysParams.reset(New<TEditControlDropDownFormSysParams>());
    ExecuteNomodal(TRect(Pos.X, Pos.Y, Pos.X, Pos.Y), nullptr, daLeft, FDynVars.get(), FSysParams.get(),
                   [this](TCustomForm*, bool Accept, TDynVarsVz*, TDropDownFormSysParams*) {
                       // The parameters go first: the callback may open the picker again.
                       TOwned<TDynVarsVz> vars = std::move(FDynVars);
                       TOwned<TEditControlDropDownFormSysParams> sys = std::move(FSysParams);
                       // Copied, because a callback that opens the picker again assigns
                       // FCloseCallback while the old one is still running. The moved parameters
                       // live in locals until this handler ends, so a new opening can fill the
                       // members without touching them.
                       TPopupDateTimePickerCloseProcVz callback = FCloseCallback;
                       if (callback) callback(this, Accept, FCallbackData);
                   });
}

/*
 * Holds two separate parts of the calendar picker's look: a control that animates from one picture
 * to another, and the style that supplies cell colours and fonts. For a transition, Reset takes
 * pictures of two controls, then AnimatedTransform composes frames in a result bitmap that Paint
 * copies to the screen. The style in force is kept in the grid environment, with a built-in one as
 * fallback. Live pickers are kept in a list so that a change of style or holiday colour repaints
 * them.
 */
#include "grid/editors/pickerstylevz.h"

#include "grid/base/graphutilsvz.h"
#include "grid/core/coretoolsvz.h"
#include "grid/core/gridenvvz.h"
#include "platform/gui/canvas.h"
#include "platform/gui/controls.h"
#include "platform/rtl/rtlmath.h"

#include <algorithm>
#include <cmath>
#include <vector>

// ---- the transition surface --------------------------------------------------------------------

TImageTransformatorVz::TImageTransformatorVz(TComponent* AOwner)
    : TCustomControlVz(AOwner), FBitmap1(NewOwned<TBitmap>()), FBitmap2(NewOwned<TBitmap>()),
      FResultBitmap(NewOwned<TBitmap>()) {}

TImageTransformatorVz::~TImageTransformatorVz() = default;

// Must run before AnimatedTransform and after the control has its final size, because the bitmaps
// take that size here. The result bitmap starts with Control2's picture, which Paint shows until
// the first frame is drawn. A null control is simply not painted.
void TImageTransformatorVz::Reset(TWinControl* Control1, TWinControl* Control2) {
    FBitmap1Transparency = 0;
    FBitmap2Transparency = 255;
    FBitmap1->SetSize(Width(), Height());
    FResultBitmap->SetSize(Width(), Height());
    if (Control1) Control1->PaintTo(FBitmap1->Canvas()->Handle());
    FBitmap2->SetSize(Width(), Height());
    if (Control2) {
        Control2->PaintTo(FBitmap2->Canvas()->Handle());
        Control2->PaintTo(FResultBitmap->Canvas()->Handle());
    }
}

// Blocks until the time is up. Progress comes from the clock, not from a frame count, so slow
// painting gives fewer frames rather than a longer animation.
void TImageTransformatorVz::AnimatedTransform() {
    const Int64 start = GetTickCountVz();
    // Starting at 1 instead of 0 makes the first frame already show a little progress; a transform
    // time of 1 or less draws no frame.
    Int64 t = 1;
    int step = 1;
    if (FOutputDebugString) {
        OutputDebugStringVz(String());
        OutputDebugStringVz(QStringLiteral("--"));
        OutputDebugStringVz(QStringLiteral("Start Time: %1").arg(start));
    }
    FLastFrameCount = 0;
    while (t < FTransformTime) {
        DrawFrame(int(t));
        ++FLastFrameCount;
        // Repaint paints at once. Invalidate would only queue the painting, and this loop handles
        // no messages.
        Repaint();
        ++step;
        if (FOutputDebugString) OutputDebugStringVz(QStringLiteral("Step: %1  Duration: (%2)").arg(step).arg(t));
        t = TicksSinceVz(start);
    }
    if (FOutputDebugString) {
        const Int64 finish = GetTickCountVz();
        OutputDebugStringVz(QStringLiteral("Finish Time: %1").arg(finish));
        OutputDebugStringVz(QStringLiteral("Transformation Duration: (%1)").arg(TickDifferenceVz(finish, start)));
        OutputDebugStringVz(QStringLiteral("--"));
    }
}

namespace {
void Blend(TCanvas* Dest, const TRect& R, TBitmap* Src, int Alpha) {
    if (Src->Empty() || R.Width() <= 0 || R.Height() <= 0) return;
    Dest->Handle()->AlphaBlend(R, Src->Image(), TRect(0, 0, Src->Width(), Src->Height()), std::clamp(Alpha, 0, 255));
}
} // namespace

// With a time of 200, a width of 300 and Elapsed 50, A is 64 and D is 75. Sliding left to right
// then puts the old picture at 75 and the new one at -225, so the new one pushes the old one out.
void TImageTransformatorVz::DrawFrame(int Elapsed) {
    const int W = Width(), H = Height();
    // The lower bound of 1 keeps a zero transform time from dividing by zero.
    const double T = std::max(FTransformTime, 1);
    TCanvas* c = FResultBitmap->Canvas();
    // Each frame starts from a plain background; the translucent blends would otherwise pile up on
    // the frame before.
    c->Brush()->SetColor(clWindow);
    c->Brush()->SetStyle(bsSolid);
    c->FillRect(TRect(0, 0, W, H));
    const int A = RoundToInt(Elapsed * 255 / T);
    const int D = RoundToInt(Elapsed * W / T);
    switch (FTransformStyle) {
    case itsTransparentTransformVz:
        Blend(c, TRect(0, 0, W, H), FBitmap1.get(), 255 - A);
        Blend(c, TRect(0, 0, W, H), FBitmap2.get(), A);
        break;
    case itsLeftToRightTransformVz:
        c->Draw(D, 0, FBitmap1.get());
        c->Draw(D - W, 0, FBitmap2.get());
        break;
    case itsRightToLeftTransformVz:
        c->Draw(-D, 0, FBitmap1.get());
        c->Draw(W - D, 0, FBitmap2.get());
        break;
    case itsZoomInTransformVz: DrawZoom(FBitmap1.get(), FBitmap2.get(), Elapsed, A); break;
    // Zooming out is zooming in run backwards: the bitmaps change roles, the time counts down and
    // the alpha is inverted.
    case itsZoomOutTransformVz: DrawZoom(FBitmap2.get(), FBitmap1.get(), T - Elapsed, 255 - A); break;
    }
}

// S runs from 0 to the transform time. At 0 Big fills the control and Small sits in the zoom
// rectangle; at the end Small fills the control and Big is enlarged until its zoom rectangle does.
// In between the two stay aligned: for width 400 and a rectangle from 100 to 200, halfway Big
// spans -200 to 800, which puts its rectangle at 50 to 300, exactly where Small is drawn.
void TImageTransformatorVz::DrawZoom(TBitmap* Big, TBitmap* Small, double S, int SmallAlpha) {
    const int W = Width(), H = Height();
    const double T = std::max(FTransformTime, 1);
    const TRect& Z = FZoomWinRect;
    // An empty rectangle would divide by zero below, so the frame stays plain background.
    if (Z.Width() <= 0 || Z.Height() <= 0) return;
    const double kx = double(W) / Z.Width(), ky = double(H) / Z.Height();
    TCanvas* c = FResultBitmap->Canvas();
    const TRect big(RoundToInt(-S * Z.Left * kx / T), RoundToInt(-S * Z.Top * ky / T),
                    RoundToInt(W + S * (W - Z.Right) * kx / T), RoundToInt(H + S * (H - Z.Bottom) * ky / T));
    Blend(c, big, Big, 255 - SmallAlpha);
    const TRect small(RoundToInt(Z.Left - S * Z.Left / T), RoundToInt(Z.Top - S * Z.Top / T),
                      RoundToInt(Z.Right + S * (W - Z.Right) / T), RoundToInt(Z.Bottom + S * (H - Z.Bottom) / T));
    Blend(c, small, Small, SmallAlpha);
}

void TImageTransformatorVz::Paint() { Canvas()->Draw(0, 0, FResultBitmap.get()); }

// ---- the draw style ----------------------------------------------------------------------------

namespace {
// The list does not own the pickers. One must be unregistered before it is freed, or the next
// style change calls Invalidate on a dead pointer.
std::vector<TControl*>& LivePickers() {
    static std::vector<TControl*> pickers;
    return pickers;
}
// The style the pickers draw with, a part of the grid environment: the unit's own keeps its identity
// and its setting is put back; one installed by a test is replaced by what was installed before.
class TPickerStylePartVz : public TGridEnvironmentPartVz {
public:
    // The installed style is saved as a plain pointer, not a copy, so it must still exist when the
    // state is restored.
    std::any Save() const override { return std::pair(Own->HolidayBaseFontColor(), Current); }
    // An empty saved state means the defaults: no holiday base colour of its own and the built-in
    // style.
    void Restore(const std::any& Saved) override {
        const auto [color, current] = Saved.has_value()
                                          ? std::any_cast<std::pair<TColor, TDateTimeCalendarPickerDrawStyleVz*>>(Saved)
                                          : std::pair<TColor, TDateTimeCalendarPickerDrawStyleVz*>(clDefault, nullptr);
        Own->SetHolidayBaseFontColor(color);
        Current = current;
    }
    TOwned<TDateTimeCalendarPickerDrawStyleVz> Own = NewOwned<TDateTimeCalendarPickerDrawStyleVz>();
    TDateTimeCalendarPickerDrawStyleVz* Current = nullptr;  // nullptr: the unit's own
};

TPickerStylePartVz& PickerStyle() { return GridEnvironmentVz().Part<TPickerStylePartVz>(); }
} // namespace

// Registering does not look for duplicates, but unregistering removes every entry of the picker,
// so one call undoes repeated registrations.
void RegisterCalendarPickerVz(TControl* Picker, bool Register) {
    auto& list = LivePickers();
    if (Register) list.push_back(Picker);
    else list.erase(std::remove(list.begin(), list.end(), Picker), list.end());
}

TDateTimeCalendarPickerDrawStyleVz* GetDateTimeCalendarPickerDrawStyleVz() {
    TPickerStylePartVz& part = PickerStyle();
    return part.Current ? part.Current : part.Own.get();
}

// Returns the style that was in effect, never null, so a caller can hand it back later to undo the
// change. Passing null returns to the built-in style. The style is not owned here and must outlive
// its use.
TDateTimeCalendarPickerDrawStyleVz* SetDateTimeCalendarPickerDrawStyleVz(TDateTimeCalendarPickerDrawStyleVz* Value) {
    TDateTimeCalendarPickerDrawStyleVz* previous = GetDateTimeCalendarPickerDrawStyleVz();
    PickerStyle().Current = Value;
    for (TControl* p : LivePickers()) p->Invalidate();
    return previous;
}

void TDateTimeCalendarPickerDrawStyleVz::SetHolidayBaseFontColor(TColor Value) {
    if (FHolidayBaseFontColor == Value) return;
    FHolidayBaseFontColor = Value;
    for (TControl* p : LivePickers()) p->Invalidate();
}

// Light normal text suggests a dark background, so the holiday colour is made lighter (160 instead
// of 100) to stay readable.
TColor TDateTimeCalendarPickerDrawStyleVz::GetHolidayFontColor() {
    const TColor base = GetHolidayBaseFontColor() == clDefault ? clRed : GetHolidayBaseFontColor();
    return SetColorLightnessVz(base, GetColorLuminanceVz(GetNormalCellFontColor()) > 127 ? 160 : 100);
}

TColor TDateTimeCalendarPickerDrawStyleVz::GetHolidayOutsidePeriodFontColor() {
    return MixColorsByPercentVz(GetHolidayFontColor(), GetOutsidePeriodCellFontColor(), 66);
}

// Starts from red itself, so a custom holiday base colour does not affect selected holidays.
TColor TDateTimeCalendarPickerDrawStyleVz::GetHolidaySelectedFontColor() {
    return SetColorLightnessVz(clRed, GetColorLuminanceVz(GetSelectedCellFontColor()) > 99 ? 180 : 60);
}

TColor TDateTimeCalendarPickerDrawStyleVz::GetHotTrackCellBrushColor() {
    if (CanDrawSelectionByStyle()) return clWindow;
    const TColor window = ColorToRGB(clWindow), highlight = ColorToRGB(clHighlight);
    // The mixed colour is cached together with the two system colours it came from and is worked
    // out again only when one of them changes, as after a theme switch.
    if (window != FHotTrackCellBrushColor1 || highlight != FHotTrackCellBrushColor2) {
        const int l1 = GetColorLuminanceVz(window), l2 = GetColorLuminanceVz(highlight);
        // The brightness difference as a percentage picks the mixing share; the closer the two
        // colours, the larger the share. Luminances 255 and 180 give 29 and so a share of 30,
        // while 255 and 100 give 60 and a share of 15. A dark window adds 10.
        const int c = int(std::trunc(std::abs(l1 - l2) / 255.0 * 100));
        const int d = c <= 19 ? 50 : c <= 25 ? 40 : c <= 31 ? 30 : 15;
        FHotTrackCellBrushColor = MixColorsByPercentVz(window, highlight, l1 > 127 ? d : d + 10);
        FHotTrackCellBrushColor1 = window;
        FHotTrackCellBrushColor2 = highlight;
    }
    return FHotTrackCellBrushColor;
}

TColor TDateTimeCalendarPickerDrawStyleVz::GetHotTrackCellFontColor() { return clWindowText; }
TColor TDateTimeCalendarPickerDrawStyleVz::GetInsideHorzFrameColor() {
    return MixColorsByPercentVz(clWindow, clWindowText, 8);
}
TColor TDateTimeCalendarPickerDrawStyleVz::GetInsideVertFrameColor() {
    return MixColorsByPercentVz(clWindow, clWindowText, 8);
}
TColor TDateTimeCalendarPickerDrawStyleVz::GetNormalCellBrushColor() { return clWindow; }
TColor TDateTimeCalendarPickerDrawStyleVz::GetNormalCellFontColor() { return clWindowText; }
TColor TDateTimeCalendarPickerDrawStyleVz::GetOutsidePeriodCellFontColor() {
    return MixColorsByPercentVz(clWindow, clWindowText, 50);
}
// Must test the same condition as GetSelectedCellFontColor, or the text colour would not match its
// background.
TColor TDateTimeCalendarPickerDrawStyleVz::GetSelectedCellBrushColor() {
    return CanDrawSelectionByStyle() ? clWindow : clHighlight;
}
TColor TDateTimeCalendarPickerDrawStyleVz::GetSelectedCellFontColor() {
    return CanDrawSelectionByStyle() ? clWindowText : clHighlightText;
}
TColor TDateTimeCalendarPickerDrawStyleVz::GetTodayCellFrameColor() {
    return MixColorsByPercentVz(clHighlight, clWindowText, 66);
}

// The fill uses the brush the caller has set on the canvas. FrameRect draws with the brush too, so
// its colour is switched for today's frame and put back for the drawing that follows.
void TDateTimeCalendarPickerDrawStyleVz::DrawCalendarViewCellBackgraund(TCustomCalendarViewVz*, TCanvas* Canvas,
                                                                        int State, const TRect& ARect) {
    Canvas->FillRect(ARect);
    if (State & cvcsTodayVz) {
        const TColor brush = Canvas->Brush()->Color();
        Canvas->Brush()->SetColor(GetTodayCellFrameColor());
        Canvas->FrameRect(ARect);
        Canvas->Brush()->SetColor(brush);
    }
}

// Assign comes first because it would overwrite the name, size and colour set after it. A master
// size of 10 gives 11.
void TDateTimeCalendarPickerDrawStyleVz::SetCalendarFontData(TControl*, TFont* MasterFont, TFont* CalendarFont) {
    CalendarFont->Assign(MasterFont);
    CalendarFont->SetName(QStringLiteral("Segoe UI"));
    CalendarFont->SetSize(RoundToInt(MasterFont->Size() * 1.1));
    CalendarFont->SetColor(GetNormalCellFontColor());
}

void TDateTimeCalendarPickerDrawStyleVz::SetCalendarWeekNoFontData(TControl*, TFont* CalendarFont,
                                                                   TFont* CalendarWeekNoFont) {
    CalendarWeekNoFont->Assign(CalendarFont);
    int size = RoundToInt(CalendarFont->Size() * 0.8);
    // Rounding can swallow the reduction at small sizes: 2 times 0.8 rounds back to 2, so it is
    // lowered to 1 and week numbers stay smaller than the days.
    if (size == CalendarFont->Size()) --size;
    CalendarWeekNoFont->SetSize(size);
}

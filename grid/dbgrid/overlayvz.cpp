/*
 * Shows a dimmed picture of a grid while it loads, by holding bitmaps that Paint draws in place of
 * the grid's own painting. Start captures the grid, builds the veiled picture and fades to it; the
 * last Finish captures the grid anew and fades back. Paint prefers the fade's frame, then the
 * loading picture, and steps aside during a capture. Capturing and repainting run the grid's
 * handlers, which may destroy the grid and this object, so after either one the members may be
 * used only once the weak reference or the returned result shows that the grid still lives.
 */
#include "grid/dbgrid/overlayvz.h"

#include "grid/base/graphutilsvz.h"
#include "grid/core/coretoolsvz.h"
#include "grid/core/uitextsvz.h"
#include "platform/gui/controls.h"
#include "platform/rtl/rtlmath.h"

#include <algorithm>

void RunFadeVz(int Duration, const std::function<void(int Weight)>& Frame, const std::function<Int64()>& Tick,
               const std::function<bool()>& Going) {
    if (Duration <= 0) return;
    const Int64 start = Tick();
    Int64 frames = 0;
    // With Duration 100 and frames of 30 ms, d runs 1, 31, 61, 91 and the weights are 3, 79, 156,
    // 232; 121 ends the loop. The last weight may fall short of 255, so the caller has to show the
    // final picture itself.
    for (Int64 d = 1; d < Duration && (!Going || Going());) {
        Frame(static_cast<int>(Round(static_cast<Extended>(d) * 255 / Duration)));
        ++frames;
        const Int64 elapsed = TickDifferenceVz(Tick(), start);
        // The step of at least 1 keeps the loop moving when the clock has not advanced between
        // frames.
        d += std::max<Int64>(1, Round(static_cast<Extended>(elapsed) / frames));
    }
}

TGridLoadingOverlayVz::TGridLoadingOverlayVz(TWinControl* AGrid) : FGrid(AGrid) {}

TGridLoadingOverlayVz::~TGridLoadingOverlayVz() = default;

// Empty when a paint handler freed the grid, and this overlay with it.
TOwned<TBitmap> TGridLoadingOverlayVz::CaptureGrid() {
    auto bmp = NewOwned<TBitmap>();
    bmp->SetPixelFormat(pf32bit);
    bmp->SetSize(std::max(1, FGrid->ClientWidth()), std::max(1, FGrid->ClientHeight()));
    const TWeakRef<TWinControl> alive(FGrid);
    // Makes Paint answer false, so that the bitmap receives the real grid and not the veil already
    // on show.
    FCapturing = true;
    try {
        FGrid->PaintTo(bmp->Canvas()->Handle());
    } catch (...) {
        // The flag belongs to this object, which may have gone with the grid before the exception
        // got here.
        if (alive) FCapturing = false;
        throw;
    }
    if (!alive) return nullptr;
    FCapturing = false;
    return bmp;
}

// The grid's picture at 40 % over grey, with the caption in a box of the grid's colour in the middle.
TOwned<TBitmap> TGridLoadingOverlayVz::MakeLoadingImage(TBitmap* GridImage) {
    auto bmp = NewOwned<TBitmap>();
    bmp->SetPixelFormat(pf32bit);
    bmp->SetSize(GridImage->Width(), GridImage->Height());
    TCanvas* c = bmp->Canvas();
    const TRect all{0, 0, bmp->Width(), bmp->Height()};
    c->Brush()->SetColor(TColor(0x808080));
    c->FillRect(all);
    // 102 of 255 is the 40 %: a white pixel over the grey 128 comes out near 179.
    c->Handle()->AlphaBlend(all, GridImage->Image(), all, 102);
    if (FShowCaption && !FCaption.isEmpty()) {
        c->Font()->Assign(FGrid->Font());
        const int tw = c->TextWidth(FCaption), th = c->TextHeight(FCaption) + 2;
        const int x = (all.Width() - tw) / 2, y = (all.Height() - th) / 2;
        const TRect r{x, y, x + tw, y + th};
        const TRect box{r.Left - 5, r.Top - 5, r.Right + 5, r.Bottom + 5};
        c->Brush()->SetColor(FGrid->Color());
        c->FillRect(box);
        WriteCellTextVz(c, r, false, 0, 0, FCaption, taCenter, tlCenter, false, false, 0, 0, false, true);
        c->Brush()->SetColor(BlendColorsVz(FGrid->Font()->Color(), FGrid->Color(), 128));
        c->FrameRect(TRect{box.Left - 1, box.Top - 1, box.Right + 1, box.Bottom + 1});
    }
    return bmp;
}

// False when a paint handler freed the grid, and this overlay with it, during the fade.
bool TGridLoadingOverlayVz::Fade(TBitmap* From, TBitmap* To, int Duration) {
    if (Duration <= 0 || !FGrid->Showing()) return true;
    // While this frame exists Paint draws it first and GridResized leaves the pictures alone.
    FFrame = NewOwned<TBitmap>();
    FFrame->SetPixelFormat(pf32bit);
    FFrame->SetSize(To->Width(), To->Height());
    const TRect all{0, 0, To->Width(), To->Height()};
    // These shared copies keep the pixels alive during the fade, even if a repaint destroys the
    // overlay and the bitmap it owns.
    const QImage from = From->Image(), to = To->Image();
    const TWeakRef<TWinControl> alive(FGrid);
    try {
        RunFadeVz(
            Duration,
            [&](int Weight) {
                HDC dc = FFrame->Canvas()->Handle();
                dc->AlphaBlend(all, from, all, 255);
                dc->AlphaBlend(all, to, all, Weight);
                FGrid->Repaint();
            },
            [] { return GetTickCountVz(); }, [&] { return bool(alive); });
    } catch (...) {
        if (alive) FFrame.reset();
        throw;
    }
    if (!alive) return false;
    FFrame.reset();
    return true;
}

void TGridLoadingOverlayVz::Start(const String& Caption, int RenderDuration, bool ShowCaption) {
    FCaption = Caption.isEmpty() ? GetViZevLanguageConsts()->GridLoadingModeTextVz() : Caption;
    FShowCaption = ShowCaption;
    // Taken before the count goes up, so only the outermost call fades.
    const bool first = FCallCount == 0;
    ++FCallCount;
    // A nested call shows its own caption over the same dimmed grid, without fading again.
    TOwned<TBitmap> grid = CaptureGrid();
    // No grid means that this object is gone as well, so not even the flags may be set.
    if (!grid) return;
    FLoadingImage = MakeLoadingImage(grid.get());
    if (first && !Fade(grid.get(), FLoadingImage.get(), RenderDuration)) return;
    FShown = true;
    FGrid->Invalidate();
}

void TGridLoadingOverlayVz::Finish(int RenderDuration) {
    if (FCallCount == 0) throw Exception(u"FinishLoadingStatus occurred before StartLoadingStatus"_S);
    // Inner calls only count down; the picture stays until the outermost one ends.
    if (--FCallCount > 0) return;
    try {
        if (FLoadingImage) {
            TOwned<TBitmap> grid = CaptureGrid();
            if (!grid || !Fade(FLoadingImage.get(), grid.get(), RenderDuration)) return;
        }
    } catch (...) {
        // The count is already 0 here, so a failed fade must still take the veil away, or no later
        // Finish would.
        FShown = false;
        FLoadingImage.reset();
        FGrid->Invalidate();
        throw;
    }
    FShown = false;
    FLoadingImage.reset();
    FGrid->Invalidate();
}

void TGridLoadingOverlayVz::GridResized() {
    // A fade or a capture under way is using the present pictures and size, so a resize during
    // either changes nothing.
    if (!FShown || !FLoadingImage || FFrame || FCapturing) return;
    if (FLoadingImage->Width() == std::max(1, FGrid->ClientWidth()) &&
        FLoadingImage->Height() == std::max(1, FGrid->ClientHeight()))
        return;
    TOwned<TBitmap> grid = CaptureGrid();
    if (!grid) return;
    FLoadingImage = MakeLoadingImage(grid.get());
    FGrid->Invalidate();
}

bool TGridLoadingOverlayVz::Paint(TCanvas* ACanvas) {
    if (FCapturing) return false;
    // During the first fade in FShown is still false, and the frame alone makes the overlay
    // visible.
    TBitmap* img = FFrame ? FFrame.get() : (FShown ? FLoadingImage.get() : nullptr);
    if (!img) return false;
    ACanvas->Draw(0, 0, img);
    return true;
}

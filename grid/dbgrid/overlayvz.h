// The data grid's loading overlay: while the grid's data is being loaded, the grid shows its last
// picture dimmed behind a grey veil with a caption in a framed box, faded in when loading starts
// and faded out into the fresh picture when the last loading call finishes. The overlay never
// draws outside painting: it holds the picture the grid paints and asks the grid to repaint.
#pragma once

#include "platform/gui/imaging.h"
#include "platform/rtl/classes.h"
#include "platform/rtl/sysutils.h"

#include <functional>
#include <memory>

class TWinControl;

// Runs a fade of Duration milliseconds: Frame gets the weight of the new picture (0..255) for each
// frame, d * 255 / Duration rounded for d = 1, then d grows by the average time a frame took so far
// (at least 1 ms) while it is below Duration. Tick gives the time in milliseconds. The fade ends
// early once Going (when given) answers false.
void RunFadeVz(int Duration, const std::function<void(int Weight)>& Frame, const std::function<Int64()>& Tick,
               const std::function<bool()>& Going = nullptr);

class TGridLoadingOverlayVz {
public:
    // The grid's window, which the overlay captures, veils and asks to repaint.
    explicit TGridLoadingOverlayVz(TWinControl* AGrid);
    ~TGridLoadingOverlayVz();
    TGridLoadingOverlayVz(const TGridLoadingOverlayVz&) = delete;
    TGridLoadingOverlayVz& operator=(const TGridLoadingOverlayVz&) = delete;

    // Loading calls nest: the first shows the overlay, the last Finish takes it away. A fade lasts
    // RenderDuration milliseconds (none at 0 or below; the grid puts its style's in for -1). The
    // grid's picture is taken and repainted through its paint handlers, which may free the grid and
    // this overlay with it: the call then ends there, touching neither.
    void Start(const String& Caption, int RenderDuration, bool ShowCaption);
    void Finish(int RenderDuration);
    bool Shown() const { return FShown; }
    int CallCount() const { return FCallCount; }
    const String& Caption() const { return FCaption; }
    // The grid took a new size: while the overlay is shown its picture is made again in that size.
    void GridResized();
    // Paints the picture the overlay holds over the client area; false when it holds none (the
    // grid paints itself then).
    bool Paint(TCanvas* ACanvas);
    // The grid painting into a bitmap (the real grid, not the overlay's picture).
    bool Capturing() const { return FCapturing; }

private:
    TOwned<TBitmap> CaptureGrid();
    TOwned<TBitmap> MakeLoadingImage(TBitmap* GridImage);
    // Shows the pictures From and To mixed by each weight of a fade, repainting the grid each frame;
    // false when the grid was freed meanwhile.
    bool Fade(TBitmap* From, TBitmap* To, int Duration);

    TWinControl* FGrid;  // owner
    int FCallCount = 0;
    bool FShown = false;
    bool FCapturing = false;
    String FCaption;
    bool FShowCaption = true;
    TOwned<TBitmap> FLoadingImage;
    TOwned<TBitmap> FFrame;  // the picture on screen during a fade
};

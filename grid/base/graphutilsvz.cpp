/*
 * Writes cell texts into rectangles, breaks and measures them, marks search hits and does colour
 * arithmetic. A horizontal text takes one of two routes, a plain TextRect or DrawTextEx with a
 * measured height; the vertical writer turns the device context and then goes through the same
 * routine. Line breaking works from one measurement of the whole text, and both the size
 * calculation and the word-wrapped search painting rest on it, so a change there moves hits as
 * well as sizes. No state is kept between calls; what the routines share is the canvas they are
 * given, with its brush, font and device context.
 */
#include "grid/base/graphutilsvz.h"

#include "grid/base/toolsvz.h"
#include "grid/core/valueutilsvz.h"
#include "platform/gui/drawtext.h"
#include "platform/rtl/rtlmath.h"

#include <algorithm>
#include <cmath>

namespace {

// Restores the canvas brush on scope exit (also when drawing fails).
class TBrushKeeperVz {
public:
    // Colour and style are read here, so the keeper has to be created before the first brush
    // change it should undo. It holds a plain pointer: the canvas must outlive it.
    explicit TBrushKeeperVz(TCanvas* Canvas)
        : FCanvas(Canvas), FColor(Canvas->Brush()->Color()), FStyle(Canvas->Brush()->Style()) {}
    ~TBrushKeeperVz() {
        FCanvas->Brush()->SetColor(FColor);
        FCanvas->Brush()->SetStyle(FStyle);
    }
    // A copy would restore the brush a second time from its own destructor, possibly over a later
    // change.
    TBrushKeeperVz(const TBrushKeeperVz&) = delete;
    TBrushKeeperVz& operator=(const TBrushKeeperVz&) = delete;

private:
    TCanvas* FCanvas;
    TColor FColor;
    TBrushStyle FStyle;
};

unsigned AlignmentFlagVz(TAlignment Alignment) {
    switch (Alignment) {
    case taRightJustify: return DT_RIGHT;
    case taCenter: return DT_CENTER;
    default: return DT_LEFT;
    }
}

// Horizontal placement is left to the DT_ flags, after DX has narrowed the rectangle or widened
// the margin. Vertical placement is computed here from a measured height, because DrawText's own
// centre and bottom flags work for single-line text only.
void DrawCellTextExVz(TCanvas* ACanvas, const TRect& ARect, int DX, int DY, const String& Text, TAlignment Alignment,
                      TTextLayout Layout, bool MultyL, bool EndEllipsis, int LeftMarg, int RightMarg,
                      bool RightToLeftReading, bool SingleLine) {
    unsigned flags = DT_NOPREFIX | DT_EXPANDTABS | AlignmentFlagVz(Alignment);
    // Word wrap wins over SingleLine. With neither flag set, line breaks inside the text still
    // start new lines.
    if (MultyL) flags |= DT_WORDBREAK;
    else if (SingleLine) flags |= DT_SINGLELINE;
    if (EndEllipsis) flags |= DT_END_ELLIPSIS;
    if (RightToLeftReading) flags |= DT_RTLREADING;

    TDrawTextParams params;
    params.iLeftMargin = LeftMarg;
    params.iRightMargin = RightMarg;

    HDC dc = ACanvas->Handle();
    TRect t = ARect;
    // Left text moves right by DX. Centred text loses DX on the right side, which shifts its
    // middle by half of that: with 0 to 100 and DX 2 the middle is 49. Right text gets DX through
    // its margin further down.
    if (Alignment == taLeftJustify) t.Left += DX;
    else if (Alignment == taCenter) t.Right -= DX;
    if (Layout == tlTop) {
        t.Top += DY;
    } else {
        // DT_CALCRECT writes the measured size into the rectangle it is given, so measuring works
        // on copies and leaves t and params as they are for the real drawing.
        TRect calc = t;
        TDrawTextParams calcParams = params;
        DrawTextEx(dc, Text, calc, flags | DT_CALCRECT, &calcParams);
        const int h = calc.Bottom - calc.Top;
        // DY counts from the bottom edge for bottom layout and has no part in centring. With Top
        // 10, Bottom 50, a height of 20 and DY 2, centred text starts at 20 and bottom text at 28.
        if (Layout == tlCenter) t.Top = (t.Top + t.Bottom - h) / 2;
        else t.Top = t.Bottom - h - DY;
    }
    if (Alignment == taRightJustify) params.iRightMargin += DX;

    // A text taller than the cell starts above it: keep it inside the cell. The device contexts
    // here have no world transform, so the clip always applies.
    const bool clip = t.Top < ARect.Top;
    int saved = 0;
    if (clip) {
        // The clip is narrowed inside a SaveDC/RestoreDC pair, so the clip region that was there
        // before comes back on the normal path and on the failing one.
        saved = SaveDC(dc);
        dc->IntersectClipRect(ARect);
    }
    try {
        DrawTextEx(dc, Text, t, flags, &params);
    } catch (...) {
        if (clip) RestoreDC(dc, saved);
        throw;
    }
    if (clip) RestoreDC(dc, saved);
}

}  // namespace

void WriteCellTextVz(TCanvas* ACanvas, const TRect& ARect, bool FillRect, int DX, int DY, const String& Text,
                     TAlignment Alignment, TTextLayout Layout, bool MultyL, bool EndEllipsis, int LeftMarg,
                     int RightMarg, bool RightToLeftReading, bool SingleLine) {
    // Every device context of this system is true-colour: a brush colour is always one the device
    // shows as it is, so the text is drawn directly (no dithered-colour detour through a bitmap).
    const TRect& r = ARect;
    // Both routes below may switch the brush to bsClear; this object undoes that at the early
    // return, at the end and on an exception.
    TBrushKeeperVz keep(ACanvas);
    // One condition missed sends the text to DrawTextEx, also a length above 0x8000 code units.
    // RightToLeftReading is not part of the test and takes effect on the DrawTextEx route only.
    const bool simple = !MultyL && !EndEllipsis && LeftMarg == 0 && RightMarg == 0 && Text.size() <= 0x8000 &&
                        SingleLine;
    if (simple) {
        int w;
        // The width decides x for right and centred text alone; a left-aligned text starts at DX
        // whatever w is.
        if (Alignment != taLeftJustify &&
            (ACanvas->Font()->Style().Contains(fsBold) || ACanvas->Font()->Style().Contains(fsItalic))) {
            TRect calc(0, 0, 1, 0);
            DrawText(ACanvas->Handle(), Text, calc, DT_CALCRECT | DT_NOPREFIX);
            w = calc.Right - calc.Left;
        } else {
            w = ACanvas->TextWidth(Text);
        }
        int x;
        // With Left 10, Right 110, a text 30 wide and DX 2: right gives 110 - 30 - 2 - 1 = 77,
        // centre 10 + 50 - 15 = 45, left 12.
        switch (Alignment) {
        case taRightJustify: x = r.Right - w - DX - 1; break;
        case taCenter: x = r.Left < r.Right ? r.Left + (r.Right - r.Left) / 2 - w / 2 : 0; break;
        default: x = r.Left + DX; break;
        }
        int y = r.Top;
        if (Layout != tlTop) {
            const int h = ACanvas->TextHeight(Text);
            // A text that does not fit the height stays at the top, so its beginning remains
            // visible. DY is added again when drawing, hence the subtractions: in a cell from 0 to
            // 20 with height 13 and DY 2, centred text is drawn at 1 + 2 = 3 and bottom text at 3
            // + 2 = 5, ending 2 above the edge.
            if (h < r.Bottom - r.Top - DY) {
                if (Layout == tlCenter) y = (r.Top + r.Bottom - h) / 2 - DY;
                else y = r.Bottom - h - 2 * DY;
            }
        }
        if (!FillRect) ACanvas->Brush()->SetStyle(bsClear);
        ACanvas->TextRect(r, x, y + DY, Text);
        return;
    }
    if (FillRect) ACanvas->FillRect(r);
    else ACanvas->Brush()->SetStyle(bsClear);
    DrawCellTextExVz(ACanvas, r, DX, DY, Text, Alignment, Layout, MultyL, EndEllipsis, LeftMarg, RightMarg,
                     RightToLeftReading, SingleLine);
}

int WriteVerticalTextVz(TCanvas* ACanvas, const TRect& ARect, bool FillRect, int DX, int DY, const String& Text,
                        TAlignment Alignment, TTextLayout Layout, bool MultyL, bool EndEllipsis) {
    HDC dc = ACanvas->Handle();
    const int saved = SaveDC(dc);
    try {
        // cos and sin of -90 degrees
        XFORM turn;
        // This rotation takes a point (x, y) to (y, -x), so text that runs to the right in logical
        // coordinates runs upward on the device.
        turn.eM11 = 0;
        turn.eM12 = -1;
        turn.eM21 = 1;
        turn.eM22 = 0;
        XFORM current;
        GetWorldTransform(dc, &current);
        if (current.eM11 == 1 && current.eM12 == 0 && current.eM21 == 0 && current.eM22 == 1) {
            // SetWorldTransform works only in the advanced graphics mode, so the mode has to be
            // set first.
            SetGraphicsMode(dc, GM_ADVANCED);
            SetWorldTransform(dc, &turn);
        } else {
            // Left multiplication applies the turn first and the transform already in place after
            // it.
            ModifyWorldTransform(dc, &turn, MWT_LEFTMULTIPLY);
        }
        const int w = ARect.Right - ARect.Left, h = ARect.Bottom - ARect.Top;
        // The cell expressed in turned coordinates. A cell (10, 20, 40, 120) becomes (-120, 10,
        // -20, 40); its corner (-120, 10) lands on (10, 120), the bottom left of the cell, where
        // upward text begins.
        const TRect turned(-(ARect.Top + h), ARect.Left, -ARect.Top, ARect.Left + w);
        // SingleLine is passed as false, which keeps turned text on the DrawTextEx route.
        WriteCellTextVz(ACanvas, turned, FillRect, DX, DY, Text, Alignment, Layout, MultyL, EndEllipsis, 0, 0, false,
                        false);
    } catch (...) {
        RestoreDC(dc, saved);
        throw;
    }
    RestoreDC(dc, saved);
    return 0;
}

void WriteClippedTextVz(TCanvas* ACanvas, const TRect& ARect, int DX, int DY, const String& Text,
                        TAlignment Alignment) {
    int x;
    // DX counts for left alignment only. With 0 to 100 and a text 40 wide, right gives x = 57 and
    // centre gives 30.
    switch (Alignment) {
    case taRightJustify: x = ARect.Right - ACanvas->TextWidth(Text) - 3; break;
    case taCenter: x = ARect.Left + (ARect.Right - ARect.Left) / 2 - ACanvas->TextWidth(Text) / 2; break;
    default: x = ARect.Left + DX; break;
    }
    HDC dc = ACanvas->Handle();
    // ETO_OPAQUE fills the rectangle with the background colour of the device context, not with
    // the brush, so the brush colour is lent to it for this one call.
    const COLORREF oldBk = SetBkColor(dc, ColorToRGB(ACanvas->Brush()->Color()));
    ExtTextOut(dc, x, ARect.Top + DY, ETO_CLIPPED | ETO_OPAQUE, &ARect, Text);
    SetBkColor(dc, oldBk);
}

// ---- measuring -----------------------------------------------------------------------------------

std::vector<TTextLineVz> SplitTextLinesVz(TCanvas* ACanvas, int MaxWidth, const String& Text, bool WordWrap,
                                          int MinRest) {
    std::vector<TTextLineVz> lines;
    const int n = static_cast<int>(Text.size());
    // No text means no lines at all, which makes the measured size 0 by 0.
    if (n == 0) return lines;
    TSize size;
    std::vector<int> extents;
    GetTextExtentExPointVz(ACanvas, Text, size, extents);
    // The extents are running totals; the differences give each code unit its own width, so any
    // line can be summed without measuring again. Extents 7, 12, 20 become widths 7, 5, 8.
    std::vector<int> widths(static_cast<std::size_t>(n), 0);
    for (int i = 0; i < n && i < static_cast<int>(extents.size()); ++i)
        widths[static_cast<std::size_t>(i)] = extents[static_cast<std::size_t>(i)] - (i > 0 ? extents[static_cast<std::size_t>(i - 1)] : 0);
    const int height = size.cy;

    int start = 0;
    for (;;) {
        int sum = 0;
        // The position behind the last blank of the current line and the width up to it, blank
        // included; -1 while the line has no blank.
        int breakAt = -1, breakWidth = 0;
        int end = n, next = n, width = 0;
        bool hardBreak = false;
        int i = start;
        for (; i < n; ++i) {
            const Char c = Text[i];
            sum += widths[static_cast<std::size_t>(i)];
            // The blank is noted before the overflow test, so a blank that itself overflows still
            // ends its own line and counts in that line's width.
            if (c == u' ') {
                breakAt = i + 1;
                breakWidth = sum;
            }
            if (WordWrap && (c == u'\r' || c == u'\n')) {
                end = i;
                width = sum;
                next = (c == u'\r' && i + 1 < n && Text[i + 1] == u'\n') ? i + 2 : i + 1;
                // Set for a CR LF pair only: "ab" with CR LF yields a line of 2 and an empty line
                // at 4, while "ab" with a lone CR or LF yields one line.
                hardBreak = c == u'\r' && next == i + 2;
                break;
            }
            // Without a blank so far the word runs on, and the next blank then ends the line. At
            // 10 pixels a character and MaxWidth 30, "abcdef gh" is cut behind its blank, at 7.
            if (sum > MaxWidth && breakAt >= 0) {
                if (WordWrap) {
                    end = next = breakAt;
                    width = breakWidth;
                } else {
                    end = next = i + 1;
                    width = sum;
                }
                break;
            }
        }
        if (i >= n) {
            end = next = n;
            width = sum;
        }
        lines.push_back(TTextLineVz{start, end - start, width, height});
        if (!WordWrap) break;
        if (next >= n) {
            // A CR LF pair that ends the text opens one more, empty line.
            if (hardBreak && next == n) lines.push_back(TTextLineVz{n, 0, 0, height});
            break;
        }
        // A remainder too short for its own line is dropped. The default of 1 never stops here,
        // since next < n already leaves at least one unit; with 2, a single last character gets no
        // line.
        if (n - next < MinRest) break;
        // Each cut lies at least one unit behind start, so the loop advances and ends.
        start = next;
    }
    return lines;
}

void MeasureWrappedTextVz(TCanvas* ACanvas, int MaxWidth, const String& Text, TSize& Size, bool WordWrap) {
    Size = TSize(0, 0);
    const std::vector<TTextLineVz> lines = SplitTextLinesVz(ACanvas, MaxWidth, Text, WordWrap);
    for (const TTextLineVz& l : lines) {
        Size.cx = std::max(Size.cx, l.Width);
        Size.cy += l.Height;
    }
}

// ---- search hits ---------------------------------------------------------------------------------

void PaintSearchMatchesVz(TCanvas* ACanvas, const TRect& ARect, int DX, int DY, const String& CellText,
                          TAlignment Alignment, bool LayoutCenter, bool WordWrap, const String& SearchText,
                          bool CaseInsensitive, bool WholeWord, bool FromBeginning, TColor HighlightColor,
                          int& HiddenCount, TColor TextColor) {
    // Reset before the early return, so the caller reads 0 when nothing is found.
    HiddenCount = 0;
    std::vector<int> hits;
    FindAllTextPosVz(CellText, SearchText, hits, CaseInsensitive, WholeWord, FromBeginning);
    if (hits.empty()) return;
    const bool rtl = GetTextDirectionVz(CellText, 0) == 1;
    const int cellWidth = ARect.Right - ARect.Left;
    const int cellHeight = ARect.Bottom - ARect.Top;

    int top = DY;
    if (LayoutCenter) {
        // The block as the cell shows it: wrapped at the cell's width, or the one line it is.
        TRect calc(0, 0, cellWidth, 0);
        DrawText(ACanvas->Handle(), CellText, calc,
                 DT_CALCRECT | (WordWrap ? DT_WORDBREAK : DT_SINGLELINE) | DT_NOPREFIX | DT_EXPANDTABS);
        top = cellHeight / 2 - (calc.Bottom - calc.Top) / 2;
    }
    TSize size;
    std::vector<int> extents;
    GetTextExtentExPointVz(ACanvas, CellText, size, extents);
    // An index past the end is limited to the full width, so a hit reaching the end of the text
    // needs no special case.
    auto extentAt = [&](int Index) {  // width of the text before code unit Index
        return Index <= 0 ? 0 : extents[static_cast<std::size_t>(std::min<int>(Index, static_cast<int>(extents.size())) - 1)];
    };
    // Without word wrap the cell shows the text as one line, aligned as a whole (a line longer
    // than the cell is cut at the cell's edges, not broken at a blank): the hits are placed on it.
    const int length = static_cast<int>(CellText.size());
    const std::vector<TTextLineVz> lines =
        WordWrap ? SplitTextLinesVz(ACanvas, cellWidth - DX, CellText, true, 2)
                 : std::vector<TTextLineVz>{TTextLineVz{0, length, extentAt(length), size.cy}};

    const TColor oldBrush = ACanvas->Brush()->Color();
    const TColor oldFont = ACanvas->Font()->Color();
    try {
        ACanvas->Brush()->SetColor(HighlightColor);
        ACanvas->Font()->SetColor(TextColor);
        const int len = static_cast<int>(SearchText.size());
        for (const int hit : hits) {
            int lineIndex = -1;
            for (int li = 0; li < static_cast<int>(lines.size()); ++li) {
                const TTextLineVz& l = lines[static_cast<std::size_t>(li)];
                // The last line also takes hits in a tail that MinRest left uncut. A hit that
                // begins on a line-break character between two lines belongs to neither and stays
                // at -1.
                if (hit >= l.Start && (hit < l.Start + l.Length || li + 1 == static_cast<int>(lines.size()))) {
                    lineIndex = li;
                    break;
                }
            }
            // Every line that does not hold the hit counts it as hidden there.
            HiddenCount += static_cast<int>(lines.size()) - (lineIndex >= 0 ? 1 : 0);
            if (lineIndex < 0) continue;
            const TTextLineVz& l = lines[static_cast<std::size_t>(lineIndex)];
            int offset;
            // Same right and left offsets as the cell writer, so the painted hit covers the text
            // beneath it. With a cell 100 wide, a line of 40 and DX 2: right 57, left 2, and
            // centre 30.
            switch (Alignment) {
            case taRightJustify: offset = cellWidth - l.Width - DX - 1; break;
            case taCenter: offset = (cellWidth - l.Width) / 2; break;
            default: offset = DX; break;
            }
            const int xIn = extentAt(hit) - extentAt(l.Start);
            const int w = extentAt(hit + len) - extentAt(hit);
            TRect hr;
            // Right-to-left text is measured from the line's right end. With offset 2, line width
            // 60, xIn 10, w 15 and a cell starting at 0, the hit spans 37 to 52.
            if (rtl) hr.Right = ARect.Left + offset + l.Width - xIn, hr.Left = hr.Right - w;
            else hr.Left = ARect.Left + offset + xIn, hr.Right = hr.Left + w;
            hr.Top = ARect.Top + top + lineIndex * size.cy;
            hr.Bottom = hr.Top + size.cy;
            if (hr.Left > ARect.Right || hr.Top > ARect.Bottom) {
                ++HiddenCount;
                continue;
            }
            // The piece is taken from the cell text, not from SearchText, so a hit found without
            // regard to case keeps the cell's own letters.
            DrawTextInRectVz(ACanvas, CellText.mid(hit, len), hr);
        }
    } catch (...) {
        ACanvas->Brush()->SetColor(oldBrush);
        ACanvas->Font()->SetColor(oldFont);
        throw;
    }
    ACanvas->Brush()->SetColor(oldBrush);
    ACanvas->Font()->SetColor(oldFont);
}

int GetTextDirectionVz(const String& Text, int Default) {
    if (Text.isEmpty()) return 0;
    // Only the first character is looked at. European digits, blanks and punctuation fall to
    // Default.
    switch (Text.at(0).direction()) {
    case QChar::DirL: return 0;
    case QChar::DirR:
    case QChar::DirAL:
    case QChar::DirAN: return 1;
    default: return Default;
    }
}

// ---- colours -------------------------------------------------------------------------------------

namespace {

// Takes a 64-bit value so that a result far out of range is limited before it is narrowed to int.
int ClampByteVz(long long V) { return static_cast<int>(std::clamp<long long>(V, 0, 255)); }

TColor MakeColorVz(int R, int G, int B) { return static_cast<TColor>(RGB(R, G, B)); }

}  // namespace

// Weight runs on a scale of 255, and the step is cut towards zero: from 100 to 200 at 128 the step
// is 50.2, giving 150; from 100 to 0 it gives 50. A weight outside the scale extrapolates until
// the clamp stops it.
TColor BlendColorsVz(TColor Color1, TColor Color2, double Weight) {
    const COLORREF c1 = ColorToRGB(Color1), c2 = ColorToRGB(Color2);
    auto ch = [Weight](int A, int B) {
        return ClampByteVz(A + static_cast<long long>(std::trunc((B - A) / 255.0 * Weight)));
    };
    return MakeColorVz(ch(GetRValue(c1), GetRValue(c2)), ch(GetGValue(c1), GetGValue(c2)),
                       ch(GetBValue(c1), GetBValue(c2)));
}

// Like the weighted blend, but on a scale of 100 and rounded instead of cut: 30 percent of the way
// from 50 to 0 gives 35.
TColor MixColorsByPercentVz(TColor Color1, TColor Color2, int Percent) {
    const COLORREF c1 = ColorToRGB(Color1), c2 = ColorToRGB(Color2);
    auto ch = [Percent](int A, int B) { return ClampByteVz(Round(A + Percent * (B - A) / 100.0L)); };
    return MakeColorVz(ch(GetRValue(c1), GetRValue(c2)), ch(GetGValue(c1), GetGValue(c2)),
                       ch(GetBValue(c1), GetBValue(c2)));
}

int GetColorLuminanceVz(TColor Color) {
    const COLORREF c = ColorToRGB(Color);
    // The factors add up to 256, so the shift brings the sum back to 0..255 and a grey keeps its
    // own value. Pure red gives 19635 >> 8 = 76.
    return (77 * GetRValue(c) + 150 * GetGValue(c) + 29 * GetBValue(c)) >> 8;
}

TColor ColorToGrayVz(TColor Color) {
    const int l = GetColorLuminanceVz(Color);
    return MakeColorVz(l, l, l);
}

TColor ChooseDarkerColorVz(TColor Color1, TColor Color2) {
    // On equal luminance Color1 is kept. The answer is the argument itself, not its resolved RGB
    // value.
    return GetColorLuminanceVz(Color2) < GetColorLuminanceVz(Color1) ? Color2 : Color1;
}

namespace {

double HueToRgbVz(double M1, double M2, double H) {
    // H is a fraction of a full turn. Callers pass a hue shifted by at most a third, so one
    // correction brings it back into range.
    if (H < 0) H += 1;
    if (H > 1) H -= 1;
    if (6 * H < 1) return M1 + (M2 - M1) * H * 6;
    if (2 * H < 1) return M2;
    if (3 * H < 2) return M1 + (M2 - M1) * (2.0 / 3 - H) * 6;
    return M1;
}

}  // namespace

TColor SetColorLightnessVz(TColor Color, int Value) {
    const COLORREF c = ColorToRGB(Color);
    const double r = GetRValue(c) / 255.0, g = GetGValue(c) / 255.0, b = GetBValue(c) / 255.0;
    const double mx = std::max({r, g, b}), mn = std::min({r, g, b});
    double h = 0, s = 0;
    const double d = mx - mn;
    // A grey has no hue: skipping this block avoids a division by zero and leaves s at 0, which
    // selects the plain grey result below.
    if (d > 0) {
        const double l0 = (mx + mn) / 2;
        s = l0 <= 0.5 ? d / (mx + mn) : d / (2 - mx - mn);
        // The hue counts in sixths of a turn from red. Red with more blue than green comes out
        // negative and is wrapped afterwards: (255, 0, 128) gives about -0.084, then 0.916.
        if (r == mx) h = (g - b) / d;
        else if (g == mx) h = 2 + (b - r) / d;
        else h = 4 + (r - g) / d;
        h /= 6;
        if (h < 0) h += 1;
    }
    // The scale ends at 256, so 255 falls just short of white: a grey set to 255 becomes 254.
    const double l = Value / 256.0;
    double nr, ng, nb;
    if (s == 0) {
        nr = ng = nb = l;
    } else {
        const double m2 = l <= 0.5 ? l * (1 + s) : l + s - l * s;
        const double m1 = 2 * l - m2;
        nr = HueToRgbVz(m1, m2, h + 1.0 / 3);
        ng = HueToRgbVz(m1, m2, h);
        nb = HueToRgbVz(m1, m2, h - 1.0 / 3);
    }
    auto ch = [](double V) { return ClampByteVz(Round(V * 255)); };
    return MakeColorVz(ch(nr), ch(ng), ch(nb));
}

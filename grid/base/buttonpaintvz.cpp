/*
 * Paints the small parts of a grid: edit buttons, check boxes, tree signs, images and gradients,
 * through the style services when themes are on and with classic edges and solid fills when they
 * are off. PaintEditButtonVz lays out a button, its halves and its frame, then either draws
 * through DrawEditButtonGlyphVz or copies a picture from the button cache, which on a miss is
 * drawn by that same function. Gradient lines go to the canvas, or to the one shared alpha bitmap
 * while that is captured. Code that narrows the clip saves the old one first and must restore it
 * before drawing outside the narrowed area.
 */
#include "grid/base/buttonpaintvz.h"

#include "grid/base/graphutilsvz.h"
#include "grid/core/gridenvvz.h"
#include "platform/gui/drawtext.h"
#include "platform/gui/imaging.h"
#include "platform/gui/themes.h"

#include <algorithm>
#include <cmath>

namespace {

// The classic check-box image is 13 by 13 pixels (the same square DrawFrameControl draws).
constexpr int kCheckBoxSide = 13;

void FillDC(HDC DC, const TRect& R, TColor Color) {
    if (R.IsEmpty()) return;
    // The brush takes a plain RGB value, so a system colour such as clBtnFace is resolved first.
    TLogBrush b;
    b.lbColor = ColorToRGB(Color);
    DC->FillRect(R, b);
}

void FrameDC(HDC DC, const TRect& R, TColor Color) {
    if (R.IsEmpty()) return;
    TLogBrush b;
    b.lbColor = ColorToRGB(Color);
    DC->FrameRect(R, b);
}

TRect Inset(TRect R, int D) {
    R.Inflate(-D, -D);
    return R;
}

// Shrinks the longer side to the shorter one, centred; an odd extra pixel comes off the right or
// bottom.
TRect SquareIn(const TRect& R) {
    // A 20 by 13 rectangle at 0 gives s = 13 and l = 3, so three pixels are left over on the left
    // and four on the right.
    int s = std::min(R.Width(), R.Height());
    int l = R.Left + (R.Width() - s) / 2;
    int t = R.Top + (R.Height() - s) / 2;
    return TRect(l, t, l + s, t + s);
}

TColor GlyphColor(bool Enabled) { return Enabled ? clBtnText : clBtnShadow; }

// The background of the ellipsis, plus, minus and alternative arrow styles; answers the glyph area
// (the rectangle itself when nothing is drawn, GlyphInsetWithoutBack applied then).
TThemedState ThemedButtonState(bool Enabled, bool Active, bool Pressed) {
    // The order sets the priority: disabled hides pressed, and pressed hides hot, so a button held
    // down under the pointer shows as pressed.
    return !Enabled ? tsDisabled : Pressed ? tsPressed : Active ? tsHot : tsNormal;
}

// Paints the face and answers the room left for the glyph: R less 2 pixels a side for a themed or
// raised face, less 1 for a flat classic one. Without DrawBack nothing is painted and the caller's
// own inset decides.
TRect DrawGlyphBack(TCanvas* Canvas, const TRect& R, bool Flat, bool Pressed, bool DrawBack,
                    int GlyphInsetWithoutBack, bool Enabled = true, bool Active = false) {
    HDC dc = Canvas->Handle();
    if (!DrawBack) return Inset(R, GlyphInsetWithoutBack);
    if (ThemesEnabled()) {
        // The style's push button, or its tool-bar button for a flat one.
        StyleServices()->DrawButton(dc, R, ThemedButtonState(Enabled, Active, Pressed), Flat);
        return Inset(R, 2);
    }
    if (Flat) {
        FillDC(dc, R, clBtnFace);
        return Inset(R, 1);
    }
    TRect e = R;
    DrawEdge(dc, e, Pressed ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT | BF_MIDDLE);
    return Inset(R, 2);
}

// A solid rectangle of the glyph; disabled glyphs get a highlight copy one pixel right and down
// under the shadow-coloured one.
void GlyphBar(HDC DC, const TRect& R, bool Enabled) {
    if (!Enabled) {
        TRect h = R;
        h.Offset(1, 1);
        FillDC(DC, h, clBtnHighlight);
    }
    FillDC(DC, R, GlyphColor(Enabled));
}

// Under themes a glyph is shaded instead: its rows are graded lines (DrawGradientLinesVz, whose
// first line takes Color2) between the dark shadow and its mix with black, or, disabled, between
// the grey text and its mix with white.
struct TGlyphShadeVz {
    TColor Color1, Color2;
};

TGlyphShadeVz GlyphShade(bool Enabled) {
    if (Enabled) return {MixColorsByPercentVz(cl3DDkShadow, clBlack, 30), cl3DDkShadow};
    return {clGrayText, MixColorsByPercentVz(clGrayText, clWhite, 30)};
}

// One graded line per pixel row of R.
void ShadedBar(TCanvas* Canvas, const TRect& R, const TGlyphShadeVz& Shade) {
    // Points go in pairs, left end then right end, as DrawGradientLinesVz reads them. An empty R
    // adds none, and that function then returns at once.
    std::vector<TPoint> lines;
    for (int y = R.Top; y < R.Bottom; ++y) {
        lines.emplace_back(R.Left, y);
        lines.emplace_back(R.Right, y);
    }
    DrawGradientLinesVz(Canvas, TPoint(0, 0), lines, Shade.Color1, Shade.Color2);
}

// A bar of a glyph: solid colours without themes, shaded with them.
void Bar(TCanvas* Canvas, const TRect& R, bool Enabled) {
    if (ThemesEnabled()) ShadedBar(Canvas, R, GlyphShade(Enabled));
    else GlyphBar(Canvas->Handle(), R, Enabled);
}

// Draws three square dots around the middle of A, moved one pixel right and down when pressed. For
// a width of 12 the dots are 2 wide with gaps of 2: x is 5, so they start at 1, 5 and 9 and leave
// one free pixel at either end.
void DrawEllipsis(TCanvas* Canvas, const TRect& A, bool Enabled, bool Pressed) {
    int size = A.Width() > 7 ? 2 : 1;
    int gap = A.Width() < 12 ? 1 : 2;
    int p = Pressed ? 1 : 0;
    int x = A.Left + A.Width() / 2 + p - size / 2;
    int y = A.Top + p + A.Height() / 2 - size / 2;
    for (int i = -1; i <= 1; ++i) {
        int dx = x + i * (gap + size);
        Bar(Canvas, TRect(dx, y, dx + size, y + size), Enabled);
    }
}

// Sizes the bars from the shorter side s: length l is about 4/7 of it and thickness t a third of
// l. For s = 13, l is 7 and t is 2; a minus keeps 7, while a plus drops to 6 so that the arms come
// out equal.
void DrawPlusMinus(TCanvas* Canvas, const TRect& A, bool Plus, bool Flat, bool Enabled, bool Pressed) {
    int s = std::min(A.Width(), A.Height());
    int l = std::max(1, s * 4 / 7);
    int t = std::max(1, l / 3);
    // A bar can be centred exactly only when its length and the side are both odd or both even.
    if (l % 2 != s % 2) l += Flat ? -1 : 1;
    // The two bars of a plus cross evenly only if length and thickness have the same parity. This
    // is checked last, so for a plus it wins over the match with the side.
    if (Plus && l % 2 != t % 2) l += s < 12 ? 1 : -1;
    // The corrections can bring the length to zero: a flat minus in a 2 pixel area starts at 1 and
    // loses 1.
    if (l < 1) return;
    int p = Pressed ? 1 : 0;
    int x0 = A.Left + (A.Width() - l) / 2 + p;
    int y0 = A.Top + (A.Height() - t) / 2 + p;
    if (ThemesEnabled()) {
        const TGlyphShadeVz shade = GlyphShade(Enabled);
        ShadedBar(Canvas, TRect(x0, y0, x0 + l, y0 + t), shade);
        if (Plus) {
            // The offset puts the upright bar over the middle of the flat one. With l = 6 and t =
            // 2 it is 2, which leaves arms of 2 pixels on all four sides.
            int o = l / 2 - t / 2;
            ShadedBar(Canvas, TRect(x0 + o, y0 - o, x0 + o + t, y0 - o + l), shade);
        }
        return;
    }
    HDC dc = Canvas->Handle();
    // Both highlight bars are painted before either main bar. Painting bar by bar would lay the
    // highlight of the second over the first one's main colour.
    if (!Enabled) {
        FillDC(dc, TRect(x0 + 1, y0 + 1, x0 + 1 + l, y0 + 1 + t), clBtnHighlight);
        if (Plus) {
            int o = l / 2 - t / 2;
            FillDC(dc, TRect(x0 + o + 1, y0 - o + 1, x0 + o + 1 + t, y0 - o + 1 + l), clBtnHighlight);
        }
    }
    TColor c = GlyphColor(Enabled);
    FillDC(dc, TRect(x0, y0, x0 + l, y0 + t), c);
    if (Plus) {
        int o = l / 2 - t / 2;
        FillDC(dc, TRect(x0 + o, y0 - o, x0 + o + t, y0 - o + l), c);
    }
}

// A filled triangle of the alternative arrow styles, centred in A.
void DrawTriangle(TCanvas* Canvas, const TRect& A, bool Down, bool Enabled, bool Pressed) {
    const bool themed = ThemesEnabled();
    int side = std::min(A.Width(), A.Height());
    // The base is odd in each case, so rows that change by 2 pixels end in a single-pixel apex.
    // Side 16 gives base 7 and 4 rows, of widths 7, 5, 3 and 1 pointing down. With themes on the
    // base is never below 5.
    int base = side >= 19 ? 9 : side >= 16 ? 7 : side > 11 || themed ? 5 : 3;
    int rows = base / 2 + 1;
    int p = Pressed ? 1 : 0;
    int left = (A.Left + A.Right - base) / 2 + p;
    int top = (A.Top + A.Bottom - rows) / 2 + p;
    std::vector<TPoint> lines;
    TColor c = Enabled ? clWindowText : clGrayText;
    HDC dc = Canvas->Handle();
    for (int i = 0; i < rows; ++i) {
        int w = Down ? base - 2 * i : 2 * i + 1;
        int x = left + (base - w) / 2;
        // Themed rows are collected and drawn together after the loop, because the shade of a row
        // depends on its place among them all.
        if (themed) {
            lines.emplace_back(x, top + i);
            lines.emplace_back(x + w, top + i);
        } else FillDC(dc, TRect(x, top + i, x + w, top + i + 1), c);
    }
    if (!themed) return;
    // An up arrow's shade runs the other way: its first line (the apex) takes the first colour.
    TGlyphShadeVz shade = GlyphShade(Enabled);
    if (!Down) std::swap(shade.Color1, shade.Color2);
    DrawGradientLinesVz(Canvas, TPoint(0, 0), lines, shade.Color1, shade.Color2);
}

// One pixel on, one off, on the checkerboard of the phase.
bool OnDot(int X, int Y, int Phase) { return ((X + Y + Phase) & 1) == 0; }

void DottedHorz(TCanvas* Canvas, int X1, int X2, int Y, TColor C, int Phase) {
    // The dot test uses canvas coordinates, not the distance from X1, so pieces drawn by separate
    // calls with the same phase join into one even pattern.
    for (int x = X1; x < X2; ++x)
        if (OnDot(x, Y, Phase)) Canvas->SetPixels(x, Y, C);
}

void DottedVert(TCanvas* Canvas, int X, int Y1, int Y2, TColor C, int Phase) {
    for (int y = Y1; y < Y2; ++y)
        if (OnDot(X, y, Phase)) Canvas->SetPixels(X, y, C);
}

}  // namespace

// ================================================================================================

bool ThemesEnabledVz() { return ThemesEnabled(); }
bool VistaThemesEnabledVz() { return ThemesEnabled(); }
bool IsCustomStyleActiveVz() { return StyleServices()->IsCustomStyleActive(); }

std::unique_ptr<TRegion> IntersectCanvasClipRectVz(TCanvas* Canvas, const TRect& ARect) {
    HDC dc = Canvas->Handle();
    // Stays null when the canvas had no clip. RestoreCanvasClipRgnVz relies on this to tell "no
    // clip" from a clip region that has to be put back.
    std::unique_ptr<TRegion> saved;
    if (dc->HasClip()) {
        saved = std::make_unique<TRegion>();
        for (const QRect& q : dc->ClipRegion()) saved->Add(TRect::FromQRect(q));
    }
    dc->IntersectClipRect(ARect);
    return saved;
}

// A null region removes the clip altogether. Rgn is emptied here, so a second call with it would
// drop the clip of the caller; restore once for each save.
void RestoreCanvasClipRgnVz(TCanvas* Canvas, std::unique_ptr<TRegion>& Rgn) {
    Canvas->Handle()->SelectClipRgn(Rgn.get());
    Rgn.reset();
}

// ================================================================================================

void DrawEditButtonGlyphVz(TCanvas* Canvas, TDrawButtonControlStyleVz Style, const TRect& ARect, bool Enabled,
                           bool Flat, bool Active, bool Pressed, int Half, bool DrawBack) {
    HDC dc = Canvas->Handle();
    TRect r = ARect;
    // An active flat button without themes hides the border of the classic control and gets a thin
    // edge of its own at the end.
    bool classicFlatFrame = Flat && Active && !ThemesEnabledVz();
    std::unique_ptr<TRegion> saved;
    if (classicFlatFrame) saved = IntersectCanvasClipRectVz(Canvas, Inset(r, 1));
    int grow = 0;
    // Both amounts lead to the same face, so the button does not jump when it becomes active. For
    // a button at 0..16 the active case grows 0..16 by 1; the inactive one comes from
    // PaintEditButtonVz already inset to 1..15 and grows by 2. Both draw at -1..17 and show 1..15.
    if (Flat && !ThemesEnabledVz()) grow = Active ? 1 : 2;
    r.Inflate(grow, grow);

    unsigned frameFlags = (Pressed ? DFCS_PUSHED : 0) | (Flat ? DFCS_FLAT : 0) | (Enabled ? 0 : DFCS_INACTIVE);
    switch (Style) {
    case bcsDropDownVz:
        // Without a background this style and the up-down one just fill with the canvas's current
        // brush and draw no arrow. The styles below still draw their glyph in that case.
        if (!DrawBack) Canvas->FillRect(r);
        else if (ThemesEnabledVz()) StyleServices()->DrawDropDownButton(dc, r, ThemedButtonState(Enabled, Active, Pressed));
        else DrawFrameControl(dc, r, DFC_SCROLL, DFCS_SCROLLCOMBOBOX | frameFlags);
        break;
    case bcsUpDownVz:
        if (!DrawBack) Canvas->FillRect(r);
        else if (ThemesEnabledVz())
            StyleServices()->DrawSpinButton(dc, r, Half == 0, ThemedButtonState(Enabled, Active, Pressed));
        else DrawFrameControl(dc, r, DFC_SCROLL, (Half == 0 ? DFCS_SCROLLUP : DFCS_SCROLLDOWN) | frameFlags);
        break;
    case bcsEllipsisVz:
        DrawEllipsis(Canvas, DrawGlyphBack(Canvas, r, Flat, Pressed, DrawBack, 0, Enabled, Active), Enabled, Pressed);
        break;
    case bcsPlusVz:
    case bcsMinusVz: {
        TRect a = DrawGlyphBack(Canvas, r, Flat, Pressed, DrawBack, Flat ? 1 : 2, Enabled, Active);
        DrawPlusMinus(Canvas, a, Style == bcsPlusVz, Flat, Enabled, Pressed);
        break;
    }
    case bcsAltDropDownVz:
        // The answered area is left unused: the triangle picks its size from the full rectangle,
        // not from the inset one.
        DrawGlyphBack(Canvas, r, Flat, Pressed, DrawBack, 0, Enabled, Active);
        DrawTriangle(Canvas, r, true, Enabled, Pressed);
        break;
    case bcsAltUpDownVz: {
        // Under themes each half reaches one row further out: the upper one up, the lower one down.
        TRect a = r;
        if (ThemesEnabledVz()) {
            if (Half == 0) --a.Top;
            else ++a.Bottom;
        }
        DrawGlyphBack(Canvas, a, Flat, Pressed, DrawBack, 0, Enabled, Active);
        DrawTriangle(Canvas, a, Half != 0, Enabled, Pressed);
        break;
    }
    case bcsCheckboxVz: break;  // painted by PaintEditButtonVz
    }

    // Takes back the growth, so that the edge below lies on the rectangle the caller passed.
    r.Inflate(-grow, -grow);
    if (classicFlatFrame) {
        // The clip must go first, since it leaves out the outermost pixel, which is just where the
        // edge is drawn.
        RestoreCanvasClipRgnVz(Canvas, saved);
        if (DrawBack) {
            TRect e = r;
            DrawEdge(dc, e, Pressed ? BDR_SUNKENOUTER : BDR_RAISEDINNER, BF_RECT);
        }
    }
}

void PaintEditButtonVz(TCanvas* Canvas, const TRect& ARect, TColor LineColor, TDrawButtonControlStyleVz Style,
                       int DownButton, bool Flat, bool Active, bool Enabled, TCheckBoxState State,
                       double /*Scale*/, bool DrawBack) {
    HDC dc = Canvas->Handle();
    // For the up-down styles DownButton is 1 for the upper half and 2 for the lower; for the
    // others any value but zero means pressed.
    bool pressed = DownButton != 0;
    bool themed = ThemesEnabledVz();

    const bool cached = UseButtonsBitmapCacheVz();
    // Copies the picture for this look to the top left corner of R. The key has the size but not
    // the position, so equal buttons in different cells share one picture. The picture's own
    // bounds do the work of a clip.
    auto fromCache = [&](TDrawButtonControlStyleVz S, const TRect& R, bool P, bool Down) {
        TButtonBitmapInfoVz info;
        info.Size = TPoint(R.Width(), R.Height());
        info.BitmapType = S;
        info.Flat = Flat;
        info.Pressed = P;
        info.Active = Active;
        info.Enabled = Enabled;
        info.DownDirect = Down;
        info.CheckState = State;
        info.DrawBack = DrawBack;
        Canvas->Draw(R.Left, R.Top, ButtonsBitmapCacheVz()->GetButtonBitmap(info));
    };

    if (Style == bcsCheckboxVz) {
        TRect sq = SquareIn(ARect);
        // Leaves a one pixel ring around the box for the edge or frame drawn below; the square is
        // grown back before that.
        if (Flat && !themed) sq = Inset(sq, 1);
        if (cached) fromCache(Style, sq, pressed, false);
        else DrawCheckBoxVz(dc, sq, State, Enabled, Flat, pressed, Active);
        if (!Flat) return;
        if (!themed) sq.Inflate(1, 1);
        // An active flat box shows a sunken edge in place of the line-coloured frame, so LineColor
        // plays no part here.
        if (Active && !themed) {
            DrawEdge(dc, sq, BDR_SUNKENOUTER, BF_RECT);
            return;
        }
        if (LineColor != clNone) FrameDC(dc, sq, LineColor);
        return;
    }

    TRect r = ARect;
    // An inactive flat button without themes keeps its outer pixel for a frame in LineColor. The
    // button itself is laid out one pixel further in.
    bool frameClip = Flat && !Active && !themed;
    std::unique_ptr<TRegion> saved;
    if (frameClip) {
        r = Inset(r, 1);
        if (!cached) saved = IntersectCanvasClipRectVz(Canvas, r);
    }

    if (Style == bcsUpDownVz || Style == bcsAltUpDownVz) {
        // Halves are measured from the top and from the bottom, so an odd height leaves a row
        // between them: height 17 gives 0..8 and 9..17, with row 8 free.
        int half = r.Height() / 2;
        TRect upper(r.Left, r.Top, r.Right, r.Top + half);
        TRect lower(r.Left, r.Bottom - half, r.Right, r.Bottom);
        if (frameClip) {
            upper = Inset(upper, 1);
            lower = Inset(lower, 1);
        }
        if (cached) {
            fromCache(Style, upper, DownButton == 1, false);
            fromCache(Style, lower, DownButton == 2, true);
        } else {
            DrawEditButtonGlyphVz(Canvas, Style, upper, Enabled, Flat, Active, DownButton == 1, 0, DrawBack);
            DrawEditButtonGlyphVz(Canvas, Style, lower, Enabled, Flat, Active, DownButton == 2, 1, DrawBack);
        }
        // An even height without the frame leaves no gap, so there is no line to draw.
        if (LineColor != clNone && (r.Height() % 2 == 1 || frameClip)) {
            TRect mid(r.Left, r.Top + half, r.Right, r.Bottom - half);
            // The halves were inset by one pixel, so the gap is wider by one on both sides. For a
            // button 17 high, r is 1..16, the halves are 2..7 and 10..15, and the line fills
            // 7..10.
            if (frameClip) {
                mid.Top -= 1;
                mid.Bottom += 1;
            }
            FillDC(dc, mid, LineColor);
        }
    } else if (cached) {
        fromCache(Style, r, pressed, false);
    } else {
        DrawEditButtonGlyphVz(Canvas, Style, r, Enabled, Flat, Active, pressed, 0, DrawBack);
    }

    if (frameClip) {
        r.Inflate(1, 1);
        // With the cache no clip was set, and restoring from a null region would remove the
        // caller's own clip. The frame follows the restore because it lies outside the narrowed
        // clip.
        if (!cached) RestoreCanvasClipRgnVz(Canvas, saved);
        if (LineColor != clNone) FrameDC(dc, r, LineColor);
    }
}

// ================================================================================================

TSize CheckBoxSizeVz() { return TSize(kCheckBoxSide, kCheckBoxSide); }

// Draws the box in the largest centred square of ARect. The answer is that of DrawFrameControl in
// the classic case and true with themes.
bool DrawCheckBoxVz(HDC DC, const TRect& ARect, TCheckBoxState State, bool Enabled, bool Flat, bool Pressed,
                    bool Active) {
    TRect sq = SquareIn(ARect);
    TRect draw = sq;
    // Kept apart from the region, because an empty region alone could not tell a missing clip from
    // one that hides everything.
    bool hadClip = DC->HasClip();
    QRegion oldClip = DC->ClipRegion();
    const bool themed = ThemesEnabledVz();
    if (Flat) {
        // A flat box loses its own border to the clip. In a 13 pixel square the classic image is
        // drawn at -1..14 and shown at 1..12, which cuts two pixels a side; the themed one is not
        // grown, so its clip is inset by 2 instead.
        DC->IntersectClipRect(Inset(sq, themed ? 2 : 1));
        if (!themed) draw.Inflate(1, 1);
    }
    bool result = true;
    if (themed) {
        StyleServices()->DrawCheckBox(DC, draw,
                                      State == cbChecked   ? tcChecked
                                      : State == cbGrayed ? tcMixed
                                                          : tcUnchecked,
                                      !Enabled ? tsDisabled : Pressed ? tsPressed : Active ? tsHot : tsNormal);
    } else {
        unsigned flags = DFCS_BUTTONCHECK;
        if (State == cbChecked) flags |= DFCS_CHECKED;
        // The grayed state needs both flags: DFCS_BUTTON3STATE picks the three-state box and
        // DFCS_CHECKED its mark.
        if (State == cbGrayed) flags |= DFCS_CHECKED | DFCS_BUTTON3STATE;
        if (!Enabled) flags |= DFCS_INACTIVE;
        if (Pressed) flags |= DFCS_PUSHED;
        result = DrawFrameControl(DC, draw, DFC_BUTTON, flags);
    }
    // The old clip is back before the frame is drawn, as the themed clip is one pixel too narrow
    // to show it.
    if (Flat) {
        if (hadClip) {
            TRegion rgn;
            for (const QRect& q : oldClip) rgn.Add(TRect::FromQRect(q));
            DC->SelectClipRgn(&rgn);
        } else {
            DC->SelectClipRgn(nullptr);
        }
        FrameDC(DC, Inset(sq, 1), Active && !themed ? clBtnFace : clBtnShadow);
    }
    return result;
}

TRect GetCheckBoxRectVz(const TRect& ARect, TAlignment Alignment, TTextLayout Layout) {
    TSize size = CheckBoxSizeVz();
    // In a cell smaller than the box the size is cut to the cell, and alignment along that side is
    // then skipped because there is no room to move.
    int w = std::min<int>(size.cx, ARect.Width());
    int h = std::min<int>(size.cy, ARect.Height());
    int left = ARect.Left;
    if (w < ARect.Width()) {
        // Centring halves the two widths separately: a cell 20 wide gives 10 - 6 = 4, where
        // halving the difference would give 3. Other alignments stay at the left.
        if (Alignment == taRightJustify) left = ARect.Right - w;
        else if (Alignment == taCenter) left = ARect.Left + ARect.Width() / 2 - w / 2;
    }
    int top = ARect.Top;
    if (h < ARect.Height()) {
        if (Layout == tlCenter) top = ARect.Top + ARect.Height() / 2 - h / 2;
        else if (Layout == tlBottom) top = ARect.Bottom - h;
    }
    return TRect(left, top, left + w, top + h);
}

void DrawButtonFaceVz(TCanvas* Canvas, const TRect& ARect, TColor FillColor, bool Enabled, bool Hot,
                      bool Flat, bool Pressed) {
    // The fill colour only applies under themed faces; classic faces are clBtnFace.
    HDC dc = Canvas->Handle();
    TRect r = ARect;
    if (ThemesEnabledVz()) {
        // The fill goes first, so that the style's face is painted over it.
        if (FillColor != clNone) FillDC(dc, r, FillColor);
        StyleServices()->DrawButton(dc, r, !Enabled ? tsDisabled : Pressed ? tsPressed : Hot ? tsHot : tsNormal, Flat);
        return;
    }
    if (Flat) {
        // Without BF_MIDDLE the edge leaves the inside as the caller painted it, so a hot flat
        // face shows the existing background. A flat face that is not hot is filled.
        if (Hot) {
            DrawEdge(dc, r, Pressed ? BDR_SUNKENOUTER : BDR_RAISEDINNER, BF_RECT);
        } else {
            FillDC(dc, r, clBtnFace);
        }
        return;
    }
    DrawEdge(dc, r, Pressed ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT | BF_MIDDLE);
}

// ================================================================================================

void DrawTreeElementVz(TCanvas* Canvas, const TRect& ARect, int Element, TTreeViewGlyphStyleVz GlyphStyle,
                       bool SysColors, bool LeftShift, double VScale, double HScale, int DotPhase) {
    // Elements 0 to 4 have an expanded sign, 5 to 9 a collapsed one, and 10 to 14 are connecting
    // lines without a sign. Other numbers draw nothing.
    if (Element < 0 || Element > 14) return;
    int midX = (ARect.Left + ARect.Right) / 2;
    int midY = (ARect.Top + ARect.Bottom) / 2;
    TColor oldBrush = Canvas->Brush()->Color();
    // The brush colour is put back at the end, but the pen is left solid and clBtnShadow. With
    // SysColors off the lines use the caller's pen colour.
    if (SysColors) {
        Canvas->Pen()->SetStyle(psSolid);
        Canvas->Pen()->SetColor(clBtnShadow);
    }
    int phase = DotPhase & 1;

    // Lines without a sign: 10 runs the full height with a branch to the right, 11 from the top to
    // the branch, 12 from the branch down, 13 is the upright alone and 14 the branch alone.
    if (Element >= 10) {
        TColor c = Canvas->Pen()->Color();
        if (Element == 10 || Element == 13) DottedVert(Canvas, midX, ARect.Top, ARect.Bottom, c, phase);
        if (Element != 13) DottedHorz(Canvas, midX, ARect.Right, midY, c, phase);
        if (Element == 12) DottedVert(Canvas, midX, midY, ARect.Bottom, c, phase);
        if (Element == 11) DottedVert(Canvas, midX, ARect.Top, midY, c, phase);
        return;
    }

    bool collapsed = Element >= 5;
    int hx = static_cast<int>(std::trunc(4 * HScale));
    int vy = static_cast<int>(std::trunc(4 * VScale));
    // The extra pixel makes the box odd in size, so midX and midY are its true centre: at scale 1
    // it runs from midX - 4 to midX + 4, nine pixels.
    TRect box(midX - hx, midY - vy, midX + hx + 1, midY + vy + 1);
    if (SysColors) Canvas->Brush()->SetColor(clWindow);
    // Read before the sign changes the pen, because the dotted lines at the end need this colour.
    TColor lineColor = Canvas->Pen()->Color();
    const bool themedGlyph = (GlyphStyle == tvgsThemedVz || GlyphStyle == tvgsExplorerThemedVz) && ThemesEnabledVz();
    if (themedGlyph) {
        // The style's expand sign in the button's box.
        StyleServices()->DrawTreeGlyph(Canvas->Handle(), box, !collapsed);
    } else if (GlyphStyle == tvgsClassicVz) {
        TRect b = box;
        if (LeftShift) b.Offset(-1, 0);
        Canvas->Brush()->SetStyle(bsSolid);
        Canvas->Rectangle(b);
    }
    // Classic, default and (with themes off) the themed styles draw the bars.
    if (!themedGlyph) {
        TColor pen = Canvas->Pen()->Color();
        Canvas->Pen()->SetColor(clWindowText);
        int bx = static_cast<int>(std::trunc(2 * HScale));
        int by = static_cast<int>(std::trunc(2 * VScale));
        // LineTo leaves out its end point, so at scale 1 the bar covers pixels 2 to 6 of the nine,
        // centred in the box.
        Canvas->MoveTo(box.Left + bx, midY);
        Canvas->LineTo(box.Right - bx, midY);
        if (collapsed) {
            Canvas->MoveTo(midX, box.Top + by);
            Canvas->LineTo(midX, box.Bottom - by);
        }
        Canvas->Pen()->SetColor(SysColors ? clBtnShadow : pen);
    }
    // The remainder gives the lines around the sign, the same for expanded and collapsed: 0 goes
    // up and down, 1 up, 2 down, 3 neither, each with the branch to the right; 4 has no lines.
    // They start at the box, so they do not cross the sign.
    int k = Element % 5;
    if (k != 4) DottedHorz(Canvas, box.Right, ARect.Right, midY, lineColor, phase);
    if (k == 0 || k == 1) DottedVert(Canvas, midX, ARect.Top, box.Top, lineColor, phase);
    if (k == 0 || k == 2) DottedVert(Canvas, midX, box.Bottom, ARect.Bottom, lineColor, phase);
    if (SysColors) Canvas->Brush()->SetColor(oldBrush);
}

// ================================================================================================
// images and gradients

void DrawImageCenteredVz(TCanvas* Canvas, const TRect& ARect, TCustomImageList* ImageList, int ImageIndex,
                         bool Selected) {
    if (!ImageList || ImageIndex < 0 || ImageIndex >= ImageList->Count()) return;
    const int w = ImageList->Width(), h = ImageList->Height();
    const int x = (ARect.Left + ARect.Right - w) / 2, y = (ARect.Top + ARect.Bottom - h) / 2;
    // The clip is saved and changed only when the image sticks out of the rectangle.
    const bool fits = x >= ARect.Left && y >= ARect.Top && x + w <= ARect.Right && y + h <= ARect.Bottom;
    std::unique_ptr<TRegion> saved;
    if (!fits) saved = IntersectCanvasClipRectVz(Canvas, ARect);
    ImageList->Draw(Canvas, x, y, ImageIndex, Selected ? dsSelected : dsNormal, itImage, true);
    if (!fits) RestoreCanvasClipRgnVz(Canvas, saved);
}

void DrawImageCenteredDCVz(HDC DC, const TRect& ARect, TCustomImageList* ImageList, int ImageIndex, bool Selected) {
    if (!DC) return;
    TCanvas canvas;
    canvas.SetHandle(DC);
    DrawImageCenteredVz(&canvas, ARect, ImageList, ImageIndex, Selected);
    // Detaches the borrowed DC before the local canvas is destroyed; the DC stays with the caller.
    canvas.SetHandle(nullptr);
}

void DrawClippedImageVz(TCustomImageList* ImageList, TBitmap* Bitmap, TCanvas* Canvas, const TRect& Cell,
                        int ImageIndex, int DX, int DY, TAlignment Alignment, const TRect& ClipRect, double Zoom,
                        bool Enabled) {
    if (!ImageList && !Bitmap) return;
    TRect inter;
    // ClipRect decides only whether the image is drawn at all; the drawing itself is limited to
    // Cell. When both sources are given, the image list is used and Bitmap ignored.
    if (!IntersectRect(inter, Cell, ClipRect)) return;
    int w = ImageList ? ImageList->Width() : Bitmap->Width();
    int h = ImageList ? ImageList->Height() : Bitmap->Height();
    if (Zoom != 1.0) {
        // The zoomed size is rounded down: 16 at 1.3 gives 20.
        w = static_cast<int>(w * Zoom);
        h = static_cast<int>(h * Zoom);
    }
    int x;
    switch (Alignment) {
    case taRightJustify: x = Cell.Right - w + DX; break;
    case taCenter: x = (Cell.Left + Cell.Right - w) / 2 + DX; break;
    default: x = Cell.Left + DX; break;
    }
    const int y = (Cell.Top + Cell.Bottom - h) / 2 + DY;
    const TRect r(x, y, x + w, y + h);
    // DX and DY can push even a small image over the edge of the cell, so the final position is
    // tested and not just the size.
    const bool inside = r.Left >= Cell.Left && r.Top >= Cell.Top && r.Right <= Cell.Right && r.Bottom <= Cell.Bottom;
    std::unique_ptr<TRegion> saved;
    if (!inside) saved = IntersectCanvasClipRectVz(Canvas, Cell);
    if (Zoom == 1.0) {
        if (ImageList) ImageList->Draw(Canvas, x, y, ImageIndex, Enabled);
        else Canvas->Draw(x, y, Bitmap);
    } else if (ImageList) {
        // The image is copied to a bitmap first, since StretchDraw takes a picture and not an
        // image index.
        TBitmap tmp;
        ImageList->GetBitmap(ImageIndex, &tmp);
        Canvas->StretchDraw(r, &tmp);
    } else {
        Canvas->StretchDraw(r, Bitmap);
    }
    if (!inside) RestoreCanvasClipRgnVz(Canvas, saved);
}

void FillGradientVz(TCanvas* Canvas, const TRect& ARect, TColor TopColor, TColor BottomColor) {
    const int H = ARect.Height();
    if (H <= 0) return;
    const TColor a = ColorToRGB(TopColor), b = ColorToRGB(BottomColor);
    const int ar = GetRValue(a), ag = GetGValue(a), ab = GetBValue(a);
    const int br = GetRValue(b), bg = GetGValue(b), bb = GetBValue(b);
    const TColor oldPen = Canvas->Pen()->Color();
    const int oldWidth = Canvas->Pen()->Width();
    Canvas->Pen()->SetWidth(1);
    // Only the rows inside the clip box can show: a rectangle far taller than the window (a row
    // grown by a long text, a band scrolled mostly out of view) is walked over what is seen. The
    // colour of a row still comes from its place in the whole rectangle.
    int first = 0, last = H;
    TRect box;
    if (Canvas->Handle()->GetClipBox(box) != NULLREGION && !box.IsEmpty()) {
        // The difference is taken in 64 bits, as it could overflow an int for far-off rectangles.
        // With ARect.Top = -1000, a height of 2000 and a clip box of 0..600, rows 1000 to 1599 are
        // drawn. A clip box wholly above or below gives first = last and no rows.
        first = static_cast<int>(std::clamp<Int64>(Int64(box.Top) - ARect.Top, 0, H));
        last = static_cast<int>(std::clamp<Int64>(Int64(box.Bottom) - ARect.Top, 0, H));
    }
    for (int i = first; i < last; ++i) {
        auto mix = [&](int from, int to) {
            // Dividing by H - 1 makes the last row exactly BottomColor; a single row would divide
            // by zero, so it takes TopColor. From 200 to 100 over 101 rows, row 50 gets 150.
            return H == 1 ? from : static_cast<int>(std::lround(from - double(from - to) * i / (H - 1)));
        };
        const TColor c = RGB(mix(ar, br), mix(ag, bg), mix(ab, bb));
        const int y = ARect.Top + i;
        if (ARect.Width() <= 1) {
            Canvas->Handle()->SetPixel(TPoint(ARect.Left, y), c);
        } else {
            Canvas->Pen()->SetColor(c);
            Canvas->MoveTo(ARect.Left, y);
            Canvas->LineTo(ARect.Right, y);
        }
    }
    Canvas->Pen()->SetColor(oldPen);
    Canvas->Pen()->SetWidth(oldWidth);
}

namespace {
TOwned<TCacheAlphaBitmapVz>& SharedAlphaBitmap() {
    // One bitmap serves all users. It stays null until GetCacheAlphaBitmapVz is first called.
    static TOwned<TCacheAlphaBitmapVz> bitmap;
    return bitmap;
}
TCacheAlphaBitmapVz* CapturedAlphaBitmap() {
    TCacheAlphaBitmapVz* b = SharedAlphaBitmap().get();
    return b && b->Captured() ? b : nullptr;
}
}  // namespace

// Draws one line for each pair of points, grading from Color2 at the first line towards Color1.
// The pen colour is restored at the end; its width and style are used as the caller set them.
void DrawGradientLinesVz(TCanvas* Canvas, const TPoint& Origin, const std::vector<TPoint>& Points, TColor Color1,
                         TColor Color2) {
    const int n = static_cast<int>(Points.size()) / 2;
    if (n == 0) return;
    const TColor c1 = ColorToRGB(Color1), c2 = ColorToRGB(Color2);
    const int div = std::max(1, (n + 1) / 2 - 1);
    const TColor oldPen = Canvas->Pen()->Color();
    for (int k = 0; k < n; ++k) {
        auto ch = [&](int v2, int v1) { return static_cast<int>(std::lround(v2 - double(v2 - v1) * k / div)); };
        const TColor c = RGB(std::clamp(ch(GetRValue(c2), GetRValue(c1)), 0, 255),
                             std::clamp(ch(GetGValue(c2), GetGValue(c1)), 0, 255),
                             std::clamp(ch(GetBValue(c2), GetBValue(c1)), 0, 255));
        const TPoint a = Points[2 * k] + Origin, b = Points[2 * k + 1] + Origin;
        if (TCacheAlphaBitmapVz* alpha = CapturedAlphaBitmap()) {
            // The width b.X - a.X leaves out the end point, just as Polyline does, so both targets
            // get the same pixels. The slope is ignored here: lines are taken as horizontal.
            alpha->DrawHorzLine(a, b.X - a.X, c);
            continue;
        }
        Canvas->Pen()->SetColor(c);
        Canvas->Polyline({a, b});
    }
    Canvas->Pen()->SetColor(oldPen);
}

// ================================================================================================
// the shared alpha bitmap and the button-bitmap cache

TCacheAlphaBitmapVz::TCacheAlphaBitmapVz() { SetPixelFormat(pf32bit); }

void TCacheAlphaBitmapVz::Capture() {
    // The bitmap has one user at a time. A second capture before the first is released throws, so
    // nested drawing cannot mix its lines into the same pixels.
    if (FCapture) throw Exception(QStringLiteral("CacheAlphaBitmap have captured"));
    FCapture = true;
}

void TCacheAlphaBitmapVz::DrawHorzLine(const TPoint& Point, int LineWidth, TColor Color) {
    if (Point.Y < 0 || Point.Y >= Height() || Point.X >= Width()) return;
    const int start = std::max(0, Point.X);
    // Here end is the last pixel itself, not one past it: a line of width 10 from X = -3 covers
    // pixels 0 to 6. Clipping is done by hand because the loop writes straight to memory.
    const int end = std::min(Width() - 1, Point.X + LineWidth - 1);
    if (end < start) return;
    const COLORREF c = ColorToRGB(Color);
    auto* row = static_cast<Byte*>(ScanLine(Point.Y));
    for (int x = start; x <= end; ++x) {
        // Four bytes a pixel hold only for the pf32bit format set in the constructor. The order is
        // blue, green, red, alpha, and 255 makes the pixel opaque.
        Byte* px = row + 4 * x;
        px[0] = static_cast<Byte>(GetBValue(c));
        px[1] = static_cast<Byte>(GetGValue(c));
        px[2] = static_cast<Byte>(GetRValue(c));
        px[3] = 255;
    }
}

TCacheAlphaBitmapVz* GetCacheAlphaBitmapVz(int AWidth, int AHeight) {
    auto& b = SharedAlphaBitmap();
    if (!b) b = NewOwned<TCacheAlphaBitmapVz>();
    // Each side only grows, so requests for 100 by 10 and then 10 by 100 end with 100 by 100.
    // Callers can get a bitmap larger than they asked for and must keep to their own part.
    if (b->Width() < AWidth || b->Height() < AHeight)
        b->SetSize(std::max(b->Width(), AWidth), std::max(b->Height(), AHeight));
    return b.get();
}

TBitmap* TButtonsBitmapCache::GetButtonBitmap(TButtonBitmapInfoVz Info) {
    // Negative sizes become zero before the search, so they share one entry with the empty size.
    Info.Size.X = std::max(0, Info.Size.X);
    Info.Size.Y = std::max(0, Info.Size.Y);
    for (TButtonBitmapInfoBitmapVz& i : FItems)
        if (i.BitmapInfo == Info) return i.Bitmap.get();
    TOwned<TBitmap> bmp = NewOwned<TBitmap>();
    bmp->SetSize(Info.Size.X, Info.Size.Y);
    const TRect r(0, 0, Info.Size.X, Info.Size.Y);
    // An empty size is stored with an undrawn bitmap, so callers still get a picture and not null.
    if (Info.Size.X > 0 && Info.Size.Y > 0) {
        TCanvas* c = bmp->Canvas();
        // This brush also serves the drop-down and up-down styles, which fill with the current
        // brush when DrawBack is off.
        c->Brush()->SetColor(clBtnFace);
        c->FillRect(r);
        if (Info.BitmapType == bcsCheckboxVz)
            DrawCheckBoxVz(c->Handle(), r, Info.CheckState, Info.Enabled, Info.Flat, Info.Pressed, Info.Active);
        else
            DrawEditButtonGlyphVz(c, Info.BitmapType, r, Info.Enabled, Info.Flat, Info.Active, Info.Pressed,
                                  Info.DownDirect ? 1 : 0, Info.DrawBack);
    }
    // The cache keeps the picture, so callers must not free it. Nothing is removed here: each new
    // size or state adds an entry until the cache is cleared.
    FItems.push_back(TButtonBitmapInfoBitmapVz{Info, std::move(bmp)});
    return FItems.back().Bitmap.get();
}

const TButtonBitmapInfoBitmapVz& TButtonsBitmapCache::Get(int Index) const {
    if (Index < 0 || Index >= Count()) throw EListError(u"List index out of bounds (%d)"_S, {Index});
    return FItems[static_cast<std::size_t>(Index)];
}

namespace {
struct TButtonsBitmapCacheSettingsVz {
    bool Use = false;
};
bool& gUseButtonsBitmapCache() {
    // Answers a reference into the grid environment, so SetUseButtonsBitmapCacheVz writes the
    // setting through it.
    return GridEnvironmentVz().Part<TGridEnvironmentValuesVz<TButtonsBitmapCacheSettingsVz>>().Use;
}
}  // namespace

namespace {
// The cache, a part of the grid environment: emptied when the state is put back, since what the
// pictures were drawn with (the themes, the colours) may have changed.
class TButtonsBitmapCachePartVz : public TGridEnvironmentPartVz {
public:
    // There is nothing to save: the pictures can be drawn again from their keys when they are next
    // asked for.
    std::any Save() const override { return {}; }
    void Restore(const std::any&) override { Cache.Clear(); }
    TButtonsBitmapCache Cache;
};
}  // namespace

TButtonsBitmapCache* ButtonsBitmapCacheVz() { return &GridEnvironmentVz().Part<TButtonsBitmapCachePartVz>().Cache; }

void ClearButtonsBitmapCacheVz() { ButtonsBitmapCacheVz()->Clear(); }
bool UseButtonsBitmapCacheVz() { return gUseButtonsBitmapCache(); }
// Turning the cache off does not empty it; pictures drawn earlier are used again once it is back
// on, unless ClearButtonsBitmapCacheVz is called.
void SetUseButtonsBitmapCacheVz(bool Value) { gUseButtonsBitmapCache() = Value; }

// Out of line: each class's vtable and typeinfo have their home in this library.
TCacheAlphaBitmapVz::~TCacheAlphaBitmapVz() = default;

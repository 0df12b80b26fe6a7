/*
 * Lays out and draws text, and draws classic bevelled edges and button or scroll parts, on a
 * device context. DrawTextEx is a pipeline: ParsePrefixes turns the string into a TRun,
 * SplitParagraphs cuts it at line breaks, TLayout wraps and shortens the lines, and the result is
 * either measured or drawn. The underline flags travel with the text through these steps, so a
 * mark stays under its letter after wrapping. DrawFrameControl takes its square frames from
 * DrawEdge, which works inward ring by ring.
 */
#include "platform/gui/drawtext.h"

#include <algorithm>
#include <vector>

namespace {

const String kEllipsis = QStringLiteral("...");

// A run of text with the characters to underline (the "&x" prefixes).
struct TRun {
    String Text;
    std::vector<bool> Underline;

    // A negative Len means the rest from Pos; Pos at the very end gives an empty run. The
    // iterators on Underline do not clamp as QString::mid does, so Pos + Len must stay within the
    // text.
    TRun Mid(int Pos, int Len = -1) const {
        TRun r;
        if (Len < 0) Len = int(Text.size()) - Pos;
        r.Text = Text.mid(Pos, Len);
        r.Underline.assign(Underline.begin() + Pos, Underline.begin() + Pos + Len);
        return r;
    }
    void Append(const TRun& o) {
        Text += o.Text;
        Underline.insert(Underline.end(), o.Underline.begin(), o.Underline.end());
    }
    void Append(const String& s) {
        Text += s;
        Underline.insert(Underline.end(), size_t(s.size()), false);
    }
    // Without the trailing spaces.
    TRun TrimmedRight() const {
        int n = int(Text.size());
        while (n > 0 && Text[n - 1] == QLatin1Char(' ')) --n;
        return Mid(0, n);
    }
};

// Measures and draws with whatever font is selected in FDC, so the font must not change between
// wrapping and drawing. Format must arrive without the tab-length bits, which would read as flags.
class TLayout {
public:
    TLayout(HDC DC, unsigned Format, int TabWidth) : FDC(DC), FFormat(Format), FTabWidth(std::max(1, TabWidth)) {}

    // Pixel width of S, with tabs expanded if DT_EXPANDTABS is set. DrawLine repeats this tab
    // arithmetic; the two must agree, or alignment and underlines drift from the text.
    int Width(const String& S) const {
        if (!(FFormat & DT_EXPANDTABS) || !S.contains(QLatin1Char('\t'))) return Extent(S);
        int pos = 0;
        const QStringList segs = S.split(QLatin1Char('\t'));
        for (int i = 0; i < segs.size(); ++i) {
            pos += Extent(segs[i]);
            // A tab advances at least one pixel: with stops every 56 pixels, position 40 goes to
            // 56, and 56 goes on to 112.
            if (i + 1 < segs.size()) pos = (pos / FTabWidth + 1) * FTabWidth;
        }
        return pos;
    }

    // The lines of one paragraph broken to fit Avail.
    std::vector<TRun> Wrap(const TRun& P, int Avail) const {
        // Greedy fill: a token joins the line while the joined text, without its trailing spaces,
        // fits Avail. Spaces at a break therefore take no width, and TrimmedRight removes them.
        std::vector<TRun> lines;
        // Tokens: leading spaces of the paragraph with the first word, then each word with its
        // trailing spaces.
        std::vector<TRun> tokens;
        int n = int(P.Text.size()), i = 0;
        while (i < n) {
            int start = i;
            if (tokens.empty())
                while (i < n && P.Text[i] == QLatin1Char(' ')) ++i;
            while (i < n && P.Text[i] != QLatin1Char(' ')) ++i;
            while (i < n && P.Text[i] == QLatin1Char(' ')) ++i;
            tokens.push_back(P.Mid(start, i - start));
        }
        // An empty paragraph still yields one line, so a blank line keeps its height.
        if (tokens.empty()) return {P};
        TRun line;
        bool lineEmpty = true;
        for (size_t t = 0; t < tokens.size(); ++t) {
            TRun tok = tokens[t];
            for (;;) {
                if (lineEmpty) {
                    if (Width(tok.TrimmedRight().Text) <= Avail || !(FFormat & DT_EDITCONTROL)) {
                        line = tok;
                        lineEmpty = false;
                        break;
                    }
                    // An edit control breaks a word that is longer than the line.
                    int k = 1;
                    while (k < int(tok.Text.size()) && Width(tok.Text.left(k + 1)) <= Avail) ++k;
                    // At least one character is cut off even if Avail is narrower than it;
                    // otherwise the loop would never end.
                    lines.push_back(tok.Mid(0, k));
                    tok = tok.Mid(k);
                    if (tok.Text.isEmpty()) break;
                    continue;
                }
                TRun candidate = line;
                candidate.Append(tok);
                if (Width(candidate.TrimmedRight().Text) <= Avail) {
                    line = candidate;
                    break;
                }
                lines.push_back(line.TrimmedRight());
                lineEmpty = true;
            }
        }
        if (!lineEmpty) lines.push_back(line.TrimmedRight());
        return lines;
    }

    TRun EndEllipsis(const TRun& L, int Avail) const {
        if (Width(L.Text) <= Avail) return L;
        int k = int(L.Text.size());
        while (k > 0 && Width(L.Text.left(k) + kEllipsis) > Avail) --k;
        TRun r = L.Mid(0, k);
        r.Append(kEllipsis);
        return r;
    }

    TRun WordEllipsis(const TRun& L, int Avail) const {
        if (Width(L.Text) <= Avail) return L;
        // Searches for a space from the end, so as many whole words as fit with the dots are kept.
        // If none fits, EndEllipsis cuts inside the first word.
        for (int k = int(L.Text.size()) - 1; k > 0; --k) {
            if (L.Text[k] != QLatin1Char(' ')) continue;
            TRun head = L.Mid(0, k).TrimmedRight();
            if (Width(head.Text + kEllipsis) <= Avail) {
                head.Append(kEllipsis);
                return head;
            }
        }
        return EndEllipsis(L, Avail);
    }

    // Keeps the last path element and as much of the start as fits: "C:\Work\...\file.txt".
    TRun PathEllipsis(const TRun& L, int Avail) const {
        if (Width(L.Text) <= Avail) return L;
        int sep = int(std::max(L.Text.lastIndexOf(QLatin1Char('\\')), L.Text.lastIndexOf(QLatin1Char('/'))));
        if (sep < 0) return EndEllipsis(L, Avail);
        TRun tail = L.Mid(sep);
        int k = sep;
        while (k > 0 && Width(L.Text.left(k) + kEllipsis + tail.Text) > Avail) --k;
        // Even the dots with the last element are too wide, so that text is cut at its end in
        // turn, like "...\fi...".
        if (k == 0 && Width(kEllipsis + tail.Text) > Avail) {
            TRun t;
            t.Append(kEllipsis);
            t.Append(tail);
            return EndEllipsis(t, Avail);
        }
        TRun r = L.Mid(0, k);
        r.Append(kEllipsis);
        r.Append(tail);
        return r;
    }

    // Draws a line with its left edge at X, the top at Y.
    void DrawLine(const TRun& L, int X, int Y, const TTextMetric& TM, unsigned EtoOptions) const {
        int lw = Width(L.Text);
        bool mirrored = FDC->Mirrored();
        // DT_PREFIXONLY leaves out the text and keeps the underlines; DT_HIDEPREFIX below does the
        // reverse.
        if (!(FFormat & DT_PREFIXONLY)) {
            if (!(FFormat & DT_EXPANDTABS) || !L.Text.contains(QLatin1Char('\t'))) {
                FDC->ExtTextOut(mirrored ? X + lw : X, Y, EtoOptions, nullptr, L.Text);
            } else {
                int pos = 0;
                const QStringList segs = L.Text.split(QLatin1Char('\t'));
                for (int i = 0; i < segs.size(); ++i) {
                    int sw = Extent(segs[i]);
                    // Each segment goes where Width would place it. On a mirrored DC the x passed
                    // is the segment's far end, pos + sw.
                    if (!segs[i].isEmpty()) FDC->ExtTextOut(mirrored ? X + pos + sw : X + pos, Y, EtoOptions, nullptr, segs[i]);
                    pos += sw;
                    if (i + 1 < segs.size()) pos = (pos / FTabWidth + 1) * FTabWidth;
                }
            }
        }
        if (FFormat & DT_HIDEPREFIX) return;
        TLogBrush b;
        b.lbColor = FDC->TextColor();
        for (int i = 0; i < int(L.Underline.size()); ++i) {
            if (!L.Underline[size_t(i)]) continue;
            // The line spans the widths of the text before and through the marked character: 20
            // and 27 give pixels 20 to 26. Going through Width keeps it right after tabs.
            int x0 = Width(L.Text.left(i));
            int x1 = Width(L.Text.left(i + 1));
            int uy = Y + TM.tmAscent + 1;
            FDC->FillRect(TRect(X + x0, uy, X + x1, uy + 1), b);
        }
    }

private:
    int Extent(const String& S) const { return S.isEmpty() ? 0 : FDC->GetTextExtent(S).cx; }

    HDC FDC;
    unsigned FFormat;
    int FTabWidth;
};

// "&x" marks x to underline, "&&" is "&", a lone "&" at the end is left out.
TRun ParsePrefixes(const String& Text, bool NoPrefix) {
    TRun r;
    if (NoPrefix) {
        r.Append(Text);
        return r;
    }
    int n = int(Text.size());
    for (int i = 0; i < n; ++i) {
        QChar c = Text[i];
        if (c == QLatin1Char('&')) {
            if (i + 1 >= n) break;
            // Stepping past the next character keeps the second "&" of a pair from starting a new
            // prefix: "&Save && E&xit" becomes "Save & Exit" with S and x marked.
            ++i;
            r.Text += Text[i];
            r.Underline.push_back(Text[i] != QLatin1Char('&'));
            continue;
        }
        r.Text += c;
        r.Underline.push_back(false);
    }
    return r;
}

// Returns at least one run, even for text made of nothing but breaks. Without SingleLine a break
// at the end adds an empty last line: "a" CR LF gives "a" and "".
std::vector<TRun> SplitParagraphs(const TRun& R, bool SingleLine) {
    std::vector<TRun> out;
    int n = int(R.Text.size()), start = 0;
    if (SingleLine) {
        TRun line;
        for (int i = 0; i < n; ++i)
            if (R.Text[i] != QLatin1Char('\r') && R.Text[i] != QLatin1Char('\n')) line.Append(R.Mid(i, 1));
        out.push_back(line);
        return out;
    }
    for (int i = 0; i < n; ++i) {
        QChar c = R.Text[i];
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n')) continue;
        out.push_back(R.Mid(start, i - start));
        if (c == QLatin1Char('\r') && i + 1 < n && R.Text[i + 1] == QLatin1Char('\n')) ++i;
        start = i + 1;
    }
    out.push_back(R.Mid(start));
    return out;
}

}  // namespace

int DrawText(HDC DC, const String& Text, TRect& Rect, unsigned Format) {
    return DrawTextEx(DC, Text, Rect, Format, nullptr);
}

// A null DC returns 0 and changes nothing. uiLengthDrawn reports the full length of Text even if
// an ellipsis or the clip hides part of it. With DT_CALCRECT the incoming width still governs
// wrapping and ellipsis; the rectangle then comes back as wide as the widest line plus margins.
int DrawTextEx(HDC DC, const String& Text, TRect& Rect, unsigned Format, TDrawTextParams* Params) {
    if (!DC) return 0;
    if (Params) Params->uiLengthDrawn = unsigned(Text.size());
    if (Text.isEmpty()) {
        if (Format & DT_CALCRECT) {
            Rect.Right = Rect.Left;
            Rect.Bottom = Rect.Top;
        }
        return 0;
    }
    TTextMetric tm;
    DC->GetTextMetrics(tm);
    int lineH = tm.tmHeight + ((Format & DT_EXTERNALLEADING) ? tm.tmExternalLeading : 0);
    int tabChars = 8;
    if (Params && Params->iTabLength > 0)
        tabChars = Params->iTabLength;
    else if ((Format & DT_TABSTOP) && ((Format >> 8) & 0xFF))
        tabChars = int((Format >> 8) & 0xFF);
    // These bits overlap the flags from DT_NOCLIP to DT_END_ELLIPSIS. A tab length of 4 is 0x0400,
    // the value of DT_CALCRECT, and would make the code below measure instead of draw.
    if (Format & DT_TABSTOP) Format &= ~0xFF00u;
    TLayout layout(DC, Format, tabChars * std::max(1, tm.tmAveCharWidth));

    int lm = Params ? Params->iLeftMargin : 0;
    int rm = Params ? Params->iRightMargin : 0;
    int left = Rect.Left + lm, right = Rect.Right - rm;
    int avail = right - left;
    bool single = Format & DT_SINGLELINE;

    std::vector<TRun> lines;
    for (const TRun& p : SplitParagraphs(ParsePrefixes(Text, Format & DT_NOPREFIX), single)) {
        if ((Format & DT_WORDBREAK) && !single) {
            for (TRun& l : layout.Wrap(p, avail)) lines.push_back(std::move(l));
        } else {
            lines.push_back(p);
        }
    }
    for (TRun& l : lines) {
        if (Format & DT_PATH_ELLIPSIS)
            l = layout.PathEllipsis(l, avail);
        else if (Format & DT_END_ELLIPSIS)
            l = layout.EndEllipsis(l, avail);
        else if (Format & DT_WORD_ELLIPSIS)
            l = layout.WordEllipsis(l, avail);
    }

    int total = int(lines.size()) * lineH;
    if (Format & DT_CALCRECT) {
        int maxW = 0;
        for (const TRun& l : lines) maxW = std::max(maxW, layout.Width(l.Text));
        // Adding the margins back means a later draw into this rectangle has exactly maxW between
        // them.
        Rect.Right = Rect.Left + lm + maxW + rm;
        Rect.Bottom = Rect.Top + total;
        return total;
    }

    int y = Rect.Top;
    if (single) {
        if (Format & DT_VCENTER)
            y = Rect.Top + (Rect.Height() - lineH) / 2;
        else if (Format & DT_BOTTOM)
            y = Rect.Bottom - lineH;
    }
    // Includes the gap above the text: a 16-pixel line centred in 30 pixels starts 7 down and
    // returns 23; with DT_BOTTOM it returns 30.
    int result = y + total - Rect.Top;

    DC->SaveDC();
    DC->SetTextAlign(TA_LEFT | TA_TOP);
    if (!(Format & DT_NOCLIP)) DC->IntersectClipRect(Rect);
    unsigned eto = (Format & DT_RTLREADING) ? ETO_RTLREADING : 0;
    for (const TRun& l : lines) {
        // With DT_NOCLIP a line outside Rect may still show, so the visibility test does not
        // count. y advances for skipped lines too.
        if (DC->RectVisible(TRect(Rect.Left, y, Rect.Right, y + lineH)) || (Format & DT_NOCLIP)) {
            int lw = layout.Width(l.Text);
            int x = left;
            if (Format & DT_CENTER)
                x = left + (avail - lw) / 2;
            else if (Format & DT_RIGHT)
                x = right - lw;
            layout.DrawLine(l, x, y, tm, eto);
        }
        y += lineH;
    }
    DC->RestoreDC(-1);
    return result;
}

// ---------------------------------------------------------------------------------------------
// DrawEdge

namespace {

void Fill(HDC DC, const TRect& R, COLORREF C) {
    if (R.IsEmpty()) return;
    TLogBrush b;
    b.lbColor = C;
    DC->FillRect(R, b);
}

// One ring: top and left in TL, bottom and right in BR (the corners top-right and bottom-left
// belong to BR). Returns the sides drawn.
void Ring(HDC DC, const TRect& R, unsigned Sides, COLORREF TL, COLORREF BR) {
    // In a 10 by 10 rectangle the top line covers x 0 to 8 and the right line owns column 9, so no
    // corner is painted in both colours.
    if (Sides & BF_TOP) Fill(DC, TRect(R.Left, R.Top, R.Right - 1, R.Top + 1), TL);
    if (Sides & BF_LEFT) Fill(DC, TRect(R.Left, R.Top, R.Left + 1, R.Bottom - 1), TL);
    if (Sides & BF_RIGHT) Fill(DC, TRect(R.Right - 1, R.Top, R.Right, R.Bottom), BR);
    if (Sides & BF_BOTTOM) Fill(DC, TRect(R.Left, R.Bottom - 1, R.Right, R.Bottom), BR);
}

// Moves just the sides that have a border, so the next ring or the middle fill runs to the full
// extent on the others.
TRect Shrink(const TRect& R, unsigned Sides) {
    TRect r = R;
    if (Sides & BF_LEFT) ++r.Left;
    if (Sides & BF_TOP) ++r.Top;
    if (Sides & BF_RIGHT) --r.Right;
    if (Sides & BF_BOTTOM) --r.Bottom;
    return r;
}

}  // namespace

// Draws the outer ring, then the inner one inside it, then fills the rest if BF_MIDDLE is set.
// Without BF_ADJUST Rect is left alone; with it, EDGE_RAISED and BF_RECT turn (0,0,20,20) into
// (2,2,18,18).
bool DrawEdge(HDC DC, TRect& Rect, unsigned Edge, unsigned Flags) {
    if (!DC) return false;
    unsigned sides = Flags & BF_RECT;
    TRect r = Rect;
    unsigned outer = Edge & BDR_OUTER, inner = Edge & BDR_INNER;
    if (Flags & (BF_FLAT | BF_MONO)) {
        COLORREF outerC = (Flags & BF_MONO) ? GetSysColor(COLOR_WINDOWFRAME) : GetSysColor(COLOR_BTNSHADOW);
        COLORREF innerC = (Flags & BF_MONO) ? GetSysColor(COLOR_WINDOW) : GetSysColor(COLOR_BTNFACE);
        if (outer) {
            Ring(DC, r, sides, outerC, outerC);
            r = Shrink(r, sides);
        }
        if (inner) {
            Ring(DC, r, sides, innerC, innerC);
            r = Shrink(r, sides);
        }
        if (Flags & BF_MIDDLE) Fill(DC, r, (Flags & BF_MONO) ? GetSysColor(COLOR_WINDOW) : GetSysColor(COLOR_BTNFACE));
    } else {
        if (outer) {
            if (outer & BDR_RAISEDOUTER)
                Ring(DC, r, sides, GetSysColor(COLOR_3DLIGHT), GetSysColor(COLOR_3DDKSHADOW));
            else
                Ring(DC, r, sides, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT));
            r = Shrink(r, sides);
        }
        if (inner) {
            if (inner & BDR_RAISEDINNER)
                Ring(DC, r, sides, GetSysColor(COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_BTNSHADOW));
            else
                Ring(DC, r, sides, GetSysColor(COLOR_3DDKSHADOW), GetSysColor(COLOR_3DLIGHT));
            r = Shrink(r, sides);
        }
        if (Flags & BF_MIDDLE) Fill(DC, r, GetSysColor(COLOR_BTNFACE));
    }
    if (Flags & BF_ADJUST) Rect = r;
    return true;
}

// ---------------------------------------------------------------------------------------------
// DrawFrameControl

namespace {

// The 13-pixel square of a check or radio mark, centred in R.
TRect MarkBox(const TRect& R) {
    int size = std::min({13, R.Width(), R.Height()});
    int x = R.Left + (R.Width() - size) / 2, y = R.Top + (R.Height() - size) / 2;
    return Bounds(x, y, size, size);
}

void CheckMark(HDC DC, const TRect& Box, COLORREF C) {
    // Seven columns, each three pixels tall, forming the tick.
    static constexpr int tops[7] = {2, 3, 4, 3, 2, 1, 0};
    // The lowest column ends at 4 + 3 = 7, so the tick is 7 by 7 and starts 3 pixels into a
    // 13-pixel box.
    int x0 = Box.Left + (Box.Width() - 7) / 2, y0 = Box.Top + (Box.Height() - 7) / 2;
    for (int i = 0; i < 7; ++i) Fill(DC, TRect(x0 + i, y0 + tops[i], x0 + i + 1, y0 + tops[i] + 3), C);
}

// A solid triangle pointing in Dir (0 up, 1 down, 2 left, 3 right), centred at (CX, CY).
void Arrow(HDC DC, int CX, int CY, int Rows, unsigned Dir, COLORREF C) {
    for (int i = 0; i < Rows; ++i) {
        // half is the reach on each side of the centre, so widths are odd and the tip is one
        // pixel. Four rows pointing down are 7, 5, 3 and 1 wide.
        int half = (Dir == DFCS_SCROLLUP || Dir == DFCS_SCROLLLEFT) ? i : Rows - 1 - i;
        int off = i - Rows / 2;
        if (Dir == DFCS_SCROLLUP || Dir == DFCS_SCROLLDOWN || Dir == DFCS_SCROLLCOMBOBOX)
            Fill(DC, TRect(CX - half, CY + off, CX + half + 1, CY + off + 1), C);
        else
            Fill(DC, TRect(CX + off, CY - half, CX + off + 1, CY + half + 1), C);
    }
}

}  // namespace

// Types other than DFC_BUTTON and DFC_SCROLL draw nothing and return false. The low byte of State
// is the kind, the bits above it the condition. r is a copy because BF_ADJUST makes DrawEdge
// change its rectangle.
bool DrawFrameControl(HDC DC, const TRect& Rect, unsigned Type, unsigned State) {
    if (!DC) return false;
    TRect r = Rect;
    bool inactive = State & DFCS_INACTIVE, pushed = State & DFCS_PUSHED, checked = State & DFCS_CHECKED;
    if (Type == DFC_BUTTON) {
        unsigned kind = State & 0xFF;
        if (kind & DFCS_BUTTONPUSH) {
            if (State & DFCS_FLAT)
                DrawEdge(DC, r, pushed || checked ? BDR_SUNKENOUTER : BDR_RAISEDINNER, BF_RECT | BF_MIDDLE | BF_ADJUST);
            else if (pushed)
                DrawEdge(DC, r, EDGE_SUNKEN, BF_RECT | BF_MIDDLE | BF_ADJUST | BF_FLAT);
            else
                DrawEdge(DC, r, EDGE_RAISED, BF_RECT | BF_MIDDLE | BF_ADJUST);
            if (checked && !pushed) Fill(DC, r, GetSysColor(COLOR_BTNHIGHLIGHT));
            return true;
        }
        TRect box = MarkBox(r);
        // A three-state box that is checked shows its third state: a grey mark on the button face.
        const bool third = (kind & DFCS_BUTTON3STATE) && checked;
        // On an enabled box that face is halftoned with the highlight, so that the third state does
        // not read as a disabled checked box (a grey mark on the plain button face).
        const bool halftone = third && !inactive && !pushed;
        COLORREF face = GetSysColor(inactive || pushed || third ? COLOR_BTNFACE : COLOR_WINDOW);
        COLORREF mark = GetSysColor(inactive || third ? COLOR_GRAYTEXT : COLOR_WINDOWTEXT);
        if (kind & DFCS_BUTTONRADIO) {
            // A circle: shadow on the upper-left half, highlight on the lower-right, then the face.
            DC->SaveDC();
            TLogPen pen;
            TLogBrush brush;
            pen.lopnColor = GetSysColor((State & DFCS_MONO) ? COLOR_WINDOWFRAME : COLOR_BTNSHADOW);
            brush.lbColor = face;
            DC->SelectPen(pen);
            DC->SelectBrush(brush);
            DC->SetROP2(R2_COPYPEN);
            DC->Ellipse(box);
            if (checked) {
                pen.lopnColor = mark;
                brush.lbColor = mark;
                DC->SelectPen(pen);
                DC->SelectBrush(brush);
                TPoint c = box.CenterPoint();
                DC->Ellipse(TRect(c.X - 2, c.Y - 2, c.X + 2, c.Y + 2));
            }
            DC->RestoreDC(-1);
            return true;
        }
        // The border shrinks b and leaves box whole: of 13 pixels the flat or mono frame leaves
        // 11, the sunken one 9. CheckMark gets box, so the tick sits in the same place in both.
        TRect b = box;
        if (State & (DFCS_FLAT | DFCS_MONO))
            DrawEdge(DC, b, BDR_SUNKENOUTER, BF_RECT | BF_ADJUST | BF_MONO);
        else
            DrawEdge(DC, b, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
        Fill(DC, b, face);
        if (halftone) {
            const COLORREF light = GetSysColor(COLOR_BTNHIGHLIGHT);
            for (int y = b.Top; y < b.Bottom; ++y)
                for (int x = b.Left + 1 - (y - b.Top) % 2; x < b.Right; x += 2) DC->SetPixel(TPoint(x, y), light);
        }
        if (checked) CheckMark(DC, box, mark);
        return true;
    }
    if (Type == DFC_SCROLL) {
        unsigned kind = State & 0xFF;
        if (kind == DFCS_SCROLLSIZEGRIP || kind == DFCS_SCROLLSIZEGRIPRIGHT) {
            if (!(State & DFCS_TRANSPARENT)) Fill(DC, r, GetSysColor(COLOR_BTNFACE));
            // Three diagonal groups from the bottom-right corner: highlight, then two of shadow.
            int size = std::min(r.Width(), r.Height());
            // The number of groups follows the size: 13 gives d = 0, 4 and 8 with diagonals 1-3,
            // 5-7 and 9-11 long, and lengths 4 and 8 stay background as gaps.
            for (int d = 0; d + 3 < size; d += 4) {
                for (int k = 0; k < 3; ++k) {
                    COLORREF c = GetSysColor(k == 0 ? COLOR_BTNHIGHLIGHT : COLOR_BTNSHADOW);
                    int len = d + k + 1;
                    for (int i = 0; i < len && i < size; ++i) {
                        int x = r.Right - len + i, y = r.Bottom - 1 - i;
                        Fill(DC, TRect(x, y, x + 1, y + 1), c);
                    }
                }
            }
            return true;
        }
        if (State & DFCS_FLAT)
            DrawEdge(DC, r, pushed ? BDR_SUNKENOUTER : BDR_RAISEDINNER, BF_RECT | BF_MIDDLE | BF_ADJUST);
        else if (pushed)
            DrawEdge(DC, r, EDGE_SUNKEN, BF_RECT | BF_MIDDLE | BF_ADJUST | BF_FLAT);
        else
            DrawEdge(DC, r, EDGE_RAISED, BF_RECT | BF_MIDDLE | BF_ADJUST);
        int size = std::min(r.Width(), r.Height());
        // Measured inside the border: a 17-pixel button with a two-pixel edge leaves 13, and (13 +
        // 2) / 4 gives 3 rows.
        int rows = std::max(2, (size + 2) / 4);
        TPoint c = r.CenterPoint();
        if (pushed) c = c + TPoint(1, 1);
        unsigned dir = kind == DFCS_SCROLLCOMBOBOX ? DFCS_SCROLLDOWN : kind;
        if (inactive) {
            // The light copy must come first: the shadow-coloured arrow then covers all but its
            // lower-right rim, which gives the engraved look.
            Arrow(DC, c.X + 1, c.Y + 1, rows, dir, GetSysColor(COLOR_BTNHIGHLIGHT));
            Arrow(DC, c.X, c.Y, rows, dir, GetSysColor(COLOR_BTNSHADOW));
        } else {
            Arrow(DC, c.X, c.Y, rows, dir, GetSysColor(COLOR_BTNTEXT));
        }
        return true;
    }
    return false;
}

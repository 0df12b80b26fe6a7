/*
 * Offers free functions for window and message calls, rectangles, text measuring and drawing,
 * regions, bitmaps, mouse input and cursors. Window handles are Qt widgets, and several functions
 * use FindControl to get from a handle to its control, doing nothing or returning false or zeros
 * when there is none. Text measuring uses the caller's canvas if it has a handle and otherwise one
 * shared screen canvas, whose font is set anew before it measures. Packed mouse positions are
 * unpacked in one place, SmallPointToPointVz, which both the mouse message conversion and the
 * queued click tests use.
 */
#include "grid/base/toolsvz.h"

#include "platform/gui/cursors.h"
#include "platform/gui/forms.h"
#include "platform/gui/maskutils.h"
#include "platform/gui/popupwnd.h"

#include "platform/gui/imaging.h"
#include "platform/rtl/streams.h"

#include <QApplication>
#include <QCursor>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <cmath>

// ---- windows, messages and controls ------------------------------------------------------------

void RecreateWndVz(TCustomControlVz* Control) {
    if (Control) Control->RecreateWnd();
}

// The live widget is asked first, since it knows the true caret. Without one, the end of a TEdit's
// selection stands for the caret; other controls give 0.
int GetCharIndexAtCaretVz(TWinControl* Edit) {
    if (!Edit) return 0;
    if (Edit->HandleAllocated()) {
        if (auto* line = qobject_cast<QLineEdit*>(Edit->Handle())) return line->cursorPosition();
        if (auto* plain = qobject_cast<QPlainTextEdit*>(Edit->Handle())) return plain->textCursor().position();
    }
    if (auto* e = dynamic_cast<TEdit*>(Edit)) return e->SelStart() + e->SelLength();
    return 0;
}

void PostQuitMessageVz(int /*ExitCode*/) {
    if (Application) Application->Terminate();
}

int GetMessageTimeVz() {
    return GetMessageTime();
}

bool InvalidateRectVz(HWND Wnd, const TRect* R, bool /*Erase*/) {
    TWinControl* c = FindControl(Wnd);
    if (!c) return false;
    if (R) c->InvalidateRect(*R);
    else c->Invalidate();
    return true;
}

bool ValidateRectVz(HWND Wnd, const TRect* /*R*/) {
    return FindControl(Wnd) != nullptr;
}

bool ScrollWindowExVz(HWND Wnd, int DX, int DY, const TRect* ScrollRect, const TRect* /*ClipRect*/, void* /*UpdateRgn*/,
                      unsigned /*Flags*/) {
    TWinControl* c = FindControl(Wnd);
    if (!c) return false;
    // Without a scroll rectangle the whole client area moves.
    c->ScrollRect(DX, DY, ScrollRect ? *ScrollRect : c->ClientRect());
    return true;
}

HWND SetFocusVz(HWND Wnd) {
    HWND previous = nullptr;
    // The focused widget may be an inner part of a control, so the search climbs the parents to
    // the first widget that belongs to a control. This must happen before the focus moves, and the
    // result is returned even if the new window cannot take the focus.
    for (QWidget* w = QApplication::focusWidget(); w && !previous; w = w->parentWidget())
        if (FindControl(w)) previous = w;
    if (TWinControl* c = FindControl(Wnd)) {
        if (c->CanFocus()) c->SetFocus();
    }
    return previous;
}

bool IsChildVz(HWND Parent, HWND Wnd) {
    // A window is not its own child. Qt's isAncestorOf accepts any depth, but only within the same
    // top-level window.
    return Parent && Wnd && Parent != Wnd && Parent->isAncestorOf(Wnd);
}

unsigned SetLayoutVz(HDC DC, unsigned Layout) {
    return SetLayout(DC, Layout);
}

LRESULT SendEditGetSelVz(HWND Wnd, int* Start, int* End) {
    int s = 0, e = 0;
    if (TWinControl* c = FindControl(Wnd)) {
        if (auto* edit = dynamic_cast<TEdit*>(c)) {
            s = edit->SelStart();
            e = s + edit->SelLength();
        } else if (auto* line = qobject_cast<QLineEdit*>(Wnd)) {
            // With nothing selected, both ends are the caret position.
            s = line->hasSelectedText() ? line->selectionStart() : line->cursorPosition();
            e = s + static_cast<int>(line->selectedText().size());
        }
    }
    if (Start) *Start = s;
    if (End) *End = e;
    // The start goes into the low word and the end into the high word: 2 and 5 give 0x00050002.
    // Positions above 65535 do not fit here, so callers with long texts need the Start and End
    // pointers.
    return static_cast<LRESULT>((static_cast<std::uint32_t>(e) << 16) | (static_cast<std::uint32_t>(s) & 0xFFFFu));
}

void SendEditSetSelVz(TWinControl* Edit, int Start, int End) {
    if (auto* edit = dynamic_cast<TEdit*>(Edit)) {
        const int len = static_cast<int>(edit->Text().size());
        // As the edit control has it: -1 as the start takes the selection away, -1 as the end
        // selects to the end of the text.
        if (Start < 0) {
            edit->SetSelLength(0);
            return;
        }
        // Both ends are held to the text length and may come in either order. In a text of 10
        // characters, 4 and -1 select 6 characters from 4, and 7 and 3 select 4 characters from 3.
        if (End < 0 || End > len) End = len;
        Start = std::min(Start, len);
        edit->SetSelStart(std::min(Start, End));
        edit->SetSelLength(std::abs(End - Start));
    }
}

void MessageToWMKeyVz(const TMessage& Message, TWMKey& Key) {
    Key.Msg = Message.Msg;
    Key.CharCode = static_cast<Word>(Message.WParam & 0xFFFFu);
    Key.KeyData = Message.LParam;
    Key.Result = Message.Result;
}

void MessageToWMMouseVz(const TMessage& Message, TWMMouse& Mouse) {
    Mouse.Msg = Message.Msg;
    Mouse.Keys = Message.WParam;
    TPoint p;
    // The halves are read as signed numbers, so a position left of or above the window, as happens
    // during mouse capture, stays negative.
    SmallPointToPointVz(static_cast<std::uint32_t>(Message.LParam), p);
    Mouse.XPos = static_cast<SmallInt>(p.X);
    Mouse.YPos = static_cast<SmallInt>(p.Y);
    Mouse.Result = Message.Result;
}

bool SetDropShadowClassStyleVz(TWinControl* Form, bool Shadow) {
    if (Form) SetWindowDropShadow(Form, Shadow);
    return true;
}

void RemovePendingMessageVz(HWND Wnd, UINT Msg) {
    TMsg m;
    // A posted quit request never reaches this queue on this platform (the application's
    // Terminate ends the loops), so a taken message is simply dropped.
    PeekMessage(m, Wnd, Msg, Msg, PM_REMOVE);
}

LRESULT SendMessageVz(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam) {
    return SendMessage(Wnd, Msg, WParam, LParam);
}

// ---- rectangles and points ----------------------------------------------------------------------

TRect EmptyRectVz() {
    return TRect(0, 0, 0, 0);
}

bool IsRectEmptyVz(const TRect& R) {
    // Zero or negative width or height counts as empty, so a rectangle with swapped sides is empty
    // too.
    return !(R.Left < R.Right && R.Top < R.Bottom);
}

TRect OffsetRectSidesVz(const TRect& R, int DLeft, int DTop, int DRight, int DBottom) {
    return TRect(R.Left + DLeft, R.Top + DTop, R.Right + DRight, R.Bottom + DBottom);
}

bool LPtoDPRectVz(HDC DC, TRect& R) {
    if (!DC) return false;
    // Each corner is mapped on its own and the sides are not sorted afterwards, so a mapping that
    // mirrors an axis can leave Right below Left.
    const TPoint tl = DC->LPtoDP(TPoint(R.Left, R.Top));
    const TPoint br = DC->LPtoDP(TPoint(R.Right, R.Bottom));
    R = TRect(tl.X, tl.Y, br.X, br.Y);
    return true;
}

void MoveRectToVz(TRect& R, int X, int Y) {
    // The size has to be read before R is overwritten.
    const int w = R.Width();
    const int h = R.Height();
    R = TRect(X, Y, X + w, Y + h);
}

void MoveRectToPointVz(TRect& R, const TPoint& P) {
    MoveRectToVz(R, P.X, P.Y);
}

// The low word is X and the high word Y, each sign-extended from 16 bits: 0x0005FFFE gives X = -2
// and Y = 5.
void SmallPointToPointVz(std::uint32_t SmallPoint, TPoint& P) {
    P.X = static_cast<std::int16_t>(SmallPoint & 0xFFFFu);
    P.Y = static_cast<std::int16_t>((SmallPoint >> 16) & 0xFFFFu);
}

void GetControlClientRectVz(TWinControl* Control, TRect& R) {
    // The client rectangle is the same with and without a window on this platform; the control's
    // adjustment (borders, panels) is applied to it.
    R = Control->AdjustClientRect();
}

// ---- fonts and text drawing ---------------------------------------------------------------------

namespace {
// Owns the shared canvas and frees it at the end of the process.
struct TScreenCanvasHolder {
    TCanvas* Canvas = nullptr;
    ~TScreenCanvasHolder() {
        if (!Canvas) return;
        // The device context is not the canvas's to release, so it is detached before the canvas
        // is freed.
        Canvas->SetHandle(nullptr);
        Canvas->Free();
    }
};
}  // namespace

// The canvas is made on first use and shared by its callers, who must not free it. It keeps
// whatever font the last user set, so set the font before measuring.
TCanvas* GetScreenCanvasVz() {
    HDC dc = ScreenDC();  // lives for the whole process
    static TScreenCanvasHolder holder;
    if (!holder.Canvas) {
        holder.Canvas = New<TCanvas>();
        holder.Canvas->SetHandle(dc);
    }
    return holder.Canvas;
}

Integer GetFontSizeVz(TFont* Font, TCanvas*) {
    return Font->Size();
}

Integer GetFontPixelHeightVz(TFont* Font) {
    // By the VCL convention a negative Height is the character height in pixels, so -13 gives 13;
    // a positive Height comes out negative.
    return -Font->Height();
}

Integer GetFontTextHeightVz(TCanvas* Canvas, TFont* Font, bool WithExternalLeading) {
    TCanvas* c = (Canvas && Canvas->HandleAllocated()) ? Canvas : GetScreenCanvasVz();
    // The font stays set on the canvas after the call, also when it is the caller's own.
    c->SetFont(Font);
    TTextMetric tm;
    GetTextMetrics(c->Handle(), tm);
    return WithExternalLeading ? tm.tmHeight + tm.tmExternalLeading : tm.tmHeight;
}

void GetTextMetricsVz(TCanvas* Canvas, TTextMetric& TM) {
    TCanvas* c = Canvas;
    // A canvas without a handle is not given one just for measuring; the screen canvas takes over
    // its font instead. Canvas itself must not be null.
    if (!Canvas->HandleAllocated()) {
        c = GetScreenCanvasVz();
        c->SetFont(Canvas->Font());
    }
    c->TextHeight(String());  // realises the font on the device context
    GetTextMetrics(c->Handle(), TM);
}

// Extents gets one entry per code unit: entry i is the width in pixels of the text up to and
// including unit i. Size is measured separately over the whole text. Empty text gives no entries.
void GetTextExtentExPointVz(TCanvas* Canvas, const String& Text, TSize& Size, std::vector<int>& Extents) {
    Size = TSize(0, 0);
    Extents.assign(static_cast<std::size_t>(Text.size()), 0);
    Canvas->TextHeight(String());  // realises the font on the device context
    HDC dc = Canvas->Handle();
    Size = dc->GetTextExtent(Text);
    // Measuring every start of the text on its own costs the square of its length (seconds for a
    // long memo in a cell). Widths add up across a blank, where one piece of text no longer shapes
    // the next: the text is measured in pieces ending at a blank (a run without one is cut every
    // 64 code units, never inside a surrogate pair), each piece's starts on their own.
    const QFontMetricsF& fm = dc->FontMetrics();
    constexpr qsizetype kLongestPiece = 64;
    const qsizetype n = Text.size();
    qreal before = 0;  // the width of the pieces done
    qsizetype start = 0;
    for (qsizetype i = 0; i < n; ++i) {
        // For "ab cd" the pieces are "ab " and "cd", so entry 3 is the width of "ab " plus the
        // width of "c".
        const qreal piece = fm.horizontalAdvance(Text.mid(start, i - start + 1));
        // The running sum stays fractional and only the stored entry is rounded, so rounding
        // errors do not pile up from piece to piece.
        Extents[static_cast<std::size_t>(i)] = static_cast<int>(std::lround(before + piece));
        const bool last = i + 1 == n;
        // A piece that reaches its 64th unit on the first half of a surrogate pair runs one unit
        // longer, so that the pair is measured whole.
        const bool cut = Text[i] == u' ' || (i + 1 - start >= kLongestPiece && !Text[i].isHighSurrogate());
        if (!last && cut) {
            before += piece;
            start = i + 1;
        }
    }
}

int DrawTextVz(HDC DC, const String& Text, int Length, TRect& R, unsigned Flags) {
    // A negative Length means the whole text, and one beyond the end does the same.
    return DrawText(DC, Length < 0 ? Text : Text.left(Length), R, Flags);
}

int DrawTextExVz(HDC DC, const String& Text, TRect& R, unsigned Flags, const TDrawTextParams& Params) {
    // The drawing call takes a pointer it may write through, so it gets a copy and the caller's
    // parameters stay as they are.
    TDrawTextParams p = Params;
    return DrawTextEx(DC, Text, R, Flags, &p);
}

int DrawTextExPlainVz(HDC DC, const String& Text, TRect& R, unsigned Flags) {
    return DrawTextEx(DC, Text, R, Flags, nullptr);
}

void DrawTextWithOptionsVz(TCanvas* Canvas, const String& Text, const TRect& R, const TDrawTextOptionsVz& Options,
                           const TRect& /*Margins*/) {
    unsigned flags = 0;
    // Mode 1 wraps at words and mode 2 keeps one line; with other values neither flag is set and
    // the text breaks only at its own line ends.
    if (Options.LineMode == 1) flags |= DT_WORDBREAK;
    else if (Options.LineMode == 2) flags |= DT_SINGLELINE;
    if (Options.EndEllipsis) flags |= DT_END_ELLIPSIS;
    flags |= DT_EXPANDTABS | DT_NOPREFIX;
    switch (Options.Alignment) {
    case taRightJustify: flags |= DT_RIGHT; break;
    case taCenter: flags |= DT_CENTER; break;
    default: flags |= DT_LEFT; break;
    }
    if (Options.RightToLeftReading) flags |= DT_RTLREADING;
    // The brush is left clear afterwards; a caller that goes on to fill with this canvas has to
    // set its style again.
    if (!Options.Opaque) Canvas->Brush()->SetStyle(bsClear);

    Canvas->TextHeight(String());  // realises font and brush on the device context
    HDC dc = Canvas->Handle();
    TRect drawRect = R;
    if (Options.Layout != tlTop) {
        // The text is measured with the same flags into a copy, because DT_CALCRECT changes the
        // rectangle it is given. In a rectangle from 0 to 40, a text 16 high starts at 12 when
        // centred and at 24 at the bottom. A text 60 high starts at -10 or -20, above the
        // rectangle.
        TRect calc = R;
        const int h = DrawTextEx(dc, Text, calc, flags | DT_CALCRECT, nullptr);
        if (Options.Layout == tlCenter) drawRect.Top = (R.Bottom + R.Top - h) / 2;
        else drawRect.Top = R.Bottom - h;
    }
    DrawTextEx(dc, Text, drawRect, flags, nullptr);
}

void DrawTextInRectVz(TCanvas* Canvas, const String& Text, const TRect& R) {
    TDrawTextOptionsVz o;
    // Taking Opaque from the present brush style means the call below leaves the brush unchanged.
    o.Opaque = Canvas->Brush()->Style() != bsClear;
    DrawTextWithOptionsVz(Canvas, Text, R, o);
}

void ExtTextOutVz(HDC DC, int X, int Y, unsigned Options, const TRect* R, const String& Text, int Length) {
    ExtTextOut(DC, X, Y, Options, R, Length < 0 ? Text : Text.left(Length));
}

void PolyPolylineVz(TCanvas* Canvas, const TPointArrayVz& Points, const std::vector<int>& Counts, int PolylineCount) {
    // The lines lie one after another in Points, and this is the index where the next begins:
    // counts of 2 and 3 use points 0 to 1 and 2 to 4. A negative count is taken as 0.
    std::size_t at = 0;
    for (int i = 0; i < PolylineCount && i < static_cast<int>(Counts.size()); ++i) {
        const std::size_t n = static_cast<std::size_t>(std::max(0, Counts[static_cast<std::size_t>(i)]));
        // A count that runs past the points ends the drawing; the lines before it are already
        // drawn.
        if (at + n > Points.size()) break;
        Canvas->Polyline(std::vector<TPoint>(Points.begin() + static_cast<std::ptrdiff_t>(at),
                                             Points.begin() + static_cast<std::ptrdiff_t>(at + n)));
        at += n;
    }
}

// Builds the region row by row from one-pixel-high rectangles. Fewer than three points give an
// empty region. A rectangle with corners (0,0) and (4,3) is crossed at 0 and 4 in rows 0 to 2, so
// its right column and bottom row at 4 and 3 stay outside.
TRegion CreatePolygonRgnVz(const TPoint* Points, int Count, int FillMode) {
    TRegion rgn;
    if (!Points || Count < 3) return rgn;
    int top = Points[0].Y, bottom = Points[0].Y;
    for (int i = 1; i < Count; ++i) {
        top = std::min(top, Points[i].Y);
        bottom = std::max(bottom, Points[i].Y);
    }
    // Each pixel row is sampled at its middle; the crossings of the edges with it, with the
    // direction of each edge, give the covered spans.
    struct Crossing {
        double X;
        int Dir;
    };
    std::vector<Crossing> xs;
    for (int y = top; y < bottom; ++y) {
        // Corners have whole coordinates, so a sample at the half never hits one, and a corner
        // shared by two edges is not counted twice.
        const double cy = y + 0.5;
        xs.clear();
        for (int i = 0; i < Count; ++i) {
            const TPoint& a = Points[i];
            // The remainder joins the last point back to the first, so callers need not repeat the
            // first point.
            const TPoint& b = Points[(i + 1) % Count];
            // A horizontal edge crosses no sample row, and leaving it out also prevents a division
            // by zero below.
            if (a.Y == b.Y) continue;
            const bool down = a.Y < b.Y;
            const int y0 = down ? a.Y : b.Y, y1 = down ? b.Y : a.Y;
            if (cy < y0 || cy >= y1) continue;
            xs.push_back({a.X + (cy - a.Y) * (b.X - a.X) / double(b.Y - a.Y), down ? 1 : -1});
        }
        // The spans are formed from neighbouring crossings, so they must run from left to right.
        std::sort(xs.begin(), xs.end(), [](const Crossing& l, const Crossing& r) { return l.X < r.X; });
        int winding = 0;
        for (std::size_t k = 0; k + 1 < xs.size(); ++k) {
            winding += xs[k].Dir;
            // WINDING fills where the edge directions passed so far do not cancel out; the other
            // mode fills every second span, starting with the first.
            const bool inside = FillMode == WINDING ? winding != 0 : (k % 2) == 0;
            if (!inside) continue;
            // This is the first pixel whose middle is at or right of the crossing. A span from 2.5
            // to 5.2 gives 2 and 5, hence pixels 2 to 4. Both ends use the same rule, so touching
            // spans neither overlap nor leave a gap.
            const int l = static_cast<int>(std::ceil(xs[k].X - 0.5));
            const int r = static_cast<int>(std::ceil(xs[k + 1].X - 0.5));
            if (l < r) rgn.Add(TRect(l, y, r, y + 1));
        }
    }
    return rgn;
}

void LoadBitmapFromResourceNameVz(TBitmap* Bitmap, void* /*Instance*/, const String& Name) {
    // The program's bitmap resources are in the Qt resource system under :/bitmaps.
    QFile f(QStringLiteral(":/bitmaps/") + Name + QStringLiteral(".bmp"));
    if (!f.open(QIODevice::ReadOnly)) throw EResNotFound(QStringLiteral("Resource %1 not found").arg(Name));
    const QByteArray bytes = f.readAll();
    TOwned<TMemoryStream> ms = NewOwned<TMemoryStream>();
    ms->WriteBuffer(bytes.constData(), static_cast<Integer>(bytes.size()));
    // Writing leaves the position at the end of the stream, and the bitmap is read from the
    // current position.
    ms->SetPosition(0);
    Bitmap->LoadFromStream(ms.get());
}

// The caller owns the bitmap. Only a missing resource gives nullptr; other errors pass through,
// and the bitmap is then freed by its holder.
TBitmap* LoadBitmapVz(void* Instance, const String& Name) {
    TOwned<TBitmap> b = NewOwned<TBitmap>();
    try {
        LoadBitmapFromResourceNameVz(b.get(), Instance, Name);
    } catch (const EResNotFound&) {
        return nullptr;
    }
    return b.release();
}

String FormatMaskTextVz(const String& EditMask, const String& Value) {
    // Blanks show as the mask's own blank character, as a masked edit shows them: an empty edit
    // compares equal to the mask applied to an empty text.
    const Char blank = MaskGetMaskBlank(EditMask);
    // A mask that saves its literals expects them in Value already, so the text is only padded;
    // otherwise formatting puts the literals in.
    if (MaskGetMaskSave(EditMask)) return PadInputLiterals(EditMask, Value, blank);
    return MaskDoFormatText(EditMask, Value, blank);
}

TPoint InterpolatePointVz(const TPoint& P1, const TPoint& P2, double Fraction) {
    // The step is cut towards zero, so the result leans to P1: halfway from 10 to 5 is 8, and
    // halfway from 5 to 10 is 7.
    return TPoint(P1.X + static_cast<int>(std::trunc((P2.X - P1.X) * Fraction)),
                  P1.Y + static_cast<int>(std::trunc((P2.Y - P1.Y) * Fraction)));
}

TRect GetControlScreenRectVz(TControl* Control) {
    const TPoint o = Control->ClientOrigin();
    return TRect(o.X, o.Y, o.X + Control->Width(), o.Y + Control->Height());
}

// Goes down one level at a time to the innermost enabled control under the point. Parent itself is
// returned when no child is there, without a check that the point lies inside it.
TControl* ControlAtScreenPointVz(TWinControl* Parent, const TPoint& Screen) {
    TControl* at = Parent;
    while (auto* w = dynamic_cast<TWinControl*>(at)) {
        TControl* child = w->ControlAtPos(w->ScreenToClient(Screen), false, true);
        if (!child) break;
        at = child;
    }
    return at;
}

bool IsWithinDoubleClickVz(const TPoint& FirstClick, const TPoint& SecondClick, unsigned ElapsedMs) {
    // Time and distance limits are inclusive, and each axis is tested on its own.
    return ElapsedMs <= GetDoubleClickTime() &&
           std::abs(SecondClick.X - FirstClick.X) <= GetSystemMetrics(SM_CXDOUBLECLK) &&
           std::abs(SecondClick.Y - FirstClick.Y) <= GetSystemMetrics(SM_CYDOUBLECLK);
}

bool IsMouseButtonDownVz(TMouseButton Button) {
    const TShiftState s = GetAsyncShiftState();
    switch (Button) {
        case mbLeft: return s.Contains(ssLeft);
        case mbRight: return s.Contains(ssRight);
        case mbMiddle: return s.Contains(ssMiddle);
    }
    return false;
}

TShiftState GetShiftStateVz() {
    const TShiftState s = GetAsyncShiftState();
    TShiftState r;
    // Only the three keys are passed on, so a held mouse button does not upset a comparison with a
    // set of keys.
    for (TShiftStateItem i : {ssShift, ssAlt, ssCtrl})
        if (s.Contains(i)) r.Include(i);
    return r;
}

void GetCursorPosVz(TPoint& P) {
    const QPoint p = QCursor::pos();
    P = TPoint(p.x(), p.y());
}

namespace {
// The queued click of the control's window, tested by Passes(window, point in the window).
template <class Test>
bool RemoveQueuedClickVz(TControl* Control, Test Passes) {
    if (!Control) return false;
    auto* w = dynamic_cast<TWinControl*>(Control);
    // A control without a window of its own gets its clicks through its parent's window, so that
    // queue is searched.
    if (!w) w = Control->Parent();
    if (!w || !w->HandleAllocated()) return false;
    const HWND wnd = w->Handle();
    TMsg m;
    // The message is only looked at here, because a click that fails the test must stay in the
    // queue for its normal handling.
    if (!PeekMessage(m, wnd, WM_LBUTTONDOWN, WM_LBUTTONDBLCLK, PM_NOREMOVE)) return false;
    // The range peeked also covers WM_LBUTTONUP, which lies between the two; a release waiting
    // first means no click is taken.
    if (m.message != WM_LBUTTONDOWN && m.message != WM_LBUTTONDBLCLK) return false;
    TPoint p;
    SmallPointToPointVz(static_cast<std::uint32_t>(m.lParam), p);
    if (!Passes(w, p)) return false;
    // The message seen was the first in the range and so the first of its kind, which is why
    // filtering by that kind removes the same one.
    PeekMessage(m, wnd, m.message, m.message, PM_REMOVE);
    return true;
}
}  // namespace

bool RemoveQueuedClickInControlVz(TControl* Control) {
    return RemoveQueuedClickVz(Control, [Control](TWinControl* W, const TPoint& P) {
        // A windowless control must also be the one hit at that point, since a sibling may cover
        // it; disabled controls count in this test.
        if (Control != W && W->ControlAtPos(P, true, false) != Control) return false;
        // The point is relative to the window, so for a windowless control it goes through screen
        // coordinates into the control's own.
        const TPoint c = Control == W ? P : Control->ScreenToClient(W->ClientToScreen(P));
        return PointInRectVz(Control->ClientRect(), c);
    });
}

// Goes by the hit test alone and, unlike RemoveQueuedClickInControlVz, does not ask for the client
// rectangle.
bool RemoveQueuedClickOnControlVz(TControl* Control) {
    return RemoveQueuedClickVz(Control, [Control](TWinControl* W, const TPoint& P) {
        return W->ControlAtPos(P, true, false) == Control;
    });
}

// Walks the tree of ownership, not of parents. Component itself gets no message, and components of
// another class are still searched for matching ones they own.
void PerformOnComponentsVz(TComponent* Component, TClass Class, UINT Msg, WPARAM WParam, LPARAM LParam) {
    for (int i = 0; i < Component->ComponentCount(); ++i) {
        TComponent* c = Component->Components(i);
        if (c->InheritsFrom(Class))
            if (auto* control = dynamic_cast<TControl*>(c)) control->Perform(Msg, WParam, LParam);
        PerformOnComponentsVz(c, Class, Msg, WParam, LParam);
    }
}

bool PointInRectVz(const TRect& R, const TPoint& P) {
    // Left and top belong to the rectangle, right and bottom do not: from 0 to 10, 9 is inside and
    // 10 outside. Areas that share a side therefore never both claim a point.
    return R.Left <= P.X && P.X < R.Right && R.Top <= P.Y && P.Y < R.Bottom;
}

TCursorHandle* LoadCursorOrRaiseVz(void* Instance, const char* Name) {
    HCURSOR h = LoadCursor(Instance, Name);
    if (!h) throw EOutOfResources(QStringLiteral("Cannot load cursor resource"));
    return h;
}

TCursor LoadRegisterCursorVz(const char* Name) {
    HCURSOR def = Screen->Cursors(0);
    for (int i = 1; i <= 32767; ++i) {
        // A number without a cursor of its own yields the default one, so a match with number 0
        // marks a free place. The cursor is loaded only once a place is found, and a failed load
        // raises before anything is registered.
        if (Screen->Cursors(i) != def) continue;
        Screen->SetCursors(i, LoadCursorOrRaiseVz(HInstance, Name));
        return static_cast<TCursor>(i);
    }
    throw Exception(QStringLiteral("LoadRegisterCursorVz could not register cursor - \"%1\"").arg(QString::fromLatin1(Name)));
}

void PostApplicationMessageOnceVz(UINT Msg, WPARAM WParam, LPARAM LParam) {
    TMsg waiting;
    // Only the message number is compared: one already waiting holds back the new one even if its
    // parameters differ, so the receiver must not rely on the latest parameters.
    if (PeekMessage(waiting, nullptr, Msg, Msg, PM_NOREMOVE)) return;
    if (HWND app = Application ? Application->Handle() : nullptr) PostMessage(app, Msg, WParam, LParam);
}

// Out of line: each class's vtable and typeinfo have their home in this library.
TCustomControlVz::~TCustomControlVz() = default;

/*
 * Provides a GDI-style device context on top of Qt and a canvas that draws through it. The context
 * keeps its settings in one copyable state S, and coordinates pass from logical units through the
 * world transform and the window-to-viewport mapping to device pixels, with a final mirror for
 * right-to-left layouts. TPainterDC turns that state into QPainter calls at the moment of drawing.
 * The clip is stored in device pixels, so later mapping changes do not move it. TCanvas owns a
 * font, a pen and a brush and selects them lazily: a change only clears a flag, and RequiredState
 * selects what is stale before the next drawing call.
 */
#include "platform/gui/canvas.h"

#include "platform/gui/imaging.h"
#include "platform/rtl/exceptions.h"

#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <QPolygon>
#include <QTransform>
#include <cmath>

namespace {

// Gives GDI's return code for a region: nothing left, a single rectangle, or several. The clip
// methods return it to their callers.
int RegionKind(const QRegion& R) {
    if (R.isEmpty()) return NULLREGION;
    return R.rectCount() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

// COLORREF keeps red in its low byte, the reverse of Qt's QRgb, so colours cross over by component
// and never as raw numbers.
QColor ToQColor(COLORREF C) { return QColor(GetRValue(C), GetGValue(C), GetBValue(C)); }
COLORREF FromQRgb(QRgb C) { return RGB(qRed(C), qGreen(C), qBlue(C)); }

// Puts the edges in ascending order. Mirroring and negative extents swap edges, so the rectangle
// mappings run their result through this before width or emptiness is judged.
TRect Normalized(const TRect& R) {
    return TRect(std::min(R.Left, R.Right), std::min(R.Top, R.Bottom), std::max(R.Left, R.Right),
                 std::max(R.Top, R.Bottom));
}

// Rounds a font metric up to whole pixels but forgives floating-point noise: 13.0004 stays 13,
// while 13.2 becomes 14.
int CeilMetric(qreal v) { return int(std::ceil(v - 1e-3)); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// TDeviceContext

TDeviceContext::TDeviceContext() = default;
TDeviceContext::~TDeviceContext() = default;

void TDeviceContext::SelectFont(const TLogFont& Font) {
    // Selecting an equal font again keeps the cached QFont and metrics. A different one drops
    // both, and they are rebuilt on the next use.
    if (S.Font == Font) return;
    S.Font = Font;
    FQtFont.reset();
    FMetrics.reset();
    FontChanged();
}

void TDeviceContext::SelectPen(const TLogPen& Pen) { S.Pen = Pen; }
void TDeviceContext::SelectBrush(const TLogBrush& Brush) { S.Brush = Brush; }

// Returns the previous colour, as the other setters return their previous value, so that a caller
// can put it back. The mask drops the top byte and leaves plain 24-bit RGB.
COLORREF TDeviceContext::SetTextColor(COLORREF Color) { return std::exchange(S.TextColor, Color & 0xFFFFFF); }
COLORREF TDeviceContext::SetBkColor(COLORREF Color) { return std::exchange(S.BkColor, Color & 0xFFFFFF); }
// A mode other than TRANSPARENT is stored as OPAQUE, so later tests need to compare with one value
// only.
int TDeviceContext::SetBkMode(int Mode) { return std::exchange(S.BkMode, Mode == TRANSPARENT ? TRANSPARENT : OPAQUE); }
unsigned TDeviceContext::SetTextAlign(unsigned Align) { return std::exchange(S.TextAlign, Align); }
int TDeviceContext::SetROP2(int Rop) { return std::exchange(S.Rop2, Rop); }

TPoint TDeviceContext::SetWindowOrg(const TPoint& P) { return std::exchange(S.WindowOrg, P); }
TPoint TDeviceContext::SetViewportOrg(const TPoint& P) { return std::exchange(S.ViewportOrg, P); }
unsigned TDeviceContext::SetLayout(unsigned Layout) { return std::exchange(S.Layout, Layout); }

// The result applies A first and then B. With A moving by 10 and B scaling by 2, eDx becomes 10 *
// 2 = 20, so x = 1 goes to 1 * 2 + 20 = 22, the same as (1 + 10) * 2.
XFORM CombineXForm(const XFORM& A, const XFORM& B) {
    XFORM r;
    r.eM11 = A.eM11 * B.eM11 + A.eM12 * B.eM21;
    r.eM12 = A.eM11 * B.eM12 + A.eM12 * B.eM22;
    r.eM21 = A.eM21 * B.eM11 + A.eM22 * B.eM21;
    r.eM22 = A.eM21 * B.eM12 + A.eM22 * B.eM22;
    r.eDx = A.eDx * B.eM11 + A.eDy * B.eM21 + B.eDx;
    r.eDy = A.eDx * B.eM12 + A.eDy * B.eM22 + B.eDy;
    return r;
}

// Returns the previous mode, or 0 when refused. Going back to GM_COMPATIBLE is refused while a
// world transform is set, because that mode offers no way to change it.
int TDeviceContext::SetGraphicsMode(int Mode) {
    if (Mode != GM_COMPATIBLE && Mode != GM_ADVANCED) return 0;
    if (Mode == GM_COMPATIBLE && !S.World.IsIdentity()) return 0;
    return std::exchange(S.GraphicsMode, Mode);
}

bool TDeviceContext::SetWorldTransform(const XFORM& X) {
    if (S.GraphicsMode != GM_ADVANCED) return false;
    // A matrix with a zero determinant cannot be inverted, and PageToWorld divides by the
    // determinant.
    if (X.eM11 * X.eM22 - X.eM12 * X.eM21 == 0) return false;
    S.World = X;
    return true;
}

// MWT_LEFTMULTIPLY applies X before the current transform, MWT_RIGHTMULTIPLY after it.
// MWT_IDENTITY ignores X, so it may be null there. The product is checked before it is stored, so
// a refusal leaves the state unchanged.
bool TDeviceContext::ModifyWorldTransform(const XFORM* X, unsigned Mode) {
    if (S.GraphicsMode != GM_ADVANCED) return false;
    if (Mode == MWT_IDENTITY) {
        S.World = XFORM();
        return true;
    }
    if (!X || (Mode != MWT_LEFTMULTIPLY && Mode != MWT_RIGHTMULTIPLY)) return false;
    XFORM r = Mode == MWT_LEFTMULTIPLY ? CombineXForm(*X, S.World) : CombineXForm(S.World, *X);
    if (r.eM11 * r.eM22 - r.eM12 * r.eM21 == 0) return false;
    S.World = r;
    return true;
}

namespace {

TPoint WorldToPage(const XFORM& W, long long X, long long Y) {
    // Without a transform the integers skip floating point; they are only limited to the range of
    // int.
    if (W.IsIdentity()) return {SatInt(X), SatInt(Y)};
    double x = double(X) * W.eM11 + double(Y) * W.eM21 + W.eDx;
    double y = double(X) * W.eM12 + double(Y) * W.eM22 + W.eDy;
    return {SatInt(std::llround(x)), SatInt(std::llround(y))};
}

// The inverse of WorldToPage: take off the translation, then multiply by the inverse matrix. The
// transform setters keep the determinant away from zero.
TPoint PageToWorld(const XFORM& W, long long X, long long Y) {
    if (W.IsIdentity()) return {SatInt(X), SatInt(Y)};
    double det = W.eM11 * W.eM22 - W.eM12 * W.eM21;
    double px = double(X) - W.eDx, py = double(Y) - W.eDy;
    double x = (px * W.eM22 - py * W.eM21) / det;
    double y = (py * W.eM11 - px * W.eM12) / det;
    return {SatInt(std::llround(x)), SatInt(std::llround(y))};
}

// The bounding box of a rectangle's four corners carried through Map.
template <class F> TRect MapRectCorners(const TRect& R, F Map) {
    // Four corners are needed because a rotation can make whichever of them the outermost. The box
    // encloses the turned rectangle and can therefore cover more than the rectangle itself.
    TPoint c[4] = {Map(R.Left, R.Top), Map(R.Right, R.Top), Map(R.Left, R.Bottom), Map(R.Right, R.Bottom)};
    TRect b(c[0].X, c[0].Y, c[0].X, c[0].Y);
    for (const TPoint& p : c) {
        b.Left = std::min(b.Left, p.X);
        b.Top = std::min(b.Top, p.Y);
        b.Right = std::max(b.Right, p.X);
        b.Bottom = std::max(b.Bottom, p.Y);
    }
    return b;
}

}  // namespace

namespace {

// One axis of the window-to-viewport mapping. Edges (of rectangles) map plainly; a point, being a
// pixel, lands on the pixel of its mirror when the axis is turned round.
struct TAxisMap {
    // Kept as long long so that subtracting two origins or coordinates of int range cannot
    // overflow.
    long long WindowOrg, ViewportOrg, WindowExt, ViewportExt;
    // The axis runs backwards when exactly one extent is negative; two negative extents cancel
    // out.
    bool Turned() const { return (WindowExt < 0) != (ViewportExt < 0); }
    long long Scale(long long V) const {
        // Equal and opposite extents are handled without division, so the common 1:1 and mirrored
        // cases stay exact. Other ratios round to the nearest integer.
        if (WindowExt == ViewportExt) return V;
        if (WindowExt == -ViewportExt) return -V;
        return std::llround(double(V) * double(ViewportExt) / double(WindowExt));
    }
    long long Unscale(long long V) const {
        if (WindowExt == ViewportExt) return V;
        if (WindowExt == -ViewportExt) return -V;
        return std::llround(double(V) * double(WindowExt) / double(ViewportExt));
    }
    long long Edge(long long V) const { return Scale(V - WindowOrg) + ViewportOrg; }
    // With zero origins, window extent 1 and viewport extent -1, pixel 0 has the edges 0 and 1,
    // which land on 0 and -1. The pixel between them is -1, one less than Edge(0).
    long long Point(long long V) const { return Edge(V) - (Turned() ? 1 : 0); }
    long long EdgeBack(long long V) const { return Unscale(V - ViewportOrg) + WindowOrg; }
    // Undoes the shift of Point before mapping back: in the same example -1 becomes edge 0 and so
    // point 0 again.
    long long PointBack(long long V) const { return EdgeBack(V + (Turned() ? 1 : 0)); }
};

}  // namespace

// Returns the previous mode, or 0 for a mode that is not supported. MM_TEXT resets both extents to
// 1:1, which turns scaling off in TAxisMap.
int TDeviceContext::SetMapMode(int Mode) {
    if (Mode != MM_TEXT && Mode != MM_ANISOTROPIC) return 0;
    if (Mode == MM_TEXT) S.WindowExt = S.ViewportExt = TSize(1, 1);
    return std::exchange(S.MapMode, Mode);
}

// Extents can change only in MM_ANISOTROPIC, and a zero is refused because mapping back and forth
// divides by them. A refused call returns the current extent, which looks the same as a successful
// one that replaced it.
TSize TDeviceContext::SetWindowExt(const TSize& Ext) {
    if (S.MapMode != MM_ANISOTROPIC || Ext.cx == 0 || Ext.cy == 0) return S.WindowExt;
    return std::exchange(S.WindowExt, Ext);
}

TSize TDeviceContext::SetViewportExt(const TSize& Ext) {
    if (S.MapMode != MM_ANISOTROPIC || Ext.cx == 0 || Ext.cy == 0) return S.ViewportExt;
    return std::exchange(S.ViewportExt, Ext);
}

// A right-to-left layout and a turned x axis each reverse the direction, so together they cancel
// out and the result is not mirrored.
bool TDeviceContext::Mirrored() const {
    const bool turned = S.MapMode == MM_ANISOTROPIC && (S.WindowExt.cx < 0) != (S.ViewportExt.cx < 0);
    return ((S.Layout & LAYOUT_RTL) != 0) != turned;
}

TDeviceContext::TMapping TDeviceContext::Mapping() const {
    return {S.Layout, S.MapMode, S.WindowOrg, S.WindowExt, S.ViewportExt};
}

// Takes a mapping such as Mapping or Unmirror returned. Anisotropic mode with a zero extent falls
// back to MM_TEXT at 1:1, so the divisors stay nonzero. The viewport origin and the world
// transform are not part of a mapping and stay as they are.
void TDeviceContext::SetMapping(const TMapping& M) {
    S.Layout = M.Layout;
    S.MapMode = M.MapMode == MM_ANISOTROPIC ? MM_ANISOTROPIC : MM_TEXT;
    S.WindowOrg = M.WindowOrg;
    const bool valid = S.MapMode == MM_ANISOTROPIC && M.WindowExt.cx && M.WindowExt.cy && M.ViewportExt.cx &&
                       M.ViewportExt.cy;
    S.WindowExt = valid ? M.WindowExt : TSize(1, 1);
    S.ViewportExt = valid ? M.ViewportExt : TSize(1, 1);
    if (!valid) S.MapMode = MM_TEXT;
}

// Switches to a default mapping that keeps the other layout bits and returns the old one. The
// caller hands that to SetMapping to get back.
TDeviceContext::TMapping TDeviceContext::Unmirror() {
    const TMapping old = Mapping();
    TMapping plain;
    plain.Layout = old.Layout & ~LAYOUT_RTL;
    SetMapping(plain);
    return old;
}

// Looks at layout, mode and world transform only; shifted origins still count as plain.
bool TDeviceContext::PlainMapping() const {
    return !(S.Layout & LAYOUT_RTL) && S.MapMode == MM_TEXT && S.World.IsIdentity();
}

namespace {

// The layout's mirror is not included here. The callers apply it, because it needs the width of
// the device.
TAxisMap XMap(const TDeviceContext::TMapping& M, const TPoint& ViewportOrg) {
    return {M.WindowOrg.X, ViewportOrg.X, M.WindowExt.cx, M.ViewportExt.cx};
}
TAxisMap YMap(const TDeviceContext::TMapping& M, const TPoint& ViewportOrg) {
    return {M.WindowOrg.Y, ViewportOrg.Y, M.WindowExt.cy, M.ViewportExt.cy};
}

}  // namespace

// The order is world transform, window-to-viewport mapping, then the layout's mirror. Mirroring a
// pixel needs the extra -1: on a device 100 wide, x = 0 goes to 99 and not to 100.
TPoint TDeviceContext::LPtoDP(const TPoint& P) const {
    TPoint w = WorldToPage(S.World, P.X, P.Y);
    const TMapping m = Mapping();
    int x = SatInt(XMap(m, S.ViewportOrg).Point(w.X));
    int y = SatInt(YMap(m, S.ViewportOrg).Point(w.Y));
    if (S.Layout & LAYOUT_RTL) x = SatInt((long long)DeviceSize().cx - 1 - x);
    return {x, y};
}

// Runs the steps of LPtoDP backwards: mirror first, then the axis mapping, then the inverse world
// transform.
TPoint TDeviceContext::DPtoLP(const TPoint& P) const {
    long long x = P.X;
    if (S.Layout & LAYOUT_RTL) x = (long long)DeviceSize().cx - 1 - x;
    const TMapping m = Mapping();
    return PageToWorld(S.World, XMap(m, S.ViewportOrg).PointBack(x), YMap(m, S.ViewportOrg).PointBack(P.Y));
}

// A rectangle is mapped by its edges and not by its pixels, so the mirror has no -1: on a device
// 100 wide, [10, 30) becomes [70, 90) and keeps its width of 20. Under a rotating transform the
// result is the bounding box.
TRect TDeviceContext::LPtoDP(const TRect& R) const {
    TRect n = Normalized(R);
    if (!S.World.IsIdentity())
        n = MapRectCorners(n, [this](long long X, long long Y) { return WorldToPage(S.World, X, Y); });
    const TMapping m = Mapping();
    const TAxisMap mx = XMap(m, S.ViewportOrg), my = YMap(m, S.ViewportOrg);
    TRect d = Normalized(TRect(SatInt(mx.Edge(n.Left)), SatInt(my.Edge(n.Top)), SatInt(mx.Edge(n.Right)),
                               SatInt(my.Edge(n.Bottom))));
    if (S.Layout & LAYOUT_RTL) {
        long long w = DeviceSize().cx;
        d = TRect(SatInt(w - d.Right), d.Top, SatInt(w - d.Left), d.Bottom);
    }
    return d;
}

// With a rotating world transform this does not undo LPtoDP exactly, since both directions widen
// to a bounding box.
TRect TDeviceContext::DPtoLP(const TRect& R) const {
    TRect d = Normalized(R);
    if (S.Layout & LAYOUT_RTL) {
        long long w = DeviceSize().cx;
        d = TRect(SatInt(w - d.Right), d.Top, SatInt(w - d.Left), d.Bottom);
    }
    const TMapping m = Mapping();
    const TAxisMap mx = XMap(m, S.ViewportOrg), my = YMap(m, S.ViewportOrg);
    TRect p = Normalized(TRect(SatInt(mx.EdgeBack(d.Left)), SatInt(my.EdgeBack(d.Top)), SatInt(mx.EdgeBack(d.Right)),
                               SatInt(my.EdgeBack(d.Bottom))));
    if (S.World.IsIdentity()) return p;
    return MapRectCorners(p, [this](long long X, long long Y) { return PageToWorld(S.World, X, Y); });
}

// Clip regions are built from this, so under a rotation they cover the bounding box and not the
// turned rectangle.
QRegion TDeviceContext::DeviceRegion(const TRect& LogicalRect) const {
    return QRegion(LPtoDP(LogicalRect).ToQRect());
}

// The returned level counts from 1 and is what RestoreDC takes as a positive argument.
int TDeviceContext::SaveDC() {
    FSaved.push_back(S);
    return int(FSaved.size());
}

bool TDeviceContext::RestoreDC(int SavedDC) {
    int n = int(FSaved.size());
    // A negative number counts back from the latest save: with three saved, -1 means level 3 and
    // -3 means level 1. Zero, or a level that does not exist, is refused.
    int level = SavedDC < 0 ? n + 1 + SavedDC : SavedDC;
    if (level < 1 || level > n) return false;
    TLogFont oldFont = S.Font;
    S = FSaved[size_t(level - 1)];
    // The restored level is used up together with those saved after it: restoring level 2 of 3
    // leaves one.
    FSaved.resize(size_t(level - 1));
    // The font caches are dropped only if the font really differs, so a save and restore around
    // other settings costs no new metrics.
    if (!(oldFont == S.Font)) {
        FQtFont.reset();
        FMetrics.reset();
        FontChanged();
    }
    // The clip in S has been replaced, and the painter holds its own copy, which has to be brought
    // in line.
    ClipChanged();
    return true;
}

// Narrows the current clip. If there is none yet, the rectangle is cut to the device area, so the
// reported region kind refers to pixels that exist.
int TDeviceContext::IntersectClipRect(const TRect& R) {
    QRegion r = DeviceRegion(R);
    if (S.HasClip)
        S.Clip = S.Clip.intersected(r);
    else
        S.Clip = r.intersected(QRect(0, 0, DeviceSize().cx, DeviceSize().cy));
    S.HasClip = true;
    ClipChanged();
    return RegionKind(S.Clip);
}

int TDeviceContext::ExcludeClipRect(const TRect& R) {
    // Something must be there to subtract from, so without a clip the whole device area serves as
    // the starting region.
    QRegion base = S.HasClip ? S.Clip : QRegion(QRect(0, 0, DeviceSize().cx, DeviceSize().cy));
    S.Clip = base.subtracted(DeviceRegion(R));
    S.HasClip = true;
    ClipChanged();
    return RegionKind(S.Clip);
}

// Replaces the clip instead of narrowing it. Null removes clipping altogether.
int TDeviceContext::SelectClipRgn(const TRegion* Rgn) {
    if (!Rgn) {
        S.HasClip = false;
        S.Clip = QRegion();
        ClipChanged();
        return SIMPLEREGION;
    }
    // The region is in device units, as the window's own rectangles are.
    QRegion r;
    for (const TRect& x : Rgn->Rects()) r += Normalized(x).ToQRect();
    S.Clip = r;
    // Set even for an empty region: that clips everything away, unlike a null pointer, which lifts
    // the clip.
    S.HasClip = true;
    ClipChanged();
    return RegionKind(S.Clip);
}

// Reports the bounding box in logical units. Without a clip that is the whole device, and with
// nothing left it is an empty rectangle.
int TDeviceContext::GetClipBox(TRect& R) const {
    if (!S.HasClip) {
        R = DPtoLP(TRect(0, 0, DeviceSize().cx, DeviceSize().cy));
        return SIMPLEREGION;
    }
    if (S.Clip.isEmpty()) {
        R = TRect();
        return NULLREGION;
    }
    R = DPtoLP(TRect::FromQRect(S.Clip.boundingRect()));
    return RegionKind(S.Clip);
}

bool TDeviceContext::RectVisible(const TRect& R) const {
    QRect d = LPtoDP(R).ToQRect();
    if (d.isEmpty()) return false;
    if (!S.HasClip) return d.intersects(QRect(0, 0, DeviceSize().cx, DeviceSize().cy));
    // Tests the region itself and not its bounding box, so a rectangle lying wholly in a hole of
    // the clip is not visible.
    return S.Clip.intersects(d);
}

// The pen position is stored in logical units and mapped only when a line is drawn, so a mapping
// changed in between moves the start of that line.
TPoint TDeviceContext::MoveTo(const TPoint& P) { return std::exchange(S.PenPos, P); }

const QFont& TDeviceContext::QtFont() const {
    // Built on first use and kept until SelectFont or RestoreDC brings in a different font. The
    // metrics below follow the same rule.
    if (!FQtFont) FQtFont = QtFontFromLogFont(S.Font);
    return *FQtFont;
}

const QFontMetricsF& TDeviceContext::FontMetrics() const {
    if (!FMetrics) FMetrics.emplace(QtFont());
    return *FMetrics;
}

// The height does not depend on the text, so an empty string has width 0 but a full line's height.
// Ascent and descent are rounded up separately to agree with tmHeight: 11.2 and 3.3 give 12 + 4 =
// 16, not 15.
TSize TDeviceContext::GetTextExtent(const String& Text) const {
    const QFontMetricsF& fm = FontMetrics();
    int w = Text.isEmpty() ? 0 : int(std::lround(fm.horizontalAdvance(Text)));
    return TSize(w, CeilMetric(fm.ascent()) + CeilMetric(fm.descent()));
}

int TDeviceContext::LineHeight() const {
    const QFontMetricsF& fm = FontMetrics();
    return CeilMetric(fm.ascent()) + CeilMetric(fm.descent());
}

bool TDeviceContext::GetTextMetrics(TTextMetric& TM) const {
    const QFontMetricsF& fm = FontMetrics();
    const QFont& f = QtFont();
    TM = TTextMetric();
    TM.tmAscent = CeilMetric(fm.ascent());
    TM.tmDescent = CeilMetric(fm.descent());
    // The sum of the rounded parts, so it equals LineHeight and the height from GetTextExtent.
    TM.tmHeight = TM.tmAscent + TM.tmDescent;
    TM.tmInternalLeading = std::max(0, TM.tmHeight - f.pixelSize());
    TM.tmExternalLeading = std::max(0, int(std::lround(fm.leading())));
    TM.tmAveCharWidth = int(std::lround(fm.averageCharWidth()));
    TM.tmMaxCharWidth = CeilMetric(fm.maxWidth());
    TM.tmWeight = S.Font.lfWeight;
    TM.tmItalic = S.Font.lfItalic;
    TM.tmUnderlined = S.Font.lfUnderline;
    TM.tmStruckOut = S.Font.lfStrikeOut;
    TM.tmCharSet = S.Font.lfCharSet;
    // As GDI reports it: the low bit set means a variable-pitch font.
    TM.tmPitchAndFamily = f.fixedPitch() ? 0 : 1;
    return true;
}

// ---------------------------------------------------------------------------------------------
// TPainterDC

TPainterDC::TPainterDC(QPaintDevice* Device) : FDevice(Device) {
    // This painter belongs to the context. If there is no device or begin fails, it stays
    // inactive, and the drawing methods then return without painting.
    FPainter = new QPainter();
    FOwnsPainter = true;
    if (FDevice) FPainter->begin(FDevice);
    Prepare();
}

// Draws through a painter owned by the caller, who also has to end and delete it.
TPainterDC::TPainterDC(QPainter* Painter) : FPainter(Painter) {
    FDevice = Painter ? Painter->device() : nullptr;
    Prepare();
}

TPainterDC::~TPainterDC() {
    if (FOwnsPainter) {
        // Painting has to end before the painter is deleted, and only a painter created here is
        // ended here.
        if (FPainter->isActive()) FPainter->end();
        delete FPainter;
    }
}

void TPainterDC::Prepare() {
    if (!FPainter || !FPainter->isActive()) return;
    // Shapes are drawn without smoothing so that they cover whole pixels, as the raster operations
    // and the pixel arithmetic below expect. Only text is smoothed.
    FPainter->setRenderHint(QPainter::Antialiasing, false);
    FPainter->setRenderHint(QPainter::SmoothPixmapTransform, false);
    FPainter->setRenderHint(QPainter::TextAntialiasing, true);
    FPainter->setBackgroundMode(Qt::TransparentMode);
}

int TPainterDC::LogPixelsX() const { return FDevice ? FDevice->logicalDpiX() : 96; }
int TPainterDC::LogPixelsY() const { return FDevice ? FDevice->logicalDpiY() : 96; }
TSize TPainterDC::DeviceSize() const { return FDevice ? TSize(FDevice->width(), FDevice->height()) : TSize(); }

// Pixels can be read back only when the device is a QImage. GetPixel and GrabImage depend on this
// and report failure for other devices.
QImage* TPainterDC::TargetImage() const {
    if (FDevice && FDevice->devType() == QInternal::Image) return static_cast<QImage*>(FDevice);
    return nullptr;
}

void TPainterDC::ClipChanged() {
    if (!FPainter || !FPainter->isActive()) return;
    // Qt ignores a later clip region once clipping was switched off, so "no clip" is the
    // device's whole area.
    if (S.HasClip)
        FPainter->setClipRegion(S.Clip);
    else
        FPainter->setClipRect(QRect(0, 0, DeviceSize().cx, DeviceSize().cy));
}

namespace {

// Skip means that nothing is drawn. Override replaces the colour of the pen or brush with a fixed
// one, which is then painted in the ordinary mode.
struct RopMode {
    QPainter::CompositionMode Mode = QPainter::CompositionMode_SourceOver;
    bool Skip = false;
    std::optional<QColor> Override;
};

RopMode ModeForROP2(int Rop) {
    RopMode m;
    switch (Rop) {
        case R2_BLACK: m.Override = QColor(0, 0, 0); break;
        case R2_WHITE: m.Override = QColor(255, 255, 255); break;
        case R2_NOP: m.Skip = true; break;
        case R2_NOT: m.Mode = QPainter::RasterOp_NotDestination; break;
        case R2_NOTCOPYPEN: m.Mode = QPainter::RasterOp_NotSource; break;
        case R2_XORPEN: m.Mode = QPainter::RasterOp_SourceXorDestination; break;
        case R2_NOTXORPEN: m.Mode = QPainter::RasterOp_NotSourceXorDestination; break;
        case R2_MERGEPEN: m.Mode = QPainter::RasterOp_SourceOrDestination; break;
        case R2_MASKPEN: m.Mode = QPainter::RasterOp_SourceAndDestination; break;
        case R2_NOTMERGEPEN: m.Mode = QPainter::RasterOp_NotSourceAndNotDestination; break;
        case R2_NOTMASKPEN: m.Mode = QPainter::RasterOp_NotSourceOrNotDestination; break;
        case R2_MASKPENNOT: m.Mode = QPainter::RasterOp_SourceAndNotDestination; break;
        case R2_MASKNOTPEN: m.Mode = QPainter::RasterOp_NotSourceAndDestination; break;
        case R2_MERGEPENNOT: m.Mode = QPainter::RasterOp_SourceOrNotDestination; break;
        case R2_MERGENOTPEN: m.Mode = QPainter::RasterOp_NotSourceOrDestination; break;
        // R2_COPYPEN and unknown codes come here and paint the plain colour.
        default: break;
    }
    return m;
}

// Covers the operations that combine a source with the destination. StretchBlt deals with those
// that need no source before it gets here. SRCCOPY takes the default.
QPainter::CompositionMode ModeForBlt(unsigned Rop) {
    switch (Rop) {
        case SRCPAINT: return QPainter::RasterOp_SourceOrDestination;
        case SRCAND: return QPainter::RasterOp_SourceAndDestination;
        case SRCINVERT: return QPainter::RasterOp_SourceXorDestination;
        case SRCERASE: return QPainter::RasterOp_SourceAndNotDestination;
        case NOTSRCCOPY: return QPainter::RasterOp_NotSource;
        case NOTSRCERASE: return QPainter::RasterOp_NotSourceAndNotDestination;
        case MERGEPAINT: return QPainter::RasterOp_NotSourceOrDestination;
        default: return QPainter::CompositionMode_SourceOver;
    }
}

Qt::BrushStyle HatchStyle(int Hatch) {
    switch (Hatch) {
        case HS_HORIZONTAL: return Qt::HorPattern;
        case HS_VERTICAL: return Qt::VerPattern;
        case HS_FDIAGONAL: return Qt::FDiagPattern;
        case HS_BDIAGONAL: return Qt::BDiagPattern;
        case HS_CROSS: return Qt::CrossPattern;
        default: return Qt::DiagCrossPattern;
    }
}

}  // namespace

// The pen of the current state on the painter: cosmetic for widths 0 and 1, flat caps so a line
// leaves out its last point, GDI's dash lengths for styled cosmetic pens.
void TPainterDC::ApplyPen(bool ForShape) {
    const TLogPen& lp = S.Pen;
    // A null pen returns before the composition mode is set. Shapes that may still have a brush to
    // fill therefore set the mode themselves after calling this.
    if (lp.lopnStyle == PS_NULL) {
        FPainter->setPen(Qt::NoPen);
        return;
    }
    RopMode rm = ModeForROP2(S.Rop2);
    QColor c = rm.Override ? *rm.Override : ToQColor(lp.lopnColor);
    QPen pen(c);
    if (lp.lopnWidth <= 1) {
        // Width 0 makes a cosmetic pen in Qt, one pixel wide. The dash patterns below alternate
        // drawn and empty lengths, so PS_DASH draws 18 and leaves 6.
        pen.setWidth(0);
        pen.setCapStyle(Qt::FlatCap);
        pen.setJoinStyle(Qt::MiterJoin);
        switch (lp.lopnStyle) {
            case PS_DASH: pen.setDashPattern({18, 6}); break;
            case PS_DOT: pen.setDashPattern({3, 3}); break;
            case PS_DASHDOT: pen.setDashPattern({9, 6, 3, 6}); break;
            case PS_DASHDOTDOT: pen.setDashPattern({9, 3, 3, 3, 3, 3}); break;
            default: break;
        }
    } else {
        // Wider pens are drawn solid whatever their dash style. Outlines of shapes get square,
        // mitred corners, while free lines get round ends and joins.
        pen.setWidth(lp.lopnWidth);
        pen.setCapStyle(ForShape ? Qt::SquareCap : Qt::RoundCap);
        pen.setJoinStyle(ForShape ? Qt::MiterJoin : Qt::RoundJoin);
    }
    FPainter->setPen(pen);
    FPainter->setCompositionMode(rm.Mode);
}

// Sets only the brush. The composition mode for the raster operation is left to the caller.
void TPainterDC::ApplyBrush() {
    const TLogBrush& lb = S.Brush;
    RopMode rm = ModeForROP2(S.Rop2);
    if (lb.lbStyle == BS_NULL) {
        FPainter->setBrush(Qt::NoBrush);
        return;
    }
    QColor c = rm.Override ? *rm.Override : ToQColor(lb.lbColor);
    FPainter->setBrush(lb.lbStyle == BS_HATCHED ? QBrush(c, HatchStyle(lb.lbHatch)) : QBrush(c));
}

// A thin horizontal line covers the pixels from its smaller x up to its larger one, whichever way
// it runs. Mirrored, that would leave out the mirror of its first pixel and take in the pixel past
// its last: its device line moves a pixel right, so it covers the mirror of what it covers plainly.
QLine TPainterDC::DeviceLine(const TPoint& A, const TPoint& B) const {
    TPoint a = LPtoDP(A), b = LPtoDP(B);
    // On a device 100 wide, a plain line from 10 to 20 covers pixels 10 to 19, whose mirror is 80
    // to 89. The mapped ends 89 and 79 would cover 79 to 88, and moving both by one gives 80 to
    // 89.
    if (a.Y == b.Y && a.X != b.X && Mirrored()) {
        a.X += 1;
        b.X += 1;
    }
    return QLine(a.X, a.Y, b.X, b.Y);
}

void TPainterDC::LineTo(const TPoint& P) {
    if (FPainter && FPainter->isActive() && S.Pen.lopnStyle != PS_NULL && !ModeForROP2(S.Rop2).Skip) {
        ApplyPen(false);
        FPainter->drawLine(DeviceLine(S.PenPos, P));
        // Fills such as FillRect do not set a mode of their own, so the painter has to be left in
        // SourceOver after a raster operation.
        FPainter->setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
    // The position moves even when nothing was drawn, whether because of a null pen, R2_NOP or an
    // inactive painter.
    S.PenPos = P;
}

void TPainterDC::Polyline(const TPoint* Points, int Count) {
    if (!FPainter || !FPainter->isActive() || Count < 2 || S.Pen.lopnStyle == PS_NULL || ModeForROP2(S.Rop2).Skip) return;
    ApplyPen(false);
    // Mirrored, horizontal pieces need the one-pixel correction of DeviceLine and others do not,
    // so the segments are drawn one at a time.
    if (Mirrored()) {
        for (int i = 1; i < Count; ++i) FPainter->drawLine(DeviceLine(Points[i - 1], Points[i]));
    } else {
        QPolygon poly;
        for (int i = 0; i < Count; ++i) {
            TPoint d = LPtoDP(Points[i]);
            poly << QPoint(d.X, d.Y);
        }
        FPainter->drawPolyline(poly);
    }
    FPainter->setCompositionMode(QPainter::CompositionMode_SourceOver);
}

void TPainterDC::Polygon(const TPoint* Points, int Count) {
    if (!FPainter || !FPainter->isActive() || Count < 2 || ModeForROP2(S.Rop2).Skip) return;
    ApplyPen(true);
    ApplyBrush();
    QPolygon poly;
    for (int i = 0; i < Count; ++i) {
        TPoint d = LPtoDP(Points[i]);
        poly << QPoint(d.X, d.Y);
    }
    // Set again because ApplyPen leaves the mode alone for a null pen, and the fill must still
    // follow the raster operation.
    FPainter->setCompositionMode(ModeForROP2(S.Rop2).Mode);
    FPainter->drawPolygon(poly, Qt::OddEvenFill);
    FPainter->setCompositionMode(QPainter::CompositionMode_SourceOver);
}

// Paints the inside and the outline separately, in device pixels. Where they do not overlap, an
// operation such as R2_XORPEN meets a pixel only once.
void TPainterDC::Rectangle(const TRect& R) {
    if (!FPainter || !FPainter->isActive() || ModeForROP2(S.Rop2).Skip) return;
    TRect d = LPtoDP(R);
    if (d.IsEmpty()) return;
    QPainter::CompositionMode mode = ModeForROP2(S.Rop2).Mode;
    ApplyBrush();
    // Copied now because the painter's own brush is cleared before the outline is drawn.
    QBrush brush = FPainter->brush();
    FPainter->setCompositionMode(mode);
    if (S.Pen.lopnStyle == PS_NULL) {
        // Without a pen the filled area is one pixel smaller at the right and bottom.
        if (brush.style() != Qt::NoBrush && d.Width() > 1 && d.Height() > 1)
            FPainter->fillRect(QRect(d.Left, d.Top, d.Width() - 1, d.Height() - 1), brush);
        FPainter->setCompositionMode(QPainter::CompositionMode_SourceOver);
        return;
    }
    int w = std::max(1, S.Pen.lopnWidth);
    // A wide pen is centred on the one-pixel outline. With width 3 and edges [10, 30) the inset is
    // 1, the frame is [9, 31) and the inside is [12, 28), so the left side covers pixels 9 to 11
    // around 10. PS_INSIDEFRAME keeps the whole pen within the rectangle.
    int inset = S.Pen.lopnStyle == PS_INSIDEFRAME ? 0 : w / 2;
    // Outline pixels lie inside [Left, Right) x [Top, Bottom) for a one-pixel pen.
    TRect frame(d.Left - inset, d.Top - inset, d.Right + inset, d.Bottom + inset);
    if (w > 1 && S.Pen.lopnStyle == PS_INSIDEFRAME) frame = d;
    TRect inner(frame.Left + w, frame.Top + w, frame.Right - w, frame.Bottom - w);
    if (brush.style() != Qt::NoBrush && !inner.IsEmpty()) FPainter->fillRect(inner.ToQRect(), brush);
    if (w <= 1) {
        ApplyPen(true);
        FPainter->setBrush(Qt::NoBrush);
        // A rectangle one pixel wide or high has no separate sides, so it is filled in the pen's
        // colour. Otherwise drawRect gets a size one less, because its outline adds a pixel at the
        // right and bottom.
        if (d.Width() == 1 || d.Height() == 1)
            FPainter->fillRect(d.ToQRect(), FPainter->pen().color());
        else
            FPainter->drawRect(QRect(d.Left, d.Top, d.Width() - 1, d.Height() - 1));
    } else {
        QColor pc = ModeForROP2(S.Rop2).Override.value_or(ToQColor(S.Pen.lopnColor));
        // The ring is split into rectangles that do not overlap, so corners are painted once and
        // not twice, which matters for operations that depend on what is underneath.
        QRegion ring = QRegion(frame.ToQRect()).subtracted(QRegion(inner.ToQRect()));
        for (const QRect& r : ring) FPainter->fillRect(r, pc);
    }
    FPainter->setCompositionMode(QPainter::CompositionMode_SourceOver);
}

void TPainterDC::RoundRect(const TRect& R, int EllipseWidth, int EllipseHeight) {
    if (!FPainter || !FPainter->isActive() || ModeForROP2(S.Rop2).Skip) return;
    TRect d = LPtoDP(R);
    if (d.Width() < 2 || d.Height() < 2) return;
    ApplyPen(true);
    ApplyBrush();
    FPainter->setCompositionMode(ModeForROP2(S.Rop2).Mode);
    // GDI passes the full width and height of the corner ellipse and Qt wants radii, hence the
    // halves: 10 by 6 gives radii of 5 and 3.
    FPainter->drawRoundedRect(QRect(d.Left, d.Top, d.Width() - 1, d.Height() - 1), EllipseWidth / 2.0,
                              EllipseHeight / 2.0, Qt::AbsoluteSize);
    FPainter->setCompositionMode(QPainter::CompositionMode_SourceOver);
}

void TPainterDC::Ellipse(const TRect& R) {
    if (!FPainter || !FPainter->isActive() || ModeForROP2(S.Rop2).Skip) return;
    TRect d = LPtoDP(R);
    // The outline adds one pixel to the size given to Qt, so a shape less than two pixels across
    // would leave it a size of zero or less; nothing is drawn then.
    if (d.Width() < 2 || d.Height() < 2) return;
    ApplyPen(true);
    ApplyBrush();
    FPainter->setCompositionMode(ModeForROP2(S.Rop2).Mode);
    FPainter->drawEllipse(QRect(d.Left, d.Top, d.Width() - 1, d.Height() - 1));
    FPainter->setCompositionMode(QPainter::CompositionMode_SourceOver);
}

void TPainterDC::FillRect(const TRect& R, const TLogBrush& Brush) {
    if (!FPainter || !FPainter->isActive() || Brush.lbStyle == BS_NULL) return;
    TRect d = LPtoDP(R);
    if (d.IsEmpty()) return;
    if (Brush.lbStyle == BS_HATCHED) {
        // The gaps of a hatch get the background colour only in OPAQUE mode; otherwise what lies
        // beneath shows through. The current raster operation plays no part in this method.
        if (S.BkMode == OPAQUE) FPainter->fillRect(d.ToQRect(), ToQColor(S.BkColor));
        FPainter->fillRect(d.ToQRect(), QBrush(ToQColor(Brush.lbColor), HatchStyle(Brush.lbHatch)));
    } else {
        FPainter->fillRect(d.ToQRect(), ToQColor(Brush.lbColor));
    }
}

// Draws a frame one pixel thick in the brush's colour. The pen is not used, and a hatched brush
// counts as a solid one.
void TPainterDC::FrameRect(const TRect& R, const TLogBrush& Brush) {
    if (!FPainter || !FPainter->isActive() || Brush.lbStyle == BS_NULL) return;
    TRect d = LPtoDP(R);
    if (d.IsEmpty()) return;
    QColor c = ToQColor(Brush.lbColor);
    QRegion ring = QRegion(d.ToQRect());
    // A rectangle at most two pixels wide or high has no inside to cut out, so it is filled whole.
    if (d.Width() > 2 && d.Height() > 2) ring -= QRegion(d.Left + 1, d.Top + 1, d.Width() - 2, d.Height() - 2);
    for (const QRect& r : ring) FPainter->fillRect(r, c);
}

void TPainterDC::InvertRect(const TRect& R) {
    if (!FPainter || !FPainter->isActive()) return;
    TRect d = LPtoDP(R);
    if (d.IsEmpty()) return;
    FPainter->setCompositionMode(QPainter::RasterOp_NotDestination);
    // The colour is irrelevant here, as NotDestination looks only at the pixels already there.
    FPainter->fillRect(d.ToQRect(), Qt::black);
    FPainter->setCompositionMode(QPainter::CompositionMode_SourceOver);
}

// Inverts every other pixel of the frame, so drawing it twice restores the picture.
void TPainterDC::DrawFocusRect(const TRect& R) {
    if (!FPainter || !FPainter->isActive()) return;
    TRect d = LPtoDP(R);
    if (d.IsEmpty()) return;
    QPolygon pts;
    auto add = [&](int x, int y) {
        // The pattern depends on the device position and not on the corner of the frame: in row 10
        // it takes x = 10, 12, 14. The same rectangle therefore hits the same pixels the second
        // time.
        if (((x + y) & 1) == 0) pts << QPoint(x, y);
    };
    for (int x = d.Left; x < d.Right; ++x) {
        add(x, d.Top);
        // In a frame one pixel high the top and bottom rows are the same. Adding its points twice
        // would invert them back and make the frame vanish.
        if (d.Bottom - 1 > d.Top) add(x, d.Bottom - 1);
    }
    // Starts below the top row and stops above the bottom one, since the corners were already
    // added with those rows.
    for (int y = d.Top + 1; y < d.Bottom - 1; ++y) {
        add(d.Left, y);
        if (d.Right - 1 > d.Left) add(d.Right - 1, y);
    }
    FPainter->setCompositionMode(QPainter::RasterOp_NotDestination);
    QPen pen(Qt::black, 0);
    pen.setCapStyle(Qt::SquareCap);
    FPainter->setPen(pen);
    FPainter->drawPoints(pts);
    FPainter->setCompositionMode(QPainter::CompositionMode_SourceOver);
}

// Measures the text, paints and clips the rectangle in device units, and then moves the painter's
// origin to the reference point. Text and its background are placed relative to that point, so a
// rotation turns about it. The painter is saved before and restored after, which undoes the clip,
// transform, font and pen set here.
void TPainterDC::ExtTextOut(int X, int Y, unsigned Options, const TRect* Rect, const String& Text, const int* Dx) {
    if (!FPainter || !FPainter->isActive()) return;
    const QFontMetricsF& fm = FontMetrics();
    TTextMetric tm;
    GetTextMetrics(tm);
    // With TA_UPDATECP the text starts at the pen position and the X and Y passed in are ignored.
    if (S.TextAlign & TA_UPDATECP) {
        X = S.PenPos.X;
        Y = S.PenPos.Y;
    }
    int tw = 0;
    if (Dx) {
        // Dx must hold one advance for each UTF-16 unit of the text. Their sum replaces the
        // measured width for alignment and background.
        for (int i = 0; i < Text.size(); ++i) tw += Dx[i];
    } else {
        tw = GetTextExtent(Text).cx;
    }
    FPainter->save();
    FPainter->setCompositionMode(QPainter::CompositionMode_SourceOver);
    if (Rect && (Options & ETO_OPAQUE)) FPainter->fillRect(LPtoDP(*Rect).ToQRect(), ToQColor(S.BkColor));
    if (Rect && (Options & ETO_CLIPPED)) {
        QRegion r(LPtoDP(*Rect).ToQRect());
        // setClipRegion replaces the painter's clip, so the current clip has to be intersected by
        // hand or the text could escape it.
        if (S.HasClip) r = r.intersected(S.Clip);
        FPainter->setClipRegion(r);
    }
    // The reference point in device units; alignment applies along the baseline from there.
    TPoint ref = LPtoDP(TPoint(X, Y));
    // LPtoDP maps the point to a mirrored pixel, but text is placed from an edge. On a device 100
    // wide, X = 0 gives pixel 99, and the matching edge is 100.
    if (Mirrored()) ref.X += 1;
    // TA_CENTER contains the bit of TA_RIGHT, and TA_BASELINE that of TA_BOTTOM, so the masked
    // values are compared whole and not bit by bit.
    unsigned h = S.TextAlign & (TA_CENTER | TA_RIGHT);
    unsigned v = S.TextAlign & TA_BASELINE;
    // Offsets from the reference point to the top left corner of the text: a width of 40 gives -20
    // when centred and -40 when right-aligned.
    int ox = h == TA_CENTER ? -tw / 2 : h == TA_RIGHT ? -tw : 0;
    int oy = v == TA_BASELINE ? -tm.tmAscent : v == TA_BOTTOM ? -tm.tmHeight : 0;
    FPainter->translate(ref.X, ref.Y);
    // The translation is left out of the matrix because LPtoDP has already applied it to the
    // reference point. Adding it here would move the text twice.
    if (!S.World.IsIdentity())
        FPainter->setTransform(QTransform(S.World.eM11, S.World.eM12, S.World.eM21, S.World.eM22, 0, 0), true);
    // lfEscapement counts tenths of a degree anticlockwise, while Qt's positive angles run
    // clockwise: 900 becomes rotate(-90). Full turns are skipped.
    if (S.Font.lfEscapement % 3600 != 0) FPainter->rotate(-(S.Font.lfEscapement / 10.0));
    QRect box(ox, oy, tw, tm.tmHeight);
    // Not needed when the opaque rectangle was already filled with the same colour.
    if (S.BkMode == OPAQUE && !(Rect && (Options & ETO_OPAQUE))) FPainter->fillRect(box, ToQColor(S.BkColor));
    FPainter->setFont(QtFont());
    FPainter->setPen(ToQColor(S.TextColor));
    bool rtl = (Options & ETO_RTLREADING) || (S.TextAlign & TA_RTLREADING);
    qreal baseline = oy + tm.tmAscent;
    if (Dx) {
        qreal x = ox;
        // Characters are drawn one by one at the given advances, so the font's own spacing and
        // kerning have no effect.
        for (int i = 0; i < Text.size(); ++i) {
            FPainter->drawText(QPointF(x, baseline), QString(Text[i]));
            x += Dx[i];
        }
    } else if (rtl) {
        FPainter->setLayoutDirection(Qt::RightToLeft);
        // Under a right-to-left layout direction Qt swaps left and right alignment, so AlignRight
        // starts the text at ox. The added maximum character width is spare room at the other
        // side.
        FPainter->drawText(QRectF(ox, oy, tw + fm.maxWidth(), tm.tmHeight),
                           int(Qt::AlignRight | Qt::AlignTop | Qt::TextForceRightToLeft | Qt::TextDontClip),
                           Text);
    } else {
        FPainter->drawText(QPointF(ox, baseline), Text);
    }
    FPainter->restore();
    // Moves the pen to the far end of the text: X + tw when left-aligned, X - tw when
    // right-aligned. Centred text leaves it at X.
    if (S.TextAlign & TA_UPDATECP) S.PenPos.X = X + (h == TA_RIGHT ? -tw : h == TA_CENTER ? 0 : tw);
}

void TPainterDC::SetPixel(const TPoint& P, COLORREF Color) {
    if (!FPainter || !FPainter->isActive()) return;
    TPoint d = LPtoDP(P);
    // A one-pixel fill, independent of the selected pen and raster operation.
    FPainter->fillRect(QRect(d.X, d.Y, 1, 1), ToQColor(Color));
}

// Gives CLR_INVALID if the device is not an image, or if the point lies outside the image or the
// clip.
COLORREF TPainterDC::GetPixel(const TPoint& P) const {
    const QImage* img = TargetImage();
    if (!img) return CLR_INVALID;
    TPoint d = LPtoDP(P);
    if (!img->valid(d.X, d.Y)) return CLR_INVALID;
    if (S.HasClip && !S.Clip.contains(QPoint(d.X, d.Y))) return CLR_INVALID;
    return FromQRgb(img->pixel(d.X, d.Y));
}

void TPainterDC::StretchBlt(const TRect& Dest, const QImage& Src, const TRect& SrcRect, unsigned Rop) {
    if (!FPainter || !FPainter->isActive()) return;
    TRect d = LPtoDP(Dest);
    if (d.IsEmpty()) return;
    // These operations need no source, so they come before the null check and work with an empty
    // image. InvertRect and FillRect map the rectangle themselves and must get Dest, not the
    // mapped d.
    switch (Rop) {
        case BLACKNESS: FPainter->fillRect(d.ToQRect(), Qt::black); return;
        case WHITENESS: FPainter->fillRect(d.ToQRect(), Qt::white); return;
        case DSTINVERT: InvertRect(Dest); return;
        case PATCOPY: FillRect(Dest, S.Brush); return;
        default: break;
    }
    if (Src.isNull()) return;
    // Block transfers ignore the alpha channel.
    QImage src = Src.hasAlphaChannel() ? Src.convertToFormat(QImage::Format_RGB32) : Src;
    FPainter->setCompositionMode(ModeForBlt(Rop));
    // SrcRect is in pixels of the source image and is not mapped. In a mirrored context the
    // picture moves to the mirrored place but is not itself flipped.
    FPainter->drawImage(d.ToQRect(), src, Normalized(SrcRect).ToQRect());
    FPainter->setCompositionMode(QPainter::CompositionMode_SourceOver);
}

void TPainterDC::AlphaBlend(const TRect& Dest, const QImage& Src, const TRect& SrcRect, int ConstAlpha) {
    if (!FPainter || !FPainter->isActive() || Src.isNull()) return;
    TRect d = LPtoDP(Dest);
    if (d.IsEmpty()) return;
    FPainter->save();
    FPainter->setCompositionMode(QPainter::CompositionMode_SourceOver);
    // The constant is multiplied with the alpha of the image's own pixels: 255 leaves them
    // unchanged and 0 draws nothing visible. The restore below resets the opacity.
    FPainter->setOpacity(std::clamp(ConstAlpha, 0, 255) / 255.0);
    FPainter->drawImage(d.ToQRect(), Src, Normalized(SrcRect).ToQRect());
    FPainter->restore();
}

// Returns a copy, so later drawing does not change it. The clip is not taken into account, and a
// device that is not an image gives a null QImage.
QImage TPainterDC::GrabImage(const TRect& R) const {
    const QImage* img = TargetImage();
    if (!img) return QImage();
    return img->copy(LPtoDP(R).ToQRect());
}

// ---------------------------------------------------------------------------------------------

TMeasureDC::TMeasureDC(int Dpi, TSize Size) : FDpi(Dpi > 0 ? Dpi : 96), FSize(Size) {}

HDC ScreenDC() {
    // Created on the first call and never deleted, so it remains usable while other static objects
    // are destroyed. Callers share its state: a font or mapping selected here stays for the next
    // one.
    static TMeasureDC* dc = new TMeasureDC();
    return dc;
}

// ---------------------------------------------------------------------------------------------
// TCanvas

TCanvas::TCanvas() : FFont(NewOwned<TFont>()), FPen(NewOwned<TPen>()), FBrush(NewOwned<TBrush>()) {
    // The handlers only mark an object as stale. Several changes in a row therefore cost a single
    // selection, made when something is next drawn.
    FFont->OnChange = TNotifyEvent(this, &TCanvas::FontChanged);
    FPen->OnChange = TNotifyEvent(this, &TCanvas::PenChanged);
    FBrush->OnChange = TNotifyEvent(this, &TCanvas::BrushChanged);
}

TCanvas::~TCanvas() = default;

void TCanvas::FontChanged(TObject*) { FState.Exclude(csFontValid); }
void TCanvas::PenChanged(TObject*) { FState.Exclude(csPenValid); }
void TCanvas::BrushChanged(TObject*) { FState.Exclude(csBrushValid); }

// Code that draws through the handle gets the canvas's font, pen and brush selected.
void TCanvas::SetHandle(HDC Value) {
    // Setting the same handle keeps the flags. A new one starts with only csHandleValid, since
    // nothing of this canvas has been selected into it. The old handle is not freed here.
    if (FHandle == Value) return;
    FHandle = Value;
    FState = FHandle ? TCanvasState{csHandleValid} : TCanvasState{};
}

// Does not touch the context; it only forgets what was selected. The next drawing call then
// selects font, pen and brush again, which is needed after other code has changed them through the
// handle.
void TCanvas::DeselectHandles() { FState = FHandle ? TCanvasState{csHandleValid} : TCanvasState{}; }

void TCanvas::Refresh() { DeselectHandles(); }

// Brings the context up to date for the states asked for and skips those that are still valid. The
// handle comes first because the other steps work through it.
void TCanvas::RequiredState(TCanvasState ReqState) {
    TCanvasState needed = ReqState - FState;
    if (needed.Empty()) return;
    if (needed.Contains(csHandleValid)) {
        // Without a handle the flags are empty, so the objects asked for are still in the needed
        // set computed above and are selected into the new handle below.
        CreateHandle();
        if (!FHandle) throw EInvalidOperation(QStringLiteral("Canvas does not allow drawing"));
        FState.Include(csHandleValid);
    }
    if (needed.Contains(csFontValid)) {
        FHandle->SelectFont(FFont->LogFont());
        FHandle->SetTextColor(ColorToRGB(FFont->Color()));
        FState.Include(csFontValid);
    }
    if (needed.Contains(csPenValid)) {
        // The pen's mode travels with the pen as the raster operation, so shapes filled with the
        // brush follow it too.
        FHandle->SelectPen(FPen->LogPen());
        FHandle->SetROP2(PenModeToROP2(FPen->Mode()));
        FState.Include(csPenValid);
    }
    if (needed.Contains(csBrushValid)) {
        FHandle->SelectBrush(FBrush->LogBrush());
        COLORREF c = ColorToRGB(FBrush->Color());
        if (FBrush->Style() == bsSolid) {
            FHandle->SetBkColor(c);
            FHandle->SetBkMode(OPAQUE);
        } else {
            // A brush that is not solid leaves the background transparent, so FillRect does not
            // paint the gaps of a hatch. The background colour becomes the inverse of the brush's,
            // for example 0x000000 for white; the mask removes the top byte that the inversion
            // sets.
            FHandle->SetBkColor(~c & 0xFFFFFF);
            FHandle->SetBkMode(TRANSPARENT);
        }
        FState.Include(csBrushValid);
    }
}

// Drawing methods call this before RequiredState, so a handler that changes the font, pen, brush
// or handle still affects the drawing that follows. Changed comes after the drawing is done.
void TCanvas::Changing() {
    if (OnChanging) OnChanging(this);
}

void TCanvas::Changed() {
    if (OnChange) OnChange(this);
}

// Does not create a handle just to ask; without one it returns a default point.
TPoint TCanvas::PenPos() const { return FHandle ? FHandle->PenPos() : TPoint(); }

TCanvasOrientation TCanvas::CanvasOrientation() {
    RequiredState({csHandleValid});
    return FHandle->Mirrored() ? coRightToLeft : coLeftToRight;
}

// The rectangle is in logical units. It creates the handle if needed, so it can throw on a canvas
// that does not allow drawing.
TRect TCanvas::ClipRect() {
    RequiredState({csHandleValid});
    TRect r;
    FHandle->GetClipBox(r);
    return r;
}

TColor TCanvas::Pixels(int X, int Y) {
    RequiredState({csHandleValid});
    COLORREF c = FHandle->GetPixel(TPoint(X, Y));
    // An unreadable pixel is reported as -1, which cannot be mistaken for a 24-bit colour.
    return c == CLR_INVALID ? TColor(-1) : TColor(c);
}

void TCanvas::SetPixels(int X, int Y, TColor Value) {
    Changing();
    RequiredState({csHandleValid, csPenValid});
    FHandle->SetPixel(TPoint(X, Y), ColorToRGB(Value));
    Changed();
}

// Nothing is painted, so OnChanging and OnChange are not raised.
void TCanvas::MoveTo(int X, int Y) {
    RequiredState({csHandleValid});
    FHandle->MoveTo(TPoint(X, Y));
}

void TCanvas::LineTo(int X, int Y) {
    Changing();
    RequiredState({csHandleValid, csPenValid, csBrushValid});
    FHandle->LineTo(TPoint(X, Y));
    Changed();
}

void TCanvas::Polyline(const std::vector<TPoint>& Points) {
    Changing();
    RequiredState({csHandleValid, csPenValid, csBrushValid});
    FHandle->Polyline(Points.data(), int(Points.size()));
    Changed();
}

void TCanvas::Polygon(const std::vector<TPoint>& Points) {
    Changing();
    RequiredState({csHandleValid, csPenValid, csBrushValid});
    FHandle->Polygon(Points.data(), int(Points.size()));
    Changed();
}

void TCanvas::Rectangle(int X1, int Y1, int X2, int Y2) {
    Changing();
    RequiredState({csHandleValid, csPenValid, csBrushValid});
    FHandle->Rectangle(TRect(X1, Y1, X2, Y2));
    Changed();
}

void TCanvas::RoundRect(int X1, int Y1, int X2, int Y2, int X3, int Y3) {
    Changing();
    RequiredState({csHandleValid, csPenValid, csBrushValid});
    FHandle->RoundRect(TRect(X1, Y1, X2, Y2), X3, Y3);
    Changed();
}

void TCanvas::Ellipse(int X1, int Y1, int X2, int Y2) {
    Changing();
    RequiredState({csHandleValid, csPenValid, csBrushValid});
    FHandle->Ellipse(TRect(X1, Y1, X2, Y2));
    Changed();
}

void TCanvas::FillRect(const TRect& R) {
    Changing();
    // The brush is passed directly below, but it must be selected as well: the background colour
    // and mode that a hatched fill uses come from the context.
    RequiredState({csHandleValid, csBrushValid});
    FHandle->FillRect(R, FBrush->LogBrush());
    Changed();
}

void TCanvas::FrameRect(const TRect& R) {
    Changing();
    RequiredState({csHandleValid, csBrushValid});
    FHandle->FrameRect(R, FBrush->LogBrush());
    Changed();
}

void TCanvas::DrawFocusRect(const TRect& R) {
    Changing();
    RequiredState({csHandleValid, csBrushValid});
    FHandle->DrawFocusRect(R);
    Changed();
}

void TCanvas::TextOut(int X, int Y, const String& Text) {
    Changing();
    RequiredState({csHandleValid, csFontValid, csBrushValid});
    int tw = FHandle->GetTextExtent(Text).cx;
    // Text runs to the right on the device even when the canvas is mirrored, so its starting point
    // is moved along by the text's width to the logical far end.
    if (CanvasOrientation() == coRightToLeft) X += tw + 1;
    FHandle->ExtTextOut(X, Y, unsigned(FTextFlags), nullptr, Text);
    // The pen is moved here explicitly, whether or not TA_UPDATECP is set.
    FHandle->MoveTo(TPoint(X + tw, Y));
    Changed();
}

void TCanvas::TextRect(const TRect& R, int X, int Y, const String& Text) {
    Changing();
    RequiredState({csHandleValid, csFontValid, csBrushValid});
    // ETO_OPAQUE is taken out of the caller's flags because the brush alone decides it: with
    // bsClear the rectangle keeps its background, with other styles it is filled first.
    unsigned options = ETO_CLIPPED | (unsigned(FTextFlags) & ~unsigned(ETO_OPAQUE));
    if (FBrush->Style() != bsClear) options |= ETO_OPAQUE;
    if (CanvasOrientation() == coRightToLeft) X += FHandle->GetTextExtent(Text).cx + 1;
    FHandle->ExtTextOut(X, Y, options, &R, Text);
    Changed();
}

TSize TCanvas::TextExtent(const String& Text) {
    RequiredState({csHandleValid, csFontValid});
    return FHandle->GetTextExtent(Text);
}

int TCanvas::TextWidth(const String& Text) { return TextExtent(Text).cx; }
// The text is ignored: the height is that of one line, even for an empty string or one with line
// breaks.
int TCanvas::TextHeight(const String&) {
    RequiredState({csHandleValid, csFontValid});
    return FHandle->LineHeight();
}

void TCanvas::Draw(int X, int Y, TGraphic* Graphic) {
    // A null or empty graphic returns before the notifications, so the canvas does not report a
    // change that did not happen.
    if (!Graphic || Graphic->Empty()) return;
    Changing();
    RequiredState({csHandleValid});
    Graphic->Draw(this, TRect(X, Y, X + Graphic->Width(), Y + Graphic->Height()));
    Changed();
}

void TCanvas::StretchDraw(const TRect& R, TGraphic* Graphic) {
    if (!Graphic || Graphic->Empty()) return;
    Changing();
    RequiredState({csHandleValid});
    // The graphic paints itself on this canvas; a size different from its own makes it scale to R.
    Graphic->Draw(this, R);
    Changed();
}

void TCanvas::CopyRect(const TRect& Dest, TCanvas* Canvas, const TRect& Source) {
    Changing();
    RequiredState({csHandleValid, csFontValid, csBrushValid});
    // The source is copied before anything is painted, so overlapping areas on one canvas do not
    // disturb each other. If the source cannot be read back, the image is null and only copy modes
    // that need no source have an effect; the selected brush serves PATCOPY.
    QImage img = Canvas->Handle()->GrabImage(Source);
    FHandle->StretchBlt(Dest, img, TRect(0, 0, img.width(), img.height()), FCopyMode);
    Changed();
}

// Out of line: each class's vtable and typeinfo have their home in this library.
TMeasureDC::~TMeasureDC() = default;

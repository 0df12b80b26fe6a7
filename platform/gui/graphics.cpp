/*
 * Turns symbolic colours and the state of font, pen and brush objects into the plain values that
 * drawing code needs. Colours resolve through a constant table and convert to and from text and
 * QColor. A setter that alters a value calls Changing, stores it and calls Changed, and the base
 * class holds back OnChange while an update is open. LogFont, LogPen and LogBrush then take a
 * snapshot of the current state, and a font snapshot goes on through QtFontFromLogFont, which maps
 * the family and works out the pixel size.
 */
#include "platform/gui/graphics.h"
#include "platform/gui/colorprops.h"

#include "platform/rtl/exceptions.h"

#include <atomic>
#include <QHash>
#include <QFontMetricsF>
#include <cmath>

// Read when a TFont is constructed and again by QtFontFromLogFont for an empty face name. Changing
// it later does not rename fonts that already exist.
String DefFontName = QStringLiteral("Tahoma");
// Also stands in for a logical font height of 0, so it matters beyond the constructor.
int DefFontHeight = -11;

// ---------------------------------------------------------------------------------------------
// Colours

namespace {

// The classic (standard grey) scheme.
constexpr COLORREF kSysColors[COLOR_ENDCOLORS + 1] = {
    RGB(212, 208, 200),  // COLOR_SCROLLBAR
    RGB(58, 110, 165),   // COLOR_BACKGROUND
    RGB(10, 36, 106),    // COLOR_ACTIVECAPTION
    RGB(128, 128, 128),  // COLOR_INACTIVECAPTION
    RGB(212, 208, 200),  // COLOR_MENU
    RGB(255, 255, 255),  // COLOR_WINDOW
    RGB(0, 0, 0),        // COLOR_WINDOWFRAME
    RGB(0, 0, 0),        // COLOR_MENUTEXT
    RGB(0, 0, 0),        // COLOR_WINDOWTEXT
    RGB(255, 255, 255),  // COLOR_CAPTIONTEXT
    RGB(212, 208, 200),  // COLOR_ACTIVEBORDER
    RGB(212, 208, 200),  // COLOR_INACTIVEBORDER
    RGB(128, 128, 128),  // COLOR_APPWORKSPACE
    RGB(10, 36, 106),    // COLOR_HIGHLIGHT
    RGB(255, 255, 255),  // COLOR_HIGHLIGHTTEXT
    RGB(212, 208, 200),  // COLOR_BTNFACE
    RGB(128, 128, 128),  // COLOR_BTNSHADOW
    RGB(128, 128, 128),  // COLOR_GRAYTEXT
    RGB(0, 0, 0),        // COLOR_BTNTEXT
    RGB(212, 208, 200),  // COLOR_INACTIVECAPTIONTEXT
    RGB(255, 255, 255),  // COLOR_BTNHIGHLIGHT
    RGB(64, 64, 64),     // COLOR_3DDKSHADOW
    RGB(212, 208, 200),  // COLOR_3DLIGHT
    RGB(0, 0, 0),        // COLOR_INFOTEXT
    RGB(255, 255, 225),  // COLOR_INFOBK
    RGB(181, 181, 181),  // (unused)
    RGB(0, 0, 128),      // COLOR_HOTLIGHT
    RGB(166, 202, 240),  // COLOR_GRADIENTACTIVECAPTION
    RGB(192, 192, 192),  // COLOR_GRADIENTINACTIVECAPTION
    RGB(10, 36, 106),    // COLOR_MENUHILIGHT
    RGB(212, 208, 200),  // COLOR_MENUBAR
};

struct ColorIdent {
    TColor Value;
    const char* Name;
};

// Each value appears once, so a colour has one name when written. clLtGray and clDkGray equal
// clSilver and clGray, and come back under those latter names.
constexpr ColorIdent kColorIdents[] = {
    {clBlack, "clBlack"}, {clMaroon, "clMaroon"}, {clGreen, "clGreen"}, {clOlive, "clOlive"},
    {clNavy, "clNavy"}, {clPurple, "clPurple"}, {clTeal, "clTeal"}, {clGray, "clGray"},
    {clSilver, "clSilver"}, {clRed, "clRed"}, {clLime, "clLime"}, {clYellow, "clYellow"},
    {clBlue, "clBlue"}, {clFuchsia, "clFuchsia"}, {clAqua, "clAqua"}, {clWhite, "clWhite"},
    {clMoneyGreen, "clMoneyGreen"}, {clSkyBlue, "clSkyBlue"}, {clCream, "clCream"},
    {clMedGray, "clMedGray"}, {clActiveBorder, "clActiveBorder"}, {clActiveCaption, "clActiveCaption"},
    {clAppWorkSpace, "clAppWorkSpace"}, {clBackground, "clBackground"}, {clBtnFace, "clBtnFace"},
    {clBtnHighlight, "clBtnHighlight"}, {clBtnShadow, "clBtnShadow"}, {clBtnText, "clBtnText"},
    {clCaptionText, "clCaptionText"}, {clDefault, "clDefault"},
    {clGradientActiveCaption, "clGradientActiveCaption"},
    {clGradientInactiveCaption, "clGradientInactiveCaption"}, {clGrayText, "clGrayText"},
    {clHighlight, "clHighlight"}, {clHighlightText, "clHighlightText"}, {clHotLight, "clHotLight"},
    {clInactiveBorder, "clInactiveBorder"}, {clInactiveCaption, "clInactiveCaption"},
    {clInactiveCaptionText, "clInactiveCaptionText"}, {clInfoBk, "clInfoBk"},
    {clInfoText, "clInfoText"}, {clMenu, "clMenu"}, {clMenuBar, "clMenuBar"},
    {clMenuHighlight, "clMenuHighlight"}, {clMenuText, "clMenuText"}, {clNone, "clNone"},
    {clScrollBar, "clScrollBar"}, {cl3DDkShadow, "cl3DDkShadow"}, {cl3DLight, "cl3DLight"},
    {clWindow, "clWindow"}, {clWindowFrame, "clWindowFrame"}, {clWindowText, "clWindowText"},
};

}  // namespace

COLORREF GetSysColor(int Index) {
    // COLOR_ENDCOLORS is itself the last valid index, hence the > here and the + 1 in the table's
    // size. Other indices give black.
    if (Index < 0 || Index > COLOR_ENDCOLORS) return 0;
    return kSysColors[Index];
}

COLORREF ColorToRGB(TColor Color) {
    // Must come before the masking below: clNone is $1FFFFFFF and would otherwise lose its high
    // byte and turn out white.
    if (Color == clNone || Color == clDefault) return 0;
    auto u = static_cast<std::uint32_t>(Color);
    // Only the low byte selects the entry. clBtnFace is $FF00000F, so index 15 gives RGB(212, 208,
    // 200), which is $00C8D0D4.
    if ((u & 0xFF000000u) == 0xFF000000u) return GetSysColor(int(u & 0xFF));
    return u & 0x00FFFFFFu;
}

// The result is opaque, even for clNone, which arrives here as black. Callers that must draw
// nothing have to test for clNone beforehand.
QColor ColorToQColor(TColor Color) {
    COLORREF c = ColorToRGB(Color);
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

// Alpha is dropped, and a system colour that went through ColorToQColor returns as a plain RGB
// value, no longer tied to its index.
TColor QColorToColor(const QColor& C) { return TColor(RGB(C.red(), C.green(), C.blue())); }

// Compares the unresolved value, so clBlack and clWindowText keep separate names although both
// resolve to black. Ident is left untouched when the result is false.
bool ColorToIdent(TColor Color, String& Ident) {
    for (const auto& ci : kColorIdents)
        if (ci.Value == Color) {
            Ident = QString::fromLatin1(ci.Name);
            return true;
        }
    return false;
}

// Ignores case but not surrounding spaces. Color is written only on success.
bool IdentToColor(const String& Ident, TColor& Color) {
    for (const auto& ci : kColorIdents)
        if (Ident.compare(QLatin1String(ci.Name), Qt::CaseInsensitive) == 0) {
            Color = ci.Value;
            return true;
        }
    return false;
}

String ColorToString(TColor Color) {
    String s;
    if (ColorToIdent(Color, s)) return s;
    // The unsigned cast keeps values with the high bit set at eight digits instead of printing a
    // minus sign. A colour without a name, such as $123456, becomes "$00123456".
    return QStringLiteral("$%1").arg(static_cast<std::uint32_t>(Color), 8, 16, QLatin1Char('0')).toUpper();
}

// Names are tried first, then hexadecimal after "$" or "0x", then decimal. Empty text matches none
// of these and throws.
TColor StringToColor(const String& S) {
    TColor c;
    if (IdentToColor(S, c)) return c;
    String t = S.trimmed();
    bool ok = false;
    qint64 v = 0;
    if (t.startsWith(QLatin1Char('$')))
        v = t.mid(1).toLongLong(&ok, 16);
    else if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        v = t.mid(2).toLongLong(&ok, 16);
    else
        v = t.toLongLong(&ok, 10);
    // The 64-bit value lets both the signed and the unsigned spelling of a 32-bit colour through:
    // "-16777201" and "$FF00000F" both give clBtnFace.
    if (!ok || v < INT32_MIN || v > UINT32_MAX)
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(S));
    return TColor(static_cast<std::uint32_t>(v));
}

// ---------------------------------------------------------------------------------------------
// Fonts

String MapFontName(const String& WindowsName) {
    // Keys must be lower case, because the lookup lowers the requested name before searching. An
    // upper-case key would never match.
    static const QHash<QString, QString> map = {
        {QStringLiteral("arial"), QStringLiteral("Liberation Sans")},
        {QStringLiteral("ms sans serif"), QStringLiteral("Liberation Sans")},
        {QStringLiteral("microsoft sans serif"), QStringLiteral("Liberation Sans")},
        {QStringLiteral("tahoma"), QStringLiteral("Liberation Sans")},
        {QStringLiteral("segoe ui"), QStringLiteral("Liberation Sans")},
        {QStringLiteral("helvetica"), QStringLiteral("Liberation Sans")},
        {QStringLiteral("arial narrow"), QStringLiteral("Liberation Sans Narrow")},
        {QStringLiteral("verdana"), QStringLiteral("DejaVu Sans")},
        {QStringLiteral("times new roman"), QStringLiteral("Liberation Serif")},
        {QStringLiteral("times"), QStringLiteral("Liberation Serif")},
        {QStringLiteral("ms serif"), QStringLiteral("Liberation Serif")},
        {QStringLiteral("courier new"), QStringLiteral("Liberation Mono")},
        {QStringLiteral("courier"), QStringLiteral("Liberation Mono")},
        {QStringLiteral("lucida console"), QStringLiteral("Liberation Mono")},
        {QStringLiteral("consolas"), QStringLiteral("Liberation Mono")},
    };
    auto it = map.find(WindowsName.trimmed().toLower());
    return it == map.end() ? WindowsName : *it;
}

// Width, escapement, orientation, charset and quality play no part in the result, so rotation has
// to be applied by whoever draws the text.
QFont QtFontFromLogFont(const TLogFont& LF) {
    String face = LF.lfFaceName.isEmpty() ? DefFontName : LF.lfFaceName;
    QFont f(MapFontName(face));
    f.setKerning(false);
    f.setHintingPreference(QFont::PreferNoHinting);
    f.setStyleStrategy(QFont::PreferOutline);
    // Weight collapses to two steps: 600 and above is bold, anything lower is normal.
    f.setWeight(LF.lfWeight >= 600 ? QFont::Bold : QFont::Normal);
    f.setItalic(LF.lfItalic);
    f.setUnderline(LF.lfUnderline);
    f.setStrikeOut(LF.lfStrikeOut);
    if (LF.lfPitchAndFamily & FIXED_PITCH) f.setFixedPitch(true);
    int h = LF.lfHeight;
    if (h == 0) h = DefFontHeight;
    if (h < 0) {
        // Qt accepts only pixel sizes above zero, hence the lower bound of 1 here and in the other
        // branch.
        f.setPixelSize(std::max(1, -h));
    } else {
        // Cell height: scale the em so that ascent + descent comes to h.
        QFont probe = f;
        // Measuring at 100 pixels keeps rounding error small. The probe is a copy, so it has the
        // same family, weight and slant as the result.
        probe.setPixelSize(100);
        QFontMetricsF fm(probe);
        qreal cell = fm.ascent() + fm.descent();
        // If ascent plus descent measure 115 at 100 pixels, a cell height of 23 gives an em of 20.
        // A font that reports no height uses h directly.
        int em = cell > 0 ? int(std::lround(h * 100.0 / cell)) : h;
        f.setPixelSize(std::max(1, em));
    }
    return f;
}

// ---------------------------------------------------------------------------------------------
// Graphics objects

void TGraphicsObject::EndUpdate() {
    // A call without a matching BeginUpdate is ignored, and only the outermost one fires, provided
    // something changed meanwhile.
    if (FUpdateCount > 0 && --FUpdateCount == 0 && FPendingChange) {
        // Cleared before the handler runs, so an empty BeginUpdate and EndUpdate pair inside the
        // handler does not fire again.
        FPendingChange = false;
        Changed();
    }
}

// Not held back by BeginUpdate: three changes in one update give three OnChanging calls but a
// single OnChange.
void TGraphicsObject::Changing() {
    if (OnChanging) OnChanging(this);
}

void TGraphicsObject::Changed() {
    if (FUpdateCount > 0) {
        FPendingChange = true;
        return;
    }
    if (OnChange) OnChange(this);
}

namespace {
// The next state number of a font (fonts are made and changed on any thread).
std::uint64_t NextFontState() {
    static std::atomic<std::uint64_t> Last{0};
    return Last.fetch_add(1, std::memory_order_relaxed) + 1;
}
}  // namespace

TFont::TFont()
    : FName(DefFontName), FHeight(DefFontHeight), FColor(clWindowText), FCharset(DEFAULT_CHARSET),
      FStateNumber(NextFontState()) {}

void TFont::Changed() {
    // every change of a value goes through here (the setters and Assign), updating or not
    FStateNumber = NextFontState();
    inherited::Changed();
}

// The cast keeps the low 32 bits, so a system colour is found whether it was held sign-extended or
// as a positive 64-bit number.
bool ColorIntToIdent(Int64 Value, String& Ident) { return ColorToIdent(TColor(Value), Ident); }

bool IdentToColorInt(const String& Ident, Int64& Value) {
    TColor c;
    if (!IdentToColor(Ident, c)) return false;
    // Widening keeps the sign: clBtnFace becomes -16777201. On failure Value is left as it was.
    Value = c;
    return true;
}

void TFont::Published(TPublished<TFont>& P) {
    P.Integer("Charset", &TFont::Charset, &TFont::SetCharset);
    P.Integer("Color", &TFont::Color, &TFont::SetColor)
        .Idents(ColorIntToIdent, IdentToColorInt);
    P.Integer("Height", &TFont::Height, &TFont::SetHeight);
    P.String("Name", &TFont::Name, &TFont::SetName);
    // The names here and in Style follow the declaration order of their enums, so a new member has
    // to go into the same position in both.
    P.Enum("Pitch", &TFont::Pitch, &TFont::SetPitch, {"fpDefault", "fpVariable", "fpFixed"}).Default(fpDefault);
    P.Set("Style", &TFont::Style, &TFont::SetStyle, {"fsBold", "fsItalic", "fsUnderline", "fsStrikeOut"});
}

// The target keeps its own PixelsPerInch and event handlers. Unlike the setters it does not
// compare first, so it notifies and renews the state number even when the fonts are equal.
void TFont::Assign(TPersistent* Source) {
    if (auto* src = dynamic_cast<TFont*>(Source)) {
        Changing();
        FName = src->FName;
        if (FPixelsPerInch != src->FPixelsPerInch) {
            // Keep the size in points across resolutions.
            FHeight = -int(std::lround(double(src->Size()) * FPixelsPerInch / 72.0));
            // A cell height is scaled directly, avoiding the rounding to whole points: 11 at 96
            // becomes 69 at 600, where going through points would give 67.
            if (src->FHeight > 0) FHeight = int(std::lround(double(src->FHeight) * FPixelsPerInch / src->FPixelsPerInch));
        } else {
            FHeight = src->FHeight;
        }
        FStyle = src->FStyle;
        FColor = src->FColor;
        FCharset = src->FCharset;
        FOrientation = src->FOrientation;
        FPitch = src->FPitch;
        FQuality = src->FQuality;
        Changed();
        return;
    }
    TPersistent::Assign(Source);
}

// Shared by the font, pen and brush setters. An equal value returns from the enclosing setter with
// no events. Changing runs before the store, so its handler still sees the old value. It expands
// to several statements, so it must stand last in the function and never under a bare if.
#define SDELKA_FONT_SETTER(Field, Value) \
    if (Field == Value) return;          \
    Changing();                          \
    Field = Value;                       \
    Changed();

void TFont::SetName(const String& Value) {
    // An empty name is ignored and the current one stays.
    if (Value.isEmpty()) return;
    SDELKA_FONT_SETTER(FName, Value)
}
// Rounds to whole points, so -11 at 96 gives 8 and SetSize(8) leads back to -11. A positive cell
// height yields a negative size, and SetSize with a negative value sets a cell height.
int TFont::Size() const { return -int(std::lround(double(FHeight) * 72.0 / FPixelsPerInch)); }
void TFont::SetSize(int Value) { SetHeight(-int(std::lround(double(Value) * FPixelsPerInch / 72.0))); }
void TFont::SetHeight(int Value) { SDELKA_FONT_SETTER(FHeight, Value) }
void TFont::SetStyle(TFontStyles Value) { SDELKA_FONT_SETTER(FStyle, Value) }
void TFont::SetColor(TColor Value) { SDELKA_FONT_SETTER(FColor, Value) }
void TFont::SetCharset(TFontCharset Value) { SDELKA_FONT_SETTER(FCharset, Value) }
void TFont::SetOrientation(int Value) { SDELKA_FONT_SETTER(FOrientation, Value) }
void TFont::SetPitch(TFontPitch Value) { SDELKA_FONT_SETTER(FPitch, Value) }
void TFont::SetQuality(TFontQuality Value) { SDELKA_FONT_SETTER(FQuality, Value) }

// Colour is not part of the logical font, so a colour change alone leaves an equal TLogFont.
TLogFont TFont::LogFont() const {
    TLogFont lf;
    lf.lfHeight = FHeight;
    lf.lfEscapement = FOrientation;
    lf.lfOrientation = FOrientation;
    lf.lfWeight = FStyle.Contains(fsBold) ? FW_BOLD : FW_NORMAL;
    lf.lfItalic = FStyle.Contains(fsItalic);
    lf.lfUnderline = FStyle.Contains(fsUnderline);
    lf.lfStrikeOut = FStyle.Contains(fsStrikeOut);
    lf.lfCharSet = FCharset;
    lf.lfQuality = Byte(FQuality);
    lf.lfPitchAndFamily = FPitch == fpFixed ? FIXED_PITCH : FPitch == fpVariable ? VARIABLE_PITCH : DEFAULT_PITCH;
    lf.lfFaceName = FName;
    return lf;
}

QFont TFont::QtFont(int Dpi) const {
    TLogFont lf = LogFont();
    // Only the copy is scaled; the font keeps its height. -11 at 96 becomes -34 at 300, and a Dpi
    // of zero or less means no scaling.
    if (Dpi > 0 && Dpi != FPixelsPerInch) lf.lfHeight = int(std::lround(double(FHeight) * Dpi / FPixelsPerInch));
    return QtFontFromLogFont(lf);
}

// ---------------------------------------------------------------------------------------------

int PenModeToROP2(TPenMode Mode) {
    // Indexed by TPenMode, whose order differs from the R2_* numbering, so the entries must follow
    // the enum: pmCopy is 4 and yields R2_COPYPEN, 13. There is no range check, so Mode must be a
    // declared value.
    static constexpr int map[] = {R2_BLACK, R2_WHITE, R2_NOP, R2_NOT, R2_COPYPEN, R2_NOTCOPYPEN,
                                  R2_MERGEPENNOT, R2_MASKPENNOT, R2_MERGENOTPEN, R2_MASKNOTPEN,
                                  R2_MERGEPEN, R2_NOTMERGEPEN, R2_MASKPEN, R2_NOTMASKPEN, R2_XORPEN,
                                  R2_NOTXORPEN};
    return map[Mode];
}

// A pen or brush of a component is kept in its form stream with the component.
void TPen::Published(TPublished<TPen>& P) {
    // The defaults given here equal the member initialisers in the class; change both together.
    P.Integer("Color", &TPen::Color, &TPen::SetColor).Default(clBlack).Idents(ColorIntToIdent, IdentToColorInt);
    P.Enum("Mode", &TPen::Mode, &TPen::SetMode,
           {"pmBlack", "pmWhite", "pmNop", "pmNot", "pmCopy", "pmNotCopy", "pmMergePenNot", "pmMaskPenNot",
            "pmMergeNotPen", "pmMaskNotPen", "pmMerge", "pmNotMerge", "pmMask", "pmNotMask", "pmXor", "pmNotXor"})
        .Default(pmCopy);
    P.Enum("Style", &TPen::Style, &TPen::SetStyle,
           {"psSolid", "psDash", "psDot", "psDashDot", "psDashDotDot", "psClear", "psInsideFrame", "psUserStyle",
            "psAlternate"})
        .Default(psSolid);
    P.Integer("Width", &TPen::Width, &TPen::SetWidth).Default(1);
}

void TPen::Assign(TPersistent* Source) {
    // The cast gives null for a null source or one of another class, and both are passed on to the
    // base class.
    if (auto* src = dynamic_cast<TPen*>(Source)) {
        Changing();
        FColor = src->FColor;
        FWidth = src->FWidth;
        FStyle = src->FStyle;
        FMode = src->FMode;
        Changed();
        return;
    }
    TPersistent::Assign(Source);
}

void TPen::SetColor(TColor Value) { SDELKA_FONT_SETTER(FColor, Value) }
void TPen::SetWidth(int Value) {
    // Clamped before the comparison, so -3 on a pen of width 0 counts as no change.
    if (Value < 0) Value = 0;
    SDELKA_FONT_SETTER(FWidth, Value)
}
void TPen::SetStyle(TPenStyle Value) { SDELKA_FONT_SETTER(FStyle, Value) }
void TPen::SetMode(TPenMode Value) { SDELKA_FONT_SETTER(FMode, Value) }

// Mode is not carried here; it goes separately through PenModeToROP2.
TLogPen TPen::LogPen() const {
    TLogPen lp;
    switch (FStyle) {
        case psSolid: lp.lopnStyle = PS_SOLID; break;
        case psDash: lp.lopnStyle = PS_DASH; break;
        // The logical pen has no alternate or user style: alternate falls back to dots and user
        // style, below, to solid.
        case psDot: case psAlternate: lp.lopnStyle = PS_DOT; break;
        case psDashDot: lp.lopnStyle = PS_DASHDOT; break;
        case psDashDotDot: lp.lopnStyle = PS_DASHDOTDOT; break;
        case psClear: lp.lopnStyle = PS_NULL; break;
        case psInsideFrame: lp.lopnStyle = PS_INSIDEFRAME; break;
        case psUserStyle: lp.lopnStyle = PS_SOLID; break;
    }
    lp.lopnWidth = FWidth;
    lp.lopnColor = ColorToRGB(FColor);
    return lp;
}

void TBrush::Published(TPublished<TBrush>& P) {
    P.Integer("Color", &TBrush::Color, &TBrush::SetColor).Default(clWhite).Idents(ColorIntToIdent, IdentToColorInt);
    P.Enum("Style", &TBrush::Style, &TBrush::SetStyle,
           {"bsSolid", "bsClear", "bsHorizontal", "bsVertical", "bsFDiagonal", "bsBDiagonal", "bsCross", "bsDiagCross"})
        .Default(bsSolid);
}

void TBrush::Assign(TPersistent* Source) {
    if (auto* src = dynamic_cast<TBrush*>(Source)) {
        Changing();
        FColor = src->FColor;
        FStyle = src->FStyle;
        Changed();
        return;
    }
    TPersistent::Assign(Source);
}

void TBrush::SetColor(TColor Value) {
    // Colour and style change together under one notification. Setting clWhite on a clear white
    // brush still counts as a change, since it becomes solid, while a hatched brush keeps its
    // pattern.
    TBrushStyle style = Value == clNone ? bsClear : FStyle == bsClear ? bsSolid : FStyle;
    if (FColor == Value && FStyle == style) return;
    Changing();
    FColor = Value;
    FStyle = style;
    Changed();
}
void TBrush::SetStyle(TBrushStyle Value) { SDELKA_FONT_SETTER(FStyle, Value) }

TLogBrush TBrush::LogBrush() const {
    TLogBrush lb;
    lb.lbColor = ColorToRGB(FColor);
    switch (FStyle) {
        case bsSolid: lb.lbStyle = BS_SOLID; break;
        case bsClear: lb.lbStyle = BS_NULL; break;
        default:
            lb.lbStyle = BS_HATCHED;
            // Works because the hatched styles run in the same order as HS_*: bsCross is 6,
            // bsHorizontal is 2, giving 4, HS_CROSS. Inserting a style between them would shift
            // the patterns.
            lb.lbHatch = int(FStyle) - int(bsHorizontal);
            break;
    }
    return lb;
}

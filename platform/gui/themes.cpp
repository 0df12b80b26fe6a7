/*
 * Paints themed control parts with the application's Qt style and keeps the process-wide theme
 * state. A drawing routine fills a Qt style option inside a lambda and passes it to Render, which
 * runs it on an off-screen picture and blends the result onto the device context. The single
 * TStyleServices object holds the enabled flag and the optional custom style; changing either
 * sends WM_THEMECHANGED to the application window. The drawing routines test neither, so choosing
 * between the classic and the themed look is left to the caller.
 */
#include "platform/gui/themes.h"
#include "platform/gui/forms.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QWidget>

namespace {

// Fetched at each use rather than kept: QApplication::setStyle may delete the previous style,
// which would leave a stored pointer dangling.
QStyle* Style() { return QApplication::style(); }

// Raised is set for every state but tsPressed, the disabled one included: tsHot gives Enabled,
// MouseOver and Raised, tsPressed gives Enabled and Sunken, tsDisabled gives Raised alone.
QStyle::State StateFlags(TThemedState S) {
    QStyle::State f = QStyle::State_None;
    if (S != tsDisabled) f |= QStyle::State_Enabled;
    if (S == tsHot) f |= QStyle::State_MouseOver;
    if (S == tsPressed) f |= QStyle::State_Sunken;
    else f |= QStyle::State_Raised;
    return f;
}

// Draws through Draw (painter, rectangle at the origin) into R of the device context: the style
// paints a transparent picture of R's size, which is blended onto the context, so any context
// (a metafile, a mirrored canvas) takes it and its clip region holds.
template <class F>
void Render(HDC DC, const TRect& R, F&& Draw) {
    // Past this test the picture has at least one pixel and a style exists, so the Draw lambdas
    // call Style() without checking it again.
    if (!DC || R.IsEmpty() || !Style()) return;
    QImage image(R.Width(), R.Height(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels; clearing them lets the context show through wherever
    // the style paints nothing.
    image.fill(Qt::transparent);
    {
        // The inner block destroys the painter, and so finishes the painting, before the picture
        // is read for blending.
        QPainter p(&image);
        Draw(p, QRect(0, 0, R.Width(), R.Height()));
    }
    DC->AlphaBlend(R, image, TRect(0, 0, R.Width(), R.Height()), 255);
}

// Sets the fields common to all style options and replaces state and palette whole, so changes to
// those two must come after this call. The fixed direction keeps the result independent of the
// application's layout direction.
template <class O>
void InitOption(O& Opt, const QRect& R, QStyle::State State) {
    Opt.rect = R;
    Opt.state = State;
    Opt.palette = QApplication::palette();
    Opt.direction = Qt::LeftToRight;
}

// An odd remainder goes to the right and bottom: 13 in a width of 20 starts at 3 and leaves 4. A W
// or H larger than R would reach outside it, so callers limit the size first.
QRect Centred(const QRect& R, int W, int H) {
    return QRect(R.left() + (R.width() - W) / 2, R.top() + (R.height() - H) / 2, W, H);
}

}  // namespace

// Built on the first call and alive until the program ends; callers must not delete it.
TStyleServices* StyleServices() {
    static TStyleServices services;
    return &services;
}

bool ThemesEnabled() { return StyleServices()->Enabled(); }

void TCustomStyle::SetElementColor(TThemedGrid Element, TElementColor Kind, TColor Color) {
    FColors[{Element, Kind}] = Color;
}

// Looks up with find, not the index operator, which would add an entry for each colour asked for.
TColor TCustomStyle::ElementColor(TThemedGrid Element, TElementColor Kind) const {
    const auto it = FColors.find({Element, Kind});
    return it == FColors.end() ? clNone : it->second;
}

void TStyleServices::SetCustomStyle(std::shared_ptr<const TCustomStyle> Value) {
    // Compares the pointers, not the colours: passing the same object again after changing its
    // colours sends no message. A null Value removes the custom style.
    if (Value == FCustomStyle) return;
    FCustomStyle = std::move(Value);
    // Sent after the member is set, so a handler that asks for colours gets the new style's.
    // Without an application window the change is stored silently.
    if (HWND app = Application ? Application->Handle() : nullptr) SendMessage(app, WM_THEMECHANGED, 0, 0);
}

bool TStyleServices::GetElementColor(TThemedGrid Element, TElementColor Kind, TColor& Color) const {
    if (!FCustomStyle) return false;
    Color = FCustomStyle->ElementColor(Element, Kind);
    return true;
}

void TStyleServices::SetEnabled(bool Value) {
    if (FEnabled == Value) return;
    FEnabled = Value;
    // Every window repaints in its new look.
    if (HWND app = Application ? Application->Handle() : nullptr) SendMessage(app, WM_THEMECHANGED, 0, 0);
}

void TStyleServices::DrawHeaderSection(HDC DC, const TRect& R, TThemedState State) const {
    Render(DC, R, [&](QPainter& P, const QRect& Q) {
        QStyleOptionHeader o;
        InitOption(o, Q, StateFlags(State) | QStyle::State_Horizontal);
        // R does not tell where the section stands in its header, so each one is drawn as if it
        // had neighbours on both sides.
        o.position = QStyleOptionHeader::Middle;
        o.orientation = Qt::Horizontal;
        Style()->drawControl(QStyle::CE_HeaderSection, &o, &P, nullptr);
    });
}

void TStyleServices::DrawHeaderSortArrow(HDC DC, const TRect& R, bool Up) const {
    Render(DC, R, [&](QPainter& P, const QRect& Q) {
        QStyleOptionHeader o;
        InitOption(o, Q, QStyle::State_Enabled | QStyle::State_Horizontal);
        o.orientation = Qt::Horizontal;
        o.sortIndicator = Up ? QStyleOptionHeader::SortUp : QStyleOptionHeader::SortDown;
        Style()->drawPrimitive(QStyle::PE_IndicatorHeaderArrow, &o, &P, nullptr);
    });
}

void TStyleServices::DrawButton(HDC DC, const TRect& R, TThemedState State, bool Flat) const {
    Render(DC, R, [&](QPainter& P, const QRect& Q) {
        if (Flat) {
            // A tool-bar button: drawn as under the mouse when it is not pressed.
            QStyleOptionToolButton o;
            // Only tsNormal is replaced; pressed and disabled keep their own flags. A normal flat
            // button thus gets Enabled, MouseOver, Raised and AutoRaise.
            QStyle::State s = StateFlags(State == tsNormal ? tsHot : State) | QStyle::State_AutoRaise;
            InitOption(o, Q, s);
            Style()->drawPrimitive(QStyle::PE_PanelButtonTool, &o, &P, nullptr);
            return;
        }
        // The bevel element paints the face without caption or icon, which remain the caller's to
        // draw over it.
        QStyleOptionButton o;
        InitOption(o, Q, StateFlags(State));
        Style()->drawControl(QStyle::CE_PushButtonBevel, &o, &P, nullptr);
    });
}

void TStyleServices::DrawDropDownButton(HDC DC, const TRect& R, TThemedState State) const {
    Render(DC, R, [&](QPainter& P, const QRect& Q) {
        QStyleOptionButton o;
        InitOption(o, Q, StateFlags(State));
        Style()->drawControl(QStyle::CE_PushButtonBevel, &o, &P, nullptr);
        QStyleOption a;
        // Half the shorter side, so a 17 by 21 button gets an arrow 8 pixels square. The lower
        // limit of 1 matters for a button one pixel wide, where the division gives 0.
        const int side = std::max(1, std::min(Q.width(), Q.height()) / 2);
        InitOption(a, Centred(Q, side, side), StateFlags(State));
        Style()->drawPrimitive(QStyle::PE_IndicatorArrowDown, &a, &P, nullptr);
    });
}

void TStyleServices::DrawSpinButton(HDC DC, const TRect& R, bool Up, TThemedState State) const {
    Render(DC, R, [&](QPainter& P, const QRect& Q) {
        QStyleOptionButton o;
        InitOption(o, Q, StateFlags(State));
        Style()->drawControl(QStyle::CE_PushButtonBevel, &o, &P, nullptr);
        QStyleOption a;
        // The arrow goes over the bevel, one pixel in from each edge: a 16 by 9 button leaves it
        // 14 by 7.
        InitOption(a, Q.adjusted(1, 1, -1, -1), StateFlags(State));
        Style()->drawPrimitive(Up ? QStyle::PE_IndicatorArrowUp : QStyle::PE_IndicatorArrowDown, &a, &P, nullptr);
    });
}

TPoint TStyleServices::CheckBoxSize() const {
    // Render draws nothing without a style, but callers that lay out by this size still get a
    // usable one.
    if (!Style()) return TPoint(13, 13);
    return TPoint(Style()->pixelMetric(QStyle::PM_IndicatorWidth), Style()->pixelMetric(QStyle::PM_IndicatorHeight));
}

TPoint TStyleServices::HeaderSortArrowSize() const {
    if (!Style()) return TPoint(9, 9);
    const int side = Style()->pixelMetric(QStyle::PM_HeaderMarkSize);
    return TPoint(side, side);
}

void TStyleServices::DrawCheckBox(HDC DC, const TRect& R, TThemedCheck Check, TThemedState State) const {
    Render(DC, R, [&](QPainter& P, const QRect& Q) {
        QStyleOptionButton o;
        const TPoint size = CheckBoxSize();
        QStyle::State s = StateFlags(State);
        s |= Check == tcChecked ? QStyle::State_On : Check == tcMixed ? QStyle::State_NoChange : QStyle::State_Off;
        // The indicator shrinks to fit a small R, each side by itself: 13 by 13 in a 10 by 20 cell
        // becomes 10 by 13, placed at (0, 3).
        InitOption(o, Centred(Q, std::min(size.X, Q.width()), std::min(size.Y, Q.height())), s);
        Style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &o, &P, nullptr);
    });
}

void TStyleServices::DrawTreeGlyph(HDC DC, const TRect& R, bool Expanded) const {
    Render(DC, R, [&](QPainter& P, const QRect& Q) {
        QStyleOption o;
        // Children asks for the expand sign. Item and Sibling are left out because they ask for
        // the lines that connect tree branches.
        QStyle::State s = QStyle::State_Enabled | QStyle::State_Children;
        if (Expanded) s |= QStyle::State_Open;
        InitOption(o, Q, s);
        Style()->drawPrimitive(QStyle::PE_IndicatorBranch, &o, &P, nullptr);
    });
}

void TStyleServices::DrawItemSelection(HDC DC, const TRect& R, bool Active) const {
    Render(DC, R, [&](QPainter& P, const QRect& Q) {
        QStyleOptionViewItem o;
        QStyle::State s = QStyle::State_Enabled | QStyle::State_Selected;
        if (Active) s |= QStyle::State_Active;
        InitOption(o, Q, s);
        // Must follow InitOption, which assigns the palette afresh. Without focus the highlight
        // comes from the Inactive group, which may differ from SelectionColor.
        o.palette.setCurrentColorGroup(Active ? QPalette::Active : QPalette::Inactive);
        // Asks for the highlight over the whole item, not just behind its text; OnlyOne below
        // makes it a complete piece, with no neighbouring cells to join.
        o.showDecorationSelected = true;
        o.viewItemPosition = QStyleOptionViewItem::OnlyOne;
        Style()->drawPrimitive(QStyle::PE_PanelItemViewItem, &o, &P, nullptr);
    });
}

void TStyleServices::DrawScrollBarCorner(HDC DC, const TRect& R) const {
    Render(DC, R, [&](QPainter& P, const QRect& Q) {
        QStyleOption o;
        InitOption(o, Q, QStyle::State_Enabled);
        Style()->drawPrimitive(QStyle::PE_PanelScrollAreaCorner, &o, &P, nullptr);
    });
}

void TStyleServices::DrawSizeBox(HDC DC, const TRect& R, TThemedSizeBox Corner) const {
    Render(DC, R, [&](QPainter& P, const QRect& Q) {
        QStyleOptionSizeGrip o;
        InitOption(o, Q, QStyle::State_Enabled);
        o.corner = Corner == tsbTopLeft      ? Qt::TopLeftCorner
                   : Corner == tsbTopRight   ? Qt::TopRightCorner
                   : Corner == tsbBottomLeft ? Qt::BottomLeftCorner
                                             : Qt::BottomRightCorner;
        Style()->drawControl(QStyle::CE_SizeGrip, &o, &P, nullptr);
    });
}

void TStyleServices::DrawSmallCaption(HDC DC, const TRect& R) const {
    Render(DC, R, [&](QPainter& P, const QRect& Q) {
        QStyleOptionTitleBar o;
        InitOption(o, Q, QStyle::State_Enabled | QStyle::State_Active);
        o.titleBarState = Qt::WindowActive;
        o.titleBarFlags = Qt::Tool;
        // A title bar option starts with all sub-controls selected; naming the label alone keeps
        // the buttons out, and the text left empty gives no title.
        o.subControls = QStyle::SC_TitleBarLabel;
        Style()->drawComplexControl(QStyle::CC_TitleBar, &o, &P, nullptr);
    });
}

void TStyleServices::DrawWindowFrame(HDC DC, const TRect& R) const {
    Render(DC, R, [&](QPainter& P, const QRect& Q) {
        QStyleOptionFrame o;
        InitOption(o, Q, QStyle::State_Enabled | QStyle::State_Active);
        // A new frame option has a line width of 0, so the style's own frame width is filled in.
        o.lineWidth = Style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth);
        Style()->drawPrimitive(QStyle::PE_FrameWindow, &o, &P, nullptr);
    });
}

// Reads the Active group whatever window has the focus, so it matches DrawItemSelection with
// Active true.
TColor TStyleServices::SelectedTextColor() const {
    return QColorToColor(QApplication::palette().color(QPalette::Active, QPalette::HighlightedText));
}

TColor TStyleServices::SelectionColor() const {
    return QColorToColor(QApplication::palette().color(QPalette::Active, QPalette::Highlight));
}

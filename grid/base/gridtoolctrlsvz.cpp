#include "grid/base/gridtoolctrlsvz.h"

#include "grid/base/buttonpaintvz.h"
#include "grid/base/gridsvz.h"
#include "platform/gui/forms.h"
#include "platform/gui/popupwnd.h"
#include "platform/gui/themes.h"

#include <QMouseEvent>

#include <algorithm>

// ================================================================================================
// TControlScrollBarVz

bool TControlScrollBarVz::HostEvent(QEvent* Event) {
    // A press first asks the panel (the grid takes the focus); a press the panel refuses is dropped,
    // the bar neither scrolls nor starts a drag of its thumb.
    const QEvent::Type t = Event->type();
    if (t == QEvent::MouseButtonPress || t == QEvent::MouseButtonDblClick) {
        const Qt::MouseButton b = static_cast<QMouseEvent*>(Event)->button();
        if (b == Qt::LeftButton || b == Qt::RightButton || b == Qt::MiddleButton)
            if (auto* panel = dynamic_cast<TGridScrollBarPanelControlVz*>(Parent())) {
                TWeakRef<TControlScrollBarVz> self(this);
                if (!panel->ScrollBarPressed(this) || !self) return true;
            }
    }
    return TScrollBar::HostEvent(Event);
}

void TControlScrollBarVz::Dispatch(TMessage& Message) {
    if (Message.Msg == WM_CANCELMODE) {
        auto* panel = dynamic_cast<TGridScrollBarPanelControlVz*>(Parent());
        if (panel && panel->IgnoreCancelMode()) return;
    }
    TScrollBar::Dispatch(Message);
}

// ================================================================================================
// TGridScrollBarPanelControlVz

TGridScrollBarPanelControlVz::TGridScrollBarPanelControlVz(TComponent* AOwner, TScrollBarKind AKind)
    : TPanel(AOwner), FKind(AKind) {
    FControlStyle.Exclude(csAcceptsControls);
    FControlStyle.Exclude(csSetCaption);
    FScrollBar = New<TControlScrollBarVz>(this);
    FScrollBar->SetKind(AKind);
    FScrollBar->SetTabStop(false);
    FScrollBar->SetParent(this);
    FScrollBar->OnScroll = [this](TObject* S, TScrollCode C, int& P) { ScrollBarScroll(S, C, P); };
    SetBevelOuter(bvNone);
    SetBevelInner(bvNone);
}

TCustomGridVz* TGridScrollBarPanelControlVz::Grid() const { return dynamic_cast<TCustomGridVz*>(Owner()); }

void TGridScrollBarPanelControlVz::SetKeepMaxSizeInDefault(bool Value) {
    if (Value == FKeepMaxSizeInDefault) return;
    FKeepMaxSizeInDefault = Value;
    Realign();
}

void TGridScrollBarPanelControlVz::ScrollBarScroll(TObject*, TScrollCode ScrollCode, int& ScrollPos) {
    // Right to left the grid turns the thumb's position round itself (ModifyScrollBar). A notice of
    // the moved view may free the grid, and this panel with it: the step ends there.
    const TWeakRef<TGridScrollBarPanelControlVz> self(this);
    if (TCustomGridVz* g = Grid()) g->ModifyScrollBar(FKind == sbHorizontal ? SB_HORZ : SB_VERT, ScrollCode, ScrollPos, true);
    if (self) ScrollPos = FScrollBar->Position();
}

void TGridScrollBarPanelControlVz::SetParams(int APosition, int AMin, int AMax, int APageSize) {
    TScrollBar* b = FScrollBar;
    if (AMax < AMin) AMax = AMin;
    // Right to left the columns start at the right, and so does the bar's range: the grid gives
    // the far end of what it shows (its position plus the page), whose mirror is the thumb's
    // left end.
    if (TCustomGridVz* g = Grid(); FKind == sbHorizontal && g && g->UseRightToLeftAlignment())
        APosition = AMax + 1 - APosition;
    const int page = std::clamp(APageSize, 0, AMax - AMin + 1);
    const bool enabled = AMin < AMax && APageSize <= AMax - AMin;
    // A grid sets its bars on every move of the current cell: what has not changed is left alone
    // (an enabled state switched off and on again costs the widget two state changes).
    if (enabled) b->SetEnabled(true);
    // A new page size is set after the range, the position placed with no page in the way.
    if (b->PageSize() != page) b->SetPageSize(0);
    b->SetParams(APosition, AMin, AMax);
    b->SetPageSize(page);
    if (!enabled && b->Enabled()) {
        FIgnoreCancelMode = true;
        try {
            b->SetEnabled(false);
        } catch (...) {
            FIgnoreCancelMode = false;
            throw;
        }
        FIgnoreCancelMode = false;
    }
}

int TGridScrollBarPanelControlVz::MaxSizeForExtraPanel() const { return Width() - 2 * GetSystemMetrics(SM_CYHSCROLL); }

bool TGridScrollBarPanelControlVz::ScrollBarPressed(TControlScrollBarVz*) {
    TCustomGridVz* g = Grid();
    return g ? g->ScrollBarPressed() : true;
}

void TGridScrollBarPanelControlVz::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
    TPanel::SetBounds(ALeft, ATop, std::max(0, AWidth), std::max(0, AHeight));
}

void TGridScrollBarPanelControlVz::Invalidate() {
    TPanel::Invalidate();
    for (int i = 0; i < ControlCount(); ++i) Controls(i)->Invalidate();
}

void TGridScrollBarPanelControlVz::Resize() {
    TPanel::Resize();
    if (!FScrollBar) return;
    TCustomGridVz* g = Grid();
    int w, h;
    if (FKind == sbVertical) {
        w = g ? g->VertScrollBar()->ActualScrollBarBoxSize() : Width();
        h = Height();
    } else {
        w = Width();
        h = g ? g->HorzScrollBar()->ActualScrollBarBoxSize() : Height();
    }
    FScrollBar->SetBounds(Width() - w, Height() - h, w, h);
}

// ================================================================================================
// TSizeGripPanelVz

std::vector<TPoint> SizeGripTriangleVz(TSizeGripPosition Position, int W, int H) {
    switch (Position) {
    case sgpBottomRight: return {TPoint(0, H), TPoint(W, H), TPoint(W, 0)};
    case sgpBottomLeft: return {TPoint(W, H), TPoint(0, H), TPoint(0, 0)};
    case sgpTopLeft: return {TPoint(W - 1, 0), TPoint(0, 0), TPoint(0, H - 1)};
    case sgpTopRight: return {TPoint(W, H - 1), TPoint(W, 0), TPoint(1, 0)};
    }
    return {};
}

void TSizeGripPanelVz::UpdateRegion() {
    if (!HandleAllocated()) return;
    SetWindowPolygonRegion(this, FTriangleWindow ? SizeGripTriangleVz(FPosition, Width(), Height())
                                                 : std::vector<TPoint>());
}

void TSizeGripPanelVz::InitWidget() {
    TPanel::InitWidget();
    UpdateRegion();
}

void TSizeGripPanelVz::Resize() {
    TPanel::Resize();
    UpdateRegion();
}

TSizeGripPanelVz::TSizeGripPanelVz(TComponent* AOwner) : TPanel(AOwner) {
    SetBevelOuter(bvNone);
    SetBevelInner(bvNone);
}

void TSizeGripPanelVz::SetTriangleWindow(bool Value) {
    if (Value == FTriangleWindow) return;
    FTriangleWindow = Value;
    UpdateRegion();
    UpdateCursor();
    Invalidate();
}

void TSizeGripPanelVz::SetGripActiveStatus(TGripActiveStatusVz Value) {
    if (Value == FGripActiveStatus) return;
    FGripActiveStatus = Value;
    UpdateCursor();
    Invalidate();
}

void TSizeGripPanelVz::SetPosition(TSizeGripPosition Value) {
    if (Value == FPosition) return;
    FPosition = Value;
    UpdateRegion();
    UpdateCursor();
    Invalidate();
}

void TSizeGripPanelVz::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
    AWidth = std::max(0, AWidth);
    AHeight = std::max(0, AHeight);
    // The grid lays its panels out again on every scroll: a grip left where it was keeps its cursor.
    if (ALeft == Left() && ATop == Top() && AWidth == Width() && AHeight == Height()) return;
    TPanel::SetBounds(ALeft, ATop, AWidth, AHeight);
    UpdateCursor();
}

TWinControl* TSizeGripPanelVz::FindHost() const {
    // The window the grip sits in: the first control up from the panel that has no parent (a form,
    // or a popup list that is a window of its own).
    TWinControl* host = Parent();
    while (host && host->Parent()) host = host->Parent();
    if (!host) return nullptr;
    if (auto* f = dynamic_cast<TCustomForm*>(host); f && f->WindowState() != wsNormal) return nullptr;
    return host;
}

bool TSizeGripPanelVz::GripActive() const {
    switch (FGripActiveStatus) {
    case gasNeverVz: return false;
    case gasAlwaysVz: return true;
    default: break;
    }
    auto* host = dynamic_cast<TCustomForm*>(FindHost());
    // A popup window has no sizing frame: only a sizable form's grip is active of itself.
    if (!host || (host->BorderStyle() != bsSizeable && host->BorderStyle() != bsSizeToolWin)) return false;
    // The grip reads in the direction of the control it stands on (a grid or a list read right to
    // left sizes from the bottom-left corner), as well as its own.
    const bool rtl = UseRightToLeftAlignment() || (Parent() && Parent()->UseRightToLeftAlignment());
    TPoint mine = ClientToScreen(TPoint(rtl ? 0 : Width(), Height()));
    TPoint hosts = host->ClientToScreen(TPoint(rtl ? 0 : host->ClientWidth(), host->ClientHeight()));
    return std::abs(mine.X - hosts.X) < 4 && std::abs(mine.Y - hosts.Y) < 4;
}

void TSizeGripPanelVz::UpdateCursor() {
    TCursor c = crDefault;
    if (GripActive()) c = FPosition == sgpTopLeft || FPosition == sgpBottomRight ? crSizeNWSE : crSizeNESW;
    if (c != Cursor()) SetCursor(c);
}

bool DrawThemedSizeBoxVz(TCanvas* Canvas, const TRect& R, TSizeGripPosition Position) {
    if (!ThemesEnabledVz() || IsCustomStyleActiveVz()) return false;
    const TThemedSizeBox corner = Position == sgpTopLeft    ? tsbTopLeft
                                  : Position == sgpTopRight ? tsbTopRight
                                  : Position == sgpBottomLeft ? tsbBottomLeft
                                                              : tsbBottomRight;
    StyleServices()->DrawSizeBox(Canvas->Handle(), R, corner);
    return true;
}

void TSizeGripPanelVz::Paint() {
    TCanvas* c = Canvas();
    c->Brush()->SetStyle(bsSolid);
    c->Brush()->SetColor(clBtnFace);
    c->FillRect(ClientRect());
    if (!GripActive()) return;
    if (DrawThemedSizeBoxVz(c, TRect(0, 0, Width(), Height()), FPosition)) return;
    // Three pairs of diagonal grip lines toward the grip's corner.
    const int w = Width(), h = Height();
    const bool right = FPosition == sgpBottomRight || FPosition == sgpTopRight;
    const bool bottom = FPosition == sgpBottomRight || FPosition == sgpBottomLeft;
    for (int i = 0; i < 3; ++i) {
        for (int k = 0; k < 2; ++k) {
            int d = 4 * i + 3 + k;
            c->Pen()->SetColor(k == 0 ? clBtnHighlight : clBtnShadow);
            int x1 = right ? w - d : d, y1 = bottom ? h - 1 : 0;
            int x2 = right ? w - 1 : 0, y2 = bottom ? h - d : d;
            c->MoveTo(x1, y1);
            c->LineTo(x2, y2);
        }
    }
}

// The panel's own mouse handlers may free it (a handler that closes what it stands on): it is not
// touched after one that did.
void TSizeGripPanelVz::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
    const TWeakRef<TSizeGripPanelVz> self(this);
    TPanel::MouseDown(Button, Shift, X, Y);
    if (!self) return;
    TWinControl* host = FindHost();
    if (Button != mbLeft || !GripActive() || !host) return;
    FInitFormSize = TPoint(host->Width(), host->Height());
    FInitFormPos = TPoint(host->Left(), host->Top());
    FMouseMousePos = ClientToScreen(TPoint(X, Y));
}

void TSizeGripPanelVz::MouseMove(TShiftState Shift, int X, int Y) {
    const TWeakRef<TSizeGripPanelVz> self(this);
    TPanel::MouseMove(Shift, X, Y);
    if (!self) return;
    TWinControl* host = FindHost();
    if (FMouseMousePos.X == -1 || !host || !Shift.Contains(ssLeft)) return;
    TPoint p = ClientToScreen(TPoint(X, Y));
    if (p == FMouseMousePos) return;
    const int dx = p.X - FMouseMousePos.X, dy = p.Y - FMouseMousePos.Y;
    const int W0 = FInitFormSize.X, H0 = FInitFormSize.Y, L0 = FInitFormPos.X, T0 = FInitFormPos.Y;
    const bool leftSide = FPosition == sgpTopLeft || FPosition == sgpBottomLeft;
    const bool topSide = FPosition == sgpTopLeft || FPosition == sgpTopRight;
    // Dragged past the opposite edges the host keeps room for the grip (it neither turns inside out
    // nor gets out of reach), and those edges stay where they were.
    const int w = std::max(Width(), leftSide ? W0 - dx : W0 + dx);
    const int h = std::max(Height(), topSide ? H0 - dy : H0 + dy);
    const int right = L0 + W0, bottom = T0 + H0;
    // The host's resize handler may close it (freeing it, and this grip with it): the drag ends there.
    const TWeakRef<TWinControl> sized(host);
    host->SetBounds(leftSide ? right - w : L0, topSide ? bottom - h : T0, w, h);
    if (!self || !sized) return;
    // A host that holds to a size of its own is placed by it.
    if ((leftSide && host->Width() != w) || (topSide && host->Height() != h)) {
        host->SetBounds(leftSide ? right - host->Width() : host->Left(), topSide ? bottom - host->Height() : host->Top(),
                        host->Width(), host->Height());
        if (!self || !sized) return;
    }
    host->Update();
}

void TSizeGripPanelVz::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
    const TWeakRef<TSizeGripPanelVz> self(this);
    TPanel::MouseUp(Button, Shift, X, Y);
    if (self) FMouseMousePos = TPoint(-1, -1);
}

/*
 * Shows popup forms that do not take the activation, lets a corner grip resize them, places
 * drop-downs beside their owner and paints hints. Placement picks a side and clamps the drop-down
 * to the work area, then sends it the directions taken, which ChangeSizeGripPositionVz can turn
 * into a new grip corner. A drag starts in MouseDown, which records the pointer and the host's
 * size; MouseMove derives new bounds from that record and then puts the grip back in its corner.
 * Event handlers may free the popup during these calls, so weak references are tested before
 * members are used again.
 */
#include "grid/base/popupformvz.h"

#include "platform/gui/drawtext.h"
#include "platform/gui/popupwnd.h"

#include <algorithm>

// ================================================================================================
// grip positions

TSizeGripPosition ChangeSizeGripPositionVz(TSizeGripPosition Position, TSizeGripChangePosition Change) {
    // Each change touches one axis and leaves the other alone, so a vertical and a horizontal one
    // combine: sgpBottomRight with sgcpToTop gives sgpTopRight, and sgcpToLeft then gives
    // sgpTopLeft. A grip already on the wanted side stays.
    switch (Change) {
    case sgcpToLeft:
        if (Position == sgpTopRight) return sgpTopLeft;
        if (Position == sgpBottomRight) return sgpBottomLeft;
        break;
    case sgcpToRight:
        if (Position == sgpTopLeft) return sgpTopRight;
        if (Position == sgpBottomLeft) return sgpBottomRight;
        break;
    case sgcpToTop:
        if (Position == sgpBottomRight) return sgpTopRight;
        if (Position == sgpBottomLeft) return sgpTopLeft;
        break;
    case sgcpToBottom:
        if (Position == sgpTopRight) return sgpBottomRight;
        if (Position == sgpTopLeft) return sgpBottomLeft;
        break;
    }
    return Position;
}

TSizeGripPosition FlipSizeGripPositionVz(TSizeGripPosition Position) {
    // Only left and right are swapped, so flipping twice gives the first position again.
    switch (Position) {
    case sgpTopLeft: return sgpTopRight;
    case sgpTopRight: return sgpTopLeft;
    case sgpBottomRight: return sgpBottomLeft;
    case sgpBottomLeft: return sgpBottomRight;
    }
    return Position;
}

// ================================================================================================
// TPopupInactiveFormVz

TPopupInactiveFormVz::TPopupInactiveFormVz(TComponent* AOwner) : TForm(AOwner) {
    // With bsNone BorderWidth is 0, so the inset in AdjustClientRect and the edge in PaintWindow
    // take effect only after another border style is set.
    SetBorderStyle(bsNone);
    SetPosition(poDesigned);
    SetFormStyle(fsStayOnTop);
}

void TPopupInactiveFormVz::SetMasterActionsControl(TWinControl* Value) { FMasterActionsControl = Value; }

void TPopupInactiveFormVz::SetMasterFocusControl(TWinControl* Value) { FMasterFocusControl = Value; }

void TPopupInactiveFormVz::InitWidget() {
    TForm::InitWidget();
    // Needs the widget that the inherited call sets up, so it must come second.
    MakePopupWindow(this);
}

void TPopupInactiveFormVz::Show() { SetVisible(true); }

void TPopupInactiveFormVz::VisibleChanged() {
    // Shown and hidden as a popup: the form never becomes the active form, so the form that
    // opened it keeps the activation and its focused control.
    // OnShow or OnHide may free the form (a drop-down that goes once it is closed): the showing or
    // hiding ends there.
    const TWeakRef<TPopupInactiveFormVz> self(this);
    if (FVisible) {
        // The handle is made before OnShow runs, so the handler can already work with the window.
        HandleNeeded();
        DoShow();
        // OnShow may also hide the form again; showing the popup window after that would
        // contradict FVisible.
        if (!self || !FVisible) return;
        // The hiding branch asks whether the window is really up, so OnHide does not run for a
        // popup that was never shown.
        ShowPopupWindow(this);
    } else if (PopupWindowShowing(this)) {
        DoHide();
        if (self) HidePopupWindow(this);
    }
}

TRect TPopupInactiveFormVz::AdjustClientRect() const {
    TRect r = TForm::AdjustClientRect();
    const int b = BorderWidth();
    // Keeps aligned children off the painted edge: with a border, a client area of 200 by 100
    // leaves (2, 2, 198, 98).
    r.Inflate(-b, -b);
    return r;
}

void TPopupInactiveFormVz::PaintWindow(HDC DC) {
    TForm::PaintWindow(DC);
    if (BorderWidth() == 0) return;
    TRect r = ClientRect();
    // Each ring is one pixel wide, so the two together fill the 2 pixels of BorderWidth.
    DrawEdge(DC, r, BDR_RAISEDOUTER, BF_RECT);
    r.Inflate(-1, -1);
    DrawEdge(DC, r, BDR_RAISEDINNER, BF_RECT);
}

void TPopupInactiveFormVz::KeyDown(Word& Key, TShiftState Shift) {
    // The editor that owns the popup sees the key first (with its own copy of it).
    if (FMasterActionsControl) {
        // Because of the copy, a key the editor sets to 0 still reaches the form's own handler
        // unchanged.
        Word k = Key;
        // The editor may close and free the popup on the key (Esc, Enter).
        TWeakRef<TPopupInactiveFormVz> self(this);
        FMasterActionsControl->DoKeyDown(k, Shift);
        if (!self) return;
    }
    TForm::KeyDown(Key, Shift);
}

// ================================================================================================
// TSizeGripVz

TSizeGripVz::TSizeGripVz(TComponent* AOwner) : TCustomControlVz(AOwner) {
    // With the mouse captured, the drag goes on when the pointer leaves the small grip.
    FControlStyle.Include(csCaptureMouse);
    FControlStyle.Include(csReplicatable);
    FControlStyle.Include(csParentBackground);
    FWidth = GetSystemMetrics(SM_CXVSCROLL);
    FHeight = GetSystemMetrics(SM_CYVSCROLL);
    FColor = clBtnFace;
    // Keeps the button face colour set above from being replaced by the parent's.
    FParentColor = false;
    FCursor = crSizeNWSE;
}

void TSizeGripVz::InitWidget() {
    TCustomControlVz::InitWidget();
    // UpdateWindowRegion does nothing before the handle exists, so a position or shape set earlier
    // is applied here.
    UpdateWindowRegion();
}

void TSizeGripVz::SetPosition(TSizeGripPosition Value) {
    if (Value == FPosition) return;
    FPosition = Value;
    // Also moves the grip and changes its cursor; the repaint below is needed because the stripes
    // run the other way in a new corner.
    UpdateWindowRegion();
    Invalidate();
}

void TSizeGripVz::SetTriangleWindow(bool Value) {
    if (Value == FTriangleWindow) return;
    FTriangleWindow = Value;
    UpdateWindowRegion();
}

void TSizeGripVz::ChangePosition(TSizeGripChangePosition NewPosition) {
    SetPosition(ChangeSizeGripPositionVz(FPosition, NewPosition));
}

std::vector<TPoint> TSizeGripVz::RegionPolygon() const {
    return FTriangleWindow ? SizeGripTriangleVz(FPosition, Width(), Height()) : std::vector<TPoint>();
}

void TSizeGripVz::UpdateWindowRegion() {
    if (!HandleAllocated()) return;
    SetWindowPolygonRegion(this, RegionPolygon());
    UpdatePosition();
    SetCursor(FPosition == sgpTopLeft || FPosition == sgpBottomRight ? crSizeNWSE : crSizeNESW);
}

void TSizeGripVz::UpdatePosition() {
    TWinControl* host = HostControl();
    if (!HandleAllocated() || !host) return;
    // Moving the grip under a still pointer can bring a mouse move; MouseMove ignores it while
    // this flag is set.
    FInternalMove = true;
    try {
        TRect r;
        GetControlClientRectVz(host, r);
        switch (FPosition) {
        case sgpTopLeft: SetBounds(r.Left, r.Top, Width(), Height()); break;
        // Right and bottom corners are found by subtracting the grip's size: a grip 17 wide in a
        // client area ending at 200 starts at 183.
        case sgpTopRight: SetBounds(r.Right - Width(), r.Top, Width(), Height()); break;
        case sgpBottomRight: SetBounds(r.Right - Width(), r.Bottom - Height(), Width(), Height()); break;
        case sgpBottomLeft: SetBounds(r.Left, r.Bottom - Height(), Width(), Height()); break;
        }
    } catch (...) {
        // Without this reset a failed move would leave the flag set, and the grip would ignore
        // later drags.
        FInternalMove = false;
        throw;
    }
    FInternalMove = false;
}

// The grip's own handlers, and the host's resize handler, may close the popup (freeing the host and
// the grip with it): the grip is not touched after one that did.
void TSizeGripVz::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
    const TWeakRef<TSizeGripVz> self(this);
    TCustomControlVz::MouseDown(Button, Shift, X, Y);
    if (!self) return;
    TWinControl* host = HostControl();
    if (!host) return;
    // Kept in screen coordinates because the grip moves with the host during the drag, which would
    // shift client coordinates.
    FInitScreenMousePos = ClientToScreen(TPoint(X, Y));
    FOldMouseMovePos = FInitScreenMousePos;
    // Not a real rectangle: Left and Top hold the client size at the press, Right and Bottom the
    // outer size. The drag uses the outer size.
    FParentRect = TRect(host->ClientWidth(), host->ClientHeight(), host->Width(), host->Height());
}

void TSizeGripVz::MouseMove(TShiftState Shift, int X, int Y) {
    const TWeakRef<TSizeGripVz> self(this);
    TCustomControlVz::MouseMove(Shift, X, Y);
    if (!self) return;
    TWinControl* host = HostControl();
    if (!host || !Shift.Contains(ssLeft) || FInternalMove) return;
    const TPoint P = ClientToScreen(TPoint(X, Y));
    // A move event at an unchanged screen point has nothing to resize, so it ends here.
    if (P == FOldMouseMovePos) return;
    // Left and Top of a host with a parent are relative to that parent, while the work area is in
    // screen coordinates.
    const TPoint origin = host->Parent() ? host->Parent()->ClientToScreen(TPoint(host->Left(), host->Top()))
                                         : TPoint(host->Left(), host->Top());
    const TRect hostRect(origin.X, origin.Y, origin.X + host->Width(), origin.Y + host->Height());
    // The work area of the monitor the host lies on.
    const TRect wa = Screen->MonitorFromRect(hostRect, mdNearest)->WorkareaRect();
    const int oldClientW = host->ClientWidth(), oldClientH = host->ClientHeight();
    int left = host->Left(), top = host->Top(), width = host->Width(), height = host->Height();
    // The host keeps its smallest size; the edges opposite the grip stay where they are.
    const int minW = std::max(0, FMinHostSize.X), minH = std::max(0, FMinHostSize.Y);
    if (FPosition == sgpTopRight || FPosition == sgpBottomRight) {
        // Counted from the size at the press, not the current one, so clamped steps do not add up.
        // Pressed at x = 1195 with width 200 and now at 1225, w is 230; with the host's left edge
        // at 1000 and the work area ending at 1220, over is 10 and w becomes 220.
        int w = FParentRect.Right + (P.X - FInitScreenMousePos.X);
        const int over = hostRect.Left + w - wa.Right;
        if (over > 0) w -= over;
        // The minimum is applied last, so it wins over the work area when both cannot be met.
        width = std::max(minW, w);
    } else {
        // Moving left makes the host wider, hence the reversed subtraction.
        int w = FParentRect.Right + (FInitScreenMousePos.X - P.X);
        const int over = wa.Left - (hostRect.Right - w);
        if (over > 0) w -= over;
        w = std::max(minW, w);
        // Must run before width is replaced, since it needs the old right edge. With left 100,
        // width 200 and w 230, left becomes 70 and the right edge stays at 300.
        left = left + width - w;
        width = w;
    }
    if (FPosition == sgpBottomLeft || FPosition == sgpBottomRight) {
        int h = FParentRect.Bottom + (P.Y - FInitScreenMousePos.Y);
        const int over = hostRect.Top + h - wa.Bottom;
        if (over > 0) h -= over;
        height = std::max(minH, h);
    } else {
        // The vertical counterpart of the left side: moving up adds height, and top then shifts so
        // that the bottom edge stays.
        int h = FParentRect.Bottom + (FInitScreenMousePos.Y - P.Y);
        const int over = wa.Top - (hostRect.Bottom - h);
        if (over > 0) h -= over;
        h = std::max(minH, h);
        top = top + height - h;
        height = h;
    }
    // The edges to hold are noted before SetBounds, because the host may choose another size
    // there.
    const int right = left + width, bottom = top + height;
    const bool leftSide = FPosition == sgpTopLeft || FPosition == sgpBottomLeft;
    const bool topSide = FPosition == sgpTopLeft || FPosition == sgpTopRight;
    const TWeakRef<TWinControl> sized(host);
    host->SetBounds(left, top, width, height);
    if (!self || !sized) return;
    // A host that keeps a size of its own (its smallest width, whole items) still keeps the edges
    // opposite the grip where they were.
    if ((leftSide && host->Width() != width) || (topSide && host->Height() != height)) {
        // If the right edge is 300 and a width of 37 was asked for, left was set to 263; a host
        // that insists on 50 is moved to 250.
        host->SetBounds(leftSide ? right - host->Width() : host->Left(), topSide ? bottom - host->Height() : host->Top(),
                        host->Width(), host->Height());
        if (!self || !sized) return;
    }
    FOldMouseMovePos = P;
    // A change of position alone does not raise the event; the client size has to differ from the
    // one before this step.
    if ((host->ClientWidth() != oldClientW || host->ClientHeight() != oldClientH) && OnParentResized) {
        // The handler may close the popup, and the grip goes with its host.
        TWeakRef<TSizeGripVz> self(this);
        OnParentResized(this);
        if (!self) return;
    }
    // Comes last, so that the grip follows the final client area, including changes made by the
    // handler.
    UpdatePosition();
}

void TSizeGripVz::Paint() {
    TCanvas* c = Canvas();
    c->Brush()->SetStyle(bsSolid);
    c->Brush()->SetColor(clBtnFace);
    c->FillRect(ClientRect());
    // When this answers true the themed grip is already drawn and the stripes are left out.
    if (DrawThemedSizeBoxVz(c, ClientRect(), FPosition)) return;
    // Diagonal stripes toward the grip's corner: four lines in highlight, shadow, shadow and face
    // for every fourth column.
    const int W = Width(), H = Height();
    const bool right = FPosition == sgpBottomRight || FPosition == sgpTopRight;
    const bool bottom = FPosition == sgpBottomRight || FPosition == sgpBottomLeft;
    const TColor colours[4] = {clBtnHighlight, clBtnShadow, clBtnShadow, clBtnFace};
    for (int i = 1; i < W; i += 4) {
        // The second test stops a last, incomplete group at the edge: for W = 17 the last group
        // starts at 13 and d ends at 16.
        for (int k = 0; k < 4 && i + k < W; ++k) {
            const int d = i + k;  // distance of the line from the far corner
            // The line joins (d, far edge) and (far edge, d) measured from the grip's corner.
            int x1 = right ? d : W - 1 - d, y1 = bottom ? H : -1;
            int x2 = right ? W : -1, y2 = bottom ? d : H - 1 - d;
            c->Pen()->SetColor(colours[k]);
            c->MoveTo(x1, y1);
            c->LineTo(x2, y2);
        }
    }
}

namespace {
// Made by name when a stream names it.
const bool SizeGripRegistered = [] {
    RegisterClass(TSizeGripVz::StaticClass());
    return true;
}();
}  // namespace

// ================================================================================================
// drop-down placement

TPoint CalcDropDownPosForRectVz(const TRect& R, TControl* D, TDropDownAlign Align) {
    // The work area of the monitor nearest to the owner's rectangle.
    const TRect wa = Screen->MonitorFromRect(R, mdNearest)->WorkareaRect();
    auto* wd = dynamic_cast<TWinControl*>(D);
    // Only windowed controls can receive the message; for others the placement is still calculated
    // but no direction is told.
    auto tell = [wd](TSizeGripChangePosition c) {
        if (wd) wd->Perform(CM_SIZEGRIPCHANGEPOSITIONVz, static_cast<WPARAM>(c), 0);
    };
    int top;
    const bool fitsBelow = wa.Bottom >= R.Bottom + D->Height();
    const bool fitsAbove = R.Top - D->Height() >= wa.Top;
    // With a work area from 0 to 1000 and an owner from 700 to 720, a height of 400 does not fit
    // below but fits above. A height of 800 fits neither way, and 700 above beats 280 below. Equal
    // room goes below.
    const bool above = (!fitsBelow && fitsAbove) || (!fitsBelow && !fitsAbove && wa.Bottom - R.Bottom < R.Top - wa.Top);
    if (above) {
        // The height is cut before top is calculated from it; in the other order the drop-down
        // would not end at the owner's edge.
        if (!fitsAbove) D->SetHeight(R.Top - wa.Top);
        top = R.Top - D->Height();
        tell(sgcpToTop);
    } else {
        if (!fitsBelow) D->SetHeight(wa.Bottom - R.Bottom);
        top = R.Bottom;
        tell(sgcpToBottom);
    }
    int left = R.Left;
    if (Align == daRight) left = R.Right - D->Width();
    else if (Align == daCenter) left = R.Left - (D->Width() - R.Width()) / 2;
    // Cutting the width first ensures that the clamps below can bring both edges inside the work
    // area.
    if (D->Width() > wa.Width()) D->SetWidth(wa.Width());
    if (left + D->Width() > wa.Right) {
        left = wa.Right - D->Width();
        // The grip goes to the side away from the work area's edge, where there is still room to
        // drag.
        tell(sgcpToLeft);
    } else if (left < wa.Left) {
        left = wa.Left;
        tell(sgcpToRight);
    } else {
        tell(Align == daRight ? sgcpToLeft : sgcpToRight);
    }
    return TPoint(left, top);
}

TPoint CalcDropDownPosForControlVz(TControl* Owner, TControl* DropDown, TDropDownAlign Align) {
    TPoint p(Owner->Left(), Owner->Top());
    // A control's position is relative to its parent; without a parent it is used as a screen
    // position.
    if (Owner->Parent()) p = Owner->Parent()->ClientToScreen(p);
    return CalcDropDownPosForRectVz(TRect(p.X, p.Y, p.X + Owner->Width(), p.Y + Owner->Height()), DropDown, Align);
}

// ================================================================================================
// THintWindowVz

TRect THintWindowVz::CalcHintRect(int MaxWidth, const String& AHint, TFont* AData) {
    // The font must be in place before the inherited call measures the text. The colour is set
    // after it, since Assign copies the given font's colour too.
    if (AData) Font()->Assign(AData);
    Font()->SetColor(clWindowText);
    return THintWindow::CalcHintRect(MaxWidth, AHint);
}

void THintWindowVz::ActivateHintData(const TRect& Rect, const String& AHint, TFont* AData) {
    if (AData) Font()->Assign(AData);
    ActivateHint(Rect, AHint);
}

void THintWindowVz::Paint() {
    HDC dc = Canvas()->Handle();
    TRect r = ClientRect();
    Canvas()->Brush()->SetStyle(bsSolid);
    Canvas()->Brush()->SetColor(Color());
    Canvas()->FillRect(r);
    // FrameRect draws with the brush, so the brush changes colour between the fill and the frame.
    Canvas()->Brush()->SetColor(clWindowFrame);
    Canvas()->FrameRect(r);
    // The text is drawn straight on the device context, so font, background mode and colour are
    // set there and not on the canvas.
    dc->SelectFont(Font()->LogFont());
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(ColorToRGB(Font()->Color()));
    TRect t = r;
    t.Offset(2, 2);
    // DT_NOPREFIX shows an ampersand as it is instead of underlining the next letter.
    unsigned flags = DT_WORDBREAK | DT_NOPREFIX;
    if (UseRightToLeftReading()) flags |= DT_RTLREADING;
    DrawText(dc, Caption(), t, flags);
}

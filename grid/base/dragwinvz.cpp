/*
 * Places, shapes and shows the windows that give feedback during a drag, and hands out one shared
 * move line and one shared drag box. The control-based window passes its changes of bounds and
 * visibility to the popup functions while it has no parent. The form-based line computes
 * rectangles from its size and direction and cuts its window to them, so both must be set before
 * the shape is. The shared instances sit in slots of the grid environment, and a watch component
 * empties a slot when its window is freed.
 */
#include "grid/base/dragwinvz.h"

#include "platform/gui/popupwnd.h"

// ================================================================================================
// TGridDragWinVz

TGridDragWinVz::TGridDragWinVz(TComponent* AOwner) : TCustomControl(AOwner) {
    FColor = cl3DDkShadow;
    FParentColor = false;
    FVisible = false;
}

void TGridDragWinVz::InitWidget() {
    TCustomControl::InitWidget();
    // With a parent the control stays an ordinary child: it gets neither the popup window nor the
    // alpha value.
    if (Parent()) return;
    MakePopupWindow(this);
    if (FAlphaBlendValue != 255) SetWindowAlpha(this, FAlphaBlendValue);
}

void TGridDragWinVz::Show() { throw Exception(QStringLiteral("Show is not supported. Use StartShow")); }

void TGridDragWinVz::StartShow(const TPoint& Pos, int AWidth, int AHeight) {
    SetBounds(Pos.X, Pos.Y, AWidth, AHeight);
    SetVisible(true);
    // Asked for here as well as in VisibleChanged, so a window that is already visible is shown
    // again too.
    if (!Parent()) ShowPopupWindow(this);
}

void TGridDragWinVz::BoundsChanged() {
    TCustomControl::BoundsChanged();
    if (!Parent()) PlacePopupWindow(this);
}

void TGridDragWinVz::VisibleChanged() {
    if (Parent()) {
        TCustomControl::VisibleChanged();
        return;
    }
    if (FVisible) ShowPopupWindow(this);
    else HidePopupWindow(this);
}

void TGridDragBoxVz::Paint() {
    Canvas()->Brush()->SetStyle(bsSolid);
    Canvas()->Brush()->SetColor(static_cast<TColor>(RGB(128, 128, 128)));
    Canvas()->FillRect(ClientRect());
}

// ================================================================================================
// TGridDragFormVz

void TGridDragFormVz::SetAlphaBlendValue(int Value) {
    FAlphaBlendValue = Value;
    // FAlphaBlend stays set once a value other than 255 has come, so a later 255 still reaches an
    // existing window and makes it opaque again.
    if (Value != 255) FAlphaBlend = true;
    if (FAlphaBlend && HandleAllocated()) SetWindowAlpha(this, Value);
}

void TGridDragFormVz::InitWidget() {
    TPopupInactiveFormVz::InitWidget();
    if (FAlphaBlend) SetWindowAlpha(this, FAlphaBlendValue);
}

void TGridDragFormVz::StartShow(const TPoint& Pos, int AWidth, int AHeight) {
    SetBounds(Pos.X, Pos.Y, AWidth, AHeight);
    TPopupInactiveFormVz::Show();
}

// ================================================================================================
// TGridMoveLineVz

TGridMoveLineVz::TGridMoveLineVz(TComponent* AOwner) : TGridDragFormVz(AOwner) {
    // The window shows only the line: it is filled in the line colour and cut to the line's shape.
    SetDropShadow(false);
    SetColor(FLineColor);
    SetBounds(Left(), Top(), 7, 7);
    SetAlphaBlendValue(255);
}

void TGridMoveLineVz::SetLineColor(TColor Value) {
    if (Value == FLineColor) return;
    FLineColor = Value;
    SetColor(Value);
}

void TGridMoveLineVz::StartShow(const TPoint& Pos, bool AIsVert, int Size, TWinControl*) {
    // The direction is stored before SetBounds because a resize rebuilds the shape from it. For a
    // vertical line at (100, 50) with Size 20 the window is at (97, 46), 7 wide and 28 high; its
    // shaft, in column 3 from row 4, then starts at the screen point (100, 50).
    FIsVert = AIsVert;
    if (FIsVert) SetBounds(Pos.X - 3, Pos.Y - 4, 7, Size + 8);
    else SetBounds(Pos.X - 3, Pos.Y - 4, Size + 8, 7);
    // UpdateShape does nothing without a handle, so the window is made first and is already cut to
    // the line when it appears.
    HandleNeeded();
    UpdateShape();
    TPopupInactiveFormVz::Show();
}

void TGridMoveLineVz::MoveToFor(const TPoint& NewPos) { SetBounds(NewPos.X - 3, NewPos.Y - 4, Width(), Height()); }

void TGridMoveLineVz::Resize() {
    TGridDragFormVz::Resize();
    UpdateShape();
}

std::vector<TRect> TGridMoveLineVz::LineShape() const {
    // Each stroke is a two-point line whose end point is not drawn: an arrow head at each end
    // pointing inward and the shaft between them.
    const int W = Width(), H = Height();
    std::vector<TRect> r;
    if (FIsVert) {
        // With H = 28 the rows 0 to 3 are 7, 5, 3 and 1 pixels wide, the shaft fills rows 4 to 23,
        // the next stroke row 24, and the last loop rows 25 to 27 with widths 3, 5 and 7.
        for (int i = 0; i < 4; ++i) r.emplace_back(i, i, 7 - i, i + 1);  // (i,i)-(7-i,i)
        r.emplace_back(3, 4, 4, H - 4);                                  // the shaft (3,4)-(3,H-4)
        r.emplace_back(3, H - 4, 4, H - 3);                              // (3,H-4)-(4,H-4)
        for (int i = 2; i >= 0; --i) r.emplace_back(i, H - 1 - i, 7 - i, H - i);
    } else {
        // The same figure with the axes exchanged: each rectangle of a head is a column one pixel
        // wide.
        for (int i = 0; i < 4; ++i) r.emplace_back(i, i, i + 1, 7 - i);
        r.emplace_back(4, 3, W - 4, 4);
        r.emplace_back(W - 4, 3, W - 3, 4);
        for (int i = 2; i >= 0; --i) r.emplace_back(W - 1 - i, i, W - i, 7 - i);
    }
    return r;
}

void TGridMoveLineVz::UpdateShape() {
    if (HandleAllocated()) SetWindowRectsRegion(this, LineShape());
}

namespace {
// Calls Forget when the watched component is freed.
class TSharedInstanceWatchVz : public TComponent {
    SDELKA_CLASS(TSharedInstanceWatchVz, TComponent)
protected:
    TSharedInstanceWatchVz(TComponent* AOwner, TComponent* AInstance, std::function<void()> AForget)
        : TComponent(AOwner), FInstance(AInstance), FForget(std::move(AForget)) {}
    ~TSharedInstanceWatchVz() override = default;

protected:
    void Notification(TComponent* AComponent, TOperation Operation) override {
        TComponent::Notification(AComponent, Operation);
        if (Operation == opRemove && AComponent == FInstance) {
            FInstance = nullptr;
            FForget();
        }
    }

private:
    // The watched component's address, only compared with the one being freed (a weak reference
    // would read nil already when this watch hears of it).
    const void* FInstance;
    std::function<void()> FForget;
};
}  // namespace

void ForgetWhenFreedVz(TComponent* Instance, std::function<void()> Forget) {
    // The application owns the watch, so it does not depend on whoever asked for it.
    Instance->FreeNotification(New<TSharedInstanceWatchVz>(Application, Instance, std::move(Forget)));
}

TGridMoveLineVz* GetGridMoveLine() {
    auto& shared = GridEnvironmentVz().Part<TSharedInstancePartVz<TGridMoveLineVz>>();
    // Without an Application nothing is made and the result can be null. A freed line has emptied
    // the slot, so the next call makes another.
    if (!shared.Instance() && Application) shared.SetInstance(New<TGridMoveLineVz>(Application));
    return shared.Instance();
}

// ================================================================================================
// the shared drag box

TGridDragBoxVz* GetGridDragBox() {
    auto& shared = GridEnvironmentVz().Part<TSharedInstancePartVz<TGridDragBoxVz>>();
    if (!shared.Instance() && Application) {
        shared.SetInstance(New<TGridDragBoxVz>(Application));
        // Set only when the box is made; it replaces the class's default of clBlack.
        shared.Instance()->SetTransparentColorValue(clNone);
    }
    return shared.Instance();
}
